// Pictures of every dialog of the form registry for review, filled from a running model: the
// heart loop runs (the demo pacemaker paces VVI over AV block III) while each dialog is filled and
// drawn at its natural size into OUTFOLDER/dialog-<title>.png.
// Usage: kx-dialog-shots OUTFOLDER DATAFOLDER (run with QT_QPA_PLATFORM=offscreen or on a display)
#include "commands/HeartIni.h"
#include "commands/Registration.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/MainThread.h"
#include "core/Registration.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/hardware/Registration.h"
#include "macros/Registration.h"
#include "ui/DialogIds.h"
#include "ui/QtDispatcher.h"
#include "ui/dialogs/ParameterDialogs.h"
#include "ui/dialogs/SettingsDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <filesystem>
#include <iostream>

namespace {

// Runs the event loop for at least AMs milliseconds of wall time, in slices of at most 10 ms each.
// This lets queued paint events and the dispatcher's work from the running model reach the widgets
// before they are grabbed.
void Pump(int AMs) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < AMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The interface links and Prepare come before show. A dialog whose Prepare fails is never shown or
// saved, and it counts as a failure. The file name is the window title with its spaces removed, so
// two dialogs with the same title write the same file and the later one replaces it. The path and
// the final pixel size are printed for each dialog.
bool Shoot(TBaseDialog& ADialog, const std::filesystem::path& AFolder) {
    ADialog.InitializeInterfaceLinks();
    if (!ADialog.Prepare()) return false;
    ADialog.show();
    // Resizing after show makes the grab use the dialog's natural size hint rather than whatever
    // size it had before.
    ADialog.resize(ADialog.sizeHint());
    Pump(100);
    QString Name = ADialog.windowTitle();
    Name.remove(QLatin1Char(' '));
    const std::string File = (AFolder / ("dialog-" + Name.toStdString() + ".png")).string();
    const bool Ok = ADialog.grab().save(QString::fromStdString(File));
    std::cout << File << " " << ADialog.width() << "x" << ADialog.height() << "\n";
    ADialog.hide();
    return Ok;
}

} // namespace

// The arguments are checked before QApplication is built. Setup order matters: dispatcher, data
// folder, ini slot, component registration, then the factory's create, link and initialize steps.
// Only after that can the model and command manager be fetched. Teardown runs in reverse.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kx-dialog-shots OUTFOLDER DATAFOLDER\n";
        return 2;
    }
    QApplication App(argc, argv);
    SetMainThreadDispatcher(std::make_shared<TQtDispatcher>());
    const std::filesystem::path Out = argv[1];
    std::filesystem::create_directories(Out);
    // The data folder reaches TFolders as a "Datapath=" argument, in the same form as a
    // command-line setting.
    TFolders::SetArguments(std::vector<std::string>{std::string("Datapath=") + argv[2]});
    THeartIni Ini(std::filesystem::path(argv[2]) / "KordavexIII.ini");
    // Ini is a local, so the slot is cleared again before main returns and never points at a
    // destroyed object.
    HeartIniSlot() = &Ini;
    RegisterCoreComponents();
    RegisterHeartModelComponents();
    RegisterHardwareComponents();
    RegisterECGComponents();
    RegisterCommandsComponents();
    RegisterSettingsComponents();
    RegisterMacroComponents();
    TKordavexFactory::CreateInterfaces();
    TKordavexFactory::InitializeInterfaceLinks();
    TKordavexFactory::Initialize();
    // The model is cast to its concrete type because its loop control methods are used here and at
    // shutdown.
    auto Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
    auto Manager = TKordavexFactory::GetInterface<ICommandManager>();
    Model->SetLoopPriority(lpNormal);
    Model->StartSimulation();
    Manager->ExecuteCommand(406, ckNormal); // AV block III
    Manager->ExecuteCommand(515, ckNormal); // the demo pacemaker, VVI
    // About 1.5 s of processed events let the model run, so the dialogs are filled from live
    // values.
    Pump(1500);
    int Failed = 0;
    for (const TDialogDescription& D : ParameterDialogTable()) {
        // Each interface dialog on a device type it serves.
        auto Type = Manager->GetCommandByDescription("DeviceType", ckNormal);
        // The device type is set before each dialog is created: the CSP parameters dialog gets
        // dtCSP, the left ventricle setup gets dtQuadripolar, and every other dialog gets
        // dtBiventricular.
        Type->SetValue(int32_t(D.Dialog == dlgCSPParameters        ? dtCSP
                               : D.Dialog == dlgLeftVentricleSetup ? dtQuadripolar
                                                                   : dtBiventricular),
                       false);
        auto Dialog = CreateParameterDialog(D, nullptr);
        if (!Shoot(*Dialog, Out)) ++Failed;
    }
    TSettingsDialog Settings(nullptr);
    TECGColorsDialog Colors(nullptr);
    TUserButtonsDialog Buttons(nullptr);
    for (TBaseDialog* D : {static_cast<TBaseDialog*>(&Settings), static_cast<TBaseDialog*>(&Colors),
                           static_cast<TBaseDialog*>(&Buttons)})
        if (!Shoot(*D, Out)) ++Failed;
    // The loop is stopped and waited for before Finalize, so it never runs against components that
    // are being torn down.
    Model->StopSimulation();
    Model->WaitForLoopEnd();
    TKordavexFactory::Finalize();
    TKordavexFactory::FreeInterfaces();
    HeartIniSlot() = nullptr;
    return Failed == 0 ? 0 : 1;
}
