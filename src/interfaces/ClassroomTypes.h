#pragma once
// Types the classroom's modules, workers and windows share: the trainees a trainer sees and
// the web classroom's sessions.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// One registered trainee as the trainer lists it.
struct TSlave {
    int FID = 0;
    std::string FIP;
    std::string FName;
    std::string FPCName;
    // The trainee's last measured response time in microseconds (for a silent trainee: how
    // long it has been silent).
    int64_t FQueryTime = 0;

    std::string ToString() const {
        char B[512];
        std::snprintf(B, sizeof B, "%20s %20s, %15s, %s", FPCName.c_str(), FName.c_str(), FIP.c_str(),
                      std::to_string(FQueryTime).c_str());
        return B;
    }
};

class TSlavesList {
public:
    void Add(TSlave ASlave) { FItems.push_back(std::move(ASlave)); }
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    const TSlave& operator[](int AIdx) const { return FItems[size_t(AIdx)]; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }
    // The trainees whose query time is at least ADelayMS milliseconds.
    std::vector<TSlave> GetProblemSlaves(int64_t ADelayMS) const {
        std::vector<TSlave> R;
        for (const TSlave& S : FItems)
            if (S.FQueryTime >= ADelayMS * 1000) R.push_back(S);
        return R;
    }

private:
    std::vector<TSlave> FItems;
};

// A web-classroom session as the service lists it.
struct TSession {
    std::string FSessionId;
    std::string FAdminid;
    int FActive = 0;
    std::string FValidFrom;
    std::string FValidTo;
    int FDuration = 0;
    std::string FFirstAccess;
    std::string FRemainingTime;
};

class TSessionsList {
public:
    void Add(TSession ASession) { FItems.push_back(std::move(ASession)); }
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    const TSession& operator[](int AIdx) const { return FItems[size_t(AIdx)]; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TSession> FItems;
};
