/*
 * Null versions of the journal, error log, system log and debug output. The three logs share
 * TNullJournalBase, which takes IBaseJournal as a virtual base, so each final class combines it
 * with its own interface into a single base. Debug output has a class of its own.
 */
#pragma once
// Do-nothing stand-ins for the four logs: every call returns at once with a zero result.
#include "../interfaces/Journal.h"

class TNullJournalBase : public virtual IBaseJournal {
public:
    double GetDateTimeOffset() const override { return 0; }
    // A default-constructed time point: the clock's epoch.
    TJournalClock::time_point GetJournalTime() const override { return {}; }
    int GetLevelToWrite() const override { return 0; }
    void CloseForCopy() override {}
    void ReOpen() override {}
    void SetDateTimeOffset(double) override {}
    void SetLevelToWrite(int) override {}
    void Write(const std::string&, const std::string&, int) override {}
    void Write(const std::string&, double, int) override {}
    void Write(const std::string&, int64_t, int) override {}
    void Write(const std::string&, int, int) override {}
    void Write(const std::string&, int) override {}
    void Write(const TLogfunction&, int) override {}
    void WriteFormat(int, const char*, ...) override {}
    // False for every level, so a check before formatting always says not to write.
    bool WillWrite(int) const override { return false; }
};

class TNullJournal final : public TNullJournalBase, public virtual IJournal {
public:
    void WriteSystemInfo() override {}
};

class TNullErrorLog final : public TNullJournalBase, public virtual IErrorLog {
public:
    using TNullJournalBase::Write;
    void Write(const IInterface&, const std::exception&) override {}
    void Write(const std::string&, const std::exception&) override {}
};

class TNullSystemLog final : public TNullJournalBase, public virtual ISystemLog {
public:
    void WriteSystemInfo() override {}
};

class TNullKordavexDebug final : public virtual IKordavexDebug {
public:
    void Write(const std::string&, const std::string&) override {}
    void Write(const std::string&) override {}
};
