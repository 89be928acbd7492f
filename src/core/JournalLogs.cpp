/*
 * Defines the journal, the error log and the system log as TBasisJournal instances that differ in
 * file prefix, keep days and folder. The default constructors get their folder from TFolders on
 * each open, and the AFolder constructors always use a fixed path. SetLogLossHandler fetches the
 * registered logs through the factory and passes one loss callback to each of them.
 */
#include "JournalLogs.h"

#include "Folders.h"
#include "KordavexError.h"
#include "SystemInfo.h"

#include <ctime>
#include <typeinfo>

namespace {

TJournalFileWriter::TFolderFunc FixedFolder(const std::string& AFolder) {
    // The folder is captured by value, so the callback does not depend on the caller's string.
    return [AFolder](TJournalClock::time_point) { return AFolder; };
}

} // namespace

TJournal::TJournal()
    : TBasisJournal("J", KeepDays, [](TJournalClock::time_point) { return TFolders::JournalsFolder(); }) {}

TJournal::TJournal(const std::string& AFolder) : TBasisJournal("J", KeepDays, FixedFolder(AFolder)) {}

void TJournal::WriteSystemInfo() {
    // The std::string wrap selects the text-only Write overload; the trailing 0 is the level.
    Write(std::string(">Systeminfo"), 0);
    for (const auto& [Key, Value] : TSystemInfo::Lines()) {
        // Entries with an empty key are written as plain text, and all others as key and value.
        if (Key.empty())
            Write(Value, 0);
        else
            Write(Key, Value, 0);
    }
    Write(std::string("<Systeminfo"), 0);
}

TErrorLog::TErrorLog()
    : TBasisJournal("E", KeepDays, [](TJournalClock::time_point) { return TFolders::JournalsFolder(); }) {}

TErrorLog::TErrorLog(const std::string& AFolder) : TBasisJournal("E", KeepDays, FixedFolder(AFolder)) {}

void TErrorLog::Write(const IInterface& ASender, const std::exception& E) {
    Write(ClassNameOf(typeid(ASender)), E);
}

void TErrorLog::Write(const std::string& AText, const std::exception& E) {
    // Writes one entry under the key "Error": the text, the exception message and its stack trace,
    // separated by CR LF.
    Write(std::string("Error"), AText + " " + E.what() + "\r\n" + StackTraceOf(E) + "\r\n", 0);
}

std::string TSystemLog::FilePrefix() {
    return "SystemLog_" + TFolders::WithoutExtension(TFolders::ExeName()) + "_";
}

TSystemLog::TSystemLog()
    : TBasisJournal(FilePrefix(), KeepDays, [](TJournalClock::time_point ATime) {
          // The folder follows the journal date's month.
          std::time_t T = TJournalClock::to_time_t(ATime);
          // A zero-initialised tm is filled by localtime_r for this journal time; the month folder
          // changes with the date, not with the start time.
          std::tm Tm{};
          localtime_r(&T, &Tm);
          return TFolders::SystemLogsFolder(Tm.tm_year + 1900, Tm.tm_mon + 1);
      }) {}

TSystemLog::TSystemLog(const std::string& AFolder)
    : TBasisJournal(FilePrefix(), KeepDays, FixedFolder(AFolder)) {}

void TSystemLog::WriteSystemInfo() {
    Write(std::string("Software version"), TSystemInfo::FileVersion(), 0);
}

void SetLogLossHandler(const TBasisJournal::TLossEvent& AEvent) {
    // GetInterface is called with false for each log; only results that are TBasisJournal objects
    // get the handler, and a null or different object is skipped by the dynamic_cast.
    const std::shared_ptr<IInterface> Logs[] = {TKordavexFactory::GetInterface<IJournal>(false),
                                                TKordavexFactory::GetInterface<IErrorLog>(false),
                                                TKordavexFactory::GetInterface<ISystemLog>(false)};
    for (const auto& L : Logs)
        if (auto* Log = dynamic_cast<TBasisJournal*>(L.get())) Log->SetOnLoss(AEvent);
}
