/*
 * Lets a test fix what the rhythm manager reports by writing two public sets, while every
 * operation that would select, toggle or end a rhythm does nothing. The set queries test bits
 * against the virtual GetRhythms and GetDisplayRhythms rather than the fields, so a derived test
 * that overrides one getter changes every related query at once. The kind getters report none and
 * the change subject is null, so nothing can be attached to it.
 */
#pragma once
// A rhythm manager that switches nothing, for tests of other parts that only need to set what
// the rhythm manager reports: the readers answer from FRhythms (and FDisplay), every selecting
// operation does nothing. Tests derive from it and override what they need.
#include "core/Factory.h"
#include "interfaces/HeartRhythm.h"

class TRhythmStandIn : public TKordavexObject, public virtual IHeartRhythm {
public:
    // Goes through the virtual GetRhythms, not FRhythms, so an override in a derived test is
    // honoured here too.
    bool ContainsRhythm(THeartRhythmType A) const override { return GetRhythms().Contains(A); }
    bool DisplayRhythmInSet(THeartRhythms A) const override {
        // True when the two sets share any bit; an empty A always gives false.
        return (A.Bits & GetDisplayRhythms().Bits) != 0;
    }
    std::string GetDescription() const override { return {}; }
    THeartRhythms GetDisplayRhythms() const override { return FDisplay; }
    bool GetDualTachycardia() const override { return false; }
    TCombinedSubjectPtr GetOnRhythmChanged() const override { return nullptr; }
    THeartRhythms GetRhythms() const override { return FRhythms; }
    TTorsadesDePointesType GetTorsadesDePointesType() const override { return tdpNone; }
    TVentricularFibrillationType GetVentricularFibrillationType() const override { return vfNone; }
    TVentricularTachyType GetVentricularTachyType() const override { return vtNone; }
    bool IsVentricularTachycardia() const override {
        // True as soon as any current rhythm lies in CVentricularTachyarrhythmias, even when other
        // bits are set beside it.
        return (GetRhythms().Bits & CVentricularTachyarrhythmias.Bits) != 0;
    }
    bool RhythmInSet(THeartRhythms A) const override { return (A.Bits & GetRhythms().Bits) != 0; }
    void Action() override {}
    void CeaseRhythm(bool, bool, bool) override {}
    void SetAccessoryPathway(bool) override {}
    void SetDualTachycardia(bool) override {}
    void ToggleDualTachycardia() override {}
    void CombinedAFibAFlut() override {}
    void AtrialBradyTachySyndrome() override {}
    void AtrialFibrillation() override {}
    void AtrialFlutter(TAtrialFlutterRatio) override {}
    void AVNRT(int) override {}
    void IdioVentricularRhythm() override {}
    void LVTachy(int) override {}
    void ParoxyxmalAtrialTachycardia() override {}
    void PolymorphousVT() override {}
    void RVTachy(int) override {}
    void SinusArrest() override {}
    void SinusBrady() override {}
    void SinusRhythm(int, bool) override {}
    void SinusTachy(int) override {}
    void TorsadeDePointes(TTorsadesDePointesType) override {}
    void VentricularFibrillation(TVentricularFibrillationType) override {}
    void VentricularFlutter() override {}

    // Public so a test can assign the reported rhythms directly; both sets start as sinus rhythm
    // alone.
    THeartRhythms FRhythms{hrSinus};
    THeartRhythms FDisplay{hrSinus};
};
