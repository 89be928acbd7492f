#include "MainRoutine.h"

#include "Arguments.h"
#include "BoxSetup.h"
#include "CrashHandler.h"
#include "Headless.h"
#include "InstanceGuard.h"
#include "RecordTools.h"
#include "StopSignals.h"
#include "UserDataSetup.h"
#include "commands/Registration.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/Registration.h"
#include "ecg/Registration.h"
#include "heartmodel/Registration.h"
#include "heartmodel/hardware/Registration.h"
#include "macros/Registration.h"
#include "usb/Registration.h"

#include <filesystem>
#include <iostream>

namespace {

std::string FolderText(const std::string& AFolder, const char* AReason) {
    return "Kordavex III cannot be started because the folder\r\n" + AFolder + "\r\n" + AReason +
           "\r\nPlease restart the setup and adjust the User Data Directory!";
}

// Without a window a box is its text on stderr.
void ShowMessage(const std::string& AText) {
    std::string S;
    for (char C : AText)
        if (C != '\r') S += C;
    std::cerr << S << std::endl;
}

} // namespace

std::string AlreadyRunningText() {
    return "Kordavex III is already running";
}
std::string FolderMissingText(const std::string& AFolder) {
    return FolderText(AFolder, "does not exist.");
}
std::string FolderNotWritableText(const std::string& AFolder) {
    return FolderText(AFolder, "is not writable.");
}

void RegisterSimulationComponents(bool ABox) {
    RegisterHeartModelComponents();
    RegisterHardwareComponents();
    RegisterCommandsComponents();
    RegisterECGComponents();
    RegisterMacroComponents();
    if (ABox) {
        RegisterUSBComponents();
        RegisterBoxDeviceComponents();
    }
}

int KordavexMain(int argc, const char* const* argv, TFrontEnd* AFrontEnd) {
    // First of all: a logout or Ctrl-C from now on ends the run cleanly instead of killing it.
    InstallStopSignals();
    std::vector<std::string> Args;
    for (int I = 1; I < argc; ++I)
        Args.emplace_back(argv[I]);
    TArguments Options;
    try {
        Options = ParseArguments(Args);
    } catch (const EArgumentError& E) {
        std::cerr << E.what() << "\n\n" << UsageText();
        return ecUsage;
    }
    if (Options.Help) {
        std::cout << UsageText();
        return ecOk;
    }
    if (Options.Version) {
        std::cout << VersionText();
        return ecOk;
    }
    // Offline tools: no model, no user data folder, no instance lock.
    if (Options.RecInfo) return RunRecordInfo(*Options.RecInfo, std::cout, std::cerr);
    if (Options.Export) return RunRecordExport(*Options.Export, *Options.ExportTo, std::cout, std::cerr);
    // Read before anything asks for a folder.
    TFolders::SetArguments(Args);

    // The installer's step: only the user data folder itself.
    if (Options.CreateUserFolder) {
        const std::string Folder = TFolders::UserDataFolder();
        if (!CreateUserDataFolder(Folder)) {
            std::cerr << "Cannot create the folder " << Folder << std::endl;
            return ecError;
        }
        std::cout << Folder << std::endl;
        return ecOk;
    }
    if (!Options.Headless && !AFrontEnd) {
        std::cerr << "This build has no desktop window: start it with --headless.\n\n" << UsageText();
        return ecUsage;
    }
    TFrontEnd* FrontEnd = Options.Headless ? nullptr : AFrontEnd;
    if (FrontEnd) {
        std::string Error;
        if (!FrontEnd->Open(Error)) {
            std::cerr << Error << "\n\n" << UsageText();
            return ecUsage;
        }
    }
    auto Message = [&](const std::string& AText) {
        if (FrontEnd)
            FrontEnd->ShowMessage(AText);
        else
            ShowMessage(AText);
    };

    RegisterCoreComponents();
    RegisterSimulationComponents(BoxWanted(Options));

    // 1. Crash reports. The folder is not created here: a missing user data folder must stop
    // the start below, not be made silently.
    InstallCrashHandler(TFolders::CrashReportFile(false));

    // 3. One instance per user, whatever the session's environment says.
    TInstanceGuard UserGuard;
    if (UserGuard.AlreadyRunning(TInstanceGuard::UserLockFile())) {
        Message(AlreadyRunningText());
        return ecAlreadyRunning;
    }

    // 4., 5. The user data folder.
    const std::string UserData = TFolders::UserDataFolder();
    std::error_code Ec;
    // An installed package has no per-user set-up: at the default data root the first start
    // plays that part. A root chosen by Datapath or the system settings must already exist (a
    // typing error or an unmounted share must not quietly start an empty folder).
    if (!std::filesystem::is_directory(UserData, Ec) && TFolders::IsDefaultDataRoot())
        CreateUserDataFolder(UserData);
    if (!std::filesystem::is_directory(UserData, Ec)) {
        Message(FolderMissingText(UserData));
        return ecFolderMissing;
    }
    if (!TFolders::IsFolderWritable(UserData)) {
        Message(FolderNotWritableText(UserData));
        return ecFolderNotWritable;
    }
    // And one per data folder: two instances must never write one journal, even where the
    // user's lock cannot be had (or two users share a folder).
    TInstanceGuard DataGuard;
    if (DataGuard.AlreadyRunning(TInstanceGuard::DataLockFile(UserData))) {
        Message(AlreadyRunningText());
        return ecAlreadyRunning;
    }

    try {
        if (FrontEnd) return FrontEnd->Run(Options);
        return THeadlessRun(Options).Run();
    } catch (const EArgumentError& E) {
        // Found before the run started (an unknown command name or a bad value).
        std::cerr << E.what() << std::endl;
        return ecUsage;
    } catch (const std::exception& E) {
        std::cerr << "Kordavex III stopped after an error: " << E.what() << std::endl;
        return ecError;
    }
}
