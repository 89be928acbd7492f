/*
 * Exposes the command manager's commands to the macro script engine. Initialize first adds the
 * names of the listed enumerations as Integer constants. Then, for each macro command the manager
 * returns by index, it adds Get_/Set_ routines or an Execute procedure under the command's name
 * and alias. Every routine funnels into Call, which turns the script arguments into command
 * values, runs CallMethod by the routine's name and turns the result back.
 * InitializeInterfaceLinks must run before Initialize, or only the constants get registered.
 */
#include "CommandLib.h"

#include "core/Factory.h"
#include "interfaces/AdapterBox.h"
#include "interfaces/Amplitude.h"
#include "interfaces/ECG.h"
#include "interfaces/EMI.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/Impedance.h"
#include "interfaces/Macro.h"
#include "interfaces/PaceMaker.h"
#include "interfaces/Threshold.h"
#include "interfaces/Types.h"

#include <span>

namespace {

// "Value0: Integer; Value1: Integer = 0; ..." (with "var " before each name for reads).
std::string ArrayParameters(size_t ACount, bool AVar) {
    std::string S;
    // At least one parameter is produced even for a count of 0, and only the first has no default.
    // For ACount 3 and AVar true the text is "var Value0: Integer; var Value1: Integer = 0; var
    // Value2: Integer = 0".
    for (size_t K = 0; K < std::max<size_t>(ACount, 1); ++K) {
        if (K > 0) S += "; ";
        S += (AVar ? "var Value" : "Value") + std::to_string(K) + ": Integer";
        if (K > 0) S += " = 0";
    }
    return S;
}

// Script kinds not listed here become an empty command value (std::monostate).
TCommandValue ToCommandValue(const TScriptValue& V) {
    switch (V.Kind()) {
    case vkBoolean:
        return V.AsBoolean();
    case vkInteger:
        return V.AsInteger();
    // A 64-bit integer is passed on as a double, so magnitudes beyond 2^53 lose precision.
    case vkInt64:
    case vkDouble:
        return V.AsDouble();
    case vkString:
    case vkChar:
        return V.Text();
    case vkArray: {
        TIntArray A;
        // Each array item is read with AsInteger, whatever its own kind.
        for (const TScriptValue& Item : V.AsArray()->Items)
            A.push_back(Item.AsInteger());
        return A;
    }
    default:
        return std::monostate{};
    }
}

TScriptValue FromCommandValue(const TCommandValue& V) {
    return std::visit(
        [](const auto& X) -> TScriptValue {
            using T = std::decay_t<decltype(X)>;
            // An empty command value reads back in the script as the integer 0.
            if constexpr (std::is_same_v<T, std::monostate>)
                return TScriptValue(int32_t(0));
            else if constexpr (std::is_same_v<T, TIntArray>) {
                // The vector is copied item by item into a new script array, so the script does
                // not share it with the command.
                auto A = std::make_shared<TScriptArray>();
                for (int32_t I : X)
                    A->Items.emplace_back(I);
                return TScriptValue::Array(std::move(A));
            } else
                return TScriptValue(X);
        },
        V);
}

} // namespace

TKordavexLib::TKordavexLib(TScript& AScript) : TKordavexMacrosRTTIModule(AScript) {}

void TKordavexLib::InitializeInterfaceLinks() {
    // The manager is looked up only while unset; FinalizeInterfaceLinks drops it again.
    if (!FCommandManager) FCommandManager = TKordavexFactory::GetInterface<ICommandManager>(false);
}

void TKordavexLib::FinalizeInterfaceLinks() {
    FCommandManager.reset();
}

void TKordavexLib::Initialize() {
    // FRegistered is set before the manager is checked. A second call therefore does nothing, even
    // if the first found no command manager and registered only constants.
    if (FRegistered) return;
    FRegistered = true;
    RegisterConstants();
    if (!FCommandManager) return;
    for (int Idx = 0; Idx <= MaxCommandIdx; ++Idx) {
        TKordavexCommandPtr Cmd = FCommandManager->GetCommandByIdx(Idx, ckMacro, true, false);
        if (!Cmd) continue;
        std::string Name = Cmd->GetCmdDecription();
        // Commands without a description get no routine. An alias gets the same set of routines
        // under a second name.
        if (Name.empty()) continue;
        RegisterCommand(Name, *Cmd);
        std::string Alias = Cmd->GetAlternateCmdDecription();
        if (!Alias.empty()) RegisterCommand(Alias, *Cmd);
    }
}

TScriptValue TKordavexLib::Call(TScriptCall& C, bool AArrayRead) {
    std::vector<TCommandValue> Params;
    Params.reserve(C.Args.size());
    for (const TScriptValue& A : C.Args)
        Params.push_back(ToCommandValue(A));
    TCommandValue R;
    try {
        // Exceptions from the manager reach the script as EScriptError carrying the same message.
        R = FCommandManager->CallMethod(C.Name, Params);
    } catch (const std::exception& E) {
        throw EScriptError(E.what());
    }
    // An array read hands its arguments over as var parameters. Each entry of Params, as it stands
    // after CallMethod, is written back into the matching argument; an argument with no entry gets
    // 0, and the routine returns an empty value.
    if (AArrayRead) {
        for (size_t I = 0; I < C.Args.size(); ++I)
            C.Args[I] = I < Params.size() ? FromCommandValue(Params[I]) : TScriptValue(int32_t(0));
        return {};
    }
    return FromCommandValue(R);
}

void TKordavexLib::RegisterCommand(const std::string& N, const IKordavexCommand& ACommand) {
    auto Plain = [this](TScriptCall& C) { return Call(C, false); };
    auto Add = [&](const std::string& ASyntax, const char* ACategory, bool AArrayRead = false) {
        // A syntax the script engine refuses is logged and skipped, so the remaining routines
        // still register. FRoutines counts only the accepted ones.
        try {
            if (AArrayRead)
                FScript.AddMethod(
                    ASyntax, [this](TScriptCall& C) { return Call(C, true); }, ACategory);
            else
                FScript.AddMethod(ASyntax, Plain, ACategory);
            ++FRoutines;
        } catch (const EScriptError& E) {
            TKordavexFactory::ErrorLog()->Write("Macro routine not registered: " + ASyntax, E);
        }
    };
    auto ArraySize = [&]() {
        // The array's length at registration fixes the routine's parameter count: a command
        // holding 3 values gets Value0 to Value2 for good.
        TIntArray Value;
        // The parameter count follows the value at start-up; GetValue is const in effect.
        const_cast<IKordavexCommand&>(ACommand).GetValue(Value);
        return Value.size();
    };
    switch (ACommand.GetType()) {
    case kcExecute:
        // An action run without its argument (a menu, a button) is journalled as "N;" and runs
        // with the argument 0: the argument's default, so that the journal line replays.
        switch (ACommand.GetSubType()) {
        case kcsInteger:
            Add("procedure " + N + "(AValue: Integer = 0)", "Execute");
            break;
        case kcsString:
            Add("procedure " + N + "(AValue: string = '')", "Execute");
            break;
        case kcsArray:
            Add("procedure " + N + "(" + ArrayParameters(ArraySize(), false) + ")", "Execute");
            break;
        default:
            Add("procedure " + N, "Execute");
            break;
        }
        break;
    case kcBoolean:
        Add("function Get_" + N + ": Boolean", "Get");
        Add("procedure Set_" + N + "(AValue: Boolean)", "Set");
        break;
    case kcInteger:
    case kcEnumeration:
        Add("function Get_" + N + ": Integer", "Get");
        Add("procedure Set_" + N + "(AValue: Integer)", "Set");
        break;
    case kcFloat:
        Add("function Get_" + N + ": Double", "Get");
        Add("procedure Set_" + N + "(AValue: Double)", "Set");
        break;
    case kcArray: {
        size_t Count = ArraySize();
        // Reading is a procedure whose var parameters receive the values; it is routed to Call
        // with AArrayRead set.
        Add("procedure Get_" + N + "(" + ArrayParameters(Count, true) + ")", "Get", true);
        Add("procedure Set_" + N + "(" + ArrayParameters(Count, false) + ")", "Set");
        break;
    }
    // Control and unknown commands get no script routine.
    case kcControl:
    case kcUnknown:
        break;
    }
}

void TKordavexLib::RegisterConstants() {
    // Each name becomes an Integer constant equal to its position in its list, so scripts get
    // ordinals, not magnitudes. For example, thrNoCapture is 23 and thr0450V is 24.
    auto Names = [&](std::span<const std::string_view> ANames) {
        for (size_t I = 0; I < ANames.size(); ++I)
            FScript.AddConst(std::string(ANames[I]), "Integer", TScriptValue(int32_t(I)));
    };
    Names(TEnumNames<TA3SignalEndVariationEnum>::Names);
    Names(TEnumNames<TAmplitudeEnum>::Names);
    Names(TEnumNames<TAPaceCrossTalkAmplitudeEnum>::Names);
    Names(TEnumNames<TAvBlockType>::Names);
    Names(TEnumNames<TDeviceTypeEnum>::Names);
    Names(TEnumNames<TEMIEnum>::Names);
    Names(TEnumNames<TEMIFrequencyEnum>::Names);
    Names(TEnumNames<TFarFieldEnum>::Names);
    Names(TEnumNames<TImpedanceDefectEnum>::Names);
    Names(TEnumNames<TPacemakerChannel>::Names);
    Names(TEnumNames<TPacemakerMode>::Names);
    Names(TEnumNames<TPostureEnum>::Names);
    Names(TEnumNames<TShockPolarity>::Names);
    Names(TEnumNames<TShockType>::Names);
    Names(TEnumNames<TThresholdEnum>::Names);
    Names(TEnumNames<TTempThresholdEnum>::Names);
    Names(TEnumNames<TVectorEnum>::Names);
    Names(TEnumNames<TWaveAmplitudeType>::Names);
}
