/*
 * Shared machinery of the classroom workers. Fetched command rows become typed items pushed onto
 * the command queue while the read position FCommandsId advances. Request durations are timed
 * between BeginRequest and EndRequest, and failures collect in a mutex-guarded error list. Macro
 * text travels enciphered under FSessionId, so both ends need the same session identifier.
 */
#include "BaseWorker.h"

#include "CommandItems.h"
#include "core/Crypto.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
int64_t NowMicroseconds() {
    // The steady clock keeps durations correct when the wall clock is changed.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TCRBaseWorkerModule::TCRBaseWorkerModule() = default;

// typeid of *this gives the dynamic type, so journal lines name the concrete worker.
std::string TCRBaseWorkerModule::ClassName() const { return ClassNameOf(typeid(*this)); }

void TCRBaseWorkerModule::Log(const std::string& AText, int ALevel) const {
    TKordavexFactory::Journal()->Write(ClassName() + ": " + AText, ALevel);
}

std::string TCRBaseWorkerModule::GetLastErrorMessage() const {
    std::lock_guard Lock(FErrorLock);
    return FLastErrorMessage;
}

std::string TCRBaseWorkerModule::GetAllErrors() const {
    std::lock_guard Lock(FErrorLock);
    if (FErrorList.empty()) return "No Errors";
    std::string R;
    for (const std::string& S : FErrorList) {
        if (!R.empty()) R += "\n";
        R += S;
    }
    return R;
}

void TCRBaseWorkerModule::ClearErrors() {
    std::lock_guard Lock(FErrorLock);
    FErrorList.clear();
}

void TCRBaseWorkerModule::AddError(const std::string& AText) {
    std::lock_guard Lock(FErrorLock);
    FLastErrorMessage = AText;
    // A failure repeated round after round is listed once.
    if (FErrorList.empty() || FErrorList.back() != AText) FErrorList.push_back(AText);
}

void TCRBaseWorkerModule::AppendError(const std::string& ALine, const std::string& ALastMessage) {
    std::lock_guard Lock(FErrorLock);
    FLastErrorMessage = ALastMessage;
    FErrorList.push_back(ALine);
}

void TCRBaseWorkerModule::BeginRequest() { FRequestStart = NowMicroseconds(); }

void TCRBaseWorkerModule::EndRequest() {
    const int64_t T = NowMicroseconds() - FRequestStart;
    // The first request sets the minimum, since FMinRequestTime starts at 0. FRequestTime only
    // grows here; the trainee's StayAlive resets it.
    if (FNumberOfRequests == 0 || T < FMinRequestTime) FMinRequestTime = T;
    if (T > FMaxRequestTime) FMaxRequestTime = T;
    if (T > FRequestTime) FRequestTime = T;
    FSumRequestTimes += T;
    ++FNumberOfRequests;
}

void TCRBaseWorkerModule::LogDelays() {
    if (FNumberOfRequests == 0) return;
    char Mean[64];
    // The mean is in milliseconds with three decimals: 4500 µs summed over 3 requests gives 1.500.
    // Min and max below are truncated to whole milliseconds.
    std::snprintf(Mean, sizeof Mean, "%.3f", double(FSumRequestTimes) / double(FNumberOfRequests) / 1000.0);
    Log(">Classroom loop info");
    Log("Number of requ.: " + std::to_string(FNumberOfRequests));
    Log("Min request (ms): " + std::to_string(FMinRequestTime / 1000));
    Log(std::string("Mean request (ms): ") + Mean);
    Log("Max request (ms): " + std::to_string(FMaxRequestTime / 1000));
    Log("<Classroom loop info");
}

std::string TCRBaseWorkerModule::EncipherMacro(const std::string& AText) const {
    return TCrypto().EncryptString(AText, FSessionId);
}

std::string TCRBaseWorkerModule::DecipherMacro(const std::string& AText) const {
    return TCrypto().DecryptString(AText, FSessionId);
}

int TCRBaseWorkerModule::ProcessRows(const std::vector<TCommandRow>& ARows) {
    int Queued = 0;
    for (const TCommandRow& R : ARows) {
        // A row without an id neither queues an item nor moves the read position.
        if (!R.Id) continue;
        TCommandListItemPtr Item;
        bool Macro = false;
        // Types of 7 and above make no item, yet the position still moves past the row, so it is
        // not read again.
        if (R.CommandType < 7) {
            switch (TNetworkCommandType(R.CommandType & 0x7F)) {
            case nwExecute: Item = std::make_shared<TExecuteItem>(R.Command); break;
            case nwInteger: Item = std::make_shared<TIntegerItem>(R.Command, R.IntParam); break;
            case nwFloat: Item = std::make_shared<TFloatItem>(R.Command, R.FloatParam); break;
            case nwBool: Item = std::make_shared<TBoolItem>(R.Command, R.BoolParam != 0); break;
            case nwArray: Item = std::make_shared<TArrayItem>(R.Command, R.ArrayParam); break;
            case nwMacro:
                try {
                    Item = std::make_shared<TMacroItem>(R.Command, DecipherMacro(R.MacroParam));
                    Macro = true;
                } catch (const std::exception& E) {
                    Log("Macro text of command row " + std::to_string(*R.Id) + " refused: " + E.what());
                }
                break;
            case nwNothing: break;
            }
        }
        if (Item) {
            // A missing queue counts as full. Returning before FCommandsId is updated leaves this
            // row and the rest unread.
            if (!FCommandList || !FCommandList->Push(Item)) {
                Log("Command queue full: the rows from " + std::to_string(*R.Id) + " on are read again");
                return Queued;
            }
            ++Queued;
        }
        FCommandsId = *R.Id;
        // The pause follows only a macro that was queued.
        if (Macro && FMacroPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FMacroPauseMs));
    }
    return Queued;
}
