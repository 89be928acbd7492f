/*
 * Hosts the ECG chart widget, with a column of lead check boxes on its left and three rows of
 * read-outs and buttons below. Every button, key and box is routed to the drawing object that
 * Chart() returns. InitializeInterfaceLinks, called after construction, finds the storage,
 * recorder and device type interfaces and rebuilds the chart from the stored ECG type. Finalize,
 * which the destructor also runs, writes the settings once and detaches the observers. The
 * observers on the chart, the device type and the recorder all end in Update, which dispatches on
 * the message kind. WriteSettings stores the chart type, speed, zoom, pace-marker switches and,
 * per device type, the traces.
 */
#include "ECGForm.h"

#include "ECGReadouts.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/Subject.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ECGChart.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/Settings.h"
#include "ui/main/SettingsColors.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// The rows share the width left of a 1280-pixel screen: buttons may narrow to their text, never
// below it (a caption that changes, such as the sweep speed, sets it again).
void FitToCaption(QPushButton* AButton) {
    // For example, a caption 50 pixels wide gives a minimum of 58, and anything that would fall
    // under 32 is raised to 32.
    AButton->setMinimumWidth(std::max(32, AButton->fontMetrics().horizontalAdvance(AButton->text()) + 8));
}
// The chart's normal place in the window and the button step sizes of the cursors.
constexpr int KChartTop = 13;
// The cursor buttons move the cursors by these steps; keyPressEvent makes the same choice from the
// button index.
constexpr int KSmallCursorStep = 1;
constexpr int KLargeCursorStep = 10;

struct TLeadBox {
    const char* Caption;
    TECGLead Lead;
};
// A device type without stored leads (a fresh settings file stores lead 0: none) shows these,
// as far as the type allows them.
constexpr TECGLeads KFreshLeads{elI, elII, elIII, elA, elRV, elPri, elSec, elCS};

constexpr TLeadBox KLeadBoxes[] = {{"  I", elI},   {"  II", elII}, {"  III", elIII}, {"  A", elA},
                                   {"  RV", elRV}, {"  LV", elLV}, {"  Shock", elShk}};

void Journal(const std::string& AText) {
    // Every trace of this form is written to the journal at level 2.
    if (auto J = TKordavexFactory::Journal()) J->Write(AText, 2);
}

QColor FromRGB(TFColor A) {
    // The top byte is forced to 0xff, so the colour is opaque.
    return QColor::fromRgb(0xff000000u | A);
}
TFColor ToRGB(const QColor& A) {
    return FColorRGB(A.red(), A.green(), A.blue());
}
} // namespace

TECGForm::TECGForm(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("ECGForm"));
    setAccessibleName(QStringLiteral("ECG window"));
    // Column 0 holds the lead panel over both rows. Column 1 holds the chart above the button
    // panel and takes all extra width.
    auto* Outer = new QGridLayout(this);
    Outer->setContentsMargins(2, 2, 2, 2);
    Outer->setHorizontalSpacing(4);
    Outer->setVerticalSpacing(2);

    // Leads and pace-marker switches on the left.
    auto* Traces = new QWidget(this);
    Traces->setObjectName(QStringLiteral("TracePanel"));
    auto* TraceLayout = new QVBoxLayout(Traces);
    // The same top margin as the chart keeps the first box level with the top of the chart.
    TraceLayout->setContentsMargins(0, KChartTop, 0, 0);
    TraceLayout->setSpacing(0);
    int Tag = 1;
    for (const TLeadBox& B : KLeadBoxes) {
        auto* C = new QCheckBox(QString::fromLatin1(B.Caption), Traces);
        C->setObjectName(QStringLiteral("cbLead%1").arg(Tag));
        C->setAccessibleName(QString::fromLatin1(B.Caption).trimmed());
        // Tags run 1, 2, 3 and so on, in table order.
        C->setProperty("tag", Tag++);
        C->setFocusPolicy(Qt::TabFocus);
        // clicked is emitted for user clicks only, not for setChecked, so SyncLeadBoxes does not
        // come back here.
        QObject::connect(C, &QCheckBox::clicked, this, [this]() { LeadBoxClicked(); });
        TraceLayout->addWidget(C);
        FLeadBoxes.push_back(C);
    }
    // Leads the chart does not offer.
    for (const char* Caption : {"  Acc", "  rv", "  ls"}) {
        // These boxes get no tag and are not kept in FLeadBoxes, so the lead handling never
        // touches them, and they stay disabled.
        auto* C = new QCheckBox(QString::fromLatin1(Caption), Traces);
        C->setObjectName(QStringLiteral("cb") + QString::fromLatin1(Caption).trimmed());
        C->setAccessibleName(QString::fromLatin1(Caption).trimmed());
        C->setEnabled(false);
        TraceLayout->addWidget(C);
    }
    // These two are created in the trace panel, but adding them to a row layout further down moves
    // them into the button panel.
    FDrawCrossPulses = new QCheckBox(QStringLiteral("  Draw Cross Pulses"), Traces);
    FDrawCrossPulses->setObjectName(QStringLiteral("cbDrawCrossPulses"));
    FDrawCrossPulses->setAccessibleName(QStringLiteral("Draw Cross Pulses"));
    QObject::connect(FDrawCrossPulses, &QCheckBox::clicked, this, [this](bool A) { SetDrawCrossPulses(A); });
    FDrawPulses = new QCheckBox(QStringLiteral("  Draw Pulses"), Traces);
    FDrawPulses->setObjectName(QStringLiteral("cbDrawPulses"));
    FDrawPulses->setAccessibleName(QStringLiteral("Draw Pulses"));
    QObject::connect(FDrawPulses, &QCheckBox::clicked, this, [this](bool A) { SetDrawPulses(A); });
    TraceLayout->addStretch(1);
    Outer->addWidget(Traces, 0, 0, 2, 1);

    // The chart, with its normal top offset (the hiccup takes it away).
    auto* ChartHost = new QWidget(this);
    FChartBox = new QVBoxLayout(ChartHost);
    FChartBox->setContentsMargins(0, KChartTop, 0, 0);
    // The chart starts as a spinning chart; InitializeInterfaceLinks rebuilds it from the stored
    // ECG type.
    FChart = new TECGChartWidget(ctSpinning, ChartHost);
    FChart->setObjectName(QStringLiteral("ECGChart"));
    FChart->setAccessibleName(QStringLiteral("ECG"));
    FChart->setMinimumHeight(120);
    FChartBox->addWidget(FChart);
    Outer->addWidget(ChartHost, 0, 1);
    Outer->setColumnStretch(1, 1);
    Outer->setRowStretch(0, 1);

    // Read-outs and buttons below the chart, in two rows.
    auto* Buttons = new QWidget(this);
    Buttons->setObjectName(QStringLiteral("ButtonPanel"));
    // Three rows of their own, so that each narrows on its own on a small screen.
    auto* Rows = new QVBoxLayout(Buttons);
    Rows->setContentsMargins(0, 0, 0, 0);
    Rows->setSpacing(2);
    QHBoxLayout* Row[3];
    for (auto*& R : Row) {
        R = new QHBoxLayout();
        R->setSpacing(3);
        Rows->addLayout(R);
    }
    // Each read-out label gets an object name, a hint that also serves as its accessible name, and
    // at least 56 pixels of width.
    auto MakeLabel = [Buttons](const char* AName, const QString& AText, const QString& AHint) {
        auto* L = new QLabel(AText, Buttons);
        L->setObjectName(QString::fromLatin1(AName));
        L->setToolTip(AHint);
        L->setAccessibleName(AHint);
        L->setMinimumWidth(56);
        return L;
    };
    FSpeedCaption = MakeLabel("SpeedLabel", QStringLiteral("50 mm/sec"), QStringLiteral("sweep speed"));
    // Hidden, but RefreshCaptions still keeps its text on the current speed.
    FSpeedCaption->hide();
    FTimeLabel = MakeLabel("TimeLabel", QStringLiteral("0.00 sec"),
                           QStringLiteral("simulation time corresponding to the upper left corner of the ECG"));
    FDiffLabel = MakeLabel("DiffLabel", QString(), QStringLiteral("interval between cursors"));
    FFreqLabel = MakeLabel("FreqLabel", QString(), QStringLiteral("calculated rate corresponding to the cursor interval"));
    Row[0]->addWidget(FTimeLabel);
    Row[0]->addWidget(FDiffLabel);
    Row[0]->addWidget(FFreqLabel);
    Row[0]->addStretch(1);
    FNormalize = AddButton(Row[0], "btnNormalize", QStringLiteral("Normalize"),
                           QStringLiteral("normalize ECGs (use last 10 s)"), [this]() { Normalize(); });
    FType = AddButton(Row[0], "btnType", QStringLiteral("Type"), QStringLiteral("ECG type"),
                      [this]() { ToggleType(); });
    // The zoom and speed buttons step round through the chart's values and store the new index at
    // once.
    FZoom = AddButton(Row[1], "btnZoom", QStringLiteral("Zoom"), QStringLiteral("ECG zoom"), [this]() {
        Chart().RollOverZoom();
        FChart->InitECG(true);
        WriteSettings();
    });
    FSpeedButton = AddButton(Row[1], "btnSpeed", QStringLiteral("Speed"), QStringLiteral("sweep speed"),
                             [this]() {
                                 Chart().RollOverSpeed();
                                 FChart->InitECG(true);
                                 RefreshCaptions();
                                 WriteSettings();
                             });
    FSaveImage = AddButton(Row[1], "btnSaveImage", QStringLiteral("Save Image"),
                           QStringLiteral("Save ecg as JPEG"), [this]() { SaveImage(); });
    FFreezeButton = AddButton(Row[2], "btnFreeze", QStringLiteral("Freeze"),
                              QStringLiteral("Freeze ECG - Continue ECG"), [this]() { ToggleFreeze(); });
    FBackward = AddButton(Row[2], "btnBackward", QStringLiteral("<|"),
                          QStringLiteral("go half of \"ECG paper\" back and refresh"), [this]() { ReviewLeft(); });
    FRefresh = AddButton(Row[2], "btnRefresh", QStringLiteral("Refresh"), QStringLiteral("refresh ECG"),
                         [this]() { RefreshReview(); });
    FForward = AddButton(Row[2], "btnForward", QStringLiteral("|>"),
                         QStringLiteral("go half of \"ECG paper\" forward and refresh"), [this]() { ReviewRight(); });
    // The order matters: entries 0 and 1 go back and 2 and 3 forward, and 0 and 3 take the large
    // step. keyPressEvent derives direction and step from the index alone.
    const struct {
        const char* Name;
        const char* Caption;
        const char* Hint;
        bool Forward;
        int Step;
    } Cursors[] = {
        {"btnCursorLargeBack", "<<", "move cursor left (large step)", false, KLargeCursorStep},
        {"btnCursorSmallBack", "<", "move cursor left (small step)", false, KSmallCursorStep},
        {"btnCursorSmallForward", ">", "move cursor right (small step)", true, KSmallCursorStep},
        {"btnCursorLargeForward", ">>", "move cursor right (large step)", true, KLargeCursorStep},
    };
    for (int I = 0; I < 4; ++I) {
        const auto& C = Cursors[I];
        const bool Forward = C.Forward;
        const int Step = C.Step;
        // A left click moves the left cursor.
        FCursorButtons[I] = AddButton(Row[2], C.Name, QString::fromLatin1(C.Caption),
                                      QString::fromLatin1(C.Hint) +
                                          QStringLiteral(": left mouse button or Space moves the left cursor, "
                                                         "right mouse button or P the right cursor"),
                                      [this, Forward, Step]() { MoveCursor(Forward, Step, true); });
        // The right mouse button moves the right cursor.
        FCursorButtons[I]->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(FCursorButtons[I], &QWidget::customContextMenuRequested, this,
                         [this, Forward, Step](const QPoint&) { MoveCursor(Forward, Step, false); });
    }
    // Added to the second row after the cursor buttons are made, so it follows Save Image in that
    // row.
    FRecord = AddButton(Row[1], "btnRecord", QStringLiteral("Start Rec"),
                        QStringLiteral("start or stop the ECG recording"), [this]() { StartStopRecording(); });
    // The pace-marker switches sit with the buttons: the lead column stays narrow.
    Row[0]->addWidget(FDrawPulses);
    Row[1]->addWidget(FDrawCrossPulses);
    Row[1]->addStretch(1);
    Row[2]->addStretch(1);
    Outer->addWidget(Buttons, 1, 1);

    // Links the default chart's drawing subject and overlay before any settings are read, and the
    // captions and boxes show that chart's state.
    AttachChart();
    RefreshCaptions();
    SyncLeadBoxes();
}

TECGForm::~TECGForm() {
    // Finalize runs only once, so an earlier explicit call makes this one do nothing.
    Finalize();
}

QPushButton* TECGForm::AddButton(QBoxLayout* ARow, const char* AName, const QString& ACaption,
                                 const QString& AHint, std::function<void()> AClick) {
    auto* B = new QPushButton(ACaption, this);
    B->setObjectName(QString::fromLatin1(AName));
    B->setToolTip(AHint);
    // Symbol captions such as "<<" or "|>" are not readable names, so their hint serves as the
    // accessible name.
    B->setAccessibleName(ACaption.startsWith(QLatin1Char('<')) || ACaption.startsWith(QLatin1Char('>')) ||
                                 ACaption.startsWith(QLatin1Char('|'))
                             ? AHint
                             : ACaption);
    B->setAccessibleDescription(AHint);
    B->setFocusPolicy(Qt::TabFocus);
    FitToCaption(B);
    // The function is moved into the lambda, which owns it from then on.
    QObject::connect(B, &QPushButton::clicked, this, [AClick = std::move(AClick)]() { AClick(); });
    ARow->addWidget(B);
    return B;
}

// ------------------------------------------------------------------ links and settings

void TECGForm::InitializeInterfaceLinks() {
    // Both interfaces are optional. A missing one leaves a null pointer, and the storage and
    // recording calls are then skipped.
    FECGStorage = TKordavexFactory::GetInterface<IECGStorage>(false);
    FRecorder = TKordavexFactory::GetInterface<IRecordFile>(false);
    if (FRecorder) {
        // The recorder asks this form for a file name. The folder is created first, with errors
        // ignored, and cancelling returns an empty string. A name without an extension gets
        // ".rec", so "run1" becomes "run1.rec".
        FRecorder->SetSaveFileDialog([this](const TSaveFileRequest& R) {
            std::error_code Ec;
            std::filesystem::create_directories(R.Folder, Ec);
            const QString Name = QFileDialog::getSaveFileName(
                this, QString::fromStdString(R.Title), QString::fromStdString(R.Folder),
                QStringLiteral("Recorder files (*.rec);;All files (*)"));
            if (Name.isEmpty()) return std::string();
            std::string File = Name.toStdString();
            if (QFileInfo(Name).suffix().isEmpty()) File += ".rec";
            return File;
        });
        // This observer is attached with Attach rather than AttachThreaded and is kept apart from
        // FSubscriptions, so Finalize detaches it on its own.
        FRecorderSubject = FRecorder->GetRecordFileEvent();
        FRecorderObserver =
            MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) { Update(AKind, AData); });
        if (FRecorderSubject) FRecorderSubject->Attach(FRecorderObserver);
    }
    // Change events come only from a device type that is also an IDeviceTypeSetting; the
    // subscription is kept so that Finalize can detach it.
    if (auto Setting =
            std::dynamic_pointer_cast<IDeviceTypeSetting>(TKordavexFactory::GetInterface<IDeviceType>(false))) {
        TObserverPtr O =
            MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) { Update(AKind, AData); });
        Setting->GetOnDeviceTypeChanged()->AttachThreaded(O);
        FSubscriptions.emplace_back(Setting->GetOnDeviceTypeChanged(), O);
    }
    // The current type is read before BuildChart, so StoredTraces looks up this type's leads.
    if (auto DeviceType = TKordavexFactory::GetInterface<IDeviceType>(false)) FDeviceType = DeviceType->GetValue();
    IHeartIni* Ini = HeartIni();
    // A stored ECG type of 1 selects the shifting chart; 0, any other value or a missing settings
    // interface select spinning.
    BuildChart(Ini && Ini->GetECGType() == 1 ? ctShifting : ctSpinning);
    // From here on, Finalize writes the settings.
    FInitialized = true;
}

void TECGForm::Finalize() {
    // Runs once; Update also checks FFinalized and ignores messages that arrive later.
    if (FFinalized) return;
    FFinalized = true;
    // A form that was never initialized has not read the settings, so it does not write its chart
    // state over them.
    if (FInitialized) WriteSettings();
    for (auto& [Subject, Observer] : FSubscriptions)
        Subject->DetachThreaded(Observer);
    FSubscriptions.clear();
    DetachChart();
    if (FRecorderSubject) FRecorderSubject->Detach(FRecorderObserver);
    // Clearing the dialog callback stops the recorder from calling back into this form.
    if (FRecorder) FRecorder->SetSaveFileDialog({});
    FRecorderSubject.reset();
    FRecorder.reset();
    Chart().Stop();
}

std::string TECGForm::DeviceTypeKey() const {
    return std::string(DeviceTypeName(FDeviceType));
}

TECGLeads TECGForm::StoredTraces() const {
    IHeartIni* Ini = HeartIni();
    const TECGLeads Stored = Ini ? Ini->GetTraces(DeviceTypeKey()) : TECGLeads{};
    TECGLeads Leads = Stored;
    Leads.Exclude(elNone);
    // Stored leads that are empty or hold only elNone give KFreshLeads. Any other stored set is
    // returned unchanged, with elNone included if present.
    return Leads.Empty() ? KFreshLeads : Stored;
}

void TECGForm::ApplyColors() {
    IHeartIni* Ini = HeartIni();
    if (!Ini) return;
    TECGDrawing& C = Chart();
    // Each colour goes from the settings file's BGR form through QColor to the chart's RGB form.
    C.SetBackGroundColor(ToRGB(ColorFromBGR(Ini->GetColor(eckBackGround))));
    C.SetUnitLineColor(ToRGB(ColorFromBGR(Ini->GetColor(eckSolidLines))));
    C.SetHalfUnitLineColor(ToRGB(ColorFromBGR(Ini->GetColor(eckDottedLines))));
    C.SetFreezeColor(ToRGB(ColorFromBGR(Ini->GetColor(eckChartFrozen))));
    C.SetTraceColor(ToRGB(ColorFromBGR(Ini->GetColor(eckChartRunning))));
    C.SetCursorColor(true, ToRGB(ColorFromBGR(Ini->GetColor(eckCursorLeft))));
    C.SetCursorColor(false, ToRGB(ColorFromBGR(Ini->GetColor(eckCursorRight))));
    update();
}

void TECGForm::BuildChart(TECGChartType AType) {
    Journal("TECGForm.BuildChart");
    IHeartIni* Ini = HeartIni();
    // The drawing subject may differ after SetChartType, so its observer is removed first and a
    // new one is attached afterwards.
    DetachChart();
    FChart->SetChartType(AType);
    TECGDrawing& C = Chart();
    if (Ini) {
        C.SetSpeedIdx(Ini->GetSpeedIdx());
        C.SetZoomIdx(Ini->GetZoomIdx());
        bool Changed = false;
        // The change flag is not read; SetTraces applies the stored traces again right after.
        C.SetDeviceType(FDeviceType, StoredTraces(), Changed);
        C.SetTraces(StoredTraces());
        ApplyColors();
        C.SetDrawPulses(Ini->GetDrawPulses());
        C.SetDrawCrossPulses(Ini->GetDrawCrossPulses());
    } else {
        bool Changed = false;
        C.SetDeviceType(FDeviceType, StoredTraces(), Changed);
        C.SetTraces(StoredTraces());
    }
    AttachChart();
    FChart->InitECG(true);
    SyncLeadBoxes();
    RefreshCaptions();
}

void TECGForm::AttachChart() {
    // Nothing is attached when the chart has no drawing subject.
    TCombinedSubjectPtr S = Chart().GetOnDrawingChanged();
    if (!S) return;
    TObserverPtr O = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) { Update(AKind, AData); });
    S->AttachThreaded(O);
    // Kept paired with its subject, so DetachChart can find and remove this one alone.
    FSubscriptions.emplace_back(S, O);
    // Labels on the chart are painted with the chart.
    FChart->SetOverlay([this](QPainter& P) {
        QFont F(QStringLiteral("Tahoma"));
        F.setPointSize(8);
        P.setFont(F);
        const QFontMetrics M(F);
        for (const TECGChartLabel& L : ChartLabels()) {
            const QRect R(L.Pos, M.size(0, L.Text) + QSize(4, 0));
            P.fillRect(R, QColor(255, 255, 255, 200));
            P.setPen(Qt::black);
            P.drawText(R.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, L.Text);
        }
    });
}

void TECGForm::DetachChart() {
    // Removes only the observers of the subject the chart returns now, which leaves the device
    // type subscription in place. For this reason BuildChart and ToggleType call it before
    // SetChartType.
    TCombinedSubjectPtr S = Chart().GetOnDrawingChanged();
    for (auto It = FSubscriptions.begin(); It != FSubscriptions.end();) {
        if (It->first == S) {
            S->DetachThreaded(It->second);
            // erase returns the next iterator, so no entry is skipped.
            It = FSubscriptions.erase(It);
        } else {
            ++It;
        }
    }
}

void TECGForm::WriteSettings() {
    IHeartIni* Ini = HeartIni();
    if (!Ini) return;
    // Spinning is stored as 0 and every other type as 1, matching what InitializeInterfaceLinks
    // reads back.
    Ini->SetECGType(FChart->ChartType() == ctSpinning ? 0 : 1);
    // Traces are stored under the current device type's name, so each type keeps its own leads.
    Ini->SetTraces(DeviceTypeKey(), Chart().GetTraces());
    Ini->SetSpeedIdx(Chart().GetSpeedIdx());
    Ini->SetZoomIdx(Chart().GetZoomIdx());
    Ini->SetDrawPulses(Chart().GetDrawPulses());
    Ini->SetDrawCrossPulses(Chart().GetDrawCrossPulses());
}

// ------------------------------------------------------------------ operations

void TECGForm::DecSpeed() {
    // These steps redraw but do not write the settings; WriteSettings runs later, for example on
    // Finalize or on a device type change.
    Chart().DecSpeed();
    FChart->InitECG(true);
    // A speed change alters the captions, while the zoom steps below only redraw.
    RefreshCaptions();
}
void TECGForm::IncSpeed() {
    Chart().IncSpeed();
    FChart->InitECG(true);
    RefreshCaptions();
}
void TECGForm::DecZoom() {
    Chart().DecZoom();
    FChart->InitECG(true);
}
void TECGForm::IncZoom() {
    Chart().IncZoom();
    FChart->InitECG(true);
}
int TECGForm::SpeedIdx() const {
    return Chart().GetSpeedIdx();
}
int TECGForm::ZoomIdx() const {
    return Chart().GetZoomIdx();
}
bool TECGForm::Freeze() const {
    return Chart().GetFreeze();
}

void TECGForm::SetFreeze(bool AValue) {
    // Setting the state the chart already has changes nothing, not even the storage.
    if (AValue == Chart().GetFreeze()) return;
    // The storage keeps what is reviewed while frozen.
    if (FECGStorage) FECGStorage->SetFreeze(AValue);
    Chart().SetFreeze(AValue);
    if (!AValue) {
        // Unfreezing clears both cursor times, and with them the interval and rate read-outs.
        FCursorTime[0] = FCursorTime[1] = 0;
        ShowCursorReadout();
    }
    // The captions follow: the Freeze text switches, and the review and cursor buttons are enabled
    // only while frozen.
    RefreshCaptions();
}

void TECGForm::ToggleFreeze() {
    Journal("TECGForm.ToggleFreeze");
    SetFreeze(!Freeze());
}

bool TECGForm::DrawPulses() const {
    return Chart().GetDrawPulses();
}
void TECGForm::SetDrawPulses(bool AValue) {
    // setChecked does not emit clicked, so mirroring the box here does not call back; the switch
    // is stored only by a later WriteSettings.
    Chart().SetDrawPulses(AValue);
    FDrawPulses->setChecked(AValue);
}
bool TECGForm::DrawCrossPulses() const {
    return Chart().GetDrawCrossPulses();
}
void TECGForm::SetDrawCrossPulses(bool AValue) {
    Chart().SetDrawCrossPulses(AValue);
    FDrawCrossPulses->setChecked(AValue);
}

TECGLeads TECGForm::GetTraces() const {
    return Chart().GetTraces();
}

void TECGForm::SetTraces(TECGLeads ATraces) {
    Chart().SetTraces(ATraces);
    FChart->InitECG(true);
    // The boxes are set from the chart's traces afterwards, so they show what the chart kept.
    SyncLeadBoxes();
}

TECGLeads TECGForm::GetAllowedTraces() const {
    return Chart().AllowedTraces();
}

std::string TECGForm::GetLeadName(TECGLead ALead) {
    return TECGDrawing::GetLeadName(ALead);
}

void TECGForm::Normalize() {
    Journal("TECGForm.Normalize");
    Chart().Normalize();
    FChart->update();
}
void TECGForm::RefreshReview() {
    Chart().RefreshReview();
}
void TECGForm::RepaintECG() {
    FChart->InitECG(true);
}
void TECGForm::ReviewLeft() {
    Chart().ReviewLeft();
}
void TECGForm::ReviewRight() {
    Chart().ReviewRight();
}

void TECGForm::HiccupStart() {
    // Moves the KChartTop margin from the top to the bottom, so the chart moves up 13 pixels and
    // keeps its height; HiccupEnd moves the margin back.
    FChartBox->setContentsMargins(0, 0, 0, KChartTop);
}
void TECGForm::HiccupEnd() {
    FChartBox->setContentsMargins(0, KChartTop, 0, 0);
}

void TECGForm::ToggleType() {
    Journal("TECGForm.ToggleType");
    // Written before the switch to keep the old chart's state, and again after it so that the new
    // ECG type is stored.
    WriteSettings();
    DetachChart();
    FChart->SetChartType(FChart->ChartType() == ctSpinning ? ctShifting : ctSpinning);
    AttachChart();
    RefreshCaptions();
    WriteSettings();
}

void TECGForm::SetDeviceType(TDeviceTypeEnum AType) {
    if (AType == FDeviceType) return;
    // The old type keeps its leads; the new one brings its own.
    WriteSettings();
    FDeviceType = AType;
    bool Changed = false;
    // StoredTraces now reads the leads of the new type.
    Chart().SetDeviceType(AType, StoredTraces(), Changed);
    FChart->InitECG(true);
    SyncLeadBoxes();
}

void TECGForm::MoveCursor(bool AForward, int AStep, bool ALeftCursor) {
    // The cursors move only on a frozen chart.
    if (!Freeze()) return;
    if (ALeftCursor)
        AForward ? Chart().CursorLeftInc(AStep) : Chart().CursorLeftDec(AStep);
    else
        AForward ? Chart().CursorRightInc(AStep) : Chart().CursorRightDec(AStep);
}

void TECGForm::keyPressEvent(QKeyEvent* AEvent) {
    // On a cursor button: Space the left cursor, "P" the right one, in the button's direction.
    for (int I = 0; I < 4; ++I) {
        if (FCursorButtons[I] != focusWidget()) continue;
        // Indexes 0 and 1 go back and 2 and 3 forward, and 0 and 3 take the large step, as in the
        // constructor's table.
        const bool Forward = I >= 2;
        const int Step = I == 0 || I == 3 ? KLargeCursorStep : KSmallCursorStep;
        if (AEvent->key() == Qt::Key_Space) return MoveCursor(Forward, Step, true);
        if (AEvent->key() == Qt::Key_P) return MoveCursor(Forward, Step, false);
    }
    // Other keys, and keys pressed off the cursor buttons, go to the default handling.
    QWidget::keyPressEvent(AEvent);
}

// ------------------------------------------------------------------ lead boxes

void TECGForm::LeadBoxClicked() {
    // The guard keeps this handler from running while it or SyncLeadBoxes is already at work.
    if (FCheckBoxInProgress) return;
    FCheckBoxInProgress = true;
    // The set is built from scratch, so an unchecked box drops its lead.
    TECGLeads Leads;
    for (QCheckBox* C : FLeadBoxes)
        if (C->isChecked()) Leads.Include(TECGLead(C->property("tag").toInt()));
    Journal("TECGForm.LeadBoxClicked");
    SetTraces(Leads);
    // Lead choices are stored at once, not only on Finalize.
    WriteSettings();
    FCheckBoxInProgress = false;
}

void TECGForm::SyncLeadBoxes() {
    // The old guard value is restored rather than cleared, so a call from inside LeadBoxClicked
    // keeps that handler's guard up.
    const bool Was = FCheckBoxInProgress;
    FCheckBoxInProgress = true;
    const TECGLeads Shown = Chart().GetTraces();
    const TECGLeads Allowed = Chart().AllowedTraces();
    for (QCheckBox* C : FLeadBoxes) {
        const TECGLead L = TECGLead(C->property("tag").toInt());
        C->setChecked(Shown.Contains(L));
        // A box is enabled only for leads that the device type allows.
        C->setEnabled(Allowed.Contains(L));
    }
    FDrawPulses->setChecked(Chart().GetDrawPulses());
    FDrawCrossPulses->setChecked(Chart().GetDrawCrossPulses());
    FCheckBoxInProgress = Was;
}

// ------------------------------------------------------------------ captions and read-outs

void TECGForm::RefreshCaptions() {
    const bool Frozen = Chart().GetFreeze();
    FFreezeButton->setText(Frozen ? QStringLiteral("Continue") : QStringLiteral("Freeze"));
    FFreezeButton->setAccessibleName(FFreezeButton->text());
    for (QPushButton* B : {FBackward, FRefresh, FForward})
        B->setEnabled(Frozen);
    for (QPushButton* B : FCursorButtons)
        B->setEnabled(Frozen);
    char Buf[32];
    // %g drops trailing zeros: 25 gives "25 mm/s" and 12.5 gives "12.5 mm/s".
    std::snprintf(Buf, sizeof Buf, "%g", Chart().GetSpeed());
    FSpeedButton->setText(QString::fromLatin1(Buf) + QStringLiteral(" mm/s"));
    // The new caption may be wider, so the minimum width is set again.
    FitToCaption(FSpeedButton);
    FSpeedButton->setAccessibleName(QStringLiteral("Speed ") + FSpeedButton->text());
    FSpeedCaption->setText(QString::fromLatin1(Buf) + QStringLiteral(" mm/sec"));
    FChart->update();
}

void TECGForm::ShowCursorReadout() {
    // The interval and rate come from the two stored cursor times, together with whether both
    // cursors are visible.
    const TCursorReadout R = ECGCursorReadout(Chart().AreBothCursorVisible(), FCursorTime[0], FCursorTime[1]);
    FDiffLabel->setText(QString::fromStdString(R.Interval));
    FFreqLabel->setText(QString::fromStdString(R.Rate));
}

std::vector<TECGChartLabel> TECGForm::ChartLabels() const {
    std::vector<TECGChartLabel> Labels;
    const TECGDrawing& C = Chart();
    // A chart with no width yet gets no labels.
    if (C.GetClientWidth() <= 0) return Labels;
    // Only traces that are both shown and present are labelled.
    const int Traces = std::min(C.GetCurrentNumberOfTraces(), C.GetTraceCount());
    // At least one stripe is labelled, even when the chart reports none.
    const int Stripes = std::max(1, C.GetNumberOfStripes());
    for (int S = 0; S < Stripes; ++S)
        for (int T = 0; T < Traces; ++T) {
            const int Top = C.GetTraceYTop(S, T);
            // Traces with a negative top are skipped.
            if (Top < 0) continue;
            QString Text = QString::fromStdString(C.GetLeadName(C.GetECGLeadForTrace(T)));
            // The scale once per trace, beside its name in the first stripe.
            if (S == 0) Text += QStringLiteral("  ") + QString::fromStdString(C.GetResolutionCaption(T));
            Labels.push_back({QPoint(2, Top + 1), Text});
        }
    const QString Speed = QString::fromStdString(C.GetScaleString());
    // The scale label sits 70 pixels in from the right edge, but never left of x = 2.
    Labels.push_back({QPoint(std::max(2, C.GetClientWidth() - 70), 1), Speed});
    return Labels;
}

QImage TECGForm::Picture() const {
    QImage Chart0 = Chart().GetScreenImage();
    // A null chart image is replaced by a 1 by 1 image, so a picture is still produced.
    if (Chart0.isNull()) Chart0 = QImage(1, 1, QImage::Format_RGB32);
    // The labels belong on the paper the class sees.
    QImage WithLabels = Chart0.convertToFormat(QImage::Format_RGB32);
    {
        // The painter lives inside this block, so it has finished before the image is used. Here
        // the labels get an opaque white box, unlike the translucent overlay on screen.
        QPainter P(&WithLabels);
        QFont F(QStringLiteral("Tahoma"));
        F.setPointSize(8);
        P.setFont(F);
        const QFontMetrics M(F);
        for (const TECGChartLabel& L : ChartLabels()) {
            const QRect R(L.Pos, M.size(0, L.Text) + QSize(4, 0));
            P.fillRect(R, Qt::white);
            P.setPen(Qt::black);
            P.drawText(R.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, L.Text);
        }
    }
    // The caption holds the time of the picture, the lead list and the scale.
    const QString Now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return ECGPictureWithCaption(WithLabels, ECGPictureCaption(Now, Chart().GetLeadString(), Chart().GetScaleString()));
}

bool TECGForm::SaveToFile(const QString& AFileName, QString& AError) {
    return WriteECGPicture(Picture(), AFileName, AError);
}

bool TECGForm::SaveToStream(QIODevice& AStream) {
    // Written as JPEG at quality 90, whatever kind of device the stream is.
    return Picture().save(&AStream, "JPG", 90);
}

void TECGForm::SaveImage() {
    Journal("TECGForm.SaveImage");
    // The picture of the moment of the click, whatever the dialog takes.
    const QImage Image = Picture();
    // The pictures folder is created if needed, with errors ignored; the proposed name is the
    // first free one in that folder.
    const std::string Folder = TFolders::PicturesFolder();
    std::error_code Ec;
    std::filesystem::create_directories(Folder, Ec);
    const QString Proposed = QString::fromStdString(FirstFreePictureName(Folder));
    QString Name;
    // A set FPictureDialog replaces the file dialog and receives the folder and the proposed name.
    if (FPictureDialog) {
        Name = FPictureDialog(QString::fromStdString(Folder), Proposed);
    } else {
        Name = QFileDialog::getSaveFileName(this, QStringLiteral("Save ECG"),
                                            QString::fromStdString(Folder) + QLatin1Char('/') + Proposed,
                                            QStringLiteral("Picture (*.jpg *.jpeg *.png);;All files (*)"));
    }
    // An empty name means the dialog was cancelled, and nothing is written.
    if (Name.isEmpty()) return;
    QString Error;
    if (!WriteECGPicture(Image, Name, Error))
        ShowError(QStringLiteral("The picture could not be saved:\n%1\n%2").arg(Name, Error));
}

void TECGForm::StartStopRecording() {
    Journal("TECGForm.StartStopRecording");
    if (!FRecorder) return;
    // A failure from the recorder is shown to the user rather than passed out of the click
    // handler.
    try {
        FRecorder->StartStop();
    } catch (const std::exception& E) {
        ShowError(QStringLiteral("The recording could not be started:\n") + QString::fromStdString(E.what()));
    }
}

void TECGForm::ShowError(const QString& AText) {
    // Every error is first written to the journal at level 0, whatever displays it afterwards.
    if (auto J = TKordavexFactory::Journal()) J->Write("~Message " + AText.toStdString(), 0);
    // A set FErrorSink takes the text instead of any display.
    if (FErrorSink) return FErrorSink(AText);
    // On the offscreen platform no message box is shown; the text goes to stderr.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        fprintf(stderr, "%s\n", AText.toUtf8().constData());
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Kordavex III"), AText);
}

// ------------------------------------------------------------------ messages

void TECGForm::Update(const TGUID& AKind, const TMessagePtr& AData) {
    // Messages that arrive after Finalize are dropped.
    if (FFinalized) return;
    // Exceptions are logged here and are not passed back to the subject that sent the message.
    try {
        if (AKind == nkECGTime) {
            // A message of a known kind but the wrong data type is ignored.
            if (auto M = std::dynamic_pointer_cast<const ITimeMessage>(AData)) {
                FTimeLabel->setText(QString::fromStdString(ECGTimeText(M->Time())));
                // A plain time is drawn in black; a cursor time below is drawn in that cursor's
                // colour.
                FTimeLabel->setStyleSheet(QStringLiteral("color: black"));
            }
        } else if (AKind == nkECGCursor) {
            if (auto M = std::dynamic_pointer_cast<const ICursorMessage>(AData)) {
                // Slot 0 keeps the left cursor's time and slot 1 the right cursor's;
                // ShowCursorReadout reads both.
                FCursorTime[M->Left() ? 0 : 1] = M->Time();
                FTimeLabel->setText(QString::fromStdString(ECGTimeText(M->Time())));
                FTimeLabel->setStyleSheet(
                    QStringLiteral("color: %1").arg(FromRGB(Chart().GetCursorColor(M->Left())).name()));
                ShowCursorReadout();
            }
        } else if (AKind == nkECGChangeSpeed || AKind == nkECGInit || AKind == nkECGInitTrace) {
            RefreshCaptions();
        } else if (AKind == nkRecordFileState) {
            // The caption follows the recorder, not the click.
            if (auto M = std::dynamic_pointer_cast<const IDataInterface<int>>(AData)) {
                // A state of 1 means recording, and any other value shows Start Rec.
                FRecord->setText(M->GetData() == 1 ? QStringLiteral("Stop Rec") : QStringLiteral("Start Rec"));
                FRecord->setAccessibleName(FRecord->text());
            }
        } else if (AKind == nkDeviceTypeChanged) {
            // SetDeviceType ignores the type that is already shown.
            if (auto M = std::dynamic_pointer_cast<const IDeviceTypeMessage>(AData))
                SetDeviceType(M->GetDeviceType());
        }
    } catch (const std::exception& E) {
        TKordavexFactory::ErrorLog()->Write("TECGForm.Update", E);
    }
}
