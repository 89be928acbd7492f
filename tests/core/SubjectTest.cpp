/*
 * Tests subjects that call observers directly on the notifying thread and, for threaded
 * attachments, post the call to the main-thread dispatcher. The fixture installs an event loop as
 * that dispatcher and removes it afterwards, so threaded deliveries run only when a test calls
 * ProcessPending or RunUntil. Cases cover duplicate attachment, empty data, delivery order across
 * subjects, delivery from another thread, how long a message lives, and what happens after a
 * detach or after the subject is gone.
 */
#include "core/HeartModelMessages.h"
#include "core/MainThread.h"
#include "core/Subject.h"
#include "interfaces/NotificationKinds.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

class SubjectTest : public ::testing::Test {
protected:
    std::shared_ptr<TEventLoopDispatcher> Loop = std::make_shared<TEventLoopDispatcher>();
    void SetUp() override { SetMainThreadDispatcher(Loop); }
    void TearDown() override { SetMainThreadDispatcher(nullptr); }
};

TEST_F(SubjectTest, AttachTwiceDeliversOnceAndDetachUnknownIsHarmless) {
    TSubject S;
    int Calls = 0;
    auto O = MakeObserver([&](const TGUID&, const TMessagePtr&) { ++Calls; });
    // Attach returns 0 both times, and the second attach of the same observer adds no second
    // delivery.
    EXPECT_EQ(S.Attach(O), 0);
    EXPECT_EQ(S.Attach(O), 0);
    S.Notify(nkSinusRate);
    EXPECT_EQ(Calls, 1);
    // A freshly made observer was never attached, so detaching it changes nothing.
    S.Detach(MakeObserver([](const TGUID&, const TMessagePtr&) {}));
    S.Detach(O);
    S.Notify(nkSinusRate);
    EXPECT_EQ(Calls, 1);
}

TEST_F(SubjectTest, EmptyDataReachesObserversEmpty) {
    TCombinedSubject S;
    bool Seen = false;
    S.Attach(MakeObserver([&](const TGUID& K, const TMessagePtr& D) {
        Seen = true;
        EXPECT_EQ(K, nkHeartModelReset);
        // Notify without data hands the observer a null pointer.
        EXPECT_EQ(D, nullptr);
    }));
    S.Notify(nkHeartModelReset);
    EXPECT_TRUE(Seen);
}

TEST_F(SubjectTest, SynchronousFirstThenMainThreadInPostingOrder) {
    TCombinedSubject S1, S2;
    std::vector<std::string> Log;
    // Name is captured by value because each returned observer outlives this call. A message that
    // is not integer data shows as -1.
    auto Record = [&](std::string Name) {
        return MakeObserver([&Log, Name](const TGUID&, const TMessagePtr& D) {
            auto M = std::dynamic_pointer_cast<const IDataInterface<int>>(D);
            Log.push_back(Name + std::to_string(M ? M->GetData() : -1));
        });
    };
    S1.Attach(Record("sync1:"));
    S1.AttachThreaded(Record("win1:"));
    S2.AttachThreaded(Record("win2:"));
    S1.Notify(nkBlockRate, MakeDataMessage(1));
    S2.Notify(nkBlockRate, MakeDataMessage(2));
    S1.Notify(nkBlockRate, MakeDataMessage(3));
    // The direct observer runs at once; threaded ones only queue until the loop runs.
    EXPECT_EQ(Log, (std::vector<std::string>{"sync1:1", "sync1:3"})) << "window observers wait for the loop";
    Loop->ProcessPending();
    // Threaded calls from both subjects share one queue, so they run in posting order: win1:1,
    // win2:2, win1:3.
    EXPECT_EQ(Log, (std::vector<std::string>{"sync1:1", "sync1:3", "win1:1", "win2:2", "win1:3"}));
}

TEST_F(SubjectTest, CrossThreadDeliveryKeepsOrderAndMessagesAlive) {
    TCombinedSubject S;
    std::vector<int> SyncSeen, MainSeen;
    std::thread::id Publisher;
    S.Attach(MakeObserver([&](const TGUID&, const TMessagePtr& D) {
        // The direct observer must run on the publishing thread, not on the main thread.
        EXPECT_EQ(std::this_thread::get_id(), Publisher);
        SyncSeen.push_back(std::dynamic_pointer_cast<const IDataInterface<int>>(D)->GetData());
    }));
    S.AttachThreaded(MakeObserver([&](const TGUID&, const TMessagePtr& D) {
        EXPECT_TRUE(Loop->IsMainThread());
        MainSeen.push_back(std::dynamic_pointer_cast<const IDataInterface<int>>(D)->GetData());
    }));
    std::thread T([&] {
        Publisher = std::this_thread::get_id();
        for (int I = 0; I < 1000; ++I) S.Notify(nkBlockRate, MakeDataMessage(I));
    });
    T.join();
    // A timeout of ten seconds keeps the test from hanging if deliveries are lost.
    Loop->RunUntil([&] { return MainSeen.size() == 1000; }, std::chrono::seconds(10));
    ASSERT_EQ(MainSeen.size(), 1000u);
    for (int I = 0; I < 1000; ++I) {
        EXPECT_EQ(SyncSeen[size_t(I)], I);
        EXPECT_EQ(MainSeen[size_t(I)], I);
    }
    EXPECT_EQ(S.GetNotifiedCount(), 1000);
    EXPECT_EQ(S.GetReceivedCount(), 1000);
    EXPECT_EQ(S.GetThreadedNotifiedCount(), 1000);
    // Each counter is expected at 1000, one for each of the 1000 notifications.
    EXPECT_EQ(S.GetThreadedReceivedCount(), 1000);
}

TEST_F(SubjectTest, ThreadedWithoutObserversPostsNothingAndLateDeliveryCallsNobody) {
    TCombinedSubject S;
    S.Notify(nkRunningState);
    // Without threaded observers, Notify posts nothing to the loop.
    EXPECT_EQ(Loop->PendingCount(), 0u);
    EXPECT_EQ(S.GetThreadedNotifiedCount(), 0);
    int Calls = 0;
    auto O = MakeObserver([&](const TGUID&, const TMessagePtr&) { ++Calls; });
    S.AttachThreaded(O);
    auto Msg = std::make_shared<const TRunningStateMessage>(ssFast, 1);
    std::weak_ptr<const TRunningStateMessage> Weak = Msg;
    S.Notify(nkRunningState, Msg);
    Msg.reset();
    // The posted delivery holds the message even after the sender drops its pointer.
    EXPECT_FALSE(Weak.expired()) << "kept alive until delivered";
    S.DetachThreaded(O);
    Loop->ProcessPending();
    // The observer is detached before the loop runs, so the queued delivery calls nobody.
    EXPECT_EQ(Calls, 0);
    // Processing the dropped delivery releases the last hold on the message.
    EXPECT_TRUE(Weak.expired());
    EXPECT_EQ(S.GetThreadedReceivedCount(), 0);
}

TEST_F(SubjectTest, DeliveryAfterSubjectDestroyedIsDiscarded) {
    int Calls = 0;
    {
        TCombinedSubject S;
        S.AttachThreaded(MakeObserver([&](const TGUID&, const TMessagePtr&) { ++Calls; }));
        S.Notify(nkRunningState);
    }
    // The subject was destroyed before the loop ran, so its queued delivery must be discarded.
    Loop->ProcessPending();
    EXPECT_EQ(Calls, 0);
}

TEST(EventLoopTest, TimerRepeats) {
    TEventLoopDispatcher Loop;
    int Ticks = 0;
    // The timer fires every 5 ms until it is stopped.
    int Id = Loop.StartTimer(5, [&] { ++Ticks; });
    EXPECT_TRUE(Loop.RunUntil([&] { return Ticks >= 3; }, std::chrono::seconds(5)));
    Loop.StopTimer(Id);
    int Now = Ticks;
    Loop.RunFor(std::chrono::milliseconds(30));
    // No tick may arrive in the 30 ms after StopTimer.
    EXPECT_EQ(Ticks, Now);
}

} // namespace
