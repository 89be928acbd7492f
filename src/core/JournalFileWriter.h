#pragma once
// Daily text files of one log: one file per journal date, a header line when a file is new,
// time-of-day prefix, CR LF lines, clean-up of old files. Used by one thread at a time (the
// log's writer thread); only the offset may change from other threads.
#include "../interfaces/Journal.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

// File errors of a log. Deliberately without a stack trace: on a failing disk every line meets
// one, and the writer must keep pace.
class EJournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TJournalFileWriter {
public:
    using TFileEvent = std::function<void(const std::string& AFileName)>;
    using TLineEvent = std::function<void(std::string& ALine)>;
    using TDeleteEvent = std::function<void(const std::string& AFileName, bool& ACanDelete)>;
    using TErrorEvent = std::function<void(const std::exception& E)>;
    using TFolderFunc = std::function<std::string(TJournalClock::time_point AJournalTime)>;

    TJournalFileWriter() = default;
    ~TJournalFileWriter();
    TJournalFileWriter(const TJournalFileWriter&) = delete;
    TJournalFileWriter& operator=(const TJournalFileWriter&) = delete;

    // Settings: change them before the first write.
    int DeleteAfterDays = 10;
    bool DeleteOldJournals = true;
    bool FlushAfterWrite = false;
    bool GetAllLinesAfterOpen = true;
    std::string JournalFileExt = "TXT";
    // Empty means "[APP]", the executable's folder; "[APP]" inside the path is replaced by it.
    std::string JournalFilePath;
    std::string JournalFilePre = "J";
    std::string JournalHeader = "Journaldatei vom ";
    bool TimeBeforeLine = true;
    bool CreateAlways = false;
    // When set, asked for the folder each time a file is opened (folders that follow the date).
    TFolderFunc JournalFolderOf;

    TFileEvent OnCreateJournalFile;
    TFileEvent OnOpenJournalFile;
    TLineEvent OnWriteJournalFile; // may rewrite the line
    TFileEvent OnCloseJournalFile;
    TDeleteEvent OnDeleteFile; // may veto
    TErrorEvent OnError;       // without a handler, file errors are raised to the caller

    // Days (fractions allowed) added to the clock; any thread.
    double GetOffset() const { return FOffset.load(std::memory_order_relaxed); }
    void SetOffset(double ADays) { FOffset.store(ADays, std::memory_order_relaxed); }
    TJournalClock::time_point JournalTime() const;
    static TJournalClock::time_point AddDays(TJournalClock::time_point ATime, double ADays);

    std::string JournalFileMask() const { return JournalFilePre + "????????." + JournalFileExt; }
    std::string JournalFolder(TJournalClock::time_point AJournalTime) const;
    std::string JournalFileName(TJournalClock::time_point AJournalTime) const;

    // One entry at the current journal time, or at a journal time taken when it was queued.
    // False when a file error (passed to OnError) kept the entry out of the file.
    bool Write(const std::string& ALine);
    bool Write(const std::string& ALine, TJournalClock::time_point AJournalTime);
    // After entries were lost: the header again (a new file has it already) and ANotice as an
    // entry, so that the file reads as a fresh start. False as Write.
    bool WriteRestart(const std::string& ANotice, TJournalClock::time_point AJournalTime);
    void Close();
    bool IsOpen() const { return FHandle >= 0; }
    const std::string& FileName() const { return FFileName; }

    // Deletes files of this log older than AToday minus DeleteAfterDays. Silent clearing
    // reports nothing; otherwise a failed deletion goes to the error path.
    void DeleteOldFiles(TJournalClock::time_point AToday, bool ASilent);
    // True when AName has the mask's length, digits at every "?" and the mask's other
    // characters (case-insensitive).
    bool MatchesMask(const std::string& AName) const;

    // "dd.mm.yyyy hh:nn:ss" and "hh:nn:ss" in local time.
    static std::string FormatDateTime(TJournalClock::time_point ATime);
    static std::string FormatTime(TJournalClock::time_point ATime);
    // Time prefix, indentation of further lines, CR LF line ends, no trailing line break.
    static std::string FormatEntry(const std::string& AText, const std::string& APrefix);

private:
    std::atomic<double> FOffset{0.0};
    int FHandle = -1;
    std::string FFileName;
    int FOpenDate = 0;      // yyyymmdd of the open file
    int FLastClearDate = 0; // yyyymmdd of the last clearing
    bool FCreateAlwaysDone = false;

    void DoWrite(const std::string& ALine, TJournalClock::time_point AJournalTime);
    // Opens today's file; true when it was created (and got its header).
    bool Open(TJournalClock::time_point AJournalTime);
    // Opens or changes the file for the entry's date; true when a new file was created.
    bool PrepareFile(TJournalClock::time_point AJournalTime);
    void WriteRaw(std::string ALine);
    void ReadExistingLines();
};

// yyyymmdd of the local date.
int LocalDateNumber(TJournalClock::time_point ATime);
