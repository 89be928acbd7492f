/*
 * Runs a source text in a fresh user script that inherits every routine of the library script, and
 * reports success, the collected Print output, and the error text and position. Run clears the
 * collected output and the script before each source, so one fixture can run several sources in
 * turn. The system library's AfterExecution is called after each Execute, whether it failed or
 * not.
 */
#pragma once
// A library script with the system library and a Print routine that collects lines, and a
// user script whose parent it is.
#include "macros/SystemLib.h"
#include "macros/script/Script.h"

#include <gtest/gtest.h>

#include <string>

struct TScriptRun {
    bool Ok = false;
    std::string Output;
    std::string Error;
    std::string Pos;
};

class TScriptFixture {
public:
    explicit TScriptFixture(std::string AUserFiles = {}) : FSystem(FLibrary, std::move(AUserFiles)) {
        FLibrary.AddMethod("procedure Print(S: Variant)", [this](TScriptCall& C) {
            FOutput += C.Args[0].AsString() + "\n";
            return TScriptValue();
        });
        FScript.SetParent(&FLibrary);
    }

    TScriptRun Run(const std::string& ASource, int64_t AMaxSteps = 1'000'000) {
        FOutput.clear();
        FScript.Clear();
        FScript.SetLines(ASource);
        FScript.MaxSteps = AMaxSteps;
        TScriptRun R;
        R.Ok = FScript.Execute();
        // Runs after every Execute, failed or not; the file tests rely on it to close the files a
        // script left open.
        FSystem.AfterExecution();
        R.Output = FOutput;
        R.Error = FScript.ErrorMsg();
        R.Pos = FScript.ErrorPos();
        return R;
    }

    TScript& Script() { return FScript; }
    TKordavexMacrosSystemLib& System() { return FSystem; }

private:
    // Declared before FSystem, so it is constructed before the constructor's initializer list
    // hands it to FSystem; reordering the members would pass an unconstructed script.
    TScript FLibrary;
    TKordavexMacrosSystemLib FSystem;
    TScript FScript;
    std::string FOutput;
};
