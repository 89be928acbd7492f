// Whole-program runs whose outputs must never drift: a table of scenarios (rhythms, the demo
// devices, the virtual box and its implants in lockstep, a macro, a loaded state file), each run
// with a fixed seed at full speed. The ECG dump, the journal lines that do not depend on the
// machine or the wall clock, the program's output and the saved state file are compared with
// golden files made by the program before any speed work on the heart loop and the ECG; a
// faster loop must give the same bytes.
//
// KX_WRITE_GOLDEN=1 in the environment writes the golden files from the current program instead
// of comparing (only when the outputs are meant to change, and then reviewed in the diff).
#include "../core/TempFolder.h"
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct TScenario {
    const char* Name;
    std::vector<std::string> Args; // besides --headless --speed max --seed 7 --log-level 2 and the outputs
    bool Dump = true;              // whether the ECG dump is part of the comparison
};

// FNV-1a, 64 bit: a dump is kept as hashes of 1000-row blocks, so a drift names its first second.
uint64_t Fnv1a(const std::string& AText) {
    uint64_t H = 14695981039346656037ull;
    for (unsigned char C : AText) {
        H ^= C;
        H *= 1099511628211ull;
    }
    return H;
}

std::string Hex(uint64_t AValue) {
    char B[17];
    std::snprintf(B, sizeof B, "%016llx", (unsigned long long)AValue);
    return B;
}

std::string ReplaceAll(std::string AText, const std::string& AFrom, const std::string& ATo) {
    for (size_t P = AText.find(AFrom); P != std::string::npos; P = AText.find(AFrom, P + ATo.size()))
        AText.replace(P, AFrom.size(), ATo);
    return AText;
}

// The journal without what the machine and the clock decide: the header line, the time of day
// of each line, the system information, the loop's lag and priority, the wall time, the
// connections' measured run times and the box link's late acknowledgements.
std::string JournalLines(const std::string& AJournal) {
    std::istringstream In(AJournal);
    std::string R, Skipping;
    bool First = true;
    for (std::string L; std::getline(In, L);) {
        if (!L.empty() && L.back() == '\r') L.pop_back();
        if (First) { // "Journaldatei vom <date> <time>"
            First = false;
            continue;
        }
        if (L.size() >= 9 && L[2] == ':' && L[5] == ':' && L[8] == ' ') L.erase(0, 9);
        if (!Skipping.empty()) {
            if (L == "<" + Skipping) Skipping.clear();
            continue;
        }
        if (L == ">Systeminfo" || L == ">SW loop info") {
            Skipping = L.substr(1);
            continue;
        }
        if (L.starts_with("Loop priority:") || L.starts_with("Headless stop:") ||
            L.starts_with("Long loop (") || L.find(".QueryAction Max:") != std::string::npos)
            continue;
        R += L + "\n";
    }
    return R;
}

std::string DumpHashes(const std::string& ACsv) {
    std::istringstream In(ACsv);
    std::string Header, Block, R;
    std::getline(In, Header);
    R += "header " + Hex(Fnv1a(Header)) + "\n";
    long Rows = 0;
    auto Flush = [&] {
        if (Block.empty()) return;
        R += "rows " + std::to_string((Rows - 1) / 1000 * 1000) + "- " + Hex(Fnv1a(Block)) + "\n";
        Block.clear();
    };
    for (std::string L; std::getline(In, L);) {
        Block += L + "\n";
        if (++Rows % 1000 == 0) Flush();
    }
    Flush();
    R += "rows " + std::to_string(Rows) + "\n";
    return R;
}

// The first line where two texts differ, for the failure message.
std::string FirstDifference(const std::string& AExpected, const std::string& AActual) {
    std::istringstream E(AExpected), A(AActual);
    std::string LE, LA;
    for (int N = 1;; ++N) {
        const bool HasE = bool(std::getline(E, LE)), HasA = bool(std::getline(A, LA));
        if (!HasE && !HasA) return "no difference";
        if (!HasE) LE = "<end>";
        if (!HasA) LA = "<end>";
        if (LE != LA) return "line " + std::to_string(N) + ":\n  golden: " + LE + "\n  now:    " + LA;
    }
}

const std::string KMacro = "begin\n"
                           "  // Commands only after the loop halted: their time is fixed.\n"
                           "  while SimulationTime < 3000 do\n"
                           "    Wait(1);\n"
                           "  Message(Format('halted at %d ms', [Integer(SimulationTime)]));\n"
                           "  Set_SinusRate(82);\n"
                           "  AVBlockI;\n"
                           "  AtrialFlutter;\n"
                           "  Message(Format('sinus rate %d, demo mode %d', [Get_SinusRate, get_DemoIPG]))\n"
                           "end.\n";

class DeterminismProgramTest : public TProgramFixture {
protected:
    // The run's comparable outputs as one text.
    std::string Outputs(const TScenario& S) {
        fs::remove_all(Data + "/KordavexIII/Journals");
        const std::string DumpFile = Temp / "dump.csv", StateFile = Temp / "state.ini";
        std::vector<std::string> Args = {"--headless", "--speed",     "max",     "--seed",
                                         "7",          "--log-level", "2",       "--save-state",
                                         StateFile,    "--dump-ecg",  DumpFile,  "Datapath=" + Data};
        for (const auto& A : S.Args)
            Args.push_back(ReplaceAll(ReplaceAll(A, "<TEMP>", Temp.Path()), "<GOLDEN>", KX_GOLDEN_DIR));
        const TRunResult R = Program.Run(Args);
        EXPECT_EQ(R.ExitCode, 0) << S.Name << "\n" << R.Err;
        std::string Text = "# exit " + std::to_string(R.ExitCode) + "\n# output\n" + R.Out + "# errors\n" + R.Err +
                           "# journal\n" + JournalLines(LogOf(Data + "/KordavexIII/Journals", "J")) +
                           "# state\n" + TProgram::ReadFile(StateFile) + "# dump\n";
        if (S.Dump) Text += DumpHashes(TProgram::ReadFile(DumpFile));
        fs::remove(DumpFile);
        fs::remove(StateFile);
        return ReplaceAll(ReplaceAll(Text, Temp.Path(), "<TEMP>"), KX_GOLDEN_DIR, "<GOLDEN>");
    }
};

TEST_F(DeterminismProgramTest, EveryScenarioGivesTheGoldenDumpJournalAndState) {
    TTempFolder::WriteFile(Temp / "commands.kmc", KMacro);
    const TScenario Scenarios[] = {
        {"sinus", {"--duration", "20000"}},
        {"atrial-fibrillation", {"--duration", "20000", "--command", "@1000:AtrialFibrillation"}},
        {"vf-demo-icd",
         {"--duration", "20000", "--command", "@2000:VentricularFibrillationCoarse", "--command", "@3000:DefiDemo"}},
        {"ddd-demo",
         {"--duration", "10000", "--command", "AVBlockIII", "--command", "SinusRate=90", "--command",
          "@1000:DDDDemo"}},
        {"avb3-virtual-vvi",
         {"--duration", "15000", "--box", "virtual", "--implant", "vvi,rate=70", "--command", "@3000:AVBlockIII"}},
        {"vf-virtual-icd",
         {"--duration", "25000", "--box", "virtual", "--implant", "icd,energy=30,zone=120", "--command",
          "InductionChances=0,0,0,100", "--command", "@12000:VentricularFibrillationCoarse"}},
        {"macro", {"--duration", "3000", "--macro", "<TEMP>/commands.kmc"}},
        {"loaded-state", {"--duration", "10000", "--load-state", "<GOLDEN>/start-state.ini"}},
        // Re-entry circuits carrying waves, their arrivals and their end.
        {"ventricular-tachycardias",
         {"--duration", "20000", "--command", "@2000:RightVentricleTachy", "--command", "@9000:LeftVentricleTachyFast",
          "--command", "@15000:SinusRhythm"}},
        // Premature beats: counted, continuous, immediate, and a coupling interval changed meanwhile.
        {"premature-beats",
         {"--duration", "20000", "--command", "@2000:PAC=3", "--command",
          "@5000:PrematureRightVentricleContinuous=true",
          "--command", "@8000:CouplingInterval=350", "--command", "@10000:PrematureRightVentricleContinuous=false",
          "--command", "@11000:PJC=4", "--command", "@14000:ImmediateLeftPVC=2", "--command", "@16000:ImmediatePAC"}},
        // The clocks the atrium and the ventricles watch: fibrillation that may come back, and the
        // silence events of a long arrest.
        {"recurrence-and-arrest",
         {"--duration", "45000", "--command", "ERAF=true", "--command", "ERVT=true", "--command",
          "@1000:AtrialFibrillation", "--command", "@4000:SinusRhythm", "--command",
          "@5000:VentricularFibrillationCoarse",
          "--command", "@7000:DefiDemo", "--command", "@30000:SinusArrest", "--command", "@32000:AVBlockIIIAsystole"}},
    };
    const bool Write = std::getenv("KX_WRITE_GOLDEN") != nullptr;
    for (const TScenario& S : Scenarios) {
        const std::string Now = Outputs(S);
        const std::string File = std::string(KX_GOLDEN_DIR) + "/" + S.Name + ".txt";
        if (Write) {
            TTempFolder::WriteFile(File, Now);
            continue;
        }
        const std::string Golden = TProgram::ReadFile(File);
        ASSERT_FALSE(Golden.empty()) << "no golden file " << File;
        EXPECT_TRUE(Now == Golden) << S.Name << ": " << FirstDifference(Golden, Now);
    }
    if (Write) GTEST_SKIP() << "golden files written to " << KX_GOLDEN_DIR;
}

} // namespace
