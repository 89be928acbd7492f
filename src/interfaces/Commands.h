#pragma once
// Commands: every trainer-adjustable value and action of the simulation as a numbered, named
// command, and the manager that finds them by index or name.
#include "CommandControl.h"
#include "IniFile.h"
#include "Subject.h"
#include "Types.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Value kind of a command.
enum TKordavexCommandTypes {
    kcUnknown,
    kcExecute,
    kcBoolean,
    kcControl,
    kcInteger,
    kcFloat,
    kcArray,
    kcEnumeration
};
KX_ENUM_NAMES(TKordavexCommandTypes, "kcUnknown"sv, "kcExecute"sv, "kcBoolean"sv, "kcControl"sv,
              "kcInteger"sv, "kcFloat"sv, "kcArray"sv, "kcEnumeration"sv);

// Argument of an action (kcExecute only).
enum TKordavexSubCommandTypes { kcsUnknown, kcsNormal, kcsInteger, kcsString, kcsArray };
KX_ENUM_NAMES(TKordavexSubCommandTypes, "kcsUnknown"sv, "kcsNormal"sv, "kcsInteger"sv, "kcsString"sv,
              "kcsArray"sv);

// Journal prefix of each command kind, in TCommandKind order.
inline constexpr std::array<std::string_view, 4> CommandKindPrefixes{"CMD"sv, "MACRO"sv, "STATE"sv,
                                                                     "REMOTE"sv};

// Command indices run from 0 to MaxCommandIdx; the catalogue uses 100 and above.
inline constexpr int MaxCommandIdx = 888;

// Every executed or changed command is published on the manager's subject under this kind.
inline constexpr TGUID nkCommand = TGUID::FromString("{40F9852C-D1A3-4CA6-A3F1-829440592458}");

// Names of the members of the enumeration whose ordinals a command's value holds. An empty name
// list marks a plain integer type (its values are written as numbers).
struct TEnumInfo {
    std::string_view TypeName;
    std::span<const std::string_view> Names;
    bool IsIntegerType() const { return Names.empty(); }
};

template <class E> const TEnumInfo* EnumInfoOf(std::string_view ATypeName) {
    static const TEnumInfo Info{ATypeName, std::span<const std::string_view>(TEnumNames<E>::Names)};
    return &Info;
}
#define KX_ENUM_INFO(E) EnumInfoOf<E>(#E)

// A value passed by name-based calls (macros): empty, Boolean, Integer, Double, string or
// integer array.
using TCommandValue = std::variant<std::monostate, bool, int32_t, double, std::string, TIntArray>;

struct IKordavexCommand : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{9A4C2E10-6B3D-4F8E-A1C7-5D2E8F0B3C01}");
    // Any thread; commands are transient objects used by one thread.
    virtual std::string GetAlternateCmdDecription() const = 0; // alias
    virtual std::string GetCmdDecription() const = 0;          // primary name
    virtual int GetCmdIdx() const = 0;
    virtual const TEnumInfo* GetEnumeration() const = 0;
    virtual std::string GetEnumForInt(int32_t AValue) const = 0;
    virtual TKordavexCommandTypes GetType() const = 0;
    virtual int GetAlternateCmdIdx() const = 0;
    virtual TKordavexSubCommandTypes GetSubType() const = 0;
    virtual void Execute(int32_t AValue) = 0;
    virtual void Execute(const std::string& AValue) = 0;
    virtual void Execute(const TIntArray& AValue) = 0;
    virtual void Execute() = 0;
    virtual void GetMax(double& AValue) = 0;
    virtual void GetMax(int32_t& AValue) = 0;
    virtual void GetMax(TIntArray& AValue) = 0;
    virtual void GetMin(double& AValue) = 0;
    virtual void GetMin(int32_t& AValue) = 0;
    virtual void GetMin(TIntArray& AValue) = 0;
    virtual void GetValue(bool& AValue) = 0;
    virtual void GetValue(double& AValue) = 0;
    virtual void GetValue(int64_t& AValue) = 0;
    virtual void GetValue(int32_t& AValue) = 0;
    virtual void GetValue(TIntArray& AValue) = 0;
    virtual void GetBasicPoints(std::string& AValue) = 0;
    virtual void GetSteps(std::string& AValue) = 0;
    virtual void SetValue(bool AValue, bool AOnlyIfChanged) = 0;
    virtual void SetValue(double AValue, bool AOnlyIfChanged) = 0;
    virtual void SetValue(int64_t AValue, bool AOnlyIfChanged) = 0;
    virtual void SetValue(int32_t AValue, bool AOnlyIfChanged) = 0;
    virtual void SetValue(const TIntArray& AValue, bool AOnlyIfChanged) = 0;
};
using TKordavexCommandPtr = std::shared_ptr<IKordavexCommand>;

struct ICommandManager : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{9A4C2E10-6B3D-4F8E-A1C7-5D2E8F0B3C02}");
    // Any thread but the heart loop's (macro runtime): "GET_"/"SET_" prefixed or bare command
    // names; AParams holds the arguments and, for an array read, receives the array.
    virtual TCommandValue CallMethod(const std::string& AMethodName, std::vector<TCommandValue>& AParams) = 0;
    // Any thread. A fresh command object per call; empty when no command has that name/index.
    virtual TKordavexCommandPtr GetCommandByDescription(const std::string& ACommand,
                                                        TCommandKind ACommandKind) = 0;
    virtual TKordavexCommandPtr GetCommandByIdx(int ACmdIdx, TCommandKind ACommandKind,
                                                bool ASyncronize = true, bool AAssert = false) = 0;
    virtual TCombinedSubjectPtr GetOnCommand() const = 0;
    // Menu items and buttons: runs an action, Boolean or control command.
    virtual void ExecuteCommand(int ACmdIdx, TCommandKind ACommandKind) = 0;
    // Main thread (state files): one command's value in one section.
    virtual void LoadStateFile(int ACmdIdx, TCustomIniFile& AIniFile, const std::string& ASection) = 0;
    virtual void SaveStateFile(int ACmdIdx, TCustomIniFile& AIniFile, const std::string& ASection) = 0;
    // Any thread: publishes one command message on GetOnCommand under nkCommand.
    virtual void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind) = 0;
    virtual void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind, bool AValue) = 0;
    virtual void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind, double AValue) = 0;
    virtual void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind, int32_t AValue) = 0;
    virtual void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind,
                        const TIntArray& AValue) = 0;
    virtual void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind,
                        const std::string& AValue) = 0;
    // Main thread (dialogs): copy a command's range or value into controls, or a control's
    // value back into the command (only changes are applied).
    virtual void ReadMinMax(int ACmdIdx, ICommandControl& AControl) = 0;
    virtual void ReadMinMax(int ACmdIdx, const std::vector<ICommandControl*>& AControls) = 0;
    virtual void ReadValue(int ACmdIdx, ICommandControl& AControl) = 0;
    virtual void ReadValue(int ACmdIdx, const std::vector<ICommandControl*>& AControls) = 0;
    virtual void ReadValue(int ACmdIdx, TCommandValue& AValue) = 0;
    virtual void WriteValue(int ACmdIdx, ICommandControl& AControl) = 0;
    virtual void WriteValue(int ACmdIdx, const std::vector<ICommandControl*>& AControls) = 0;
};
