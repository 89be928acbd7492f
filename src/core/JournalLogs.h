#pragma once
// The three registered logs: the daily journal, the error log and the system log. They differ
// only in file prefix, keep time and folder.
#include "BasisJournal.h"

class TJournal : public TBasisJournal, public virtual IJournal {
public:
    static constexpr int KeepDays = 30;
    // Files in the Journals folder.
    TJournal();
    // Files in AFolder (tools, tests).
    explicit TJournal(const std::string& AFolder);
    // Level 0: ">Systeminfo", title and version, the machine's readings, "<Systeminfo".
    void WriteSystemInfo() override;
};

class TErrorLog : public TBasisJournal, public virtual IErrorLog {
public:
    static constexpr int KeepDays = 60;
    TErrorLog();
    explicit TErrorLog(const std::string& AFolder);
    using TBasisJournal::Write;
    // Key "Error": class name (or text), a blank, message, CR LF, stack trace, CR LF; level 0.
    void Write(const IInterface& ASender, const std::exception& E) override;
    void Write(const std::string& AText, const std::exception& E) override;
};

class TSystemLog : public TBasisJournal, public virtual ISystemLog {
public:
    static constexpr int KeepDays = 60;
    // "SystemLog_" + executable name without extension + "_" in SystemLogs/yyyy/mm of the
    // journal date.
    TSystemLog();
    explicit TSystemLog(const std::string& AFolder);
    static std::string FilePrefix();
    // Level 0: "Software version" with the file version.
    void WriteSystemInfo() override;
};

// Hands AEvent to each registered log (journal, error log, system log) as its loss notice.
void SetLogLossHandler(const TBasisJournal::TLossEvent& AEvent);
