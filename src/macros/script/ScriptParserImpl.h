#pragma once
// The parser's state and steps, shared by ScriptParser.cpp (program, declarations, types and
// statements) and ScriptExpressions.cpp (expressions, calls and designators).
#include "ScriptParser.h"

inline bool IsIntegral(const TScriptType& T) {
    return T.Base == btInteger || T.Base == btInt64 || T.Base == btByte;
}

class TScriptParser {
public:
    TScriptParser(std::vector<TToken> ATokens, TProgram& AProgram, const TParseLimits& ALimits)
        : FTokens(std::move(ATokens)), FProg(AProgram), FLimits(ALimits) {
        if (FTokens.size() > FLimits.MaxTokens)
            throw EScriptError("Program too large", FTokens[FLimits.MaxTokens].Pos);
    }
    void ParseProgram(const TScriptScope& AOuter);
    // "function Name(params): Type" of a library method.
    void ParseMethodHeading(const TScriptScope& AScope, TScriptMethod& AMethod);

private:
    struct TContext {
        TRoutine* Routine;
        int Level;
        std::vector<TScriptTypePtr>* Slots;
        TScriptScope* Scope;
    };

    std::vector<TToken> FTokens;
    size_t FPos = 0;
    TProgram& FProg;
    TParseLimits FLimits;
    std::vector<TContext> FCtx;
    int FLoopDepth = 0;
    int FDepth = 0;
    bool FLibraryHeading = false;

    struct TDepthGuard {
        TScriptParser& P;
        explicit TDepthGuard(TScriptParser& AParser) : P(AParser) {
            if (++P.FDepth > P.FLimits.MaxDepth) P.Fail("Nesting too deep", P.Cur().Pos);
        }
        ~TDepthGuard() { --P.FDepth; }
    };

    const TToken& Cur() const { return FTokens[FPos]; }
    const TToken& Peek() const { return FTokens[FPos + 1 < FTokens.size() ? FPos + 1 : FPos]; }

    TContext& Ctx() { return FCtx.back(); }

    void Next();
    [[noreturn]] void Fail(const std::string& AMessage, TScriptPos APos) const;
    void Expect(TTokenKind AKind);
    std::string ExpectIdent();
    const TSymbol& Lookup(const TToken& AToken) const;
    void Declare(const TToken& AToken, TSymbol ASymbol);
    int AddSlot(TScriptTypePtr AType);
    void ParseDeclarations();
    std::vector<TToken> ParseIdentList();
    void ParseVarDeclaration();
    void ParseConstDeclaration();
    void ParseTypeDeclaration();
    // "(1, 2, 3)" for a typed constant of a static array type (nested for each dimension).
    TScriptValue ParseArrayConstant(const TScriptType& AType);
    void ParseOnHandlers(TTryStmt& ATry);
    // Routines declared 'forward' and the scope they belong to; each needs its body later.
    std::vector<std::pair<TRoutine*, const TScriptScope*>> FForwards;
    TScriptValue Convert(const TScriptValue& AValue, const TScriptType& AType, TScriptPos APos) const;
    TScriptValue ParseConstant();
    int ParseIntConstant();
    TScriptTypePtr ParseType();
    std::vector<TParamDecl> ParseParams();
    void ParseRoutine();
    bool EndsStatement(TTokenKind K) const;
    std::unique_ptr<TCompoundStmt> ParseStatementList(TScriptPos APos);
    std::unique_ptr<TCompoundStmt> ParseCompound();
    TStmtPtr ParseStatement();
    TStmtPtr ParseLoopBody();
    TStmtPtr ParseIf();
    TStmtPtr ParseCase();
    TExprPtr ParseConstExpression();
    TStmtPtr ParseFor();
    TStmtPtr ParseExit();
    TStmtPtr ParseTry();
    // The function whose name stands on the left of ':=' inside its own body.
    const TRoutine* ResultOwner(const TSymbol& S) const;
    TStmtPtr ParseSimpleStatement();
    TExprPtr MakeVar(const TSymbol& S, TScriptPos P);
    TExprPtr MakeConst(TScriptValue AValue, TScriptPos P, TScriptTypePtr AType = nullptr);
    TExprPtr MakeBinary(TScriptOperator AOp, TExprPtr L, TExprPtr R, TScriptPos P);
    // L op R for the additive and multiplicative levels: folded when both are constants, else
    // appended to L's chain.
    TExprPtr Chain(TScriptOperator AOp, TExprPtr L, TExprPtr R, TScriptPos P);
    TExprPtr ParseExpression();
    TExprPtr ParseSimpleExpression();
    TExprPtr ParseTerm();
    TExprPtr MakeUnary(TScriptOperator AOp, TExprPtr AOperand, TScriptPos P);
    TExprPtr ParseFactor();
    TExprPtr ParseSet();
    std::vector<TExprPtr> ParseArguments(const std::vector<TParamDecl>& AParams, TScriptPos ACallPos);
    TExprPtr ParseMethodCall(const TScriptMethod& M, TExprPtr AInstance, TScriptPos P);
    TExprPtr ParseBuiltin(TBuiltin AId, TScriptPos P);
    TExprPtr ParseDesignator();
};
