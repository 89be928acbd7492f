#pragma once
// The syntax tree of a compiled macro. Names are resolved while parsing: variables become
// (level, slot) pairs, calls point at their routine or library method. Eval/Exec live in
// ScriptEvaluator.cpp.
#include "ScriptSymbols.h"

#include <memory>
#include <vector>

class TExecutor;

struct TExpr {
    TScriptPos Pos;
    TScriptTypePtr Type = TScriptType::Basic(btVariant); // static type where known
    virtual ~TExpr() = default;
    virtual TScriptValue Eval(TExecutor& E) const = 0;
    // The storage this expression names (variables, array elements); null otherwise. AKeep
    // receives the array holding an element, so that a var parameter keeps it alive.
    virtual TScriptValue* Address(TExecutor&, std::shared_ptr<TScriptArray>* = nullptr) const {
        return nullptr;
    }
    virtual bool IsVariable() const { return false; }
};
using TExprPtr = std::unique_ptr<TExpr>;

struct TConstExpr final : TExpr {
    TScriptValue Value;
    TScriptValue Eval(TExecutor& E) const override;
};

struct TVarExpr final : TExpr {
    int Level = 0;
    int Index = 0;
    bool ByRef = false;
    TScriptValue Eval(TExecutor& E) const override;
    TScriptValue* Address(TExecutor& E, std::shared_ptr<TScriptArray>* AKeep = nullptr) const override;
    bool IsVariable() const override { return true; }
};

struct TUnaryExpr final : TExpr {
    TScriptOperator Op = opNeg;
    TExprPtr Operand;
    TScriptValue Eval(TExecutor& E) const override;
};

struct TBinaryExpr final : TExpr {
    TScriptOperator Op = opAdd;
    TExprPtr Left, Right;
    TScriptValue Eval(TExecutor& E) const override;
};

// a op b op c ...: a left-associative chain of one precedence level ('+', '-', 'or', 'xor' or
// '*', '/', 'div', 'mod', 'and', 'shl', 'shr'), kept flat so that a chain of any length is
// evaluated and freed without recursion. Each link applies its operator to the value so far.
struct TChainExpr final : TExpr {
    struct TLink {
        TScriptOperator Op;
        TExprPtr Operand;
        TScriptPos Pos;
    };
    TExprPtr First;
    std::vector<TLink> Rest;
    TScriptValue Eval(TExecutor& E) const override;
};

// s[i] (a Char of a string, 1-based) or a[i] (an array element).
struct TIndexExpr final : TExpr {
    TExprPtr Base, Index;
    TScriptValue Eval(TExecutor& E) const override;
    TScriptValue* Address(TExecutor& E, std::shared_ptr<TScriptArray>* AKeep = nullptr) const override;
    bool IsVariable() const override { return Base->IsVariable(); }
};

// [a, b, c..d]: a set for 'in', an array value elsewhere (without ranges).
struct TSetExpr final : TExpr {
    std::vector<std::pair<TExprPtr, TExprPtr>> Items; // second is the range end or empty
    TScriptValue Eval(TExecutor& E) const override;
    bool Contains(TExecutor& E, const TScriptValue& AValue) const;
};

struct TInExpr final : TExpr {
    TExprPtr Value;
    TExprPtr Set; // a TSetExpr or any array-valued expression
    TScriptValue Eval(TExecutor& E) const override;
};

struct TCallExpr final : TExpr {
    const TRoutine* Routine = nullptr;
    std::vector<TExprPtr> Args; // one per parameter, defaults filled in
    TScriptValue Eval(TExecutor& E) const override;
};

struct TMethodCallExpr final : TExpr {
    const TScriptMethod* Method = nullptr;
    TExprPtr Instance; // empty for a plain library routine
    std::vector<TExprPtr> Args;
    TScriptValue Eval(TExecutor& E) const override;
};

struct TPropertyExpr final : TExpr {
    const TScriptProperty* Property = nullptr;
    TExprPtr Instance;
    TScriptValue Eval(TExecutor& E) const override;
    void Assign(TExecutor& E, const TScriptValue& AValue) const;
};

struct TCastExpr final : TExpr {
    TExprPtr Operand;
    TScriptValue Eval(TExecutor& E) const override;
};

struct TBuiltinExpr final : TExpr {
    TBuiltin Builtin = biLow;
    TExprPtr Arg;
    TScriptValue Eval(TExecutor& E) const override;
};

enum TFlow : uint8_t { flNormal, flBreak, flContinue, flExit };

struct TStmt {
    TScriptPos Pos;
    virtual ~TStmt() = default;
    virtual TFlow Exec(TExecutor& E) const = 0;
    // Compound statements are only brackets: the statements inside them report their lines.
    virtual bool ReportsLine() const { return true; }
};
using TStmtPtr = std::unique_ptr<TStmt>;

struct TEmptyStmt final : TStmt {
    TFlow Exec(TExecutor&) const override { return flNormal; }
};

struct TCompoundStmt final : TStmt {
    std::vector<TStmtPtr> Statements;
    TFlow Exec(TExecutor& E) const override;
    bool ReportsLine() const override { return false; }
};

struct TAssignStmt final : TStmt {
    TExprPtr Target, Value;
    TFlow Exec(TExecutor& E) const override;
};

struct TCallStmt final : TStmt {
    TExprPtr Call;
    TFlow Exec(TExecutor& E) const override;
};

struct TIfStmt final : TStmt {
    TExprPtr Condition;
    TStmtPtr Then, Else;
    TFlow Exec(TExecutor& E) const override;
};

struct TCaseBranch {
    std::vector<std::pair<TExprPtr, TExprPtr>> Labels; // value or range
    TStmtPtr Body;
};

struct TCaseStmt final : TStmt {
    TExprPtr Selector;
    std::vector<TCaseBranch> Branches;
    TStmtPtr Else;
    TFlow Exec(TExecutor& E) const override;
};

struct TForStmt final : TStmt {
    TExprPtr Variable, From, To;
    bool Down = false;
    TStmtPtr Body;
    TFlow Exec(TExecutor& E) const override;
};

struct TWhileStmt final : TStmt {
    TExprPtr Condition;
    TStmtPtr Body;
    TFlow Exec(TExecutor& E) const override;
};

struct TRepeatStmt final : TStmt {
    std::unique_ptr<TCompoundStmt> Body;
    TExprPtr Condition;
    TFlow Exec(TExecutor& E) const override;
};

struct TJumpStmt final : TStmt {
    TFlow Flow = flBreak;
    TExprPtr Target, Value; // Exit(Value): the result variable and the value
    TFlow Exec(TExecutor& E) const override;
};

// "on [E:] Exception do Statement" of an except part; Index < 0 when it names no variable.
struct TOnHandler {
    int Level = 0;
    int Index = -1;
    TStmtPtr Body;
};

struct TTryStmt final : TStmt {
    std::unique_ptr<TCompoundStmt> Body, Handler;
    bool Finally = false;
    std::vector<TOnHandler> On; // every error is an Exception: the first handler runs
    TFlow Exec(TExecutor& E) const override;
};

struct TRaiseStmt final : TStmt {
    TExprPtr Message; // empty: raise the handled exception again
    TFlow Exec(TExecutor& E) const override;
};

struct TRoutine {
    std::string Name;
    TScriptPos Pos;
    std::vector<TParamDecl> Params;
    TScriptTypePtr ResultType; // empty for a procedure
    int Level = 1;
    std::vector<TScriptTypePtr> Slots; // parameters, then the result, then locals
    int ResultSlot = -1;
    std::unique_ptr<TCompoundStmt> Body;
};

struct TProgram {
    std::vector<std::unique_ptr<TRoutine>> Routines;
    std::vector<TScriptTypePtr> GlobalSlots;
    std::unique_ptr<TCompoundStmt> Body;
    std::vector<std::unique_ptr<TScriptScope>> Scopes;
};
