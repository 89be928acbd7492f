#pragma once
// The base of every parameter dialog: a thin view over commands. Each editing control carries a
// command index in its "tag" property (above 100); array commands are bound by a container with
// the command's Tag whose children carry the element numbers 0, 1, 2 ... The dialog fills its
// controls from the commands (range, then value), and Apply writes back the controls the user
// edited since the last fill. Buttons: Ok, Apply, Cancel ("Close" when modeless), Refresh and
// Settings. Main thread only.
#include "interfaces/Commands.h"
#include "interfaces/Types.h"
#include "ui/FormFactory.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>

class QBoxLayout;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;

// One bound field of a dialog's table: the group (column) it sits in, its caption, the command's
// name and the unit shown as the field's suffix. Array commands list their element captions.
struct TBoundField {
    const char* Group;
    const char* Caption;
    const char* Command;
    const char* Unit = "";
    std::span<const char* const> Elements = {};
};

class TBaseDialog : public QDialog, public IBaseDialog {
public:
    TBaseDialog(QWidget* AOwner, const QString& ATitle, bool AModeless);
    ~TBaseDialog() override;

    // IBaseDialog
    QDialog& Dialog() override { return *this; }
    bool KeepOpen() const override { return IsModeless(); }
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void FinalizeInterfaceLinks() override;
    int Execute(const TDialogCallback& AInit, const TDialogCallback& AFinalize) override;

    virtual bool IsModeless() const { return FModeless; }
    // Writes the edited controls to their commands (spin boxes take their typed text first and
    // clip it to their range).
    virtual void Apply();
    // Reads every bound control's range and value from its command, between the two hooks.
    void FillControls();
    // Fills, focuses the top-left-most control and colours the dialog; false (with the error shown)
    // when the fill failed: the dialog is then not shown.
    bool Prepare();

    // The bound widgets (Tag above 100), depth first.
    QList<QWidget*> BoundWidgets() const;
    // The bound widget of a command name; null when none.
    QWidget* BoundWidget(const std::string& ACommand) const;
    // Widgets edited by the user since the last fill.
    bool IsEdited(QWidget* AWidget) const { return FEdited.count(AWidget) != 0; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* ApplyButton() const { return FApply; }
    QPushButton* CancelButton() const { return FCancel; }
    QPushButton* RefreshButton() const { return FRefresh; }
    QPushButton* SettingsButton() const { return FSettings; }
    // Shown by the error path of Prepare (tests replace the message box).
    static inline std::function<void(QWidget*, const QString&)> ShowError;

    void done(int AResult) override;
    int exec() override;

protected:
    std::shared_ptr<ICommandManager> FCommandManager;
    TGUID FParameterSettingsDialog{};
    bool FHasSettingsDialog = false;

    virtual void BeforeFill() {}
    virtual void AfterFill() {}
    void FillOneControl(QWidget* AWidget);
    void ForEachControl(const std::function<void(QWidget*)>& AProc) const;

    // The area above the buttons where the dialog places its controls.
    QWidget* Body() const { return FBody; }
    // Builds one column group box per table group with a labelled field per row.
    void BuildFields(std::span<const TBoundField> AFields, QBoxLayout* AInto = nullptr);
    // One bound editor for the command (spin box, check box, combo box or element container),
    // created by the command's kind; null when the command is unknown.
    QWidget* CreateEditor(const std::string& ACommand, const QString& AUnit,
                          std::span<const char* const> AElements = {});
    // Called for the widgets a fill changed (after a tooltip and range were set).
    void TrackEdits(QWidget* ABound);

private:
    QWidget* FBody;
    QPushButton* FOk;
    QPushButton* FApply;
    QPushButton* FCancel;
    QPushButton* FRefresh;
    QPushButton* FSettings;
    std::set<QWidget*> FEdited;
    bool FModeless;
    bool FFilling = false;
    bool FPrepareFailed = false;

    void FocusFirstControl();
    void MarkEdited(QWidget* AWidget);
};

// The base of the dialogs of an implant's interface: meaningful for some device types only. While
// shown it follows the device type (refreshes on a supported type, closes on another), the model's
// reset, a loaded state file and a macro's end.
class TInterfaceBaseDialog : public TBaseDialog {
public:
    TInterfaceBaseDialog(QWidget* AOwner, const QString& ATitle);
    ~TInterfaceBaseDialog() override;
    virtual TDeviceTypeSet DeviceTypes() const = 0;
    // The current device type (dtStandard without a device type component).
    static TDeviceTypeEnum CurrentDeviceType();
    // A message of an observed subject, on the main thread.
    void Update(const TGUID& AKind, const TMessagePtr& AData);

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    std::vector<std::pair<TCombinedSubjectPtr, TObserverPtr>> FSubscriptions;
    void Subscribe();
    void Unsubscribe();
};

// A readable caption of an enumeration member ("thr0050V" -> "0.50 V").
QString EnumCaption(std::string_view ATypeName, std::string_view AMember);
