// Pictures of the macro window for review (scripts/screenshots.sh): one while a macro runs (the
// executing line marked, its messages below), one after recording two rate changes.
//
//   kx-macro-shots OUTPUT_FOLDER Datapath=FOLDER [NAME_SUFFIX]
#include "commands/Registration.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/MainThread.h"
#include "core/Registration.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "interfaces/Commands.h"
#include "macros/Registration.h"
#include "ui/QtDispatcher.h"
#include "ui/macro/MacroEditor.h"
#include "ui/macro/MacroForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <iostream>

namespace {

// Runs the Qt event loop for AMs milliseconds of wall time, handing each processEvents call at
// most 10 ms. Queued repaints, timers and main-thread callbacks then get handled while main()
// waits in place.
void Pump(int AMs) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < AMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Renders the window into a pixmap and writes it to AFile. The name is printed either way, with
// "(not written)" on failure. The result is returned so callers can fold it into Ok.
bool Save(QWidget& AWindow, const QString& AFile) {
    const bool Ok = AWindow.grab().save(AFile);
    std::cout << AFile.toStdString() << (Ok ? "" : " (not written)") << std::endl;
    return Ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    // This runs after QApplication has built its argument list, so the checked argc no longer
    // includes options that Qt removed.
    if (argc < 3) {
        std::cerr << "usage: kx-macro-shots OUTPUT_FOLDER Datapath=FOLDER" << std::endl;
        return 2;
    }
    const QString Out = QString::fromLocal8Bit(argv[1]);
    // The optional third argument goes right before ".png" in both picture names. For example,
    // "-dark" gives "macro-running-dark.png".
    const QString Suffix = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    // Only the Datapath argument is handed to TFolders; the output folder and suffix stay here.
    TFolders::SetArguments(std::vector<std::string>{argv[2]});
    auto Dispatcher = std::make_shared<TQtDispatcher>();
    SetMainThreadDispatcher(Dispatcher);
    RegisterCoreComponents();
    RegisterHeartModelComponents();
    RegisterECGComponents();
    RegisterCommandsComponents();
    RegisterMacroComponents();
    // These three calls set up the components in order. At the end they are undone by Finalize and
    // FreeInterfaces, after the simulation has stopped.
    TKordavexFactory::CreateInterfaces();
    TKordavexFactory::InitializeInterfaceLinks();
    TKordavexFactory::Initialize();
    auto Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
    Model->SetLoopPriority(lpNormal);
    Model->StartSimulation();
    bool Ok = true;
    {
        // The form lives in its own block, so it is destroyed before the simulation stops and the
        // factory is finalized.
        TMacroForm Form;
        Form.InitializeInterfaceLinks();
        Form.Initialize();
        Form.resize(760, 520);
        Form.ShowMacroForm();
        Form.Editor().setText(QStringLiteral("// Rate steps with messages\n"
                                             "var\n"
                                             "  Rate: Integer;\n"
                                             "begin\n"
                                             "  Reset;\n"
                                             "  Message('Sinus rhythm, rate steps of 10/min');\n"
                                             "  for Rate := 6 to 9 do begin\n"
                                             "    Set_SinusRate(Rate * 10);\n"
                                             "    Message('Sinus rate ' + IntToStr(Rate * 10) + '/min');\n"
                                             "    Wait(400);\n"
                                             "  end;\n"
                                             "  AVBlockIII;\n"
                                             "  Message('AV block III');\n"
                                             "  Wait(10000);\n"
                                             "end."));
        Form.Editor().setModified(false);
        // The picture is taken from the window's own event loop while the macro runs.
        QTimer::singleShot(2200, &Form, [&]() {
            // Save is written first in the && so both pictures are attempted even after an earlier
            // failure. StopMacro then ends the run, so RunMacro below can return.
            Ok = Save(Form, Out + QStringLiteral("/macro-running") + Suffix + QStringLiteral(".png")) && Ok;
            Form.StopMacro();
        });
        // Everything after this line runs only once the run ends, which here happens through the
        // timer's StopMacro.
        Form.RunMacro();

        // NewMacro's question gets this answer without a dialog, so the tool never waits for a
        // click.
        Form.SetAsk([](const QString&) { return int(QMessageBox::No); }); // the example is not kept
        Form.NewMacro();
        // The first click starts recording; the matching click further down stops it before the
        // form is finalized.
        Form.RecordBox()->click();
        auto Commands = TKordavexFactory::GetInterface<ICommandManager>();
        for (int Rate : {80, 95}) {
            Commands->GetCommandByDescription("SinusRate", ckNormal)->SetValue(int32_t(Rate), false);
            // 1.6 s of event processing after each change lets the recorder add its line before
            // the next change.
            Pump(1600);
        }
        Commands->ExecuteCommand(406, ckNormal); // AV block III
        // A short pump so the last recorded line is painted before the grab.
        Pump(300);
        Ok = Save(Form, Out + QStringLiteral("/macro-recording") + Suffix + QStringLiteral(".png")) && Ok;
        Form.RecordBox()->click();
        // The recorded text is marked unmodified before finalizing.
        Form.Editor().setModified(false);
        // Teardown runs in the reverse order of the form's setup.
        Form.Finalize();
        Form.FinalizeInterfaceLinks();
    }
    Model->StopSimulation();
    // The simulation loop must have ended before the model reference is dropped and the factory is
    // finalized.
    Model->WaitForLoopEnd();
    Model.reset();
    TKordavexFactory::Finalize();
    TKordavexFactory::FreeInterfaces();
    // The dispatcher is cleared last, after every component has been freed.
    SetMainThreadDispatcher(nullptr);
    // 0 means both pictures were written, 1 means at least one save failed, and 2 (above) means a
    // usage error.
    return Ok ? 0 : 1;
}
