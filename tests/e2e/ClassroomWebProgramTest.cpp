// A whole web classroom on one machine: the classroom service (kx-classroomd) over TLS on
// 127.0.0.1 with a CA made at test time, one headless trainer and headless trainees with
// type=web. Every trainee ends with the trainer's state; a late trainee starts at the newest
// Reset; a trainee held while the session ends still applies its last commands; a service
// killed and restarted mid-session loses and repeats nothing.
#include "ClassroomServer.h"
#include "ProgramFixture.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace kxtest;

// Fixture for the classroom tests. SetUp makes an admin and a session through the service's admin
// command, and only then starts the service. Each station is one program with a temporary folder
// of its own. TearDown kills any station whose Pid is still set, drops the stations and then stops
// the service.
class ClassroomWebProgramTest : public TProgramFixture {
protected:
    std::unique_ptr<TClassroomServer> Server;
    std::string Session, AdminFile;
    // One program instance with its folder, its data path and the path of its saved state.
    // Stations holds each one through a unique_ptr, so the TStation& and TStation* the tests keep
    // stay valid when later NewStation calls grow the vector.
    struct TStation {
        std::unique_ptr<TTempFolder> Temp;
        std::unique_ptr<TProgram> Program;
        std::string Data, State;
        // -1 means there is no process to kill; it is set back to -1 once the process has been
        // waited for, so TearDown never signals a pid that has already been reaped.
        pid_t Pid = -1;
    };
    std::vector<std::unique_ptr<TStation>> Stations;

    void SetUp() override {
        TProgramFixture::SetUp();
        Server = std::make_unique<TClassroomServer>();
        // The output of the admin command is taken as the admin key and the session id; the
        // ASSERTs after both calls stop the test if either output is empty.
        const std::string Key = Server->Admin({"admin", "add", "anna"});
        Session = Server->Admin({"session", "add", "--admin", "anna"});
        ASSERT_FALSE(Key.empty());
        ASSERT_FALSE(Session.empty());
        // The admin key travels in a file of the trainer's own, never on the command line.
        AdminFile = Temp / "admin.key";
        // The temporary ofstream writes and closes the file at the end of this statement, so the
        // file is complete before chmod limits it to its owner.
        std::ofstream(AdminFile) << Key << "\n";
        ::chmod(AdminFile.c_str(), 0600);
        Server->Start();
    }
    void TearDown() override {
        // Stations still running, for example after a failed ASSERT, are killed before their
        // folders go with clear() and before the service stops.
        for (auto& S : Stations)
            if (S->Pid > 0) ::kill(S->Pid, SIGKILL);
        Stations.clear();
        Server.reset();
    }
    TStation& NewStation() {
        auto S = std::make_unique<TStation>();
        S->Temp = std::make_unique<TTempFolder>();
        S->Program = std::make_unique<TProgram>(S->Temp->Path());
        S->Data = *S->Temp / "data";
        S->State = *S->Temp / "state.dat";
        std::filesystem::create_directories(S->Data + "/KordavexIII");
        S->Program->Env = OwnMachineEnv(S->Temp->Path());
        Stations.push_back(std::move(S));
        return *Stations.back();
    }
    std::string Classroom(const std::string& ARole, const std::string& AName = {}) const {
        std::string R = ARole + ",type=web,url=https://127.0.0.1:" + std::to_string(Server->Port()) +
                        "/api,session=" + Session + ",ca=" + Server->CaFile();
        if (ARole == "trainer") R += ",admin-file=" + AdminFile;
        if (!AName.empty()) R += ",name=" + AName;
        return R;
    }
    TStation& StartTrainee(const std::string& AName) {
        TStation& S = NewStation();
        // A trainee gets no --duration. It saves its state to S.State when it exits, and
        // ExpectTheState waits for that exit.
        S.Pid = S.Program->Start({"--headless", "--no-fifo", "--classroom", Classroom("trainee", AName),
                                  "--save-state", S.State, "Datapath=" + S.Data});
        return S;
    }
    void WaitConnected(TStation& S) {
        // Polls the trainee's stdout for up to 30 s. An EXPECT, not an ASSERT, so the test goes on
        // and the trainee's stderr is shown if it fails.
        EXPECT_TRUE(
            WaitFor([&] { return S.Program->Output(S.Pid).find("trainee connected") != std::string::npos; },
                    std::chrono::seconds(30)))
            << S.Program->ErrorOutput(S.Pid);
    }
    // Waits for a trainee's end: a clean exit, no classroom failure, the trainer's state.
    void ExpectTheState(TStation& S, const std::string& ATrainerState, const std::string& AWho) {
        const TRunResult R = S.Program->Wait(S.Pid, std::chrono::seconds(60));
        S.Pid = -1;
        EXPECT_EQ(R.ExitCode, 0) << AWho << ": " << R.Err;
        EXPECT_EQ(R.Err.find("Classroom:"), std::string::npos) << AWho << ": " << R.Err;
        // The trainer's saved state must exist and be non-empty; the trainee's file must then
        // match it byte for byte.
        const std::string Expected = TProgram::ReadFile(ATrainerState);
        ASSERT_FALSE(Expected.empty());
        EXPECT_EQ(TProgram::ReadFile(S.State), Expected) << AWho;
    }
    // The items of a station's "Classroom timing: AEVENT ITEM at US" journal lines, in order.
    static std::vector<std::string> TimedItems(const TStation& S, const std::string& AEvent) {
        std::vector<std::string> R;
        std::istringstream In(LogOf(S.Data, "J"));
        std::string Line;
        const std::string Key = "Classroom timing: " + AEvent + " ";
        while (std::getline(In, Line)) {
            const size_t P = Line.find(Key);
            if (P == std::string::npos) continue;
            // For the line "Classroom timing: queued 200=50 at 1234" and AEvent "queued", the item
            // runs from From up to " at ", which gives "200=50". If " at " is missing, find gives
            // npos and substr takes the rest of the line.
            const size_t From = P + Key.size();
            R.push_back(Line.substr(From, Line.find(" at ", From) - From));
        }
        return R;
    }
    // The values of the remote "Set_SinusRate(n)" lines of a station's journal, in order.
    static std::vector<int> RemoteSinusRates(const TStation& S) {
        std::vector<int> R;
        std::istringstream In(LogOf(S.Data, "J"));
        std::string Line;
        while (std::getline(In, Line)) {
            const size_t P = Line.find("Set_SinusRate(");
            // Only lines with both "Set_SinusRate(" and "REMOTE" count. The offset 14 is the
            // length of "Set_SinusRate(", so "Set_SinusRate(90)" gives atoi("90)") = 90.
            if (P == std::string::npos || Line.find("REMOTE") == std::string::npos) continue;
            R.push_back(std::atoi(Line.c_str() + P + 14));
        }
        return R;
    }
};

TEST_F(ClassroomWebProgramTest, ThreeTraineesFollowTheTrainersStateLoadCommandsAndMacro) {
    const std::string Scenario = Temp / "scenario.dat";
    // A 10 ms headless run at max speed only makes the scenario file (SinusRate 70, LBBB) that the
    // trainer loads.
    auto Made = Program.Run({"--headless", "--speed", "max", "--duration", "10", "--command", "SinusRate=70",
                             "--command", "LBBB=true", "--save-state", Scenario, "Datapath=" + Data});
    ASSERT_EQ(Made.ExitCode, 0) << Made.Err;
    const std::string MacroFile = Temp / "lesson.kmc";
    std::ofstream(MacroFile) << "begin\n  Set_SinusRate(75);\n  Wait(300);\n  AVBlockIII;\n  Wait(300);\n"
                                "  Set_SinusRate(90);\nend.\n";

    std::vector<TStation*> Trainees;
    // All three trainees start and connect before the trainer runs, so none of them joins late.
    for (int I = 1; I <= 3; ++I)
        Trainees.push_back(&StartTrainee("Trainee " + std::to_string(I)));
    for (auto* T : Trainees)
        WaitConnected(*T);
    TStation& T = NewStation();
    // Run blocks until the trainer exits; with no --duration given, it is the trainer's own end
    // that closes the session for the trainees.
    const TRunResult R =
        T.Program->Run({"--headless", "--no-fifo", "--classroom", Classroom("trainer"), "--load-state",
                        Scenario, "--macro", MacroFile, "--save-state", T.State, "Datapath=" + T.Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_NE(R.Out.find("trainer session closed"), std::string::npos) << R.Out;
    for (size_t I = 0; I < Trainees.size(); ++I)
        ExpectTheState(*Trainees[I], T.State, "trainee " + std::to_string(I + 1));
    const std::string Journal = LogOf(Trainees[0]->Data, "J");
    EXPECT_NE(Journal.find("running the trainer's macro"), std::string::npos);
    EXPECT_NE(Journal.find("Set_SinusRate(90)"), std::string::npos);
    // The journal names the service without a key or the whole session id.
    const std::string TrainerJournal = LogOf(T.Data, "J");
    EXPECT_NE(TrainerJournal.find("TCRMasterWeb: Connect to https://127.0.0.1:"), std::string::npos);
    EXPECT_EQ(TrainerJournal.find(Session), std::string::npos);
    // The key file holds the key and a newline; its first 32 characters must not appear in the
    // trainer's journal.
    EXPECT_EQ(TrainerJournal.find(TProgram::ReadFile(AdminFile).substr(0, 32)), std::string::npos);
}

TEST_F(ClassroomWebProgramTest, ALateTraineeStartsAtTheNewestReset) {
    TStation& T = NewStation();
    // Commands at 300, 800 (Reset), 3500 and 4000 ms of a 5000 ms run. The late trainee joins
    // about 1.8 s after "session open", which is after the Reset and before the AV block.
    T.Pid = T.Program->Start({"--headless", "--no-fifo", "--duration", "5000", "--classroom",
                              Classroom("trainer"), "--command", "@300:SinusRate=50", "--command",
                              "@800:Reset", "--command", "@3500:AVBlockIII", "--command",
                              "@4000:SinusRate=90", "--save-state", T.State, "Datapath=" + T.Data});
    ASSERT_TRUE(WaitFor([&] { return T.Program->Output(T.Pid).find("session open") != std::string::npos; },
                        std::chrono::seconds(30)))
        << T.Program->ErrorOutput(T.Pid);
    // The Reset went out about 0.8 s after the session opened.
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    TStation& Late = StartTrainee("Late");
    WaitConnected(Late);
    const TRunResult R = T.Program->Wait(T.Pid, std::chrono::seconds(60));
    T.Pid = -1;
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    ExpectTheState(Late, T.State, "late trainee");
    // Of the sinus rates only the 90 set at 4000 ms may reach the late trainee; the 50 set at 300
    // ms came before the Reset.
    EXPECT_EQ(RemoteSinusRates(Late), std::vector<int>{90}) << "nothing before the Reset is replayed";
}

// A trainee too busy to look while its trainer gives the last commands and closes the session
// (here: held with SIGSTOP, as a loaded machine holds it) still applies them all.
TEST_F(ClassroomWebProgramTest, ATraineeThatMissedTheSessionsEndStillAppliesItsLastCommands) {
    // Both journal what they queued and applied (the benches' timing lines).
    TStation& Busy = NewStation();
    Busy.Program->Env["KORDAVEX_CLASSROOM_TIMING"] = "1";
    Busy.Pid = Busy.Program->Start({"--headless", "--no-fifo", "--classroom", Classroom("trainee", "Busy"),
                                    "--save-state", Busy.State, "Datapath=" + Busy.Data});
    WaitConnected(Busy);
    TStation& T = NewStation();
    T.Program->Env["KORDAVEX_CLASSROOM_TIMING"] = "1";
    T.Pid = T.Program->Start({"--headless", "--no-fifo", "--duration", "3000", "--classroom",
                              Classroom("trainer"), "--command", "@300:SinusRate=50", "--command",
                              "@2200:SinusRate=90", "--command", "@2300:AVBlockIII", "--save-state", T.State,
                              "Datapath=" + T.Data});
    // Waits until the first command (SinusRate=50 at 300 ms) shows in Busy's journal, so Busy is
    // stopped only after it has been working.
    ASSERT_TRUE(WaitFor([&] { return !RemoteSinusRates(Busy).empty(); }, std::chrono::seconds(30)))
        << "the trainee never applied the first command";
    ::kill(Busy.Pid, SIGSTOP);
    const TRunResult R = T.Program->Wait(T.Pid, std::chrono::seconds(60));
    T.Pid = -1;
    ::kill(Busy.Pid, SIGCONT);
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    ExpectTheState(Busy, T.State, "busy trainee");
    EXPECT_EQ(RemoteSinusRates(Busy), (std::vector<int>{50, 90}));
    const std::vector<std::string> Queued = TimedItems(T, "queued");
    EXPECT_EQ(Queued, (std::vector<std::string>{"200=50", "200=90", "406=run"}));
    // Busy's applied items must equal the trainer's queued items one for one and in the same
    // order.
    EXPECT_EQ(TimedItems(Busy, "applied"), Queued);
}

TEST_F(ClassroomWebProgramTest, AServiceKilledAndRestartedMidSessionLosesAndRepeatsNothing) {
    std::vector<TStation*> Trainees;
    for (int I = 1; I <= 2; ++I)
        Trainees.push_back(&StartTrainee("Trainee " + std::to_string(I)));
    for (auto* S : Trainees)
        WaitConnected(*S);
    // A command every 250 ms for 7 s: 60, 61, ... 87.
    std::vector<std::string> Args = {"--headless", "--no-fifo",   "--duration",
                                     "7500",       "--classroom", Classroom("trainer")};
    std::vector<int> Expected;
    // I = 0 gives "@250:SinusRate=60" and I = 27 gives "@7000:SinusRate=87": 28 commands 250 ms
    // apart, all before the 7500 ms end.
    for (int I = 0; I < 28; ++I) {
        Args.push_back("--command");
        Args.push_back("@" + std::to_string(250 + 250 * I) + ":SinusRate=" + std::to_string(60 + I));
        Expected.push_back(60 + I);
    }
    TStation& T = NewStation();
    // The trainer's station exists only now, so its state and data arguments go after the
    // commands.
    Args.insert(Args.end(), {"--save-state", T.State, "Datapath=" + T.Data});
    T.Pid = T.Program->Start(Args);
    ASSERT_TRUE(WaitFor([&] { return T.Program->Output(T.Pid).find("session open") != std::string::npos; },
                        std::chrono::seconds(30)))
        << T.Program->ErrorOutput(T.Pid);
    // 2 s after "session open", which is about eight commands in, the service is killed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    Server->Kill();
    // An outage of about three seconds, commands queuing on the trainer meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    Server->Start();
    const TRunResult R = T.Program->Wait(T.Pid, std::chrono::seconds(90));
    T.Pid = -1;
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Err.find("Classroom:"), std::string::npos) << R.Err;
    // The trainer's journal must hold a line containing "in a row)".
    EXPECT_NE(LogOf(T.Data, "J").find("in a row)"), std::string::npos) << "the outage reached the trainer";
    EXPECT_EQ(RemoteSinusRates(T), std::vector<int>{})
        << "the trainer applies its own commands, not remote ones";
    for (size_t I = 0; I < Trainees.size(); ++I) {
        ExpectTheState(*Trainees[I], T.State, "trainee " + std::to_string(I + 1));
        // The full list of 28 rates must match exactly, so a lost command or a repeated one fails.
        EXPECT_EQ(RemoteSinusRates(*Trainees[I]), Expected) << "trainee " << I + 1 << ": each once, in order";
    }
}

} // namespace
