/*
 * Provides a base for dialogs whose fields are bound to commands of the command manager, plus a
 * subclass that refreshes itself on model events. Each bound widget carries its command index as a
 * tag. FillControls reads range and value for every bound widget under FBody, user changes are
 * collected in FEdited, and Apply writes back only edited widgets and reads them again. Modal
 * dialogs prepare in Initialize and refuse to exec when that failed, while modeless ones prepare
 * in Execute. TInterfaceBaseDialog attaches observers while shown and refills or closes on device
 * type, reset, state file and macro events.
 */
#include "BaseDialog.h"
#include "QtCommandControl.h"
#include "core/Factory.h"
#include "core/Subject.h"
#include "interfaces/DeviceType.h"
#include "interfaces/EMI.h"
#include "interfaces/HeartModel.h"
#include "interfaces/Macro.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/StateFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cctype>
#include <exception>
#include <utility>

namespace {

// Keeps the mouse wheel from changing a field it merely passes over: only a focused spin box or
// combo box takes wheel steps, otherwise the wheel scrolls whatever holds the dialog.
class TWheelGuard final : public QObject {
public:
    using QObject::QObject;
    // Returning true keeps the event from the widget, and ignore() leaves it unaccepted, so Qt
    // passes it on to the parent, which then scrolls.
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Wheel)
            if (auto* W = qobject_cast<QWidget*>(AObject); W && !W->hasFocus()) {
                AEvent->ignore();
                return true;
            }
        return false;
    }
};

// Restores the cursor however the preparation ends.
struct THourglass {
    THourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourglass() { QGuiApplication::restoreOverrideCursor(); }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

bool IsBound(const QWidget* AWidget) {
    // Only tags strictly above KFirstBoundTag count; a tag equal to it is unbound.
    return WidgetTag(AWidget) > KFirstBoundTag;
}

// Visits bound widgets depth first in child order: an unbound container is searched through, while
// a bound one is handed over as a whole and not entered.
void Walk(QWidget* AParent, const std::function<void(QWidget*)>& AProc) {
    for (QObject* O : AParent->children()) {
        auto* W = qobject_cast<QWidget*>(O);
        if (!W) continue;
        if (IsBound(W)) {
            AProc(W); // a bound container binds its own children
            continue;
        }
        Walk(W, AProc);
    }
}

QString RangeText(QWidget* AWidget) {
    // For example, a spin box 0..300 with suffix " ms" gives "Range 0 to 300 ms", and a double box
    // uses its decimals, as in "Range 0.00 to 5.00 V". Any other widget gives an empty string,
    // which callers treat as no tooltip.
    if (auto* S = qobject_cast<QSpinBox*>(AWidget))
        return QStringLiteral("Range %1 to %2%3").arg(S->minimum()).arg(S->maximum()).arg(S->suffix());
    if (auto* D = qobject_cast<QDoubleSpinBox*>(AWidget))
        return QStringLiteral("Range %1 to %2%3")
            .arg(D->minimum(), 0, 'f', D->decimals())
            .arg(D->maximum(), 0, 'f', D->decimals())
            .arg(D->suffix());
    return {};
}

// Takes in the text typed into a spin box: a number beyond the range becomes the nearest limit
// (Qt's own interpretation falls back to the minimum for text it rejects).
void CommitText(QAbstractSpinBox* ASpin) {
    bool Ok = false;
    if (auto* I = qobject_cast<QSpinBox*>(ASpin)) {
        // The text is read as a 64-bit number in the widget's locale and clamped before the int
        // cast, so a typed 99999999999 lands on the maximum instead of failing.
        const qlonglong V = I->locale().toLongLong(I->cleanText(), &Ok);
        if (Ok) I->setValue(int(std::clamp<qlonglong>(V, I->minimum(), I->maximum())));
    } else if (auto* D = qobject_cast<QDoubleSpinBox*>(ASpin)) {
        const double V = D->locale().toDouble(D->cleanText(), &Ok);
        // The double is not clamped here because QDoubleSpinBox::setValue already bounds it to the
        // range.
        if (Ok) D->setValue(V);
    }
    if (!Ok) ASpin->interpretText();
}

} // namespace

// Turns an enumeration member name into a caption. TEMIEnum members use EMIDisplayName in its 50
// Hz form. Any other member has its lowercase prefix cut, and the rest is read as a voltage or
// current, as a number with a unit, or as CamelCase words.
QString EnumCaption(std::string_view ATypeName, std::string_view AMember) {
    if (ATypeName == "TEMIEnum") {
        for (size_t I = 0; I < TEnumNames<TEMIEnum>::Names.size(); ++I)
            if (TEnumNames<TEMIEnum>::Names[I] == AMember)
                return QString::fromUtf8(EMIDisplayName(TEMIEnum(I), ef50Hz).data());
    }
    size_t P = 0;
    // Skips the leading lowercase prefix, e.g. "abcNoCapture" leaves "NoCapture".
    while (P < AMember.size() && std::islower(static_cast<unsigned char>(AMember[P])))
        ++P;
    std::string Rest(AMember.substr(P));
    size_t Digits = 0;
    while (Digits < Rest.size() && std::isdigit(static_cast<unsigned char>(Rest[Digits])))
        ++Digits;
    const std::string Unit = Rest.substr(Digits);
    if (Digits >= 3 && (Unit == "V" || Unit == "mV" || Unit == "mA")) {
        // Four digits carry hundredths (0050V = 0.50 V), three digits tenths (025mA = 2.5 mA).
        const int Places = Digits == 4 ? 2 : 1;
        std::string N = Rest.substr(0, Digits - Places);
        // Only the whole part loses leading zeros, and at least one digit remains, e.g. "1200mV"
        // gives "12.00 mV".
        while (N.size() > 1 && N[0] == '0')
            N.erase(0, 1);
        return QString::fromStdString(N + "." + Rest.substr(Digits - Places, Places) + " " + Unit);
    }
    // Other digit counts or units keep the number as written, e.g. "50Hz" gives "50 Hz".
    if (Digits > 0) return QString::fromStdString(Rest.substr(0, Digits) + " " + Unit);
    // CamelCase into words: "NoCapture" -> "No capture".
    QString R;
    for (size_t I = 0; I < Rest.size(); ++I) {
        const char C = Rest[I];
        // A break goes in only where a capital follows a lowercase letter, so a capital after
        // another capital or a digit is kept as it is.
        if (I > 0 && std::isupper(static_cast<unsigned char>(C)) &&
            std::islower(static_cast<unsigned char>(Rest[I - 1])))
            R += QLatin1Char(' ') + QChar(std::tolower(static_cast<unsigned char>(C)));
        else
            R += QChar(C);
    }
    // An empty remainder, as with a member made only of lowercase letters, returns the member
    // unchanged.
    return R.isEmpty() ? QString::fromUtf8(AMember.data(), int(AMember.size())) : R;
}

// Builds the common frame: FBody takes the subclass's fields, and a button row below shows a set
// of buttons that depends on modality. ATitle serves as window title, object name and accessible
// name.
TBaseDialog::TBaseDialog(QWidget* AOwner, const QString& ATitle, bool AModeless)
    : QDialog(AOwner), FModeless(AModeless) {
    setWindowTitle(ATitle);
    setObjectName(ATitle);
    setAccessibleName(ATitle);
    setSizeGripEnabled(true);
    auto* Main = new QVBoxLayout(this);
    FBody = new QWidget(this);
    FBody->setObjectName(QStringLiteral("body"));
    Main->addWidget(FBody, 1);
    auto* Buttons = new QHBoxLayout;
    auto MakeButton = [&](const char* AName, const QString& ACaption) {
        auto* B = new QPushButton(ACaption, this);
        B->setObjectName(QString::fromLatin1(AName));
        B->setAccessibleName(QString(ACaption).remove(QLatin1Char('&')));
        // With auto-default off, Enter triggers only the button explicitly set as default, which
        // is Apply when modeless and Ok when modal.
        B->setAutoDefault(false);
        return B;
    };
    FSettings = MakeButton("btnSettings", tr("&Settings..."));
    FRefresh = MakeButton("btnRefresh", tr("&Refresh"));
    FOk = MakeButton("btnOk", tr("Ok"));
    FApply = MakeButton("btnApply", tr("&Apply"));
    FCancel = MakeButton("btnCancel", AModeless ? tr("Close") : tr("Cancel"));
    Buttons->addWidget(FSettings);
    Buttons->addWidget(FRefresh);
    Buttons->addStretch(1);
    Buttons->addWidget(FOk);
    Buttons->addWidget(FApply);
    Buttons->addWidget(FCancel);
    Main->addLayout(Buttons);
    FSettings->setVisible(false);
    // A modeless dialog stays open after Apply; a modal one closes with Ok.
    FOk->setVisible(!AModeless);
    FApply->setVisible(AModeless);
    FRefresh->setVisible(AModeless);
    (AModeless ? FApply : FOk)->setDefault(true);
    // Ok goes through accept and so through done, which applies the edits before closing.
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FApply, &QPushButton::clicked, this, [this]() { Apply(); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A failed refill is reported through ShowError and leaves the dialog open.
    connect(FRefresh, &QPushButton::clicked, this, [this]() {
        try {
            FillControls();
        } catch (const std::exception& E) {
            if (ShowError) ShowError(this, QString::fromUtf8(E.what()));
        }
    });
    connect(FSettings, &QPushButton::clicked, this, [this]() {
        if (!FHasSettingsDialog) return;
        // The settings may change what this dialog offers: shown afresh when they were applied.
        if (TFormFactory::ExecuteModalAndFree(this, FParameterSettingsDialog) == QDialog::Accepted) try {
                FillControls();
            } catch (const std::exception& E) {
                if (ShowError) ShowError(this, QString::fromUtf8(E.what()));
            }
    });
    QPalette P = palette();
    // Modal dialogs light grey, modeless ones light blue.
    P.setColor(QPalette::Window, AModeless ? QColor(0xF0, 0xF0, 0xFF) : QColor(0xF4, 0xF4, 0xF4));
    setPalette(P);
    setAutoFillBackground(true);
    // A ShowError already set is kept. Otherwise errors appear in a critical message box titled
    // with the application name.
    if (!ShowError)
        ShowError = [](QWidget* AParent, const QString& AText) {
            QMessageBox::critical(AParent, QApplication::applicationName(), AText);
        };
}

TBaseDialog::~TBaseDialog() = default;

void TBaseDialog::InitializeInterfaceLinks() {
    // The command manager is looked up once and kept until FinalizeInterfaceLinks. A missing one
    // leaves the pointer null, and the lookup is tried again on the next call.
    if (!FCommandManager) FCommandManager = TKordavexFactory::GetInterface<ICommandManager>(false);
}

void TBaseDialog::Initialize() {
    // The registry runs modal dialogs straight after this; modeless ones prepare in Execute.
    if (!IsModeless()) FPrepareFailed = !Prepare();
}

void TBaseDialog::FinalizeInterfaceLinks() {
    FCommandManager.reset();
}

int TBaseDialog::Execute(const TDialogCallback& AInit, const TDialogCallback& AFinalize) {
    // A modeless dialog that fails to prepare returns 0 without opening; Prepare has already shown
    // the error.
    if (IsModeless() && !Prepare()) return 0;
    return IBaseDialog::Execute(AInit, AFinalize);
}

int TBaseDialog::exec() {
    // A modal dialog whose preparation failed in Initialize returns Rejected at once, without
    // being shown.
    if (FPrepareFailed) return QDialog::Rejected;
    return QDialog::exec();
}

bool TBaseDialog::Prepare() {
    try {
        THourglass Cursor;
        FSettings->setVisible(FHasSettingsDialog);
        FillControls();
    } catch (const std::exception& E) {
        // FEdited is emptied on failure just as after a successful fill, and the error is shown
        // against the parent widget.
        FEdited.clear();
        if (ShowError) ShowError(parentWidget(), QString::fromUtf8(E.what()));
        return false;
    }
    // Focus moves only after a successful fill, to the top-left usable field.
    FocusFirstControl();
    return true;
}

void TBaseDialog::ForEachControl(const std::function<void(QWidget*)>& AProc) const {
    Walk(FBody, AProc);
}

QList<QWidget*> TBaseDialog::BoundWidgets() const {
    QList<QWidget*> R;
    ForEachControl([&](QWidget* W) { R << W; });
    return R;
}

QWidget* TBaseDialog::BoundWidget(const std::string& ACommand) const {
    // Returns null when there is no command manager, when the description names no command, or
    // when no bound widget carries the command's index.
    if (!FCommandManager) return nullptr;
    auto Cmd = FCommandManager->GetCommandByDescription(ACommand, ckNormal);
    if (!Cmd) return nullptr;
    for (QWidget* W : BoundWidgets())
        if (WidgetTag(W) == Cmd->GetCmdIdx()) return W;
    return nullptr;
}

void TBaseDialog::FillOneControl(QWidget* AWidget) {
    // The range is read before the value, so a spin box already has its limits when its value
    // arrives.
    TQtCommandControl Control(AWidget);
    const int Idx = WidgetTag(AWidget);
    FCommandManager->ReadMinMax(Idx, Control);
    FCommandManager->ReadValue(Idx, Control);
    const QString Range = RangeText(AWidget);
    if (!Range.isEmpty()) AWidget->setToolTip(Range);
    // Array editors hold their spin boxes as children, and each of those gets its own range
    // tooltip, which the container itself lacks.
    for (auto* Child : AWidget->findChildren<QAbstractSpinBox*>())
        if (!RangeText(Child).isEmpty()) Child->setToolTip(RangeText(Child));
}

void TBaseDialog::FillControls() {
    // Without a command manager FillControls does nothing and does not throw.
    if (!FCommandManager) InitializeInterfaceLinks();
    if (!FCommandManager) return;
    // FFilling silences MarkEdited while values are written into the widgets, and the TEnd guard
    // clears it even when a read throws.
    FFilling = true;
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } End{FFilling};
    BeforeFill();
    ForEachControl([this](QWidget* W) { FillOneControl(W); });
    AfterFill();
    // FEdited is cleared last, so changes made in BeforeFill or AfterFill do not count as edits
    // either.
    FEdited.clear();
}

void TBaseDialog::Apply() {
    if (!FCommandManager) return;
    ForEachControl([this](QWidget* W) {
        // A typed value counts once the spin box takes it in; then it is clipped to the range.
        QList<QAbstractSpinBox*> Spins = W->findChildren<QAbstractSpinBox*>();
        if (auto* S = qobject_cast<QAbstractSpinBox*>(W)) Spins << S;
        for (QAbstractSpinBox* S : Spins)
            CommitText(S);
        // Widgets not marked as edited are not written back.
        if (!IsEdited(W)) return;
        TQtCommandControl Control(W);
        FCommandManager->WriteValue(WidgetTag(W), Control);
        // Show what the model took: a lead may refuse or adjust a value.
        const bool Filling = std::exchange(FFilling, true);
        FCommandManager->ReadValue(WidgetTag(W), Control);
        FFilling = Filling;
    });
    FEdited.clear();
}

void TBaseDialog::done(int AResult) {
    // Every accepted close applies first, whether it came from Ok or Enter, while a rejected close
    // drops pending edits unapplied.
    if (AResult == QDialog::Accepted) Apply();
    QDialog::done(AResult);
}

void TBaseDialog::MarkEdited(QWidget* AWidget) {
    // Changes made while filling are not user edits.
    if (FFilling) return;
    // Walks up from the changed widget to its nearest bound ancestor, so a spin box inside an
    // array editor marks the whole array. A widget with no bound ancestor below the dialog marks
    // nothing.
    for (QWidget* W = AWidget; W && W != this; W = W->parentWidget())
        if (IsBound(W)) {
            FEdited.insert(W);
            return;
        }
}

void TBaseDialog::TrackEdits(QWidget* ABound) {
    QList<QWidget*> All = ABound->findChildren<QWidget*>();
    All << ABound;
    for (QWidget* W : All) {
        // Each control type reports user changes through its own signal, and each one marks the
        // changed widget.
        if (auto* S = qobject_cast<QSpinBox*>(W)) {
            connect(S, &QSpinBox::valueChanged, this, [this, S]() { MarkEdited(S); });
        } else if (auto* D = qobject_cast<QDoubleSpinBox*>(W)) {
            connect(D, &QDoubleSpinBox::valueChanged, this, [this, D]() { MarkEdited(D); });
        } else if (auto* B = qobject_cast<QAbstractButton*>(W)) {
            connect(B, &QAbstractButton::toggled, this, [this, B]() { MarkEdited(B); });
        } else if (auto* C = qobject_cast<QComboBox*>(W)) {
            connect(C, &QComboBox::currentIndexChanged, this, [this, C]() { MarkEdited(C); });
        } else if (auto* E = qobject_cast<QLineEdit*>(W)) {
            // Typed but not yet taken in by its spin box.
            connect(E, &QLineEdit::textEdited, this, [this, E]() { MarkEdited(E); });
        }
        // With StrongFocus, spin and combo boxes take focus by click or Tab but not by wheel. The
        // guard is parented to the widget, so it is deleted along with it.
        if (qobject_cast<QAbstractSpinBox*>(W) || qobject_cast<QComboBox*>(W)) {
            W->setFocusPolicy(Qt::StrongFocus);
            W->installEventFilter(new TWheelGuard(W));
        }
    }
}

void TBaseDialog::FocusFirstControl() {
    QWidget* Best = nullptr;
    QPoint BestPos;
    for (QWidget* W : FBody->findChildren<QWidget*>()) {
        // Candidates must be visible within the dialog, enabled and reachable by Tab.
        if (!W->isVisibleTo(this) || !W->isEnabled() || !(W->focusPolicy() & Qt::TabFocus)) continue;
        // Widgets that forward their focus, and the line edit inside a spin box, are skipped, so
        // the spin box itself is chosen.
        if (W->focusProxy() ||
            (qobject_cast<QLineEdit*>(W) && qobject_cast<QAbstractSpinBox*>(W->parentWidget())))
            continue;
        const QPoint P = W->mapTo(this, QPoint(0, 0));
        // The topmost widget wins, and on the same row the leftmost. Positions are mapped to
        // dialog coordinates, so fields in different group boxes compare correctly.
        if (!Best || P.y() < BestPos.y() || (P.y() == BestPos.y() && P.x() < BestPos.x())) {
            Best = W;
            BestPos = P;
        }
    }
    if (!Best) return;
    Best->setFocus(Qt::OtherFocusReason);
    // The text is selected so that typing replaces the current value.
    if (auto* S = qobject_cast<QAbstractSpinBox*>(Best)) S->selectAll();
    if (auto* E = qobject_cast<QLineEdit*>(Best)) E->selectAll();
}

// Creates an editor widget matching the command's type, tags it with the command's index and hooks
// up edit tracking. Returns null, creating nothing, when the manager or the command is missing or
// the type has no editor.
QWidget* TBaseDialog::CreateEditor(const std::string& ACommand, const QString& AUnit,
                                   std::span<const char* const> AElements) {
    if (!FCommandManager) InitializeInterfaceLinks();
    if (!FCommandManager) return nullptr;
    TKordavexCommandPtr Cmd = FCommandManager->GetCommandByDescription(ACommand, ckNormal);
    if (!Cmd) return nullptr;
    // A unit such as "mV" becomes the suffix " mV".
    const QString Suffix = AUnit.isEmpty() ? QString() : QStringLiteral(" ") + AUnit;
    const QString Name = QString::fromStdString(ACommand);
    QWidget* W = nullptr;
    switch (Cmd->GetType()) {
    case kcInteger: {
        auto* S = new QSpinBox;
        S->setSuffix(Suffix);
        // Out-of-range text snaps to the nearer limit instead of reverting to the previous value.
        S->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        S->setMinimumWidth(90);
        W = S;
        break;
    }
    case kcFloat: {
        auto* D = new QDoubleSpinBox;
        D->setSuffix(Suffix);
        D->setDecimals(2);
        D->setSingleStep(0.05);
        D->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        D->setMinimumWidth(90);
        W = D;
        break;
    }
    case kcBoolean:
    // Commands of the execute type also appear as a check box.
    case kcExecute:
        W = new QCheckBox;
        break;
    case kcEnumeration: {
        auto* C = new QComboBox;
        // A command without enumeration info leaves the combo box empty.
        if (const TEnumInfo* Info = Cmd->GetEnumeration())
            for (std::string_view N : Info->Names)
                C->addItem(EnumCaption(Info->TypeName, N));
        C->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        W = C;
        break;
    }
    case kcArray: {
        auto* Box = new QWidget;
        auto* L = new QFormLayout(Box);
        L->setContentsMargins(0, 0, 0, 0);
        // Each element gets its own spin box, tagged with its position 0, 1, 2 and so on. Only the
        // container gets the command index below.
        for (int I = 0; I < int(AElements.size()); ++I) {
            auto* S = new QSpinBox;
            S->setSuffix(Suffix);
            S->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
            S->setObjectName(Name + QString::number(I));
            const QString Caption = QString::fromUtf8(AElements[I]);
            S->setAccessibleName(Caption);
            SetWidgetTag(S, I);
            L->addRow(Caption, S);
        }
        W = Box;
        break;
    }
    default:
        return nullptr;
    }
    W->setObjectName(Name);
    // This tag is what makes the editor bound: Walk, BoundWidget and FillOneControl all find the
    // command through it.
    SetWidgetTag(W, Cmd->GetCmdIdx());
    TrackEdits(W);
    return W;
}

// Lays out fields in group boxes and starts a new box whenever a field's group name differs from
// the previous field's. A group name that recurs after another group therefore gets a second box.
void TBaseDialog::BuildFields(std::span<const TBoundField> AFields, QBoxLayout* AInto) {
    // Without a target layout, a horizontal one is made on FBody, so the group boxes sit side by
    // side.
    if (!AInto) {
        AInto = new QHBoxLayout(FBody);
        AInto->setContentsMargins(0, 0, 0, 0);
    }
    QString Current;
    QFormLayout* Form = nullptr;
    for (const TBoundField& F : AFields) {
        const QString Group = QString::fromUtf8(F.Group);
        if (!Form || Group != Current) {
            Current = Group;
            auto* Box = new QGroupBox(Group);
            // The object name drops spaces, e.g. group "Lead Settings" becomes "grpLeadSettings".
            Box->setObjectName(QStringLiteral("grp") + QString(Group).remove(QLatin1Char(' ')));
            Box->setAccessibleName(Group);
            Form = new QFormLayout(Box);
            Form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
            AInto->addWidget(Box, 0, Qt::AlignTop);
        }
        QWidget* Editor = CreateEditor(F.Command, QString::fromUtf8(F.Unit), F.Elements);
        if (!Editor) continue; // a command this build does not offer
        const QString Caption = QString::fromUtf8(F.Caption);
        Editor->setAccessibleName(Caption);
        // Arrays get a captioned group box, check boxes carry their caption themselves, and other
        // editors get a label whose shortcut focuses them.
        if (!F.Elements.empty()) {
            auto* Box = new QGroupBox(Caption);
            Box->setAccessibleName(Caption);
            auto* L = new QVBoxLayout(Box);
            L->addWidget(Editor);
            Form->addRow(Box);
        } else if (auto* Check = qobject_cast<QCheckBox*>(Editor)) {
            Check->setText(Caption);
            Form->addRow(Check);
        } else {
            auto* Label = new QLabel(Caption);
            Label->setBuddy(Editor);
            Form->addRow(Label, Editor);
        }
    }
}

// Interface dialogs.

TInterfaceBaseDialog::TInterfaceBaseDialog(QWidget* AOwner, const QString& ATitle)
    : TBaseDialog(AOwner, ATitle, true) {}

// Detaches also when the dialog is destroyed without being hidden first.
TInterfaceBaseDialog::~TInterfaceBaseDialog() {
    Unsubscribe();
}

// Falls back to dtStandard when no device type interface is available.
TDeviceTypeEnum TInterfaceBaseDialog::CurrentDeviceType() {
    auto D = TKordavexFactory::GetInterface<IDeviceType>(false);
    return D ? D->GetValue() : dtStandard;
}

void TInterfaceBaseDialog::showEvent(QShowEvent* AEvent) {
    TBaseDialog::showEvent(AEvent);
    // Observers are attached only while the dialog is visible: hideEvent detaches them, and
    // Subscribe does nothing when already subscribed.
    Subscribe();
}

void TInterfaceBaseDialog::hideEvent(QHideEvent* AEvent) {
    Unsubscribe();
    TBaseDialog::hideEvent(AEvent);
}

void TInterfaceBaseDialog::Subscribe() {
    if (!FSubscriptions.empty()) return;
    // The observers hold only a QPointer to the dialog, so a delivery after its destruction does
    // nothing.
    QPointer<TInterfaceBaseDialog> Self(this);
    auto Add = [&](const TCombinedSubjectPtr& S) {
        if (!S) return;
        TObserverPtr O = MakeObserver([Self](const TGUID& K, const TMessagePtr& M) {
            if (Self) Self->Update(K, M);
        });
        S->AttachThreaded(O);
        // Each subject is stored with its observer, so Unsubscribe can detach that same observer.
        FSubscriptions.emplace_back(S, O);
    };
    // Each source is optional: a missing interface, a device type object without the setting
    // interface, or a null subject adds no subscription.
    if (auto D =
            std::dynamic_pointer_cast<IDeviceTypeSetting>(TKordavexFactory::GetInterface<IDeviceType>(false)))
        Add(D->GetOnDeviceTypeChanged());
    if (auto H = TKordavexFactory::GetInterface<IHeartModel>(false)) Add(H->GetOnRequireReset());
    if (auto F = TKordavexFactory::GetInterface<IKordavexStateFile41>(false)) Add(F->GetOnStateFileEvent());
    if (auto M = TKordavexFactory::GetInterface<IMacro>(false)) Add(M->GetOnMacro());
}

void TInterfaceBaseDialog::Unsubscribe() {
    for (auto& [S, O] : FSubscriptions)
        S->DetachThreaded(O);
    FSubscriptions.clear();
}

void TInterfaceBaseDialog::Update(const TGUID& AKind, const TMessagePtr& AData) {
    // Events that reach a hidden dialog are ignored.
    if (!isVisible()) return;
    bool Refresh = false;
    if (AKind == nkDeviceTypeChanged) {
        TDeviceTypeEnum Type = CurrentDeviceType();
        // The device type in the message takes precedence, and the current one is only the
        // fallback.
        if (auto M = std::dynamic_pointer_cast<const IDeviceTypeMessage>(AData)) Type = M->GetDeviceType();
        if (!DeviceTypes().Contains(Type)) {
            // Unapplied edits go with it; the next opening fills afresh. Closed a turn later: closing
            // detaches this dialog's observers, which the subject is delivering to right now.
            QMetaObject::invokeMethod(
                this, [this]() { reject(); }, Qt::QueuedConnection);
            return;
        }
        Refresh = true;
    } else if (AKind == nkHeartModelReset) {
        Refresh = true;
    } else if (AKind == nkStateFile) {
        auto M = std::dynamic_pointer_cast<const IStateFileMessage>(AData);
        // Only the after-load state file event refreshes the fields; other state file events leave
        // them alone.
        Refresh = M && M->StateFileEvent() == seAfterLoad;
    } else if (AKind == nkMacroState) {
        auto M = std::dynamic_pointer_cast<const IMacroStateMessage>(AData);
        // A macro refreshes the fields once it has stopped or terminated, not while it is running.
        Refresh = M && (M->GetMacroState() == msStopped || M->GetMacroState() == msTerminated);
    }
    if (!Refresh) return;
    // Refill errors are reported, and the dialog stays open.
    try {
        FillControls();
    } catch (const std::exception& E) {
        if (ShowError) ShowError(this, QString::fromUtf8(E.what()));
    }
}
