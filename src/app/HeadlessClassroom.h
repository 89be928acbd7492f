#pragma once
// A headless trainer or trainee: the classroom modules driven by the headless run instead of
// the main window's classroom menu.
#include "Arguments.h"
#include "interfaces/Classroom.h"
#include "interfaces/Subject.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct IMainThreadDispatcher;

struct TClassroomSettings;
// The classroom settings of "CLASSROOM.SSF" (main thread); the defaults without the component.
// The trainees' database password is the key "DatabasePassword" of section Network.
TClassroomSettings ReadClassroomSettingsFile();

class THeadlessClassroom {
public:
    explicit THeadlessClassroom(TClassroomOption AOption);
    ~THeadlessClassroom();

    // Before the scenario is set up: the trainer opens its session, the trainee finds the
    // trainer (unless given), connects and registers. Raises EKordavexError when it cannot.
    void Start(IMainThreadDispatcher& ADispatcher);
    // On the main thread between dispatcher rounds: runs a macro the trainer started.
    void Poll();
    // Something for Poll to do.
    bool PollWanted() const { return FPendingMacro.load(); }
    // A trainee whose trainer closed the session, after it applied everything received.
    bool Ended() const;
    // After the run: the trainer sends what is still queued and closes its session; the
    // trainee unregisters.
    void Stop(IMainThreadDispatcher& ADispatcher);
    bool Trainer() const { return FOption.Trainer; }

private:
    void WaitFor(IMainThreadDispatcher& ADispatcher, TConnectEvent AWanted, int ATimeoutMs);

    TClassroomOption FOption;
    std::shared_ptr<IMasterModule> FMaster;
    std::shared_ptr<ISlaveModule> FSlave;
    TObserverPtr FObserver;
    std::atomic<TConnectEvent> FLastEvent{ceNoClassroom};
    std::string FLastError;
    std::atomic<bool> FHadSession{false};
    std::atomic<bool> FPendingMacro{false};
    std::mutex FLock;
    std::string FMacroText;
};
