// The web classroom's workers against the real classroom service (kx-classroomd over TLS on
// 127.0.0.1, with a CA made at test time), and against a small hostile service that answers
// whatever a case needs. The answer parser and the journal's view of a request are tables.
#include "../commands/TestCommands.h"
#include "ClassroomServer.h"

#include "network/CommandItems.h"
#include "network/MasterModule.h"
#include "network/Registration.h"
#include "network/SlaveModule.h"
#include "network/web/CRWeb.h"
#include "network/web/WebAnswer.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"

#include <clocale>
#include <gtest/gtest.h>
#include <thread>

namespace cl = kx::classroom;
using namespace kxtest;

namespace {

// ---- the answer parser and the journal's view -------------------------------------------

TEST(WebAnswerTest, ResultCodesOfAnswersThatAreNotWhatTheyShouldBe) {
    const struct {
        const char* Text;
        int Result;
    } Cases[] = {
        {R"({"result":0})", 0},
        {R"({"result":"12"})", 12},
        {R"({"result":-1})", -1},
        {R"({"result":"abc"})", 18},
        {R"({"result":1.5})", 18},
        {R"({"result":null})", 18},
        {R"({})", 18},
        {R"([1,2])", 19},
        {"<html>500</html>", 19},
        {"", 19},
        {R"("text")", 19},
        {R"({"result":99999999999})", 18},
        {R"({"result":"  3 "})", 3},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(cl::ParseAnswer(C.Text).Result, C.Result) << C.Text;
}

TEST(WebAnswerTest, CommandRowsAreCheckedBeforeTheyBecomeItems) {
    const auto Answer = cl::TJson::parse(R"({"result":0,"commands":[
        {"COMMANDS_ID":"4","command":"200","commandtype":"2","intparam":"7"},
        {"COMMANDS_ID":11,"command":200,"commandtype":2,"intparam":8},
        {"COMMANDS_ID":12,"command":201,"commandtype":99},
        {"COMMANDS_ID":13,"command":202,"commandtype":5,"arrayparam":"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21"},
        {"COMMANDS_ID":14,"command":107,"commandtype":6,"macroparam":"XYZ1"},
        {"COMMANDS_ID":15,"command":"abc","commandtype":1},
        {"command":203,"commandtype":1},
        {"COMMANDS_ID":16,"command":204,"commandtype":3,"floatparam":"2,5"},
        {"COMMANDS_ID":9,"command":205,"commandtype":1}]})");
    std::vector<std::string> Refused;
    const auto Rows = cl::ReadCommandRows(Answer, 10, Refused);
    // Row 4 and row 9 are not above what was read: gone. The rest keep their ids.
    ASSERT_EQ(Rows.size(), 7u);
    EXPECT_EQ(*Rows[0].Id, 11);
    EXPECT_EQ(Rows[0].CommandType, 2u);
    EXPECT_EQ(Rows[0].IntParam, 8);
    for (int I = 1; I <= 4; ++I) {
        ASSERT_TRUE(Rows[size_t(I)].Id);
        EXPECT_EQ(Rows[size_t(I)].CommandType, 0u) << "row " << *Rows[size_t(I)].Id << " yields no item";
    }
    EXPECT_FALSE(Rows[5].Id) << "a row without an id stays without one";
    EXPECT_EQ(*Rows[6].Id, 16);
    EXPECT_DOUBLE_EQ(Rows[6].FloatParam, 2.5);
    EXPECT_EQ(Refused.size(), 6u);
}

TEST(WebAnswerTest, TheJournalNeverSeesKeysAndGetsShortBodies) {
    cl::TJson Body = {{"class_session_id", "a1b2c3d4e5f6a7b8c9d0"},
                      {"admin_id", "0123456789abcdef0123456789abcdef"},
                      {"access_id", "feedfeedfeed"},
                      {"commands", {{{"command", "107"}, {"macroparam", std::string(5000, 'A')}}}}};
    const std::string Text = cl::JournalBody(Body);
    EXPECT_EQ(Text.find("0123456789abcdef"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("feedfeed"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("a1b2c3d4e5"), std::string::npos) << Text;
    EXPECT_NE(Text.find("a1b2..."), std::string::npos) << Text;
    EXPECT_LT(Text.size(), 260u);
    EXPECT_EQ(cl::WithoutUserInfo("https://anna:secret@host:8443/api"), "https://host:8443/api");
    EXPECT_EQ(cl::WithoutUserInfo("https://host/api?x=a@b"), "https://host/api?x=a@b");
    EXPECT_EQ(cl::HostOf("http://[::1]:80/api"), "::1");
    EXPECT_EQ(cl::HostOf("http://u:p@127.0.0.1:9/api"), "127.0.0.1");
}

TEST(WebAnswerTest, FloatsTravelWithAPointWhateverTheLocale) {
    const char* Old = std::setlocale(LC_ALL, nullptr);
    const std::string Saved = Old ? Old : "C";
    const bool Comma = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
    TCRMasterWeb W;
    const auto J = W.ItemJson(TFloatItem(205, 1.25));
    std::setlocale(LC_ALL, Saved.c_str());
    ASSERT_TRUE(J);
    EXPECT_EQ((*J)["floatparam"], "1.25") << (Comma ? "under a decimal-comma locale" : "C locale only");
    EXPECT_EQ((*J)["commandtype"], "3");
    // An array text over the protocol's 50 characters cannot travel.
    EXPECT_FALSE(W.ItemJson(TArrayItem(202, std::string(51, '1'))));
    EXPECT_TRUE(W.ItemJson(TArrayItem(202, "3;0;12")));
}

// ---- a fixture with the registry, the journal and a settings source ----------------------

class WebFixture : public CommandsFixture {
protected:
    void RegisterMoreComponents() override { RegisterNetworkComponents(); }
    void TearDown() override {
        SetClassroomSettingsSource(nullptr);
        CommandsFixture::TearDown();
    }
    void UseSettings(TClassroomSettings S) {
        SetClassroomSettingsSource([S] { return S; });
    }
    template <class T> std::shared_ptr<T> Worker(const TCommandListPtr& AQueue) {
        auto W = std::make_shared<T>();
        W->SetMacroPauseMs(0);
        W->SetBackoff(0, 0);
        W->SetCommandList(AQueue);
        return W;
    }
    std::string JournalText() {
        std::string R;
        for (const auto& L : LogLines(TKordavexFactory::GetInterface<IJournal>(), "J"))
            R += L + "\n";
        return R;
    }
};

// ---- against the real service ------------------------------------------------------------

TClassroomServer* GServer = nullptr;
std::string GAdminKey;

class WebWorkerTest : public WebFixture {
protected:
    static void SetUpTestSuite() {
        GServer = new TClassroomServer();
        GAdminKey = GServer->Admin({"admin", "add", "anna"});
        GServer->Start();
    }
    static void TearDownTestSuite() {
        delete GServer;
        GServer = nullptr;
    }
    void SetUp() override {
        WebFixture::SetUp();
        ASSERT_FALSE(GAdminKey.empty());
        Session = GServer->Admin({"session", "add", "--admin", "anna"});
        ASSERT_FALSE(Session.empty());
        UseSettings(Settings("Trainee"));
    }
    TClassroomSettings Settings(const std::string& AName, const std::string& AScheme = "https") const {
        TClassroomSettings S;
        S.Type = crtWeb;
        S.URL = AScheme + "://127.0.0.1:" + std::to_string(GServer->Port()) + "/api";
        S.SessionId = Session;
        S.AdminKey = GAdminKey;
        S.CAFile = GServer->CaFile();
        S.SlaveName = AName;
        return S;
    }
    std::shared_ptr<TCRMasterWeb> OpenMaster() {
        auto M = Worker<TCRMasterWeb>(MasterQueue);
        EXPECT_TRUE(M->Connect()) << M->GetLastErrorMessage();
        M->StartWorkerModule();
        M->DeleteCommandTable();
        EXPECT_TRUE(M->OpenSession()) << M->GetLastErrorMessage();
        return M;
    }
    std::shared_ptr<TCRSlaveWeb> Trainee(const std::string& AName, const TCommandListPtr& AQueue) {
        UseSettings(Settings(AName));
        auto W = Worker<TCRSlaveWeb>(AQueue);
        EXPECT_TRUE(W->Connect()) << W->GetLastErrorMessage();
        W->StartWorkerModule();
        EXPECT_TRUE(W->RegisterSelf()) << W->GetLastErrorMessage();
        return W;
    }
    static std::vector<TCommandListItemPtr> Drain(const TCommandListPtr& AQueue) {
        std::vector<TCommandListItemPtr> R;
        while (auto I = AQueue->Pop())
            R.push_back(I);
        return R;
    }
    std::string Session;
    TCommandListPtr MasterQueue = std::make_shared<TCommandList>();
};

TEST_F(WebWorkerTest, EveryKindOfItemReachesTheTraineeOnceAndInOrder) {
    TKordavexFactory::Journal()->SetLevelToWrite(3);
    auto M = OpenMaster();
    EXPECT_NE(M->GetAccessId(), "0");
    MasterQueue->Push(std::make_shared<TIntegerItem>(200, 70));
    MasterQueue->Push(std::make_shared<TFloatItem>(205, 1.25));
    MasterQueue->Push(std::make_shared<TBoolItem>(206, true));
    MasterQueue->Push(std::make_shared<TArrayItem>(207, "3;0;12"));
    MasterQueue->Push(std::make_shared<TExecuteItem>(208));
    MasterQueue->Push(std::make_shared<TMacroItem>(KRemoteMacroStop, ""));
    MasterQueue->Push(std::make_shared<TMacroItem>(KRemoteMacroStart, "begin\n  Wait(10);\nend."));
    EXPECT_TRUE(M->SetNextCommands());
    EXPECT_TRUE(MasterQueue->GetEmpty());

    auto Q = std::make_shared<TCommandList>();
    auto T = Trainee("Trainee 1", Q);
    EXPECT_FALSE(T->GetUserId().empty());
    EXPECT_TRUE(T->GetNextCommands());
    const auto Items = Drain(Q);
    ASSERT_EQ(Items.size(), 7u);
    EXPECT_EQ(static_cast<const TIntegerItem&>(*Items[0]).Value, 70);
    EXPECT_DOUBLE_EQ(static_cast<const TFloatItem&>(*Items[1]).Value, 1.25);
    EXPECT_TRUE(static_cast<const TBoolItem&>(*Items[2]).Value);
    EXPECT_EQ(static_cast<const TArrayItem&>(*Items[3]).Value, "3;0;12");
    EXPECT_EQ(Items[4]->GetCommandType(), nwExecute);
    EXPECT_EQ(Items[6]->GetCommand(), KRemoteMacroStart);
    EXPECT_EQ(static_cast<const TMacroItem&>(*Items[6]).Macro, "begin\n  Wait(10);\nend.");
    // Nothing new: nothing queued again.
    EXPECT_TRUE(T->GetNextCommands());
    EXPECT_TRUE(Q->GetEmpty());
    EXPECT_EQ(T->GetLastResult(), cl::wrNoCommands);
    EXPECT_EQ(T->GetAllErrors(), "No Errors");

    // The trainer's list, the remaining time, and the journal without a key or a whole session id.
    TSlavesList List;
    EXPECT_TRUE(M->GetListOfSlaves(List));
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List[0].FName, "Trainee 1");
    std::string Remaining;
    EXPECT_TRUE(M->UpdateSession(Remaining));
    EXPECT_EQ(Remaining.size(), 5u) << Remaining;
    EXPECT_TRUE(T->StayAlive());
    T->UnregisterSelf();
    M->CloseSession();
    const std::string J = JournalText();
    EXPECT_NE(J.find("TCRMasterWeb: Request transfer commands - "), std::string::npos);
    EXPECT_NE(J.find("TCRSlaveWeb: Register as Trainee 1"), std::string::npos);
    EXPECT_EQ(J.find(GAdminKey), std::string::npos);
    EXPECT_EQ(J.find(Session), std::string::npos);
    EXPECT_EQ(J.find(M->GetAccessId()), std::string::npos);
}

TEST_F(WebWorkerTest, ALateTraineeStartsAtTheNewestResetAndANameRegistersOnce) {
    auto M = OpenMaster();
    for (int C : {200, KResetCommandIdx, 201, 202, 203})
        MasterQueue->Push(std::make_shared<TExecuteItem>(C));
    ASSERT_TRUE(M->SetNextCommands());
    auto Q = std::make_shared<TCommandList>();
    auto T = Trainee("Late", Q);
    ASSERT_TRUE(T->GetNextCommands());
    std::vector<int> Got;
    for (auto& I : Drain(Q))
        Got.push_back(I->GetCommand());
    EXPECT_EQ(Got, (std::vector<int>{KResetCommandIdx, 201, 202, 203}));

    // The same name again: "Trainee already exists", the same id, and the trainee carries on.
    auto Q2 = std::make_shared<TCommandList>();
    auto Again = Trainee("Late", Q2);
    EXPECT_EQ(Again->GetLastResult(), cl::wrTraineeExists);
    EXPECT_EQ(Again->GetUserId(), T->GetUserId());
    EXPECT_TRUE(Again->GetNextCommands());
    EXPECT_EQ(Q2->GetCount(), 4);
}

TEST_F(WebWorkerTest, ARefusedTransferKeepsTheQueueAndRepeatedFailuresAreListedOnce) {
    auto M = OpenMaster();
    // A second trainer worker with a wrong admin key: the service refuses (4) every transfer.
    TClassroomSettings Wrong = Settings("x");
    Wrong.AdminKey = "00000000000000000000000000000000";
    UseSettings(Wrong);
    auto Q = std::make_shared<TCommandList>();
    auto Bad = Worker<TCRMasterWeb>(Q);
    ASSERT_TRUE(Bad->Connect());
    Q->Push(std::make_shared<TExecuteItem>(208));
    Q->Push(std::make_shared<TIntegerItem>(200, 80));
    Bad->SetNextCommands();
    Bad->SetNextCommands();
    EXPECT_EQ(Bad->GetLastResult(), cl::wrAdminIdWrong);
    EXPECT_EQ(Q->GetCount(), 2) << "nothing leaves the queue without the service's OK";
    EXPECT_EQ(Bad->GetAllErrors(), "transfer commands: Admin ID is wrong");
    EXPECT_EQ(Bad->GetLastErrorMessage(), "Admin ID is wrong");
    // A success in between lets the next failure add its line again (a trainee with an id the
    // service does not know: 9).
    auto TQ = std::make_shared<TCommandList>();
    auto T = Trainee("Nine", TQ);
    T->UnregisterSelf();
    EXPECT_FALSE(T->StayAlive());
    EXPECT_FALSE(T->StayAlive());
    EXPECT_TRUE(T->GetNextCommands());
    EXPECT_FALSE(T->StayAlive());
    EXPECT_EQ(T->GetAllErrors(), "update trainee: Trainee ID is wrong\nupdate trainee: Trainee ID is wrong");

    UseSettings(Settings("x"));
    auto Good = Worker<TCRMasterWeb>(Q);
    ASSERT_TRUE(Good->Connect());
    Q->Push(std::make_shared<TArrayItem>(207, std::string(60, '1')));
    // The over-long array item stops the batch before it and is then dropped with an error line.
    Good->SetNextCommands();
    EXPECT_EQ(Q->GetCount(), 1);
    Good->SetNextCommands();
    EXPECT_TRUE(Q->GetEmpty());
    EXPECT_NE(Good->GetAllErrors().find("dropped: too large"), std::string::npos) << Good->GetAllErrors();
}

TEST_F(WebWorkerTest, AnHttpsAddressInAnyCaseIsCheckedAgainstTheCaAndPlainHttpGoesOnlyToThisMachine) {
    TClassroomSettings S = Settings("Case", "HtTpS");
    UseSettings(S);
    auto Q = std::make_shared<TCommandList>();
    auto W = Worker<TCRSlaveWeb>(Q);
    EXPECT_TRUE(W->Connect()) << W->GetLastErrorMessage();
    // Without the private CA the service's certificate is not trusted.
    S.CAFile.clear();
    UseSettings(S);
    auto Untrusted = Worker<TCRSlaveWeb>(Q);
    EXPECT_FALSE(Untrusted->Connect());
    EXPECT_EQ(Untrusted->GetLastResult(), cl::wrException);
    // Plain HTTP to another host is refused before anything is sent.
    S.URL = "http://192.0.2.1:8080/api";
    UseSettings(S);
    auto Clear = Worker<TCRSlaveWeb>(Q);
    EXPECT_FALSE(Clear->Connect());
    EXPECT_NE(Clear->GetLastErrorMessage().find("only HTTPS"), std::string::npos)
        << Clear->GetLastErrorMessage();
}

TEST_F(WebWorkerTest, TheTrainersAvailableSessionsArePublishedOutsideASession) {
    TClassroomSettings S = Settings("x");
    UseSettings(S);
    auto Master = std::dynamic_pointer_cast<TMasterModule>(TKordavexFactory::GetInterface<IMasterModule>());
    ASSERT_TRUE(Master);
    std::mutex Lock;
    std::shared_ptr<const TSessionsList> Got;
    auto Observer = MakeObserver([&](const TGUID& AKind, const TMessagePtr& AData) {
        if (AKind != nkRemoteSessionsList) return;
        auto M = std::dynamic_pointer_cast<const IDataInterface<std::shared_ptr<const TSessionsList>>>(AData);
        std::lock_guard G(Lock);
        if (M) Got = M->GetData();
    });
    Master->GetOnSessionsList()->Attach(Observer);
    Master->RequireSessionOverview();
    const bool Arrived = WaitFor(
        [&] {
            std::lock_guard G(Lock);
            return Got != nullptr;
        },
        std::chrono::seconds(10));
    Master->Finalize();
    Master->GetOnSessionsList()->Detach(Observer);
    ASSERT_TRUE(Arrived);
    bool Found = false;
    for (const TSession& E : *Got)
        Found = Found || E.FSessionId == Session;
    EXPECT_TRUE(Found) << "the session made for this test is listed";
}

// ---- against a hostile service -------------------------------------------------------------

// A plain-HTTP service on 127.0.0.1 whose "get commands" answer is the case's; the session is
// active and has no Reset.
class THostileService {
public:
    THostileService() {
        FServer.Post(R"(/api/(.*))", [this](const httplib::Request& ARequest, httplib::Response& AResponse) {
            const std::string Resource = ARequest.matches[1];
            if (Resource == cl::rsGetState)
                AResponse.set_content(R"({"result":0,"active":"1"})", "application/json");
            else if (Resource == cl::rsGetCommandId)
                AResponse.set_content(R"({"result":0,"commands_id":"0"})", "application/json");
            else if (Resource == cl::rsLogon)
                AResponse.set_content(R"({"result":0,"slaves_id":"5"})", "application/json");
            else {
                std::function<void(httplib::Response&)> Answer;
                {
                    std::lock_guard G(FLock);
                    Answer = FAnswer;
                }
                if (Answer) Answer(AResponse);
            }
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~THostileService() {
        FServer.stop();
        FThread.join();
    }
    void Answer(std::function<void(httplib::Response&)> A) {
        std::lock_guard G(FLock);
        FAnswer = std::move(A);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/api"; }

private:
    httplib::Server FServer;
    int FPort = 0;
    std::mutex FLock;
    std::function<void(httplib::Response&)> FAnswer;
    std::thread FThread;
};

class HostileServiceTest : public WebFixture {
protected:
    void RegisterMoreComponents() override { WebFixture::RegisterMoreComponents(); }
    void SetUp() override {
        WebFixture::SetUp();
        TClassroomSettings S;
        S.Type = crtWeb;
        S.URL = Service.Url();
        S.SessionId = "0123456789abcdef0123";
        S.SlaveName = "Trainee";
        UseSettings(S);
    }
    THostileService Service;
};

TEST_F(HostileServiceTest, HostileAnswersGiveAClearErrorAndQueueNothingUnchecked) {
    const std::string Big(10 * 1024 * 1024, ' ');
    const struct {
        const char* Name;
        std::function<void(httplib::Response&)> Answer;
        int Result;      // last result after the fetch
        int Queued;      // items queued
        int Refused;     // rows refused by the worker
        const char* Err; // part of the error list ("" for none)
    } Cases[] = {
        {"not JSON", [](auto& R) { R.set_content("hello", "text/plain"); }, 19, 0, 0,
         "get commands: Undefined error"},
        {"result abc", [](auto& R) { R.set_content(R"({"result":"abc"})", "application/json"); }, 18, 0, 0,
         "Undefined error"},
        {"HTML 500",
         [](auto& R) {
             R.status = 500;
             R.set_content("<html><body>Internal error</body></html>", "text/html");
         },
         19, 0, 0, "Undefined error"},
        {"10 MB", [&](auto& R) { R.set_content(R"({"result":0,"x":")" + Big + "\"}", "application/json"); },
         7, 0, 0, "larger than 4 MiB"},
        {"ids going backwards",
         [](auto& R) {
             R.set_content(
                 R"({"result":0,"commands":[{"COMMANDS_ID":"7","command":"200","commandtype":"2","intparam":"1"},
               {"COMMANDS_ID":"6","command":"200","commandtype":"2","intparam":"2"},
               {"COMMANDS_ID":"7","command":"200","commandtype":"2","intparam":"3"}]})",
                 "application/json");
         },
         0, 1, 2, ""},
        {"commandtype 99",
         [](auto& R) {
             R.set_content(
                 R"({"result":0,"commands":[{"COMMANDS_ID":"1","command":"200","commandtype":"99"}]})",
                 "application/json");
         },
         0, 0, 1, ""},
        {"a long array",
         [](auto& R) {
             R.set_content(
                 R"({"result":0,"commands":[{"COMMANDS_ID":"1","command":"207","commandtype":"5","arrayparam":")" +
                     std::string(80, '9') + R"("}]})",
                 "application/json");
         },
         0, 0, 1, ""},
        {"bad hex",
         [](auto& R) {
             R.set_content(
                 R"({"result":0,"commands":[{"COMMANDS_ID":"1","command":"107","commandtype":"6","macroparam":"ZZ"}]})",
                 "application/json");
         },
         0, 0, 1, ""},
        {"a stalled answer",
         [](auto& R) {
             std::this_thread::sleep_for(std::chrono::milliseconds(1500));
             R.set_content(R"({"result":0})", "application/json");
         },
         7, 0, 0, "get commands: "},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Service.Answer(C.Answer);
        auto Q = std::make_shared<TCommandList>();
        auto W = Worker<TCRSlaveWeb>(Q);
        W->SetRequestTimeoutMs(400);
        ASSERT_TRUE(W->Connect()) << W->GetLastErrorMessage();
        W->GetNextCommands();
        EXPECT_EQ(W->GetLastResult(), C.Result);
        EXPECT_EQ(Q->GetCount(), C.Queued);
        EXPECT_EQ(W->Refused(), C.Refused);
        if (*C.Err)
            EXPECT_NE(W->GetAllErrors().find(C.Err), std::string::npos) << W->GetAllErrors();
        else
            EXPECT_EQ(W->GetAllErrors(), "No Errors");
    }
}

TEST_F(HostileServiceTest, CommandsOutsideTheCatalogueOrOfTheWrongKindAreRefusedByTheTrainee) {
    Service.Answer([](httplib::Response& R) {
        R.set_content(R"({"result":0,"commands":[
            {"COMMANDS_ID":"1","command":"5","commandtype":"1"},
            {"COMMANDS_ID":"2","command":"9999","commandtype":"2","intparam":"1"},
            {"COMMANDS_ID":"3","command":"4000000000","commandtype":"2","intparam":"1"}]})",
                      "application/json");
    });
    auto Slave = std::dynamic_pointer_cast<TSlaveModule>(TKordavexFactory::GetInterface<ISlaveModule>());
    ASSERT_TRUE(Slave);
    auto Q = std::make_shared<TCommandList>();
    auto W = Worker<TCRSlaveWeb>(Q);
    ASSERT_TRUE(W->Connect());
    EXPECT_TRUE(W->GetNextCommands());
    EXPECT_EQ(W->GetCommandsId(), 3);
    int Applied = 0, Seen = 0;
    while (auto I = Q->Pop()) {
        ++Seen;
        Applied += Slave->Apply(*I);
    }
    EXPECT_EQ(Applied, 0) << "of " << Seen;
}

TEST_F(HostileServiceTest, TenTransportFailuresFailTheirRequestsAndTheEleventhEndsTheSession) {
    TClassroomSettings S = ClassroomSettings();
    S.URL = "http://127.0.0.1:" + std::to_string(FreePort()) + "/api";
    UseSettings(S);
    auto Q = std::make_shared<TCommandList>();
    auto W = Worker<TCRSlaveWeb>(Q);
    EXPECT_FALSE(W->Connect());
    for (int I = 2; I <= 10; ++I) {
        EXPECT_TRUE(W->StayAlive()) << "a transport failure counts as alive (" << I << ")";
        EXPECT_EQ(W->GetLastResult(), cl::wrException);
    }
    EXPECT_THROW(W->StayAlive(), EKordavexError);
    // One line for the repeated failure.
    const std::string E = W->GetAllErrors();
    EXPECT_EQ(std::count(E.begin(), E.end(), '\n'), 0) << E;
}

} // namespace
