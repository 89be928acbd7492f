/*
 * Each test gets a fresh component registry holding the core, heart model, hardware, ECG and
 * command components, a temporary data folder and the Qt main-thread dispatcher. A subclass adds
 * components by overriding Register, which runs after the built-in registrations and before the
 * interfaces are created and linked. TearDown undoes it in order: it drops the manager, stops the
 * heart loop and waits for it, then drains pending events. Only then are the registry, the
 * dispatcher and the folder removed.
 */
#pragma once
// The engine, the ECG components and the commands in the registry, a private data root and the
// window toolkit's main-thread dispatcher: what the desktop's windows meet in the program.
#include "UITestSupport.h"
#include "commands/CommandManager.h"
#include "commands/Registration.h"
#include "core/Folders.h"
#include "core/MainThread.h"
#include "core/Registration.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/hardware/Registration.h"
#include "ui/QtDispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

class DesktopFixture : public ::testing::Test {
protected:
    std::filesystem::path DataRoot;
    std::shared_ptr<ICommandManager> Manager;

    // Extra registrations before the components are made.
    virtual void Register() {}

    void SetUp() override {
        TestApp();
        // The process id keeps concurrent test processes apart, and remove_all first clears what
        // an earlier run of this process left behind.
        DataRoot = std::filesystem::temp_directory_path() / ("kx-desk-" + std::to_string(::getpid()));
        std::filesystem::remove_all(DataRoot);
        std::filesystem::create_directories(DataRoot);
        TFolders::SetArguments(std::vector<std::string>{"Datapath=" + DataRoot.string()});
        SetMainThreadDispatcher(std::make_shared<TQtDispatcher>());
        TKordavexFactory::Clear();
        RegisterCoreComponents();
        RegisterHeartModelComponents();
        RegisterHardwareComponents();
        RegisterECGComponents();
        RegisterCommandsComponents();
        // Register must come before CreateInterfaces, or a subclass's components would not be made
        // with the rest.
        Register();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Manager = TKordavexFactory::GetInterface<ICommandManager>();
        if (auto M = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>()))
            M->SetLoopPriority(lpNormal);
    }

    void TearDown() override {
        Manager.reset();
        // The loop is stopped and awaited before Finalize, so its thread never runs against
        // components being finalised.
        if (auto M = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>(false))) {
            M->StopSimulation();
            M->WaitForLoopEnd();
        }
        // Observer calls queued through the Qt dispatcher are delivered here, while the components
        // they reach still exist.
        QCoreApplication::processEvents();
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        SetMainThreadDispatcher(nullptr);
        TFolders::ResetArguments();
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code Ignore;
        std::filesystem::remove_all(DataRoot, Ignore);
    }

    void StartSimulation() {
        auto Model = TKordavexFactory::GetInterface<IHeartModel>();
        if (auto R = std::dynamic_pointer_cast<IReset>(Model)) R->Reset();
        Model->StartSimulation();
    }
    void Execute(const std::string& AName) {
        auto Cmd = Manager->GetCommandByDescription(AName, ckNormal);
        ASSERT_TRUE(Cmd) << AName;
        Cmd->Execute();
    }
};
