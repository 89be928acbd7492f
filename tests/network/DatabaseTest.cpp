// The database workers against a real Firebird server that the test set-up starts on a free
// port of 127.0.0.1 (a private instance made by scripts/classroom-db.sh).
#include "../commands/TestCommands.h"
#include "FirebirdServer.h"

#include "network/CRDatabase.h"
#include "network/ClassroomSettings.h"
#include "network/CommandItems.h"

#include <soci/firebird/soci-firebird.h>
#include <soci/soci.h>

#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

// One server is shared by every test of the suite and started once. Its start error is kept so
// that each test can report it.
TFirebirdServer* GServer = nullptr;
std::string GStartError;

class DatabaseTest : public CommandsFixture {
protected:
    static void SetUpTestSuite() {
        GServer = new TFirebirdServer("db");
        GStartError = GServer->Start();
    }
    static void TearDownTestSuite() {
        delete GServer;
        GServer = nullptr;
    }
    void SetUp() override {
        // A start failure skips the test when the server marks it as skippable and fails it
        // otherwise. Either way SetUp returns, so nothing below runs without a server.
        if (!GStartError.empty()) {
            if (GServer->Skip) GTEST_SKIP() << GStartError;
            FAIL() << GStartError;
        }
        CommandsFixture::SetUp();
        // The settings come from a callback, so the workers read this private server's port and
        // the trainer password file. SlaveName here is a default that Slave() replaces.
        SetClassroomSettingsSource([] {
            TClassroomSettings S;
            S.ServerIP = "127.0.0.1";
            S.FirebirdPort = GServer->Port;
            S.TrainerPasswordFile = GServer->TrainerPasswordFile();
            S.SlaveName = "Trainee";
            return S;
        });
        Master = Make<TCRMasterDatabase>();
        ASSERT_TRUE(Master->Connect()) << Master->GetLastErrorMessage();
        Master->StartWorkerModule();
        Master->SetCommandList(MasterQueue);
        // Each test starts with the session closed, the command table emptied and no registered
        // clients, so rows from an earlier test cannot reach it.
        Master->CloseSession();
        Master->DeleteCommandTable();
        Sql("delete from clients");
    }
    void TearDown() override {
        Slaves.clear();
        Master.reset();
        SetClassroomSettingsSource(nullptr);
        CommandsFixture::TearDown();
    }
    template <class T> std::shared_ptr<T> Make() {
        auto W = std::make_shared<T>();
        // A 400 ms reconnect delay keeps waits short; the restart test relies on the workers
        // waiting while the server comes back.
        W->SetReconnectDelaysMs(400);
        W->SetMacroPauseMs(0);
        return W;
    }
    std::shared_ptr<TCRSlaveDatabase> Slave(const std::string& APCName, const std::string& AName) {
        // The source is replaced before the worker is made, so this worker reads AName as its
        // SlaveName. The source stays until the next Slave call or TearDown.
        SetClassroomSettingsSource([AName] {
            TClassroomSettings S;
            S.ServerIP = "127.0.0.1";
            S.FirebirdPort = GServer->Port;
            S.TrainerPasswordFile = GServer->TrainerPasswordFile();
            S.SlaveName = AName;
            return S;
        });
        auto W = Make<TCRSlaveDatabase>();
        W->SetPCName(APCName);
        auto Q = std::make_shared<TCommandList>();
        // Each trainee gets its own queue, keyed by the worker's address so that Queue() can find
        // it.
        SlaveQueues[W.get()] = Q;
        W->SetCommandList(Q);
        // EXPECT rather than ASSERT, because this helper returns a value. A failed connect is
        // reported, but the worker is still returned.
        EXPECT_TRUE(W->Connect()) << W->GetLastErrorMessage();
        W->StartWorkerModule();
        Slaves.push_back(W);
        return W;
    }
    // A statement as the trainer's login, outside the workers.
    void Sql(const std::string& AText) {
        // Opens its own session with the trainer's connect string and commits at once, so the
        // workers' connections can see the change.
        soci::session S(soci::firebird, Master->ConnectString(ClassroomSettings()));
        S << AText;
        S.commit();
    }
    void Send(std::initializer_list<TCommandListItemPtr> AItems) {
        for (const auto& I : AItems)
            ASSERT_TRUE(MasterQueue->Push(I));
        // Publishes every queued item in one call; the empty queue afterwards shows that all of
        // them were taken.
        ASSERT_TRUE(Master->SetNextCommands()) << Master->GetLastErrorMessage();
        EXPECT_TRUE(MasterQueue->GetEmpty());
    }
    // Lists the command numbers in queue order, so whole sequences can be compared.
    static std::vector<int> Commands(const TCommandListPtr& AQueue) {
        std::vector<int> R;
        for (int I = 0; I < AQueue->GetCount(); ++I)
            R.push_back(AQueue->Get(I)->GetCommand());
        return R;
    }

    const TCommandListPtr& Queue(const std::shared_ptr<TCRSlaveDatabase>& AW) { return SlaveQueues[AW.get()]; }

    // Keyed by raw pointer; Slaves holds the workers, so the addresses stay valid for the whole
    // test.
    std::map<TCRSlaveDatabase*, TCommandListPtr> SlaveQueues;
    TCommandListPtr MasterQueue = std::make_shared<TCommandList>();
    std::shared_ptr<TCRMasterDatabase> Master;
    std::vector<std::shared_ptr<TCRSlaveDatabase>> Slaves;
};

TEST_F(DatabaseTest, SchemaIsVersion2AndTheSessionFlagFollowsTheTrainer) {
    EXPECT_EQ(Master->GetVersion(), 2);
    auto S = Slave("pc1", "Ann");
    EXPECT_EQ(S->GetVersion(), 2);
    // With no session open the fetch returns false; once the trainer opens one it returns true.
    EXPECT_FALSE(S->GetNextCommands());
    ASSERT_TRUE(Master->OpenSession());
    EXPECT_TRUE(S->GetNextCommands());
    // Commands published just before the session closed still reach the trainee.
    Send({std::make_shared<TIntegerItem>(200, 80)});
    Master->CloseSession();
    // With the session closed the fetch returns false, yet the queue gains command 200.
    EXPECT_FALSE(S->GetNextCommands());
    EXPECT_EQ(Commands(Queue(S)), (std::vector<int>{200}));
    // Value 81 is sent while the session is closed and is never fetched, so the queue still holds
    // one item.
    Send({std::make_shared<TIntegerItem>(200, 81)});
    EXPECT_FALSE(S->GetNextCommands());
    EXPECT_EQ(Queue(S)->GetCount(), 1);
}

TEST_F(DatabaseTest, RegistrationReplacesThePCsRowAndAHostileNameRegistersAsItself) {
    // A name containing quotes and an SQL comment marker must come back from GetListOfSlaves
    // unchanged.
    const std::string Hostile = "O'Brien'); --";
    auto A = Slave("pc1", "Ann");
    ASSERT_TRUE(A->RegisterSelf()) << A->GetLastErrorMessage();
    // Same PC as A, so B's registration replaces A's row and the list ends with two rows, not
    // three.
    auto B = Slave("pc1", Hostile);
    ASSERT_TRUE(B->RegisterSelf()) << B->GetLastErrorMessage();
    auto C = Slave("pc2", "Cid");
    ASSERT_TRUE(C->RegisterSelf());
    ASSERT_TRUE(C->StayAlive());
    TSlavesList L;
    ASSERT_TRUE(Master->GetListOfSlaves(L)) << Master->GetLastErrorMessage();
    ASSERT_EQ(L.Count(), 2);
    // Ordered by name.
    EXPECT_EQ(L[0].FName, "Cid");
    EXPECT_EQ(L[1].FName, Hostile);
    EXPECT_EQ(L[1].FPCName, "pc1");
    // The listed id is B's user id read as a number.
    EXPECT_EQ(L[1].FID, std::stoi(B->GetUserId()));
    // The server fills in the trainee's address.
    EXPECT_EQ(L[0].FIP, "127.0.0.1");
    // Unregistering removes C's row, leaving only B.
    C->UnregisterSelf();
    ASSERT_TRUE(Master->GetListOfSlaves(L));
    EXPECT_EQ(L.Count(), 1);
}

TEST_F(DatabaseTest, EveryItemKindTravelsFromTrainerToTrainee) {
    auto S = Slave("pc1", "Ann");
    ASSERT_TRUE(Master->OpenSession());
    ASSERT_TRUE(S->GetNextCommands());
    // The doubled quote checks that quotes in a macro survive the round trip.
    const std::string Macro = "begin\n  Message('It''s me');\nend.";
    // One item of each kind, including an empty macro (108). The trainee must receive them in the
    // same order with the same command numbers.
    Send({std::make_shared<TExecuteItem>(101), std::make_shared<TIntegerItem>(200, -7),
          std::make_shared<TFloatItem>(201, 2.345678), std::make_shared<TBoolItem>(202, true),
          std::make_shared<TArrayItem>(203, TIntArray{3, 0, 12}), std::make_shared<TMacroItem>(108, ""),
          std::make_shared<TMacroItem>(107, Macro)});
    ASSERT_TRUE(S->GetNextCommands()) << S->GetLastErrorMessage();
    const auto& Q = Queue(S);
    ASSERT_EQ(Commands(Q), (std::vector<int>{101, 200, 201, 202, 203, 108, 107}));
    EXPECT_EQ(Q->Get(0)->GetCommandType(), nwExecute);
    EXPECT_EQ(std::dynamic_pointer_cast<TIntegerItem>(Q->Get(1))->Value, -7);
    // The store keeps two decimals.
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<TFloatItem>(Q->Get(2))->Value, 2.35);
    EXPECT_TRUE(std::dynamic_pointer_cast<TBoolItem>(Q->Get(3))->Value);
    EXPECT_EQ(std::dynamic_pointer_cast<TArrayItem>(Q->Get(4))->Value, "3;0;12");
    EXPECT_EQ(std::dynamic_pointer_cast<TMacroItem>(Q->Get(6))->Macro, Macro);
    // The stored macro text is enciphered.
    soci::session Raw(soci::firebird, Master->ConnectString(ClassroomSettings()));
    soci::long_string Stored;
    Raw << "select macroparam from commands where command = 107", soci::into(Stored);
    // The plain words must not appear in the stored text. Its length is 2 × (24 + macro length):
    // for this 33-character macro, 114 characters.
    EXPECT_EQ(Stored.value.find("Message"), std::string::npos);
    EXPECT_EQ(Stored.value.size(), 2 * (24 + Macro.size()));
    // Nothing new: nothing more.
    ASSERT_TRUE(S->GetNextCommands());
    EXPECT_EQ(Q->GetCount(), 7);
}

TEST_F(DatabaseTest, ALateTraineeStartsAtTheNewestResetAndWithoutResetReadsEverything) {
    ASSERT_TRUE(Master->OpenSession());
    Send({std::make_shared<TIntegerItem>(200, 1), std::make_shared<TExecuteItem>(KResetCommandIdx),
          std::make_shared<TIntegerItem>(200, 2), std::make_shared<TExecuteItem>(KResetCommandIdx),
          std::make_shared<TIntegerItem>(201, 3), std::make_shared<TIntegerItem>(202, 4),
          std::make_shared<TIntegerItem>(203, 5)});
    auto Late = Slave("pc1", "Ann");
    ASSERT_TRUE(Late->GetNextCommands());
    // The queue starts at the newest reset (command 100) followed by the three commands after it.
    // The first reset and the 200 items before and between the resets are skipped.
    EXPECT_EQ(Commands(Queue(Late)), (std::vector<int>{100, 201, 202, 203}));

    // Clearing the table removes both resets, so the next trainee reads from the first row.
    Master->DeleteCommandTable();
    Send({std::make_shared<TIntegerItem>(200, 1), std::make_shared<TIntegerItem>(201, 2)});
    auto NoReset = Slave("pc2", "Bob");
    ASSERT_TRUE(NoReset->GetNextCommands());
    EXPECT_EQ(NoReset->GetCommandsId() > 0, true);
    EXPECT_EQ(Commands(Queue(NoReset)), (std::vector<int>{200, 201}));
}

TEST_F(DatabaseTest, TheTraineeRoleMayNotWriteCommandsNorTheSession) {
    auto S = Slave("pc1", "Ann");
    // A raw session with the trainee's own connect string, outside the worker.
    soci::session Raw(soci::firebird, S->ConnectString(ClassroomSettings()));
    struct {
        const char* Statement;
    } Refused[] = {{"insert into commands (command, commandtype) values (100, 1)"},
                   {"update session set active = 1 where id = 1"},
                   {"delete from commands"}};
    // Each statement must throw. The rollback clears the failed transaction before the next
    // statement runs.
    for (const auto& R : Refused) {
        EXPECT_THROW(
            {
                Raw << R.Statement;
                Raw.commit();
            },
            soci::soci_error)
            << R.Statement;
        Raw.rollback();
    }
    // The trainee's login cannot take the trainer's role either.
    std::string Claim = S->ConnectString(ClassroomSettings());
    // 18 is the length of "role=classroomrole", so only the role name is swapped.
    Claim.replace(Claim.find("role=classroomrole"), 18, "role=classroommasterrole");
    soci::session Claimed(soci::firebird, Claim);
    // The claimed connection itself opens, but the session update must still be refused.
    EXPECT_THROW(Claimed << "update session set active = 1 where id = 1", soci::soci_error);
    Claimed.rollback();
}

TEST_F(DatabaseTest, AServerStoppedAndStartedMidSessionLosesNoCommandAndRepeatsNone) {
    auto S = Slave("pc1", "Ann");
    ASSERT_TRUE(Master->OpenSession());
    ASSERT_TRUE(S->GetNextCommands());
    // Values 0 to 4 are published and fetched before the outage.
    for (int I = 0; I < 5; ++I)
        MasterQueue->Push(std::make_shared<TIntegerItem>(200, I));
    ASSERT_TRUE(Master->SetNextCommands());
    ASSERT_TRUE(S->GetNextCommands());

    // Stop reports 0 on success. Values 5 to 9 are queued while the server is down.
    ASSERT_EQ(GServer->Stop(), 0);
    for (int I = 5; I < 10; ++I)
        MasterQueue->Push(std::make_shared<TIntegerItem>(200, I));
    // The server comes back after about a second, while the workers wait to reconnect.
    std::thread Restart([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        GServer->Script("start");
    });
    const bool Sent = Master->SetNextCommands();
    Restart.join();
    // If the first publish gave up before the server came back, a second one must succeed; either
    // way the queue ends empty.
    if (!Sent) {
        ASSERT_TRUE(Master->SetNextCommands()) << Master->GetLastErrorMessage();
    }
    EXPECT_TRUE(MasterQueue->GetEmpty());
    bool Fetched = S->GetNextCommands();
    // The trainee may need one failed fetch to notice the lost connection before a second fetch
    // reconnects and reads.
    if (!Fetched) Fetched = S->GetNextCommands();
    ASSERT_TRUE(Fetched) << S->GetLastErrorMessage();
    std::vector<int> Values;
    for (int I = 0; I < Queue(S)->GetCount(); ++I)
        Values.push_back(std::dynamic_pointer_cast<TIntegerItem>(Queue(S)->Get(I))->Value);
    // Each of 0 to 9 appears exactly once and in order: nothing is lost across the outage and
    // nothing is fetched twice.
    EXPECT_EQ(Values, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The outage must have left at least one recorded error on the trainer's worker.
    EXPECT_NE(Master->GetAllErrors(), "No Errors");
}

} // namespace
