#pragma once
// Runs a compiled TProgram: a display of frames (one per static nesting level), the per-statement
// hook, termination, a call-depth limit and an optional statement budget.
#include "ScriptAst.h"

#include <atomic>
#include <functional>

// Raised by a stop request or an exhausted statement budget: never caught by try/except.
class EScriptTerminated : public EScriptError {
public:
    using EScriptError::EScriptError;
};

class TExecutor {
public:
    TExecutor(const TProgram& AProgram, const std::atomic<bool>& ATerminated);

    // Runs the program body; raises EScriptError (with position) or EScriptTerminated.
    void Run();

    std::function<void(const TScriptPos&)> OnRunLine;
    int64_t MaxSteps = 0; // 0: no budget
    int MaxCallDepth = 400;
    int64_t Steps() const { return FSteps; }

    // ---- used by the tree nodes
    TFlow RunStatement(const TStmt& S) {
        if (S.ReportsLine()) BeforeStatement(S.Pos);
        return S.Exec(*this);
    }
    TScriptValue* Slot(int ALevel, int AIndex) { return &FDisplay[size_t(ALevel)][AIndex]; }
    TScriptValue CallRoutine(const TRoutine& ARoutine, const std::vector<TExprPtr>& AArgs, TScriptPos APos);
    std::vector<std::string> Handling; // messages of the exceptions being handled (innermost last)

private:
    const TProgram& FProgram;
    const std::atomic<bool>& FTerminated;
    std::vector<TScriptValue> FGlobals;
    std::vector<TScriptValue*> FDisplay;
    int64_t FSteps = 0;
    int FDepth = 0;

    void BeforeStatement(const TScriptPos& APos);
};

// Adds APos to an error raised without one.
[[noreturn]] void RethrowAt(const TScriptPos& APos);
