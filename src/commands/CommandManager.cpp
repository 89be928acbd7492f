/*
 * Keeps a table of command classes indexed by command number, plus a dictionary from upper-cased
 * names and aliases to those numbers, both filled from the catalogue at construction. Lookups by
 * name or index ask the class to Create a command object. Name-based macro calls, state-file save
 * and load, value reads and control bindings then work through that object according to its type.
 * Registration errors met before InitializeInterfaceLinks wait in FPendingErrors and are written
 * once the error log is linked. Executed commands are published as typed messages on the combined
 * subject returned by GetOnCommand.
 */
#include "CommandManager.h"

#include "CommandValue.h"
#include "ControlBinding.h"
#include "MacroText.h"
#include "catalogue/Catalogue.h"
#include "core/Factory.h"
#include "core/HeartModelMessages.h"
#include "core/MainThread.h"
#include "core/Subject.h"

#include <charconv>

namespace {

// Upper-cases ASCII letters only and passes other bytes unchanged, so stored keys and queries
// agree regardless of case, e.g. "Start" and "START" give one key.
std::string UpperCase(std::string S) {
    for (char& C : S)
        if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
    return S;
}

// Accepts a whole decimal int32 with an optional leading '+', which std::from_chars alone rejects.
// Empty text, trailing characters or overflow give false, e.g. "+42" gives 42 while "42x" fails.
bool TryStrToInt(const std::string& S, int32_t& AValue) {
    const char* B = S.data();
    const char* E = B + S.size();
    if (B < E && *B == '+') ++B;
    auto [Ptr, Ec] = std::from_chars(B, E, AValue);
    return B < E && Ec == std::errc() && Ptr == E;
}

} // namespace

// The subject is made before registration. Classes are registered in catalogue order, so when two
// classes share a name the earlier one keeps it.
TCommandManager::TCommandManager() : FOnCommand(MakeCombinedSubject()) {
    for (const TKordavexCmdClass* Class : CatalogueCommandClasses())
        RegisterCommandClass(*Class);
}

TCommandManager::~TCommandManager() = default;

// The log is marked linked first, so later registration errors go straight to it. The errors
// queued during construction are then flushed in the order they occurred.
void TCommandManager::InitializeInterfaceLinks() {
    FLinked = true;
    for (const auto& E : FPendingErrors)
        TKordavexFactory::ErrorLog()->Write(*this, E);
    FPendingErrors.clear();
}

void TCommandManager::ReportRegistrationError(const EKordavexError& E) {
    // The error log is linked after the components are made: errors of the constructor wait.
    if (FLinked)
        TKordavexFactory::ErrorLog()->Write(*this, E);
    else
        FPendingErrors.push_back(E);
}

// An index outside 0..MaxCommandIdx is reported and the class is not stored at all. Otherwise the
// description is added, then the alternate name if there is one. A taken name throws inside the
// lambda and is caught and reported; a duplicate description therefore also skips the alias. The
// class is still stored in its slot, replacing any class already there.
void TCommandManager::RegisterCommandClass(const TKordavexCmdClass& AClass) {
    if (AClass.CmdIdx < 0 || AClass.CmdIdx > MaxCommandIdx) {
        ReportRegistrationError(EKordavexError("Command index " + std::to_string(AClass.CmdIdx) + " of " +
                                               AClass.ClassName + " lies outside 0.." +
                                               std::to_string(MaxCommandIdx)));
        return;
    }
    try {
        auto Add = [&](std::string_view AName) {
            // emplace leaves the existing entry in place on a clash, so It points at the command
            // that already owns the name, which the message cites.
            auto [It, Added] = FDictionary.emplace(UpperCase(std::string(AName)), AClass.CmdIdx);
            if (!Added)
                throw EKordavexError("Duplicates not allowed: command name \"" + std::string(AName) +
                                     "\" of " + AClass.ClassName + " (" + std::to_string(AClass.CmdIdx) +
                                     ") is already taken by command " + std::to_string(It->second));
        };
        Add(AClass.Description);
        if (!AClass.AlternateDescription.empty()) Add(AClass.AlternateDescription);
    } catch (const EKordavexError& E) {
        ReportRegistrationError(E);
    }
    FList[static_cast<size_t>(AClass.CmdIdx)] = &AClass;
}

// An out-of-range index yields nullptr just like an empty slot, so callers need only one null
// check.
const TKordavexCmdClass* TCommandManager::GetCommandClass(int ACmdIdx) const {
    if (ACmdIdx < 0 || ACmdIdx > MaxCommandIdx) return nullptr;
    return FList[static_cast<size_t>(ACmdIdx)];
}

// The match is case-insensitive because both the stored keys and the query are upper-cased.
int TCommandManager::FindCommandIdx(const std::string& AName) const {
    auto It = FDictionary.find(UpperCase(AName));
    return It == FDictionary.end() ? -1 : It->second;
}

// Always asks for a synchronized command; an unknown name yields nullptr.
TKordavexCommandPtr TCommandManager::GetCommandByDescription(const std::string& ACommand,
                                                             TCommandKind ACommandKind) {
    int Idx = FindCommandIdx(ACommand);
    return Idx < 0 ? nullptr : GetCommandByIdx(Idx, ACommandKind, true);
}

// The AAssert flag is not used: a missing class yields nullptr rather than an error.
TKordavexCommandPtr TCommandManager::GetCommandByIdx(int ACmdIdx, TCommandKind ACommandKind, bool ASyncronize,
                                                     bool /*AAssert*/) {
    const TKordavexCmdClass* Class = GetCommandClass(ACmdIdx);
    if (!Class) return nullptr;
    return Class->Create(ACommandKind, ASyncronize);
}

// A name such as "GET_Foo" or "set_foo" (the prefix is case-insensitive) reads or writes command
// Foo; any other name is looked up whole. An unknown command returns integer 0. The result stays 0
// except for boolean, integer, enumeration and float reads; an array read instead refills AParams.
TCommandValue TCommandManager::CallMethod(const std::string& AMethodName,
                                          std::vector<TCommandValue>& AParams) {
    TCommandValue Result = int32_t(0);
    // substr copes with names shorter than four characters, e.g. "ab" gives "AB", which matches
    // neither prefix.
    std::string Prefix = UpperCase(AMethodName.substr(0, 4));
    bool Reading = Prefix == "GET_";
    bool Writing = Prefix == "SET_";
    std::string Name = (Reading || Writing) ? AMethodName.substr(4) : AMethodName;
    TKordavexCommandPtr Cmd = GetCommandByDescription(Name, ckMacro);
    if (!Cmd) return Result;
    // Evaluated only when called, so just the branches that need an argument throw "Missing
    // argument" on empty AParams.
    auto First = [&]() -> const TCommandValue& {
        if (AParams.empty()) throw EKordavexError("Missing argument for " + AMethodName);
        return AParams[0];
    };
    switch (Cmd->GetType()) {
    // Execute commands run with or without a prefix. The subtype picks the argument: the first
    // parameter as integer or as string, all parameters as an int array, or none.
    case kcExecute:
        switch (Cmd->GetSubType()) {
        case kcsInteger:
            Cmd->Execute(CommandValueToInteger(First()));
            break;
        case kcsString:
            Cmd->Execute(CommandValueToString(First()));
            break;
        case kcsArray:
            Cmd->Execute(CommandValuesToIntArray(AParams));
            break;
        default:
            Cmd->Execute();
            break;
        }
        break;
    // Without a GET_ or SET_ prefix, boolean, numeric and array commands do nothing and 0 is
    // returned.
    case kcBoolean:
        if (Reading) {
            bool Value = false;
            Cmd->GetValue(Value);
            Result = Value;
        } else if (Writing) {
            Cmd->SetValue(CommandValueToBool(First()), false);
        }
        break;
    case kcInteger:
    case kcEnumeration:
        if (Reading) {
            int32_t Value = 0;
            Cmd->GetValue(Value);
            Result = Value;
        } else if (Writing) {
            Cmd->SetValue(CommandValueToInteger(First()), false);
        }
        break;
    case kcFloat:
        if (Reading) {
            double Value = 0;
            Cmd->GetValue(Value);
            Result = Value;
        } else if (Writing) {
            Cmd->SetValue(CommandValueToFloat(First()), false);
        }
        break;
    case kcArray:
        if (Reading) {
            TIntArray Value;
            Cmd->GetValue(Value);
            // An array cannot travel in the single result value, so it goes back through the
            // in-out parameter, one value per element.
            AParams.assign(Value.begin(), Value.end());
        } else if (Writing) {
            Cmd->SetValue(CommandValuesToIntArray(AParams), false);
        }
        break;
    // Control and unknown commands have nothing to call, so 0 is returned.
    case kcControl:
    case kcUnknown:
        break;
    }
    return Result;
}

// Only execute, boolean and control commands are run; commands of other types are fetched and left
// alone.
void TCommandManager::ExecuteCommand(int ACmdIdx, TCommandKind ACommandKind) {
    TKordavexCommandPtr Cmd = GetCommandByIdx(ACmdIdx, ACommandKind, true);
    if (!Cmd) return;
    auto Type = Cmd->GetType();
    if (Type == kcExecute || Type == kcBoolean || Type == kcControl) Cmd->Execute();
}

// Writes the current value under the command's description as key. Array elements go to keys
// Name0, Name1 and so on, e.g. a three-element "Gain" writes Gain0..Gain2. Nothing is written for
// an empty section, an unknown index, or a control or unknown command.
void TCommandManager::SaveStateFile(int ACmdIdx, TCustomIniFile& AIniFile, const std::string& ASection) {
    TKordavexCommandPtr Cmd = GetCommandByIdx(ACmdIdx, ckNormal, true);
    if (!Cmd || ASection.empty()) return;
    std::string Name = Cmd->GetCmdDecription();
    switch (Cmd->GetType()) {
    // Execute commands are stored as their boolean state.
    case kcExecute:
    case kcBoolean: {
        bool Value = false;
        Cmd->GetValue(Value);
        AIniFile.WriteBool(ASection, Name, Value);
        break;
    }
    case kcInteger: {
        int32_t Value = 0;
        Cmd->GetValue(Value);
        AIniFile.WriteInteger(ASection, Name, Value);
        break;
    }
    case kcFloat: {
        double Value = 0;
        Cmd->GetValue(Value);
        AIniFile.WriteFloat(ASection, Name, Value);
        break;
    }
    case kcArray: {
        TIntArray Value;
        Cmd->GetValue(Value);
        for (size_t I = 0; I < Value.size(); ++I)
            AIniFile.WriteInteger(ASection, Name + std::to_string(I), Value[I]);
        break;
    }
    case kcEnumeration: {
        int32_t Value = 0;
        Cmd->GetValue(Value);
        // Classes flagged IsEnumerationCmd store the member name from GetEnumForInt; others store
        // the raw integer. LoadStateFile accepts either form.
        const TKordavexCmdClass* Class = GetCommandClass(ACmdIdx);
        if (Class && Class->IsEnumerationCmd)
            AIniFile.WriteString(ASection, Name, Cmd->GetEnumForInt(Value));
        else
            AIniFile.WriteInteger(ASection, Name, Value);
        break;
    }
    case kcControl:
    case kcUnknown:
        break;
    }
}

// A file value the command's range does not hold is applied as the command limits it; the
// journal names the entry and what was applied, so the trainer sees the file was not taken as is.
void TCommandManager::JournalOutOfRange(const std::string& ASection, const std::string& AKey,
                                        const std::string& AValue, const std::string& AApplied) {
    // When no journal is available the entry is dropped without a record.
    if (const auto& J = TKordavexFactory::Journal())
        J->Write(std::string("State file value out of range"),
                 "[" + ASection + "] " + AKey + "=" + AValue + ", applied " + AApplied, 0);
}

// Fetches a ckState command and feeds it the file's value, with the command's current value as the
// read default. A missing key therefore sets the current value again.
void TCommandManager::LoadStateFile(int ACmdIdx, TCustomIniFile& AIniFile, const std::string& ASection) {
    TKordavexCommandPtr Cmd = GetCommandByIdx(ACmdIdx, ckState, true);
    if (!Cmd || ASection.empty()) return;
    std::string Name = Cmd->GetCmdDecription();
    switch (Cmd->GetType()) {
    case kcExecute:
    case kcBoolean: {
        bool Current = false;
        Cmd->GetValue(Current);
        Cmd->SetValue(AIniFile.ReadBool(ASection, Name, Current), false);
        break;
    }
    case kcInteger: {
        int32_t Current = 0;
        Cmd->GetValue(Current);
        const int32_t Value = AIniFile.ReadInteger(ASection, Name, Current);
        Cmd->SetValue(Value, false);
        int32_t Min = 0, Max = 0;
        Cmd->GetMin(Min);
        Cmd->GetMax(Max);
        // Min < Max is required because a 0..0 pair means no range. For example, a range of 0..100
        // and a file value of 150 journal "150, applied X", where X is what GetValue reports after
        // SetValue.
        if (Min < Max && (Value < Min || Value > Max)) {
            int32_t Applied = 0;
            Cmd->GetValue(Applied);
            JournalOutOfRange(ASection, Name, std::to_string(Value), std::to_string(Applied));
        }
        break;
    }
    case kcFloat: {
        double Current = 0;
        Cmd->GetValue(Current);
        const double Value = AIniFile.ReadFloat(ASection, Name, Current);
        Cmd->SetValue(Value, false);
        double Min = 0, Max = 0;
        Cmd->GetMin(Min);
        Cmd->GetMax(Max);
        // Same check as for integers, with both numbers written as macro text.
        if (Min < Max && (Value < Min || Value > Max)) {
            double Applied = 0;
            Cmd->GetValue(Applied);
            JournalOutOfRange(ASection, Name, FloatToMacroText(Value), FloatToMacroText(Applied));
        }
        break;
    }
    case kcArray: {
        TIntArray Current;
        Cmd->GetValue(Current);
        // Only the current length is read: entries missing from the file keep their values.
        TIntArray Value(Current.size());
        for (size_t I = 0; I < Current.size(); ++I)
            Value[I] = AIniFile.ReadInteger(ASection, Name + std::to_string(I), Current[I]);
        Cmd->SetValue(Value, false);
        break;
    }
    case kcEnumeration: {
        // "xxx" comes back when the key is missing. Unless it names a member or parses as an
        // integer, the current value is kept further down.
        std::string Text = AIniFile.ReadString(ASection, Name, "xxx");
        const TEnumInfo* Info = Cmd->GetEnumeration();
        int32_t Value = -1;
        // Integer-type enumerations take only a number. Any other text leaves -1 here and falls
        // through to the number parse and the current-value fallback below.
        if (Info && Info->IsIntegerType()) {
            if (!TryStrToInt(Text, Value)) Value = -1;
        } else if (Info) {
            for (size_t I = 0; I < Info->Names.size(); ++I) {
                const auto& N = Info->Names[I];
                // Comparing sizes first avoids upper-casing names that cannot match. The
                // comparison is case-insensitive, e.g. "fast" matches member "Fast" and gives its
                // index.
                if (N.size() == Text.size() && UpperCase(std::string(N)) == UpperCase(Text)) {
                    Value = static_cast<int32_t>(I);
                    break;
                }
            }
        }
        // -1 doubles as "not found". For a name-based enumeration, file text "2" therefore ends
        // here as 2, while "abc" keeps the current value.
        if (Value == -1 && !TryStrToInt(Text, Value)) Cmd->GetValue(Value);
        Cmd->SetValue(Value, false);
        break;
    }
    case kcControl:
    case kcUnknown:
        break;
    }
    // Let the window repaint between the entries of a long file.
    const auto& Dispatcher = MainThreadDispatcher();
    // Pending work is processed only when this runs on the main thread; from any other thread
    // nothing extra happens.
    if (Dispatcher && Dispatcher->IsMainThread()) Dispatcher->ProcessPending();
}

// Each overload wraps the index, text, kind and value in an immutable message of the matching type
// and publishes it as nkCommand; subscribers get a shared pointer to it.
void TCommandManager::Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind) {
    FOnCommand->Notify(nkCommand, std::make_shared<const TExecuteCommandMessage>(ACmdIdx, S, ACommandKind));
}
void TCommandManager::Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind, bool AValue) {
    FOnCommand->Notify(nkCommand,
                       std::make_shared<const TBoolCommandMessage>(ACmdIdx, S, ACommandKind, AValue));
}
void TCommandManager::Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind, double AValue) {
    FOnCommand->Notify(nkCommand,
                       std::make_shared<const TFloatCommandMessage>(ACmdIdx, S, ACommandKind, AValue));
}
void TCommandManager::Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind, int32_t AValue) {
    FOnCommand->Notify(nkCommand,
                       std::make_shared<const TIntCommandMessage>(ACmdIdx, S, ACommandKind, AValue));
}
void TCommandManager::Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind,
                             const TIntArray& AValue) {
    FOnCommand->Notify(nkCommand,
                       std::make_shared<const TIntArrayCommandMessage>(ACmdIdx, S, ACommandKind, AValue));
}
void TCommandManager::Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind,
                             const std::string& AValue) {
    FOnCommand->Notify(nkCommand,
                       std::make_shared<const TStringCommandMessage>(ACmdIdx, S, ACommandKind, AValue));
}

// The single-control overloads wrap the control in a one-element vector and defer to the binding
// functions.
void TCommandManager::ReadMinMax(int ACmdIdx, ICommandControl& AControl) {
    ReadMinMax(ACmdIdx, std::vector<ICommandControl*>{&AControl});
}
void TCommandManager::ReadMinMax(int ACmdIdx, const std::vector<ICommandControl*>& AControls) {
    BindReadMinMax(*this, ACmdIdx, AControls);
}
void TCommandManager::ReadValue(int ACmdIdx, ICommandControl& AControl) {
    ReadValue(ACmdIdx, std::vector<ICommandControl*>{&AControl});
}
void TCommandManager::ReadValue(int ACmdIdx, const std::vector<ICommandControl*>& AControls) {
    BindReadValue(*this, ACmdIdx, AControls);
}
void TCommandManager::WriteValue(int ACmdIdx, ICommandControl& AControl) {
    WriteValue(ACmdIdx, std::vector<ICommandControl*>{&AControl});
}
void TCommandManager::WriteValue(int ACmdIdx, const std::vector<ICommandControl*>& AControls) {
    BindWriteValue(*this, ACmdIdx, AControls);
}

// AValue is cleared to monostate first, so an unknown index, or a control or unknown command,
// leaves it empty. Execute commands report their boolean state.
void TCommandManager::ReadValue(int ACmdIdx, TCommandValue& AValue) {
    AValue = std::monostate{};
    TKordavexCommandPtr Cmd = GetCommandByIdx(ACmdIdx, ckNormal, true);
    if (!Cmd) return;
    switch (Cmd->GetType()) {
    case kcExecute:
    case kcBoolean: {
        bool Value = false;
        Cmd->GetValue(Value);
        AValue = Value;
        break;
    }
    case kcInteger:
    case kcEnumeration: {
        int32_t Value = 0;
        Cmd->GetValue(Value);
        AValue = Value;
        break;
    }
    case kcFloat: {
        double Value = 0;
        Cmd->GetValue(Value);
        AValue = Value;
        break;
    }
    case kcArray: {
        TIntArray Value;
        Cmd->GetValue(Value);
        AValue = std::move(Value);
        break;
    }
    case kcControl:
    case kcUnknown:
        break;
    }
}
