#pragma once
// The ECG recorder: appends every channel record of a run to a ".rec" file (a 128-byte header,
// then the 96-byte records as built). The heart loop hands records over without waiting; a
// writer thread of the recorder owns the file.
#include "ECGStorage.h"
#include "Interface.h"
#include "Subject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Published on the recorder's event subject with an IDataInterface<int>: 1 started, 0 stopped.
inline constexpr TGUID nkRecordFileState = TGUID::FromString("{F32C9611-D6F4-4935-BAB5-29B8ED948B10}");

// What the recorder asks the save-file dialog.
struct TSaveFileRequest {
    std::string Title;      // "Record ECG"
    std::string Filter;     // "Recorder files|*.rec|All files|*.*"
    std::string DefaultExt; // "REC"
    std::string Folder;     // the Records folder
    std::string FileName;   // proposed name (empty)
    bool PromptOverwrite = true;
};
// Returns the chosen file, or an empty text when the user cancelled. Main thread.
using TSaveFileDialog = std::function<std::string(const TSaveFileRequest&)>;

struct TRecordFileStatistics {
    std::string FileName; // of the current or last recording
    int64_t Written = 0;  // records in the file
    int64_t Lost = 0;     // records the loop could not hand over (ring full) or not written after an error
    std::string Error;    // the file error of the last recording, empty when none
};

struct IRecordFile : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{F32C9611-D6F4-4935-BAB5-29B8ED948B0F}");
    // nkRecordFileState; window observers attach on the main thread.
    virtual std::shared_ptr<ISubject> GetRecordFileEvent() const = 0;
    // Heart loop thread (one producer at a time). Never waits on the disk; a record that finds
    // the hand-over ring full is counted as lost, unless the recorder waits when full.
    virtual void PutECG(const TECGNewValues& AECGNewValues) = 0;
    // Runs not bound to real time (batch runs at full speed): a full ring makes the loop wait for
    // the writer instead of losing the record. Set before the recording starts.
    virtual void SetWaitWhenFull(bool AValue) = 0;
    // Main thread: asks the save-file dialog (none installed: as if cancelled), then records
    // (raises as StartFile does).
    virtual void Start() = 0;
    // Main thread: Stop while recording, Start otherwise.
    virtual void StartStop() = 0;
    // Main thread: writes what is queued, completes the header, closes the file.
    virtual void Stop() = 0;
    // Main thread: records into AFileName without asking; raises EKordavexError when the file
    // cannot be made or another recorder holds it.
    virtual void StartFile(const std::string& AFileName) = 0;
    virtual bool GetRecording() const = 0;
    // Main thread: the window layer installs its dialog here.
    virtual void SetSaveFileDialog(TSaveFileDialog ADialog) = 0;
    // Any thread.
    virtual TRecordFileStatistics GetStatistics() const = 0;
    // Any thread: a note at simulated time ATime (an implant's marker), kept while recording and
    // written after the records when the recording stops.
    virtual void AddAnnotation(TKordavexTime ATime, const std::string& AText) = 0;
};
