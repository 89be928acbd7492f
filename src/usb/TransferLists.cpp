/*
 * Keeps the sent packets that wait for an acknowledgement in a vector under one mutex, and folds
 * each acknowledgement's delay into running statistics. Add records a packet with its creation
 * time. Acknowledge finds it by id, removes it and updates the totals, the 100-acknowledgement
 * window, the 1 ms histogram and the open long-loop run. Remove and ForgetWaiting drop entries
 * without counting a delay, and the readers copy or format the counters under the same lock.
 */
#include "TransferLists.h"

#include <algorithm>

bool TTransferCommandProtocolList::Add(int ACommand, uint32_t ACommandId, int64_t ACreationTime) {
    std::lock_guard Lock(FLock);
    // Reserving all 500 places once means push_back never reallocates.
    if (FList.capacity() < size_t(KX_TRANSFER_LIST_SIZE)) FList.reserve(KX_TRANSFER_LIST_SIZE);
    // A full list is emptied and the new entry is not added; the statistics are kept.
    if (int(FList.size()) >= KX_TRANSFER_LIST_SIZE) {
        FList.clear();
        return false;
    }
    FList.push_back({ACommand, ACommandId, ACreationTime});
    return true;
}

void TTransferCommandProtocolList::Remove(uint32_t ACommandId) {
    std::lock_guard Lock(FLock);
    // Only the first entry with the id is removed.
    auto It = std::find_if(FList.begin(), FList.end(), [&](auto& E) { return E.CommandId == ACommandId; });
    if (It != FList.end()) FList.erase(It);
}

std::optional<TInterfaceLoopValues> TTransferCommandProtocolList::Acknowledge(uint32_t ACommandId,
                                                                              uint32_t AAckCode,
                                                                              int64_t AAckTime,
                                                                              std::string* ALongLoopLine) {
    std::lock_guard Lock(FLock);
    auto It = std::find_if(FList.begin(), FList.end(), [&](auto& E) { return E.CommandId == ACommandId; });
    // An unknown id changes no statistics.
    if (It == FList.end()) return std::nullopt;
    // Clamped at 0 when the acknowledgement is stamped before the packet's creation.
    const int64_t Delay = std::max<int64_t>(0, AAckTime - It->CreationTime);
    FList.erase(It);
    if (FDelaySink) FDelaySink(Delay);
    auto& S = FStats;
    S.SumTotal += Delay;
    S.Sum100 += Delay;
    ++S.Count;
    ++S.Count100;
    if (AAckCode == KX_NOMEM) ++S.NoMemory;
    S.MaxTotal = std::max(S.MaxTotal, Delay);
    S.Max100 = std::max(S.Max100, Delay);
    // A delay of 7400 µs lands in bucket 7. A delay of 20000 µs or more opens or extends a long
    // run, and the next shorter delay closes that run and writes its line. LongMax is shown in
    // whole ms, so 23900 µs is written as 23.
    if (Delay < 20000) {
        ++S.Histogram[size_t(Delay / 1000)];
        if (S.LongStart >= 0) {
            if (ALongLoopLine)
                *ALongLoopLine = "Long loop (>=20 ms) started at " + std::to_string(S.LongStart) + ": " +
                                 std::to_string(S.LongCount) + " commands, " + std::to_string(S.LongMax / 1000) +
                                 " ms max. delay";
            S.LongStart = -1;
            S.LongCount = 0;
            S.LongMax = 0;
        }
    } else {
        if (S.LongStart < 0) S.LongStart = AAckTime;
        ++S.LongCount;
        ++S.LongTotal;
        S.LongMax = std::max(S.LongMax, Delay);
    }
    // Count covers every acknowledgement. On each 100th the window values are returned and reset,
    // so the 200th returns the window of acknowledgements 101 to 200.
    if (S.Count % 100 != 0) return std::nullopt;
    TInterfaceLoopValues V{S.Count, S.Max100, S.Sum100, S.MaxTotal, S.SumTotal};
    S.Count100 = S.Sum100 = S.Max100 = 0;
    return V;
}

int TTransferCommandProtocolList::ForgetWaiting() {
    std::lock_guard Lock(FLock);
    const int N = int(FList.size());
    FList.clear();
    // Lost keeps growing across calls; only Clear resets it.
    FStats.Lost += N;
    return N;
}

int TTransferCommandProtocolList::Count() const {
    std::lock_guard Lock(FLock);
    return int(FList.size());
}

TTransferControl TTransferCommandProtocolList::Get(int AIdx) const {
    std::lock_guard Lock(FLock);
    // An index out of range gives a default-constructed entry.
    return AIdx >= 0 && AIdx < int(FList.size()) ? FList[size_t(AIdx)] : TTransferControl{};
}

void TTransferCommandProtocolList::Clear() {
    std::lock_guard Lock(FLock);
    FList.clear();
    // Resets every statistic, including Lost and the open long run, but keeps the delay sink.
    FStats = {};
}

TAckStatistics TTransferCommandProtocolList::Statistics() const {
    std::lock_guard Lock(FLock);
    return FStats;
}

void TTransferCommandProtocolList::LogLines(std::vector<std::string>& AList) const {
    std::lock_guard Lock(FLock);
    const auto& S = FStats;
    AList.push_back(">HW loop info");
    AList.push_back("Number of Acks: " + std::to_string(S.Count));
    AList.push_back("Cmds w/o Ack: " + std::to_string(FList.size()));
    AList.push_back("Acks out of memory: " + std::to_string(S.NoMemory));
    char B[64];
    // The mean over all acknowledgements, converted from µs to ms; 0 when there are none.
    std::snprintf(B, sizeof B, "Mean loop (ms): %.3f", S.Count ? double(S.SumTotal) / S.Count / 1000.0 : 0.0);
    AList.push_back(B);
    std::snprintf(B, sizeof B, "Max loop (ms): %.3f", double(S.MaxTotal) / 1000.0);
    AList.push_back(B);
    // Only non-empty histogram buckets are listed.
    for (size_t N = 0; N < S.Histogram.size(); ++N)
        if (S.Histogram[N])
            AList.push_back("Loop " + std::to_string(N) + "-" + std::to_string(N + 1) +
                            " ms: " + std::to_string(S.Histogram[N]));
    AList.push_back("Loop >= 20 ms: " + std::to_string(S.LongTotal));
    AList.push_back("<HW loop info");
}

void TTransferCommandProtocolList::SetDelaySink(std::function<void(int64_t)> ASink) {
    std::lock_guard Lock(FLock);
    FDelaySink = std::move(ASink);
}
