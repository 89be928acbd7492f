#pragma once
// The ECG recorder. The heart loop hands each channel record to a bounded single-producer ring
// without a lock (an atomic flag; never the disk); the recorder's writer thread
// ("ECG Recorder") drains the ring into the file. The header is written when the recording
// starts (without an end) and completed when it stops.
#include "RecordFormat.h"
#include "core/Factory.h"
#include "core/SpscRing.h"
#include "interfaces/RecordFile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TRecordFile final : public TKordavexObject, public virtual IRecordFile {
public:
    // About a minute of real time, or 60 ms of the fastest batch run.
    static constexpr size_t KDefaultRingRecords = 65536;

    TRecordFile() : TRecordFile(KDefaultRingRecords) {}
    explicit TRecordFile(size_t ARingRecords);
    ~TRecordFile() override;

    void Finalize() override { Stop(); }

    std::shared_ptr<ISubject> GetRecordFileEvent() const override { return FRecordFileEvent; }
    void PutECG(const TECGNewValues& AECGNewValues) override;
    void SetWaitWhenFull(bool AValue) override { FWaitWhenFull.store(AValue, std::memory_order_relaxed); }
    void Start() override;
    void StartStop() override;
    void Stop() override;
    void StartFile(const std::string& AFileName) override;
    bool GetRecording() const override;
    void SetSaveFileDialog(TSaveFileDialog ADialog) override { FSaveFileDialog = std::move(ADialog); }
    TRecordFileStatistics GetStatistics() const override;
    void AddAnnotation(TKordavexTime ATime, const std::string& AText) override;

    // Called by the writer thread before it takes records from the ring (tests hold the writer
    // here to fill the ring). Set it while not recording.
    void SetWriterGate(std::function<void()> AGate) { FWriterGate = std::move(AGate); }

private:
    void WriterLoop();
    // Writes ASize bytes at the end of the records; false (and FError set) on failure.
    bool Append(const uint8_t* AData, size_t ASize);
    void ReportLost(int64_t ALost);

    std::string FFileName;
    THeader3 FHeader3;
    int FRecorderStream = -1; // the open file, -1 when not recording
    std::shared_ptr<ISubject> FRecordFileEvent;
    // The loop reads FRecording and marks a push under way with FPushing (both sequentially
    // consistent): once Stop has cleared the flag and seen no push under way, no record can
    // reach the ring after the writer's last drain.
    std::atomic<bool> FRecording{false};
    std::atomic<bool> FPushing{false};
    std::atomic<bool> FWaitWhenFull{false};

    size_t FRingRecords;
    std::unique_ptr<TSpscRing<TECGNewValues>> FRing; // made at the first start
    std::thread FWriter;
    std::mutex FWriterLock; // the writer's wake-up
    std::condition_variable FWriterWake;
    bool FStopping = false;
    std::function<void()> FWriterGate;
    TSaveFileDialog FSaveFileDialog;

    // Statistics: written by the writer and the loop, read by anyone.
    std::atomic<int64_t> FWritten{0};
    std::atomic<int64_t> FLost{0};
    int64_t FLostReported = 0; // writer thread, with the time of its last journal line
    std::chrono::steady_clock::time_point FLostReportTime;
    int64_t FEnd = KRecordHeaderSize; // writer thread: the end of whole records written
    mutable std::mutex FStatisticsLock;
    std::string FError; // under FStatisticsLock
    std::mutex FAnnotationLock;
    std::vector<TRecordAnnotation> FAnnotations; // under FAnnotationLock
};
