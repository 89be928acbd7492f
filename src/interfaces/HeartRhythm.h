#pragma once
// The rhythm manager as the heart engine reads it. The rhythm manager's own component adds the
// selecting operations; the engine only asks which rhythms run.
#include "Subject.h"
#include "Types.h"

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

struct IHeartRhythm : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{C3551BC5-AAFF-44F5-AC17-162B11EE695F}");
    // All readers: heart loop thread or inside Synchronize.
    virtual bool ContainsRhythm(THeartRhythmType ARhythm) const = 0;
    virtual bool DisplayRhythmInSet(THeartRhythms ARhythms) const = 0;
    virtual THeartRhythms GetDisplayRhythms() const = 0;
    virtual THeartRhythms GetRhythms() const = 0;
    virtual bool IsVentricularTachycardia() const = 0;
    virtual bool RhythmInSet(THeartRhythms ARhythms) const = 0;
};
