#pragma once
// The rhythm manager: holds the atrial and the ventricular rhythm object, replaces them when a
// rhythm is selected, turns sinus rhythm into sinus tachycardia or bradycardia (and back) when
// the sinus rate crosses fixed limits, ends tachycardias that a therapy terminated, and
// publishes the rhythm-changed message.
#include "HeartRhythmBase.h"
#include "core/Factory.h"

#include <memory>
#include <vector>

using HeartRhythms::TRhythm;

class THeartRhythm final : public TKordavexObject,
                           public virtual IObserver,
                           public virtual IReset,
                           public virtual IHeartRhythm {
public:
    // Sinus rate limits of the automatic transitions (per minute), with a 2/min hysteresis.
    static constexpr double CSinusTachyEnter = 121, CSinusTachyLeave = 119;
    static constexpr double CSinusBradyEnter = 49, CSinusBradyLeave = 51;

    THeartRhythm();
    ~THeartRhythm() override;

    // IFactoryManaged
    void InitializeInterfaceLinks() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // IObserver: the sinus rate of the automatic-centre list.
    void Update(const TGUID& AGuid, const TMessagePtr& AData) override;

    // IReset: dual mode off, sinus rhythm 68/min with a partial element reset.
    void Reset() override;

    // IHeartRhythm
    bool ContainsRhythm(THeartRhythmType ARhythm) const override { return GetRhythms().Contains(ARhythm); }
    bool DisplayRhythmInSet(THeartRhythms ARhythms) const override {
        return (ARhythms.Bits & GetDisplayRhythms().Bits) != 0;
    }
    std::string GetDescription() const override;
    THeartRhythms GetDisplayRhythms() const override;
    bool GetDualTachycardia() const override { return FDualTachycardia; }
    TCombinedSubjectPtr GetOnRhythmChanged() const override { return FOnRhythmChanged; }
    THeartRhythms GetRhythms() const override;
    TTorsadesDePointesType GetTorsadesDePointesType() const override;
    TVentricularFibrillationType GetVentricularFibrillationType() const override;
    TVentricularTachyType GetVentricularTachyType() const override;
    bool IsVentricularTachycardia() const override {
        return (GetRhythms().Bits & CVentricularTachyarrhythmias.Bits) != 0;
    }
    bool RhythmInSet(THeartRhythms ARhythms) const override {
        return (ARhythms.Bits & GetRhythms().Bits) != 0;
    }
    void Action() override;
    void CeaseRhythm(bool AAtrial, bool AVentricular, bool ADefi) override;
    void SetAccessoryPathway(bool AValue) override;
    void SetDualTachycardia(bool AValue) override;
    void ToggleDualTachycardia() override { SetDualTachycardia(!GetDualTachycardia()); }
    void CombinedAFibAFlut() override;
    void AtrialBradyTachySyndrome() override;
    void AtrialFibrillation() override;
    void AtrialFlutter(TAtrialFlutterRatio ARatio) override;
    void AVNRT(int ARate) override;
    void IdioVentricularRhythm() override;
    void LVTachy(int ARate) override;
    void ParoxyxmalAtrialTachycardia() override;
    void PolymorphousVT() override;
    void RVTachy(int ARate) override;
    void SinusArrest() override;
    void SinusBrady() override;
    void SinusRhythm(int ARate, bool AReset) override;
    void SinusTachy(int ARate) override;
    void TorsadeDePointes(TTorsadesDePointesType AType) override;
    void VentricularFibrillation(TVentricularFibrillationType AType) override;
    void VentricularFlutter() override;

    // The rhythm objects in the two slots (tests and the animated heart read them).
    const TRhythm* AtrialRhythm() const { return FCurrentAtrRhythm.get(); }
    const TRhythm* VentricularRhythm() const { return FCurrentVenRhythm.get(); }

private:
    // Which rhythms a selection ends (the table's replacement class).
    enum TReplacement { rpBasic, rpAtrial, rpVentricular };

    // Ends the rhythms the replacement class says, by the dual-mode rules.
    void StopRhythms(TReplacement AReplacement);
    void EndAtrialRhythm();
    void EndVentricularRhythm();
    // Steps 2 to 3 of a selection: the object goes into its slot, then Init starts it.
    void StartRhythm(std::unique_ptr<TRhythm> ARhythm, bool AAtrialSlot);
    // Sinus bradycardia at ARate per minute (0: its default).
    void SinusBradyAt(int ARate);
    void NotifyRhythmChanged();
    THeartRhythms Exactly(std::initializer_list<THeartRhythmType> A) const { return THeartRhythms(A); }
    bool AccessoryPathway() const { return FBlock && FBlock->GetAccessoryPathway(); }

    // Ended rhythm objects are freed only when the outermost operation returns: a rhythm whose
    // Start triggers a change of rhythm (through the sinus-rate notification) must not be
    // freed under its own feet.
    struct TOperation {
        explicit TOperation(THeartRhythm& AOwner);
        ~TOperation();
        THeartRhythm& FOwner;
    };
    friend struct TOperation;
    int FOperationDepth = 0;
    std::vector<std::unique_ptr<TRhythm>> FEnded;

    std::shared_ptr<IAutoList> FAutoList;
    std::shared_ptr<IHeartBlock> FBlock;
    std::unique_ptr<TRhythm> FCurrentAtrRhythm;
    std::unique_ptr<TRhythm> FCurrentVenRhythm;
    bool FDualTachycardia = false;
    std::shared_ptr<IECGContainer> FECGContainer;
    std::shared_ptr<IElementList> FEM;
    std::shared_ptr<IHeartModel> FHeartModel;
    TCombinedSubjectPtr FOnRhythmChanged;
    // The subject this manager observes, kept to detach from exactly it.
    TCombinedSubjectPtr FObservedAutoList;
    // Nested sinus-rate notifications (from the transition itself) return at once.
    static bool FInSinusRateHandler;
};
