/*
 * Keeps the status bar's label panels in step with messages from the model, the adapter box and
 * the classroom modules. The constructor builds one label per TStatusPanel entry from KPanels.
 * InitializeInterfaceLinks then subscribes to each subject the registry offers and reads the
 * starting hardware flags, and Update turns each message into panel text, mostly through SetPanel,
 * which journals every change of text. Three timers share the module's state: the macro timer
 * repaints the rhythm and macro panels, the lag timer puts the lag panel back to NONE, and the
 * failure timer asks a failed classroom module to become active again. Finalize stops the timers
 * and detaches every observer, and the destructor calls it as well.
 */
#include "StatusBar.h"

#include "core/Factory.h"
#include "core/Subject.h"
#include "interfaces/Classroom.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/Exercise.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/Macro.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/PaceMaker.h"
#include "interfaces/Trainer.h"
#include "network/Discovery.h"

#include <QLabel>
#include <QStatusBar>

namespace {
// Time after the last lag report before the lag panel shows NONE again.
constexpr int KLagResetMs = 100;
// Period of RefreshState once the links are set up.
constexpr int KMacroRefreshMs = 250;
// Wait after a classroom failure before FRetry runs, 10 s.
constexpr int KFailureRetryMs = 10000;

// Fixed data for one panel: its accessible name, its tool tip and its minimum width in pixels.
struct TPanelInfo {
    const char* Name;
    const char* Hint;
    int MinWidth;
};
// Indexed by TStatusPanel, so the entries must keep the enum's order and count.
constexpr TPanelInfo KPanels[spCount] = {
    {"Rhythm", "rhythm", 60},
    {"AV block", "AV block", 30},
    {"Retrograde conduction", "retrograde conduction", 20},
    {"Accessory pathway", "accessory pathway", 20},
    {"LBBB", "left bundle branch block", 20},
    {"RBBB", "right bundle branch block", 20},
    {"Pacemaker", "demo pacemaker or external pacemaker", 30},
    {"Defibrillator", "Defi: the demo ICD charges", 20},
    {"Exercise", "exercise", 20},
    {"Macro", "macro state: Macro (running), Step or Pause", 20},
    {"Hardware",
     "hardware state: NOHW no adapter box interface; OFF the demo pacemaker paces, not the implant on the "
     "adapter box; DHF a device is connected to the adapter box; ON the adapter box is on, no device "
     "connected",
     36},
    {"Timing", "timing lag of the simulation: NONE on time; MEAN some delay; HIGH large delay", 36},
    {"Classroom", "classroom state", 20},
    {"Network", "network: NET an adapter other than the loopback is up; NO NET none (no classroom can be reached)",
     36},
};

// Style sheet for a coloured panel, with 3 px of padding on either side.
QString Style(const char* AForeground, const char* ABackground) {
    return QStringLiteral("QLabel { color: %1; background: %2; padding: 0 3px; }")
        .arg(QLatin1String(AForeground), QLatin1String(ABackground));
}
} // namespace

// The flags are checked in this order. Without an interface the result is NOHW whatever the other
// flags say. With an interface but no external pacing it is OFF, even when a DHF is connected.
// Only with external pacing does the DHF flag choose between DHF and ON. Example: (true, false,
// true) gives hsOff.
THardwareState HardwareState(bool AInterfaceAvailable, bool AExternPacing, bool ADHFConnected) {
    if (!AInterfaceAvailable) return hsNoHardware;
    if (!AExternPacing) return hsOff;
    return ADHFConnected ? hsDHF : hsOn;
}

// The empty string comes back only for a value outside the enum.
QString HardwareStateText(THardwareState AState) {
    switch (AState) {
    case hsNoHardware:
        return QStringLiteral("NOHW");
    case hsOff:
        return QStringLiteral("OFF");
    case hsDHF:
        return QStringLiteral("DHF");
    case hsOn:
        return QStringLiteral("ON");
    }
    return {};
}

QString LagText(TLargeDelay ADelay) {
    switch (ADelay) {
    case ldNone:
        return QStringLiteral("NONE");
    case ldMean:
        return QStringLiteral("MEAN");
    case ldHigh:
        return QStringLiteral("HIGH");
    }
    return {};
}

QString NetworkText(bool AAvailable) {
    return AAvailable ? QStringLiteral("NET") : QStringLiteral("NO NET");
}

// Each label is a child of AStatusBar, and the module is parented to it as well, so both are
// destroyed with the status bar.
TStatusBarModule::TStatusBarModule(QStatusBar* AStatusBar) : QObject(AStatusBar) {
    for (int I = 0; I < spCount; ++I) {
        auto* L = new QLabel(AStatusBar);
        L->setObjectName(QStringLiteral("StatusPanel%1").arg(I));
        L->setAccessibleName(QString::fromLatin1(KPanels[I].Name));
        L->setToolTip(QString::fromLatin1(KPanels[I].Hint));
        L->setMinimumWidth(KPanels[I].MinWidth);
        L->setFrameShape(QFrame::StyledPanel);
        // Only the rhythm panel gets stretch 1, so it takes the spare width while the others keep
        // their size.
        AStatusBar->addWidget(L, I == spRhythm ? 1 : 0);
        FPanels[I] = L;
    }
    FLagTimer.setInterval(KLagResetMs);
    // Single shot, and each lag report restarts it, so NONE returns 100 ms after the last report.
    FLagTimer.setSingleShot(true);
    QObject::connect(&FLagTimer, &QTimer::timeout, this, [this]() { ShowLag(ldNone); });
    FMacroTimer.setInterval(KMacroRefreshMs);
    QObject::connect(&FMacroTimer, &QTimer::timeout, this, [this]() { RefreshState(); });
    FFailureTimer.setInterval(KFailureRetryMs);
    // The timer is not single shot, so the handler stops it first. That gives one retry per
    // failure, and the next failure message starts the timer again.
    QObject::connect(&FFailureTimer, &QTimer::timeout, this, [this]() {
        FFailureTimer.stop();
        // FFailureMaster, set by ShowConnection, picks the side that failed.
        if (FRetry) FRetry(FFailureMaster);
    });
    // With all flags still false this shows NOHW. The network panel stays empty until
    // InitializeInterfaceLinks sets the query.
    ShowHardware();
    ShowLag(ldNone);
}

TStatusBarModule::~TStatusBarModule() {
    Finalize();
}

// Null subjects are skipped. Subject and observer are kept as a pair so Finalize can detach the
// very observer that was attached.
void TStatusBarModule::Subscribe(const TCombinedSubjectPtr& ASubject) {
    if (!ASubject) return;
    TObserverPtr O = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) { Update(AKind, AData); });
    ASubject->AttachThreaded(O);
    FSubscriptions.emplace_back(ASubject, O);
}

// Any interface the registry does not return is skipped, so the module works with any subset of
// them. The pacemaker and the device also seed FExternPacing, FInterfaceAvailable and
// FDHFConnected, which after this only messages change.
void TStatusBarModule::InitializeInterfaceLinks() {
    if (auto R = TKordavexFactory::GetInterface<IHeartRhythm>(false)) Subscribe(R->GetOnRhythmChanged());
    if (auto B = TKordavexFactory::GetInterface<IHeartBlock>(false)) Subscribe(B->GetOnBlockChanged());
    if (auto P = TKordavexFactory::GetInterface<IPaceMaker>(false)) {
        Subscribe(P->GetOnPacemakerChanged());
        FExternPacing = P->GetMode() == pmExtern;
    }
    if (auto D = TKordavexFactory::GetInterface<IDemoDefi>(false)) Subscribe(D->GetOnDemoDefiChanged());
    if (auto E = TKordavexFactory::GetInterface<IExercise>(false)) Subscribe(E->GetOnExerciseChanged());
    if (auto S = TKordavexFactory::GetInterface<ISimState>(false)) Subscribe(S->GetOnSimulatorStateChanged());
    if (auto M = TKordavexFactory::GetInterface<IMacro>(false)) Subscribe(M->GetOnMacro());
    if (auto Device = TKordavexFactory::GetInterface<IKordavexDevice>(false)) {
        Subscribe(Device->GetOnKordavexChanged());
        FInterfaceAvailable = Device->GetDeviceOpened();
        // A ConnectState of 1 counts as connected, here and in the nkDHFStatusMessage branch
        // alike.
        FDHFConnected = Device->GetDHFInfo().ConnectState == 1;
    }
    auto Master = TKordavexFactory::GetInterface<IMasterModule>(false);
    auto Slave = TKordavexFactory::GetInterface<ISlaveModule>(false);
    if (Master) {
        Subscribe(Master->GetOnConnectionChanged());
        Subscribe(Master->GetOnUpdateSession());
    }
    if (Slave) Subscribe(Slave->GetOnConnectionChanged());
    // A retry, trainer query or network query set before this call, as tests do, is kept.
    if (!FRetry) {
        // Weak pointers keep the closure from holding the modules alive. When a module is gone or
        // was never found, lock returns null and the call does nothing.
        std::weak_ptr<IMasterModule> WM = Master;
        std::weak_ptr<ISlaveModule> WS = Slave;
        FRetry = [WM, WS](bool AMaster) {
            std::shared_ptr<IRemoteModule> M;
            if (AMaster)
                M = WM.lock();
            else
                M = WS.lock();
            // Only an enabled module that is not already active is switched on.
            if (M && M->GetEnabled() && !M->GetActive()) M->SetActive(true);
        };
    }
    if (!FTrainerQuery) {
        std::weak_ptr<ITrainer> W = TKordavexFactory::GetInterface<ITrainer>(false);
        FTrainerQuery = [W]() {
            auto T = W.lock();
            return T && T->GetActive();
        };
    }
    // The default network query is NetworkAvailable from the discovery code.
    if (!FNetworkQuery) FNetworkQuery = &NetworkAvailable;
    ShowHardware();
    ShowNetwork();
    // Started last, once the queries that RefreshState reads exist.
    FMacroTimer.start();
}

// Runs only once. The flag makes later calls, the destructor's included, return at once, and it
// makes Update ignore every message from then on.
void TStatusBarModule::Finalize() {
    if (FFinalized) return;
    FFinalized = true;
    FMacroTimer.stop();
    FLagTimer.stop();
    FFailureTimer.stop();
    for (auto& [Subject, Observer] : FSubscriptions)
        Subject->DetachThreaded(Observer);
    FSubscriptions.clear();
}

QString TStatusBarModule::Text(TStatusPanel APanel) const {
    return FPanels[APanel]->text();
}

// Only a changed text is journalled (at level 2), but the text is always set. A null AStyle leaves
// the label's current style sheet in place.
void TStatusBarModule::SetPanel(TStatusPanel APanel, const QString& AText, const QString& AStyle) {
    if (FPanels[APanel]->text() != AText)
        if (auto J = TKordavexFactory::Journal())
            J->Write("~StatusPanel " + std::to_string(int(APanel)) + " " + AText.toStdString(), 2);
    FPanels[APanel]->setText(AText);
    if (!AStyle.isNull()) FPanels[APanel]->setStyleSheet(AStyle);
}

void TStatusBarModule::SetRemainingTime(const QString& ARemaining) {
    SetPanel(spClassroom, QStringLiteral("Remaining Time: ") + ARemaining);
}

// Runs every 250 ms and after rhythm, macro and connection messages. Each text is compared first,
// so an unchanged panel is not set again.
void TStatusBarModule::RefreshState() {
    // Panel 0: a trainee session or the trainer state before the rhythm.
    QString Rhythm = QString::fromStdString(FRhythm);
    // A trainee session takes precedence over the trainer switch, and the trainer switch takes
    // precedence over the rhythm text.
    if (FSession)
        Rhythm = QStringLiteral("Remote");
    else if (FTrainerQuery && FTrainerQuery())
        Rhythm = QStringLiteral("Trainer");
    if (Text(spRhythm) != Rhythm) SetPanel(spRhythm, Rhythm);
    QString Macro;
    // msStarted and msResumed both show Macro. Any other state, msStopped included, empties the
    // panel.
    switch (FMacroState) {
    case msStarted:
    case msResumed:
        Macro = QStringLiteral("Macro");
        break;
    case msStep:
        Macro = QStringLiteral("Step");
        break;
    case msPaused:
        Macro = QStringLiteral("Pause");
        break;
    default:
        break;
    }
    if (Text(spMacro) != Macro) SetPanel(spMacro, Macro);
}

void TStatusBarModule::ShowHardware() {
    const THardwareState S = Hardware();
    // Indexed by the THardwareState value, so the four styles go with hsNoHardware, hsOff, hsDHF
    // and hsOn in that order. The array is built once, on first use.
    static const QString Styles[] = {Style("white", "gray"), Style("black", "#ffd24d"), Style("white", "#1a8f2e"),
                                     Style("white", "#2060c0")};
    SetPanel(spHardware, HardwareStateText(S), Styles[S]);
}

void TStatusBarModule::ShowLag(TLargeDelay ADelay) {
    // Indexed by the delay's value. The three styles go with ldNone, ldMean and ldHigh in that
    // order.
    static const QString Styles[] = {Style("white", "#1a8f2e"), Style("black", "#ffd24d"), Style("white", "#c02020")};
    SetPanel(spLag, LagText(ADelay), Styles[ADelay]);
}

void TStatusBarModule::ShowNetwork() {
    // Without a query the panel is left as it is, as it is before linking.
    if (!FNetworkQuery) return;
    const bool On = FNetworkQuery();
    static const QString Styles[] = {Style("white", "gray"), Style("white", "#1a8f2e")};
    SetPanel(spNetwork, NetworkText(On), Styles[On ? 1 : 0]);
}

void TStatusBarModule::ShowConnection(TConnectEvent AEvent, bool AMaster, const std::string& AError) {
    // Only a failure keeps the retry timer going.
    if (AEvent == ceFailure) {
        // The failing side is remembered for the retry, while any other event stops a pending
        // retry.
        FFailureMaster = AMaster;
        FFailureTimer.start();
    } else {
        FFailureTimer.stop();
    }
    // Only trainee events decide FSession: a session sets it and any other trainee event clears
    // it. Trainer events leave it as it is.
    if (!AMaster) FSession = AEvent == ceSession;
    const QString Who = AMaster ? QStringLiteral("Trainer") : QStringLiteral("Trainee");
    QString T;
    switch (AEvent) {
    case ceNoClassroom:
        break;
    case cePrepared:
        T = Who + QStringLiteral(": prepared");
        break;
    case ceConnected:
        T = Who + QStringLiteral(": connected");
        break;
    case ceSession:
        T = Who + QStringLiteral(": session");
        break;
    case ceFailure:
        // Example: a trainee failure with the error text "timeout" shows "Trainee: failure
        // (timeout)". An empty error adds nothing.
        T = Who + QStringLiteral(": failure") +
            (AError.empty() ? QString() : QStringLiteral(" (") + QString::fromStdString(AError) + QLatin1Char(')'));
        break;
    }
    // ceNoClassroom leaves T empty and so clears the panel.
    SetPanel(spClassroom, T);
    // Repaints the rhythm panel at once, so Remote appears or disappears without waiting for the
    // macro timer.
    RefreshState();
}

void TStatusBarModule::Update(const TGUID& AKind, const TMessagePtr& AData) {
    // Nothing is shown after Finalize or while the factory is finalizing. In each branch the cast
    // skips a payload of the wrong type, and a std::exception is written to the error log rather
    // than leaving the observer.
    if (FFinalized || TKordavexFactory::Finalizing()) return;
    try {
        if (AKind == nkRhythmChanged) {
            if (auto M = std::dynamic_pointer_cast<const IRhythmMessage>(AData)) {
                FRhythm = M->Description();
                RefreshState();
            }
        } else if (AKind == nkBlockChanged) {
            if (auto M = std::dynamic_pointer_cast<const IBlockMessage>(AData)) {
                // One block message sets all five block panels.
                SetPanel(spAVBlock, QString::fromStdString(M->AVBlockDescription()));
                SetPanel(spRetrograde, QString::fromStdString(M->RetrogradeConnectionDescription()));
                SetPanel(spAccessoryPathway, QString::fromStdString(M->AccessoryPathwayDescription()));
                SetPanel(spLBBB, QString::fromStdString(M->LBBBDescription()));
                SetPanel(spRBBB, QString::fromStdString(M->RBBBDescription()));
            }
        } else if (AKind == nkPacemakerChanged) {
            if (auto M = std::dynamic_pointer_cast<const IPaceMakerMessage>(AData)) {
                SetPanel(spPacemaker, QString::fromStdString(M->Description()));
                // The old mode's empty message comes first, the new mode's after it.
                FExternPacing = M->IsExtern();
                // The hardware panel depends on the pacing mode, so it is recomputed here.
                ShowHardware();
            }
        } else if (AKind == nkDemoDefiChanged) {
            if (auto M = std::dynamic_pointer_cast<const IDataInterface<bool>>(AData))
                SetPanel(spDefi, M->GetData() ? QStringLiteral("Defi") : QString());
        } else if (AKind == nkExerciseChanged) {
            if (auto M = std::dynamic_pointer_cast<const IExerciseMessage>(AData))
                SetPanel(spExercise, QString::fromStdString(M->Description()));
        } else if (AKind == nkMacroState) {
            if (auto M = std::dynamic_pointer_cast<const IMacroStateMessage>(AData)) {
                FMacroState = M->GetMacroState();
                RefreshState();
            }
        } else if (AKind == nkLargeDelay) {
            if (auto M = std::dynamic_pointer_cast<const ILargeDelayMessage>(AData)) {
                ShowLag(M->GetLargeDeley());
                // Back to NONE when no further delay is reported.
                FLagTimer.start();
            }
        } else if (AKind == nkTimeDelay) {
            // About once a second: the network is looked at every third time.
            if (++FTimeDelays >= 3) {
                // Example: the first and second messages only count, and the third refreshes the
                // network panel and starts the count over.
                FTimeDelays = 0;
                ShowNetwork();
            }
        } else if (AKind == nkDeviceMessage) {
            if (auto M = std::dynamic_pointer_cast<const IDeviceMessage>(AData)) {
                // As the pacemaker sees it: only an open box (or one taking new firmware) is an
                // interface; opening, or trying again after an unplug, is not.
                const TDeviceState S = M->DeviceState();
                FInterfaceAvailable = S == dsOpen || S == dsUpdating;
                // Without an interface the DHF flag is cleared as well. A box that is opened again
                // then shows ON until a DHF status reports a connection.
                if (!FInterfaceAvailable) FDHFConnected = false;
                ShowHardware();
            }
        } else if (AKind == nkDHFStatusMessage) {
            if (auto M = std::dynamic_pointer_cast<const IDHFStatusMessage>(AData)) {
                FDHFConnected = M->ConnectedState() == 1;
                ShowHardware();
            }
        } else if (AKind == nkRemoteConnection) {
            if (auto M = std::dynamic_pointer_cast<const IRemoteConnectionMessage>(AData))
                ShowConnection(M->ConnectEvent(), M->IsMaster(), M->ErrorMessage());
        } else if (AKind == nkRemoteUpdateSession) {
            if (auto M = std::dynamic_pointer_cast<const IDataInterface<std::string>>(AData))
                SetRemainingTime(QString::fromStdString(M->GetData()));
        }
    } catch (const std::exception& E) {
        // Logged under the method's name, and the message is dropped.
        TKordavexFactory::ErrorLog()->Write("TStatusBarModule.Update", E);
    }
}
