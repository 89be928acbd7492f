#pragma once
// A dialog control as the command layer binds to it: its role and its Tag (a command index or
// an array element number). The desktop program adapts its widgets to this; tests use plain
// controls. Main thread only.
#include "Interface.h"
#include "Types.h"

#include <string>
#include <vector>

enum TCommandControlRole {
    crOther, // bound to nothing
    crCheckBox,
    crRadioButton,
    crContainer, // panel or group box: holds child controls (radio buttons, edits, ...)
    crComboBox,  // items may carry an integer value each
    crNumericEdit,
    crIntegerEdit,
    crSpinEdit,
    crFloatSpinEdit
};
KX_ENUM_NAMES(TCommandControlRole, "crOther"sv, "crCheckBox"sv, "crRadioButton"sv, "crContainer"sv,
              "crComboBox"sv, "crNumericEdit"sv, "crIntegerEdit"sv, "crSpinEdit"sv, "crFloatSpinEdit"sv);

struct ICommandControl : virtual IInterface {
    virtual TCommandControlRole GetRole() const = 0;
    virtual int GetTag() const = 0;

    // Check box and radio button.
    virtual bool GetChecked() const = 0;
    virtual void SetChecked(bool AValue) = 0;

    // Edits (integer edits and spin edits round to whole numbers).
    virtual double GetNumber() const = 0;
    virtual void SetNumber(double AValue) = 0;
    virtual void SetRange(double AMin, double AMax) = 0;
    // Comma-separated preset values and step sizes; edits that offer none ignore them.
    virtual void SetPresets(const std::string& ABasicPoints, const std::string& ASteps) = 0;

    // Combo box: -1 when nothing is selected.
    virtual int GetItemCount() const = 0;
    // False when the item carries no value.
    virtual bool GetItemValue(int AIndex, int& AValue) const = 0;
    virtual int GetItemIndex() const = 0;
    virtual void SetItemIndex(int AIndex) = 0;

    // Container: its child controls in order.
    virtual std::vector<ICommandControl*> GetChildren() const = 0;
};
