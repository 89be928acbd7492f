/*
 * Drives the Classroom menu from the state of the trainer (master) and trainee (slave) remote
 * modules and the classroom settings. Clicks become module activation or classroom windows of the
 * form registry. The modules report through subjects with threaded observers. Update records each
 * report in FMaster or FSlave, in the trainee list or in the remaining session time, then
 * RefreshActions recomputes every item and emits Changed. The expected order is construction,
 * InitializeInterfaceLinks, then AfterSimulationStarted for an automatic trainee connection, and
 * StopModules and Finalize at shutdown.
 */
#include "ClassroomMenu.h"

#include "ConnectDBSlaveForm.h"
#include "ConnectedUsersForm.h"
#include "ConnectionDetailsForm.h"
#include "ServerSearch.h"
#include "WebClassroomDialogs.h"
#include "core/Factory.h"
#include "core/Subject.h"
#include "interfaces/Messages.h"
#include "interfaces/Settings.h"
#include "ui/DialogIds.h"
#include "ui/FormFactory.h"
#include "ui/main/MainMenus.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>

#include <chrono>
#include <thread>

namespace {
void Journal(const std::string& AText, int ALevel = 2) {
    TKordavexFactory::Journal()->Write(AText, ALevel);
}
bool Offscreen() {
    // Under Qt's offscreen platform, ShowFailure only writes to the journal.
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}
} // namespace

std::string ConnectEventText(TConnectEvent AEvent, bool ATrainer) {
    // The trainee's wording for Connected says it is still waiting for a session; a value outside
    // the switch yields an empty string.
    switch (AEvent) {
    case ceNoClassroom:
        return "No classroom";
    case cePrepared:
        return "Ready";
    case ceConnected:
        return ATrainer ? "Connected" : "Connected, waiting for the trainer's session";
    case ceSession:
        return ATrainer ? "Session open" : "Session active";
    case ceFailure:
        return "Failed";
    }
    return "";
}

TClassroomMenu::TClassroomMenu(QMenu* AMenu, QWidget* AOwner)
    : QObject(AOwner), FMenu(AMenu), FOwner(AOwner), FSearch(std::make_unique<TServerSearch>()) {
    setObjectName(QStringLiteral("ClassroomMenu"));
    // The menu is cleared and every item starts disabled until RefreshActions runs. Items are
    // matched to handlers by object name; an entry without a handler here gets an action with no
    // slot.
    FMenu->clear();
    const struct {
        const char* Name;
        void (TClassroomMenu::*Handler)();
    } Handlers[] = {
        {"mnuConnectAsTrainee", &TClassroomMenu::ConnectAsTrainee},
        {"mnuDisconnect", &TClassroomMenu::Disconnect},
        {"mnuStartSession", &TClassroomMenu::StartSession},
        {"mnuStopSession", &TClassroomMenu::StopSession},
        {"mnuConnectionDetails", &TClassroomMenu::ShowConnectionDetails},
        {"mnuConnectedUsers", &TClassroomMenu::ShowConnectedUsers},
    };
    for (const TMenuEntry& E : ClassroomMenuEntries()) {
        QAction* A = FMenu->addAction(QString::fromUtf8(E.Caption));
        A->setObjectName(QString::fromLatin1(E.ObjectName));
        A->setEnabled(false);
        // The web classroom's items open their own windows (ConnectWebClassroomMenu).
        for (const auto& H : Handlers)
            if (std::string_view(H.Name) == E.ObjectName)
                QObject::connect(A, &QAction::triggered, this, [this, F = H.Handler]() { (this->*F)(); });
    }
}

TClassroomMenu::~TClassroomMenu() {
    Finalize();
}

QAction* TClassroomMenu::Action(const char* AObjectName) const {
    // Searches the menu's current actions by object name; null, which Enable in RefreshActions
    // ignores, when absent.
    for (QAction* A : FMenu->actions())
        if (A->objectName() == QLatin1String(AObjectName)) return A;
    return nullptr;
}

TClassroomSettings TClassroomMenu::ReadSettings() {
    // FReader, when set, replaces reading altogether. Otherwise the defaults from
    // ClassroomSettings are overlaid with the system ini file, if one is registered.
    if (FReader) return FReader();
    TClassroomSettings S = ClassroomSettings();
    if (auto Ini = TKordavexFactory::GetInterface<ISystemIniFile>(false)) S = ClassroomSettingsFrom(*Ini, S);
    return S;
}

void TClassroomMenu::RefreshSettings() {
    FSettings = ReadSettings();
    // The modules' threads read their copy.
    SetClassroomSettingsSource([S = FSettings]() { return S; });
}

void TClassroomMenu::Subscribe(const TCombinedSubjectPtr& ASubject) {
    // Each subject is kept with its observer so that Finalize can detach that same observer. The
    // observer captures this, so it must be detached before the menu is destroyed.
    if (!ASubject) return;
    TObserverPtr O =
        MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) { Update(AKind, AData); });
    ASubject->AttachThreaded(O);
    FSubscriptions.emplace_back(ASubject, O);
}

void TClassroomMenu::InitializeInterfaceLinks() {
    // Either module may be missing; the menu then works with the one present, or with none.
    FMasterModule = TKordavexFactory::GetInterface<IMasterModule>(false);
    FSlaveModule = TKordavexFactory::GetInterface<ISlaveModule>(false);
    if (FMasterModule) {
        Subscribe(FMasterModule->GetOnConnectionChanged());
        Subscribe(FMasterModule->GetOnSlavesList());
        Subscribe(FMasterModule->GetOnUpdateSession());
    }
    if (FSlaveModule) Subscribe(FSlaveModule->GetOnConnectionChanged());
    ApplySettings();
}

void TClassroomMenu::ApplySettings() {
    RefreshSettings();
    // Each module decides by the classroom type, force-trainee and whether this PC can host the
    // classroom database; a running session is left alone.
    if (FMasterModule && !FMasterModule->GetActive()) FMasterModule->SetEnabled(FSettings.Enabled);
    if (FSlaveModule && !FSlaveModule->GetActive()) FSlaveModule->SetEnabled(FSettings.Enabled);
    RefreshActions();
}

void TClassroomMenu::AfterSimulationStarted() {
    // Acts only for an enabled, inactive trainee module set to connect automatically in a local
    // classroom. A known server IP connects at once. Otherwise the search result's address and
    // port are written to the system ini file, and ActivateTrainee rereads the settings, so the
    // module's copy sees them.
    if (!FSlaveModule || !FSlaveModule->GetEnabled() || !FSettings.ConnectAutomatically) return;
    if (FSettings.Type != crtLocal || FSlaveModule->GetActive()) return;
    Journal("~ConnectAutomatically");
    if (!FSettings.ServerIP.empty()) {
        ActivateTrainee();
        return;
    }
    // No trainer known yet: find one first.
    TDiscoveryOptions O;
    O.BroadcastPort = FSettings.BroadcastPort;
    O.Addresses = FSearchAddresses;
    FSearch->Start(O, [this](const TDiscoveryResult& R) {
        if (!R.Found) {
            ShowFailure("Server has not been found");
            return;
        }
        if (auto Ini = TKordavexFactory::GetInterface<ISystemIniFile>(false)) {
            Ini->SetServerIp(R.ServerIP);
            Ini->SetFirebirdPort(R.Port);
        }
        Journal("Connecting to DB with " + R.ServerIP + ":" + std::to_string(R.Port));
        ActivateTrainee();
    });
}

void TClassroomMenu::ActivateTrainee() {
    RefreshSettings();
    if (!FSlaveModule) return;
    // The last error is cleared before activation, so an old failure is not reported as current.
    FSlave.Error.clear();
    FSlaveModule->SetActive(true);
    RefreshActions();
}

void TClassroomMenu::ConnectAsTrainee() {
    Journal("~ConnectAsTrainee");
    if (!FSlaveModule) return;
    // The trainee module names its own connection dialog, which is run modally with the search
    // addresses. Only Accepted activates, and an unregistered dialog returns 0.
    const TGUID Form = FSlaveModule->GetConnectionFormInterface();
    const int Result = TFormFactory::ExecuteModalAndFree(FOwner, Form, [this](QDialog& D) {
        if (auto* F = dynamic_cast<TConnectDBSlaveForm*>(&D)) F->SetSearchAddresses(FSearchAddresses);
    });
    if (Result == QDialog::Accepted) ActivateTrainee();
}

void TClassroomMenu::Disconnect() {
    Journal("~Disconnect");
    if (FSlaveModule) FSlaveModule->SetActive(false);
    // Ended turns a connected or session state into Ready or No classroom but keeps a failure.
    Ended(FSlave, FSlaveModule);
    RefreshActions();
}

void TClassroomMenu::StartSession() {
    Journal("~StartSessionAsTrainer");
    if (!FMasterModule) return;
    RefreshSettings();
    FMaster.Error.clear();
    // The trainer's module ends a trainee connection of this PC first.
    FMasterModule->SetActive(true);
    RefreshActions();
}

void TClassroomMenu::StopSession() {
    Journal("~StopSession");
    if (FMasterModule) FMasterModule->SetActive(false);
    Ended(FMaster, FMasterModule);
    RefreshActions();
}

namespace {
// Opens (or raises) a classroom window of the form registry that follows AClassroom.
template <class TForm>
void ShowClassroomWindow(QWidget* AOwner, const TGUID& AForm, TClassroomMenu* AClassroom) {
    // The init callback sets the classroom only on a dialog of type TForm; an unregistered GUID
    // makes Execute return 0 without opening anything.
    TFormFactory::Execute(AOwner, AForm, [AClassroom](QDialog& D) {
        if (auto* F = dynamic_cast<TForm*>(&D)) F->SetClassroom(AClassroom);
    });
}
} // namespace

void TClassroomMenu::ShowConnectionDetails() {
    Journal("~ConnectionDetails");
    ShowClassroomWindow<TConnectionDetailsForm>(FOwner, dlgConnectionDetails, this);
}

void TClassroomMenu::ShowConnectedUsers() {
    Journal("~ConnectedUsers");
    ShowClassroomWindow<TConnectedUsersForm>(FOwner, dlgConnectedUsers, this);
}

void TClassroomMenu::Update(const TGUID& AKind, const TMessagePtr& AData) {
    if (AKind == nkRemoteConnection) {
        auto M = std::dynamic_pointer_cast<const IRemoteConnectionMessage>(AData);
        if (!M) return;
        // Example: the trainer reports ceSession while its module is already inactive but enabled,
        // and the event is recorded as cePrepared. Any trainee event other than Connected or
        // Session empties the trainee list. Reports of other kinds, and messages that fail the
        // cast, still refresh the items.
        TClassroomState& S = M->IsMaster() ? FMaster : FSlave;
        S.Event = M->ConnectEvent();
        // A connection reported by a thread that has ended since is over.
        const auto Module = M->IsMaster() ? std::static_pointer_cast<IRemoteModule>(FMasterModule)
                                          : std::static_pointer_cast<IRemoteModule>(FSlaveModule);
        if ((S.Event == ceConnected || S.Event == ceSession) && Module && !Module->GetActive())
            S.Event = Module->GetEnabled() ? cePrepared : ceNoClassroom;
        Journal(std::string("~Classroom ") + (M->IsMaster() ? "trainer " : "trainee ") +
                ConnectEventText(S.Event, M->IsMaster()));
        if (S.Event == ceFailure) {
            S.Error = M->ErrorMessage();
            ShowFailure(S.Error.empty() ? std::string("The classroom connection failed") : S.Error);
        }
        if (!M->IsMaster() && S.Event != ceSession && S.Event != ceConnected) FSlaves.Clear();
    } else if (AKind == nkRemoteSlavesList) {
        if (auto M = std::dynamic_pointer_cast<const IRemoteSlavesListMessage>(AData))
            FSlaves = M->SlavesList();
    } else if (AKind == nkRemoteUpdateSession) {
        if (auto M = std::dynamic_pointer_cast<const IDataInterface<std::string>>(AData))
            FRemainingTime = M->GetData();
    }
    RefreshActions();
}

void TClassroomMenu::RefreshActions() {
    // Enable rules: connecting as trainee needs an enabled, idle trainee module, no active trainer
    // session and a registered connection dialog; Start session needs a local classroom. With the
    // master enabled and active, Stop session is on and Start session is off. The whole menu is
    // disabled when neither module is enabled.
    const bool MasterEnabled = FMasterModule && FMasterModule->GetEnabled();
    const bool SlaveEnabled = FSlaveModule && FSlaveModule->GetEnabled();
    const bool MasterActive = FMasterModule && FMasterModule->GetActive();
    const bool SlaveActive = FSlaveModule && FSlaveModule->GetActive();
    const bool Local = FSettings.Type == crtLocal;
    auto Enable = [this](const char* AName, bool AOn) {
        if (QAction* A = Action(AName)) A->setEnabled(AOn);
    };
    // A trainee connects through the dialog of its classroom type, once that dialog exists.
    Enable("mnuConnectAsTrainee", SlaveEnabled && !SlaveActive && !MasterActive && FSlaveModule &&
                                      TFormFactory::IsRegistered(FSlaveModule->GetConnectionFormInterface()));
    Enable("mnuDisconnect", SlaveActive);
    Enable("mnuStartSession", Local && MasterEnabled && !MasterActive);
    Enable("mnuStopSession", MasterActive);
    Enable("mnuConnectionDetails",
           (MasterEnabled || SlaveEnabled) && TFormFactory::IsRegistered(dlgConnectionDetails));
    Enable("mnuConnectedUsers", MasterEnabled && TFormFactory::IsRegistered(dlgConnectedUsers));
    // The web classroom's errors and the trainer's sessions on the service.
    Enable("mnuWebClassroomErrors",
           !Local && (MasterEnabled || SlaveEnabled) && TFormFactory::IsRegistered(dlgWebClassroomErrors));
    Enable("mnuAvailableSessions", !Local && MasterEnabled && TFormFactory::IsRegistered(dlgAvailableSessions));
    FMenu->setEnabled(MasterEnabled || SlaveEnabled);
    emit Changed();
}

void TClassroomMenu::Ended(TClassroomState& AState, const std::shared_ptr<IRemoteModule>& AModule) {
    // A failure stays; any other event becomes Ready or No classroom by the module's enabled flag.
    // Without a module the state is left untouched.
    if (AModule && AState.Event != ceFailure)
        AState.Event = AModule->GetEnabled() ? cePrepared : ceNoClassroom;
}

void TClassroomMenu::ShowFailure(const std::string& AText) {
    Journal("~Message Classroom: " + AText, 0);
    if (Offscreen()) return;
    auto* Box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kordavex III"),
                                QStringLiteral("Classroom: ") + QString::fromStdString(AText),
                                QMessageBox::Ok, FOwner);
    // open() returns at once, and the box frees itself when closed, so the caller is not held up.
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->open();
}

bool TClassroomMenu::StopModules(int ATimeoutMs) {
    std::vector<std::shared_ptr<IRemoteModule>> Modules;
    if (FMasterModule) Modules.push_back(FMasterModule);
    if (FSlaveModule) Modules.push_back(FSlaveModule);
    // Every module is asked to terminate, then polled every 10 ms until none is active or the
    // deadline passes; 500 ms allows about 50 polls. On timeout it returns false and
    // SetActive(false) is not called.
    for (const auto& M : Modules)
        M->Terminate();
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    auto Running = [&]() {
        for (const auto& M : Modules)
            if (M->GetActive()) return true;
        return false;
    };
    while (Running() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Running()) {
        Journal("Classroom modules did not stop within " + std::to_string(ATimeoutMs) +
                    " ms; shutting down without them",
                0);
        return false;
    }
    // Ended: this only joins their threads.
    for (const auto& M : Modules)
        M->SetActive(false);
    return true;
}

void TClassroomMenu::Finalize() {
    // Detaches each observer that Subscribe attached, closes the detail and user windows that were
    // given this menu through SetClassroom, then releases the modules. A second call finds nothing
    // left to detach or release.
    for (auto& [Subject, Observer] : FSubscriptions)
        Subject->DetachThreaded(Observer);
    FSubscriptions.clear();
    for (const TGUID& G : {dlgConnectionDetails, dlgConnectedUsers})
        if (IBaseDialog* D = TFormFactory::GetAvailableForm(G)) D->Dialog().close();
    FMasterModule.reset();
    FSlaveModule.reset();
}
