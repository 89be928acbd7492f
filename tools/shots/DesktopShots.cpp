// Pictures of the desktop's ECG window, animated heart and status bar for review: the main
// window on the running engine (demo VVI pacemaker over AV block III) with the ECG frozen and
// both cursors placed, the heart of each device type lit by the running model, and the status
// bar in its four hardware states. Usage: kx_desktop_shots OUTPUT_FOLDER DATA_ROOT
#include "commands/Registration.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/HeartModelMessages.h"
#include "core/MainThread.h"
#include "core/Registration.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/hardware/Registration.h"
#include "interfaces/Commands.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ECG.h"
#include "interfaces/ECGStorage.h"
#include "interfaces/NotificationKinds.h"
#include "ui/QtDispatcher.h"
#include "ui/heart/AnimatedHeart.h"
#include "ui/main/MainForm.h"
#include "ui/status/StatusBar.h"
#include "usb/DeviceMessages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>

#include <cstdio>

namespace {
void Pump(int AMs) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < AMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void Execute(const std::string& AName, int32_t AValue = -1) {
    auto M = TKordavexFactory::GetInterface<ICommandManager>();
    if (auto C = M->GetCommandByDescription(AName, ckNormal)) {
        if (AValue < 0)
            C->Execute();
        else
            C->Execute(AValue);
    } else {
        std::fprintf(stderr, "no command %s\n", AName.c_str());
    }
}

bool Save(const QImage& AImage, const std::string& AFile) {
    const bool Ok = AImage.save(QString::fromStdString(AFile));
    std::printf("%s%s\n", AFile.c_str(), Ok ? "" : " (not written)");
    return Ok;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER DATA_ROOT\n", argv[0]);
        return 2;
    }
    QApplication App(argc, argv);
    const std::string Out = argv[1];
    TFolders::SetArguments(std::vector<std::string>{std::string("Datapath=") + argv[2]});
    SetMainThreadDispatcher(std::make_shared<TQtDispatcher>());
    RegisterCoreComponents();
    RegisterHeartModelComponents();
    RegisterHardwareComponents();
    RegisterECGComponents();
    RegisterCommandsComponents();
    TKordavexFactory::CreateInterfaces();
    TKordavexFactory::InitializeInterfaceLinks();
    TKordavexFactory::Initialize();
    if (auto M = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>()))
        M->SetLoopPriority(lpNormal);
    int Failed = 0;
    {
        TMainForm Form;
        Form.InitializeInterfaceLinks();
        Form.Initialize();
        Form.SetStartSimulationOnShow(true);
        Form.resize(1280, 720);
        Form.show();
        Pump(500);
        Execute("AVBlockIII");
        Execute("VVIDemo");
        Pump(4500);
        // A shock mark on the paper, as a shock from the box leaves it.
        auto Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        if (auto Container = TKordavexFactory::GetInterface<IECGContainer>(false); Model && Container)
            Model->Synchronize([&] { Container->Pace(KShockPaceEvent, psSoftware, false); });
        Pump(1500);

        // The frozen ECG with both cursors one RR interval apart.
        TECGForm& Ecg = Form.ECGForm();
        Ecg.SetFreeze(true);
        TECGDrawing& Chart = Ecg.Chart();
        const int U = Chart.GetUnitSize();
        Chart.PlaceCursor(true, 4 * U, Chart.GetTraceY0(0, 0));
        Chart.PlaceCursor(false, 4 * U + int(0.8 * 5 * U * Chart.GetSpeed() / 25.0), Chart.GetTraceY0(0, 0));
        Pump(300);
        Failed += !Save(Form.grab().toImage(), Out + "/ecg-frozen-cursors.png");
        Failed += !Save(Ecg.Picture(), Out + "/ecg-saved-picture.png");
        Ecg.SetFreeze(false);

        // The heart of each device type, lit by the running model (every type offered, box or not).
        if (auto C = TKordavexFactory::GetInterface<ICommandManager>()->GetCommandByDescription(
                "OnlyCompatibleDeviceTypes", ckNormal))
            C->SetValue(false, false);
        const struct {
            const char* Name;
            TDeviceTypeEnum Type;
            const char* Command;
        } Types[] = {{"standard", dtStandard, "DeviceTypeStandard"},
                     {"biventricular", dtBiventricular, "DeviceTypeBiventricular"},
                     {"quadripolar", dtQuadripolar, "DeviceTypeQuadripolar"},
                     {"sicd", dtSICD, "DeviceTypeSICD"},
                     {"csp", dtCSP, "DeviceTypeCSP"}};
        for (const auto& T : Types) {
            Execute(T.Command);
            Pump(200);
            // The subcutaneous ICD is hidden unless the settings offer it: its picture alone then.
            if (T.Type == dtSICD && Form.Heart().PictureName() != "SICD") Form.Heart().SetDeviceType(dtSICD);
            Execute("VVIDemo");
            Pump(1500);
            // The moment of a ventricular pace: the stimulated parts in the pace colour.
            const int Before = Form.Heart().DrawCount(83, colStim) + Form.Heart().DrawCount(106, colStim) +
                               Form.Heart().DrawCount(126, colStim);
            QElapsedTimer W;
            W.start();
            while (W.elapsed() < 3000 && Form.Heart().DrawCount(83, colStim) + Form.Heart().DrawCount(106, colStim) +
                                                 Form.Heart().DrawCount(126, colStim) ==
                                             Before)
                QApplication::processEvents(QEventLoop::AllEvents, 2);
            if (Form.Heart().PictureName() != HeartPictureName(T.Type)) {
                std::fprintf(stderr, "%s: the heart shows %s (device type %d)\n", T.Name, Form.Heart().PictureName().c_str(),
                             int(TKordavexFactory::GetInterface<IDeviceType>()->GetValue()));
                ++Failed;
            }
            Failed += !Save(Form.Heart().grab().toImage(), Out + "/heart-" + T.Name + ".png");
        }

        // The status bar in the four hardware states.
        TStatusBarModule& Panels = Form.StatusPanels();
        const TDeviceInfo Info{};
        const auto Device = [&](TDeviceState S) {
            Panels.Update(nkDeviceMessage, std::make_shared<const TDeviceMessage>("virtual", S, false, 0, 0, Info));
        };
        const struct {
            const char* Name;
            TDeviceState State;
            bool Extern;
            uint8_t DHF;
        } States[] = {{"nohw", dsClosed, false, 0}, {"off", dsOpen, false, 0}, {"on", dsOpen, true, 0}, {"dhf", dsOpen, true, 1}};
        for (const auto& S : States) {
            Device(S.State);
            Panels.Update(nkPacemakerChanged, std::make_shared<const TPacemakerMessage>(S.Extern ? "Inter" : "VVI", S.Extern));
            Panels.Update(nkDHFStatusMessage, std::make_shared<const TDHFStatusMessage>(0, S.DHF, 0));
            Pump(100);
            Failed += !Save(Form.statusBar()->grab().toImage(), Out + std::string("/status-") + S.Name + ".png");
        }
        Form.close();
        Form.Finalize();
    }
    if (auto M = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>(false))) {
        M->StopSimulation();
        M->WaitForLoopEnd();
    }
    TKordavexFactory::Finalize();
    TKordavexFactory::FreeInterfaces();
    TKordavexFactory::Clear();
    SetMainThreadDispatcher(nullptr);
    return Failed ? 1 : 0;
}
