/*
 * Moves values between commands and UI controls in three operations: show the command's value,
 * write the control back into the command, or push the command's range and presets into the
 * control. Bind fetches the command by index, and the command type together with the first
 * control's role decide what happens; controls whose role the type does not take are left alone.
 * For array commands, each control's Tag picks the element it handles. A lone container control
 * instead redirects the binding to the command named by its own Tag, recursing through nested
 * containers up to MaxContainerDepth levels.
 */
#include "ControlBinding.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

namespace {

enum class TBindOp { ReadValue, WriteValue, ReadMinMax };

// Containers inside containers are followed this deep at most.
constexpr int MaxContainerDepth = 8;

// True when the control's role is any of the listed ones.
bool HasRole(const ICommandControl* AControl, std::initializer_list<TCommandControlRole> ARoles) {
    for (auto R : ARoles)
        if (AControl->GetRole() == R) return true;
    return false;
}

// Non-finite input gives 0 and out-of-range values saturate instead of failing, e.g. 1e10 gives
// the int32 maximum; halves round to even by default.
int32_t RoundToInt(double X) {
    if (!std::isfinite(X)) return 0;
    double R = std::nearbyint(X);
    if (R < double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (R > double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(R);
}

// One item reporting a value is enough to treat the whole list as value-based.
bool ComboHasValues(const ICommandControl& ACombo) {
    int V = 0;
    for (int I = 0; I < ACombo.GetItemCount(); ++I)
        if (ACombo.GetItemValue(I, V)) return true;
    return false;
}

// Items with values: the first item holding the value, else the last one below it, else item 0.
// Items without values: the item index is the value, clamped to the list.
void ComboSelect(ICommandControl& ACombo, int32_t AValue) {
    // With item values 30, 10, 20, an AValue of 25 selects index 2, the last item in list order
    // below 25 rather than the largest such value; an AValue of 5 selects item 0. Without values,
    // 7 on a three-item list selects item 2 and -1 selects item 0. An empty list is left as it is.
    int Count = ACombo.GetItemCount();
    if (Count <= 0) return;
    if (!ComboHasValues(ACombo)) {
        ACombo.SetItemIndex(AValue < 0 ? 0 : AValue >= Count ? Count - 1 : AValue);
        return;
    }
    int Below = -1;
    for (int I = 0; I < Count; ++I) {
        int V = 0;
        if (!ACombo.GetItemValue(I, V)) continue;
        if (V == AValue) {
            ACombo.SetItemIndex(I);
            return;
        }
        if (V < AValue) Below = I;
    }
    ACombo.SetItemIndex(Below >= 0 ? Below : 0);
}

// No selection (index -1) gives nothing. In a value-based list, a selected item without its own
// value also gives nothing.
std::optional<int32_t> ComboValue(const ICommandControl& ACombo) {
    int Index = ACombo.GetItemIndex();
    if (Index < 0 || Index >= ACombo.GetItemCount()) return std::nullopt;
    if (!ComboHasValues(ACombo)) return Index;
    int V = 0;
    if (ACombo.GetItemValue(Index, V)) return V;
    return std::nullopt;
}

// A container of radio buttons: the button whose Tag is the value is checked.
void RadioSelect(ICommandControl& AContainer, int32_t AValue) {
    // Every radio child is set, so those whose Tag differs are unchecked; if no Tag matches, none
    // stays checked. Null and non-radio children are skipped.
    for (ICommandControl* C : AContainer.GetChildren())
        if (C && C->GetRole() == crRadioButton) C->SetChecked(C->GetTag() == AValue);
}

int32_t RadioValue(const ICommandControl& AContainer) {
    // The first checked radio in child order wins. With none checked the result is -1, and callers
    // store that -1 as the value.
    for (ICommandControl* C : AContainer.GetChildren())
        if (C && C->GetRole() == crRadioButton && C->GetChecked()) return C->GetTag();
    return -1;
}

// One array element shown by one control.
void ShowElement(ICommandControl& AControl, int32_t AValue) {
    // Controls of other roles, such as check boxes, are left unchanged.
    if (HasRole(&AControl, {crNumericEdit, crIntegerEdit, crSpinEdit}))
        AControl.SetNumber(AValue);
    else if (AControl.GetRole() == crComboBox)
        ComboSelect(AControl, AValue);
    else if (AControl.GetRole() == crContainer)
        RadioSelect(AControl, AValue);
}

// A radio container with nothing checked yields -1 rather than nothing, so a write stores -1 in
// that element.
std::optional<int32_t> ElementOf(const ICommandControl& AControl) {
    if (HasRole(&AControl, {crNumericEdit, crIntegerEdit, crSpinEdit}))
        return RoundToInt(AControl.GetNumber());
    if (AControl.GetRole() == crComboBox) return ComboValue(AControl);
    if (AControl.GetRole() == crContainer) return RadioValue(AControl);
    return std::nullopt;
}

bool TagIn(const ICommandControl& AControl, const TIntArray& AArray) {
    // Negative Tags, and Tags at or beyond the array length, are outside, e.g. Tag 3 of a
    // three-element array.
    return AControl.GetTag() >= 0 && static_cast<size_t>(AControl.GetTag()) < AArray.size();
}

void Bind(ICommandManager& AManager, int ACmdIdx, const std::vector<ICommandControl*>& AControls, TBindOp AOp,
          int ADepth);

void BindArray(ICommandManager& AManager, IKordavexCommand& ACmd,
               const std::vector<ICommandControl*>& AControls, TBindOp AOp, int ADepth) {
    // Redirection needs exactly one container. A container among other controls is treated as a
    // radio group for its own element.
    if (AControls.size() == 1 && AControls[0]->GetRole() == crContainer) {
        // A container binds its children to the command its own Tag names.
        if (ADepth >= MaxContainerDepth) return;
        std::vector<ICommandControl*> Children;
        for (ICommandControl* C : AControls[0]->GetChildren())
            if (C && HasRole(C, {crNumericEdit, crIntegerEdit, crSpinEdit, crContainer, crComboBox}))
                Children.push_back(C);
        // Null children and children of other roles are dropped. If none remain, Bind returns
        // without touching anything.
        Bind(AManager, AControls[0]->GetTag(), Children, AOp, ADepth + 1);
        return;
    }
    switch (AOp) {
    case TBindOp::ReadValue: {
        TIntArray Value;
        ACmd.GetValue(Value);
        // An array with fewer elements than controls shows nothing at all, e.g. two elements and
        // three controls. Otherwise each control with a valid Tag shows the element its Tag names.
        if (Value.size() < AControls.size()) return;
        for (ICommandControl* C : AControls)
            if (TagIn(*C, Value)) ShowElement(*C, Value[static_cast<size_t>(C->GetTag())]);
        break;
    }
    case TBindOp::WriteValue: {
        TIntArray Value;
        ACmd.GetValue(Value);
        // Starts from the current array, so elements that no control covers, or whose control has
        // no selection, keep their values. The whole array is then set once.
        for (ICommandControl* C : AControls) {
            if (!TagIn(*C, Value)) continue;
            if (auto E = ElementOf(*C)) Value[static_cast<size_t>(C->GetTag())] = *E;
        }
        ACmd.SetValue(Value, true);
        break;
    }
    case TBindOp::ReadMinMax: {
        TIntArray Min, Max;
        ACmd.GetMin(Min);
        ACmd.GetMax(Max);
        // Only numeric edits take a per-element range; combo boxes and containers keep theirs.
        for (ICommandControl* C : AControls)
            if (TagIn(*C, Min) && TagIn(*C, Max) && HasRole(C, {crNumericEdit, crIntegerEdit, crSpinEdit}))
                C->SetRange(Min[static_cast<size_t>(C->GetTag())], Max[static_cast<size_t>(C->GetTag())]);
        break;
    }
    }
}

void Bind(ICommandManager& AManager, int ACmdIdx, const std::vector<ICommandControl*>& AControls, TBindOp AOp,
          int ADepth) {
    // A single null control aborts the whole call before the command is fetched.
    if (AControls.empty()) return;
    for (ICommandControl* C : AControls)
        if (!C) return;
    TKordavexCommandPtr Cmd = AManager.GetCommandByIdx(ACmdIdx, ckNormal, true);
    if (!Cmd) return;
    // For scalar types only the first control counts; further controls are used only by array
    // commands.
    ICommandControl& First = *AControls[0];
    switch (Cmd->GetType()) {
    case kcExecute:
        // Writing runs the command whatever the first control is. Reading mirrors its boolean
        // state only into a radio button or a check box.
        if (AOp == TBindOp::ReadValue && HasRole(&First, {crRadioButton, crCheckBox})) {
            bool Active = false;
            Cmd->GetValue(Active);
            First.SetChecked(Active);
        } else if (AOp == TBindOp::WriteValue) {
            Cmd->Execute();
        }
        break;
    case kcBoolean:
        // Boolean commands bind only to check boxes.
        if (First.GetRole() != crCheckBox) break;
        if (AOp == TBindOp::ReadValue) {
            bool Value = false;
            Cmd->GetValue(Value);
            First.SetChecked(Value);
        } else if (AOp == TBindOp::WriteValue) {
            Cmd->SetValue(First.GetChecked(), true);
        }
        break;
    case kcInteger:
        if (!HasRole(&First, {crNumericEdit, crIntegerEdit, crSpinEdit})) break;
        if (AOp == TBindOp::ReadValue) {
            int32_t Value = 0;
            Cmd->GetValue(Value);
            First.SetNumber(Value);
        } else if (AOp == TBindOp::WriteValue) {
            // The edit's number is rounded half to even, with saturation, before it is set, e.g.
            // 4.5 gives 4.
            Cmd->SetValue(RoundToInt(First.GetNumber()), true);
        } else {
            // ReadMinMax also hands over the basic points and steps as text for the control's
            // presets.
            int32_t Min = 0, Max = 0;
            Cmd->GetMin(Min);
            Cmd->GetMax(Max);
            First.SetRange(Min, Max);
            std::string Points, Steps;
            Cmd->GetBasicPoints(Points);
            Cmd->GetSteps(Steps);
            First.SetPresets(Points, Steps);
        }
        break;
    case kcFloat:
        // Float commands accept crFloatSpinEdit but not crSpinEdit, and the number is passed on
        // without rounding.
        if (!HasRole(&First, {crNumericEdit, crIntegerEdit, crFloatSpinEdit})) break;
        if (AOp == TBindOp::ReadValue) {
            double Value = 0;
            Cmd->GetValue(Value);
            First.SetNumber(Value);
        } else if (AOp == TBindOp::WriteValue) {
            Cmd->SetValue(First.GetNumber(), true);
        } else {
            double Min = 0, Max = 0;
            Cmd->GetMin(Min);
            Cmd->GetMax(Max);
            First.SetRange(Min, Max);
            std::string Points, Steps;
            Cmd->GetBasicPoints(Points);
            Cmd->GetSteps(Steps);
            First.SetPresets(Points, Steps);
        }
        break;
    case kcEnumeration:
        // Enumerations bind to a radio container (by Tag) or a combo box (by item value or index);
        // ReadMinMax does nothing for them.
        if (AOp == TBindOp::ReadValue) {
            int32_t Value = 0;
            if (First.GetRole() == crContainer) {
                Cmd->GetValue(Value);
                RadioSelect(First, Value);
            } else if (First.GetRole() == crComboBox) {
                Cmd->GetValue(Value);
                ComboSelect(First, Value);
            }
        } else if (AOp == TBindOp::WriteValue) {
            if (First.GetRole() == crContainer) {
                Cmd->SetValue(RadioValue(First), true);
            } else if (First.GetRole() == crComboBox) {
                // Nothing selected: nothing to write.
                if (auto Value = ComboValue(First)) Cmd->SetValue(*Value, true);
            }
        }
        break;
    case kcArray:
        BindArray(AManager, *Cmd, AControls, AOp, ADepth);
        break;
    case kcControl:
    case kcUnknown:
        break;
    }
}

} // namespace

// Each public entry starts at depth 0, so the container limit counts from the controls passed in.
void BindReadValue(ICommandManager& AManager, int ACmdIdx, const std::vector<ICommandControl*>& AControls) {
    Bind(AManager, ACmdIdx, AControls, TBindOp::ReadValue, 0);
}

void BindWriteValue(ICommandManager& AManager, int ACmdIdx, const std::vector<ICommandControl*>& AControls) {
    Bind(AManager, ACmdIdx, AControls, TBindOp::WriteValue, 0);
}

void BindReadMinMax(ICommandManager& AManager, int ACmdIdx, const std::vector<ICommandControl*>& AControls) {
    Bind(AManager, ACmdIdx, AControls, TBindOp::ReadMinMax, 0);
}
