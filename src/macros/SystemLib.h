#pragma once
// The system library of the macros: basic types and the Variant type codes, conversions,
// Format, string and math routines, Inc/Dec, Random, and a small file API confined to the
// user-files folder.
#include "MacroModule.h"
#include "core/Random.h"

#include <cstdio>
#include <map>
#include <string>

class TKordavexMacrosSystemLib final : public TKordavexMacrosRTTIModule {
public:
    // AUserFilesFolder: where FileOpen/FileDelete work; empty means the program's user-files
    // folder (asked for at each call, so a changed data root is followed).
    explicit TKordavexMacrosSystemLib(TScript& AScript, std::string AUserFilesFolder = {});
    ~TKordavexMacrosSystemLib() override;

    // Closes every file the macro left open.
    void AfterExecution() override;
    // Seeds the macro's random numbers from the program's seed: the same seed, the same run.
    void BeforeExecution() override;
    size_t OpenFileCount() const { return FFiles.size(); }

    // Full path of a user file; raises "Not allowed character in filename: " + the first bad
    // character, and refuses a path that does not resolve inside the folder.
    std::string UserFilePath(const std::string& AName) const;

private:
    std::string FUserFilesFolder;
    // Open files by handle (the stream's descriptor).
    std::map<int, FILE*> FFiles;
    // The macro's own random source (the model's belongs to the heart loop), seeded from the
    // program's seed at every start and by Randomize.
    TRandom FRandom;
    uint64_t FRandomizeCount = 0;
    void SeedRandom();

    void RegisterConversions();
    void RegisterStrings();
    void RegisterMath();
    void RegisterOther();
    void RegisterFiles();
    FILE* FileOf(const TScriptValue& AHandle) const;
};
