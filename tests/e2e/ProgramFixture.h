#pragma once
// A whole-program test with its own machine: a temporary folder with the user data folder made,
// and the environment pointed at it.
#include "../core/TempFolder.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

class TProgramFixture : public ::testing::Test {
protected:
    TTempFolder Temp;
    TProgram Program{Temp.Path()};
    std::string Data = Temp / "data";

    void SetUp() override {
        std::filesystem::create_directories(Data + "/KordavexIII");
        Program.Env = OwnMachineEnv(Temp.Path());
    }
};
