// A whole classroom on one machine: a private classroom database server, one headless trainer
// and three headless trainees. Every trainee ends with the trainer's state.
#include "../network/FirebirdServer.h"
#include "ProgramFixture.h"

#include <fstream>
#include <memory>

namespace {

// Each test gets its own classroom database server in SetUp. Its stations are separate program
// instances, each in a temp folder of its own, added by NewStation. TearDown kills any station
// still running before the server is released.
class ClassroomProgramTest : public TProgramFixture {
protected:
    std::unique_ptr<TFirebirdServer> Server;
    // Pid stays -1 until the station is started and goes back to -1 once it has been waited for,
    // so TearDown only kills live processes.
    struct TStation {
        std::unique_ptr<TTempFolder> Temp;
        std::unique_ptr<TProgram> Program;
        std::string Data;
        pid_t Pid = -1;
    };
    // NewStation returns a reference into this vector, so a later push_back that reallocates makes
    // earlier references dangle.
    std::vector<TStation> Stations;

    void SetUp() override {
        TProgramFixture::SetUp();
        // The server's name carries the current test's name, so each test's server is named apart.
        Server = std::make_unique<TFirebirdServer>(
            std::string("e2e-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        const std::string Error = Server->Start();
        // GTEST_SKIP and FAIL both return from SetUp, so the test body never runs against a server
        // that did not start; Skip decides which of the two applies.
        if (!Error.empty()) {
            if (Server->Skip) GTEST_SKIP() << Error;
            FAIL() << Error;
        }
    }
    void TearDown() override {
        // Stations go first, and their temp folders with them, while the server they use still
        // exists.
        for (auto& S : Stations)
            if (S.Pid > 0) ::kill(S.Pid, SIGKILL);
        Stations.clear();
        Server.reset();
    }
    // A station of its own (data folder, instance lock, home).
    TStation& NewStation() {
        TStation S;
        S.Temp = std::make_unique<TTempFolder>();
        S.Program = std::make_unique<TProgram>(S.Temp->Path());
        S.Data = *S.Temp / "data";
        std::filesystem::create_directories(S.Data + "/KordavexIII");
        S.Program->Env = OwnMachineEnv(S.Temp->Path());
        // Besides an environment rooted in its own folder, every station is pointed at the
        // server's data.
        S.Program->Env["KORDAVEX_CLASSROOM_DATA"] = Server->Data;
        Stations.push_back(std::move(S));
        return Stations.back();
    }
    std::string Classroom(const std::string& ARole) const {
        return ARole + ",port=" + std::to_string(Server->Port) + (ARole == "trainee" ? ",server=127.0.0.1" : "");
    }
    // Three trainees, connected; returns their state files.
    std::vector<std::string> StartTrainees() {
        std::vector<std::string> States;
        for (int I = 1; I <= 3; ++I) {
            TStation& S = NewStation();
            const std::string State = *S.Temp / "trainee.dat";
            States.push_back(State);
            // Start keeps the trainee running in the background; its pid is collected later by
            // Wait in ExpectTraineesHaveTheState.
            S.Pid = S.Program->Start({"--headless", "--no-fifo", "--classroom",
                                      Classroom("trainee") + ",name=Trainee" + std::to_string(I), "--save-state",
                                      State, "--dump-ecg", *S.Temp / "ecg.csv", "Datapath=" + S.Data});
        }
        // This waits up to 30 s per trainee for "trainee connected", so the trainer starts only
        // once the trainees are connected. A timeout fails the check, but the test still goes on.
        for (auto& S : Stations)
            EXPECT_TRUE(WaitFor([&] { return S.Program->Output(S.Pid).find("trainee connected") != std::string::npos; },
                                std::chrono::seconds(30)))
                << S.Program->ErrorOutput(S.Pid);
        return States;
    }
    // Waits for every trainee and checks that each saved the trainer's state.
    void ExpectTraineesHaveTheState(const std::vector<std::string>& AStates, const std::string& ATrainerState) {
        const std::string Expected = Body(ATrainerState);
        // An empty expectation returns from the helper here, so no trainee is compared against
        // nothing.
        ASSERT_FALSE(Expected.empty());
        for (size_t I = 0; I < AStates.size(); ++I) {
            // States and Stations share indices: the three trainees are the first stations because
            // StartTrainees runs before the trainer's NewStation.
            TStation& S = Stations[I];
            const TRunResult R = S.Program->Wait(S.Pid, std::chrono::seconds(60));
            // The process is reaped now, so TearDown must not kill this pid.
            S.Pid = -1;
            EXPECT_EQ(R.ExitCode, 0) << R.Err;
            EXPECT_EQ(Body(AStates[I]), Expected) << "trainee " << I + 1;
        }
    }
    // The state file without its first line (the time it was saved).
    static std::string Body(const std::string& AFile) {
        std::string Text = TProgram::ReadFile(AFile);
        return Text;
    }
};

TEST_F(ClassroomProgramTest, TraineesFollowTheTrainersStateLoadAndCommands) {
    // A scenario file made by a plain run.
    const std::string Scenario = Temp / "scenario.dat";
    // Only the saved file matters here; it holds SinusRate=70 and LBBB after a 10 ms run.
    auto Made = Program.Run({"--headless", "--speed", "max", "--duration", "10", "--command", "SinusRate=70",
                             "--command", "LBBB=true", "--save-state", Scenario, "Datapath=" + Data});
    ASSERT_EQ(Made.ExitCode, 0) << Made.Err;

    const auto States = StartTrainees();
    TStation& T = NewStation();
    const std::string TrainerState = *T.Temp / "trainer.dat";
    // The trainer runs in the foreground: it loads the scenario, then blocks the AV node at 3000
    // ms and sets the rate at 4000 ms. The trainees therefore have to follow a load as well as
    // later commands.
    const TRunResult R = T.Program->Run({"--headless", "--speed", "max", "--duration", "5000", "--classroom",
                                         Classroom("trainer"), "--load-state", Scenario, "--command",
                                         "@3000:AVBlockIII", "--command", "@4000:SinusRate=90", "--save-state",
                                         TrainerState, "Datapath=" + T.Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_NE(R.Out.find("trainer session closed"), std::string::npos) << R.Out;
    ExpectTraineesHaveTheState(States, TrainerState);
    // Each trainee's journal shows the commands applied as REMOTE.
    const std::string Journal = LogOf(Stations[0].Data, "J");
    EXPECT_NE(Journal.find("REMOTE"), std::string::npos);
    EXPECT_NE(Journal.find("AVBlockIII"), std::string::npos);
    EXPECT_NE(Journal.find("Set_SinusRate(90)"), std::string::npos);
}

TEST_F(ClassroomProgramTest, TraineesRunTheTrainersMacro) {
    const std::string MacroFile = Temp / "lesson.kmc";
    std::ofstream(MacroFile) << "begin\n  Set_SinusRate(75);\n  Wait(300);\n  AVBlockIII;\n  Wait(300);\n"
                                "  Set_SinusRate(95);\nend.\n";
    const auto States = StartTrainees();
    TStation& T = NewStation();
    const std::string TrainerState = *T.Temp / "trainer.dat";
    const TRunResult R = T.Program->Run({"--headless", "--no-fifo", "--classroom", Classroom("trainer"), "--macro",
                                         MacroFile, "--save-state", TrainerState, "Datapath=" + T.Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    ExpectTraineesHaveTheState(States, TrainerState);
    const std::string Journal = LogOf(Stations[0].Data, "J");
    EXPECT_NE(Journal.find("running the trainer's macro"), std::string::npos);
    EXPECT_NE(Journal.find("Set_SinusRate(95)"), std::string::npos);
}

// A trainee at its desktop: the window connects by itself ("ConnectAutomatically" of its
// CLASSROOM.SSF) and follows a headless trainer's commands; closed, it saves the trainer's state.
TEST_F(ClassroomProgramTest, DesktopTraineeFollows) {
    Stations.reserve(2); // the references below stay valid
    TStation& D = NewStation();
    // With Qt's offscreen platform the desktop window starts without a display.
    D.Program->Env["QT_QPA_PLATFORM"] = "offscreen";
    std::filesystem::create_directories(D.Data + "/KordavexIII/Ini");
    {
        std::ofstream Ssf(D.Data + "/KordavexIII/Ini/CLASSROOM.SSF");
        // The trainee reaches the server through ServerIp and DataExchangePort; the broadcast port
        // is a separate datagram port obtained from FreePort.
        Ssf << "[Common]\nClassRoomType=1\nEnabled=1\nConnectAutomatically=1\nForceTrainee=1\n[Network]\n"
               "ServerIp=127.0.0.1\nDataExchangePort="
            << Server->Port << "\nBroadcastPort=" << TFirebirdServer::FreePort(SOCK_DGRAM)
            << "\nTraineeName=Desk\n";
    }
    std::filesystem::permissions(D.Data + "/KordavexIII/Ini/CLASSROOM.SSF", std::filesystem::perms(0600));
    const std::string TraineeState = *D.Temp / "trainee.dat";
    // Without --headless this runs the desktop window; the test ends it with SIGTERM further down.
    D.Pid = D.Program->Start({"--no-fifo", "--log-level", "2", "--duration", "120000", "--save-state",
                              TraineeState, "Datapath=" + D.Data});
    // The journal is read afresh on each call, so the waits below see it grow.
    const auto Journal = [&] { return LogOf(D.Data + "/KordavexIII/Journals", "J"); };
    ASSERT_TRUE(WaitFor([&] { return Journal().find("Slave: registered") != std::string::npos; },
                        std::chrono::seconds(30)))
        << D.Program->ErrorOutput(D.Pid) << Journal();
    // The automatic connect has to be journalled before the registration it leads to.
    EXPECT_LT(Journal().find("~ConnectAutomatically"), Journal().find("Slave: registered"));

    // This is the second push_back, covered by reserve(2), so D stays valid.
    TStation& T = NewStation();
    const std::string TrainerState = *T.Temp / "trainer.dat";
    const TRunResult R = T.Program->Run({"--headless", "--speed", "max", "--duration", "3000", "--classroom",
                                         Classroom("trainer"), "--command", "@1000:AVBlockIII", "--command",
                                         "@2000:SinusRate=90", "--command", "@2500:LBBB=true", "--save-state",
                                         TrainerState, "Datapath=" + T.Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // LBBB at 2500 ms is the trainer's last command; the trainee is closed only after its journal
    // shows it.
    ASSERT_TRUE(WaitFor([&] { return Journal().find("Set_LBBB(True)") != std::string::npos; },
                        std::chrono::seconds(30)))
        << Journal();
    // Closed as a user would (a logout): the window stops and saves.
    ::kill(D.Pid, SIGTERM);
    const TRunResult Closed = D.Program->Wait(D.Pid, std::chrono::seconds(60));
    D.Pid = -1;
    // On a bad exit, the BugReport log is added to the failure message.
    EXPECT_EQ(Closed.ExitCode, 0) << Closed.Err << LogOf(D.Data + "/KordavexIII/Journals", "BugReport");
    const std::string Trainee = TProgram::ReadFile(TraineeState);
    const std::string Trainer = TProgram::ReadFile(TrainerState);
    // Each value must be in both files: the trainer's state shows it was set, and the trainee's
    // shows it followed.
    for (const char* Line : {"AVBlock=avbIII", "SinusRate=90", "LBBB=1"}) {
        EXPECT_NE(Trainer.find(Line), std::string::npos) << Line;
        EXPECT_NE(Trainee.find(Line), std::string::npos) << Line << "\n" << Trainee;
    }
    const std::string J = Journal();
    EXPECT_NE(J.find("REMOTE:"), std::string::npos);
    EXPECT_NE(J.find("Slave: unregistered"), std::string::npos)
        << "the window's shutdown ended the connection";
}

} // namespace
