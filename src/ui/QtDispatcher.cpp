/*
 * Runs callables from any thread on the thread that owns FContext. FContext is a plain QObject
 * made in the constructor, and queued meta-calls addressed to it carry each callable. Timers are
 * QTimers parented to FContext and kept in FTimers under atomically issued ids, so StartTimer
 * returns an id at once even when the timer is created later on the GUI thread. FRunCount counts
 * each posted callable and each timer tick that has run, which is how ProcessPending reports its
 * count.
 */
#include "QtDispatcher.h"

#include "core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

TQtDispatcher::TQtDispatcher() : FContext(new QObject()) {}

TQtDispatcher::~TQtDispatcher() {
    // Timers are only stopped here; as children of FContext they are deleted with it.
    for (auto& [Id, Timer] : FTimers)
        Timer->stop();
    FTimers.clear();
    // Queued calls die with their receiver.
    if (FContext->thread() == QThread::currentThread())
        delete FContext;
    else
        FContext->deleteLater();
}

bool TQtDispatcher::IsMainThread() const {
    return FContext->thread() == QThread::currentThread();
}

void TQtDispatcher::Post(std::function<void()> ACallable) {
    // Queued meta-calls to one receiver are delivered in the order they were posted.
    QMetaObject::invokeMethod(
        FContext,
        [this, F = std::move(ACallable)]() {
            FRunCount.fetch_add(1, std::memory_order_relaxed);
            F();
        },
        Qt::QueuedConnection);
}

void TQtDispatcher::RunOnGuiThread(std::function<void()> ACallable) {
    // On the GUI thread the callable runs before RunOnGuiThread returns, otherwise it is queued,
    // so FTimers is changed only on the GUI thread. Calls made this way do not add to FRunCount.
    if (IsMainThread())
        ACallable();
    else
        QMetaObject::invokeMethod(FContext, std::move(ACallable), Qt::QueuedConnection);
}

int TQtDispatcher::StartTimer(int AIntervalMs, std::function<void()> ACallable) {
    // The id exists before its timer does. Intervals below 1 ms become 1 ms.
    const int Id = FNextTimerId.fetch_add(1);
    RunOnGuiThread([this, Id, AIntervalMs, F = std::move(ACallable)]() {
        auto* Timer = new QTimer(FContext);
        Timer->setInterval(std::max(1, AIntervalMs));
        QObject::connect(Timer, &QTimer::timeout, FContext, [this, F]() {
            FRunCount.fetch_add(1, std::memory_order_relaxed);
            F();
        });
        Timer->start();
        FTimers[Id] = Timer;
    });
    return Id;
}

void TQtDispatcher::StopTimer(int ATimerId) {
    RunOnGuiThread([this, ATimerId]() {
        auto It = FTimers.find(ATimerId);
        if (It == FTimers.end()) return;
        It->second->stop();
        It->second->deleteLater();
        FTimers.erase(It);
    });
}

int TQtDispatcher::ProcessPending() {
    const int64_t Before = FRunCount.load();
    // The count is the FRunCount difference: Before 10 and 13 afterwards returns 3. Timer ticks
    // delivered by processEvents count too. Outside a window-events scope, only queued meta-calls
    // to FContext are delivered, so input and painting wait.
    if (FWindowEventsDepth > 0) QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(FContext, QEvent::MetaCall);
    return int(FRunCount.load() - Before);
}

TQtDispatcher::TWindowEventsScope::TWindowEventsScope()
    : FDispatcher(dynamic_cast<TQtDispatcher*>(MainThreadDispatcher().get())) {
    // Depth is counted only when the installed dispatcher is a TQtDispatcher and the scope opens
    // on its GUI thread. Otherwise FDispatcher is null and the destructor does nothing, which
    // keeps increments and decrements paired. Scopes nest: at depth 2, events stay enabled until
    // both scopes close.
    if (FDispatcher && FDispatcher->IsMainThread())
        ++FDispatcher->FWindowEventsDepth;
    else
        FDispatcher = nullptr;
}

TQtDispatcher::TWindowEventsScope::~TWindowEventsScope() {
    if (FDispatcher) --FDispatcher->FWindowEventsDepth;
}
