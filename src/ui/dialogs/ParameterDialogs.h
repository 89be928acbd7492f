#pragma once
// The parameter dialogs: each is its table of bound commands laid out by the base dialog, plus
// the device types of the interface dialogs. RegisterParameterDialogs puts them all into the form
// registry. Main thread only.
#include "BaseDialog.h"

// A dialog built from one table of bound fields.
class TTableDialog : public TBaseDialog {
public:
    TTableDialog(QWidget* AOwner, const QString& ATitle, std::span<const TBoundField> AFields,
                 bool AModeless = false);
};

// An interface dialog built from a table, meaningful for the given device types.
class TTableInterfaceDialog : public TInterfaceBaseDialog {
public:
    TTableInterfaceDialog(QWidget* AOwner, const QString& ATitle, std::span<const TBoundField> AFields,
                          TDeviceTypeSet ATypes);
    TDeviceTypeSet DeviceTypes() const override { return FTypes; }

private:
    TDeviceTypeSet FTypes;
};

// One dialog of the registry: its GUID, title, kind and the commands it binds.
struct TDialogDescription {
    TGUID Dialog;
    const char* Title;
    bool Modeless;
    bool Interface;
    std::span<const TBoundField> Fields; // empty for dialogs with their own layout
};
std::span<const TDialogDescription> ParameterDialogTable();

// The supported device types of the interface dialogs.
TDeviceTypeSet PMParametersDeviceTypes();
TDeviceTypeSet ICDParametersDeviceTypes();
TDeviceTypeSet CSPParametersDeviceTypes();
TDeviceTypeSet SICDParametersDeviceTypes();

// A new dialog of the table, not yet filled.
std::unique_ptr<TBaseDialog> CreateParameterDialog(const TDialogDescription& ADialog, QWidget* AOwner);

void RegisterParameterDialogs();
