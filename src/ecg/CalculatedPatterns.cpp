/*
 * Builds the patterns whose values come from a creator object rather than a stored record. Setup
 * records the start, delay and beat-to-beat values, builds the creator once from them and takes
 * the stop time from it. GetECGValue then asks the creator for each time inside the window and
 * applies sign and amplitude. T waves push their delay past the current QRS, paced T waves turn a
 * second start into a switch of the running creator, and tachycardia cycles may rise from zero.
 * Macros stamp out one final class per lead or location, and RegisterCalculatedPatterns hands them
 * to the factory.
 */
#include "CalculatedPatterns.h"

#include "ECGFactory.h"
#include "EmiCreators.h"
#include "TWaveCreators.h"
#include "TachycardiaCreators.h"

#include <algorithm>
#include <array>
#include <typeinfo>

double TECGCalculatedPattern::GetECGValue(TKordavexTime ATime) {
    // A missing creator or a time outside the inclusive window gives 0 without touching
    // FLastValue. The creator is asked with the absolute time, not an offset from the start.
    if (!FECGCalculated || ATime < FStartTime || ATime > FStopTime) return 0;
    FLastValue = FECGCalculated->ECGValue(ATime) * FSign * FAmplitude;
    return FLastValue;
}

void TECGCalculatedPattern::Setup(int ADelay, int ABeat2Beat, TKordavexTime AStartTime) {
    // The fields are set before the creator is built because GetECGCalculatedPatternCreator reads
    // FCreatorStart, FDelay and FBeat2Beat. A creator given through SetCreator, or left over from
    // an earlier Setup, is kept, and the window then ends where that creator says.
    FStartTime = AStartTime;
    FCreatorStart = AStartTime;
    FDelay = ADelay;
    FBeat2Beat = ABeat2Beat;
    if (!FECGCalculated) FECGCalculated = GetECGCalculatedPatternCreator();
    FStopTime = FECGCalculated->GetStopTime();
}

// Replaces the base path through StartAt: here the sample count is derived from the window itself,
// so the window must come from the creator.
void TECGCalculatedPattern::Begin(int ATWaveDelay, int ABeat2Beat, TKordavexTime AStartTime) {
    FTWaveDelay = ATWaveDelay;
    Setup(ATWaveDelay, ABeat2Beat, AStartTime);
}

void TECGTWaveCalculatedPattern::Setup(int ADelay, int ABeat2Beat, TKordavexTime AStartTime) {
    // FQRSPattern is set before the base Setup because the T-wave creators take it as an argument.
    // Without a trace there is no QRS and the delay stays as given.
    const TECGPtr ECG = GetECG();
    FQRSPattern = ECG ? ECG->GetQRSPattern(AStartTime) : nullptr;
    // Never inside the QRS (a QRS without end, such as fibrillation, gives no length).
    if (FQRSPattern && FQRSPattern->GetStopTime() < KECGOpenEnd)
        ADelay =
            std::max<TKordavexTime>(ADelay, FQRSPattern->GetStopTime() - FQRSPattern->GetStartTime() + 1);
    // A QRS from 1000 to 1079 lasts 80, so a delay of 60 becomes 80 and a delay of 100 stays 100.
    TECGCalculatedPattern::Setup(ADelay, ABeat2Beat, AStartTime);
}

bool TECGTWaveCalculatedSwitchPattern::Start(int ATWaveDelay, int ABeat2Beat, int APaceOrigin,
                                             TKordavexTime AStartTime) {
    const TECGPtr ECG = GetECG();
    if (!ECG) return false;
    TECGPatternPtr Active = ECG->IsWaveTypeActive(AStartTime, *this, false);
    // When a pattern of this type already runs, this one is never added to the trace. A running
    // switch pattern is switched in place and the start reports success, even when Switch returns
    // false because it has already switched. Any other running pattern refuses the start.
    if (Active) {
        auto* Running = dynamic_cast<TECGTWaveCalculatedSwitchPattern*>(Active.get());
        if (!Running) return false;
        Running->Switch(ATWaveDelay, ABeat2Beat, AStartTime);
        return true;
    }
    // Nothing is running, so the ordinary start path ends in Setup with the first-start creator.
    return TECGTWaveCalculatedPattern::Start(ATWaveDelay, ABeat2Beat, APaceOrigin, AStartTime);
}

bool TECGTWaveCalculatedSwitchPattern::Switch(int ADelay, int ABeat2Beat, TKordavexTime ATime) {
    // Only one switch per pattern; later calls return false and keep the switched creator.
    if (FSwitched) return false;
    FSwitched = true;
    const TECGPtr ECG = GetECG();
    FQRSPattern = ECG ? ECG->GetQRSPattern(ATime) : nullptr;
    // Same QRS rule as Setup, measured against the QRS found at the switch time.
    if (FQRSPattern && FQRSPattern->GetStopTime() < KECGOpenEnd)
        ADelay =
            std::max<TKordavexTime>(ADelay, FQRSPattern->GetStopTime() - FQRSPattern->GetStartTime() + 1);
    // FStartTime is left as it was, so the pattern keeps its window start on the trace while the
    // new creator counts from ATime. The stop time follows the new creator.
    FCreatorStart = ATime;
    FDelay = ADelay;
    FBeat2Beat = ABeat2Beat;
    FECGCalculated = GetSwitchedCreator();
    FStopTime = FECGCalculated->GetStopTime();
    return true;
}

bool TECGTachycardia::Start(int ATWaveDelay, int ABeat2Beat, int APaceOrigin, TKordavexTime AStartTime) {
    FPaceOrigin = APaceOrigin;
    const TECGPtr ECG = GetECG();
    if (!ECG) return false;
    // Unlike the base Start, PrepareStart and Begin are not used here, and this active check
    // passes true as its third argument.
    if (ECG->IsWaveTypeActive(AStartTime, *this, true)) return false;
    // A cycle that follows one of its own kind goes on from it; any other first cycle starts
    // from the baseline.
    const TECGPatternPtr Before = ECG->IsWaveTypeActive(AStartTime - 1, *this, false);
    FLeadIn = !Before || typeid(*Before) != typeid(*this);
    FTWaveDelay = ATWaveDelay;
    // Sets the window before the trace is touched, using a delay of 0 unless SetupTachycardia is
    // overridden.
    SetupTachycardia(ABeat2Beat, AStartTime);
    ECG->FinishPattern(AStartTime, *this);
    return AppendToTrace();
}

double TECGTachycardia::GetECGValue(TKordavexTime ATime) {
    const double V = TECGCalculatedPattern::GetECGValue(ATime);
    const TKordavexTime D = ATime - FStartTime;
    // Ramps linearly over the first KLeadIn ticks: 15 ticks after the start the value is half the
    // creator's, and from 30 on it is unchanged.
    if (!FLeadIn || D >= KLeadIn || D < 0) return V;
    FLastValue = V * double(D) / KLeadIn;
    return FLastValue;
}

namespace {

// Lead of a surface form by the location it runs on is not needed: each class knows its lead.
template <int Lead> bool LeadIChangeFlag(TECGLocationType ALocation) {
    // True only for lead 0 on ltDEFSVC; for leads 1 and 2 the result is false whatever the
    // location.
    return Lead == 0 && ALocation == ltDEFSVC;
}

} // namespace

// T waves of the electrograms.
#define KX_TWAVE_V(NAME, CREATOR, IDX)                                                                       \
    class NAME final : public TECGTWaveCalculatedPattern {                                                   \
    public:                                                                                                  \
        static constexpr std::array PatternIdx{IDX};                                                         \
        using TECGTWaveCalculatedPattern::TECGTWaveCalculatedPattern;                                        \
                                                                                                             \
    protected:                                                                                               \
        TCalculatedPatternCreatorPtr GetECGCalculatedPatternCreator() override {                             \
            return MakeCreator<CREATOR>(FCreatorStart, FDelay, FBeat2Beat, FQRSPattern);                     \
        }                                                                                                    \
    }

// Surface T waves; the lead-I forms change their amplitude on the SVC shock channel.
#define KX_TWAVE_SURFACE(NAME, KIND, LEAD, IDX)                                                              \
    class NAME final : public TECGTWaveCalculatedPattern {                                                   \
    public:                                                                                                  \
        static constexpr std::array PatternIdx{IDX};                                                         \
        using TECGTWaveCalculatedPattern::TECGTWaveCalculatedPattern;                                        \
                                                                                                             \
    protected:                                                                                               \
        TCalculatedPatternCreatorPtr GetECGCalculatedPatternCreator() override {                             \
            bool Change = LeadIChangeFlag<LEAD>(FLocationType) || Env().GetAffectSurfaceECGTWaves();         \
            return MakeCreator<TTWaveSurface>(FCreatorStart, FDelay, FBeat2Beat, FQRSPattern, Change,        \
                                              KIND[LEAD]);                                                   \
        }                                                                                                    \
    }

// Both creators come from Make and differ only in the kind table: KTWavepaced for the first start
// and KTWavepacedNarrow after a switch. Each table is indexed by LEAD, with the same change flag
// as the surface forms.
#define KX_TWAVE_PACED(NAME, LEAD, IDX)                                                                      \
    class NAME final : public TECGTWaveCalculatedSwitchPattern {                                             \
    public:                                                                                                  \
        static constexpr std::array PatternIdx{IDX};                                                         \
        using TECGTWaveCalculatedSwitchPattern::TECGTWaveCalculatedSwitchPattern;                            \
                                                                                                             \
    protected:                                                                                               \
        TCalculatedPatternCreatorPtr Make(const TTWaveKind& AKind) {                                         \
            bool Change = LeadIChangeFlag<LEAD>(FLocationType) || Env().GetAffectSurfaceECGTWaves();         \
            return MakeCreator<TTWaveSurface>(FCreatorStart, FDelay, FBeat2Beat, FQRSPattern, Change,        \
                                              AKind);                                                        \
        }                                                                                                    \
        TCalculatedPatternCreatorPtr GetECGCalculatedPatternCreator() override {                             \
            return Make(KTWavepaced[LEAD]);                                                                  \
        }                                                                                                    \
        TCalculatedPatternCreatorPtr GetSwitchedCreator() override { return Make(KTWavepacedNarrow[LEAD]); } \
    }

// Each line defines one final class, and its last argument becomes that class's PatternIdx. The
// paced RV and LV forms use the TTWaveVpaced creator but, unlike the paced surface forms below,
// have no switch.
KX_TWAVE_V(TECGRVTWave, TTWaveV, 21);
KX_TWAVE_V(TECGLVTWave, TTWaveV, 22);
KX_TWAVE_V(TECGRVTWavepaced, TTWaveVpaced, 23);
KX_TWAVE_V(TECGLVTWavepaced, TTWaveVpaced, 24);
// LEAD both indexes the kind table and feeds LeadIChangeFlag. Only the lead 0 classes react to the
// location, while the environment setting changes every lead.
KX_TWAVE_SURFACE(TECGITWave, KTWaveNormal, 0, 48);
KX_TWAVE_SURFACE(TECGIITWave, KTWaveNormal, 1, 84);
KX_TWAVE_SURFACE(TECGIIITWave, KTWaveNormal, 2, 108);
KX_TWAVE_SURFACE(TECGITWaveRSB, KTWaveRSB, 0, 50);
KX_TWAVE_SURFACE(TECGIITWaveRSB, KTWaveRSB, 1, 85);
KX_TWAVE_SURFACE(TECGIIITWaveRSB, KTWaveRSB, 2, 109);
KX_TWAVE_SURFACE(TECGITWavelvES, KTWavelvES, 0, 52);
KX_TWAVE_SURFACE(TECGIITWavelvES, KTWavelvES, 1, 86);
KX_TWAVE_SURFACE(TECGIIITWavelvES, KTWavelvES, 2, 110);
// These three are the only surface forms built on the switch base.
KX_TWAVE_PACED(TECGITWavepaced, 0, 54);
KX_TWAVE_PACED(TECGIITWavepaced, 1, 87);
KX_TWAVE_PACED(TECGIIITWavepaced, 2, 111);
KX_TWAVE_SURFACE(TECGITWaveLSB, KTWaveLSB, 0, 56);
KX_TWAVE_SURFACE(TECGIITWaveLSB, KTWaveLSB, 1, 88);
KX_TWAVE_SURFACE(TECGIIITWaveLSB, KTWaveLSB, 2, 112);
KX_TWAVE_SURFACE(TECGITWavervES, KTWavervES, 0, 58);
KX_TWAVE_SURFACE(TECGIITWavervES, KTWavervES, 1, 89);
KX_TWAVE_SURFACE(TECGIIITWavervES, KTWavervES, 2, 113);

// Tachyarrhythmias: one pattern per cycle (fibrillation: per episode).
#define KX_TACHY(NAME, BASE, CREATOR_EXPR, IDX)                                                              \
    class NAME final : public BASE {                                                                         \
    public:                                                                                                  \
        static constexpr std::array PatternIdx{IDX};                                                         \
        using BASE::BASE;                                                                                    \
                                                                                                             \
    protected:                                                                                               \
        TCalculatedPatternCreatorPtr GetECGCalculatedPatternCreator() override { return CREATOR_EXPR; }      \
    }

// Expands inside a class body, so FCreatorStart and FBeat2Beat are that pattern's own members.
#define KX_TORSADE(LEAD) MakeTorsade(FCreatorStart, FBeat2Beat, LEAD)
namespace {
// The fine flag is read from the environment each time a cycle builds its creator, so a change
// takes effect from the next cycle.
TCalculatedPatternCreatorPtr MakeTorsade(TKordavexTime AStart, int ABeat2Beat, int ALead) {
    // The fine variant when the rhythm's torsade type is fine.
    return MakeCreator<TTorsadeDePointes>(AStart, ABeat2Beat, ALead,
                                          ECGEnvironment().TorsadesDePointesFine());
}
} // namespace

// The ventricular forms report ceQRS through their base, and the atrial ones below report cePWave.
// The lead number handed to each creator is 0, 1 or 2, matching the I, II or III in the class
// name.
KX_TACHY(TECGITorsadeDePointes, TECGVentricularTachycardia, KX_TORSADE(0), 60);
KX_TACHY(TECGIITorsadeDePointes, TECGVentricularTachycardia, KX_TORSADE(1), 90);
KX_TACHY(TECGIIITorsadeDePointes, TECGVentricularTachycardia, KX_TORSADE(2), 114);
KX_TACHY(TECGIVentricularFlutter, TECGVentricularTachycardia,
         MakeCreator<TVentricularFlutter>(FCreatorStart, FBeat2Beat, 0), 62);
KX_TACHY(TECGIIVentricularFlutter, TECGVentricularTachycardia,
         MakeCreator<TVentricularFlutter>(FCreatorStart, FBeat2Beat, 1), 91);
KX_TACHY(TECGIIIVentricularFlutter, TECGVentricularTachycardia,
         MakeCreator<TVentricularFlutter>(FCreatorStart, FBeat2Beat, 2), 115);
KX_TACHY(TECGIPolyMorphousVT, TECGVentricularTachycardia,
         MakeCreator<TPolyMorphousVT>(FCreatorStart, FBeat2Beat, 0), 64);
KX_TACHY(TECGIIPolyMorphousVT, TECGVentricularTachycardia,
         MakeCreator<TPolyMorphousVT>(FCreatorStart, FBeat2Beat, 1), 92);
KX_TACHY(TECGIIIPolyMorphousVT, TECGVentricularTachycardia,
         MakeCreator<TPolyMorphousVT>(FCreatorStart, FBeat2Beat, 2), 116);
KX_TACHY(TECGIVentricularFibrillation, TECGVentricularTachycardia,
         MakeCreator<TVentricularFibrillation>(FCreatorStart, FBeat2Beat, 0), 66);
KX_TACHY(TECGIIVentricularFibrillation, TECGVentricularTachycardia,
         MakeCreator<TVentricularFibrillation>(FCreatorStart, FBeat2Beat, 1), 93);
KX_TACHY(TECGIIIVentricularFibrillation, TECGVentricularTachycardia,
         MakeCreator<TVentricularFibrillation>(FCreatorStart, FBeat2Beat, 2), 117);
// The atrial forms follow the same cycle rules as the ventricular ones, including the lead-in
// ramp.
KX_TACHY(TECGIAtrialFlutter, TECGAtrialTachycardia, MakeCreator<TAtrialFlutter>(FCreatorStart, FBeat2Beat, 0),
         68);
KX_TACHY(TECGIIAtrialFlutter, TECGAtrialTachycardia,
         MakeCreator<TAtrialFlutter>(FCreatorStart, FBeat2Beat, 1), 94);
KX_TACHY(TECGIIIAtrialFlutter, TECGAtrialTachycardia,
         MakeCreator<TAtrialFlutter>(FCreatorStart, FBeat2Beat, 2), 118);
KX_TACHY(TECGIAtrialFibrillation, TECGAtrialTachycardia,
         MakeCreator<TAtrialFibrillation>(FCreatorStart, FBeat2Beat, 0), 70);
KX_TACHY(TECGIIAtrialFibrillation, TECGAtrialTachycardia,
         MakeCreator<TAtrialFibrillation>(FCreatorStart, FBeat2Beat, 1), 95);
KX_TACHY(TECGIIIAtrialFibrillation, TECGAtrialTachycardia,
         MakeCreator<TAtrialFibrillation>(FCreatorStart, FBeat2Beat, 2), 119);

// Interference.
namespace {
TCalculatedPatternCreatorPtr MakeMains(TKordavexTime AStart, bool ALarge) {
    // Any frequency setting other than ef60Hz builds a 50 Hz creator, and the setting is read at
    // each build. The 50Hz in the class names below therefore does not fix the frequency.
    bool Sixty = ECGEnvironment().GetEMIFrequency() == ef60Hz;
    if (ALarge)
        return Sixty ? TCalculatedPatternCreatorPtr(MakeCreator<TECGEMI60Hz5mvCreator>(AStart))
                     : TCalculatedPatternCreatorPtr(MakeCreator<TECGEMI50Hz5mvCreator>(AStart));
    return Sixty ? TCalculatedPatternCreatorPtr(MakeCreator<TECGEMI60Hz05mvCreator>(AStart))
                 : TCalculatedPatternCreatorPtr(MakeCreator<TECGEMI50Hz05mvCreator>(AStart));
}
} // namespace

// Each location has two mains forms: ALarge true picks the 5mv creators and false picks the 05mv
// ones. All interference forms report ceNoise, and their window ends where the creator says.
KX_TACHY(TECGEMI50Hz5mvA, TECGEMIPattern, MakeMains(FCreatorStart, true), 260);
KX_TACHY(TECGEMI50Hz05mvA, TECGEMIPattern, MakeMains(FCreatorStart, false), 261);
KX_TACHY(TECGEMI50Hz5mvRV, TECGEMIPattern, MakeMains(FCreatorStart, true), 263);
KX_TACHY(TECGEMI50Hz05mvRV, TECGEMIPattern, MakeMains(FCreatorStart, false), 264);
KX_TACHY(TECGEMI50Hz5mvLV, TECGEMIPattern, MakeMains(FCreatorStart, true), 266);
KX_TACHY(TECGEMI50Hz05mvLV, TECGEMIPattern, MakeMains(FCreatorStart, false), 267);
KX_TACHY(TECGEMI50Hz5mvDef, TECGEMIPattern, MakeMains(FCreatorStart, true), 269);
KX_TACHY(TECGEMI50Hz05mvDef, TECGEMIPattern, MakeMains(FCreatorStart, false), 270);
// The two artefact forms differ only in the number given to the same creator.
KX_TACHY(TECGEMIArtefact, TECGEMIPattern, MakeCreator<TECGEMIArtefactCreator>(FCreatorStart, 100), 271);
KX_TACHY(TECGEMISmallArtefact, TECGEMIPattern, MakeCreator<TECGEMIArtefactCreator>(FCreatorStart, 25), 272);
KX_TACHY(TECGEMIArtefact2, TECGEMIPattern, MakeCreator<TECGEMISICDArtefactCreator>(FCreatorStart), 273);
KX_TACHY(TECGEMINoise, TECGEMIPattern, MakeCreator<TECGEMINoiseCreator>(FCreatorStart), 274);
KX_TACHY(TECGEMIWireNoiseDef, TECGEMIPattern, MakeCreator<TECGEMIWireNoiseCreator>(FCreatorStart), 276);

// The classes are defined only in this file, so these calls hand them to the factory, one call per
// class.
void RegisterCalculatedPatterns() {
    TECGFactory::AddECG<TECGRVTWave>();
    TECGFactory::AddECG<TECGLVTWave>();
    TECGFactory::AddECG<TECGRVTWavepaced>();
    TECGFactory::AddECG<TECGLVTWavepaced>();
    TECGFactory::AddECG<TECGITWave>();
    TECGFactory::AddECG<TECGIITWave>();
    TECGFactory::AddECG<TECGIIITWave>();
    TECGFactory::AddECG<TECGITWaveRSB>();
    TECGFactory::AddECG<TECGIITWaveRSB>();
    TECGFactory::AddECG<TECGIIITWaveRSB>();
    TECGFactory::AddECG<TECGITWavelvES>();
    TECGFactory::AddECG<TECGIITWavelvES>();
    TECGFactory::AddECG<TECGIIITWavelvES>();
    TECGFactory::AddECG<TECGITWavepaced>();
    TECGFactory::AddECG<TECGIITWavepaced>();
    TECGFactory::AddECG<TECGIIITWavepaced>();
    TECGFactory::AddECG<TECGITWaveLSB>();
    TECGFactory::AddECG<TECGIITWaveLSB>();
    TECGFactory::AddECG<TECGIIITWaveLSB>();
    TECGFactory::AddECG<TECGITWavervES>();
    TECGFactory::AddECG<TECGIITWavervES>();
    TECGFactory::AddECG<TECGIIITWavervES>();
    TECGFactory::AddECG<TECGITorsadeDePointes>();
    TECGFactory::AddECG<TECGIITorsadeDePointes>();
    TECGFactory::AddECG<TECGIIITorsadeDePointes>();
    TECGFactory::AddECG<TECGIVentricularFlutter>();
    TECGFactory::AddECG<TECGIIVentricularFlutter>();
    TECGFactory::AddECG<TECGIIIVentricularFlutter>();
    TECGFactory::AddECG<TECGIPolyMorphousVT>();
    TECGFactory::AddECG<TECGIIPolyMorphousVT>();
    TECGFactory::AddECG<TECGIIIPolyMorphousVT>();
    TECGFactory::AddECG<TECGIVentricularFibrillation>();
    TECGFactory::AddECG<TECGIIVentricularFibrillation>();
    TECGFactory::AddECG<TECGIIIVentricularFibrillation>();
    TECGFactory::AddECG<TECGIAtrialFlutter>();
    TECGFactory::AddECG<TECGIIAtrialFlutter>();
    TECGFactory::AddECG<TECGIIIAtrialFlutter>();
    TECGFactory::AddECG<TECGIAtrialFibrillation>();
    TECGFactory::AddECG<TECGIIAtrialFibrillation>();
    TECGFactory::AddECG<TECGIIIAtrialFibrillation>();
    TECGFactory::AddECG<TECGEMI50Hz5mvA>();
    TECGFactory::AddECG<TECGEMI50Hz05mvA>();
    TECGFactory::AddECG<TECGEMI50Hz5mvRV>();
    TECGFactory::AddECG<TECGEMI50Hz05mvRV>();
    TECGFactory::AddECG<TECGEMI50Hz5mvLV>();
    TECGFactory::AddECG<TECGEMI50Hz05mvLV>();
    TECGFactory::AddECG<TECGEMI50Hz5mvDef>();
    TECGFactory::AddECG<TECGEMI50Hz05mvDef>();
    TECGFactory::AddECG<TECGEMIArtefact>();
    TECGFactory::AddECG<TECGEMISmallArtefact>();
    TECGFactory::AddECG<TECGEMIArtefact2>();
    TECGFactory::AddECG<TECGEMINoise>();
    TECGFactory::AddECG<TECGEMIWireNoiseDef>();
}
