#include "KordavexCmd.h"

#include "MacroText.h"

#include <chrono>
#include <thread>

namespace {

// Depth of synchronized command work on this thread: a command run from inside another
// command's work finds the loop already held and runs directly, without the 1 ms pause that
// would otherwise keep the loop waiting.
thread_local int GSynchronizedDepth = 0;

struct TDepthGuard {
    TDepthGuard() { ++GSynchronizedDepth; }
    ~TDepthGuard() { --GSynchronizedDepth; }
};

} // namespace

TKordavexCmd::TKordavexCmd(TCommandKind ACommandKind, bool ASyncronzie)
    : FHeartModel(TKordavexFactory::GetInterface<IHeartModel>(false)), FJournal(TKordavexFactory::Journal()),
      FCommandKind(ACommandKind),
      FCommandKindPrefix(ACommandKind >= ckNormal && ACommandKind <= ckRemote
                             ? std::string(CommandKindPrefixes[static_cast<size_t>(ACommandKind)])
                             : std::string("CMD")),
      FCommandManager(TKordavexFactory::GetInterface<ICommandManager>(false)), FSynchronize(ASyncronzie) {}

std::string TKordavexCmd::GetEnumForInt(int32_t AValue) const {
    const TEnumInfo* Info = GetEnumeration();
    if (Info && !Info->IsIntegerType() && AValue >= 0 && static_cast<size_t>(AValue) < Info->Names.size())
        return std::string(Info->Names[static_cast<size_t>(AValue)]);
    return std::to_string(AValue);
}

void TKordavexCmd::Run(const std::function<void()>& AWork) {
    if (!FSynchronize || !FHeartModel || GSynchronizedDepth > 0) {
        AWork();
        return;
    }
    bool Ran = false;
    std::function<void()> Proc = [&] {
        TDepthGuard Guard;
        Ran = true;
        AWork();
    };
    // Should the heart model turn a request away (another one in progress), ask again rather
    // than lose the change and still report it.
    bool Held = false;
    for (;;) {
        Held = FHeartModel->Synchronize(Proc);
        if (Ran) break;
        std::this_thread::yield();
    }
    // The pause lets a loop we held catch up; one that was not running (parked, halted, or
    // already held by an outer procedure) has nothing to catch up.
    if (Held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TKordavexCmd::WriteJournal(const std::string& AText) {
    if (ShouldJournal()) FJournal->Write(FCommandKindPrefix, AText, 0);
}

void TKordavexCmd::ReportExecute() {
    std::string Text = Name() + ";";
    if (ShouldNotify() && FCommandManager) FCommandManager->Notify(Text, GetCmdIdx(), FCommandKind);
    WriteJournal(Text);
}

void TKordavexCmd::ReportControl() {
    if (!FCommandManager) return;
    // The target is read on the same terms as this command ran (a non-synchronized command may
    // run on the loop thread itself, which must not wait for the loop).
    auto Target = std::dynamic_pointer_cast<TKordavexCmd>(
        FCommandManager->GetCommandByIdx(GetAlternateCmdIdx(), ckNormal, FSynchronize));
    if (!Target || Target.get() == this) return;
    int32_t Value = 0;
    Target->GetValue(Value);
    Target->ReportIntegerSet(Value);
}

void TKordavexCmd::ReportIntegerSet(int32_t AValue) {
    std::string Text;
    if (GetType() == kcExecute && GetSubType() == kcsInteger)
        Text = Name() + "(" + std::to_string(AValue) + ");";
    else if (GetType() == kcEnumeration)
        Text = "Set_" + Name() + "(" + GetEnumForInt(AValue) + ");";
    else
        Text = "Set_" + Name() + "(" + std::to_string(AValue) + ");";
    if (ShouldNotify() && FCommandManager) FCommandManager->Notify(Text, GetCmdIdx(), FCommandKind, AValue);
    WriteJournal(Text);
}

void TKordavexCmd::Execute(int32_t AValue) {
    Run([&] { DoExecute(AValue); });
    if (GetType() == kcControl) return ReportControl();
    if (GetType() == kcExecute && GetSubType() == kcsInteger) return ReportIntegerSet(AValue);
    ReportExecute();
}

void TKordavexCmd::Execute(const std::string& AValue) {
    Run([&] { DoExecute(AValue); });
    if (GetType() == kcControl) return ReportControl();
    if (GetType() == kcExecute && GetSubType() == kcsString) {
        // A proper literal: a quote or a line break inside the value cannot end the statement or
        // the journal line.
        std::string Text = Name() + "(" + PascalStringLiteral(AValue) + ");";
        if (ShouldNotify() && FCommandManager)
            FCommandManager->Notify(Text, GetCmdIdx(), FCommandKind, AValue);
        WriteJournal(Text);
        return;
    }
    ReportExecute();
}

void TKordavexCmd::Execute(const TIntArray& AValue) {
    Run([&] { DoExecute(AValue); });
    if (GetType() == kcControl) return ReportControl();
    ReportExecute();
}

void TKordavexCmd::Execute() {
    Run([&] { DoExecute(int32_t(0)); });
    if (GetType() == kcControl) return ReportControl();
    ReportExecute();
}

void TKordavexCmd::GetValue(bool& AValue) {
    Run([&] { AValue = DoGetBoolValue(); });
}
void TKordavexCmd::GetValue(double& AValue) {
    Run([&] { AValue = DoGetFloatValue(); });
}
void TKordavexCmd::GetValue(int64_t& AValue) {
    int32_t Value = 0;
    GetValue(Value);
    AValue = Value;
}
void TKordavexCmd::GetValue(int32_t& AValue) {
    Run([&] { AValue = DoGetIntValue(); });
}
void TKordavexCmd::GetValue(TIntArray& AValue) {
    Run([&] { DoGetArrayValue(AValue); });
}

void TKordavexCmd::SetValue(bool AValue, bool AOnlyIfChanged) {
    bool Changed = false;
    Run([&] {
        if (!AOnlyIfChanged || DoGetBoolValue() != AValue) {
            DoSetBoolValue(AValue);
            Changed = true;
        }
    });
    if (!Changed) return;
    if (GetClass().IsExecuteCmd) {
        if (AValue) ReportExecute();
        return;
    }
    int AltIdx = GetAlternateCmdIdx();
    TKordavexCommandPtr Alt;
    if (AltIdx != GetCmdIdx() && FCommandManager)
        Alt = FCommandManager->GetCommandByIdx(AltIdx, FCommandKind, false);
    if (Alt && Alt->GetType() == kcExecute) {
        // A switch that names an action reports the action (the companions of the premature
        // beats); switching off reports nothing.
        if (!AValue) return;
        std::string AltName = Alt->GetCmdDecription();
        if (Alt->GetSubType() == kcsInteger) {
            std::string Text = AltName + "(1);";
            if (ShouldNotify()) FCommandManager->Notify(Text, AltIdx, FCommandKind, int32_t(1));
            WriteJournal(Text);
        } else {
            std::string Text = AltName + ";";
            if (ShouldNotify()) FCommandManager->Notify(Text, AltIdx, FCommandKind);
            WriteJournal(Text);
        }
        return;
    }
    std::string Text =
        "Set_" + (Alt ? Alt->GetCmdDecription() : Name()) + "(" + (AValue ? "True" : "False") + ");";
    if (ShouldNotify() && FCommandManager) FCommandManager->Notify(Text, GetCmdIdx(), FCommandKind, AValue);
    WriteJournal(Text);
}

void TKordavexCmd::SetValue(double AValue, bool AOnlyIfChanged) {
    bool Changed = false;
    double Applied = AValue;
    Run([&] {
        if (!AOnlyIfChanged || DoGetFloatValue() != AValue) {
            DoSetFloatValue(AValue);
            Changed = true;
            // The model keeps its limits: what is reported is what it took.
            Applied = DoGetFloatValue();
        }
    });
    if (!Changed) return;
    std::string Text = "Set_" + Name() + "(" + FloatToMacroText(Applied) + ");";
    if (ShouldNotify() && FCommandManager) FCommandManager->Notify(Text, GetCmdIdx(), FCommandKind, Applied);
    WriteJournal(Text);
}

void TKordavexCmd::SetValue(int64_t AValue, bool AOnlyIfChanged) {
    SetValue(static_cast<int32_t>(static_cast<uint32_t>(AValue & 0xFFFFFFFFu)), AOnlyIfChanged);
}

void TKordavexCmd::SetValue(int32_t AValue, bool AOnlyIfChanged) {
    if (GetType() == kcExecute && GetSubType() == kcsInteger) return Execute(AValue);
    bool Changed = false;
    int32_t Applied = AValue;
    Run([&] {
        if (!AOnlyIfChanged || DoGetIntValue() != AValue) {
            DoSetIntValue(AValue);
            Changed = true;
            // The model keeps its limits: what is reported is what it took.
            Applied = DoGetIntValue();
        }
    });
    if (Changed) ReportIntegerSet(Applied);
}

void TKordavexCmd::SetValue(const TIntArray& AValue, bool AOnlyIfChanged) {
    if (GetType() == kcExecute && GetSubType() == kcsArray) return Execute(AValue);
    bool Changed = !AOnlyIfChanged;
    if (!Changed) {
        TIntArray Current;
        GetValue(Current);
        Changed = Current != AValue;
    }
    if (!Changed) return;
    Run([&] { DoSetArrayValue(AValue); });
    std::string Text = "Set_" + Name() + "(" + IntArrayToMacroText(AValue) + ");";
    if (ShouldNotify() && FCommandManager) FCommandManager->Notify(Text, GetCmdIdx(), FCommandKind, AValue);
    WriteJournal(Text);
}
