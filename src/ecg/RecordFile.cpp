/*
 * Writes ECG sample records to a file through a single-producer ring and a writer thread. The
 * heart loop calls PutECG, which pushes into the ring, counts a loss or waits when the ring is
 * full. The writer thread drains the ring with pwrite at the running end offset FEnd. StartFile
 * opens and locks the file, writes a header, starts the writer and sets FRecording last; Stop
 * clears FRecording, waits for a push in progress, lets the writer drain once more and joins it,
 * then trims to whole records, appends annotations and rewrites the header. The strings are
 * guarded by FStatisticsLock and the counters are atomics.
 */
#include "RecordFile.h"

#include "core/Folders.h"
#include "core/HeartModelMessages.h"
#include "core/KordavexError.h"
#include "core/RegularFile.h"
#include "core/Subject.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <type_traits>
#include <unistd.h>

// The writer hands ring slots to write(2) as they are: the record in memory is the record on disk.
static_assert(std::is_trivially_copyable_v<TECGNewValues> && sizeof(TECGNewValues) == KRecordSize);
// The offsets fix the layout on disk: a change to these structs fails to compile instead of
// writing other files.
static_assert(offsetof(TECGNewValues, WaveData) == 8 && offsetof(TECGNewValues, Pace) == 84);
static_assert(offsetof(TPace, Bipolar) == 10 && offsetof(TPace, Active) == 11);

namespace {
// A drain at least this large means the loop runs fast: look again at once.
constexpr size_t KBusyDrain = 4096;
// An idle writer looks at the ring at least this often, sooner when it is woken.
constexpr auto KIdleWait = std::chrono::milliseconds(20);

std::string ErrnoText() {
    return std::strerror(errno);
}

// Writes all of ASize at AOffset; false with errno set on failure.
bool WriteAllAt(int AHandle, const void* AData, size_t ASize, off_t AOffset) {
    auto* P = static_cast<const uint8_t*>(AData);
    while (ASize > 0) {
        const ssize_t N = pwrite(AHandle, P, ASize, AOffset);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) {
            // A write of zero bytes sets errno itself, so the caller does not report an unrelated
            // older error.
            if (N == 0) errno = EIO;
            return false;
        }
        P += N;
        ASize -= size_t(N);
        AOffset += N;
    }
    return true;
}
} // namespace

// The ring is made by the first StartFile and then kept, with this capacity.
TRecordFile::TRecordFile(size_t ARingRecords)
    : FRecordFileEvent(std::make_shared<TThreadedSubject>()), FRingRecords(ARingRecords) {}

TRecordFile::~TRecordFile() {
    // Joins the writer; destroying a std::thread that is still joinable would terminate the
    // program.
    Stop();
}

bool TRecordFile::GetRecording() const {
    return FRecording.load();
}

TRecordFileStatistics TRecordFile::GetStatistics() const {
    TRecordFileStatistics S;
    // The counters are read outside the lock, so Written and Lost may come from slightly different
    // moments.
    S.Written = FWritten.load();
    S.Lost = FLost.load();
    std::lock_guard L(FStatisticsLock);
    S.FileName = FFileName;
    S.Error = FError;
    return S;
}

void TRecordFile::PutECG(const TECGNewValues& AECGNewValues) {
    // Not recording (the usual case): one load.
    if (!FRecording.load(std::memory_order_relaxed)) return;
    // FPushing is set before FRecording is read again: Stop clears FRecording and then waits while
    // FPushing is set, so a push either sees the flag cleared or ends before Stop lets the writer
    // drain for the last time.
    FPushing.store(true);
    if (FRecording.load() && !FRing->TryPush(AECGNewValues)) {
        if (FWaitWhenFull.load(std::memory_order_relaxed)) {
            // Nothing waits for real time: the loop waits until the writer made room. The
            // writer drains even after a failed write (counting the records as lost), so this
            // ends.
            FWriterWake.notify_one();
            while (!FRing->TryPush(AECGNewValues))
                std::this_thread::yield();
        } else {
            // Counted here; the writer's ReportLost puts it in the journal.
            FLost.fetch_add(1, std::memory_order_relaxed);
        }
    }
    FPushing.store(false, std::memory_order_release);
}

void TRecordFile::Start() {
    // Does nothing while recording or without a dialog callback; an empty name means the dialog
    // was cancelled.
    if (FRecorderStream >= 0 || !FSaveFileDialog) return;
    TSaveFileRequest Request;
    Request.Title = "Record ECG";
    Request.Filter = "Recorder files|*.rec|All files|*.*";
    Request.DefaultExt = "REC";
    Request.Folder = TFolders::RecordsFolder();
    Request.PromptOverwrite = true;
    const std::string Name = FSaveFileDialog(Request);
    if (Name.empty()) return;
    StartFile(Name);
}

void TRecordFile::StartStop() {
    if (FRecorderStream >= 0)
        Stop();
    else
        Start();
}

void TRecordFile::StartFile(const std::string& AFileName) {
    if (FRecorderStream >= 0)
        throw EKordavexError("The ECG recorder is already recording to \"" + FFileName + "\"");
    // Not truncated before the lock is ours: another recorder's file stays whole.
    // Regular files only: a FIFO would block the open, a device take the records into nowhere.
    std::string Why;
    const int Handle = OpenRegularFile(AFileName, O_WRONLY | O_CREAT, 0644, Why);
    if (Handle < 0) throw EKordavexError("Cannot create the recording file \"" + AFileName + "\": " + Why);
    auto Fail = [&](const std::string& AWhy) {
        close(Handle);
        throw EKordavexError("Cannot create the recording file \"" + AFileName + "\": " + AWhy);
    };
    // Non-blocking exclusive lock: EWOULDBLOCK means another holder has the file.
    if (flock(Handle, LOCK_EX | LOCK_NB) != 0)
        Fail(errno == EWOULDBLOCK ? std::string("another recorder is writing it") : ErrnoText());
    const THeader3 Header = NewHeader3();
    uint8_t Bytes[KRecordHeaderSize];
    EncodeHeader3(Header, Bytes);
    // Its pointers are filled in by Stop.
    if (ftruncate(Handle, 0) != 0 || !WriteAllAt(Handle, Bytes, sizeof Bytes, 0)) Fail(ErrnoText());

    // A ring from an earlier recording is reused, keeping its first capacity.
    if (!FRing) FRing = std::make_unique<TSpscRing<TECGNewValues>>(FRingRecords);
    {
        std::lock_guard L(FStatisticsLock);
        FFileName = AFileName;
        FError.clear();
    }
    FHeader3 = Header;
    // Records follow the header, so the record count is always (FEnd - KRecordHeaderSize) /
    // KRecordSize.
    FEnd = KRecordHeaderSize;
    FWritten = 0;
    FLost = 0;
    FLostReported = 0;
    FStopping = false;
    FRecorderStream = Handle;
    // The writer runs before FRecording is set, so PutECG only pushes once a reader exists.
    FWriter = std::thread([this] { WriterLoop(); });
    FRecording.store(true);
    TKordavexFactory::Journal()->Write(std::string("ECG recording started"), AFileName, 0);
    FRecordFileEvent->Notify(nkRecordFileState, MakeDataMessage<int>(1));
}

bool TRecordFile::Append(const uint8_t* AData, size_t ASize) {
    auto* P = AData;
    size_t Left = ASize;
    while (Left > 0) {
        // Writes at FEnd, not at the file position; FEnd also advances over a part of a record,
        // which Stop trims.
        const ssize_t N = pwrite(FRecorderStream, P, Left, off_t(FEnd));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) {
            if (N == 0) errno = ENOSPC;
            const std::string Why = ErrnoText();
            std::lock_guard L(FStatisticsLock);
            // The writer appends nothing after the first failure, so this message is kept.
            FError = "Writing the recording file \"" + FFileName + "\" failed: " + Why;
            return false;
        }
        P += N;
        Left -= size_t(N);
        FEnd += N;
    }
    return true;
}

void TRecordFile::ReportLost(int64_t ALost) {
    // Journals at most once a second and only when the count grew, the first time at once: 5 lost
    // at 0 s is reported, 9 at 0.3 s is skipped, 12 at 1.2 s is reported.
    if (ALost <= FLostReported) return;
    const auto Now = std::chrono::steady_clock::now();
    if (FLostReported != 0 && Now - FLostReportTime < std::chrono::seconds(1)) return;
    FLostReportTime = Now;
    FLostReported = ALost;
    TKordavexFactory::Journal()->WriteFormat(0, "ECG recorder: %lld records lost so far", (long long)ALost);
}

void TRecordFile::WriterLoop() {
    pthread_setname_np(pthread_self(), "ECG Recorder");
    bool Failed = false;
    for (bool Last = false;;) {
        // Optional hook, run before each drain.
        if (FWriterGate) FWriterGate();
        size_t Taken = 0;
        // Front gives the ready records as one span; Pop frees them for the producer.
        for (auto S = FRing->Front(); !S.empty(); S = FRing->Front()) {
            if (!Failed) {
                // Counted in whole records: a span of 10 that fails after 3.5 records gives Before
                // 0, After 3 and adds 7 to Lost.
                const int64_t Before = (FEnd - KRecordHeaderSize) / KRecordSize;
                Failed = !Append(reinterpret_cast<const uint8_t*>(S.data()), S.size_bytes());
                const int64_t After = (FEnd - KRecordHeaderSize) / KRecordSize;
                FWritten.store(After);
                if (Failed) FLost.fetch_add(int64_t(S.size()) - (After - Before));
            } else {
                // After a failure records are still taken and counted as lost, so a PutECG waiting
                // for room ends.
                FLost.fetch_add(int64_t(S.size()));
            }
            Taken += S.size();
            FRing->Pop(S.size());
        }
        ReportLost(FLost.load());
        // Last was set during the previous pass, so this break comes after the drain that followed
        // the stop.
        if (Last) break;
        // FStopping is read under the lock Stop uses to set it, and the wait checks it as
        // predicate, so a notification sent before the wait is not lost.
        std::unique_lock L(FWriterLock);
        // Once stopping is seen, no record can arrive any more: one more drain takes the rest.
        if (FStopping)
            Last = true;
        else if (Taken < KBusyDrain)
            FWriterWake.wait_for(L, KIdleWait, [this] { return FStopping; });
    }
}

void TRecordFile::AddAnnotation(TKordavexTime ATime, const std::string& AText) {
    // A bound, so that a run of days cannot fill the memory.
    constexpr size_t KMaxAnnotations = 1000000;
    // Annotations are kept only while recording, cut to KMaxAnnotationText characters.
    if (!FRecording.load()) return;
    std::lock_guard L(FAnnotationLock);
    if (FAnnotations.size() < KMaxAnnotations)
        FAnnotations.push_back({ATime, AText.substr(0, KMaxAnnotationText)});
}

void TRecordFile::Stop() {
    // A second call, as from the destructor after an explicit Stop, does nothing.
    if (FRecorderStream < 0) return;
    FRecording.store(false);
    // A push that saw the flag set ends within nanoseconds.
    while (FPushing.load())
        std::this_thread::yield();
    {
        std::lock_guard L(FWriterLock);
        FStopping = true;
    }
    FWriterWake.notify_one();
    // After the join the writer's FEnd, FWritten and FLost are final.
    FWriter.join();

    // Whole records only: a write that failed half way leaves a part of one.
    const int64_t End = KRecordHeaderSize + (FEnd - KRecordHeaderSize) / KRecordSize * KRecordSize;
    // E.g. FEnd = H + 3*KRecordSize + 40 gives End = H + 3*KRecordSize; descriptions and
    // annotations both begin there and Dummy1 holds the annotation section's length.
    FHeader3.DescriptionPtr = End;
    FHeader3.AnnotationPtr = End;
    std::vector<uint8_t> Section;
    {
        std::lock_guard L(FAnnotationLock);
        if (!FAnnotations.empty()) EncodeAnnotations(FAnnotations, Section);
        FAnnotations.clear();
    }
    FHeader3.Dummy1 = int64_t(Section.size());
    uint8_t Bytes[KRecordHeaderSize];
    EncodeHeader3(FHeader3, Bytes);
    std::string Error;
    // Truncates only when a partial record exists, writes annotations after the records and
    // rewrites the header last; the first step that fails stops the rest, so errno comes from it.
    if ((End != FEnd && ftruncate(FRecorderStream, End) != 0) ||
        (!Section.empty() && !WriteAllAt(FRecorderStream, Section.data(), Section.size(), End)) ||
        !WriteAllAt(FRecorderStream, Bytes, sizeof Bytes, 0))
        Error = ErrnoText();
    // close reports write errors that were deferred until now.
    if (close(FRecorderStream) != 0 && Error.empty()) Error = ErrnoText();
    FRecorderStream = -1;

    std::string FileName;
    {
        std::lock_guard L(FStatisticsLock);
        // A write error the writer stored earlier takes precedence over an error while completing
        // the file.
        if (!Error.empty() && FError.empty())
            FError = "Completing the recording file \"" + FFileName + "\" failed: " + Error;
        FileName = FFileName;
        Error = FError;
    }
    const auto& Journal = TKordavexFactory::Journal();
    Journal->WriteFormat(0, "ECG recording stopped: %lld records written to %s", (long long)FWritten.load(),
                         FileName.c_str());
    if (const int64_t Lost = FLost.load())
        Journal->WriteFormat(0, "ECG recording: %lld records lost", (long long)Lost);
    if (!Error.empty()) TKordavexFactory::ErrorLog()->Write(Error, 0);
    // Observers learn of the stop only after the file has been closed.
    FRecordFileEvent->Notify(nkRecordFileState, MakeDataMessage<int>(0));
}
