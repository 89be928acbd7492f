#pragma once
// The main window: the ECG chart over the full width and the command menus. It changes the
// model only through commands (bound by name from the menu tables) and starts the simulation
// once it is first shown. Further groups (controls, animated heart, status bar) join here.
#include "ECGChartWidget.h"
#include "MainMenus.h"
#include "interfaces/Commands.h"
#include "interfaces/HeartModel.h"

#include <QMainWindow>

#include <memory>
#include <span>
#include <vector>

class QMenu;
class QAction;

class TMainForm final : public QMainWindow {
public:
    explicit TMainForm(QWidget* AParent = nullptr);
    ~TMainForm() override;

    // "Kordavex III - Version " + the program's version.
    static QString Caption();

    // Start-up and shutdown, main thread: links after the registry linked its components.
    void InitializeInterfaceLinks();
    void Initialize();
    void Finalize();

    // Whether the first show resets the model and starts the simulation (the desktop program).
    void SetStartSimulationOnShow(bool AValue) { FStartSimulationOnShow = AValue; }
    bool SimulationStarted() const { return FSimulationStarted; }

    TECGChartWidget& ECGChart() const { return *FECGChart; }
    QMenu* FileMenu() const { return FFileMenu; }
    QMenu* ParametersMenu() const { return FParametersMenu; }
    QMenu* RhythmsMenu() const { return FRhythmsMenu; }
    QMenu* BlocksMenu() const { return FBlocksMenu; }
    // The action bound to a command index; null when the command is not offered.
    QAction* CommandAction(int ACmdIdx) const;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    struct TBoundAction {
        int CmdIdx;
        bool CheckItem;
        QAction* Action;
    };
    QMenu* FFileMenu;
    QMenu* FParametersMenu;
    QMenu* FRhythmsMenu;
    QMenu* FBlocksMenu;
    TECGChartWidget* FECGChart;
    std::shared_ptr<ICommandManager> FCommandManager;
    std::shared_ptr<IHeartModel> FHeartModel;
    std::vector<TBoundAction> FBound;
    bool FShown = false;
    bool FStartSimulationOnShow = false;
    bool FSimulationStarted = false;
    bool FFinalized = false;

    void BindMenu(QMenu* AMenu, std::span<const TMenuCommand> ATable, bool ACheckable);
    void ExecuteClick(int ACmdIdx);
    void CheckClick(int ACmdIdx, bool AChecked);
    void RefreshChecks();
    void AfterShown();
};
