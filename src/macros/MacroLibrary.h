#pragma once
// The library script: the parent scope of the user's macro, holding the system, command and
// tools libraries (created in that order; the tools library is the last).
#include "CommandLib.h"
#include "SystemLib.h"
#include "ToolsLib.h"

#include <memory>
#include <vector>

class TLibrary {
public:
    explicit TLibrary(std::string AUserFilesFolder = {});
    ~TLibrary();

    TScript& Script() { return FScript; }
    const TScript& Script() const { return FScript; }
    TKordavexMacrosSystemLib& SystemLib() { return *FSystemLib; }
    TKordavexLib& CommandLib() { return *FCommandLib; }
    TKordavexMacrosToolsLib& ToolsLib() { return *FToolsLib; }

    void SetOnNotify(const TOnNotify& AOnNotify);
    void SetPause(bool AValue);
    void SetTerminated(bool AValue);

    void BeforeExecution();
    void AfterExecution();
    void CallWait(int ATimeToWait) { FToolsLib->CallWait(ATimeToWait); }
    void InitializeInterfaceLinks();
    void Initialize();
    void Finalize();
    void FinalizeInterfaceLinks();

private:
    TScript FScript;
    TKordavexMacrosSystemLib* FSystemLib;
    TKordavexLib* FCommandLib;
    TKordavexMacrosToolsLib* FToolsLib;
    std::vector<std::unique_ptr<TKordavexMacrosRTTIModule>> FList;
};
