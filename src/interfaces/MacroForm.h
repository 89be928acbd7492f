#pragma once
// The macro window as the main window and the user buttons use it: the Macro menu's operations,
// the close query and running a macro file. Main thread only.
#include "Types.h"

#include <string>

struct IMacroForm {
    virtual ~IMacroForm() = default;
    // False when the user cancelled saving an edited macro (the caller then stays open).
    virtual bool CloseQuery() = 0;
    virtual void NewMacro() = 0;
    // The open dialog; true when a file was loaded.
    virtual bool OpenMacro() = 0;
    // Loads AFileName as the window's macro (after the query save); false when it was not
    // loaded (cancelled, missing, refused), with the reason in AError (empty for a silent no).
    virtual bool OpenMacroFile(const std::string& AFileName, std::string& AError) = 0;
    // Entry AIdx of the recent macro list; nothing happens when the file is gone.
    virtual void OpenRecentMacro(int AIdx) = 0;
    virtual bool SaveMacro() = 0;
    virtual bool SaveMacroAs() = 0;
    virtual void RunMacro() = 0;
    virtual void StepMacro() = 0;
    virtual void PauseMacro() = 0;
    virtual void StopMacro() = 0;
    virtual void ShowMacroForm() = 0;
    virtual void HideMacroForm() = 0;
    // The window's view of the macro's state (msStarted, msStep, msPaused or msStopped).
    virtual TMacroStates MacroState() const = 0;
    // A user button's macro: loads AFileName and runs it once any running macro has stopped.
    // False with the reason when the file cannot be loaded.
    virtual bool RunMacroFile(const std::string& AFileName, std::string& AError) = 0;
};
