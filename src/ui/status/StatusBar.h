#pragma once
// The status bar's panels: rhythm, blocks, pacemaker, defibrillator, exercise, macro state,
// hardware state, timing lag, classroom state and the network. It only listens to messages; main thread only.
#include "interfaces/Subject.h"
#include "interfaces/Types.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QStatusBar;

enum TStatusPanel {
    spRhythm,
    spAVBlock,
    spRetrograde,
    spAccessoryPathway,
    spLBBB,
    spRBBB,
    spPacemaker,
    spDefi,
    spExercise,
    spMacro,
    spHardware,
    spLag,
    spClassroom,
    spNetwork, // whether a network for the classroom is there, refreshed every third lag report
    spCount
};

// Hardware panel: no adapter interface, pacing not by the external device, a DHF connected, or
// the box on with nothing connected.
enum THardwareState { hsNoHardware, hsOff, hsDHF, hsOn };
THardwareState HardwareState(bool AInterfaceAvailable, bool AExternPacing, bool ADHFConnected);
QString HardwareStateText(THardwareState AState);
QString LagText(TLargeDelay ADelay);
QString NetworkText(bool AAvailable);

class TStatusBarModule final : public QObject {
public:
    // Adds the panels to AStatusBar (before its permanent widgets).
    explicit TStatusBarModule(QStatusBar* AStatusBar);
    ~TStatusBarModule() override;

    // Subscribes to the model, the adapter box and the classroom modules found in the registry.
    void InitializeInterfaceLinks();
    void Finalize();

    QLabel* Panel(TStatusPanel APanel) const { return FPanels[APanel]; }
    QString Text(TStatusPanel APanel) const;
    THardwareState Hardware() const {
        return HardwareState(FInterfaceAvailable, FExternPacing, FDHFConnected);
    }
    // The web classroom's remaining session time: "Remaining Time: " + ARemaining.
    void SetRemainingTime(const QString& ARemaining);
    // Refreshes panels 0 (trainer state) and 9 (macro state); the macro timer calls it.
    void RefreshState();
    // A message of an observed subject (main thread; tests hand messages in here too).
    void Update(const TGUID& AKind, const TMessagePtr& AData);
    // The macro state and the trainer switch as the refresh reads them (tests replace them).
    void SetTrainerQuery(std::function<bool()> AQuery) { FTrainerQuery = std::move(AQuery); }
    // Whether the network is there, asked at linking and on every third time-delay message
    // (tests replace it).
    void SetNetworkQuery(std::function<bool()> AQuery) { FNetworkQuery = std::move(AQuery); }
    // What the failure timer does when it fires (asks the classroom module again).
    void SetRetry(std::function<void(bool AMaster)> ARetry) { FRetry = std::move(ARetry); }
    QTimer& LagTimer() { return FLagTimer; }
    QTimer& FailureTimer() { return FFailureTimer; }

private:
    QLabel* FPanels[spCount] = {};
    QTimer FLagTimer;
    QTimer FMacroTimer;
    QTimer FFailureTimer;
    std::vector<std::pair<TCombinedSubjectPtr, TObserverPtr>> FSubscriptions;
    std::function<bool()> FTrainerQuery;
    std::function<bool()> FNetworkQuery;
    int FTimeDelays = 0; // time-delay messages since the last network refresh
    std::function<void(bool)> FRetry;
    std::string FRhythm;
    TMacroStates FMacroState = msStopped;
    bool FInterfaceAvailable = false;
    bool FExternPacing = false;
    bool FDHFConnected = false;
    bool FSession = false; // a trainee session runs
    bool FFailureMaster = false;
    bool FFinalized = false;

    void Subscribe(const TCombinedSubjectPtr& ASubject);
    void SetPanel(TStatusPanel APanel, const QString& AText, const QString& AStyle = QString());
    void ShowHardware();
    void ShowLag(TLargeDelay ADelay);
    void ShowNetwork();
    void ShowConnection(TConnectEvent AEvent, bool AMaster, const std::string& AError);
};
