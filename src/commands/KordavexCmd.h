#pragma once
// The command base class and its seven value kinds. A command holds no value of its own: it
// reads and writes a model component, inside IHeartModel::Synchronize when it was created
// synchronized, then writes one journal line (macro text) and publishes one command message.
#include "core/Factory.h"
#include "interfaces/Commands.h"
#include "interfaces/HeartModel.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

class TKordavexCmd;
using TKordavexCmdPtr = std::shared_ptr<TKordavexCmd>;

// Class reference of a command: what the manager reads before any instance exists, and its
// virtual constructor.
struct TKordavexCmdClass {
    std::string ClassName;
    int CmdIdx = 0;
    TKordavexCommandTypes ClassType = kcUnknown;
    TKordavexSubCommandTypes ClassSubType = kcsUnknown;
    std::string_view Description;          // primary name
    std::string_view AlternateDescription; // alias, may be empty
    bool IsExecuteCmd = false;             // derives from TExecuteCmd
    bool IsEnumerationCmd = false;         // derives from TEnumerationCmd
    TKordavexCmdPtr (*Create)(TCommandKind ACommandKind, bool ASyncronize) = nullptr;

    template <class T> static const TKordavexCmdClass& Of();
};

class TKordavexCmd : public TKordavexObject, public virtual IKordavexCommand {
public:
    TKordavexCmd(TCommandKind ACommandKind, bool ASyncronzie);

    // Class-level operations: every concrete command hides the ones it fixes (index, names),
    // the kind classes fix type and sub-type.
    static constexpr int GetClassCmdIdx() { return 0; }
    static constexpr TKordavexCommandTypes GetClassType() { return kcUnknown; }
    static constexpr TKordavexSubCommandTypes GetClassSubType() { return kcsUnknown; }
    static constexpr std::string_view GetDescription() { return {}; }
    static constexpr std::string_view GetAlternateDescription() { return {}; }
    // The class reference of the dynamic class.
    virtual const TKordavexCmdClass& GetClass() const = 0;

    // IKordavexCommand
    std::string GetAlternateCmdDecription() const override {
        return std::string(GetClass().AlternateDescription);
    }
    std::string GetCmdDecription() const override { return std::string(GetClass().Description); }
    int GetCmdIdx() const override { return GetClass().CmdIdx; }
    const TEnumInfo* GetEnumeration() const override { return nullptr; }
    std::string GetEnumForInt(int32_t AValue) const override;
    TKordavexCommandTypes GetType() const override { return GetClass().ClassType; }
    int GetAlternateCmdIdx() const override { return GetCmdIdx(); }
    TKordavexSubCommandTypes GetSubType() const override { return GetClass().ClassSubType; }
    void Execute(int32_t AValue) override;
    void Execute(const std::string& AValue) override;
    void Execute(const TIntArray& AValue) override;
    void Execute() override;
    void GetMax(double& AValue) override { AValue = 0; }
    void GetMax(int32_t& AValue) override { AValue = 0; }
    void GetMax(TIntArray& AValue) override { AValue.clear(); }
    void GetMin(double& AValue) override { AValue = 0; }
    void GetMin(int32_t& AValue) override { AValue = 0; }
    void GetMin(TIntArray& AValue) override { AValue.clear(); }
    void GetValue(bool& AValue) override;
    void GetValue(double& AValue) override;
    void GetValue(int64_t& AValue) override;
    void GetValue(int32_t& AValue) override;
    void GetValue(TIntArray& AValue) override;
    void GetBasicPoints(std::string& AValue) override { AValue.clear(); }
    void GetSteps(std::string& AValue) override { AValue.clear(); }
    void SetValue(bool AValue, bool AOnlyIfChanged) override;
    void SetValue(double AValue, bool AOnlyIfChanged) override;
    void SetValue(int64_t AValue, bool AOnlyIfChanged) override;
    void SetValue(int32_t AValue, bool AOnlyIfChanged) override;
    void SetValue(const TIntArray& AValue, bool AOnlyIfChanged) override;

    TCommandKind GetCommandKind() const { return FCommandKind; }
    bool GetSynchronize() const { return FSynchronize; }
    // The line and message of setting this command to AValue, without touching the model:
    // how a control command reports the absolute value its step produced.
    void ReportIntegerSet(int32_t AValue);

protected:
    virtual void DoExecute(int32_t /*AValue*/) {}
    virtual void DoExecute(const std::string& /*AValue*/) {}
    virtual void DoExecute(const TIntArray& /*AValue*/) {}
    virtual void DoGetArrayValue(TIntArray& AValue) { AValue.clear(); }
    virtual bool DoGetBoolValue() { return false; }
    virtual double DoGetFloatValue() { return 0; }
    virtual int32_t DoGetIntValue() { return 0; }
    virtual void DoSetArrayValue(const TIntArray& /*AValue*/) {}
    virtual void DoSetBoolValue(bool /*AValue*/) {}
    virtual void DoSetFloatValue(double /*AValue*/) {}
    virtual void DoSetIntValue(int32_t /*AValue*/) {}
    // Whether a completed run writes its journal line.
    virtual bool ShouldJournal() const { return true; }
    // Whether a completed run publishes its message.
    virtual bool ShouldNotify() const { return true; }

    // Runs AWork inside IHeartModel::Synchronize when this command is synchronized (then lets
    // the loop go on for 1 ms), else directly.
    void Run(const std::function<void()>& AWork);

    std::shared_ptr<IHeartModel> FHeartModel;
    std::shared_ptr<IJournal> FJournal;
    TCommandKind FCommandKind;
    std::string FCommandKindPrefix;
    std::shared_ptr<ICommandManager> FCommandManager;
    bool FSynchronize;

private:
    std::string Name() const { return std::string(GetClass().Description); }
    void WriteJournal(const std::string& AText);
    // The line and message of an Execute that completed.
    void ReportExecute();
    // Control commands report the value of their alternate (target) command.
    void ReportControl();
};

// The seven kind classes: they fix the value kind only.
class TExecuteCmd : public TKordavexCmd {
public:
    using TKordavexCmd::TKordavexCmd;
    static constexpr TKordavexCommandTypes GetClassType() { return kcExecute; }
    static constexpr TKordavexSubCommandTypes GetClassSubType() { return kcsNormal; }
};
class TBooleanCmd : public TKordavexCmd {
public:
    using TKordavexCmd::TKordavexCmd;
    static constexpr TKordavexCommandTypes GetClassType() { return kcBoolean; }
};
class TIntegerCmd : public TKordavexCmd {
public:
    using TKordavexCmd::TKordavexCmd;
    static constexpr TKordavexCommandTypes GetClassType() { return kcInteger; }
};
class TArrayCmd : public TKordavexCmd {
public:
    using TKordavexCmd::TKordavexCmd;
    static constexpr TKordavexCommandTypes GetClassType() { return kcArray; }
};
class TEnumerationCmd : public TKordavexCmd {
public:
    using TKordavexCmd::TKordavexCmd;
    static constexpr TKordavexCommandTypes GetClassType() { return kcEnumeration; }
};
class TFloatCmd : public TKordavexCmd {
public:
    using TKordavexCmd::TKordavexCmd;
    static constexpr TKordavexCommandTypes GetClassType() { return kcFloat; }
};
class TControlCmd : public TKordavexCmd {
public:
    using TKordavexCmd::TKordavexCmd;
    static constexpr TKordavexCommandTypes GetClassType() { return kcControl; }
};

// Base of every concrete command: ties the instance to its class reference. A command reads
//   class TResetCmd final : public TKordavexCmdOf<TResetCmd, TExecuteCmd> {
//       static constexpr int GetClassCmdIdx() { return 100; }
//       static constexpr std::string_view GetDescription() { return "Reset"; } ... };
template <class TSelf, class TBase> class TKordavexCmdOf : public TBase {
public:
    using TBase::TBase;
    const TKordavexCmdClass& GetClass() const override { return TKordavexCmdClass::Of<TSelf>(); }
};

template <class T> const TKordavexCmdClass& TKordavexCmdClass::Of() {
    static_assert(std::is_base_of_v<TKordavexCmd, T>);
    static const TKordavexCmdClass Class{
        ClassNameOf(typeid(T)),
        T::GetClassCmdIdx(),
        T::GetClassType(),
        T::GetClassSubType(),
        T::GetDescription(),
        T::GetAlternateDescription(),
        std::is_base_of_v<TExecuteCmd, T>,
        std::is_base_of_v<TEnumerationCmd, T>,
        [](TCommandKind AKind, bool ASync) -> TKordavexCmdPtr { return std::make_shared<T>(AKind, ASync); }};
    return Class;
}
