#pragma once
// The main window's Classroom menu for the local (database) classroom: start and stop a session
// as trainer, connect as trainee through the connect dialog, disconnect, the connection details
// and the connected trainees. It switches the classroom modules on and off, follows their
// connection messages and enables its items by the classroom's type, the trainer role this PC
// may take and what runs now. Main thread.
#include "interfaces/Classroom.h"
#include "network/ClassroomSettings.h"
#include "network/Discovery.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class TServerSearch;

// One module's state as the menu saw it last.
struct TClassroomState {
    TConnectEvent Event = ceNoClassroom;
    std::string Error; // the last failure's text
};

// The state as the classroom windows show it ("Session open", "Connected", ...).
std::string ConnectEventText(TConnectEvent AEvent, bool ATrainer);

class TClassroomMenu final : public QObject {
    Q_OBJECT
public:
    // Fills AMenu with the classroom items (see ClassroomMenuEntries); AOwner parents the dialogs.
    TClassroomMenu(QMenu* AMenu, QWidget* AOwner);
    ~TClassroomMenu() override;

    // Reads the classroom settings on the main thread (the desktop: "CLASSROOM.SSF" with the
    // trainees' password); the default reads the settings file's interface.
    void SetSettingsReader(std::function<TClassroomSettings()> AReader) { FReader = std::move(AReader); }
    // The local addresses a trainee's search broadcasts from (empty: every adapter's; tests).
    void SetSearchAddresses(std::vector<TDiscoveryAddress> AAddresses) {
        FSearchAddresses = std::move(AAddresses);
    }

    // After the registry linked: finds the modules, enables them as the settings say and follows
    // their messages.
    void InitializeInterfaceLinks();
    // Re-reads the settings and enables the modules again (after the settings dialog).
    void ApplySettings();
    // Once the simulation runs: a trainee connects by itself when the settings say so.
    void AfterSimulationStarted();
    // Asks both modules to stop and waits for them at most ATimeoutMs, polling every 10 ms; a
    // module still running then is journalled and left to the registry. True when both stopped.
    bool StopModules(int ATimeoutMs);
    // Lets go of the modules' subjects and closes the classroom's windows.
    void Finalize();

    QAction* Action(const char* AObjectName) const;
    const TClassroomState& MasterState() const { return FMaster; }
    const TClassroomState& SlaveState() const { return FSlave; }
    // The trainer's session is active for this trainee.
    bool TraineeSessionActive() const { return FSlave.Event == ceSession; }
    // The newest list of trainees the trainer's module published (empty before the first).
    const TSlavesList& Slaves() const { return FSlaves; }
    // The session's remaining time the trainer's module published last.
    const std::string& RemainingTime() const { return FRemainingTime; }
    // The settings the modules were given last.
    const TClassroomSettings& Settings() const { return FSettings; }
    std::shared_ptr<IMasterModule> Master() const { return FMasterModule; }
    std::shared_ptr<ISlaveModule> Slave() const { return FSlaveModule; }

    // The items' actions (public for tests).
    void ConnectAsTrainee();
    void Disconnect();
    void StartSession();
    void StopSession();
    void ShowConnectionDetails();
    void ShowConnectedUsers();
    // A message of a module's subject, on the main thread.
    void Update(const TGUID& AKind, const TMessagePtr& AData);

signals:
    // The state, the settings or the trainee list changed.
    void Changed();

private:
    QMenu* FMenu;
    QWidget* FOwner;
    std::function<TClassroomSettings()> FReader;
    std::vector<TDiscoveryAddress> FSearchAddresses;
    std::shared_ptr<IMasterModule> FMasterModule;
    std::shared_ptr<ISlaveModule> FSlaveModule;
    std::vector<std::pair<TCombinedSubjectPtr, TObserverPtr>> FSubscriptions;
    std::unique_ptr<TServerSearch> FSearch;
    TClassroomSettings FSettings;
    TClassroomState FMaster;
    TClassroomState FSlave;
    TSlavesList FSlaves;
    std::string FRemainingTime;

    void Subscribe(const TCombinedSubjectPtr& ASubject);
    TClassroomSettings ReadSettings();
    // Reads the settings and hands the modules' threads a copy.
    void RefreshSettings();
    void ActivateTrainee();
    void RefreshActions();
    void ShowFailure(const std::string& AText);
    // A module's session ended by the user: its state is "enabled" again (a failure stays).
    void Ended(TClassroomState& AState, const std::shared_ptr<IRemoteModule>& AModule);
};
