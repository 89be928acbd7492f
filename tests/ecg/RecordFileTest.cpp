// The ECG recorder on the running container: file layout, start/stop and the dialog, exclusive
// files, the hand-over ring when the writer falls behind, the reader's header mend and its
// answers to hostile files, and the EDF+ export read back with EDFlib.
#include "ecg/RecordFile.h"
#include "ContainerFixture.h"
#include "EdfReadBack.h"
#include "core/HeartModelMessages.h"
#include "core/KordavexError.h"
#include "core/MainThread.h"
#include "core/Subject.h"
#include "ecg/EdfExport.h"
#include "ecg/RecordReader.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace {

// Copies at most sizeof H bytes, so a short file fails the expectation but cannot overrun the
// header.
THeader3 HeaderOf(const std::string& AFile) {
    THeader3 H;
    const std::string Bytes = TTempFolder::ReadFile(AFile);
    EXPECT_GE(Bytes.size(), sizeof H);
    std::memcpy(&H, Bytes.data(), std::min(Bytes.size(), sizeof H));
    return H;
}

// Compares the time, the wave data and the three pace fields. Other fields of a record are not
// compared.
bool SameRecord(const TECGNewValues& A, const TECGNewValues& B) {
    return A.SimulationTime == B.SimulationTime && A.WaveData == B.WaveData &&
           A.Pace.PaceOriginTypes == B.Pace.PaceOriginTypes && A.Pace.Bipolar == B.Pace.Bipolar &&
           A.Pace.Active == B.Pace.Active;
}

// Builds a deterministic record for time T: channel C holds (C + 1) * 0.0001 * (T % 13). For
// example, T = 14 gives 0.0001 on channel 0, and T = 13 gives all zeros.
TECGNewValues Record(TKordavexTime T) {
    TECGNewValues R;
    R.SimulationTime = T;
    for (int C = 0; C < KHWChannelCount; ++C)
        R.WaveData[size_t(C)] = float(C + 1) * 0.0001f * float(T % 13);
    return R;
}

// A file of AHeader followed by ARecords records and AExtra bytes.
std::string MakeRecording(const THeader3& AHeader, int ARecords, int AExtra = 0) {
    std::string S(reinterpret_cast<const char*>(&AHeader), sizeof AHeader);
    for (int I = 1; I <= ARecords; ++I) {
        uint8_t B[KRecordSize];
        EncodeRecord(Record(I), B);
        S.append(reinterpret_cast<const char*>(B), sizeof B);
    }
    // AExtra 'x' bytes after the records act as a record cut short.
    S.append(size_t(AExtra), 'x');
    return S;
}

THeader3 FinishedHeader(int ARecords) {
    THeader3 H = NewHeader3();
    // Both pointers sit at the end of the records, as a stopped recording leaves them. For
    // example, 3 records give 128 + 3 * 96 = 416.
    H.DescriptionPtr = H.AnnotationPtr = KRecordHeaderSize + ARecords * KRecordSize;
    return H;
}

} // namespace

class RecordFileTest : public TContainerFixture {
protected:
    void SetUp() override {
        TContainerFixture::SetUp();
        Recorder = std::dynamic_pointer_cast<TRecordFile>(TKordavexFactory::GetInterface<IRecordFile>());
        ASSERT_TRUE(Recorder);
        // The observer is attached before any test starts a recording and detached before the
        // recorder is released.
        Recorder->GetRecordFileEvent()->Attach(Messages);
    }
    void TearDown() override {
        Recorder->GetRecordFileEvent()->Detach(Messages);
        Recorder.reset();
        TContainerFixture::TearDown();
    }
    // Flushes the journal and returns the text of the first file in the Journals folder whose name
    // starts with "J", or an empty text if there is none.
    std::string JournalText() {
        auto L = std::dynamic_pointer_cast<TBasisJournal>(TKordavexFactory::GetInterface<IJournal>());
        EXPECT_TRUE(L && L->Flush());
        for (auto& E : std::filesystem::directory_iterator(Temp.Path() + "/KordavexIII/Journals"))
            if (E.path().filename().string().starts_with("J"))
                return TTempFolder::ReadFile(E.path().string());
        return {};
    }

    std::shared_ptr<TRecordFile> Recorder;
    std::vector<int> States;
    std::shared_ptr<IObserver> Messages =
        std::make_shared<TObserverFunc>([this](const TGUID& K, const TMessagePtr& M) {
            if (K == nkRecordFileState)
                States.push_back(std::dynamic_pointer_cast<const IDataInterface<int>>(M)->GetData());
        });
};

TEST_F(RecordFileTest, AStopAtOnceLeavesTheBareHeader) {
    const std::string File = Temp / "empty.rec";
    Recorder->StartFile(File);
    EXPECT_TRUE(Recorder->GetRecording());
    Recorder->Stop();
    EXPECT_FALSE(Recorder->GetRecording());
    MainThreadDispatcher()->ProcessPending();
    // 1 on start, then 0 on stop.
    EXPECT_EQ(States, (std::vector<int>{1, 0}));

    const std::string Bytes = TTempFolder::ReadFile(File);
    ASSERT_EQ(Bytes.size(), 128u);
    // The "Kord" tag is followed by 60 zero bytes. The version is 3.1, the times are 0, and all
    // three pointers are 128: no records.
    EXPECT_EQ(Bytes.substr(0, 4), "Kord");
    EXPECT_EQ(Bytes.substr(4, 60), std::string(60, '\0'));
    const THeader3 H = HeaderOf(File);
    EXPECT_EQ(H.VersionL, 1u);
    EXPECT_EQ(H.VersionH, 3u);
    EXPECT_EQ(H.CreationTime, 0.0);
    EXPECT_EQ(H.StartTime, 0);
    EXPECT_EQ(H.StopTime, 0);
    EXPECT_EQ(H.StartPtr, 128);
    EXPECT_EQ(H.DescriptionPtr, 128);
    EXPECT_EQ(H.AnnotationPtr, 128);
    EXPECT_EQ(H.Dummy1, 0);
    EXPECT_EQ(TRecordFileReader(File).Info().Count, 0);
}

// One simulated second of a known scenario (waves, paces) is 96 000 bytes of records equal to
// what the container built, and the EDF+ export of it reads back with EDFlib.
TEST_F(RecordFileTest, ASecondOfTheEngineReadsBackRecordByRecordAndExportsToEdf) {
    const std::string File = Temp / "scenario.rec";
    // Running to ms 20 first makes the recording start mid-run. First is the first ms it records.
    RunUntil(20);
    Recorder->StartFile(File);
    const TKordavexTime First = Now() + 1;
    ASSERT_TRUE(Start(ltECGI, 26));
    ASSERT_TRUE(Start(ltECGII, 73, 150));
    ASSERT_TRUE(Start(ltAtrialTip, 0, 10));
    ASSERT_TRUE(Start(ltVentricularRightTip, 7, 120));
    std::vector<TKordavexTime> PaceTimes;
    // Three paces: origin 2 at +100 (bipolar) and at +999 (hardware), and origin 1 at +480.
    for (TKordavexTime T : {First + 100, First + 480, First + 999}) {
        RunUntil(T - 1);
        Container->Pace(T == First + 480 ? 1 : 2, T == First + 999 ? psHardware : psSoftware,
                        T == First + 100);
        PaceTimes.push_back(T);
    }
    RunUntil(First + 999);
    Recorder->Stop();
    RunUntil(Now() + 50); // records after the stop are not recorded

    // 1000 records of 96 bytes follow the 128-byte header.
    EXPECT_EQ(std::filesystem::file_size(File), 128u + 96000u);
    EXPECT_EQ(HeaderOf(File).DescriptionPtr, 128 + 96000);
    TRecordFileReader Reader(File);
    EXPECT_TRUE(Reader.Info().Warnings.empty());
    ASSERT_EQ(Reader.Info().Count, 1000);
    std::vector<TECGNewValues> Read;
    ASSERT_EQ(Reader.Read(0, 2000, Read), 1000u);
    // The container log starts before the recording, so the test finds the record at First to line
    // the two up.
    size_t Start = 0;
    while (Log->Stored[Start].SimulationTime != First)
        ++Start;
    bool AnyWave = false;
    for (size_t I = 0; I < 1000; ++I) {
        ASSERT_TRUE(SameRecord(Read[I], Log->Stored[Start + I])) << "record " << I;
        AnyWave = AnyWave || Read[I].WaveData[hcLeadI] != 0.0f;
    }
    EXPECT_TRUE(AnyWave);
    EXPECT_EQ(Read[100].Pace.Origin(2), psSoftware);
    EXPECT_TRUE(Read[100].Pace.Bipolar);
    EXPECT_NE(JournalText().find("ECG recording stopped: 1000 records written to " + File),
              std::string::npos);

    const std::string Edf = Temp / "scenario.edf";
    const TEdfExportResult R = ExportRecordingToEdf(Reader, Edf);
    EXPECT_EQ(R.Samples, 1000);
    TEdfReadBack Back(Edf);
    ASSERT_EQ(Back.Error, "");
    EXPECT_EQ(Back.FileType, EDFLIB_FILETYPE_EDFPLUS);
    ASSERT_EQ(Back.Signals, 19);
    EXPECT_EQ(Back.DataRecordDuration, 10000000); // one second
    for (int C = 0; C < 19; ++C) {
        EXPECT_EQ(Back.Labels[size_t(C)], KHWChannelLabels[size_t(C)]);
        EXPECT_EQ(Back.Dimensions[size_t(C)], "mV");
        EXPECT_EQ(Back.SamplesPerRecord[size_t(C)], 1000) << "1000 Hz";
        ASSERT_EQ(Back.Samples[size_t(C)].size(), 1000u);
        EXPECT_NEAR(Back.PhysMin[size_t(C)], -Back.PhysMax[size_t(C)], 1e-4);
        // One step of the 16-bit digital range; each sample must match within one step.
        const double Resolution = (Back.PhysMax[size_t(C)] - Back.PhysMin[size_t(C)]) / 65535.0;
        for (size_t I = 0; I < 1000; ++I) {
            // The export writes each stored value times 1000.
            const double Want = double(Read[I].WaveData[size_t(C)]) * 1000.0;
            ASSERT_LE(std::fabs(Want), Back.PhysMax[size_t(C)]) << C;
            ASSERT_NEAR(Back.Samples[size_t(C)][I], Want, Resolution) << "channel " << C << " sample " << I;
        }
    }
    std::vector<std::pair<long long, std::string>> Paces;
    // Only pace annotations are compared here. The first annotation, checked below, names the
    // simulated start time.
    for (const auto& A : Back.Annotations)
        if (A.second.starts_with("Pace")) Paces.push_back(A);
    const std::vector<std::pair<long long, std::string>> Want = {
        {100, "Pace RV software bipolar"}, {480, "Pace A software"}, {999, "Pace RV hardware"}};
    EXPECT_EQ(Paces, Want);
    ASSERT_FALSE(Back.Annotations.empty());
    EXPECT_EQ(Back.Annotations[0], std::make_pair(0LL, "Simulated time " + std::to_string(First) + " ms"));
}

TEST_F(RecordFileTest, TheDialogDecidesAndACancelPublishesNothing) {
    // The dialog returns Answer. An empty answer cancels: no recording starts, and there is no
    // state message and no notification.
    std::vector<TSaveFileRequest> Asked;
    std::string Answer;
    Recorder->SetSaveFileDialog([&](const TSaveFileRequest& R) {
        Asked.push_back(R);
        return Answer;
    });
    Recorder->Start();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Title, "Record ECG");
    EXPECT_EQ(Asked[0].Filter, "Recorder files|*.rec|All files|*.*");
    EXPECT_EQ(Asked[0].DefaultExt, "REC");
    EXPECT_EQ(Asked[0].FileName, "");
    EXPECT_TRUE(Asked[0].PromptOverwrite);
    EXPECT_EQ(Asked[0].Folder, TFolders::RecordsFolder());
    EXPECT_TRUE(std::filesystem::is_directory(Asked[0].Folder)) << "the Records folder is made";
    EXPECT_FALSE(Recorder->GetRecording());
    MainThreadDispatcher()->ProcessPending();
    EXPECT_TRUE(States.empty());
    EXPECT_EQ(Recorder->GetRecordFileEvent()->GetNotifiedCount(), 0);

    // Given a path, the same callback starts a recording, and 10 ms give 10 records of 96 bytes.
    Answer = Asked[0].Folder + "/chosen.rec";
    Recorder->StartStop();
    EXPECT_TRUE(Recorder->GetRecording());
    RunUntil(Now() + 10);
    Recorder->StartStop();
    EXPECT_FALSE(Recorder->GetRecording());
    MainThreadDispatcher()->ProcessPending();
    EXPECT_EQ(States, (std::vector<int>{1, 0}));
    EXPECT_EQ(std::filesystem::file_size(Answer), 128u + 10 * 96u);
}

TEST_F(RecordFileTest, AFileIsWrittenByOneRecorderAtATimeAndBadFilesAreClearErrors) {
    const std::string File = Temp / "one.rec";
    Recorder->StartFile(File);
    RunUntil(Now() + 5);
    // A second recorder with a ring of 16 tries to open the file the first one is writing.
    TRecordFile Second(16);
    try {
        Second.StartFile(File);
        FAIL() << "a second recorder took the file";
    } catch (const EKordavexError& E) {
        EXPECT_NE(std::string(E.what()).find("another recorder is writing it"), std::string::npos)
            << E.what();
    }
    // A recorder that is already recording refuses a second file.
    EXPECT_THROW(Recorder->StartFile(Temp / "other.rec"), EKordavexError) << "one file per recorder";
    RunUntil(Now() + 5);
    Recorder->Stop();
    // After two 5 ms runs, the first file holds 10 records.
    EXPECT_EQ(TRecordFileReader(File).Info().Count, 10) << "the first recording is whole";

    try {
        // The target folder does not exist. The error quotes the path, and the recorder stays
        // idle.
        Second.StartFile(Temp / "missing/one.rec");
        FAIL();
    } catch (const EKordavexError& E) {
        EXPECT_NE(
            std::string(E.what()).find("Cannot create the recording file \"" + (Temp / "missing/one.rec")),
            std::string::npos)
            << E.what();
    }
    EXPECT_FALSE(Second.GetRecording());
}

// The loop never waits for the writer: with the writer held, the ring keeps what fits and
// every further record is counted lost and journalled.
TEST_F(RecordFileTest, AFullRingLosesRecordsWithoutStoppingTheLoop) {
    // A ring of 16 records. The gate holds the writer thread until Open is set, so nothing leaves
    // the ring meanwhile.
    TRecordFile Small(16);
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = false;
    Small.SetWriterGate([&] {
        std::unique_lock L(Lock);
        Changed.wait(L, [&] { return Open; });
    });
    const std::string File = Temp / "lossy.rec";
    Small.StartFile(File);
    for (int T = 1; T <= 100; ++T)
        Small.PutECG(Record(T));
    // 100 pushes into 16 slots: the first 16 are kept and 84 are lost.
    EXPECT_EQ(Small.GetStatistics().Lost, 84);
    {
        // Open is set under the lock and then notified, so the waiting writer sees the change.
        std::lock_guard L(Lock);
        Open = true;
    }
    Changed.notify_all();
    Small.Stop();
    const TRecordFileStatistics S = Small.GetStatistics();
    EXPECT_EQ(S.Written, 16);
    EXPECT_EQ(S.Lost, 84);
    EXPECT_EQ(S.Error, "");
    TRecordFileReader Reader(File);
    std::vector<TECGNewValues> Read;
    ASSERT_EQ(Reader.Read(0, 100, Read), 16u);
    for (int I = 0; I < 16; ++I)
        EXPECT_TRUE(SameRecord(Read[size_t(I)], Record(I + 1))) << I;
    const std::string Journal = JournalText();
    EXPECT_NE(Journal.find("ECG recorder: 84 records lost so far"), std::string::npos) << Journal;
    EXPECT_NE(Journal.find("ECG recording: 84 records lost"), std::string::npos);

    // The export marks where records are missing.
    Small.SetWriterGate(nullptr);
    // With the gate removed the writer runs freely. Times 1, 2, 3, 10, 11, 4 leave a gap after 3
    // and then step back to 4.
    Small.StartFile(File);
    for (int T : {1, 2, 3, 10, 11, 4})
        Small.PutECG(Record(T));
    Small.Stop();
    TRecordFileReader Gappy(File);
    ExportRecordingToEdf(Gappy, Temp / "gappy.edf");
    TEdfReadBack Back(Temp / "gappy.edf");
    ASSERT_EQ(Back.Error, "");
    const std::vector<std::pair<long long, std::string>> Want = {{0, "Simulated time 1 ms"},
                                                                 {3, "Records missing before 10 ms"},
                                                                 {5, "Simulated time restarts at 4 ms"},
                                                                 {6, "End of recording"}};
    // Annotation times are record positions: the gap before 10 is at position 3, the restart at
    // position 5, and the end at position 6.
    EXPECT_EQ(Back.Annotations, Want);
}

// The loop hands records over without a lock: recordings started and stopped while another
// thread pushes all the time stay whole, in order, and count what they wrote (the thread
// sanitizer run watches the hand-over).
TEST_F(RecordFileTest, StartsAndStopsWhileTheLoopPushesKeepEachFileWhole) {
    // A ring of 64. The loop thread pushes increasing times without pause while the main thread
    // starts and stops five recordings.
    TRecordFile Busy(64);
    std::atomic<bool> Quit{false};
    std::atomic<int64_t> Pushed{0};
    std::thread Loop([&] {
        for (TKordavexTime T = 1; !Quit.load(); ++T) {
            Busy.PutECG(Record(T));
            Pushed.store(T);
        }
    });
    for (int K = 0; K < 5; ++K) {
        const std::string File = Temp / ("busy" + std::to_string(K) + ".rec");
        Busy.StartFile(File);
        const int64_t From = Pushed.load();
        // Each recording lasts for at least 500 of the loop's pushes.
        while (Pushed.load() < From + 500)
            std::this_thread::yield();
        Busy.Stop();
        const TRecordFileStatistics S = Busy.GetStatistics();
        EXPECT_EQ(S.Error, "");
        TRecordFileReader Reader(File);
        EXPECT_EQ(Reader.Info().Count, S.Written) << K;
        EXPECT_TRUE(Reader.Info().Warnings.empty()) << K;
        TKordavexTime Last = 0;
        int64_t Count = 0;
        // Times must rise strictly and each record must equal Record(its time), so a torn or
        // reordered record fails.
        Reader.ForEach([&](const TECGNewValues& R) {
            EXPECT_GT(R.SimulationTime, Last);
            EXPECT_TRUE(SameRecord(R, Record(R.SimulationTime)));
            Last = R.SimulationTime;
            ++Count;
        });
        EXPECT_EQ(Count, S.Written) << K;
        // Each recording must have seen at least one record, written or lost.
        EXPECT_GT(S.Written + S.Lost, 0) << K;
    }
    // The loop is stopped only after all five recordings.
    Quit.store(true);
    Loop.join();
}

// What a crash leaves: the header of the start, without an end pointer; the records count by
// the file length, and the reader says so.
TEST_F(RecordFileTest, ARecordingThatNeverStoppedReadsByItsLength) {
    const std::string File = Temp / "crash.rec";
    // The copy is taken while recording is still going on, the way a crash would leave the file.
    Recorder->StartFile(File);
    RunUntil(Now() + 250);
    // The writer runs on its own thread, so the test waits until 250 records are on disk before
    // copying.
    while (Recorder->GetStatistics().Written < 250)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string Copy = Temp / "crash-copy.rec";
    std::filesystem::copy_file(File, Copy);
    Recorder->Stop();

    // The copy's header has no end of records.
    EXPECT_EQ(HeaderOf(Copy).DescriptionPtr, 0);
    TRecordFileReader Reader(Copy);
    EXPECT_EQ(Reader.Info().Count, 250);
    EXPECT_TRUE(Reader.Info().CountFromLength);
    ASSERT_EQ(Reader.Info().Warnings.size(), 2u);
    EXPECT_EQ(Reader.Info().Warnings[0], "The header has no end of records (the recording did not stop).");
    EXPECT_EQ(Reader.Info().Warnings[1], "250 records taken from the file length.");
    // The copy must read the same 250 records as the finished file.
    std::vector<TECGNewValues> A, B;
    TRecordFileReader Finished(File);
    Reader.Read(0, 250, A);
    Finished.Read(0, 250, B);
    for (size_t I = 0; I < 250; ++I)
        ASSERT_TRUE(SameRecord(A[I], B[I])) << I;
}

// Files the reader mends (with warnings) or refuses (with a clear error); it never crashes.
TEST(RecordReaderTest, HostileAndDamagedFiles) {
    TTempFolder Temp;
    // A valid header for 3 records; each case changes one of its fields.
    THeader3 Bad = FinishedHeader(3);
    auto With = [](THeader3 H, auto AChange) {
        AChange(H);
        return H;
    };
    struct TCase {
        const char* Name;
        std::string Bytes;
        int64_t Count;        // -1: refused
        const char* Expected; // error, or the first warning ("" none)
    };
    // All fields are zero, as they are before the header is first written.
    const THeader3 Zero{};
    // Refused cases: too short, not a recording, an unsupported version, a start pointer outside
    // the file or inside the header, and an end pointer before the start or off a record boundary.
    // Mended cases: an end pointer beyond the file (96 << 50 is a whole number of records), a cut
    // record, an end pointer short of the records (3 written, 1 counted, 288 - 96 = 192 extra
    // bytes after 224), and a zero header.
    const TCase Cases[] = {
        {"finished", MakeRecording(FinishedHeader(3), 3), 3, ""},
        {"empty file", "", -1, "too short to be an ECG recording: 0 bytes"},
        {"half a header", std::string(50, 'K'), -1, "too short to be an ECG recording: 50 bytes"},
        {"garbage", std::string(1000, '\x7f'), -1, "Not an ECG recording"},
        {"text file", "Kordavex" + std::string(1000, ' '), -1, "Unsupported recording version"},
        {"other version", MakeRecording(With(Bad, [](THeader3& H) { H.VersionH = 4; }), 3), -1,
         "Unsupported recording version 4.1"},
        {"huge start", MakeRecording(With(Bad, [](THeader3& H) { H.StartPtr = INT64_MAX; }), 3), -1,
         "start of records (9223372036854775807) lies outside the file"},
        {"start inside the header", MakeRecording(With(Bad, [](THeader3& H) { H.StartPtr = 64; }), 3), -1,
         "start of records (64) lies outside"},
        {"negative end", MakeRecording(With(Bad, [](THeader3& H) { H.DescriptionPtr = INT64_MIN; }), 3), -1,
         "lies before the start of records"},
        {"end inside a record",
         MakeRecording(With(Bad, [](THeader3& H) { H.DescriptionPtr = 128 + 100; }), 3), -1,
         "does not end a whole record"},
        {"huge end: cut short",
         MakeRecording(With(Bad, [](THeader3& H) { H.DescriptionPtr = 128 + (96LL << 50); }), 3), 3,
         "before the header's end of records"},
        {"cut mid-record", MakeRecording(FinishedHeader(5), 4, 50), 4, "it was cut short"},
        {"short end pointer", MakeRecording(FinishedHeader(1), 3), 1,
         "192 bytes after the header's end of records (224)"},
        {"header never written", MakeRecording(Zero, 2, 7), 2, "The header was never written"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string File = Temp / "hostile.rec";
        TTempFolder::WriteFile(File, C.Bytes);
        // For a refused file, the error must begin with the file name in quotes followed by ": ".
        if (C.Count < 0) {
            try {
                TRecordFileReader R(File);
                ADD_FAILURE() << "accepted";
            } catch (const EKordavexError& E) {
                EXPECT_NE(std::string(E.what()).find(C.Expected), std::string::npos) << E.what();
                EXPECT_TRUE(std::string(E.what()).starts_with("\"" + File + "\": ")) << E.what();
            }
            continue;
        }
        TRecordFileReader R(File);
        EXPECT_EQ(R.Info().Count, C.Count);
        // Only the first warning is matched against the expected text.
        if (*C.Expected) {
            ASSERT_FALSE(R.Info().Warnings.empty());
            EXPECT_NE(R.Info().Warnings[0].find(C.Expected), std::string::npos) << R.Info().Warnings[0];
        } else {
            EXPECT_TRUE(R.Info().Warnings.empty());
        }
        std::vector<TECGNewValues> Read;
        ASSERT_EQ(R.Read(0, 100, Read), size_t(C.Count));
        for (int I = 0; I < C.Count; ++I)
            EXPECT_TRUE(SameRecord(Read[size_t(I)], Record(I + 1))) << I;
    }
    // A cut file names the bytes it ignores.
    TTempFolder::WriteFile(Temp / "cut.rec", MakeRecording(FinishedHeader(5), 4, 50));
    // 5 records are claimed but 4 are whole, with 50 bytes left over. That gives three warnings;
    // the last two report the count taken from the length and the ignored bytes.
    TRecordFileReader Cut(Temp / "cut.rec");
    ASSERT_EQ(Cut.Info().Warnings.size(), 3u);
    EXPECT_EQ(Cut.Info().Warnings[1], "4 records taken from the file length.");
    EXPECT_EQ(Cut.Info().Warnings[2], "50 bytes after the last whole record are ignored.");

    EXPECT_THROW(TRecordFileReader(Temp / "missing.rec"), EKordavexError);
    // A folder cannot be opened as a recording.
    EXPECT_THROW(TRecordFileReader(Temp.Path()), EKordavexError) << "a folder";
}

TEST(RecordReaderTest, StoredFlagBytesBecomeValidFlags) {
    // Flag bytes 94 and 95 of a zero record hold 0x7f and 2. Both decode as true and encode back
    // as 1.
    uint8_t B[KRecordSize]{};
    B[94] = 0x7f;
    B[95] = 2;
    const TECGNewValues R = DecodeRecord(B);
    EXPECT_TRUE(R.Pace.Bipolar);
    EXPECT_TRUE(R.Pace.Active);
    uint8_t Again[KRecordSize];
    EncodeRecord(R, Again);
    EXPECT_EQ(Again[94], 1);
    EXPECT_EQ(Again[95], 1);
}

TEST(EdfExportTest, RangesAnnotationLimitsAndEmptyRecordings) {
    struct TLimit {
        double MaxAbs, Want;
    };
    // Examples of the limit: 0 gives 1, 1.23 rounds up to 1.3, 0.0456 to 0.046, 99.01 to 100,
    // 0.0001 rises to 0.001, and 1e30 is capped at 1e7.
    for (const TLimit& L : {TLimit{0, 1}, TLimit{0.0001, 0.001}, TLimit{1.23, 1.3}, TLimit{0.0456, 0.046},
                            TLimit{12, 12}, TLimit{99.01, 100}, TLimit{1e30, 1e7}})
        EXPECT_NEAR(EdfPhysicalLimit(L.MaxAbs), L.Want, L.Want * 1e-9) << L.MaxAbs;

    TTempFolder Temp;
    // A pace in every record: more annotations than the file can hold; the rest is left out.
    THeader3 H = FinishedHeader(2500);
    std::string Bytes(reinterpret_cast<const char*>(&H), sizeof H);
    for (int T = 1; T <= 2500; ++T) {
        TECGNewValues R = Record(T);
        // Origin slot 1 is paced in every record, which gives 2500 pace annotations.
        R.Pace.PaceOriginTypes[1] = psSoftware;
        // One NaN, at T = 7, which is record index 6.
        R.WaveData[3] = T == 7 ? std::numeric_limits<float>::quiet_NaN() : R.WaveData[3];
        uint8_t B[KRecordSize];
        EncodeRecord(R, B);
        Bytes.append(reinterpret_cast<const char*>(B), sizeof B);
    }
    TTempFolder::WriteFile(Temp / "paced.rec", Bytes);
    TRecordFileReader Reader(Temp / "paced.rec");
    const TEdfExportResult R = ExportRecordingToEdf(Reader, Temp / "paced.edf");
    // 2500 records fill three one-second data records of 1000 samples each, so 3000 samples.
    EXPECT_EQ(R.Samples, 3000);
    EXPECT_EQ(R.InvalidValues, 1);
    // At most 64 annotations fit per data record. The rest of the 2500 paces and the two other
    // annotations are dropped.
    EXPECT_EQ(R.Annotations, 3 * 64);
    EXPECT_EQ(R.AnnotationsDropped, 2500 + 2 - 3 * 64);
    TEdfReadBack Back(Temp / "paced.edf");
    ASSERT_EQ(Back.Error, "");
    EXPECT_EQ(int64_t(Back.Annotations.size()), R.Annotations);
    EXPECT_NEAR(Back.Samples[3][6], 0.0, (Back.PhysMax[3] - Back.PhysMin[3]) / 65535)
        << "not-a-number is written as 0";

    TTempFolder::WriteFile(Temp / "empty.rec", MakeRecording(FinishedHeader(0), 0));
    TRecordFileReader Empty(Temp / "empty.rec");
    // An empty recording cannot be exported, and neither can one written to a missing folder.
    EXPECT_THROW(ExportRecordingToEdf(Empty, Temp / "empty.edf"), EKordavexError);
    EXPECT_THROW(ExportRecordingToEdf(Reader, Temp / "missing/x.edf"), EKordavexError);
}

// The annotation section after the records: read back whole; a damaged one keeps what was whole
// before the damage and never changes the records.
TEST(RecordReaderTest, AnnotationSectionReadsBackAndDamageKeepsTheRecords) {
    TTempFolder Temp;
    // The third note has an empty text.
    const std::vector<TRecordAnnotation> Notes = {{5, "Implant VS 882"}, {7, "Implant SHK 30 J"}, {7, ""}};
    std::vector<uint8_t> Section;
    EncodeAnnotations(Notes, Section);
    // Builds 3 records followed by the first AKeep bytes of the section. Dummy1 is set to ASize,
    // the section size the header states.
    const auto File = [&](size_t AKeep, int64_t ASize) {
        THeader3 H = FinishedHeader(3);
        H.Dummy1 = ASize;
        std::string Bytes = MakeRecording(H, 3);
        Bytes.append(reinterpret_cast<const char*>(Section.data()), AKeep);
        return Bytes;
    };
    const struct {
        const char* Name;
        std::string Bytes;
        size_t Notes;
        bool CountFromLength;
    } Cases[] = {
        {"whole", File(Section.size(), int64_t(Section.size())), 3, false},
        {"cut in the second note", File(Section.size() - 12, int64_t(Section.size() - 12)), 1, false},
        // A valid end of records is trusted: the records stay three, and the section that
        // follows them is read to its end.
        {"size in the header wrong", File(Section.size(), 7), 3, false},
        {"no section", File(0, 0), 0, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Name = Temp / "notes.rec";
        TTempFolder::WriteFile(Name, C.Bytes);
        TRecordFileReader Reader(Name);
        EXPECT_EQ(Reader.Info().CountFromLength, C.CountFromLength);
        if (!C.CountFromLength) {
            EXPECT_EQ(Reader.Info().Count, 3);
        }
        const auto Back = Reader.Annotations();
        ASSERT_EQ(Back.size(), C.Notes);
        for (size_t I = 0; I < Back.size(); ++I)
            EXPECT_EQ(Back[I], Notes[I]);
    }
    std::vector<TRecordAnnotation> Out;
    // Three bytes are too few to hold a section.
    EXPECT_FALSE(DecodeAnnotations(Section.data(), 3, Out));
    // The tag bytes are followed by a count of 0xFFFFFFFF with no notes after it.
    uint8_t Huge[] = {'K', 'X', 'A', 'N', 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(DecodeAnnotations(Huge, sizeof Huge, Out)) << "a count beyond the bytes";
}
