#include "ecg/ECGStorage.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TECGNewValues Record(TKordavexTime T, float V, int AChannel = hcLeadII) {
    TECGNewValues R;
    R.SimulationTime = T;
    R.WaveData[size_t(AChannel)] = V;
    return R;
}

class ECGStorageTest : public ::testing::Test {
protected:
    std::unique_ptr<TECGStorage> S = std::make_unique<TECGStorage>();
    void Fill(TKordavexTime AFrom, TKordavexTime ATo, float AValue = 0.001f) {
        for (TKordavexTime T = AFrom; T <= ATo; ++T) S->PutECG(Record(T, AValue));
    }
};

TEST_F(ECGStorageTest, EmptyUntilTwoRecordsStored) {
    EXPECT_TRUE(S->GetEmpty());
    S->PutECG(Record(100, 1));
    EXPECT_TRUE(S->GetEmpty()) << "oldest and newest are both 100";
    S->PutECG(Record(101, 1));
    EXPECT_FALSE(S->GetEmpty());
    EXPECT_EQ(S->GetMinStorageTime(), 100);
    EXPECT_EQ(S->GetMaxStorageTime(), 101);
}

TEST_F(ECGStorageTest, WithoutADisplayNothingIsKeptAndEveryReadIsEmpty) {
    S->SetNoDisplay();
    S->Initialize();
    Fill(1, 20000, 0.002f);
    EXPECT_TRUE(S->GetEmpty());
    EXPECT_EQ(S->GetMaxStorageTime(), 0);
    std::vector<TECGNewValues> Out;
    S->CopyRecords(0, 20000, Out);
    EXPECT_TRUE(Out.empty());
    TSegment Seg;
    TKordavexTime T = 0;
    EXPECT_FALSE(S->ReadSegment(T, 20000, Seg));
    const auto M = S->GetMinMaxValues(hcLeadII);
    EXPECT_FLOAT_EQ(M.WaveDataMin, 0.0f);
    EXPECT_FLOAT_EQ(M.WaveDataMax, 0.0f);
    S->SetFreeze(true);
    S->SetFreeze(false); // the clear on unfreezing finds no ring
    EXPECT_TRUE(S->GetEmpty());
}

TEST_F(ECGStorageTest, RingWrapsAndOldestAdvancesOneByOne) {
    const TKordavexTime N = TECGStorage::KRingSize;
    Fill(1, N);
    EXPECT_EQ(S->GetMinStorageTime(), 1);
    S->PutECG(Record(N + 1, 0.5f));
    EXPECT_EQ(S->GetMinStorageTime(), 2);
    S->PutECG(Record(N + 2, 0.25f));
    EXPECT_EQ(S->GetMinStorageTime(), 3);
    // The newest records overwrote the slots of the oldest.
    std::vector<TECGNewValues> Out;
    EXPECT_EQ(S->CopyRecords(N + 1, N + 2, Out), N + 1);
    ASSERT_EQ(Out.size(), 2u);
    EXPECT_EQ(Out[0].SimulationTime, N + 1);
    EXPECT_FLOAT_EQ(Out[1].WaveData[hcLeadII], 0.25f);
    EXPECT_EQ(S->CopyRecords(0, 3, Out), 3) << "times 1 and 2 are gone";
    ASSERT_EQ(Out.size(), 1u);
    EXPECT_EQ(Out[0].SimulationTime, 3);
}

TEST_F(ECGStorageTest, MinMaxOverLastTenSecondsAlwaysContainsZero) {
    S->PutECG(Record(1, -0.9f));     // older than 10 s before the newest: ignored
    for (TKordavexTime T = 2; T <= 20001; ++T) S->PutECG(Record(T, 0.0005f));
    S->PutECG(Record(20002, 0.003f));
    S->PutECG(Record(20003, -0.002f, hcLeadI));
    auto One = S->GetMinMaxValues(hcLeadII);
    EXPECT_FLOAT_EQ(One.WaveDataMin, 0.0f);
    EXPECT_FLOAT_EQ(One.WaveDataMax, 0.003f);
    auto All = S->GetMinMaxValues();
    EXPECT_FLOAT_EQ(All.WaveDataMax[hcLeadII], 0.003f);
    EXPECT_FLOAT_EQ(All.WaveDataMin[hcLeadI], -0.002f);
    EXPECT_FLOAT_EQ(All.WaveDataMax[hcLeadI], 0.0f);
    // Derived: sign2 * ch1 + sign1 * ch2 = II - I.
    auto D = S->GetMinMaxValues(hcLeadII, hcLeadI, -1, 1);
    EXPECT_FLOAT_EQ(D.WaveDataMax, 0.003f);
    EXPECT_FLOAT_EQ(D.WaveDataMin, 0.0f);
    auto Bad = S->GetMinMaxValues(99);
    EXPECT_FLOAT_EQ(Bad.WaveDataMax, 0.0f);
}

TEST_F(ECGStorageTest, FreezeKeepsThenUnfreezeDiscards) {
    Fill(1, 50);
    S->SetFreeze(true);
    S->PutECG(Record(51, 1));
    EXPECT_EQ(S->GetMaxStorageTime(), 50) << "frozen storage ignores new records";
    S->SetFreeze(true);
    EXPECT_EQ(S->GetMaxStorageTime(), 50) << "freezing again changes nothing";
    S->SetFreeze(false);
    EXPECT_TRUE(S->GetEmpty());
    EXPECT_EQ(S->GetMaxStorageTime(), 0);
    S->PutECG(Record(60, 1));
    S->PutECG(Record(61, 1));
    EXPECT_EQ(S->GetMinStorageTime(), 60) << "the first record after the clear is the new origin";
}

TEST_F(ECGStorageTest, SegmentsWalkTheRangeOneMillisecondAtATime) {
    for (TKordavexTime T = 10; T <= 20; ++T) S->PutECG(Record(T, float(T)));
    std::vector<std::pair<TKordavexTime, float>> Seen;
    auto E = S->Segments(8, 15);
    while (E.MoveNext()) Seen.emplace_back(E.GetCurrent().TimeFrom, E.GetCurrent().EcgValueTo.WaveData[hcLeadII]);
    EXPECT_TRUE(Seen.empty()) << "a start before the oldest time yields nothing";
    auto E2 = S->Segments(18, 30);
    while (E2.MoveNext()) Seen.emplace_back(E2.GetCurrent().TimeFrom, E2.GetCurrent().EcgValueTo.WaveData[hcLeadII]);
    ASSERT_EQ(Seen.size(), 2u) << "segments end at the newest time";
    EXPECT_EQ(Seen[0], std::make_pair(TKordavexTime(18), 19.0f));
    EXPECT_EQ(Seen[1], std::make_pair(TKordavexTime(19), 20.0f));
    // The storage's own cursor behaves the same.
    TKordavexTime T = 12;
    EXPECT_TRUE(S->MoveNextSegment(T, 13));
    EXPECT_EQ(T, 13);
    EXPECT_EQ(S->GetSegment().TimeFrom, 12);
    EXPECT_FALSE(S->MoveNextSegment(T, 13));
}

TEST_F(ECGStorageTest, WriterAndReadersShareOnlyTheLock) {
    std::atomic<bool> Done{false};
    std::thread Writer([&] {
        for (TKordavexTime T = 1; T <= 20000; ++T) S->PutECG(Record(T, 0.001f * float(T % 7)));
        Done = true;
    });
    std::vector<TECGNewValues> Out;
    while (!Done) {
        TKordavexTime Max = S->GetMaxStorageTime();
        TKordavexTime From = S->CopyRecords(Max - 100, Max, Out);
        for (size_t I = 0; I < Out.size(); ++I) ASSERT_EQ(Out[I].SimulationTime, From + TKordavexTime(I));
    }
    Writer.join();
    EXPECT_EQ(S->GetMaxStorageTime(), 20000);
}

} // namespace
