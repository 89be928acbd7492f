#pragma once
// A journal (or system log) that keeps its lines so a test can read what was written (any thread).
#include "core/Factory.h"
#include "core/Substitutes.h"

#include <mutex>
#include <string>
#include <vector>

template <class ILog>
class TRecordingLogOf final : public TKordavexObject, public TNullJournalBase, public virtual ILog {
public:
    using TNullJournalBase::Write;
    void Write(const std::string& AKey, const std::string& AValue, int) override {
        std::lock_guard L(Lock);
        Lines.push_back(AKey + ": " + AValue);
    }
    void Write(const std::string& S, int) override {
        std::lock_guard L(Lock);
        Lines.push_back(S);
    }
    void WriteSystemInfo() override {}
    std::vector<std::string> Copy() {
        std::lock_guard L(Lock);
        return Lines;
    }
    std::mutex Lock;
    std::vector<std::string> Lines;
};

using TRecordingJournal = TRecordingLogOf<IJournal>;
using TRecordingSystemLog = TRecordingLogOf<ISystemLog>;
