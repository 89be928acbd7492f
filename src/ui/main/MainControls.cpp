// The main window's control column: its controls and their commands, the current-state display
// and the messages that feed it.
#include "HoldButton.h"
#include "MainForm.h"
#include "core/Factory.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/DeviceType.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <array>

namespace {

// Every journal entry of the column goes through here with the same second argument; the entries
// start with '~' and name the action.
void Journal(const std::string& AText) {
    TKordavexFactory::Journal()->Write(AText, 2);
}

// Command indices used outside the binding table: the AV block value is read before a temporary
// block and restored after it, and the III index is executed to start the block.
constexpr int KAVBlockCmdIdx = 408;
constexpr int KAVBlockIIICmdIdx = 406;
// Set while Temp Asystole is held, together with the temporary AV block.
constexpr int KTempAsystoleCmdIdx = 206;
constexpr int KWorkLoadCmdIdx = 241;
// Same index as the chkExercise binding; its check box sends this index with the checked state.
constexpr int KExerciseCmdIdx = 240;
// Receives the combo box's item data, which is the device type enum value.
constexpr int KDeviceTypeCmdIdx = 280;

// Looked up by object name. BuildControls takes captions and hints from here. BindControls tags
// each found widget with CmdIdx, enables it when the command manager knows that index, and
// connects clicks only for bkExecute entries. bkHold entries reach their commands through
// THoldButton callbacks, and bkCheck entries through the check box's own connection. Both Reset
// buttons share index 100, so either one runs the same command.
constexpr std::array KBindings{
    TControlBinding{"btnIncreaseSinusRate", 730, "IncreaseSinusRate", bkExecute, "+",
                    "Increase the atrial rate"},
    TControlBinding{"btnIncreaseSinusRateFast", 731, "IncreaseSinusRateFast", bkExecute, "++",
                    "Increase the atrial rate fast"},
    TControlBinding{"btnDecreaseSinusRate", 732, "DecreaseSinusRate", bkExecute, "-",
                    "Decrease the atrial rate"},
    TControlBinding{"btnDecreaseSinusRateFast", 733, "DecreaseSinusRateFast", bkExecute, "--",
                    "Decrease the atrial rate fast"},
    TControlBinding{"btnIncreasePRInterval", 740, "IncreasePRInterval", bkExecute, "+",
                    "Increase the PR interval"},
    TControlBinding{"btnIncreasePRIntervalFast", 741, "IncreasePRIntervalFast", bkExecute, "++",
                    "Increase the PR interval fast"},
    TControlBinding{"btnDecreasePRInterval", 742, "DecreasePRInterval", bkExecute, "-",
                    "Decrease the PR interval"},
    TControlBinding{"btnDecreasePRIntervalFast", 743, "DecreasePRIntervalFast", bkExecute, "--",
                    "Decrease the PR interval fast"},
    TControlBinding{"btnIncreaseVentricleRate", 770, "IncreaseVentricleRate", bkExecute, "+",
                    "Increase the ventricular rate"},
    TControlBinding{"btnIncreaseVentricleRateFast", 771, "IncreaseVentricleRateFast", bkExecute, "++",
                    "Increase the ventricular rate fast"},
    TControlBinding{"btnDecreaseVentricleRate", 772, "DecreaseVentricleRate", bkExecute, "-",
                    "Decrease the ventricular rate"},
    TControlBinding{"btnDecreaseVentricleRateFast", 773, "DecreaseVentricleRateFast", bkExecute, "--",
                    "Decrease the ventricular rate fast"},
    TControlBinding{"btnPAC", 701, "PrematureAtriumContinuous", bkHold, "PAC",
                    "Premature atrial contractions by coupling interval while held"},
    TControlBinding{"btnPJC", 705, "PrematureAVNodeContinuous", bkHold, "PJC",
                    "Premature junctional contractions by coupling interval while held"},
    TControlBinding{"btnLPVC", 709, "PrematureLeftVentricleContinuous", bkHold, "lPVC",
                    "Premature left ventricular contractions by coupling interval while held"},
    TControlBinding{"btnRPVC", 713, "PrematureRightVentricleContinuous", bkHold, "rPVC",
                    "Premature right ventricular contractions by coupling interval while held"},
    TControlBinding{"btnPACNow", 703, "PrematureAtriumNowContinuous", bkHold, "PAC!",
                    "Premature atrial contractions immediately while held"},
    TControlBinding{"btnPJCNow", 707, "PrematureAVNodeNowContinuous", bkHold, "PJC!",
                    "Premature junctional contractions immediately while held"},
    TControlBinding{"btnLPVCNow", 711, "PrematureLeftVentricleNowContinuous", bkHold, "lPVC!",
                    "Premature left ventricular contractions immediately while held"},
    TControlBinding{"btnRPVCNow", 715, "PrematureRightVentricleNowContinuous", bkHold, "rPVC!",
                    "Premature right ventricular contractions immediately while held"},
    TControlBinding{"btnReset", 100, "Reset", bkExecute, "R&eset", "Reset the heart to its start values"},
    TControlBinding{"btnResetSmall", 100, "Reset", bkExecute, "R&eset",
                    "Reset the heart to its start values"},
    TControlBinding{"chkExercise", 240, "Exercise", bkCheck, "Auto &Sinus && PR",
                    "Sinus rate and PR interval follow the workload"},
};

// The caption without '&' names the button when it has more than two characters: "R&eset" gives
// "Reset", while "++" gives the hint "Increase the atrial rate fast".
QPushButton* MakeButton(QWidget* AParent, const char* AName, const QString& ACaption, const QString& AHint) {
    auto* B = new QPushButton(ACaption, AParent);
    B->setObjectName(QString::fromLatin1(AName));
    B->setToolTip(AHint);
    // The caption where it says what the button does, else the hint.
    QString Plain = ACaption;
    Plain.remove(QLatin1Char('&'));
    B->setAccessibleName(Plain.size() > 2 ? Plain : AHint);
    B->setAccessibleDescription(AHint);
    return B;
}

QLabel* MakeValueLabel(QWidget* AParent, const char* AName, const QString& AAccessible) {
    auto* L = new QLabel(AParent);
    L->setObjectName(QString::fromLatin1(AName));
    L->setAccessibleName(AAccessible);
    L->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The width of a long sample text is reserved so that changing values do not resize the
    // column.
    L->setMinimumWidth(L->fontMetrics().horizontalAdvance(QStringLiteral("99.9 V 9.99 ms (LVtip+LVr2-Can)")));
    return L;
}

} // namespace

// A view of the static table, valid for the whole run.
std::span<const TControlBinding> MainControlBindings() {
    return KBindings;
}

// Creates every widget of the column and fills the member pointers. BindControls finds widgets by
// these object names, so it finds nothing before this has run. Each widget is owned by AColumn
// through its parent group.
void TMainForm::BuildControls(QWidget* AColumn) {
    auto* Layout = new QVBoxLayout(AColumn);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->setSpacing(4);
    // A name absent from KBindings yields the first binding's caption and hint.
    auto Binding = [](const char* AName) -> const TControlBinding& {
        for (const auto& B : KBindings)
            if (std::string_view(B.ObjectName) == AName) return B;
        return KBindings[0];
    };
    auto Button = [&](QWidget* AParent, const char* AName) {
        const TControlBinding& B = Binding(AName);
        return MakeButton(AParent, AName, QString::fromUtf8(B.Caption), QString::fromUtf8(B.Hint));
    };

    // Device type.
    auto* DeviceGroup = new QGroupBox(QStringLiteral("Device &type"), AColumn);
    DeviceGroup->setObjectName(QStringLiteral("grpDeviceType"));
    auto* DeviceLayout = new QVBoxLayout(DeviceGroup);
    FDeviceType = new QComboBox(DeviceGroup);
    FDeviceType->setObjectName(QStringLiteral("cbxDeviceType"));
    FDeviceType->setAccessibleName(QStringLiteral("Device type"));
    FDeviceType->setToolTip(QStringLiteral("The type of the implanted device"));
    DeviceLayout->addWidget(FDeviceType);
    Layout->addWidget(DeviceGroup);

    // Parameters: three rows of a value and four step buttons, and the two hold buttons.
    auto* Params = new QGroupBox(QStringLiteral("P&arameters"), AColumn);
    Params->setObjectName(QStringLiteral("grpParameters"));
    auto* Grid = new QGridLayout(Params);
    Grid->setHorizontalSpacing(2);
    // Each row holds the address of its member label pointer, so the loop below sets FAtrialRate,
    // FPRInterval and FVentricularRate. The four names run from fast decrease to fast increase and
    // land in grid columns 2 to 5.
    const struct {
        const char* Title;
        QLabel** Value;
        const char* ValueName;
        const char* Names[4];
    } Rows[] = {
        {"Atrial rate",
         &FAtrialRate,
         "lblAtrialRate",
         {"btnDecreaseSinusRateFast", "btnDecreaseSinusRate", "btnIncreaseSinusRate",
          "btnIncreaseSinusRateFast"}},
        {"PR interval",
         &FPRInterval,
         "lblPRInterval",
         {"btnDecreasePRIntervalFast", "btnDecreasePRInterval", "btnIncreasePRInterval",
          "btnIncreasePRIntervalFast"}},
        {"Ventricular rate",
         &FVentricularRate,
         "lblVentricularRate",
         {"btnDecreaseVentricleRateFast", "btnDecreaseVentricleRate", "btnIncreaseVentricleRate",
          "btnIncreaseVentricleRateFast"}},
    };
    int Row = 0;
    for (const auto& R : Rows) {
        auto* Title = new QLabel(QString::fromUtf8(R.Title), Params);
        // The title's natural width becomes its minimum, so it is not squeezed when the column
        // narrows.
        Title->setMinimumWidth(Title->sizeHint().width());
        Grid->addWidget(Title, Row, 0);
        *R.Value = new QLabel(Params);
        (*R.Value)->setObjectName(QString::fromLatin1(R.ValueName));
        (*R.Value)->setAccessibleName(QString::fromUtf8(R.Title));
        (*R.Value)->setMinimumWidth((*R.Value)->fontMetrics().horizontalAdvance(QStringLiteral("999 bpm")) +
                                    4);
        (*R.Value)->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        Grid->addWidget(*R.Value, Row, 1);
        for (int I = 0; I < 4; ++I) {
            QPushButton* B = Button(Params, R.Names[I]);
            // The hint replaces the two-character caption as the accessible name.
            B->setAccessibleName(QString::fromUtf8(Binding(R.Names[I]).Hint));
            B->setMinimumWidth(B->fontMetrics().horizontalAdvance(QStringLiteral("--")) + 16);
            B->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            Grid->addWidget(B, Row, 2 + I);
        }
        ++Row;
    }
    auto* TempAV = new THoldButton(QStringLiteral("Temp A&V Block"), Params);
    TempAV->setObjectName(QStringLiteral("btnTempAVBlock"));
    TempAV->setToolTip(QStringLiteral("AV block III while held; the block before comes back on release"));
    TempAV->setAccessibleName(QStringLiteral("Temp AV Block"));
    // Journal first, then the block; while another hold is running, the value it saved is kept.
    TempAV->OnStart = [this]() {
        Journal("~StartTempAVBlock");
        StartTempAVBlock();
    };
    TempAV->OnStop = [this]() {
        Journal("~StopTempAVBlock");
        EndTempAVBlock();
    };
    auto* TempAsystole = new THoldButton(QStringLiteral("Temp As&ystole"), Params);
    TempAsystole->setObjectName(QStringLiteral("btnTempAsystole"));
    TempAsystole->setToolTip(QStringLiteral("Asystole while held"));
    TempAsystole->setAccessibleName(QStringLiteral("Temp Asystole"));
    TempAsystole->OnStart = [this]() {
        Journal("~StartTempAsystole");
        // On start, asystole is set before the AV block; on release, it is cleared before the
        // block is restored.
        SetCommand(KTempAsystoleCmdIdx, true);
        StartTempAVBlock();
    };
    TempAsystole->OnStop = [this]() {
        Journal("~StopTempAsystole");
        SetCommand(KTempAsystoleCmdIdx, false);
        EndTempAVBlock();
    };
    // The two temporary buttons come first. BindControls enables them by object name, and the
    // premature ones through their bindings.
    FHoldButtons = {TempAV, TempAsystole};
    auto* HoldRow = new QHBoxLayout;
    HoldRow->addWidget(TempAV);
    HoldRow->addWidget(TempAsystole);
    // Row is 3 after the three parameter rows; the hold row spans all six grid columns.
    Grid->addLayout(HoldRow, Row, 0, 1, 6);
    Layout->addWidget(Params);

    // Premature contractions: by coupling interval, then immediately.
    auto* Premature = new QGroupBox(QStringLiteral("Premature C&ontractions"), AColumn);
    Premature->setObjectName(QStringLiteral("grpPremature"));
    auto* PGrid = new QGridLayout(Premature);
    PGrid->setHorizontalSpacing(2);
    const char* PrematureNames[2][4] = {{"btnPAC", "btnPJC", "btnLPVC", "btnRPVC"},
                                        {"btnPACNow", "btnPJCNow", "btnLPVCNow", "btnRPVCNow"}};
    // Row 0 fires by coupling interval and row 1 immediately; each button sets its own command
    // while held and clears it on release.
    for (int R = 0; R < 2; ++R)
        for (int C = 0; C < 4; ++C) {
            const TControlBinding& B = Binding(PrematureNames[R][C]);
            auto* H = new THoldButton(QString::fromUtf8(B.Caption), Premature);
            H->setObjectName(QString::fromLatin1(B.ObjectName));
            H->setToolTip(QString::fromUtf8(B.Hint));
            H->setAccessibleName(QString::fromUtf8(B.Hint));
            // BindControls sets the same tag again from the binding.
            H->setProperty("tag", B.CmdIdx);
            const int Idx = B.CmdIdx;
            H->OnStart = [this, Idx]() {
                Journal("~StartPremature");
                SetCommand(Idx, true);
            };
            H->OnStop = [this, Idx]() {
                Journal("~StopPremature");
                SetCommand(Idx, false);
            };
            FHoldButtons.push_back(H);
            PGrid->addWidget(H, R, C);
        }
    Layout->addWidget(Premature);

    // Current state.
    FCurrentState = new QGroupBox(QStringLiteral("Current State"), AColumn);
    FCurrentState->setObjectName(QStringLiteral("grpCurrentState"));
    auto* SGrid = new QGridLayout(FCurrentState);
    SGrid->setVerticalSpacing(1);
    FCurrentAtrialRate =
        MakeValueLabel(FCurrentState, "lblCurrentAtrialRate", QStringLiteral("Current atrial rate"));
    FCurrentVentricularRate = MakeValueLabel(FCurrentState, "lblCurrentVentricularRate",
                                             QStringLiteral("Current ventricular rate"));
    // ShowPace indexes this array by the pace chamber, and RefreshHighlights pairs highlight slots
    // 0 to 4 with these four labels and the shock label, so the order atrial, RV, LV, LV2 must
    // stay.
    FPaceLabels[0] = MakeValueLabel(FCurrentState, "lblAPace", QStringLiteral("Atrial pace"));
    FPaceLabels[1] = MakeValueLabel(FCurrentState, "lblRVPace", QStringLiteral("RV pace"));
    FPaceLabels[2] = MakeValueLabel(FCurrentState, "lblLVPace", QStringLiteral("LV pace"));
    FPaceLabels[3] = MakeValueLabel(FCurrentState, "lblLV2Pace", QStringLiteral("Second LV pace"));
    FShockLabel = MakeValueLabel(FCurrentState, "lblShock", QStringLiteral("Shock"));
    const std::pair<const char*, QLabel*> StateRows[] = {
        {"A rate", FCurrentAtrialRate}, {"V rate", FCurrentVentricularRate}, {"A pace", FPaceLabels[0]},
        {"RV pace", FPaceLabels[1]},    {"LV pace", FPaceLabels[2]},         {"LV2 pace", FPaceLabels[3]},
        {"Shock", FShockLabel},
    };
    int SRow = 0;
    for (const auto& [Title, Value] : StateRows) {
        auto* T = new QLabel(QString::fromUtf8(Title), FCurrentState);
        T->setObjectName(QStringLiteral("lblTitle") + QString::number(SRow));
        // The buddy links each title to its value; values start grey until a message highlights
        // them.
        T->setBuddy(Value);
        SGrid->addWidget(T, SRow, 0);
        SGrid->addWidget(Value, SRow, 1);
        SetHighlighted(Value, false);
        ++SRow;
    }
    Layout->addWidget(FCurrentState);

    // User buttons in two sizes: four large buttons and Reset, or one row of small ones.
    FUserLarge = new QGroupBox(QStringLiteral("&User"), AColumn);
    FUserLarge->setObjectName(QStringLiteral("grpUserLarge"));
    auto* UGrid = new QGridLayout(FUserLarge);
    FUserSmall = new QGroupBox(QStringLiteral("&User"), AColumn);
    FUserSmall->setObjectName(QStringLiteral("grpUserSmall"));
    auto* URow = new QHBoxLayout(FUserSmall);
    URow->setSpacing(2);
    // FUserButtons holds the large buttons at 0 to 3 and the small ones at 4 to 7; both buttons of
    // number N call UserButtonClick(N). The large ones fill a 2 by 2 grid, so N = 3 goes to row 1,
    // column 0, and Reset takes row 2 across both columns.
    for (int N = 1; N <= 4; ++N) {
        const QString Hint = QStringLiteral("User button %1").arg(N);
        auto* Large = MakeButton(FUserLarge, "", QStringLiteral("User %1").arg(N), Hint);
        Large->setObjectName(QStringLiteral("btnUser%1").arg(N));
        Large->setMinimumHeight(Large->sizeHint().height() * 3 / 2);
        UGrid->addWidget(Large, (N - 1) / 2, (N - 1) % 2);
        auto* Small = MakeButton(FUserSmall, "", QString::number(N), Hint);
        Small->setObjectName(QStringLiteral("btnUserSmall%1").arg(N));
        Small->setAccessibleName(Hint);
        URow->addWidget(Small);
        FUserButtons[N - 1] = Large;
        FUserButtons[N + 3] = Small;
        for (QPushButton* B : {Large, Small})
            QObject::connect(B, &QPushButton::clicked, this, [this, N]() { UserButtonClick(N); });
    }
    UGrid->addWidget(Button(FUserLarge, "btnReset"), 2, 0, 1, 2);
    URow->addWidget(Button(FUserSmall, "btnResetSmall"));
    Layout->addWidget(FUserLarge);
    Layout->addWidget(FUserSmall);
    // The small row is the one shown at start.
    FUserLarge->setVisible(false);

    // Exercise.
    auto* Exercise = new QGroupBox(QStringLiteral("E&xercise"), AColumn);
    Exercise->setObjectName(QStringLiteral("grpExercise"));
    auto* ELayout = new QVBoxLayout(Exercise);
    FWorkLoad = new QSlider(Qt::Horizontal, Exercise);
    FWorkLoad->setObjectName(QStringLiteral("tbWorkLoad"));
    // 0 to 100 percent, with a tick every 10.
    FWorkLoad->setRange(0, 100);
    FWorkLoad->setAccessibleName(QStringLiteral("Workload"));
    FWorkLoad->setToolTip(QStringLiteral("Workload in percent"));
    FWorkLoad->setTickPosition(QSlider::TicksBelow);
    FWorkLoad->setTickInterval(10);
    const TControlBinding& Ex = Binding("chkExercise");
    FExercise = new QCheckBox(QString::fromUtf8(Ex.Caption), Exercise);
    FExercise->setObjectName(QString::fromLatin1(Ex.ObjectName));
    FExercise->setToolTip(QString::fromUtf8(Ex.Hint));
    FExercise->setAccessibleName(QStringLiteral("Auto Sinus & PR"));
    ELayout->addWidget(FWorkLoad);
    ELayout->addWidget(FExercise);
    Layout->addWidget(Exercise);
    Layout->addStretch(1);

    // Focus rests on an invisible button, so that no control takes a stray space key.
    FFocusSink = new QPushButton(AColumn);
    FFocusSink->setObjectName(QStringLiteral("btnFocusSink"));
    FFocusSink->setAccessibleName(QStringLiteral("Idle focus"));
    // Zero size and a flat look keep it out of sight while it stays in the layout and can still
    // take focus given by code.
    FFocusSink->setFixedSize(0, 0);
    FFocusSink->setFlat(true);
    // Reached by the program only, never by Tab.
    FFocusSink->setFocusPolicy(Qt::NoFocus);
    Layout->addWidget(FFocusSink);

    // Tab walks down the column: device type, the step buttons row by row, the hold buttons,
    // the premature buttons, the user buttons with Reset, the workload and its check box. The
    // mnemonics of the groups and buttons differ from each other and from the menu bar's.
    std::vector<QWidget*> Order{FDeviceType};
    // findChild looks up each button by the name it got above; the step buttons are listed in
    // their row order, fast decrease first.
    for (const auto& R : Rows)
        for (const char* Name : R.Names)
            Order.push_back(Params->findChild<QPushButton*>(QString::fromLatin1(Name)));
    Order.push_back(TempAV);
    Order.push_back(TempAsystole);
    for (auto& Row : PrematureNames)
        for (const char* Name : Row)
            Order.push_back(Premature->findChild<QPushButton*>(QString::fromLatin1(Name)));
    for (int N = 0; N < 4; ++N)
        Order.push_back(FUserButtons[N]);
    Order.push_back(FUserLarge->findChild<QPushButton*>(QStringLiteral("btnReset")));
    for (int N = 4; N < 8; ++N)
        Order.push_back(FUserButtons[N]);
    Order.push_back(FUserSmall->findChild<QPushButton*>(QStringLiteral("btnResetSmall")));
    Order.push_back(FWorkLoad);
    Order.push_back(FExercise);
    // Each widget is chained to the next, so Order's sequence becomes the Tab sequence.
    for (size_t I = 1; I < Order.size(); ++I)
        QWidget::setTabOrder(Order[I - 1], Order[I]);
}

// Ties the column to the current command manager and may run more than once. Tags, enabled states
// and the device list are redone on each call, while the "bound" property keeps each connection
// from being made twice.
void TMainForm::BindControls() {
    // Tags and clicks of the column's buttons.
    for (const TControlBinding& B : KBindings) {
        QWidget* W = findChild<QWidget*>(QString::fromLatin1(B.ObjectName));
        if (!W) continue;
        W->setProperty("tag", B.CmdIdx);
        // A widget whose index the manager lacks is disabled, and so is every widget when there is
        // no manager.
        const bool Known = FCommandManager && FCommandManager->GetCommandByIdx(B.CmdIdx, ckNormal, false);
        W->setEnabled(Known);
        if (B.Kind != bkExecute) continue;
        auto* Btn = qobject_cast<QPushButton*>(W);
        if (!Btn || Btn->property("bound").toBool()) continue;
        Btn->setProperty("bound", true);
        const int Idx = B.CmdIdx;
        QObject::connect(Btn, &QPushButton::clicked, this, [this, Idx]() { ExecuteClick(Idx); });
    }
    // The temporary hold buttons have no binding, so they are enabled whenever a manager exists.
    for (THoldButton* H : FHoldButtons)
        if (H->objectName() == QLatin1String("btnTempAVBlock") ||
            H->objectName() == QLatin1String("btnTempAsystole"))
            H->setEnabled(FCommandManager != nullptr);
    if (!FExercise->property("bound").toBool()) {
        FExercise->setProperty("bound", true);
        // clicked fires only on a user click, not on setChecked, so the model's own changes made
        // in Update send nothing back.
        QObject::connect(FExercise, &QCheckBox::clicked, this, [this](bool AChecked) {
            Journal("~ExecuteClick " + std::to_string(KExerciseCmdIdx));
            SetCommand(KExerciseCmdIdx, AChecked);
        });
        // valueChanged also fires on setValue, hence the FExerciseUpdating guard that Update sets
        // while it moves the slider.
        QObject::connect(FWorkLoad, &QSlider::valueChanged, this, [this](int AValue) {
            if (FExerciseUpdating || !FCommandManager) return;
            if (auto Cmd = FCommandManager->GetCommandByIdx(KWorkLoadCmdIdx, ckNormal))
                Cmd->SetValue(int32_t(AValue), true);
        });
        // activated fires only when the user picks an item, not when ShowDeviceType selects one;
        // the labels are then updated at once from the chosen type.
        QObject::connect(FDeviceType, qOverload<int>(&QComboBox::activated), this, [this](int AIndex) {
            Journal("~ExecuteClick " + std::to_string(KDeviceTypeCmdIdx));
            if (!FCommandManager) return;
            if (auto Cmd = FCommandManager->GetCommandByIdx(KDeviceTypeCmdIdx, ckNormal))
                Cmd->SetValue(int32_t(FDeviceType->itemData(AIndex).toInt()), true);
            ShowDeviceType(TDeviceTypeEnum(FDeviceType->itemData(AIndex).toInt()));
        });
    }
    // The offered device types.
    FDeviceType->clear();
    // The list is refilled on each call. It comes from the device type interface's compatible
    // types when that interface is present, and from KOfferedDeviceTypes otherwise. The loop walks
    // dtStandard up to, but not including, dtNone, and each item keeps its enum value in its data.
    auto Setting =
        std::dynamic_pointer_cast<IDeviceTypeSetting>(TKordavexFactory::GetInterface<IDeviceType>(false));
    const TDeviceTypeSet Offered = Setting ? Setting->GetCompatibleDeviceTypes() : KOfferedDeviceTypes;
    for (int T = dtStandard; T < dtNone; ++T)
        if (Offered.Contains(TDeviceTypeEnum(T)))
            FDeviceType->addItem(QString::fromUtf8(std::string(DeviceTypeName(TDeviceTypeEnum(T))).c_str()),
                                 T);
    // Usable only with at least one item and a command manager.
    FDeviceType->setEnabled(FDeviceType->count() > 0 && FCommandManager);
}

// The click is journaled even without a manager; a failing command is logged and the click ends
// there.
void TMainForm::ExecuteClick(int ACmdIdx) {
    Journal("~ExecuteClick " + std::to_string(ACmdIdx));
    if (!FCommandManager) return;
    try {
        FCommandManager->ExecuteCommand(ACmdIdx, ckNormal);
    } catch (const std::exception& E) {
        TKordavexFactory::ErrorLog()->Write("TMainForm.ExecuteClick", E);
    }
}

void TMainForm::CheckClick(int ACmdIdx, bool AChecked) {
    // The action already shows the new state: the command gets it.
    Journal("~ExecuteClick " + std::to_string(ACmdIdx));
    SetCommand(ACmdIdx, AChecked);
}

// A missing manager or an unknown index does nothing; a failure is logged rather than thrown into
// Qt's event handling.
void TMainForm::SetCommand(int ACmdIdx, bool AValue) {
    if (!FCommandManager) return;
    try {
        if (TKordavexCommandPtr Cmd = FCommandManager->GetCommandByIdx(ACmdIdx, ckNormal))
            Cmd->SetValue(AValue, false);
    } catch (const std::exception& E) {
        TKordavexFactory::ErrorLog()->Write("TMainForm.SetCommand", E);
    }
}

void TMainForm::StartTempAVBlock() {
    if (!FCommandManager) return;
    try {
        // The block before the hold (kept across a second hold or a macro's change meanwhile).
        if (FSavedAVBlock < 0)
            if (auto Cmd = FCommandManager->GetCommandByIdx(KAVBlockCmdIdx, ckNormal)) {
                // -1 in FSavedAVBlock means nothing is saved. Example: with block value 1 before
                // the hold, the first start stores 1, a second start while it is held leaves it,
                // and only EndTempAVBlock sets -1 again.
                int32_t V = -1;
                Cmd->GetValue(V);
                FSavedAVBlock = V;
            }
        // The block command runs on every start, even when a value was already saved.
        FCommandManager->ExecuteCommand(KAVBlockIIICmdIdx, ckNormal);
    } catch (const std::exception& E) {
        TKordavexFactory::ErrorLog()->Write("TMainForm.StartTempAVBlock", E);
    }
}

void TMainForm::EndTempAVBlock() {
    // Nothing saved means no hold is running, so a second release, or a release without a manager,
    // does nothing.
    if (FSavedAVBlock < 0 || !FCommandManager) return;
    const int Saved = FSavedAVBlock;
    // Cleared before the command so that, even when SetValue throws, the next hold saves the block
    // anew.
    FSavedAVBlock = -1;
    try {
        if (auto Cmd = FCommandManager->GetCommandByIdx(KAVBlockCmdIdx, ckNormal))
            Cmd->SetValue(int32_t(Saved), false);
    } catch (const std::exception& E) {
        TKordavexFactory::ErrorLog()->Write("TMainForm.EndTempAVBlock", E);
    }
}

// Without the user button interface, the large buttons read "User N" and all eight are disabled.
// The large buttons show the label, while the small ones keep their digit and carry the label as a
// tooltip.
void TMainForm::RefreshUserButtons() {
    auto Buttons = TKordavexFactory::GetInterface<IUserButtonIniFile>(false);
    for (int N = 1; N <= 4; ++N) {
        const QString Label =
            Buttons ? QString::fromStdString(Buttons->GetLabel(N)) : QStringLiteral("User %1").arg(N);
        const bool Active = Buttons && Buttons->GetActive(N);
        FUserButtons[N - 1]->setText(Label);
        FUserButtons[N - 1]->setAccessibleName(Label);
        FUserButtons[N + 3]->setToolTip(Label);
        for (QPushButton* B : {FUserButtons[N - 1], FUserButtons[N + 3]})
            B->setEnabled(Active);
    }
}

void TMainForm::UserButtonClick(int ANumber) {
    Journal("~UserButton " + std::to_string(ANumber));
    auto Buttons = TKordavexFactory::GetInterface<IUserButtonIniFile>(false);
    if (!Buttons) return;
    std::string Error;
    // The failure text comes back through Error and is shown after the button's number.
    if (!Buttons->DoAction(ANumber, Error))
        ShowError(QStringLiteral("User button %1: ").arg(ANumber) + QString::fromStdString(Error));
}

// Read reports false for an unknown description or a throwing command, and that label is left as
// it was. The PR label is rewritten only when the value differs from FLastPRInterval; the rate
// labels are rewritten every time.
void TMainForm::RefreshParameters() {
    if (!FCommandManager) return;
    auto Read = [this](const char* AName, int32_t& AValue) {
        try {
            auto Cmd = FCommandManager->GetCommandByDescription(AName, ckNormal);
            if (!Cmd) return false;
            Cmd->GetValue(AValue);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    int32_t V = 0;
    if (Read("SinusRate", V)) FAtrialRate->setText(QStringLiteral("%1 bpm").arg(V));
    if (Read("PRInterval", V) && V != FLastPRInterval) {
        FLastPRInterval = V;
        FPRInterval->setText(QStringLiteral("%1 ms").arg(V));
    }
    if (Read("LeftVentricleRate", V)) FVentricularRate->setText(QStringLiteral("%1 bpm").arg(V));
}

// ------------------------------------------------------------------ messages

void TMainForm::SetHighlighted(QLabel* ALabel, bool AOn) {
    // Black when on, grey when off; the state is also kept in the "highlighted" property.
    QPalette P = ALabel->palette();
    P.setColor(QPalette::WindowText, AOn ? QColor(Qt::black) : QColor(Qt::gray));
    ALabel->setPalette(P);
    ALabel->setProperty("highlighted", AOn);
}

// Expire reports, for each slot, whether its highlight ran out. Slots 0 to 4 match the pace labels
// and the shock label, and the hiccup slot ends the ECG's hiccup. The rate labels have no slot
// here.
void TMainForm::RefreshHighlights() {
    if (TKordavexFactory::Finalizing()) return;
    const auto Expired = FHighlights.Expire(Now());
    QLabel* Labels[] = {FPaceLabels[0], FPaceLabels[1], FPaceLabels[2], FPaceLabels[3], FShockLabel};
    for (int I = 0; I < 5; ++I)
        if (Expired[I]) SetHighlighted(Labels[I], false);
    if (Expired[TStateHighlights::hsHiccup]) FECGForm->HiccupEnd();
}

void TMainForm::ShowDeviceType(TDeviceTypeEnum AType) {
    // Records the type for ShowPace's current display and selects its combo item; setCurrentIndex
    // does not emit activated, so no command goes out.
    FDeviceTypeValue = AType;
    const int Index = FDeviceType->findData(int(AType));
    if (Index >= 0) FDeviceType->setCurrentIndex(Index);
    // The left-ventricular labels only where the device paces the left ventricle.
    const bool LV = AType == dtBiventricular || AType == dtQuadripolar;
    // LV2 needs a quadripolar device; the shock label is enabled only for SICD, biventricular,
    // quadripolar and standard devices.
    const bool Shock =
        AType == dtSICD || AType == dtBiventricular || AType == dtQuadripolar || AType == dtStandard;
    FPaceLabels[2]->setEnabled(LV);
    FPaceLabels[3]->setEnabled(AType == dtQuadripolar);
    FShockLabel->setEnabled(Shock);
}

void TMainForm::ShowPace(const TMessagePtr& AData) {
    auto Pace = std::dynamic_pointer_cast<const IPacePulseMessage>(AData);
    if (!Pace) return;
    // The chamber comes from the first negative origin; pulses with no chamber are ignored.
    TPaceChamber Chamber = PaceChamber(Pace->NegativeOrigin1());
    if (Chamber == pcNone) return;
    const TKordavexTime T = Pace->KordavexCreationTime();
    // A second left-ventricular pace shortly after the first is multipoint pacing.
    if (Chamber == pcLV) {
        // FLastLVPace moves only on a first LV pace: at 1000 it stores 1000; at 1030 the gap 30 <
        // 50 makes LV2; at 1100 the gap 100 makes LV again and stores 1100.
        if (T - FLastLVPace < 50)
            Chamber = pcLV2;
        else
            FLastLVPace = T;
    }
    // Current is shown instead of voltage only for a temporary device whose message carries a
    // current.
    const bool MilliAmpere = FDeviceTypeValue == dtTemporary && Pace->CurrentAvailable();
    const std::string Vector =
        PaceVectorText(Pace->NegativeOrigin1(), Pace->NegativeOrigin2(), Pace->PositiveDestination());
    // The fourth argument tells PaceText whether a valid second negative origin differs from the
    // first.
    const std::string Text = PaceText(
        MilliAmpere ? Pace->Current() : Pace->Voltage(), Pace->PulseWidth(), Vector,
        Pace->NegativeOrigin2() >= 0 && Pace->NegativeOrigin2() != Pace->NegativeOrigin1(), MilliAmpere);
    // The chamber's value indexes FPaceLabels and the highlight slot alike.
    QLabel* L = FPaceLabels[Chamber];
    L->setText(QString::fromStdString(Text));
    SetHighlighted(L, true);
    FHighlights.Highlight(TStateHighlights::TSlot(Chamber), Now());
    Journal("~CurrentState " + L->objectName().toStdString() + " " + Text);
}

// Dispatches each notification kind to its display. During finalizing, everything is skipped, and
// any exception is logged instead of reaching the caller.
void TMainForm::Update(const TGUID& AKind, const TMessagePtr& AData) {
    if (TKordavexFactory::Finalizing()) return;
    try {
        if (AKind == nkAtrialEvent || AKind == nkRightVentricularEvent) {
            // Rate events are dropped while the state group is hidden.
            if (!FCurrentState->isVisible()) return;
            auto E = std::dynamic_pointer_cast<const IEventMessage>(AData);
            if (!E) return;
            QLabel* L = AKind == nkAtrialEvent ? FCurrentAtrialRate : FCurrentVentricularRate;
            L->setText(QString::fromStdString(RateText(E->BeatToBeat())));
            SetHighlighted(L, true);
        } else if (AKind == nkPacePulseMessage) {
            ShowPace(AData);
        } else if (AKind == nkShockMessage) {
            auto S = std::dynamic_pointer_cast<const IShockMessage>(AData);
            if (!S) return;
            // The polarity flag picks which of the two vector texts is written.
            const std::string Text = ShockText(S->TotalEnergy(), S->ShockPolarity() ? "RV>SVC" : "SVC>RV");
            FShockLabel->setText(QString::fromStdString(Text));
            SetHighlighted(FShockLabel, true);
            FHighlights.Highlight(TStateHighlights::hsShock, Now());
            Journal("~CurrentState lblShock " + Text);
        } else if (AKind == nkPhrenicStimulation) {
            // Starts the ECG's hiccup; RefreshHighlights ends it when the hiccup slot expires.
            FHighlights.Highlight(TStateHighlights::hsHiccup, Now());
            FECGForm->HiccupStart();
        } else if (AKind == nkTemperatureMessage) {
            if (auto T = std::dynamic_pointer_cast<const ITemperatureMessage>(AData))
                FTemperature->setText(QString::fromStdString(TemperatureText(T->AsCelsius())));
        } else if (AKind == nkExerciseChanged) {
            auto E = std::dynamic_pointer_cast<const IExerciseMessage>(AData);
            if (!E) return;
            // Moved by the model: no command goes back.
            FExerciseUpdating = true;
            FWorkLoad->setValue(E->Workload());
            // Any non-zero exercise state checks the box.
            FExercise->setChecked(E->ExerciseState() != TExerciseState(0));
            FExerciseUpdating = false;
        } else if (AKind == nkDeviceTypeChanged) {
            auto D = std::dynamic_pointer_cast<const IDeviceTypeMessage>(AData);
            if (D) ShowDeviceType(D->GetDeviceType());
        } else if (AKind == nkSinusRate || AKind == nkLeftVentricleRate || AKind == nkAVConnectionChanged) {
            // Each of these kinds re-reads all three parameter values.
            RefreshParameters();
        }
    } catch (const std::exception& E) {
        TKordavexFactory::ErrorLog()->Write("TMainForm.Update", E);
    }
}
