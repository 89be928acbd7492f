#include "LockstepSettle.h"

#include <chrono>
#include <thread>

namespace {
// Never waits longer than this per step for the transfer threads (a hang guard).
constexpr auto KSettleLimit = std::chrono::milliseconds(1000);
} // namespace

bool SendsSettled(const TTransferCommandList<TSendCommand>& ASendList, const TTransferThreads& AThreads) {
    return (ASendList.Count() == 0 && AThreads.SendIdle()) ||
           AThreads.Unacknowledged() >= KDVX_MAX_UNACKNOWLEDGED;
}

void SettleLockstep(IVirtualAdapterBox& ABox, const TTransferCommandList<TSendCommand>& ASendList,
                    const TTransferThreads* AThreads, TKordavexTime ANow) {
    if (!AThreads) {
        ABox.DeliverNotifications();
        return;
    }
    const auto Limit = std::chrono::steady_clock::now() + KSettleLimit;
    const auto Wait = [&](auto ADone) {
        while (!ADone() && std::chrono::steady_clock::now() < Limit)
            std::this_thread::yield();
    };
    Wait([&] { return SendsSettled(ASendList, *AThreads); });
    ABox.AdvanceTo(ANow);
    // Acknowledgements free sends, whose answers come back in turn: settled when nothing moved
    // between two looks at the box that saw the host caught up, with the sends settled between.
    Wait([&] {
        if (AThreads->ReceiveEnded()) return true;
        int64_t Before = 0, After = 0;
        if (!ABox.HostCaughtUp(Before) || !SendsSettled(ASendList, *AThreads)) return false;
        return ABox.HostCaughtUp(After) && After == Before;
    });
    ABox.EndStep();
}

void SettleDirect(IVirtualAdapterBox& ABox, TTransferThreads& AThreads, TKordavexTime ANow) {
    AThreads.PumpSends();
    ABox.AdvanceTo(ANow);
    // Each acknowledgement frees a place for the next send, whose answer may be due at once.
    while (AThreads.PumpReceives() | AThreads.PumpSends())
        ;
    ABox.EndStep();
}
