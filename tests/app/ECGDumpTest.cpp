// The ECG dump file: header, one row per record, values as stored, and clear errors.
#include "app/ECGDump.h"
#include "../core/TempFolder.h"
#include "core/KordavexError.h"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <vector>

namespace {
// std::getline drops a final empty piece, so text that ends in '\n' yields no empty last line;
// that is why the file splits into exactly N + 1 lines.
std::vector<std::string> Split(const std::string& S, char D) {
    std::vector<std::string> R;
    std::stringstream In(S);
    for (std::string Item; std::getline(In, Item, D);)
        R.push_back(Item);
    return R;
}
// Channel C holds C * 0.000123 * (T % 7) - 0.0001, so the values repeat every 7 ms and include
// negatives; for T = 3 and C = 2 that is 0.000638. Two channels are forced to +0 and -0, and pace
// is active when T is a multiple of 5.
TECGNewValues Record(TKordavexTime T) {
    TECGNewValues R;
    R.SimulationTime = T;
    for (int C = 0; C < KHWChannelCount; ++C)
        R.WaveData[size_t(C)] = float(C) * 0.000123f * float(T % 7) - 0.0001f;
    R.WaveData[15] = 0.0f;
    R.WaveData[16] = -0.0f;
    R.Pace.Active = T % 5 == 0;
    return R;
}
} // namespace

TEST(ECGDumpTest, HeaderNamesTimeNineteenChannelsAndPace) {
    EXPECT_EQ(TECGDumpWriter::Header(),
              "t,c0,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12,c13,c14,c15,c16,c17,c18,pace\n");
}

// Each cell is read back with from_chars and compared exactly with the float in the record, so the
// writer has to print enough digits to round-trip. Only RecordStored adds rows: the RecordForBox
// call leaves Rows() at N.
TEST(ECGDumpTest, RowsReadBackToTheStoredValues) {
    TTempFolder Temp;
    const std::string File = Temp / "ecg.csv";
    const int N = 30000; // several buffers
    {
        TECGDumpWriter W(File);
        for (int T = 1; T <= N; ++T)
            W.RecordStored(Record(T));
        W.RecordForBox(Record(1)); // not part of the dump
        W.Close();
        EXPECT_EQ(W.Rows(), N);
    }
    const auto Lines = Split(TTempFolder::ReadFile(File), '\n');
    ASSERT_EQ(Lines.size(), size_t(N + 1));
    EXPECT_EQ(Lines[0] + "\n", TECGDumpWriter::Header());
    for (int T = 1; T <= N; ++T) {
        const auto Cells = Split(Lines[size_t(T)], ',');
        ASSERT_EQ(Cells.size(), 21u) << T;
        EXPECT_EQ(Cells[0], std::to_string(T));
        const TECGNewValues R = Record(T);
        for (int C = 0; C < KHWChannelCount; ++C) {
            float V = 1;
            const std::string& S = Cells[size_t(C + 1)];
            std::from_chars(S.data(), S.data() + S.size(), V);
            EXPECT_EQ(V, R.WaveData[size_t(C)]) << "t " << T << " c" << C << " " << S;
        }
        EXPECT_EQ(Cells[16], "0") << "negative zero is written as 0";
        EXPECT_EQ(Cells[20], R.Pace.Active ? "1" : "0");
    }
}

TEST(ECGDumpTest, AFileThatCannotBeCreatedIsAClearError) {
    TTempFolder Temp;
    try {
        TECGDumpWriter W(Temp / "no-such-folder/ecg.csv");
        FAIL() << "created a file in a missing folder";
    } catch (const EKordavexError& E) {
        EXPECT_NE(std::string(E.what()).find("Cannot create the ECG dump file"), std::string::npos)
            << E.what();
        EXPECT_NE(std::string(E.what()).find("no-such-folder/ecg.csv"), std::string::npos);
    }
}

// /dev/full opens but fails every write; the failure has to surface from Close rather than from
// RecordStored.
TEST(ECGDumpTest, AFailedWriteIsReportedAtClose) {
    // A full device: every write fails.
    TECGDumpWriter W("/dev/full");
    for (int T = 1; T <= 20000; ++T)
        W.RecordStored(Record(T));
    EXPECT_THROW(W.Close(), EKordavexError);
}
