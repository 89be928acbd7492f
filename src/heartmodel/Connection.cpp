/*
 * Carries excitations from one heart-model element to another after a delay. DoAction stamps each
 * excitation with an arrival time of now plus the delay and queues it in a growable ring; it also
 * moves the target element's due time forward. QueryAction later drains whatever has arrived. The
 * object moves through its lifecycle in order: it gets its links, registers itself with the
 * connection list, removes itself from that list, then drops its links. AV and VA variants publish
 * the element list's PR or RP interval whenever their delay changes, and the factory picks the
 * class by kind identifier.
 */
#include "Connection.h"

#include "TachyConnection.h"
#include "core/HeartModelMessages.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/PaceMaker.h"

#include <algorithm>

// Unrolls the ring into a buffer of twice the size, never smaller than 4, with the oldest item at
// index 0. For example, capacity 4 with head 3 holds items at slots 3, 0, 1 and 2; they are copied
// to slots 0 to 3 of an 8-slot buffer.
void TQueuedElemRing::Grow() {
    std::vector<TQueuedElem> Items(std::max<size_t>(4, FItems.size() * 2));
    for (size_t I = 0; I < FCount; ++I)
        Items[I] = FItems[(FHead + I) % FItems.size()];
    FItems.swap(Items);
    FHead = 0;
}

TBaseConnection::TBaseConnection(int AOwnerElementIdx, int AActionElementIdx, int ADelay,
                                 bool AInitiallyBlocked)
    : FActionElementIdx(AActionElementIdx), FInitalDelay(ADelay), FInitialBlock(AInitiallyBlocked),
      FOwnerElementIdx(AOwnerElementIdx) {
    // The current block and delay start from the initial values that Reset and ResetDelay later
    // restore.
    FBlock = FInitialBlock;
    FDelay = FInitalDelay;
}

void TBaseConnection::InitializeInterfaceLinks() {
    FConnectionList = TKordavexFactory::GetInterface<IConnectionList>(true);
    // Requested with false, unlike the other two links, and so it may be null; DelayChanged checks
    // this through LinksExist before using it.
    FElementList = TKordavexFactory::GetInterface<IElementList>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(true);
    FTime.Attach(FSimState.get());
}

void TBaseConnection::Initialize() {
    // shared_from_this requires the object to be owned by a shared_ptr already, as the factory's
    // make_shared ensures.
    FConnectionList->Add(shared_from_this());
}

void TBaseConnection::Finalize() {
    // The list pointer may already be gone, so registration is only undone while the link exists.
    if (FConnectionList) FConnectionList->Remove(this);
}

void TBaseConnection::FinalizeInterfaceLinks() {
    FConnectionList.reset();
    FElementList.reset();
    // The time source is detached before the simulation state it points into is released.
    FTime.Attach(nullptr);
    FSimState.reset();
}

// Pops every excitation whose arrival time has come, copying each path into AActionPath in turn.
// For example, with arrivals 100, 150 and 300 and now 200, the first two are popped, true is
// returned and 300 stays queued.
bool TBaseConnection::QueryAction(TActionPath& AActionPath) {
    if (FNextAction.Empty()) return false;
    const TKordavexTime T = Now();
    bool Result = false;
    while (!FNextAction.Empty() && FNextAction.Front().FActionTime <= T) {
        AActionPath.CopyFrom(FNextAction.Front().FActionPath);
        FNextAction.PopFront();
        Result = true;
    }
    return Result;
}

void TBaseConnection::DoAction(int AInitiator, const TActionPath& AActionPath) {
    // An excitation never travels straight back to the element it came from.
    if (FBlock || AInitiator == FActionElementIdx) return;
    const TKordavexTime Arrival = Now() + FDelay;
    FNextAction.PushBack(Arrival, AActionPath);
    // For example, now 1000 with a delay of 120 queues an arrival at 1120 and brings the target's
    // due time forward to 1120 if it was later.
    if (FTargetDue) *FTargetDue = std::min(*FTargetDue, Arrival);
}

void TBaseConnection::ResetDelay() {
    // Unlike SetDelay, this notifies even when the delay is already the initial one.
    FDelay = FInitalDelay;
    DelayChanged();
}

void TBaseConnection::SetDelay(int AValue) {
    if (AValue == FDelay) return;
    FDelay = AValue;
    DelayChanged();
}

void TBaseConnection::Reset() {
    FBlock = FInitialBlock;
    FDelay = FInitalDelay;
    DelayChanged();
    // Excitations already in flight are discarded, so nothing queued before the reset arrives
    // afterwards.
    ClearQueue();
}

void TAVConnection::DelayChanged() {
    if (!LinksExist()) return;
    // The published value is the element list's PR interval, not this connection's delay.
    FConnectionList->DoNotify(nkAVConnectionChanged, MakeDataMessage<int>(FElementList->GetPRInterval()));
}

void TVAConnection::DelayChanged() {
    if (!LinksExist()) return;
    FConnectionList->DoNotify(nkVAConnectionChanged, MakeDataMessage<int>(FElementList->GetRPInterval()));
}

void TPMAVConnection::Initialize() {
    auto PaceMaker = TKordavexFactory::GetInterface<IPaceMaker>(false);
    // The initial delay comes from the pacemaker's initial AV delay, or 200 when no pacemaker
    // exists. It is set before registration and is not clamped.
    FInitalDelay = PaceMaker ? PaceMaker->GetStimulationAVDelayInit() : 200;
    FDelay = FInitalDelay;
    TConnection::Initialize();
}

void TPMAVConnection::SetDelay(int AValue) {
    // For example, 30 becomes 50 and 250 becomes 200; the base class then skips the notification
    // if the clamped value equals the current delay.
    TConnection::SetDelay(std::clamp(AValue, CAVMin, CAVMax));
}

std::shared_ptr<TBaseConnection> TConnectionFactory::CreateConnection(const TGUID& AKind,
                                                                      int AOwnerElementIdx, int ADelay,
                                                                      bool AInitiallyBlocked,
                                                                      int AActionElementIdx) {
    // The factory takes the action index last, but the constructors take it second, so the
    // arguments are reordered here.
    const int O = AOwnerElementIdx, A = AActionElementIdx;
    if (AKind == IAVConnection::IID) return std::make_shared<TAVConnection>(O, A, ADelay, AInitiallyBlocked);
    if (AKind == IWKBConnection::IID)
        return std::make_shared<TWKBConnection>(O, A, ADelay, AInitiallyBlocked);
    if (AKind == IVAConnection::IID) return std::make_shared<TVAConnection>(O, A, ADelay, AInitiallyBlocked);
    if (AKind == IVARetroConnection::IID)
        return std::make_shared<TVARetroConnection>(O, A, ADelay, AInitiallyBlocked);
    if (AKind == IAccessoryConnection::IID)
        return std::make_shared<TAccessoryConnection>(O, A, ADelay, AInitiallyBlocked);
    if (AKind == IPMAVConnection::IID)
        return std::make_shared<TPMAVConnection>(O, A, ADelay, AInitiallyBlocked);
    if (AKind == ITachyConnection::IID)
        return std::make_shared<TTachyConnection>(O, A, ADelay, AInitiallyBlocked);
    // Any kind not matched above, including ITachyConnection's siblings that are not listed, gives
    // a plain connection.
    return std::make_shared<TConnection>(O, A, ADelay, AInitiallyBlocked);
}
