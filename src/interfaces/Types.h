/*
 * Holds the simulated-time alias, the enumerations shared across the program and TEnumSet, a
 * bit-mask set over one enumeration. Each enumeration is followed by KX_ENUM_NAMES with its member
 * names. Those name lists must keep their enumeration's order and count, because the macro library
 * turns each name into an Integer constant whose value is its position in the list.
 */
#pragma once
// Shared types and enumerations of the whole program.
#include "EnumNames.h"
#include <cstdint>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;

// Simulated time: milliseconds since the model's reset.
using TKordavexTime = int64_t;
using TIntArray = std::vector<int32_t>;

enum TSimStates { ssReal, ssSlowMotion, ssFast, ssStep };
KX_ENUM_NAMES(TSimStates, "ssReal"sv, "ssSlowMotion"sv, "ssFast"sv, "ssStep"sv);

enum TLargeDelay { ldNone, ldMean, ldHigh };
KX_ENUM_NAMES(TLargeDelay, "ldNone"sv, "ldMean"sv, "ldHigh"sv);

// Who made a pace: the adapter box (a real or virtual implant) or the demo devices.
enum TPaceOriginType : uint8_t { psNone, psHardware, psSoftware };
KX_ENUM_NAMES(TPaceOriginType, "psNone"sv, "psHardware"sv, "psSoftware"sv);

enum THeartColor { colStim, colRef, colSens, colVuln, colOrg, colStimLV };
KX_ENUM_NAMES(THeartColor, "colStim"sv, "colRef"sv, "colSens"sv, "colVuln"sv, "colOrg"sv, "colStimLV"sv);

enum TExerciseState { esInactive, esFadingOut, esActive };
KX_ENUM_NAMES(TExerciseState, "esInactive"sv, "esFadingOut"sv, "esActive"sv);

enum TMacroStates {
    msStarted,
    msStep,
    msPaused,
    msResumed,
    msStopped,
    msTerminated,
    msCompiled,
    msRecordStart,
    msRecordStop
};
KX_ENUM_NAMES(TMacroStates, "msStarted"sv, "msStep"sv, "msPaused"sv, "msResumed"sv, "msStopped"sv,
              "msTerminated"sv, "msCompiled"sv, "msRecordStart"sv, "msRecordStop"sv);

enum TConnectEvent { ceNoClassroom, cePrepared, ceConnected, ceSession, ceFailure };
KX_ENUM_NAMES(TConnectEvent, "ceNoClassroom"sv, "cePrepared"sv, "ceConnected"sv, "ceSession"sv, "ceFailure"sv);

enum TStateFileEvent { seBeforeLoad, seAfterLoad, seBeforeSave, seAfterSave };
KX_ENUM_NAMES(TStateFileEvent, "seBeforeLoad"sv, "seAfterLoad"sv, "seBeforeSave"sv, "seAfterSave"sv);

// ckMacro is the kind the macro library asks the command manager for when it registers script
// routines.
enum TCommandKind { ckNormal, ckMacro, ckState, ckRemote };
KX_ENUM_NAMES(TCommandKind, "ckNormal"sv, "ckMacro"sv, "ckState"sv, "ckRemote"sv);

// dtNone is the last member, with ordinal 10, so every device type fits a TDeviceTypeSet.
enum TDeviceTypeEnum {
    dtStandard,
    dtBiventricular,
    dtQuadripolar,
    dtMicra,
    dtAtrialMicra,
    dtSICD,
    dtCCM,
    dtEVICD,
    dtTemporary,
    dtCSP,
    dtNone
};
KX_ENUM_NAMES(TDeviceTypeEnum, "dtStandard"sv, "dtBiventricular"sv, "dtQuadripolar"sv, "dtMicra"sv,
              "dtAtrialMicra"sv, "dtSICD"sv, "dtCCM"sv, "dtEVICD"sv, "dtTemporary"sv, "dtCSP"sv, "dtNone"sv);

// A set of enumeration members as a bit mask (bit = ordinal).
template <class E>
struct TEnumSet {
    // Bit n stands for the member with ordinal n, so only enumerations whose ordinals stay below
    // 64 fit; shifting a uint64_t by 64 or more is undefined.
    uint64_t Bits = 0;
    constexpr TEnumSet() = default;
    // A member listed twice sets the same bit once, so duplicates are harmless.
    constexpr TEnumSet(std::initializer_list<E> AItems) {
        for (E I : AItems) Include(I);
    }
    // Example: {dtMicra, dtSICD} sets bits 3 and 5, giving Bits 40; Contains(dtSICD) shifts 40
    // right by 5 to get 1, and the final & 1u keeps only that bit.
    constexpr bool Contains(E A) const { return (Bits >> static_cast<unsigned>(A)) & 1u; }
    constexpr void Include(E A) { Bits |= uint64_t(1) << static_cast<unsigned>(A); }
    constexpr void Exclude(E A) { Bits &= ~(uint64_t(1) << static_cast<unsigned>(A)); }
    constexpr bool Empty() const { return Bits == 0; }
    friend constexpr bool operator==(TEnumSet, TEnumSet) = default;
};
using TDeviceTypeSet = TEnumSet<TDeviceTypeEnum>;
