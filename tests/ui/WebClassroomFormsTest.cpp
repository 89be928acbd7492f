// The web classroom's windows under the offscreen platform, against the real classroom service
// (kx-classroomd over TLS on 127.0.0.1, CA made at test time): the trainee's connect dialog stores
// its choices and connects the trainee's module; the available sessions list what the service
// holds; the errors window shows what the worker listed.
#include "../commands/TestCommands.h"
#include "ClassroomServer.h"

#include "commands/SystemIniFile.h"
#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/Classroom.h"
#include "interfaces/Messages.h"
#include "network/ClassroomSettings.h"
#include "network/Registration.h"
#include "ui/classroom/WebClassroomDialogs.h"
#include "ui/classroom/WebConnectForm.h"
#include "ui/classroom/WebErrorsForm.h"
#include "ui/classroom/WebSessionsForm.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace kxtest;

namespace {

// Works like TestApp but under its own name: one QApplication, created on the first call and kept
// for the whole run.
QApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int Argc = 1;
    static char Name[] = "ui_classroom_web_tests";
    static char* Argv[] = {Name, nullptr};
    static QApplication* A = new QApplication(Argc, Argv);
    return *A;
}

// Works like the shared helper, but with a 15 s default wait.
bool PumpUntil(const std::function<bool()>& ACondition, int AMs = 15000) {
    QElapsedTimer T;
    T.start();
    while (!ACondition()) {
        if (T.elapsed() > AMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// scripts/screenshots.sh sets KX_SHOTS_DIR: the windows are then saved there as pictures.
void Shot(QWidget& AWindow, const char* AName) {
    const char* Dir = std::getenv("KX_SHOTS_DIR");
    if (!Dir) return;
    // The window is shown and its events processed so it is painted before grab; it is hidden
    // again afterwards.
    AWindow.show();
    QCoreApplication::processEvents();
    AWindow.grab().save(QString::fromUtf8(Dir) + "/" + AName + ".png");
    AWindow.hide();
}

// The server, the admin key and the session id it returns are shared by every test in the suite.
// They are created once in SetUpTestSuite and freed in TearDownTestSuite.
TClassroomServer* GServer = nullptr;
std::string GKey, GSession;

class WebClassroomFormsTest : public CommandsFixture {
protected:
    static void SetUpTestSuite() {
        GServer = new TClassroomServer();
        // Admin runs administration commands: first it adds an admin and keeps the returned key,
        // then it adds a session under that admin and keeps the returned id.
        GKey = GServer->Admin({"admin", "add", "anna"});
        GSession = GServer->Admin({"session", "add", "--admin", "anna"});
        GServer->Start();
    }
    static void TearDownTestSuite() {
        delete GServer;
        GServer = nullptr;
    }
    // Adds the network components and the system settings file to the registry the fixture builds.
    void RegisterMoreComponents() override {
        RegisterNetworkComponents();
        TKordavexFactory::AddInterface<TSystemIniFile, ISystemIniFile>();
    }
    void SetUp() override {
        // The QApplication exists before the fixture's SetUp runs.
        App();
        CommandsFixture::SetUp();
        Ini = std::dynamic_pointer_cast<TSystemIniFile>(TKordavexFactory::GetInterface<ISystemIniFile>());
        ASSERT_TRUE(Ini);
        // The standard server of this installation is the test's service.
        Ini->IniFile().WriteString("Web", "URL0",
                                   "https://127.0.0.1:" + std::to_string(GServer->Port()) + "/api");
        Ini->SetAdminKey(GKey);
        // Records every connection event the trainee module reports. Seen is guarded by Lock
        // because SawEvent reads it from the test thread.
        Events = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            auto M = std::dynamic_pointer_cast<const IRemoteConnectionMessage>(AData);
            if (AKind != nkRemoteConnection || !M) return;
            std::lock_guard G(Lock);
            Seen.push_back(M->ConnectEvent());
        });
        Slave = TKordavexFactory::GetInterface<ISlaveModule>();
        Slave->GetOnConnectionChanged()->Attach(Events);
    }
    void TearDown() override {
        // The trainee is deactivated before Events is detached, and the settings source is reset
        // so no later test sees this one's settings.
        if (Slave) {
            Slave->SetActive(false);
            Slave->GetOnConnectionChanged()->Detach(Events);
        }
        Slave.reset();
        Ini.reset();
        SetClassroomSettingsSource(nullptr);
        CommandsFixture::TearDown();
    }
    bool SawEvent(TConnectEvent AEvent) {
        std::lock_guard G(Lock);
        return std::find(Seen.begin(), Seen.end(), AEvent) != Seen.end();
    }
    std::shared_ptr<TSystemIniFile> Ini;
    std::shared_ptr<ISlaveModule> Slave;
    TObserverPtr Events;
    std::mutex Lock;
    std::vector<TConnectEvent> Seen;
};

TEST_F(WebClassroomFormsTest, TheConnectDialogStoresItsChoicesAndConnectsTheTrainee) {
    TConnectWebSlaveForm Form;
    Form.Initialize();
    EXPECT_TRUE(Form.ServerButton(0)->isChecked());
    // Without a name nothing is stored and the dialog stays.
    Form.SessionEdit()->setText(QString::fromStdString(GSession));
    // Without a name, accept shows a message and the stored type stays crtLocal.
    Form.accept();
    EXPECT_FALSE(Form.MessageLabel()->text().isEmpty());
    EXPECT_EQ(Ini->GetType(), crtLocal);

    Shot(Form, "classroom-web-connect-missing-name");
    Form.NameEdit()->setText(QStringLiteral("Ward 3 trainee"));
    // The server's CA file lets the TLS connection to the local service succeed.
    Form.CAFileEdit()->setText(QString::fromStdString(GServer->CaFile()));
    Form.accept();
    EXPECT_EQ(Ini->GetType(), crtWeb);
    EXPECT_EQ(Ini->GetSessionID(), GSession);
    EXPECT_EQ(Ini->GetSlaveName(), "Ward 3 trainee");
    EXPECT_EQ(Ini->GetCAFile(), GServer->CaFile());
    EXPECT_EQ(Ini->GetURLIndex(), 0);
    // The wait ends on either outcome, so a failure does not use up the whole timeout; the next
    // checks then require success.
    EXPECT_TRUE(PumpUntil([&] { return SawEvent(ceConnected) || SawEvent(ceFailure); }));
    EXPECT_TRUE(SawEvent(ceConnected));
    EXPECT_FALSE(SawEvent(ceFailure)) << Slave->GetAllErrors();

    // The errors window: nothing yet; then a trainee pointed at a session that does not exist.
    TWebClassroomErrorsForm Errors;
    Errors.Initialize();
    EXPECT_EQ(Errors.Text()->toPlainText(), "No Errors");
    // The trainee is deactivated before the dialog points it at a session that does not exist.
    Slave->SetActive(false);
    Form.SessionEdit()->setText(QStringLiteral("nosuchsession"));
    Form.accept();
    EXPECT_TRUE(PumpUntil([&] { return SawEvent(ceFailure); }));
    Errors.Reload();
    Shot(Errors, "classroom-web-errors");
    EXPECT_NE(Errors.Text()->toPlainText().indexOf("get session state: No session found"), -1)
        << Errors.Text()->toPlainText().toStdString();
    Errors.ClearButton()->click();
    EXPECT_EQ(Errors.Text()->toPlainText(), "No Errors");
}

TEST_F(WebClassroomFormsTest, AvailableSessionsListsTheServicesSessionsAndChoosesOne) {
    Ini->SetType(crtWeb);
    Ini->SetCAFile(GServer->CaFile());
    TClassroomSettings S = ClassroomSettings();
    S.Type = crtWeb;
    ReadWebSettings(*Ini, S);
    // The source returns the copy S it captured, with the web type and the CA file read from the
    // settings.
    SetClassroomSettingsSource([S] { return S; });

    RegisterWebClassroomDialogs();
    QMenu Menu;
    Menu.addAction(QStringLiteral("Web Classroom Errors..."))->setEnabled(false);
    Menu.addAction(QStringLiteral("Available Sessions..."))->setEnabled(false);
    // Both menu actions start disabled; after ConnectWebClassroomMenu every action must be
    // enabled.
    ConnectWebClassroomMenu(Menu, nullptr);
    for (QAction* A : Menu.actions())
        EXPECT_TRUE(A->isEnabled()) << A->text().toStdString();

    TAvailableSessionsForm Form;
    Form.Initialize();
    // The table fills asynchronously. On timeout the status label's text is printed to show why.
    ASSERT_TRUE(PumpUntil([&] { return Form.Table()->rowCount() > 0; }))
        << Form.StatusLabel()->text().toStdString();
    int Row = -1;
    // Finds the row whose first column holds the suite's session; if several match, the last one
    // wins.
    for (int R = 0; R < Form.Table()->rowCount(); ++R)
        if (Form.Table()->item(R, 0)->text().toStdString() == GSession) Row = R;
    ASSERT_GE(Row, 0);
    Form.Table()->selectRow(Row);
    Form.UseButton()->click();
    EXPECT_EQ(Ini->GetSessionID(), GSession);
    Shot(Form, "classroom-web-sessions");
    Form.Finalize();
    // The form is finalized before the form factory is cleared.
    TFormFactory::Clear();
}

} // namespace
