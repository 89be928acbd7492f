// The Qt main-thread dispatcher: posted work runs on the GUI thread in posting order, timers
// run there too, and window observers of a combined subject are delivered through it.
#include "ui/QtDispatcher.h"
#include "UITestSupport.h"
#include "core/HeartModelMessages.h"
#include "core/MainThread.h"
#include "core/Subject.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Posts 500 closures from the GUI thread itself: Post must only queue them, and one ProcessPending
// call drains the whole queue and returns how many ran, so Seen ends as 0, 1, …, 499.
TEST(QtDispatcher, PostedWorkRunsOnTheGuiThreadInPostingOrder) {
    TestApp();
    auto D = std::make_shared<TQtDispatcher>();
    EXPECT_TRUE(D->IsMainThread());
    std::vector<int> Seen;
    for (int I = 0; I < 500; ++I)
        D->Post([&, I] { Seen.push_back(I); });
    EXPECT_TRUE(Seen.empty()) << "never run inline";
    EXPECT_EQ(D->ProcessPending(), 500);
    ASSERT_EQ(Seen.size(), 500u);
    for (int I = 0; I < 500; ++I)
        ASSERT_EQ(Seen[size_t(I)], I);
}

TEST(QtDispatcher, PostsFromManyThreadsKeepEachThreadsOrder) {
    TestApp();
    auto D = std::make_shared<TQtDispatcher>();
    constexpr int Threads = 4, PerThread = 2000;
    std::vector<std::pair<int, int>> Seen; // GUI thread only
    // Seen is touched only by closures on the GUI thread, so it has no lock; OffThread is atomic
    // because a closure run elsewhere would race with it.
    std::atomic<int> OffThread{0};
    std::vector<std::thread> Posters;
    for (int T = 0; T < Threads; ++T)
        Posters.emplace_back([&, T] {
            EXPECT_FALSE(D->IsMainThread());
            for (int I = 0; I < PerThread; ++I)
                D->Post([&, T, I] {
                    if (!D->IsMainThread()) OffThread.fetch_add(1);
                    Seen.emplace_back(T, I);
                });
        });
    // All posters are joined first, so every one of the 8000 closures is queued before pumping
    // starts.
    for (auto& P : Posters)
        P.join();
    ASSERT_TRUE(PumpUntil([&] { return Seen.size() == size_t(Threads * PerThread); }));
    EXPECT_EQ(OffThread.load(), 0);
    std::vector<int> Next(Threads, 0);
    for (auto [T, I] : Seen)
        ASSERT_EQ(I, Next[size_t(T)]++) << "thread " << T;
}

// The timer is started from a worker thread that has already exited when ticks begin, so any tick
// must arrive through the GUI event loop.
TEST(QtDispatcher, TimersStartedAnywhereRunOnTheGuiThreadUntilStopped) {
    TestApp();
    auto D = std::make_shared<TQtDispatcher>();
    std::atomic<int> Ticks{0};
    bool AllOnGui = true;
    int Id = 0;
    std::thread([&] {
        Id = D->StartTimer(5, [&] {
            AllOnGui = AllOnGui && D->IsMainThread();
            Ticks.fetch_add(1);
        });
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return Ticks.load() >= 3; }));
    EXPECT_TRUE(AllOnGui);
    // After StopTimer and one processEvents pass, the test pumps for 60 ms, twelve 5 ms periods,
    // and requires that no further tick arrives.
    D->StopTimer(Id);
    QCoreApplication::processEvents();
    const int After = Ticks.load();
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < 60)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(Ticks.load(), After);
}

TEST(QtDispatcher, WindowObserversOfACombinedSubjectRunOnTheGuiThread) {
    TestApp();
    auto D = std::make_shared<TQtDispatcher>();
    // The dispatcher is installed before Subject exists and cleared only after the block has
    // destroyed Subject, which stays bound to D for its whole life.
    SetMainThreadDispatcher(D);
    {
        TCombinedSubject Subject; // binds to the dispatcher installed now
        std::vector<int64_t> Got;
        bool OnGui = true;
        const TGUID Kind = TGUID::FromString("{11111111-2222-3333-4444-555555555555}");
        auto Observer = MakeObserver([&](const TGUID&, const TMessagePtr& M) {
            OnGui = OnGui && D->IsMainThread();
            Got.push_back(std::dynamic_pointer_cast<const IDataInterface<int64_t>>(M)->GetData());
        });
        Subject.AttachThreaded(Observer);
        // One worker thread sends 100 notifications; they must arrive on the GUI thread, in the
        // order 0..99.
        std::thread([&] {
            for (int64_t I = 0; I < 100; ++I)
                Subject.Notify(Kind, MakeDataMessage<int64_t>(I));
        }).join();
        ASSERT_TRUE(PumpUntil([&] { return Got.size() == 100; }));
        EXPECT_TRUE(OnGui);
        for (int64_t I = 0; I < 100; ++I)
            EXPECT_EQ(Got[size_t(I)], I);
        Subject.DetachThreaded(Observer);
    }
    SetMainThreadDispatcher(nullptr);
}
