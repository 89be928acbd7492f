// The parameter dialogs on the real command manager and heart model: every bound control names
// its command, a fill shows the command's range and value, and an edited control applied changes
// the command; Ok, Cancel, X and Esc; typed text above the maximum; the interface dialogs
// following the device type, a state load and a macro's change.
#include "ui/dialogs/ParameterDialogs.h"
#include "DialogTestSupport.h"
#include "core/Factory.h"
#include "core/HeartModelMessages.h"
#include "interfaces/Impedance.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/StateFile.h"
#include "interfaces/Threshold.h"
#include "ui/DialogIds.h"
#include "ui/FormFactory.h"
#include "ui/dialogs/QtCommandControl.h"
#include "ui/dialogs/Registration.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// A device type the dialog is meant for (the left ventricle needs a quadripolar lead).
TDeviceTypeEnum TypeFor(const TDialogDescription& D) {
    // Any dialog other than the three named here is tested under the biventricular type, which the
    // table test sets before the dialog is created.
    if (D.Dialog == dlgCSPParameters) return dtCSP;
    if (D.Dialog == dlgSICDParameters) return dtSICD;
    if (D.Dialog == dlgLeftVentricleSetup) return dtQuadripolar;
    return dtBiventricular;
}

// Used for scoped traces and failure messages; the table test also requires this name to equal the
// command's description, so a trace names the command.
std::string Describe(QWidget* W) {
    return W->objectName().toStdString();
}

// Compares what a fill put into a bound control with the command's range and value.
void ExpectShowsCommand(QWidget* W, IKordavexCommand& C) {
    // The command's kind picks the expected control class, and a wrong class fails on the cast. An
    // ASSERT here returns only from this helper, so the calling loop goes on to the next control.
    SCOPED_TRACE(Describe(W));
    switch (C.GetType()) {
    case kcInteger: {
        auto* S = qobject_cast<QSpinBox*>(W);
        ASSERT_TRUE(S);
        int32_t V = 0, Min = 0, Max = 0;
        C.GetValue(V);
        C.GetMin(Min);
        C.GetMax(Max);
        // Value and range must match exactly. The tooltip only has to be present; its text is not
        // checked.
        EXPECT_EQ(S->value(), V);
        EXPECT_EQ(S->minimum(), Min);
        EXPECT_EQ(S->maximum(), Max);
        EXPECT_FALSE(S->toolTip().isEmpty());
        break;
    }
    case kcFloat: {
        auto* D = qobject_cast<QDoubleSpinBox*>(W);
        ASSERT_TRUE(D);
        double V = 0, Min = 0, Max = 0;
        C.GetValue(V);
        C.GetMin(Min);
        C.GetMax(Max);
        // A difference below 0.005 is accepted: a command holding 0.504 against a box showing 0.50
        // passes, 0.51 against 0.50 does not.
        EXPECT_NEAR(D->value(), V, 0.005);
        EXPECT_NEAR(D->minimum(), Min, 0.005);
        EXPECT_NEAR(D->maximum(), Max, 0.005);
        break;
    }
    case kcBoolean: {
        auto* B = qobject_cast<QCheckBox*>(W);
        ASSERT_TRUE(B);
        bool V = false;
        C.GetValue(V);
        EXPECT_EQ(B->isChecked(), V);
        break;
    }
    case kcEnumeration: {
        auto* Combo = qobject_cast<QComboBox*>(W);
        ASSERT_TRUE(Combo);
        int32_t V = 0;
        C.GetValue(V);
        // The stored integer is compared with the combo index, so the items must be listed in
        // enumeration order, one item per name.
        EXPECT_EQ(Combo->currentIndex(), V);
        ASSERT_TRUE(C.GetEnumeration());
        EXPECT_EQ(Combo->count(), int(C.GetEnumeration()->Names.size()));
        break;
    }
    case kcArray: {
        TIntArray V;
        C.GetValue(V);
        // Each spin box under the array control carries its element index as its tag. The
        // ASSERT_LT keeps V[Tag] inside the array.
        const auto Spins = W->findChildren<QSpinBox*>();
        ASSERT_FALSE(Spins.isEmpty());
        for (QSpinBox* S : Spins) {
            const int Tag = WidgetTag(S);
            ASSERT_LT(size_t(Tag), V.size());
            EXPECT_EQ(S->value(), V[size_t(Tag)]) << "element " << Tag;
        }
        break;
    }
    // Any other kind records a failure, but the test still goes on.
    default:
        ADD_FAILURE() << "unexpected command kind " << int(C.GetType());
    }
}

// Changes a bound control to another allowed value; returns a check that the command has it.
std::function<void()> ChangeControl(QWidget* W, IKordavexCommand& C) {
    // Classes are tried in the same order as the check above. Each returned closure holds the
    // command by reference, so the caller must keep the command alive until it runs. The new value
    // is worked out and captured before it is set.
    SCOPED_TRACE(Describe(W));
    if (auto* S = qobject_cast<QSpinBox*>(W)) {
        // The value steps up by one, or down at the maximum: with a range of 30 to 200, 120
        // becomes 121 and 200 becomes 199.
        const int New = S->value() != S->maximum() ? S->value() + 1 : S->value() - 1;
        S->setValue(New);
        return [&C, New, Name = Describe(W)]() {
            int32_t V = 0;
            C.GetValue(V);
            EXPECT_EQ(V, New) << Name;
        };
    }
    if (auto* D = qobject_cast<QDoubleSpinBox*>(W)) {
        // A box at 1.95 with a maximum of 2.0 goes down to 1.85; one at 1.5 goes up to 1.6.
        const double New = D->value() + 0.1 <= D->maximum() ? D->value() + 0.1 : D->value() - 0.1;
        D->setValue(New);
        return [&C, New, Name = Describe(W)]() {
            double V = 0;
            C.GetValue(V);
            EXPECT_NEAR(V, New, 0.005) << Name;
        };
    }
    if (auto* B = qobject_cast<QCheckBox*>(W)) {
        // Flipping the box always gives a different value.
        const bool New = !B->isChecked();
        B->setChecked(New);
        return [&C, New, Name = Describe(W)]() {
            bool V = false;
            C.GetValue(V);
            EXPECT_EQ(V, New) << Name;
        };
    }
    if (auto* Combo = qobject_cast<QComboBox*>(W)) {
        // The next member; interference: its last, the one every lead takes (the LV lead turns
        // mains interference into artefacts).
        const bool Interference = C.GetEnumeration() && C.GetEnumeration()->TypeName == "TEMIEnum";
        // With four items, index 1 normally becomes 2 and index 3 wraps to 0. An interference
        // enumeration instead jumps to index 3, or to 0 when it is already there.
        const int Last = Combo->count() - 1;
        const int New = Interference ? (Combo->currentIndex() != Last ? Last : 0)
                                     : (Combo->currentIndex() != Last ? Combo->currentIndex() + 1 : 0);
        Combo->setCurrentIndex(New);
        return [&C, New, Name = Describe(W)]() {
            int32_t V = 0;
            C.GetValue(V);
            EXPECT_EQ(V, New) << Name;
        };
    }
    // An array: one point moves from an element that has some to its neighbour (chances add up
    // to 100 %).
    QList<QSpinBox*> Elements(W->findChildren<QSpinBox*>());
    // With fewer than two elements, nothing can move; the returned closure reports this only when
    // the caller runs it after Apply.
    if (Elements.size() < 2) return [] { ADD_FAILURE() << "no elements"; };
    // Sorting by tag makes From and To neighbouring elements of the array, not neighbouring
    // children in widget order.
    std::sort(Elements.begin(), Elements.end(),
              [](QSpinBox* A, QSpinBox* B) { return WidgetTag(A) < WidgetTag(B); });
    // From becomes the first element that has a point to give.
    int From = 0;
    while (From < Elements.size() && Elements[From]->value() == 0)
        ++From;
    if (From == Elements.size()) return [] { ADD_FAILURE() << "all zero"; };
    // To is the next element, or the previous one when From is last: [0, 0, 100] gives From 2 and
    // To 1, so the array becomes [0, 1, 99] with the same sum.
    const int To = From + 1 < Elements.size() ? From + 1 : From - 1;
    Elements[From]->setValue(Elements[From]->value() - 1);
    Elements[To]->setValue(Elements[To]->value() + 1);
    // Expected is indexed by tag, so the tags have to run from 0 to the element count minus one.
    TIntArray Expected(size_t(Elements.size()));
    for (QSpinBox* S : Elements)
        Expected[size_t(WidgetTag(S))] = S->value();
    return [&C, Expected, Name = Describe(W)]() {
        TIntArray V;
        C.GetValue(V);
        EXPECT_EQ(V, Expected) << Name;
    };
}

// Gives one test instance per table row, on the same fixture as the single tests, with its Manager
// and command helpers.
class DialogTableTest : public DialogTest, public ::testing::WithParamInterface<TDialogDescription> {};

TEST_P(DialogTableTest, BindsFillsAndAppliesEveryCommand) {
    const TDialogDescription& D = GetParam();
    // The type is set before creation so the dialog is built and filled for a device it belongs
    // to.
    SetDeviceType(TypeFor(D));
    // Every dialog in this file is opened the same way: create, then InitializeInterfaceLinks,
    // then Prepare. Prepare has to succeed before any bound control is looked at.
    auto Dialog = CreateParameterDialog(D, nullptr);
    Dialog->InitializeInterfaceLinks();
    ASSERT_TRUE(Dialog->Prepare());

    // Every row of the table has its control, and every control names a command.
    const QList<QWidget*> Bound = Dialog->BoundWidgets();
    ASSERT_FALSE(Bound.isEmpty());
    for (const TBoundField& F : D.Fields)
        EXPECT_TRUE(Dialog->BoundWidget(F.Command)) << F.Command;
    std::set<int> Tags;
    for (QWidget* W : Bound) {
        // A bound control's tag is its command's index among the normal commands.
        auto C = Manager->GetCommandByIdx(WidgetTag(W), ckNormal);
        ASSERT_TRUE(C) << Describe(W);
        EXPECT_EQ(W->objectName().toStdString(), C->GetCmdDecription());
        EXPECT_FALSE(W->accessibleName().isEmpty()) << Describe(W);
        // insert reports false for a tag already seen, which catches two controls bound to one
        // command.
        EXPECT_TRUE(Tags.insert(WidgetTag(W)).second) << "bound twice: " << Describe(W);
        ExpectShowsCommand(W, *C);
    }
    // The expected total is 66. For this dialog, the bound count is checked against that total
    // rather than against its field count.
    if (D.Dialog == dlgLeftVentricleSetup) {
        // 20 capture and 20 phrenic vectors, 4 anodal thresholds and 5 rows of electrode values.
        EXPECT_EQ(Bound.size(), 40 + 4 + 16 + 4 + 1 + 1);
    } else {
        EXPECT_EQ(size_t(Bound.size()), D.Fields.size());
    }
    // Every control of the dialog is named for screen readers.
    for (QWidget* W : Dialog->findChildren<QWidget*>()) {
        // Buttons, spin boxes and combo boxes count as controls. A control passes if it has either
        // an accessible name or a text property, as a push button's label does.
        const bool Control = qobject_cast<QAbstractButton*>(W) || qobject_cast<QAbstractSpinBox*>(W) ||
                             qobject_cast<QComboBox*>(W);
        if (Control && W->isVisibleTo(Dialog.get())) {
            EXPECT_FALSE(W->accessibleName().isEmpty() && W->property("text").toString().isEmpty())
                << Describe(W);
        }
    }

    // Each control edited and applied reaches its command.
    std::vector<std::pair<std::function<void()>, TKordavexCommandPtr>> Checks;
    for (QWidget* W : Bound) {
        auto C = Manager->GetCommandByIdx(WidgetTag(W), ckNormal);
        auto Check = ChangeControl(W, *C);
        Checks.emplace_back(std::move(Check), C);
        // Each change must already mark its control as edited before anything is applied.
        EXPECT_TRUE(Dialog->IsEdited(W)) << Describe(W);
    }
    // One Apply has to carry every edit; the checks run only after it.
    Dialog->Apply();
    for (auto& [Check, C] : Checks)
        Check();
}

// Test names are the dialog titles with only letters and digits kept, since Google Test names
// allow nothing else; "PM Parameters" becomes "PMParameters". Titles must still differ after
// stripping.
INSTANTIATE_TEST_SUITE_P(AllDialogs, DialogTableTest, ::testing::ValuesIn(ParameterDialogTable()),
                         [](const auto& AInfo) {
                             std::string N;
                             for (char C : std::string(AInfo.param.Title))
                                 if (std::isalnum(static_cast<unsigned char>(C))) N += C;
                             return N;
                         });

using ParameterDialogTest = DialogTest;

// A plain search of the table. An unknown GUID throws, and Google Test reports that as a failure
// of the calling test.
const TDialogDescription& Description(const TGUID& AGuid) {
    for (const auto& D : ParameterDialogTable())
        if (D.Dialog == AGuid) return D;
    throw std::runtime_error("no such dialog");
}

TEST_F(ParameterDialogTest, TypedTextIsTakenInAndClippedToTheRange) {
    auto Dialog = CreateParameterDialog(Description(dlgRates), nullptr);
    Dialog->InitializeInterfaceLinks();
    ASSERT_TRUE(Dialog->Prepare());
    auto* Rate = qobject_cast<QSpinBox*>(Dialog->BoundWidget("SinusRate"));
    ASSERT_TRUE(Rate);
    int32_t Max = 0, Min = 0;
    Cmd("SinusRate")->GetMax(Max);
    Cmd("SinusRate")->GetMin(Min);

    struct TCase {
        QString Text;
        int32_t Stored;
    };
    // With a range of 30 to 200, "700" is stored as 200, "33" stays 33 and "0" becomes 30.
    for (const TCase& C : {TCase{QString::number(Max + 500), Max}, TCase{QString::number(Min + 3), Min + 3},
                           TCase{QStringLiteral("0"), Min}}) {
        SCOPED_TRACE(C.Text.toStdString());
        // After Apply, both the command and the control must hold the clipped value, not the typed
        // text.
        TypeInto(Rate, C.Text);
        Dialog->Apply();
        EXPECT_EQ(IntValue("SinusRate"), C.Stored);
        EXPECT_EQ(Rate->value(), C.Stored);
    }
}

TEST_F(ParameterDialogTest, OkAppliesCancelCloseAndEscapeDoNot) {
    // Read once, for all rounds. Ok comes last, so each earlier round starts from and expects this
    // same value.
    const int32_t Before = IntValue("PRInterval");
    enum TClose { clOk, clCancel, clX, clEscape };
    for (TClose How : {clCancel, clX, clEscape, clOk}) {
        SCOPED_TRACE(int(How));
        auto Dialog = CreateParameterDialog(Description(dlgIntervals), nullptr);
        Dialog->InitializeInterfaceLinks();
        ASSERT_TRUE(Dialog->Prepare());
        auto* PR = qobject_cast<QSpinBox*>(Dialog->BoundWidget("PRInterval"));
        ASSERT_TRUE(PR);
        // A modal dialog shows Ok as the default button and hides Apply.
        EXPECT_FALSE(Dialog->OkButton()->isHidden());
        EXPECT_TRUE(Dialog->ApplyButton()->isHidden());
        EXPECT_TRUE(Dialog->OkButton()->isDefault());
        // The dialog is shown first so that isVisible being false afterwards proves each way of
        // closing hid it.
        Dialog->show();
        PR->setValue(Before + 20);
        if (How == clOk) Dialog->OkButton()->click();
        if (How == clCancel) Dialog->CancelButton()->click();
        if (How == clX) Dialog->close();
        if (How == clEscape) {
            QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(Dialog.get(), &Esc);
        }
        EXPECT_FALSE(Dialog->isVisible());
        // Only Ok stores the edit of 20.
        EXPECT_EQ(IntValue("PRInterval"), How == clOk ? Before + 20 : Before);
    }
}

TEST_F(ParameterDialogTest, FocusGoesToTheTopLeftFieldWithItsTextSelected) {
    auto Dialog = CreateParameterDialog(Description(dlgRates), nullptr);
    Dialog->InitializeInterfaceLinks();
    // Here the dialog is shown before Prepare. Focus arrives through the event loop, hence the
    // wait.
    Dialog->show();
    ASSERT_TRUE(Dialog->Prepare());
    auto* Rate = qobject_cast<QSpinBox*>(Dialog->BoundWidget("SinusRate"));
    ASSERT_TRUE(PumpUntil([&] { return Rate->hasFocus(); }));
    // The spin box's own line edit must have its text selected, so typing replaces it.
    EXPECT_FALSE(Rate->findChild<QLineEdit*>()->selectedText().isEmpty());
    // No wait cursor may be left over once preparing is done.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Modal dialogs are light grey, modeless ones light blue.
    EXPECT_EQ(Dialog->palette().color(QPalette::Window), QColor(0xF4, 0xF4, 0xF4));
    // Created without Prepare, so the colour and buttons checked here must already be set on
    // construction.
    auto PM = CreateParameterDialog(Description(dlgPMParameters), nullptr);
    EXPECT_EQ(PM->palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xFF));
    EXPECT_TRUE(PM->OkButton()->isHidden());
    EXPECT_EQ(PM->CancelButton()->text(), QStringLiteral("Close"));
}

TEST_F(ParameterDialogTest, AFailedFillRestoresTheCursorAndShowsNoDialog) {
    // AfterFill throws here. ShowError is replaced so the message is captured instead of shown.
    class TFailing final : public TBaseDialog {
    public:
        TFailing() : TBaseDialog(nullptr, QStringLiteral("Failing"), false) {}
        void AfterFill() override { throw std::runtime_error("no model"); }
    };
    QString Shown;
    TBaseDialog::ShowError = [&](QWidget*, const QString& AText) { Shown = AText; };
    TFailing Dialog;
    Dialog.InitializeInterfaceLinks();
    // Initialize has to catch the throw from the fill, pass its text to ShowError and restore the
    // cursor. After that, exec yields Rejected and the dialog is not left visible.
    Dialog.Initialize();
    EXPECT_EQ(Shown, QStringLiteral("no model"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Dialog.exec(), int(QDialog::Rejected));
    EXPECT_FALSE(Dialog.isVisible());
}

TEST_F(ParameterDialogTest, ModelessApplyKeepsWhatAMacroChangedMeanwhile) {
    SetDeviceType(dtBiventricular);
    // Dialogs must be registered before the form factory can hand them out; an Execute with empty
    // arguments shows this one.
    RegisterDialogs();
    IBaseDialog* Form = TFormFactory::GetForm(nullptr, dlgPMParameters);
    ASSERT_TRUE(Form);
    Form->Execute({}, {});
    auto* Dialog = dynamic_cast<TBaseDialog*>(Form);
    ASSERT_TRUE(Dialog && Dialog->isVisible());
    auto* Threshold = qobject_cast<QComboBox*>(Dialog->BoundWidget("ThresholdRightVentricle"));
    auto* Width = qobject_cast<QDoubleSpinBox*>(Dialog->BoundWidget("RightVentricularPulseWidth"));
    ASSERT_TRUE(Threshold && Width);
    const int Shown = Threshold->currentIndex();
    // A macro sets the threshold while the dialog shows the old one.
    Manager->GetCommandByIdx(646, ckMacro)->SetValue(int32_t(thr3000V), false);
    Width->setValue(Width->value() + 0.1);
    Dialog->ApplyButton()->click();
    EXPECT_EQ(IntValue("ThresholdRightVentricle"), int(thr3000V));
    EXPECT_EQ(Threshold->currentIndex(), Shown) << "no refresh on a command of its own";
    double W = 0;
    Cmd("RightVentricularPulseWidth")->GetValue(W);
    EXPECT_NEAR(W, Width->value(), 0.005);
    // The same instance comes back while open.
    EXPECT_EQ(TFormFactory::GetForm(nullptr, dlgPMParameters), Form);
}

TEST_F(ParameterDialogTest, InterfaceDialogsFollowTheDeviceType) {
    SetDeviceType(dtBiventricular);
    RegisterDialogs();
    // A form that is not a TBaseDialog casts to null, which the ASSERT below catches.
    auto Open = [](const TGUID& G) {
        IBaseDialog* F = TFormFactory::GetForm(nullptr, G);
        EXPECT_TRUE(F);
        F->Execute({}, {});
        return dynamic_cast<TBaseDialog*>(F);
    };
    TBaseDialog* PM = Open(dlgPMParameters);
    TBaseDialog* ICD = Open(dlgICDParameters);
    ASSERT_TRUE(PM && ICD && PM->isVisible() && ICD->isVisible());
    auto* Defect = qobject_cast<QComboBox*>(ICD->BoundWidget("ImpedanceDefectICD"));
    ASSERT_TRUE(Defect);
    // An edit not applied, and a value changed behind the dialog: a CSP switch refreshes the ICD
    // dialog (CSP is one of its types) and closes PM Parameters.
    Cmd("ImpedanceDefectICD")->SetValue(int32_t(impFracture), false);
    ASSERT_EQ(IntValue("ImpedanceDefectICD"), int(impFracture));
    SetDeviceType(dtCSP);
    // The reaction to the device type comes through the event loop, so each result is waited for.
    ASSERT_TRUE(PumpUntil([&] { return !PM->isVisible(); }));
    ASSERT_TRUE(PumpUntil([&] { return Defect->currentIndex() == int(impFracture); }));
    EXPECT_TRUE(ICD->isVisible());
    // A temporary pacemaker has no ICD interface.
    SetDeviceType(dtTemporary);
    // The type command must really have changed before the wait for the ICD dialog to close means
    // anything.
    ASSERT_EQ(IntValue("DeviceType"), int(dtTemporary));
    ASSERT_TRUE(PumpUntil([&] { return !ICD->isVisible(); }));

    // An S-ICD (offered once a box reported one) closes PM Parameters.
    SetDeviceType(dtStandard);
    PM = Open(dlgPMParameters);
    ASSERT_TRUE(PM->isVisible());
    auto* Interface = dynamic_cast<TInterfaceBaseDialog*>(PM);
    ASSERT_TRUE(Interface);
    // A device-type notification naming the S-ICD is delivered straight to the dialog, without
    // going through the DeviceType command.
    Interface->Update(nkDeviceTypeChanged, std::make_shared<const TDeviceTypeMessage>(
                                               dtSICD, dtStandard, TDeviceTypeSet{dtSICD}, true));
    ASSERT_TRUE(PumpUntil([&] { return !PM->isVisible(); }));
}

TEST_F(ParameterDialogTest, AStateLoadRefreshesPMParametersButNotTheLeftVentricleSetup) {
    SetDeviceType(dtQuadripolar);
    RegisterDialogs();
    // The state file goes under the fixture's data root.
    const std::string File = (DataRoot / "scenario.dat").string();
    auto StateFile = TKordavexFactory::GetInterface<IKordavexStateFile41>();
    ASSERT_TRUE(StateFile);
    // The file is saved with both thresholds at 2000 V. They are then set to 0050 V, so the load
    // is a change each dialog could show.
    Cmd("ThresholdRightVentricle")->SetValue(int32_t(thr2000V), false);
    Cmd("ThresholdLeftVentricleTip1Ring2")->SetValue(int32_t(thr2000V), false);
    ASSERT_TRUE(StateFile->SaveState(File, false));
    Cmd("ThresholdRightVentricle")->SetValue(int32_t(thr0050V), false);
    Cmd("ThresholdLeftVentricleTip1Ring2")->SetValue(int32_t(thr0050V), false);

    auto Open = [](const TGUID& G) {
        IBaseDialog* F = TFormFactory::GetForm(nullptr, G);
        F->Execute({}, {});
        return dynamic_cast<TBaseDialog*>(F);
    };
    TBaseDialog* PM = Open(dlgPMParameters);
    TBaseDialog* LV = Open(dlgLeftVentricleSetup);
    auto* RV = qobject_cast<QComboBox*>(PM->BoundWidget("ThresholdRightVentricle"));
    auto* Vector = qobject_cast<QComboBox*>(LV->BoundWidget("ThresholdLeftVentricleTip1Ring2"));
    ASSERT_TRUE(RV && Vector);
    // PM shows the pre-load value first, so reaching 2000 V below comes from the load.
    EXPECT_EQ(RV->currentIndex(), int(thr0050V));
    std::string Error;
    ASSERT_TRUE(StateFile->LoadState(File, Error)) << Error;
    ASSERT_TRUE(PumpUntil([&] { return RV->currentIndex() == int(thr2000V); }));
    // Further event pumping gives the Left Ventricle Setup time to refresh if it wrongly would, so
    // its unchanged index below means something.
    PumpEvents(100);
    // The load did reach the command itself; only the dialog stays as it was.
    EXPECT_EQ(IntValue("ThresholdLeftVentricleTip1Ring2"), int(thr2000V));
    EXPECT_EQ(Vector->currentIndex(), int(thr0050V)) << "no interface dialog: not refreshed";
}

TEST_F(ParameterDialogTest, EveryDialogFitsA1280x720Screen) {
    for (const auto& D : ParameterDialogTable()) {
        SCOPED_TRACE(D.Title);
        auto Dialog = CreateParameterDialog(D, nullptr);
        Dialog->InitializeInterfaceLinks();
        ASSERT_TRUE(Dialog->Prepare());
        // The height is held to 700, below the 720 named in the test, while the width may use all
        // 1280.
        const QSize S = Dialog->sizeHint();
        EXPECT_LE(S.width(), 1280);
        EXPECT_LE(S.height(), 700);
    }
}

} // namespace

namespace {

TEST_F(ParameterDialogTest, PMParametersOffersTheThresholdsInTheUnitOfTheImplant) {
    struct TCase {
        TDeviceTypeEnum Type;
        bool MilliAmpsSetting;
        bool MilliAmpsShown;
    };
    // A biventricular device keeps volts even with the mA setting on. A temporary pacemaker shows
    // mA only when the setting is on.
    for (const TCase& C : {TCase{dtBiventricular, true, false}, TCase{dtTemporary, false, false},
                           TCase{dtTemporary, true, true}}) {
        SCOPED_TRACE(std::to_string(int(C.Type)) + (C.MilliAmpsSetting ? " mA" : " V"));
        SetDeviceType(C.Type);
        // The setting is stored after the type and before the dialog is created, so the fill sees
        // both.
        Cmd("UsemAforTemporaryThresholds")->SetValue(C.MilliAmpsSetting, false);
        auto Dialog = CreateParameterDialog(Description(dlgPMParameters), nullptr);
        Dialog->InitializeInterfaceLinks();
        ASSERT_TRUE(Dialog->Prepare());
        // In each case exactly one of the two threshold controls is enabled.
        EXPECT_EQ(Dialog->BoundWidget("mAThresholdRightVentricle")->isEnabled(), C.MilliAmpsShown);
        EXPECT_EQ(Dialog->BoundWidget("ThresholdRightVentricle")->isEnabled(), !C.MilliAmpsShown);
        EXPECT_FALSE(Dialog->SettingsButton()->isHidden());
    }
}

} // namespace
