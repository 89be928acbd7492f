// The main window's Classroom menu on the real classroom modules against a private Firebird
// server on 127.0.0.1: the items by role, a trainer's session that a trainee's worker follows
// and the connected-trainees window lists, a trainee found by its search through the connect
// dialog, and a shutdown that does not wait for a hung classroom server.
#include "ui/classroom/ClassroomMenu.h"
#include "../network/FirebirdServer.h"
#include "UITestSupport.h"
#include "commands/Registration.h"
#include "commands/SystemIniFile.h"
#include "core/BasisJournal.h"
#include "core/Folders.h"
#include "core/MainThread.h"
#include "core/Registration.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "network/CRDatabase.h"
#include "network/ClassroomSettings.h"
#include "network/CommandItems.h"
#include "network/Discovery.h"
#include "network/Registration.h"
#include "ui/DialogIds.h"
#include "ui/FormFactory.h"
#include "ui/QtDispatcher.h"
#include "ui/classroom/ConnectDBSlaveForm.h"
#include "ui/classroom/Registration.h"
#include "ui/main/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TFirebirdServer* GServer = nullptr;
std::string GStartError;

bool PumpUntil(const std::function<bool()>& ACondition, int AMs = 15000) {
    QElapsedTimer T;
    T.start();
    while (!ACondition()) {
        if (T.elapsed() > AMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        usleep(2000);
    }
    return true;
}

class ClassroomMenuTest : public ::testing::Test {
protected:
    std::filesystem::path DataRoot;
    TClassroomSettings Base;

    static void SetUpTestSuite() {
        GServer = new TFirebirdServer("ui");
        GStartError = GServer->Start();
    }
    static void TearDownTestSuite() {
        delete GServer;
        GServer = nullptr;
    }

    void SetUp() override {
        TestApp();
        if (!GStartError.empty()) {
            if (GServer->Skip) GTEST_SKIP() << GStartError;
            FAIL() << GStartError;
        }
        // Window observers arrive through the Qt event loop, as in the program.
        SetMainThreadDispatcher(std::make_shared<TQtDispatcher>());
        DataRoot = StartEngine("kx-uicr-", [] {
            RegisterSettingsComponents();
            RegisterNetworkComponents();
        });
        TFormFactory::Clear();
        RegisterClassroomDialogs();
        Base = ClassroomSettings();
        Base.TrainerPasswordFile = GServer->TrainerPasswordFile();
    }

    void TearDown() override {
        SetClassroomSettingsSource(nullptr);
        TFormFactory::Clear();
        StopEngine(DataRoot);
        SetMainThreadDispatcher(nullptr);
    }

    TSystemIniFile& Ini() {
        auto* I = dynamic_cast<TSystemIniFile*>(TKordavexFactory::GetInterface<ISystemIniFile>().get());
        EXPECT_TRUE(I);
        return *I;
    }
    // "CLASSROOM.SSF" of a local classroom on the test server's port.
    void Configure(bool AForceTrainee, unsigned ADatabasePort, const std::string& AName = "") {
        Ini().SetClassroomEnabled(true);
        Ini().SetType(crtLocal);
        Ini().IniFile().WriteBool("Common", "ForceTrainee", AForceTrainee);
        Ini().SetFirebirdPort(ADatabasePort);
        Ini().SetBroadcastPort(TFirebirdServer::FreePort(SOCK_DGRAM));
        Ini().SetServerIp("");
        Ini().SetSlaveName(AName);
    }
    std::function<TClassroomSettings()> Reader() {
        return [this]() { return ClassroomSettingsFrom(Ini(), Base); };
    }
    static bool Enabled(TClassroomMenu& AMenu, const char* AName) {
        QAction* A = AMenu.Action(AName);
        EXPECT_TRUE(A) << AName;
        return A && A->isEnabled();
    }
    void ExpectItems(TClassroomMenu& AMenu, std::initializer_list<std::pair<const char*, bool>> AItems) {
        for (auto [Name, On] : AItems)
            EXPECT_EQ(Enabled(AMenu, Name), On) << Name;
    }
    std::string JournalText() {
        auto J = std::dynamic_pointer_cast<TBasisJournal>(TKordavexFactory::GetInterface<IJournal>());
        EXPECT_TRUE(J && J->Flush());
        std::string All;
        for (const auto& E : std::filesystem::directory_iterator(TFolders::JournalsFolder())) {
            std::ifstream In(E.path(), std::ios::binary);
            All.append(std::istreambuf_iterator<char>(In), {});
        }
        return All;
    }
};

TEST_F(ClassroomMenuTest, ATrainersSessionReachesItsTraineesWhoAreListed) {
    Configure(false, GServer->Port, "Ann");
    // A trainee already registered in the classroom database (its own worker, as on its PC).
    SetClassroomSettingsSource(Reader());
    auto Trainee = std::make_shared<TCRSlaveDatabase>();
    Trainee->SetPCName("PC-Ann");
    auto Received = std::make_shared<TCommandList>();
    Trainee->SetCommandList(Received);
    ASSERT_TRUE(Trainee->Connect()) << Trainee->GetLastErrorMessage();
    Trainee->StartWorkerModule();
    ASSERT_TRUE(Trainee->RegisterSelf()) << Trainee->GetLastErrorMessage();

    TMainForm Form;
    Form.SetClassroomSettingsReader(Reader());
    Form.InitializeInterfaceLinks();
    TClassroomMenu& C = Form.Classroom();
    // This PC hosts the database: the trainer's items, not the trainee's; the web classroom's
    // items belong to another window.
    EXPECT_TRUE(Form.ClassroomMenu()->isEnabled());
    ExpectItems(C, {{"mnuStartSession", true},
                    {"mnuStopSession", false},
                    {"mnuConnectAsTrainee", false},
                    {"mnuDisconnect", false},
                    {"mnuConnectionDetails", true},
                    {"mnuConnectedUsers", true},
                    {"mnuWebClassroomErrors", false},
                    {"mnuAvailableSessions", false}});

    C.Action("mnuStartSession")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return C.MasterState().Event == ceSession; })) << C.MasterState().Error;
    ExpectItems(C, {{"mnuStartSession", false}, {"mnuStopSession", true}});

    // The connected trainees' window lists the trainee by its name.
    C.Action("mnuConnectedUsers")->trigger();
    IBaseDialog* Users = TFormFactory::GetAvailableForm(dlgConnectedUsers);
    ASSERT_TRUE(Users);
    auto* Table = Users->Dialog().findChild<QTableWidget*>(QStringLiteral("tblUsers"));
    ASSERT_TRUE(Table);
    ASSERT_TRUE(PumpUntil([&] { return Table->rowCount() == 1; }));
    EXPECT_EQ(Table->item(0, 0)->text(), QStringLiteral("PC-Ann"));
    EXPECT_EQ(Table->item(0, 1)->text(), QStringLiteral("Ann"));

    // A command the trainer gives reaches the trainee's store.
    auto Manager = TKordavexFactory::GetInterface<ICommandManager>();
    Manager->ExecuteCommand(406, ckNormal);
    bool Got406 = false;
    ASSERT_TRUE(PumpUntil([&] {
        Trainee->GetNextCommands();
        while (auto Item = Received->Pop())
            Got406 = Got406 || (Item->GetCommand() == 406 && Item->GetCommandType() == nwExecute);
        return Got406;
    }));

    C.Action("mnuConnectionDetails")->trigger();
    IBaseDialog* Details = TFormFactory::GetAvailableForm(dlgConnectionDetails);
    ASSERT_TRUE(Details);
    EXPECT_EQ(Details->Dialog().findChild<QLabel*>(QStringLiteral("lblRole"))->text(),
              QStringLiteral("Trainer"));
    EXPECT_EQ(Details->Dialog().findChild<QLabel*>(QStringLiteral("lblState"))->text(),
              QStringLiteral("Session open"));

    C.Action("mnuStopSession")->trigger();
    EXPECT_FALSE(C.Master()->GetActive());
    ExpectItems(C, {{"mnuStartSession", true}, {"mnuStopSession", false}});
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Details->Dialog().findChild<QLabel*>(QStringLiteral("lblState"))->text(),
              QStringLiteral("Ready"));
    Trainee->UnregisterSelf();
    Trainee->Disconnect();
    Form.Finalize();
}

TEST_F(ClassroomMenuTest, ATraineeFindsTheTrainerThroughTheConnectDialogAndFollowsItsSession) {
    Configure(true, 1, "");
    // The trainer's discovery answer, on loopback only.
    TDiscoveryServer Discovery;
    Discovery.Open(Ini().GetBroadcastPort(), GServer->Port);

    TMainForm Form;
    Form.SetClassroomSettingsReader(Reader());
    Form.InitializeInterfaceLinks();
    TClassroomMenu& C = Form.Classroom();
    C.SetSearchAddresses({{"127.0.0.1", "127.255.255.255"}});
    // Forced to be a trainee: the trainee's items only.
    ExpectItems(C, {{"mnuStartSession", false},
                    {"mnuConnectAsTrainee", true},
                    {"mnuDisconnect", false},
                    {"mnuConnectedUsers", false}});

    QString FirstStatus;
    bool WasSearchChecked = false;
    QTimer::singleShot(0, [&] {
        auto* D = dynamic_cast<TConnectDBSlaveForm*>(QApplication::activeModalWidget());
        if (!D) return;
        // Without a known trainer the dialog searches; a name is required first.
        WasSearchChecked = D->findChild<QCheckBox*>(QStringLiteral("chkSearch"))->isChecked();
        D->Connect();
        FirstStatus = D->StatusText();
        D->findChild<QLineEdit*>(QStringLiteral("edtTraineeName"))->setText(QStringLiteral("Bob"));
        D->Connect();
    });
    // Never a hang: whatever is still open after a while is cancelled.
    QTimer::singleShot(20000, [] {
        if (auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget())) D->reject();
    });
    C.Action("mnuConnectAsTrainee")->trigger();
    EXPECT_TRUE(WasSearchChecked);
    EXPECT_EQ(FirstStatus, QStringLiteral("A trainee name is required."));
    // What the search found is stored, and the trainee connects with it.
    EXPECT_EQ(Ini().GetServerIP(), "127.0.0.1");
    EXPECT_EQ(Ini().GetFirebirdPort(), GServer->Port);
    EXPECT_EQ(Ini().GetSlaveName(), "Bob");
    ASSERT_TRUE(PumpUntil([&] { return C.SlaveState().Event == ceConnected; })) << C.SlaveState().Error;
    ExpectItems(C, {{"mnuConnectAsTrainee", false}, {"mnuDisconnect", true}});
    EXPECT_FALSE(C.TraineeSessionActive());

    // A trainer (its worker) opens a session: the trainee sees it and is listed.
    auto Trainer = std::make_shared<TCRMasterDatabase>();
    Trainer->SetCommandList(std::make_shared<TCommandList>());
    ASSERT_TRUE(Trainer->Connect()) << Trainer->GetLastErrorMessage();
    Trainer->StartWorkerModule();
    ASSERT_TRUE(Trainer->OpenSession());
    ASSERT_TRUE(PumpUntil([&] { return C.TraineeSessionActive(); }));
    TSlavesList Slaves;
    ASSERT_TRUE(Trainer->GetListOfSlaves(Slaves));
    bool Listed = false;
    for (const TSlave& S : Slaves)
        Listed = Listed || S.FName == "Bob";
    EXPECT_TRUE(Listed);
    Trainer->CloseSession();
    ASSERT_TRUE(PumpUntil([&] { return C.SlaveState().Event == ceConnected; }));
    Trainer->Disconnect();

    C.Action("mnuDisconnect")->trigger();
    EXPECT_FALSE(C.Slave()->GetActive());
    ExpectItems(C, {{"mnuConnectAsTrainee", true}, {"mnuDisconnect", false}});
    Form.Finalize();
}

TEST_F(ClassroomMenuTest, NoTrainerAnswerLeavesTheDialogOpenWithTheReason) {
    Configure(true, 1, "Cy");
    TMainForm Form;
    Form.SetClassroomSettingsReader(Reader());
    Form.InitializeInterfaceLinks();
    TClassroomMenu& C = Form.Classroom();
    // Nobody answers on this port (a quick search: one try).
    C.SetSearchAddresses({{"127.0.0.1", "127.255.255.255"}});
    QString Status;
    QTimer::singleShot(0, [&] {
        auto* D = dynamic_cast<TConnectDBSlaveForm*>(QApplication::activeModalWidget());
        if (!D) return;
        D->Connect();
        PumpUntil([&] { return !D->Searching(); }, 15000);
        Status = D->StatusText();
        D->reject();
    });
    C.Action("mnuConnectAsTrainee")->trigger();
    EXPECT_EQ(Status, QStringLiteral("Server has not been found"));
    EXPECT_FALSE(C.Slave()->GetActive());
    EXPECT_EQ(Ini().GetServerIP(), "");
    Form.Finalize();
}

// A classroom server that takes the connection and never answers holds the trainer's module in
// its connect: closing the window waits a bounded time, says so, and goes on.
TEST_F(ClassroomMenuTest, ClosingDoesNotWaitLongForAHungClassroomServer) {
    const int Hole = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(Hole, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
    ASSERT_EQ(::listen(Hole, 4), 0);
    socklen_t L = sizeof A;
    ::getsockname(Hole, reinterpret_cast<sockaddr*>(&A), &L);
    Configure(false, ntohs(A.sin_port));

    std::shared_ptr<IMasterModule> Master;
    {
        TMainForm Form;
        Form.SetClassroomSettingsReader(Reader());
        Form.InitializeInterfaceLinks();
        Form.SetClassroomStopTimeout(300);
        Master = Form.Classroom().Master();
        Form.Classroom().Action("mnuStartSession")->trigger();
        PumpUntil([] { return false; }, 300);
        ASSERT_TRUE(Master->GetActive());
        Form.Finalize();
        // Finalising returned while the module still hangs in its connect.
        EXPECT_TRUE(Master->GetActive());
    }
    EXPECT_NE(JournalText().find("Classroom modules did not stop within 300 ms"), std::string::npos);
    // The server goes away: the module ends by itself.
    ::close(Hole);
    EXPECT_TRUE(PumpUntil([&] { return !Master->GetActive(); }, 60000));
    Master->SetActive(false);
}

} // namespace
