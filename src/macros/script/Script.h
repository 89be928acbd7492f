#pragma once
// One script: its source lines, the compiled program, its own registered items (a library
// script registers routines, types, constants, classes and objects) and the parent script
// whose items it can name.
#include "ScriptSymbols.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

struct TProgram;

class TScript {
public:
    TScript();
    ~TScript();
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    void SetLines(std::string AText) { FLines = std::move(AText); }
    const std::string& Lines() const { return FLines; }
    // Drops the source and the compiled program; registered items stay.
    void Clear();

    // True on success; otherwise ErrorMsg and ErrorPos tell what and where.
    bool Compile();
    // Compiles if needed and runs the program on the calling thread. False after a compile or
    // run-time error or a stop; TerminatedByUser tells a stop from an error.
    bool Execute();
    // Any thread: the running program stops before its next statement.
    void Terminate() { FTerminated.store(true, std::memory_order_relaxed); }
    bool IsRunning() const { return FRunning.load(std::memory_order_acquire); }
    bool TerminatedByUser() const { return FTerminatedByUser; }
    const std::string& ErrorMsg() const { return FErrorMsg; }
    // "line:col" of the last error, empty when there is none.
    std::string ErrorPos() const { return FErrorPos.Line > 0 ? FErrorPos.ToString() : std::string(); }
    const TScriptPos& ErrorPosition() const { return FErrorPos; }

    // Names of the parent are visible to this script (the library script of the macros).
    void SetParent(TScript* AParent);
    TScript* Parent() const { return FParent; }

    // Called before each statement with its position.
    std::function<void(const TScriptPos&)> OnRunLine;
    // Statements a run may execute (0: no limit); used by tests and tight runs.
    int64_t MaxSteps = 0;
    int64_t StepsDone() const { return FSteps; }

    // ---- registration (named items of this script)
    // ASyntax: "procedure Name(A: Integer; var B: String = 'x')" or "function ...: Type".
    const TScriptMethod& AddMethod(const std::string& ASyntax, TScriptCallback ACallback,
                                   const std::string& ACategory = {}, const std::string& ADescription = {});
    void AddType(const std::string& AName, TBaseType ABase);
    void AddConst(const std::string& AName, const std::string& ATypeName, const TScriptValue& AValue);
    TScriptClass& AddClass(const std::string& AName, const std::string& AParentName);
    void AddObject(const std::string& AName, std::shared_ptr<TScriptObject> AObject,
                   const std::string& AClassName);
    bool Remove(const std::string& AName);
    size_t Count() const { return FScope.Count(); }
    const TScriptScope& Scope() const { return FScope; }
    // Every registered method, for syntax help.
    std::vector<const TScriptMethod*> Methods() const;
    const TScriptClass* FindClass(const std::string& AName) const;

private:
    std::string FLines;
    std::unique_ptr<TProgram> FProgram;
    TScriptScope FScope;
    TScript* FParent = nullptr;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FRunning{false};
    bool FTerminatedByUser = false;
    std::string FErrorMsg;
    TScriptPos FErrorPos;
    int64_t FSteps = 0;
    std::vector<std::unique_ptr<TScriptMethod>> FMethods;
    std::vector<std::unique_ptr<TScriptClass>> FClasses;
    std::vector<TScriptTypePtr> FClassTypes;

    TScriptTypePtr LookupType(const std::string& AName) const;
};
