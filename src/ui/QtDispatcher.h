#pragma once
// The main-thread dispatcher of the desktop program: posted callables and timers run on the Qt
// GUI thread, posted callables in posting order. Create it on the GUI thread after the
// QApplication; install it with SetMainThreadDispatcher before components are created.
#include "interfaces/Subject.h"

#include <atomic>
#include <map>

class QObject;
class QTimer;

class TQtDispatcher final : public IMainThreadDispatcher {
public:
    TQtDispatcher();
    ~TQtDispatcher() override;
    // Any thread.
    void Post(std::function<void()> ACallable) override;
    int StartTimer(int AIntervalMs, std::function<void()> ACallable) override;
    void StopTimer(int ATimerId) override;
    // GUI thread: delivers what was posted so far; returns the number of callables run. Inside
    // a window-events scope it handles every pending window event too (input, painting, timers).
    int ProcessPending() override;
    bool IsMainThread() const override;

    // A macro runs on the GUI thread and hands it back only through ProcessPending: while one
    // of these scopes is open the windows stay usable (its Stop and Pause buttons included).
    class TWindowEventsScope {
    public:
        TWindowEventsScope();
        ~TWindowEventsScope();
        TWindowEventsScope(const TWindowEventsScope&) = delete;
        TWindowEventsScope& operator=(const TWindowEventsScope&) = delete;

    private:
        TQtDispatcher* FDispatcher;
    };

private:
    QObject* FContext;              // lives on the GUI thread; receiver of every posted call
    std::map<int, QTimer*> FTimers; // GUI thread only
    std::atomic<int> FNextTimerId{1};
    std::atomic<int64_t> FRunCount{0};
    int FWindowEventsDepth = 0; // GUI thread only
    void RunOnGuiThread(std::function<void()> ACallable);
};
