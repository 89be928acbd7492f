#pragma once
// The rhythm manager: which named rhythm the simulated heart is in, the operations that select
// one, and the rhythm-changed subject.
//
// Threads: Action runs on the heart loop thread. Selecting operations, CeaseRhythm and the
// dual-tachycardia switch run on the heart loop thread (shock and ATP responses, alternating
// rhythms) or on the main thread inside IHeartModel::Synchronize. Readers: the same (the rhythm
// objects change under them otherwise); other threads read the rhythm-changed messages or a
// command's value.
#include "Subject.h"
#include "Types.h"

#include <string>

// One value per rhythm; the ordinal is the bit number in THeartRhythms.
enum THeartRhythmType {
    hrSinus,
    hrSinusBrady,
    hrSinusArrest,
    hrIdioVentricular,
    hrSinusTachy,
    hrAVNodeReentryTachy,
    hrAtrialFlutter,
    hrAtrialFibrillation,
    hrLVTachy,
    hrRVTachy,
    hrPolymorphousVT,
    hrTorsadeDePointes,
    hrVentricularFlutter,
    hrVentricularFibrillation,
    hrAtrialBradyTachySyndrom,
    hrParoxysmalAtrialTachy,
    hrAtrialTachy,
    hrCombinedAFibAFlut
};
KX_ENUM_NAMES(THeartRhythmType, "hrSinus"sv, "hrSinusBrady"sv, "hrSinusArrest"sv, "hrIdioVentricular"sv,
              "hrSinusTachy"sv, "hrAVNodeReentryTachy"sv, "hrAtrialFlutter"sv, "hrAtrialFibrillation"sv,
              "hrLVTachy"sv, "hrRVTachy"sv, "hrPolymorphousVT"sv, "hrTorsadeDePointes"sv,
              "hrVentricularFlutter"sv, "hrVentricularFibrillation"sv, "hrAtrialBradyTachySyndrom"sv,
              "hrParoxysmalAtrialTachy"sv, "hrAtrialTachy"sv, "hrCombinedAFibAFlut"sv);

using THeartRhythms = TEnumSet<THeartRhythmType>;

// The six ventricular tachyarrhythmias.
inline constexpr THeartRhythms CVentricularTachyarrhythmias{hrLVTachy,
                                                            hrRVTachy,
                                                            hrPolymorphousVT,
                                                            hrTorsadeDePointes,
                                                            hrVentricularFlutter,
                                                            hrVentricularFibrillation};

// How many flutter waves make one conducted beat.
enum TAtrialFlutterRatio { afr2_1, afr3_1, afr4_1 };
KX_ENUM_NAMES(TAtrialFlutterRatio, "afr2_1"sv, "afr3_1"sv, "afr4_1"sv);

// The rate class of a running LV or RV tachycardia (the menus check its rate sub-item).
enum TVentricularTachyType { vtNone, vtSlow, vtMedium, vtFast, vtVeryFast };
KX_ENUM_NAMES(TVentricularTachyType, "vtNone"sv, "vtSlow"sv, "vtMedium"sv, "vtFast"sv, "vtVeryFast"sv);

enum TVentricularFibrillationType { vfNone, vfCoarse, vfFine, vfAuto };
KX_ENUM_NAMES(TVentricularFibrillationType, "vfNone"sv, "vfCoarse"sv, "vfFine"sv, "vfAuto"sv);

enum TTorsadesDePointesType { tdpNone, tdpCoarse, tdpFine };
KX_ENUM_NAMES(TTorsadesDePointesType, "tdpNone"sv, "tdpCoarse"sv, "tdpFine"sv);

struct IHeartRhythm : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{C3551BC5-AAFF-44F5-AC17-162B11EE695F}");
    // --- Readers ---
    virtual bool ContainsRhythm(THeartRhythmType ARhythm) const = 0;
    virtual bool DisplayRhythmInSet(THeartRhythms ARhythms) const = 0;
    // Long label of the running rhythm; in dual mode with two rhythms "AT / VT" short labels.
    virtual std::string GetDescription() const = 0;
    // What the menus check: an alternating rhythm shows as itself, not as its sub-rhythm.
    virtual THeartRhythms GetDisplayRhythms() const = 0;
    virtual bool GetDualTachycardia() const = 0;
    // Publishes nkRhythmChanged with an IRhythmMessage.
    virtual TCombinedSubjectPtr GetOnRhythmChanged() const = 0;
    // The rhythm objects that actually run.
    virtual THeartRhythms GetRhythms() const = 0;
    virtual TTorsadesDePointesType GetTorsadesDePointesType() const = 0;
    virtual TVentricularFibrillationType GetVentricularFibrillationType() const = 0;
    virtual TVentricularTachyType GetVentricularTachyType() const = 0;
    virtual bool IsVentricularTachycardia() const = 0;
    virtual bool RhythmInSet(THeartRhythms ARhythms) const = 0;

    // --- Heart loop, once per cycle ---
    virtual void Action() = 0;

    // --- Therapy and switches ---
    // A shock (ADefi) or ATP terminated the atrial and/or ventricular tachycardia.
    virtual void CeaseRhythm(bool AAtrial, bool AVentricular, bool ADefi) = 0;
    virtual void SetAccessoryPathway(bool AValue) = 0;
    virtual void SetDualTachycardia(bool AValue) = 0;
    virtual void ToggleDualTachycardia() = 0;

    // --- Selecting a rhythm (a rate of 0 is the rhythm's default) ---
    virtual void CombinedAFibAFlut() = 0;
    virtual void AtrialBradyTachySyndrome() = 0;
    virtual void AtrialFibrillation() = 0;
    virtual void AtrialFlutter(TAtrialFlutterRatio ARatio) = 0;
    virtual void AVNRT(int ARate) = 0;
    virtual void IdioVentricularRhythm() = 0;
    virtual void LVTachy(int ARate) = 0;
    virtual void ParoxyxmalAtrialTachycardia() = 0;
    virtual void PolymorphousVT() = 0;
    virtual void RVTachy(int ARate) = 0;
    virtual void SinusArrest() = 0;
    virtual void SinusBrady() = 0;
    // AReset: the element network takes its partial reset first.
    virtual void SinusRhythm(int ARate, bool AReset) = 0;
    virtual void SinusTachy(int ARate) = 0;
    virtual void TorsadeDePointes(TTorsadesDePointesType AType) = 0;
    // vfAuto starts the coarse form.
    virtual void VentricularFibrillation(TVentricularFibrillationType AType) = 0;
    virtual void VentricularFlutter() = 0;
};
