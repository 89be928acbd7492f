/*
 * Turns --command specs of the form [@MS:]NAME[=VALUE] into timed commands and runs them during a
 * headless simulation. The constructor parses the specs and sorts them by time. Resolve looks each
 * name up in the command manager and converts its value text to the command's type, throwing
 * EArgumentError on bad input before anything runs. RunSimulation drives the model by setting a
 * halt at the next due command or at the end, then running what is due inside the model's
 * Synchronize and continuing. FNext is the cursor into the sorted list that RunDue, NextTime and
 * Remaining share, and RunOne does nothing until Resolve has stored a manager.
 */
#include "HeadlessCommands.h"

#include "Arguments.h"
#include "commands/MacroText.h"
#include "core/Factory.h"
#include "core/MainThread.h"
#include "heartmodel/HeartModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>

namespace {

// An ASCII case-insensitive compare; the unsigned char cast keeps tolower defined for bytes above
// 127.
bool SameText(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) ==
                      std::tolower(static_cast<unsigned char>(Y));
           });
}

// Trims spaces only; tabs and line breaks stay and make the numeric parsers fail.
std::string Trimmed(std::string_view S) {
    while (!S.empty() && S.front() == ' ')
        S.remove_prefix(1);
    while (!S.empty() && S.back() == ' ')
        S.remove_suffix(1);
    return std::string(S);
}

// A leading '+' is skipped because from_chars rejects it. The whole text must be consumed, so "
// +42 " gives 42, while "", "12x" and values outside int32 fail.
bool ToInteger(const std::string& AText, int32_t& AValue) {
    std::string T = Trimmed(AText);
    const char* B = T.data();
    const char* E = B + T.size();
    if (B < E && *B == '+') ++B;
    auto [Ptr, Ec] = std::from_chars(B, E, AValue);
    return B < E && Ec == std::errc() && Ptr == E;
}

bool ToFloat(const std::string& AText, double& AValue) {
    std::string T = Trimmed(AText);
    const char* B = T.data();
    const char* E = B + T.size();
    if (B < E && *B == '+') ++B;
    // from_chars also reads "inf" and "nan". Requiring a digit, '-' or '.' first rejects those
    // words, and isfinite then rejects "-inf" and "-nan".
    if (B == E || !(std::isdigit(static_cast<unsigned char>(*B)) || *B == '-' || *B == '.')) return false;
    auto [Ptr, Ec] = std::from_chars(B, E, AValue, std::chars_format::general);
    return Ec == std::errc() && Ptr == E && std::isfinite(AValue);
}

// Only the words true and false in any case are taken; "1" or " true" with a space fail, since
// nothing is trimmed here.
bool ToBool(const std::string& AText, bool& AValue) {
    if (SameText(AText, "true"))
        AValue = true;
    else if (SameText(AText, "false"))
        AValue = false;
    else
        return false;
    return true;
}

// Each comma-separated piece goes through ToInteger, so spaces around items are allowed: "1, 2,3"
// gives {1,2,3}. An empty item, as in "1,,2" or "1,", fails the whole text.
bool ToIntArray(const std::string& AText, TIntArray& AValue) {
    AValue.clear();
    if (Trimmed(AText).empty()) return false;
    size_t Start = 0;
    for (;;) {
        size_t Comma = AText.find(',', Start);
        int32_t N = 0;
        if (!ToInteger(AText.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start),
                       N))
            return false;
        AValue.push_back(N);
        if (Comma == std::string::npos) return true;
        Start = Comma + 1;
    }
}

// The values a value command takes, as the usage errors name them.
std::string ExpectedValues(IKordavexCommand& ACmd) {
    switch (ACmd.GetType()) {
    case kcBoolean:
        return "true or false";
    case kcInteger: {
        int32_t Min = 0, Max = 0;
        ACmd.GetMin(Min);
        ACmd.GetMax(Max);
        // A range is named only when Min is below Max; equal bounds, such as both left at 0, read
        // as no range.
        return Min < Max ? "an integer from " + std::to_string(Min) + " to " + std::to_string(Max)
                         : "an integer";
    }
    case kcFloat: {
        double Min = 0, Max = 0;
        ACmd.GetMin(Min);
        ACmd.GetMax(Max);
        return Min < Max ? "a number from " + FloatToMacroText(Min) + " to " + FloatToMacroText(Max) +
                               " with a point as decimal separator"
                         : "a number with a point as decimal separator";
    }
    case kcEnumeration: {
        const TEnumInfo* Info = ACmd.GetEnumeration();
        // Named enumerations list their ordinals too: three names give "0..2".
        if (Info && !Info->IsIntegerType())
            return "a member name of " + std::string(Info->TypeName) + " or its ordinal 0.." +
                   std::to_string(Info->Names.size() - 1);
        return "an integer";
    }
    case kcArray:
        return "comma-separated integers";
    default:
        return "no value";
    }
}

} // namespace

// "@250:Pacing=true" gives Time 250, Name "Pacing" and Value "true". Without '@' the time keeps
// its default. The time needs a colon after it and must be a non-negative whole number. "X=" gives
// an empty value, which Resolve treats differently from no value at all.
THeadlessCommand ParseHeadlessCommand(const std::string& ASpec) {
    THeadlessCommand C;
    C.Spec = ASpec;
    std::string Rest = ASpec;
    if (Rest.starts_with("@")) {
        auto Colon = Rest.find(':');
        const std::string Time = Rest.substr(1, Colon == std::string::npos ? std::string::npos : Colon - 1);
        auto [Ptr, Ec] = std::from_chars(Time.data(), Time.data() + Time.size(), C.Time);
        if (Colon == std::string::npos || Time.empty() || Ec != std::errc() ||
            Ptr != Time.data() + Time.size() || C.Time < 0)
            throw EArgumentError("Invalid value for --command: \"" + ASpec +
                                 "\" (expected [@MS:]NAME[=VALUE])");
        Rest = Rest.substr(Colon + 1);
    }
    auto Eq = Rest.find('=');
    C.Name = Rest.substr(0, Eq);
    if (Eq != std::string::npos) C.Value = Rest.substr(Eq + 1);
    if (C.Name.empty() || C.Name.find_first_of(" \t") != std::string::npos)
        throw EArgumentError("Invalid value for --command: \"" + ASpec + "\" (expected [@MS:]NAME[=VALUE])");
    return C;
}

THeadlessCommands::THeadlessCommands(const std::vector<std::string>& ASpecs) {
    for (const auto& S : ASpecs) {
        TResolved R;
        R.Command = ParseHeadlessCommand(S);
        FPending.push_back(std::move(R));
    }
    // A stable sort keeps specs with equal times in the order given.
    std::stable_sort(FPending.begin(), FPending.end(),
                     [](const TResolved& A, const TResolved& B) { return A.Command.Time < B.Command.Time; });
}

// Every spec is resolved and checked here, so a bad name or value stops the run before the
// simulation starts.
void THeadlessCommands::Resolve(ICommandManager& AManager) {
    FManager = &AManager;
    for (auto& R : FPending) {
        const auto& C = R.Command;
        TKordavexCommandPtr Cmd = AManager.GetCommandByDescription(C.Name, ckNormal);
        if (!Cmd)
            throw EArgumentError("Unknown command: \"" + C.Name + "\" (in --command \"" + C.Spec + "\")");
        R.CmdIdx = Cmd->GetCmdIdx();
        R.Type = Cmd->GetType();
        R.SubType = Cmd->GetSubType();
        auto Bad = [&](const std::string& AExpected) {
            return EArgumentError("Invalid value for command " + Cmd->GetCmdDecription() + ": \"" +
                                  C.Value.value_or("") + "\" (" + AExpected + ")");
        };
        if (!C.Value) {
            // Only actions run without a value; a value command would journal an action that
            // did nothing.
            if (R.Type != kcExecute && R.Type != kcControl)
                throw EArgumentError("Command " + Cmd->GetCmdDecription() + " needs a value (" + C.Name +
                                     "=VALUE; VALUE: " + ExpectedValues(*Cmd) + ")");
            // R.Value keeps its constructed state; RunOne runs a monostate value through
            // ExecuteCommand.
            continue;
        }
        const std::string& V = *C.Value;
        switch (R.Type) {
        case kcExecute:
            // The subtype picks how an action's argument is read; any subtype not listed takes
            // true or false.
            if (R.SubType == kcsInteger) {
                int32_t N = 0;
                if (!ToInteger(V, N)) throw Bad("an integer");
                R.Value = N;
            } else if (R.SubType == kcsString) {
                R.Value = V;
            } else if (R.SubType == kcsArray) {
                TIntArray A;
                if (!ToIntArray(V, A)) throw Bad("comma-separated integers");
                R.Value = A;
            } else {
                bool B = false;
                if (!ToBool(V, B)) throw Bad("true or false");
                R.Value = B;
            }
            break;
        case kcBoolean: {
            bool B = false;
            if (!ToBool(V, B)) throw Bad("true or false");
            R.Value = B;
            break;
        }
        case kcInteger: {
            // Outside its range a value would be limited by the model, not applied as asked.
            int32_t N = 0, Min = 0, Max = 0;
            Cmd->GetMin(Min);
            Cmd->GetMax(Max);
            // With Min 0 and Max 100, "150" is rejected. When Min is not below Max, any int32 is
            // taken.
            if (!ToInteger(V, N) || (Min < Max && (N < Min || N > Max))) throw Bad(ExpectedValues(*Cmd));
            R.Value = N;
            break;
        }
        case kcFloat: {
            double X = 0, Min = 0, Max = 0;
            Cmd->GetMin(Min);
            Cmd->GetMax(Max);
            if (!ToFloat(V, X) || (Min < Max && (X < Min || X > Max))) throw Bad(ExpectedValues(*Cmd));
            R.Value = X;
            break;
        }
        case kcArray: {
            TIntArray A;
            if (!ToIntArray(V, A)) throw Bad("comma-separated integers");
            R.Value = A;
            break;
        }
        case kcEnumeration: {
            const TEnumInfo* Info = Cmd->GetEnumeration();
            const bool Named = Info && !Info->IsIntegerType();
            int32_t N = -1;
            // Names are matched case-insensitively after trimming, and the first match wins.
            // Failing that, an ordinal is taken: with names {Off, On}, "on" and "1" both give 1,
            // and "2" fails. Integer-type enumerations take any integer.
            if (Named)
                for (size_t I = 0; I < Info->Names.size() && N < 0; ++I)
                    if (SameText(Info->Names[I], Trimmed(V))) N = static_cast<int32_t>(I);
            if (N < 0) {
                if (!ToInteger(V, N) || (Named && (N < 0 || static_cast<size_t>(N) >= Info->Names.size())))
                    throw Bad(ExpectedValues(*Cmd));
            }
            R.Value = N;
            break;
        }
        case kcControl:
            // A control command is an action and runs only without a value.
            throw EArgumentError("Command " + Cmd->GetCmdDecription() + " takes no value");
        case kcUnknown:
            throw EArgumentError("Command " + Cmd->GetCmdDecription() + " cannot be run");
        }
    }
}

int64_t THeadlessCommands::NextTime() const {
    // -1 means no command is left.
    return FNext < FPending.size() ? FPending[FNext].Command.Time : -1;
}

int THeadlessCommands::RunDue(int64_t AElapsed) {
    int Count = 0;
    // Commands are run in sorted order while their time is at or before the elapsed time; FNext
    // moves past each one, so none runs twice.
    while (FNext < FPending.size() && FPending[FNext].Command.Time <= AElapsed) {
        RunOne(FPending[FNext++]);
        ++Count;
    }
    return Count;
}

std::vector<std::string> THeadlessCommands::Remaining() const {
    std::vector<std::string> R;
    for (size_t I = FNext; I < FPending.size(); ++I)
        R.push_back(FPending[I].Command.Spec);
    return R;
}

void THeadlessCommands::ReportNotRun() const {
    for (const auto& Spec : Remaining()) {
        TKordavexFactory::Journal()->Write(std::string("Command not run"), Spec, 0);
        std::cerr << "Command not run (the run ended first): " << Spec << std::endl;
    }
}

void THeadlessCommands::RunOne(const TResolved& R) {
    if (!FManager) return;
    // Runs the command as a menu item would, without looking it up again.
    if (std::holds_alternative<std::monostate>(R.Value)) {
        // What a menu item or button does.
        FManager->ExecuteCommand(R.CmdIdx, ckNormal);
        return;
    }
    TKordavexCommandPtr Cmd = FManager->GetCommandByIdx(R.CmdIdx, ckNormal, true);
    if (!Cmd) return;
    if (auto* B = std::get_if<bool>(&R.Value)) {
        Cmd->SetValue(*B, false);
    } else if (auto* N = std::get_if<int32_t>(&R.Value)) {
        // Integers and arrays are passed to Execute for actions and to SetValue for value
        // commands; strings always go to Execute.
        if (R.Type == kcExecute)
            Cmd->Execute(*N);
        else
            Cmd->SetValue(*N, false);
    } else if (auto* X = std::get_if<double>(&R.Value)) {
        Cmd->SetValue(*X, false);
    } else if (auto* S = std::get_if<std::string>(&R.Value)) {
        Cmd->Execute(*S);
    } else if (auto* A = std::get_if<TIntArray>(&R.Value)) {
        if (R.Type == kcExecute)
            Cmd->Execute(*A);
        else
            Cmd->SetValue(*A, false);
    }
}

// Command times are relative to AStart, and an AEnd below 0 means no end. With AStart 1000, a next
// command at 250 and AEnd 5000, the halt is 1250. With no command left, AEnd is returned as is,
// which may be -1.
int64_t THeadlessCommands::NextHalt(int64_t AStart, int64_t AEnd) const {
    const int64_t Next = NextTime() < 0 ? -1 : AStart + NextTime();
    if (Next < 0) return AEnd;
    return AEnd < 0 ? Next : std::min(Next, AEnd);
}

void THeadlessCommands::RunDueAndHalt(THeartModel& AModel, ISimState& AState, int64_t AStart, int64_t AEnd) {
    // Runs commands due at the current clock, then halts the model at the next one.
    RunDue(AState.GetSimulationTime() - AStart);
    AModel.SetHaltTime(NextHalt(AStart, AEnd));
}

bool THeadlessCommands::ContinueAfterHalt(THeartModel& AModel, ISimState& AState, int64_t AStart,
                                          int64_t AEnd) {
    const int64_t Now = AState.GetSimulationTime();
    // AtEnd is decided from the clock before Synchronize. Commands due at the end still run, but
    // the model is not continued, and false ends the caller's loop.
    const bool AtEnd = AEnd >= 0 && Now >= AEnd;
    AModel.Synchronize([&] {
        RunDue(Now - AStart);
        if (AtEnd) return;
        AModel.SetHaltTime(NextHalt(AStart, AEnd));
        // The loop goes on in the state the clock is in now; it waits for this procedure
        // before its next cycle.
        AModel.ContinueAfterHalt();
    });
    return !AtEnd;
}

void THeadlessCommands::RunSimulation(THeartModel& AModel, ISimState& AState,
                                      TEventLoopDispatcher& ADispatcher, int64_t AStart, int64_t AEnd,
                                      const std::function<void()>& ASpeedSetup,
                                      const std::function<bool()>& AStopRequested) {
    // Held from before the loop's first cycle: the loop, let go by StartSimulation, waits for
    // this procedure before it runs one.
    AModel.Synchronize([&] {
        AModel.StartSimulation();
        ASpeedSetup();
        RunDueAndHalt(AModel, AState, AStart, AEnd);
    });
    // While commands wait, the halt is noticed within a millisecond.
    int Timer = NextTime() >= 0 ? ADispatcher.StartTimer(1, [] {}) : 0;
    for (;;) {
        // Waits in 200 ms slices until the model halts or a stop is requested.
        while (!AModel.Halted() && !AStopRequested())
            ADispatcher.RunUntil([&] { return AModel.Halted() || AStopRequested(); },
                                 std::chrono::milliseconds(200));
        // The inner loop ends only on a halt or a stop request, so getting here without a halt
        // means a stop was requested.
        if (!AModel.Halted() || AStopRequested()) break;
        if (!ContinueAfterHalt(AModel, AState, AStart, AEnd)) break;
        // Once no command is left, the 1 ms timer is dropped and only the end halt remains.
        if (Timer && NextTime() < 0) {
            ADispatcher.StopTimer(Timer);
            Timer = 0;
        }
    }
    if (Timer) ADispatcher.StopTimer(Timer);
}
