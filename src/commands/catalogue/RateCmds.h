/*
 * Exposes the automatic centres of IAutoList as commands. TCentreRateCmd reads a centre that the
 * concrete class picks through a static Centre. The sinus variation, temporary asystole and
 * after-shock pause talk to the list or the sinus centre directly. Every command looks up
 * IAutoList on each call; a missing list or centre reads 0 or False and ignores writes.
 */
#pragma once
// Rates (200-206) and the after-shock pause (664): the automatic centres. Rate commands read a
// centre's rate rounded to the nearest integer and write it as a double.
#include "ModelCmds.h"
#include "interfaces/Auto.h"

#include <vector>

// The rate of one centre of the list; TSelf::Centre picks it. The reading is rounded: a rate
// that reads the same stays exact (a silenced left atrium runs below 2/min).
template <class TSelf> class TCentreRateCmd : public TComponentIntCmd<TSelf, IAutoList> {
public:
    using TComponentIntCmd<TSelf, IAutoList>::TComponentIntCmd;
    // Example: a rate of 72.4 reads 72. Writing 72 back is skipped, so 72.4 stays, while writing
    // 73 reaches SetRate(73).
    static constexpr bool KeepsItsReading = true;
    // RoundToInt uses nearbyint, so 72.5 reads 72 and 73.5 reads 74. A centre that Centre cannot
    // supply reads 0.
    static int32_t Read(IAutoList& L) {
        auto C = TSelf::Centre(L);
        return C ? RoundToInt(C->GetRate()) : 0;
    }
    // Does nothing if the centre is absent, even though the list exists.
    static void Write(IAutoList& L, int32_t AValue) {
        if (auto C = TSelf::Centre(L)) C->SetRate(AValue);
    }
};

class TSinusRateCmd final : public TCentreRateCmd<TSinusRateCmd> {
public:
    using TCentreRateCmd::TCentreRateCmd;
    KX_CMD_NAMES(200, "SinusRate")
    static std::shared_ptr<IAuto> Centre(IAutoList& L) { return L.GetAutoSinus(); }
    // Both bounds are queried from the list on each GetMin/GetMax call rather than fixed.
    static int32_t Min(IAutoList& L) { return L.GetSinusRateMinRhythmDependent(); }
    static int32_t Max(IAutoList& L) { return L.GetSinusRateMaxRhythmDependent(); }
};

class TSinusRateVariationCmd final : public TComponentIntCmd<TSinusRateVariationCmd, IAutoList> {
public:
    using TComponentIntCmd::TComponentIntCmd;
    KX_CMD_NAMES(201, "SinusRateVariation")
    static int32_t Read(IAutoList& L) {
        auto S = L.GetAutoSinus();
        return S ? S->GetRateVariation() : 0;
    }
    static void Write(IAutoList& L, int32_t AValue) {
        if (auto S = L.GetAutoSinus()) S->SetRateVariation(AValue);
    }
    // The variation is not rounded and not guarded by KeepsItsReading, so each write goes to
    // SetRateVariation.
    static int32_t Min(IAutoList& L) { return L.GetSinusRateVariationMin(); }
    static int32_t Max(IAutoList& L) { return L.GetSinusRateVariationMax(); }
};

class TLeftAtriumRateCmd final : public TCentreRateCmd<TLeftAtriumRateCmd> {
public:
    using TCentreRateCmd::TCentreRateCmd;
    KX_CMD_NAMES(202, "LeftAtriumRate")
    static constexpr bool HasRange = false;
    static std::shared_ptr<IAuto> Centre(IAutoList& L) { return L.GetAutoLeftAtrium(); }
};

class TAVNodeRateCmd final : public TCentreRateCmd<TAVNodeRateCmd> {
public:
    using TCentreRateCmd::TCentreRateCmd;
    KX_CMD_NAMES(203, "AVNodeRate")
    static std::shared_ptr<IAuto> Centre(IAutoList& L) { return L.GetAutoAVNode(); }
    // The AV node uses its own AVN rate bounds.
    static int32_t Min(IAutoList& L) { return L.GetAVNRateMin(); }
    static int32_t Max(IAutoList& L) { return L.GetAVNRateMax(); }
};

class TLeftVentricleRateCmd final : public TCentreRateCmd<TLeftVentricleRateCmd> {
public:
    using TCentreRateCmd::TCentreRateCmd;
    KX_CMD_NAMES(204, "LeftVentricleRate")
    static std::shared_ptr<IAuto> Centre(IAutoList& L) { return L.GetAutoLeftVentricle(); }
    // Both ventricles share the GetVenRateMin/Max bounds.
    static int32_t Min(IAutoList& L) { return L.GetVenRateMin(); }
    static int32_t Max(IAutoList& L) { return L.GetVenRateMax(); }
};

class TRightVentricleRateCmd final : public TCentreRateCmd<TRightVentricleRateCmd> {
public:
    using TCentreRateCmd::TCentreRateCmd;
    KX_CMD_NAMES(205, "RightVentricleRate")
    static std::shared_ptr<IAuto> Centre(IAutoList& L) { return L.GetAutoRightVentricle(); }
    static int32_t Min(IAutoList& L) { return L.GetVenRateMin(); }
    static int32_t Max(IAutoList& L) { return L.GetVenRateMax(); }
};

// Every centre silent while on; reads always False (a button held down).
class TTempAsystoleCmd final : public TComponentBoolCmd<TTempAsystoleCmd, IAutoList> {
public:
    using TComponentBoolCmd::TComponentBoolCmd;
    KX_CMD_NAMES(206, "TempAsystole")
    static bool Read(IAutoList&) { return false; }
    // True starts the temporary asystole and False stops it. Each write calls the list, including
    // a repeated True.
    static void Write(IAutoList& L, bool AValue) {
        if (AValue)
            L.StartTempAsystole();
        else
            L.StopTempAsystole();
    }
};

// Seconds of silence after a shock.
class TPostShockAsystoleCmd final : public TComponentIntCmd<TPostShockAsystoleCmd, IAutoList> {
public:
    using TComponentIntCmd::TComponentIntCmd;
    KX_CMD_NAMES(664, "PostShockAsystole")
    static int32_t Read(IAutoList& L) { return L.GetAfterShockAsystole(); }
    static void Write(IAutoList& L, int32_t AValue) { L.SetAfterShockAsystole(AValue); }
    // The range comes from the list's own AfterShockAsystole bounds.
    static int32_t Min(IAutoList& L) { return L.GetAfterShockAsystoleMin(); }
    static int32_t Max(IAutoList& L) { return L.GetAfterShockAsystoleMax(); }
};

void AddRateCommands(std::vector<const TKordavexCmdClass*>& AList);
