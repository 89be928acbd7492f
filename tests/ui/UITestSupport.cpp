/*
 * Builds the environment for UI tests: one QApplication per process, on the offscreen platform
 * unless the environment picks another. StartEngine sets up a fresh registry over a private
 * temporary data root, and StopEngine tears it down in reverse order. Helpers fill ECG storage,
 * pump the Qt event loop until a condition holds, read back the journal's files and scan an image
 * column for a colour. JournalText queries the registry, so it needs StartEngine to have run
 * first.
 */
#include "UITestSupport.h"

#include "commands/Registration.h"
#include "core/BasisJournal.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/Registration.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

// Argc and Argv are static because QApplication keeps referring to them while it lives. App is
// created on the first call and never deleted, so every call returns the same instance.
QApplication& TestApp() {
    // The suite's environment says so too; this keeps a hand-run binary off the display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int Argc = 1;
    static char Name[] = "ui_tests";
    static char* Argv[] = {Name, nullptr};
    static QApplication* App = new QApplication(Argc, Argv);
    return *App;
}

std::filesystem::path StartEngine(const std::string& AName, const std::function<void()>& ARegisterMore) {
    // The pid suffix keeps concurrent test processes apart; remove_all clears leftovers from an
    // earlier run that had the same name and pid.
    const auto DataRoot = std::filesystem::temp_directory_path() / (AName + std::to_string(::getpid()));
    std::filesystem::remove_all(DataRoot);
    std::filesystem::create_directories(DataRoot);
    TFolders::SetArguments(std::vector<std::string>{"Datapath=" + DataRoot.string()});
    // The registry is cleared, the standard components are registered, and ARegisterMore runs last
    // so it can add to them; only then are interfaces created, linked and initialised.
    TKordavexFactory::Clear();
    RegisterCoreComponents();
    RegisterHeartModelComponents();
    RegisterECGComponents();
    RegisterCommandsComponents();
    if (ARegisterMore) ARegisterMore();
    TKordavexFactory::CreateInterfaces();
    TKordavexFactory::InitializeInterfaceLinks();
    TKordavexFactory::Initialize();
    if (auto M = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>()))
        M->SetLoopPriority(lpNormal);
    return DataRoot;
}

void StopEngine(const std::filesystem::path& ADataRoot) {
    // The heart loop is stopped and waited for before Finalize, so it no longer runs while
    // components are finalised. The error code keeps a failed folder removal from throwing.
    if (auto M = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>(false))) {
        M->StopSimulation();
        M->WaitForLoopEnd();
    }
    TKordavexFactory::Finalize();
    TKordavexFactory::FreeInterfaces();
    TKordavexFactory::Clear();
    TFolders::ResetArguments();
    std::error_code Ignore;
    std::filesystem::remove_all(ADataRoot, Ignore);
}

void FillStorage(IECGStorage& AStorage, TKordavexTime AFrom, TKordavexTime ATo,
                 const std::function<void(TECGNewValues&)>& AFill) {
    // Both ends are included: AFrom 0 and ATo 999 store 1000 records.
    for (TKordavexTime T = AFrom; T <= ATo; ++T) {
        TECGNewValues R;
        R.SimulationTime = T;
        AFill(R);
        AStorage.PutECG(R);
    }
}

// The condition is checked before each pump, so one that already holds returns true without
// processing events. Each pump runs for up to 5 ms. After the timeout it returns false without a
// last check.
bool PumpUntil(const std::function<bool()>& ACondition, int AMs) {
    QElapsedTimer T;
    T.start();
    while (!ACondition()) {
        if (T.elapsed() > AMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::string JournalText() {
    auto J = std::dynamic_pointer_cast<TBasisJournal>(TKordavexFactory::GetInterface<IJournal>());
    // Flushing first writes buffered entries to disk. The files are then joined in the order the
    // directory listing yields them.
    EXPECT_TRUE(J && J->Flush());
    std::string All;
    for (const auto& E : std::filesystem::directory_iterator(TFolders::JournalsFolder())) {
        if (!E.path().filename().string().starts_with("J")) continue;
        std::ifstream In(E.path(), std::ios::binary);
        All.append(std::istreambuf_iterator<char>(In), {});
    }
    return All;
}

std::vector<int> RowsWithColor(const QImage& AImage, int AX, TFColor AColor) {
    std::vector<int> Rows;
    // PixelIs returns false outside the image, so an AX outside it gives an empty vector.
    for (int Y = 0; Y < AImage.height(); ++Y)
        if (PixelIs(AImage, AX, Y, AColor)) Rows.push_back(Y);
    return Rows;
}

// Qt is not built with the thread sanitizer: its own locks (the posted-event queue) and reference
// counts are invisible to it, so memory calls made inside Qt look unsynchronised. Our code stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\n";
}
