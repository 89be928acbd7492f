#pragma once
// The journal, error log and system log. Any thread may write; writing only queues the line.
#include "Interface.h"
#include <chrono>
#include <cstdarg>
#include <exception>
#include <functional>
#include <string>

using TLogfunction = std::function<std::string()>;
using TJournalClock = std::chrono::system_clock;

struct IBaseJournal : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6A3F1C20-8E4B-4D7A-B1C2-3E4F5A6B7C01}");
    virtual double GetDateTimeOffset() const = 0;         // days added to the clock
    virtual TJournalClock::time_point GetJournalTime() const = 0; // now plus offset
    virtual int GetLevelToWrite() const = 0;
    virtual void CloseForCopy() = 0;
    virtual void ReOpen() = 0;
    virtual void SetDateTimeOffset(double AValue) = 0;
    virtual void SetLevelToWrite(int AValue) = 0;
    virtual void Write(const std::string& AKey, const std::string& AValue, int ALevelToWrite) = 0;
    virtual void Write(const std::string& AKey, double AValue, int ALevelToWrite) = 0;
    virtual void Write(const std::string& AKey, int64_t AValue, int ALevelToWrite) = 0;
    virtual void Write(const std::string& AKey, int AValue, int ALevelToWrite) = 0;
    virtual void Write(const std::string& S, int ALevelToWrite) = 0;
    virtual void Write(const TLogfunction& F, int ALevelToWrite) = 0;
    // printf-style; formatted only when the level lets the line through.
    virtual void WriteFormat(int ALevelToWrite, const char* AFormat, ...)
        __attribute__((format(printf, 3, 4))) = 0;
    // True when an entry of this level would be written.
    virtual bool WillWrite(int ALevelToWrite) const = 0;
};

struct IJournal : virtual IBaseJournal {
    static constexpr TGUID IID = TGUID::FromString("{6A3F1C20-8E4B-4D7A-B1C2-3E4F5A6B7C02}");
    virtual void WriteSystemInfo() = 0;
};

struct IErrorLog : virtual IBaseJournal {
    static constexpr TGUID IID = TGUID::FromString("{6A3F1C20-8E4B-4D7A-B1C2-3E4F5A6B7C03}");
    using IBaseJournal::Write;
    // Sender's class name, message and the stack trace captured when the error was thrown.
    virtual void Write(const IInterface& ASender, const std::exception& E) = 0;
    virtual void Write(const std::string& AText, const std::exception& E) = 0;
};

struct ISystemLog : virtual IBaseJournal {
    static constexpr TGUID IID = TGUID::FromString("{6A3F1C20-8E4B-4D7A-B1C2-3E4F5A6B7C04}");
    virtual void WriteSystemInfo() = 0;
};

struct IKordavexDebug : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6A3F1C20-8E4B-4D7A-B1C2-3E4F5A6B7C05}");
    virtual void Write(const std::string& ADebugType, const std::string& S) = 0;
    virtual void Write(const std::string& S) = 0;
};
