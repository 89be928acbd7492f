// Whole-program runs of recordings: --record in a headless run, --rec-info, and the export to
// EDF+ (read back with EDFlib) and to the CSV of --dump-ecg; damaged and hostile files.
#include "../core/TempFolder.h"
#include "../ecg/EdfReadBack.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder; Program runs inside it with the environment from
// OwnMachineEnv, and Data is handed to runs as the "Datapath=" argument.
class RecordProgramTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    TProgram Program{Temp.Path()};
    std::string Data = Temp / "data";

    void SetUp() override {
        // Journal() reads its log from Journals under this folder, so the folder is created before
        // any run.
        fs::create_directories(Data + "/KordavexIII");
        Program.Env = OwnMachineEnv(Temp.Path());
    }
    std::string Journal() const { return LogOf(Data + "/KordavexIII/Journals", "J"); }
    static bool Has(const std::string& AText, const std::string& APart) {
        return AText.find(APart) != std::string::npos;
    }
};

// The rows of a --dump-ecg file as numbers (time, 19 channels in V, pace).
std::vector<std::vector<double>> CsvRows(const std::string& AText) {
    std::vector<std::vector<double>> Rows;
    std::istringstream In(AText);
    std::string Line;
    std::getline(In, Line); // header
    while (std::getline(In, Line)) {
        std::vector<double> Row;
        // The bound P <= Line.size() reads one more field after a trailing comma, so "1,2," gives
        // 1, 2 and 0; an empty line gives a single 0.
        for (size_t P = 0; P <= Line.size();) {
            size_t E = Line.find(',', P);
            if (E == std::string::npos) E = Line.size();
            // A field that from_chars cannot parse leaves V at 0, and the error is ignored.
            double V = 0;
            std::from_chars(Line.data() + P, Line.data() + E, V);
            Row.push_back(V);
            P = E + 1;
        }
        Rows.push_back(Row);
    }
    return Rows;
}

// The acceptance run: a minute recorded at full speed, exported, read back as 19 signals of
// 60 000 samples that match the dump of the same run.
TEST_F(RecordProgramTest, ARecordedRunReadsBackAndExportsToEdfAndCsv) {
    const std::string Rec = Temp / "run.rec", Dump = Temp / "dump.csv", Edf = Temp / "run.edf",
                      Csv = Temp / "run.csv";
    auto R = Program.Run({"--headless", "--speed", "max", "--duration", "60000", "--seed", "7", "--record",
                          Rec, "--dump-ecg", Dump, "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    // A 128-byte header plus one 96-byte record per simulated millisecond gives 128 + 60000 × 96 =
    // 5 760 128 bytes, which is also the end of records that --rec-info reports below.
    EXPECT_EQ(fs::file_size(Rec), 128u + 60000u * 96u);
    EXPECT_TRUE(Has(Journal(), "ECG recording stopped: 60000 records written to " + Rec));

    auto Info = Program.Run({"--rec-info", Rec});
    ASSERT_EQ(Info.ExitCode, 0) << Info.Err;
    EXPECT_EQ(Info.Err, "");
    // Record times start at 1 ms, so the last of 60 000 records is at 60000 ms.
    for (const char* Line : {"Identification: Kord\n", "Version: 3.1\n", "Start of records: 128\n",
                             "End of records: 5760128\n", "Records: 60000 (from the header)\n",
                             "First simulated time: 1 ms\n", "Last simulated time: 60000 ms\n"})
        EXPECT_TRUE(Has(Info.Out, Line)) << Line << Info.Out;

    auto ToEdf = Program.Run({"--export", Rec, "--to", Edf});
    ASSERT_EQ(ToEdf.ExitCode, 0) << ToEdf.Err;
    TEdfReadBack Back(Edf);
    ASSERT_EQ(Back.Error, "");
    EXPECT_EQ(Back.FileType, EDFLIB_FILETYPE_EDFPLUS);
    ASSERT_EQ(Back.Signals, 19);
    const std::vector<std::string> Labels = {
        "RV coil",    "SVC coil",   "A tip",      "A ring",     "RV tip",    "RV ring", "LV tip",
        "LV ring 2",  "LV ring 3",  "LV ring 4",  "III",        "II",        "I",       "Channel 13",
        "Channel 14", "Channel 15", "Channel 16", "Channel 17", "Channel 18"};
    EXPECT_EQ(Back.Labels, Labels);
    const auto Rows = CsvRows(TProgram::ReadFile(Dump));
    ASSERT_EQ(Rows.size(), 60000u);
    bool AnyWave = false;
    for (int C = 0; C < 19; ++C) {
        ASSERT_EQ(Back.Samples[size_t(C)].size(), 60000u) << C;
        EXPECT_EQ(Back.Dimensions[size_t(C)], "mV");
        // One step of the 16-bit digital range is the physical range divided by 65535; each EDF
        // sample must match the dump within that step.
        const double Resolution = (Back.PhysMax[size_t(C)] - Back.PhysMin[size_t(C)]) / 65535.0;
        for (size_t I = 0; I < 60000; ++I) {
            // Column 0 of the dump is time, so channel C sits in column C + 1. The dump is in
            // volts and the EDF is in mV, hence the factor of 1000.
            const double Want = Rows[I][size_t(C) + 1] * 1000.0;
            AnyWave = AnyWave || Want != 0.0;
            ASSERT_NEAR(Back.Samples[size_t(C)][I], Want, Resolution) << Labels[size_t(C)] << " sample " << I;
        }
    }
    EXPECT_TRUE(AnyWave) << "the run has an ECG";
    ASSERT_FALSE(Back.Annotations.empty());
    // The first annotation has onset 0 and names the simulated time of the first record.
    EXPECT_EQ(Back.Annotations[0], std::make_pair(0LL, std::string("Simulated time 1 ms")));

    auto ToCsv = Program.Run({"--export", Rec, "--to", Csv});
    ASSERT_EQ(ToCsv.ExitCode, 0) << ToCsv.Err;
    // Exporting to a .csv target must give the same bytes as --dump-ecg of the original run.
    EXPECT_EQ(TProgram::ReadFile(Csv), TProgram::ReadFile(Dump)) << "the export writes the dump's CSV";

    // What a crash leaves: no end pointer in the header, and a record cut in half.
    std::string Crashed = TProgram::ReadFile(Rec);
    // This zeroes header bytes 104 to 119, which hold the end pointer according to the comment
    // above.
    std::memset(Crashed.data() + 104, 0, 16);
    // Cutting 50 bytes leaves (5 760 128 − 50 − 128) / 96 = 59 999.48 records, so 59 999 whole
    // records remain and 46 bytes of a cut one follow them.
    Crashed.resize(Crashed.size() - 50);
    TTempFolder::WriteFile(Temp / "crashed.rec", Crashed);
    auto Mended = Program.Run({"--rec-info", Temp / "crashed.rec"});
    ASSERT_EQ(Mended.ExitCode, 0) << Mended.Err;
    EXPECT_TRUE(Has(Mended.Out, "Records: 59999 (from the file length)\n")) << Mended.Out;
    EXPECT_TRUE(Has(Mended.Err, "The header has no end of records (the recording did not stop)."))
        << Mended.Err;
    EXPECT_TRUE(Has(Mended.Err, "59999 records taken from the file length.")) << Mended.Err;
    auto MendedEdf = Program.Run({"--export", Temp / "crashed.rec", "--to", Temp / "crashed.edf"});
    ASSERT_EQ(MendedEdf.ExitCode, 0) << MendedEdf.Err;
    // With 59 999 records, channel 12 ("I") still has 60 000 samples, so the export pads the
    // incomplete last second.
    EXPECT_EQ(TEdfReadBack(Temp / "crashed.edf").Samples[12].size(), 60000u) << "the last second filled up";
}

// At full speed the loop outruns the disk writer many times over the hand-over ring's length
// (65 536 records); the run waits for the writer rather than losing records.
TEST_F(RecordProgramTest, ARunAtFullSpeedRecordsEveryMillisecond) {
    const std::string Rec = Temp / "fast.rec";
    // 400 000 ms gives 400 000 records, about six times the 65 536-record ring.
    auto R = Program.Run(
        {"--headless", "--speed", "max", "--duration", "400000", "--seed", "7", "--record", Rec, "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Err, "") << "no lost records";
    // 128 + 400 000 × 96 = 38 400 128 bytes, so no record is missing.
    EXPECT_EQ(fs::file_size(Rec), 128u + 400000u * 96u);
    auto Info = Program.Run({"--rec-info", Rec});
    ASSERT_EQ(Info.ExitCode, 0) << Info.Err;
    EXPECT_TRUE(Has(Info.Out, "Records: 400000 (from the header)\n")) << Info.Out;
    EXPECT_TRUE(Has(Info.Out, "Last simulated time: 400000 ms\n")) << Info.Out;
}

TEST_F(RecordProgramTest, BadFilesAndArgumentsAreClearErrors) {
    // 4000 bytes is longer than the 128-byte header, so a rejection here comes from the content
    // and not from the file being too short.
    TTempFolder::WriteFile(Temp / "garbage.rec", std::string(4000, 'z'));
    struct TCase {
        std::vector<std::string> Args;
        int ExitCode;
        std::string Err;
    };
    // Files that cannot be read or created end with exit code 1, and wrong argument combinations
    // end with 2; each expected message only needs to appear somewhere in stderr.
    const TCase Cases[] = {
        {{"--rec-info", Temp / "garbage.rec"}, 1, "Not an ECG recording"},
        {{"--rec-info", Temp / "missing.rec"},
         1,
         "Cannot open the recording \"" + (Temp / "missing.rec") + "\""},
        {{"--export", Temp / "garbage.rec", "--to", Temp / "x.edf"}, 1, "Not an ECG recording"},
        {{"--export", Temp / "garbage.rec", "--to", Temp / "x.txt"}, 2, "--to needs a file ending in .edf"},
        {{"--export", Temp / "garbage.rec"}, 2, "--export needs --to"},
        {{"--to", Temp / "x.edf"}, 2, "--to belongs to --export"},
        {{"--record", Temp / "x.rec", "--duration", "10"}, 2, "--record needs --headless"},
        {{"--headless", "--duration", "10", "--record", Temp / "missing/x.rec", "Datapath=" + Data},
         1,
         "Cannot create the recording file \"" + (Temp / "missing/x.rec") + "\""},
    };
    for (const auto& C : Cases) {
        auto R = Program.Run(C.Args);
        EXPECT_EQ(R.ExitCode, C.ExitCode) << C.Args[0] << " " << R.Err;
        EXPECT_TRUE(Has(R.Err, C.Err)) << R.Err;
    }
    // None of the failed exports may leave an output file behind.
    EXPECT_FALSE(fs::exists(Temp / "x.edf"));

    // The suffix of --to in any letter case; a FIFO or a device is refused at once wherever a
    // recording is read or written (a blocking open would hang until killed).
    const std::string Fifo = Temp / "x.fifo";
    // A named pipe with no writer; a blocking open on it for reading would never return.
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    // With the garbage input, x.CSV and x.Edf fail with the recording error (exit 1) rather than
    // the suffix error (exit 2), which shows the suffix was accepted regardless of letter case.
    const TCase More[] = {
        {{"--export", Temp / "garbage.rec", "--to", Temp / "x.CSV"}, 1, "Not an ECG recording"},
        {{"--export", Temp / "garbage.rec", "--to", Temp / "x.Edf"}, 1, "Not an ECG recording"},
        {{"--rec-info", Fifo}, 1, "Cannot open the recording \"" + Fifo + "\": not a regular file"},
        {{"--rec-info", "/dev/zero"}, 1, "Cannot open the recording \"/dev/zero\": not a regular file"},
        {{"--export", Fifo, "--to", Temp / "y.csv"}, 1, "not a regular file"},
        {{"--headless", "--duration", "10", "--record", Fifo, "Datapath=" + Data},
         1,
         "Cannot create the recording file \"" + Fifo + "\": not a regular file"},
    };
    for (const auto& C : More) {
        // Start and Wait with a 30-second limit, so a hanging open fails the case instead of
        // stalling the whole suite.
        auto R = Program.Wait(Program.Start(C.Args), std::chrono::seconds(30));
        EXPECT_EQ(R.ExitCode, C.ExitCode) << C.Args[0] << " " << C.Args[1] << " " << R.Err;
        EXPECT_TRUE(Has(R.Err, C.Err)) << R.Err;
    }
}

} // namespace
