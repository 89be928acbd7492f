/*
 * Builds the main window's menus and its ECG chart, then binds menu rows to commands once
 * InitializeInterfaceLinks has fetched the command manager. A plain row runs its command when
 * clicked. A check row hands the new checked state to its command. When the Rhythms or Blocks menu
 * opens, RefreshChecks reads every checkable action's tick back from its command. FBound pairs
 * each created action with its command index and is rebuilt on each InitializeInterfaceLinks. The
 * first showEvent posts AfterShown, which resets and starts the model only when
 * SetStartSimulationOnShow enabled it and a heart model was found.
 */
#include "MainForm.h"

#include "core/Factory.h"
#include "interfaces/DeviceType.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#ifndef KX_VERSION
#define KX_VERSION "3"
#endif

namespace {
// Leads the chart shows until the ECG window's settings choose them; the chart keeps those the
// device type allows (surface leads and A, RV; Pri, Sec for the S-ICD; CS for conduction-system pacing).
constexpr TECGLeads KDefaultLeads{elI, elII, elIII, elA, elRV, elPri, elSec, elCS};
} // namespace

// The Parameters, Rhythms and Blocks menus start empty; their items are added only by
// InitializeInterfaceLinks, so a window that is never linked offers only File, Close.
TMainForm::TMainForm(QWidget* AParent) : QMainWindow(AParent) {
    setWindowTitle(Caption());
    FFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    FParametersMenu = menuBar()->addMenu(QStringLiteral("&Parameters"));
    FRhythmsMenu = menuBar()->addMenu(QStringLiteral("&Rhythms"));
    FBlocksMenu = menuBar()->addMenu(QStringLiteral("&Blocks"));
    QAction* Close = FFileMenu->addAction(QStringLiteral("&Close"));
    QObject::connect(Close, &QAction::triggered, this, [this]() { close(); });
    // Check marks follow the model: read when a menu opens.
    for (QMenu* M : {FRhythmsMenu, FBlocksMenu})
        QObject::connect(M, &QMenu::aboutToShow, this, [this]() { RefreshChecks(); });

    auto* Central = new QWidget(this);
    auto* Layout = new QVBoxLayout(Central);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    // The chart starts with the default leads; the device type narrows them later, in
    // InitializeInterfaceLinks.
    FECGChart = new TECGChartWidget(ctShifting, Central);
    FECGChart->Chart().SetTraces(KDefaultLeads);
    Layout->addWidget(FECGChart, 1);
    setCentralWidget(Central);
    resize(1280, 800);
}

TMainForm::~TMainForm() {
    // Finalize is guarded by FFinalized, so an explicit call before destruction and this one do
    // not stop the chart twice.
    Finalize();
}

QString TMainForm::Caption() {
    return QStringLiteral("Kordavex III - Version ") + QStringLiteral(KX_VERSION);
}

void TMainForm::InitializeInterfaceLinks() {
    TKordavexFactory::Journal()->Write(std::string("~TMainForm.InitializeInterfaceLinks"), 2);
    FCommandManager = TKordavexFactory::GetInterface<ICommandManager>(false);
    FHeartModel = TKordavexFactory::GetInterface<IHeartModel>(false);
    // Actions from an earlier call are freed before rebinding, so FBound never holds a deleted
    // action.
    for (auto& B : FBound)
        delete B.Action;
    FBound.clear();
    BindMenu(FParametersMenu, ParametersMenuCommands(), false);
    // Every Rhythms and Blocks row becomes checkable; a Parameters row does only when the table
    // marks it CheckItem.
    BindMenu(FRhythmsMenu, RhythmsMenuCommands(), true);
    BindMenu(FBlocksMenu, BlocksMenuCommands(), true);
    // The chart shows the leads of the device type chosen at start.
    if (auto DeviceType = TKordavexFactory::GetInterface<IDeviceType>(false)) {
        bool Changed = false;
        // Changed is filled by SetDeviceType but not read here.
        FECGChart->Chart().SetDeviceType(DeviceType->GetValue(), KDefaultLeads, Changed);
    }
}

void TMainForm::Initialize() {
    TKordavexFactory::Journal()->Write(std::string("~TMainForm.Initialize"), 2);
}

void TMainForm::Finalize() {
    if (FFinalized) return;
    FFinalized = true;
    TKordavexFactory::Journal()->Write(std::string("~TMainForm.Finalize"), 2);
    // The chart is stopped before the command manager and model references are released.
    FECGChart->Chart().Stop();
    FCommandManager.reset();
    FHeartModel.reset();
}

void TMainForm::BindMenu(QMenu* AMenu, std::span<const TMenuCommand> ATable, bool ACheckable) {
    // Rows whose command is not (yet) known are left out; separators only between shown rows.
    bool PendingSeparator = false;
    for (const TMenuCommand& Row : ATable) {
        if (Row.CmdIdx == 0) {
            PendingSeparator = !AMenu->actions().isEmpty();
            continue;
        }
        if (!FCommandManager) continue;
        TKordavexCommandPtr Cmd = FCommandManager->GetCommandByDescription(Row.Name, ckNormal);
        if (!Cmd) continue;
        const int Idx = Cmd->GetCmdIdx();
        if (PendingSeparator) AMenu->addSeparator();
        PendingSeparator = false;
        QAction* A = AMenu->addAction(QString::fromUtf8(Row.Caption));
        // A row whose Shortcut is empty gets no shortcut.
        if (*Row.Shortcut) A->setShortcut(QKeySequence(QString::fromUtf8(Row.Shortcut)));
        // In a checkable menu, a row without CheckItem still shows a tick from RefreshChecks, but
        // its click runs ExecuteClick rather than handing over the state.
        A->setCheckable(ACheckable || Row.CheckItem);
        A->setData(Idx);
        if (Row.CheckItem)
            QObject::connect(A, &QAction::triggered, this,
                             [this, Idx](bool AChecked) { CheckClick(Idx, AChecked); });
        else
            QObject::connect(A, &QAction::triggered, this, [this, Idx]() { ExecuteClick(Idx); });
        FBound.push_back({Idx, Row.CheckItem, A});
    }
}

QAction* TMainForm::CommandAction(int ACmdIdx) const {
    // Linear search; the first match wins, and null means the command was not found when the menus
    // were bound.
    for (const auto& B : FBound)
        if (B.CmdIdx == ACmdIdx) return B.Action;
    return nullptr;
}

void TMainForm::ExecuteClick(int ACmdIdx) {
    TKordavexFactory::Journal()->Write("~ExecuteClick " + std::to_string(ACmdIdx), 2);
    // Before linking a click does nothing; a command's exception is logged and does not reach the
    // Qt event loop.
    if (!FCommandManager) return;
    try {
        FCommandManager->ExecuteCommand(ACmdIdx, ckNormal);
    } catch (const std::exception& E) {
        TKordavexFactory::ErrorLog()->Write("TMainForm.ExecuteClick", E);
    }
}

void TMainForm::CheckClick(int ACmdIdx, bool AChecked) {
    // The action already shows the new state: the command gets it.
    TKordavexFactory::Journal()->Write("~ExecuteClick " + std::to_string(ACmdIdx), 2);
    if (!FCommandManager) return;
    try {
        // A command that no longer resolves by its index is ignored.
        if (TKordavexCommandPtr Cmd = FCommandManager->GetCommandByIdx(ACmdIdx, ckNormal))
            Cmd->SetValue(AChecked, false);
    } catch (const std::exception& E) {
        TKordavexFactory::ErrorLog()->Write("TMainForm.CheckClick", E);
    }
}

void TMainForm::RefreshChecks() {
    if (!FCommandManager) return;
    for (const auto& B : FBound) {
        if (!B.Action->isCheckable()) continue;
        try {
            bool Value = false;
            // A command that is not found leaves Value false, so its item shows unchecked. If
            // GetValue throws, setChecked is skipped and the item keeps its old tick; the error is
            // logged and the loop goes on.
            if (TKordavexCommandPtr Cmd = FCommandManager->GetCommandByIdx(B.CmdIdx, ckNormal))
                Cmd->GetValue(Value);
            B.Action->setChecked(Value);
        } catch (const std::exception& E) {
            TKordavexFactory::ErrorLog()->Write("TMainForm.RefreshChecks", E);
        }
    }
}

void TMainForm::showEvent(QShowEvent* AEvent) {
    QMainWindow::showEvent(AEvent);
    // Only the first show schedules AfterShown; later shows just run the base handler.
    if (FShown) return;
    FShown = true;
    // Once the window is on screen (a posted turn later): reset and start the simulation.
    QTimer::singleShot(0, this, [this]() { AfterShown(); });
}

void TMainForm::AfterShown() {
    // Runs at most once, because FSimulationStarted is set only after StartSimulation. Reset is
    // called only when the model also implements IReset.
    if (!FStartSimulationOnShow || FSimulationStarted || !FHeartModel) return;
    if (auto Reset = std::dynamic_pointer_cast<IReset>(FHeartModel)) Reset->Reset();
    TKordavexFactory::Journal()->Write(std::string("Start simulation"), 0);
    FHeartModel->StartSimulation();
    FSimulationStarted = true;
}
