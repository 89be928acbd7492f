/*
 * Holds the two current rhythms, one atrial and one ventricular slot, and replaces them on
 * request. Each selection ends the slots its replacement kind names, starts the new rhythm in its
 * slot and publishes the rhythm-changed message. Every public change runs inside a TOperation, so
 * an ended rhythm stays alive until the outermost operation returns, even when the rhythm ends
 * itself from its own Action or Done. Sinus-rate messages from the automatic centres move the
 * sinus rhythm into and out of sinus tachycardia or bradycardia.
 */
#include "HeartRhythm.h"

#include "HeartRhythmAlteration.h"
#include "HeartRhythmTachy.h"
#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/NotificationKinds.h"

#include <cmath>
#include <typeinfo>

using namespace HeartRhythms;

// Static, so shared by every instance: while one Update is switching rhythms, any sinus-rate
// message published meanwhile is ignored.
bool THeartRhythm::FInSinusRateHandler = false;

namespace {
int RoundRate(double A) {
    // nearbyint uses the current rounding mode; in the default mode a half goes to the even
    // neighbour, so 72.5 gives 72 and 73.5 gives 74.
    return static_cast<int>(std::nearbyint(A));
}
// A rhythm type contributes its bit; the types of 32 and above (none) contribute nothing.
void Include(THeartRhythms& ASet, int AType) {
    if (AType >= 0 && AType < 32) ASet.Include(static_cast<THeartRhythmType>(AType));
}
template <class T> bool IsExactly(const TRhythm* A) {
    // Compares dynamic types, so a class derived from T does not match, unlike the dynamic_cast
    // readers below. Null gives false.
    return A && typeid(*A) == typeid(T);
}
} // namespace

THeartRhythm::TOperation::TOperation(THeartRhythm& AOwner) : FOwner(AOwner) {
    ++FOwner.FOperationDepth;
}

THeartRhythm::TOperation::~TOperation() {
    // Only the outermost operation frees ended rhythms. Without the depth count, a rhythm that
    // selects another rhythm from inside its own Action would be deleted while that Action still
    // runs.
    if (--FOwner.FOperationDepth > 0 || FOwner.FEnded.empty()) return;
    // Freed outside the list: a destructor must not find the list half cleared.
    std::vector<std::unique_ptr<TRhythm>> Ended;
    Ended.swap(FOwner.FEnded);
}

THeartRhythm::THeartRhythm() : FOnRhythmChanged(MakeCombinedSubject()) {}

THeartRhythm::~THeartRhythm() = default;

void THeartRhythm::InitializeInterfaceLinks() {
    FHeartModel = TKordavexFactory::GetInterface<IHeartModel>(false);
    FEM = TKordavexFactory::GetInterface<IElementList>(false);
    FBlock = TKordavexFactory::GetInterface<IHeartBlock>(false);
    FECGContainer = TKordavexFactory::GetInterface<IECGContainer>(false);
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(false);
    // The auto list's change subject delivers the nkSinusRate messages that Update turns into
    // sinus transitions.
    if (FAutoList) {
        FObservedAutoList = FAutoList->GetOnAutoListChanged();
        // The registry owns this object and detaches it in FinalizeInterfaceLinks, before it
        // goes: the subject holds a reference that does not own.
        if (FObservedAutoList)
            FObservedAutoList->Attach(TObserverPtr(TObserverPtr(), static_cast<IObserver*>(this)));
    }
}

void THeartRhythm::Finalize() {
    // The operation frees both ended rhythms when Finalize returns.
    TOperation Op(*this);
    EndAtrialRhythm();
    EndVentricularRhythm();
}

void THeartRhythm::FinalizeInterfaceLinks() {
    if (FObservedAutoList)
        FObservedAutoList->Detach(TObserverPtr(TObserverPtr(), static_cast<IObserver*>(this)));
    FObservedAutoList.reset();
    FAutoList.reset();
    FBlock.reset();
    FECGContainer.reset();
    FEM.reset();
    FHeartModel.reset();
}

void THeartRhythm::Reset() {
    TOperation Op(*this);
    // Cleared first so that the basic replacement ends both slots and leaves only the sinus rhythm
    // at 68 with a full reset.
    FDualTachycardia = false;
    SinusRhythm(68, true);
}

// --- Readers ---

THeartRhythms THeartRhythm::GetRhythms() const {
    THeartRhythms R;
    // The union of the bits of both slots. An empty slot adds nothing.
    if (FCurrentAtrRhythm) Include(R, FCurrentAtrRhythm->GetRhythmType());
    if (FCurrentVenRhythm) Include(R, FCurrentVenRhythm->GetRhythmType());
    return R;
}

THeartRhythms THeartRhythm::GetDisplayRhythms() const {
    THeartRhythms R;
    if (FCurrentAtrRhythm) Include(R, FCurrentAtrRhythm->GetDisplayRhythmType());
    if (FCurrentVenRhythm) Include(R, FCurrentVenRhythm->GetDisplayRhythmType());
    return R;
}

std::string THeartRhythm::GetDescription() const {
    // In dual tachycardia both short descriptions are joined with " / ". Otherwise the atrial
    // rhythm's long description wins over the ventricular one. With both slots empty the result is
    // empty.
    if (FDualTachycardia && FCurrentAtrRhythm && FCurrentVenRhythm)
        return std::string(FCurrentAtrRhythm->GetShortDescription()) + " / " +
               std::string(FCurrentVenRhythm->GetShortDescription());
    if (FCurrentAtrRhythm) return std::string(FCurrentAtrRhythm->GetDescription());
    if (FCurrentVenRhythm) return std::string(FCurrentVenRhythm->GetDescription());
    return {};
}

TTorsadesDePointesType THeartRhythm::GetTorsadesDePointesType() const {
    // dynamic_cast, so rhythms derived from these types also report their type.
    auto T = dynamic_cast<const TTorsadeDePointes*>(FCurrentVenRhythm.get());
    return T ? T->GetType() : tdpNone;
}

TVentricularFibrillationType THeartRhythm::GetVentricularFibrillationType() const {
    auto F = dynamic_cast<const TVentricularFibrillation*>(FCurrentVenRhythm.get());
    return F ? F->GetType() : vfNone;
}

TVentricularTachyType THeartRhythm::GetVentricularTachyType() const {
    // Only the left and right ventricular tachycardias are graded, by the ventricular rate the
    // auto list measures. Below 147 is slow, 147 to 195 medium, above 195 up to 245 fast, and
    // above that very fast; a rate of 200 is fast.
    if (!FCurrentVenRhythm || !FAutoList) return vtNone;
    const int T = FCurrentVenRhythm->GetRhythmType();
    if (T != hrLVTachy && T != hrRVTachy) return vtNone;
    const double V = FAutoList->GetVRate();
    if (V < 147) return vtSlow;
    if (V <= 195) return vtMedium;
    if (V <= 245) return vtFast;
    return vtVeryFast;
}

// --- The loop ---

void THeartRhythm::Action() {
    // Atrial before ventricular. If a rhythm's Action replaces itself, the operation keeps it
    // alive until this method returns.
    TOperation Op(*this);
    if (FCurrentAtrRhythm) FCurrentAtrRhythm->Action();
    if (FCurrentVenRhythm) FCurrentVenRhythm->Action();
}

// --- Replacing rhythms ---

void THeartRhythm::EndAtrialRhythm() {
    TRhythm* R = FCurrentAtrRhythm.get();
    if (!R) return;
    R->Done();
    // Done may already have put another rhythm in the slot. Only R itself is moved to the ended
    // list, so that newcomer stays.
    if (FCurrentAtrRhythm.get() == R) FEnded.push_back(std::move(FCurrentAtrRhythm));
}

void THeartRhythm::EndVentricularRhythm() {
    TRhythm* R = FCurrentVenRhythm.get();
    if (!R) return;
    R->Done();
    if (FCurrentVenRhythm.get() == R) FEnded.push_back(std::move(FCurrentVenRhythm));
}

void THeartRhythm::StopRhythms(TReplacement AReplacement) {
    // Outside dual tachycardia each atrial or ventricular selection also ends the other slot. In
    // dual mode the other slot survives when it is empty or holds a rhythm whose IsDualTachy is
    // true.
    switch (AReplacement) {
    case rpBasic:
        EndAtrialRhythm();
        EndVentricularRhythm();
        break;
    case rpAtrial:
        EndAtrialRhythm();
        if (!(FDualTachycardia && (!FCurrentVenRhythm || FCurrentVenRhythm->IsDualTachy())))
            EndVentricularRhythm();
        break;
    case rpVentricular:
        EndVentricularRhythm();
        if (!(FDualTachycardia && (!FCurrentAtrRhythm || FCurrentAtrRhythm->IsDualTachy())))
            EndAtrialRhythm();
        break;
    }
}

void THeartRhythm::StartRhythm(std::unique_ptr<TRhythm> ARhythm, bool AAtrialSlot) {
    // A slot that something refilled meanwhile is ended first: never two rhythms in one slot.
    if (AAtrialSlot)
        EndAtrialRhythm();
    else
        EndVentricularRhythm();
    // The pointer is taken before the move. Init runs only once the rhythm sits in its slot, so
    // during Init it is already the current rhythm. ARhythm must not be null.
    TRhythm* R = ARhythm.get();
    (AAtrialSlot ? FCurrentAtrRhythm : FCurrentVenRhythm) = std::move(ARhythm);
    R->Init();
}

void THeartRhythm::NotifyRhythmChanged() {
    FOnRhythmChanged->Notify(nkRhythmChanged,
                             std::make_shared<const TRhythmMessage>(GetDescription(), GetRhythms().Bits,
                                                                    GetDisplayRhythms().Bits));
}

// --- Selecting ---

void THeartRhythm::SinusRhythm(int ARate, bool AReset) {
    TOperation Op(*this);
    // The basic replacement ends both slots, whatever the dual-tachycardia setting.
    StopRhythms(rpBasic);
    StartRhythm(std::make_unique<TSinusRhythm>(this, ARate, AReset), true);
    NotifyRhythmChanged();
}

void THeartRhythm::SinusBrady() {
    SinusBradyAt(0);
}

void THeartRhythm::SinusBradyAt(int ARate) {
    TOperation Op(*this);
    StopRhythms(rpBasic);
    StartRhythm(std::make_unique<TSinusBrady>(this, ARate), true);
    NotifyRhythmChanged();
}

void THeartRhythm::SinusArrest() {
    TOperation Op(*this);
    StopRhythms(rpBasic);
    StartRhythm(std::make_unique<TSinusArrest>(this), true);
    NotifyRhythmChanged();
}

void THeartRhythm::IdioVentricularRhythm() {
    TOperation Op(*this);
    StopRhythms(rpBasic);
    // Goes into the ventricular slot, and the atrial slot stays empty after the basic replacement.
    StartRhythm(std::make_unique<TIdioVentricularRhythm>(this), false);
    NotifyRhythmChanged();
}

void THeartRhythm::AtrialBradyTachySyndrome() {
    TOperation Op(*this);
    StopRhythms(rpBasic);
    StartRhythm(std::make_unique<TAtrialBradyTachySyndrom>(this), true);
    NotifyRhythmChanged();
}

void THeartRhythm::SinusTachy(int ARate) {
    TOperation Op(*this);
    // The atrial replacement: in dual tachycardia a dual-capable ventricular rhythm keeps running
    // beside the new one.
    StopRhythms(rpAtrial);
    StartRhythm(std::make_unique<TSinusTachy>(this, ARate), true);
    NotifyRhythmChanged();
}

void THeartRhythm::AVNRT(int ARate) {
    TOperation Op(*this);
    StopRhythms(rpAtrial);
    StartRhythm(std::make_unique<TAVNRT>(this, ARate), true);
    NotifyRhythmChanged();
}

void THeartRhythm::AtrialFlutter(TAtrialFlutterRatio ARatio) {
    TOperation Op(*this);
    StopRhythms(rpAtrial);
    StartRhythm(std::make_unique<TAtrialFlutter>(this, ARatio), true);
    NotifyRhythmChanged();
}

void THeartRhythm::AtrialFibrillation() {
    TOperation Op(*this);
    // With this pair already running, a new selection only ends the atrial slot and publishes; no
    // fresh fibrillation is started.
    if (FDualTachycardia && GetRhythms() == Exactly({hrAtrialFibrillation, hrVentricularFibrillation}) &&
        AccessoryPathway()) {
        // The fibrillation over the accessory pathway keeps the ventricles fibrillating.
        StopRhythms(rpAtrial);
        NotifyRhythmChanged();
        return;
    }
    StopRhythms(rpAtrial);
    StartRhythm(std::make_unique<TAtrialFibrillation>(this), true);
    // Atrial fibrillation over an accessory pathway degenerates into ventricular fibrillation
    // (that selection publishes).
    if (FDualTachycardia && GetRhythms() == Exactly({hrAtrialFibrillation}) && AccessoryPathway())
        VentricularFibrillation(vfAuto);
    else
        NotifyRhythmChanged();
}

void THeartRhythm::ParoxyxmalAtrialTachycardia() {
    TOperation Op(*this);
    StopRhythms(rpAtrial);
    StartRhythm(std::make_unique<TParoxysmalAtrialTachycardia>(this), true);
    NotifyRhythmChanged();
}

void THeartRhythm::CombinedAFibAFlut() {
    TOperation Op(*this);
    StopRhythms(rpAtrial);
    StartRhythm(std::make_unique<TCombinedAFibAFlut>(this), true);
    NotifyRhythmChanged();
}

void THeartRhythm::LVTachy(int ARate) {
    TOperation Op(*this);
    StopRhythms(rpVentricular);
    StartRhythm(std::make_unique<TLVTachy>(this, ARate), false);
    NotifyRhythmChanged();
}

void THeartRhythm::RVTachy(int ARate) {
    TOperation Op(*this);
    StopRhythms(rpVentricular);
    StartRhythm(std::make_unique<TRVTachy>(this, ARate), false);
    NotifyRhythmChanged();
}

void THeartRhythm::PolymorphousVT() {
    TOperation Op(*this);
    StopRhythms(rpVentricular);
    StartRhythm(std::make_unique<TPolymorphousVT>(this), false);
    NotifyRhythmChanged();
}

void THeartRhythm::TorsadeDePointes(TTorsadesDePointesType AType) {
    TOperation Op(*this);
    StopRhythms(rpVentricular);
    StartRhythm(std::make_unique<TTorsadeDePointes>(this, AType), false);
    NotifyRhythmChanged();
}

void THeartRhythm::VentricularFlutter() {
    TOperation Op(*this);
    StopRhythms(rpVentricular);
    StartRhythm(std::make_unique<TVentricularFlutter>(this), false);
    NotifyRhythmChanged();
}

void THeartRhythm::VentricularFibrillation(TVentricularFibrillationType AType) {
    TOperation Op(*this);
    // The automatic type is resolved to coarse fibrillation.
    if (AType == vfAuto) AType = vfCoarse;
    StopRhythms(rpVentricular);
    StartRhythm(std::make_unique<TVentricularFibrillation>(this, AType), false);
    NotifyRhythmChanged();
}

// --- Therapy and switches ---

void THeartRhythm::CeaseRhythm(bool AAtrial, bool AVentricular, bool ADefi) {
    TOperation Op(*this);
    if (AAtrial) {
        // An empty atrial slot, slow rhythms and, for a shock, sinus tachycardia all drop the
        // atrial request. An empty ventricular slot or an idioventricular rhythm drops the
        // ventricular request. With neither request left, nothing changes and nothing is
        // published.
        const int T = FCurrentAtrRhythm ? FCurrentAtrRhythm->GetRhythmType() : CNoRhythmType;
        // Slow rhythms are not therapy targets; a shock does not end a sinus tachycardia.
        if (!FCurrentAtrRhythm || T == hrSinusBrady || T == hrSinusArrest || (ADefi && T == hrSinusTachy))
            AAtrial = false;
    }
    if (AVentricular && (!FCurrentVenRhythm || FCurrentVenRhythm->GetRhythmType() == hrIdioVentricular))
        AVentricular = false;
    if (AAtrial && AVentricular)
        StopRhythms(rpBasic);
    else if (AAtrial)
        StopRhythms(rpAtrial);
    else if (AVentricular)
        StopRhythms(rpVentricular);
    else
        return;
    // When therapy leaves both slots empty, for example a lone ventricular tachycardia ended, the
    // heart falls back to the sinus rhythm at 68 with a full reset, which publishes itself.
    if (FCurrentAtrRhythm || FCurrentVenRhythm)
        NotifyRhythmChanged();
    else
        SinusRhythm(68, true);
}

void THeartRhythm::SetAccessoryPathway(bool AValue) {
    // Only switching on has an effect, and the value is not stored here. In dual mode a lone
    // atrial fibrillation becomes ventricular fibrillation. Switching off changes nothing.
    if (AValue && FDualTachycardia && GetRhythms() == Exactly({hrAtrialFibrillation}))
        VentricularFibrillation(vfAuto);
}

void THeartRhythm::SetDualTachycardia(bool AValue) {
    TOperation Op(*this);
    FDualTachycardia = AValue;
    // Leaving dual mode always resets to the sinus rhythm at 68, ending any tachycardia. Entering
    // it promotes a lone atrial fibrillation to ventricular fibrillation when the accessory
    // pathway is set.
    if (!AValue)
        SinusRhythm(68, true);
    else if (GetRhythms() == Exactly({hrAtrialFibrillation}) && AccessoryPathway())
        VentricularFibrillation(vfAuto);
}

// --- Automatic sinus transitions ---

void THeartRhythm::Update(const TGUID& AGuid, const TMessagePtr& AData) {
    if (AGuid != nkSinusRate || FInSinusRateHandler) return;
    auto Rate = dynamic_cast<const IRateMessage*>(AData.get());
    if (!Rate) return;
    // Raises the flag for the whole handler and lowers it even when a selection throws.
    struct TFlag {
        TFlag() { FInSinusRateHandler = true; }
        ~TFlag() { FInSinusRateHandler = false; }
    } Flag;
    TOperation Op(*this);
    const double R = Rate->Rate();
    const TRhythm* A = FCurrentAtrRhythm.get();
    if (IsExactly<TSinusRhythm>(A)) {
        // Separate enter and leave limits give hysteresis: a rate between the two keeps the
        // current rhythm.
        if (R >= CSinusTachyEnter) {
            // The sinus tachycardia keeps the PR interval the rhythm had.
            const int PR = FEM ? FEM->GetPRInterval() : 0;
            SinusTachy(RoundRate(R));
            if (FEM) FEM->SetPRInterval(PR);
        } else if (R < CSinusBradyEnter) {
            // The rate asked for, as the switch to tachycardia does (the command's 39/min is
            // only its default).
            SinusBradyAt(RoundRate(R));
        }
    } else if (IsExactly<TSinusTachy>(A)) {
        if (R < CSinusTachyLeave) {
            const int PR = FEM ? FEM->GetPRInterval() : 0;
            // No full reset: the sinus rhythm resumes at the reported rate.
            SinusRhythm(RoundRate(R), false);
            if (FEM) FEM->SetPRInterval(PR);
        }
    } else if (IsExactly<TSinusBrady>(A)) {
        // The bradycardia returns to a sinus rhythm at the reported rate, without a full reset.
        if (R >= CSinusBradyLeave) SinusRhythm(RoundRate(R), false);
    }
}
