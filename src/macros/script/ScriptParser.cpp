#include "ScriptParser.h"

namespace {

bool IsIntegral(const TScriptType& T) {
    return T.Base == btInteger || T.Base == btInt64 || T.Base == btByte;
}

class TParser {
public:
    TParser(std::vector<TToken> ATokens, TProgram& AProgram, const TParseLimits& ALimits)
        : FTokens(std::move(ATokens)), FProg(AProgram), FLimits(ALimits) {
        if (FTokens.size() > FLimits.MaxTokens)
            throw EScriptError("Program too large", FTokens[FLimits.MaxTokens].Pos);
    }

    void ParseProgram(const TScriptScope& AOuter) {
        auto Global = std::make_unique<TScriptScope>(&AOuter);
        FCtx.push_back({nullptr, 0, &FProg.GlobalSlots, Global.get()});
        FProg.Scopes.push_back(std::move(Global));
        if (Cur().Kind == tkProgram) {
            Next();
            ExpectIdent();
            Expect(tkSemicolon);
        }
        if (Cur().Kind == tkUses) {
            Next();
            for (;;) {
                ExpectIdent();
                if (Cur().Kind != tkComma) break;
                Next();
            }
            Expect(tkSemicolon);
        }
        ParseDeclarations();
        if (Cur().Kind != tkBegin)
            Fail(Cur().Kind == tkEOF ? "'begin' expected" : "'begin' expected", Cur().Pos);
        FProg.Body = ParseCompound();
        Expect(tkDot);
    }

    // "function Name(params): Type" of a library method.
    void ParseMethodHeading(const TScriptScope& AScope, TScriptMethod& AMethod) {
        auto Scope = std::make_unique<TScriptScope>(&AScope);
        FCtx.push_back({nullptr, 0, &FProg.GlobalSlots, Scope.get()});
        FLibraryHeading = true;
        bool IsFunction = Cur().Kind == tkFunction;
        if (!IsFunction && Cur().Kind != tkProcedure) Fail("'procedure' or 'function' expected", Cur().Pos);
        Next();
        AMethod.Name = Cur().Key;
        ExpectIdent();
        AMethod.Params = ParseParams();
        if (IsFunction) {
            Expect(tkColon);
            AMethod.ResultType = ParseType();
        }
        if (Cur().Kind == tkSemicolon) Next();
        if (Cur().Kind != tkEOF) Fail("End of declaration expected", Cur().Pos);
    }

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
        TParser& P;
        explicit TDepthGuard(TParser& AParser) : P(AParser) {
            if (++P.FDepth > P.FLimits.MaxDepth) P.Fail("Nesting too deep", P.Cur().Pos);
        }
        ~TDepthGuard() { --P.FDepth; }
    };

    const TToken& Cur() const { return FTokens[FPos]; }
    const TToken& Peek() const { return FTokens[FPos + 1 < FTokens.size() ? FPos + 1 : FPos]; }
    void Next() {
        if (FPos + 1 < FTokens.size()) ++FPos;
    }
    [[noreturn]] void Fail(const std::string& AMessage, TScriptPos APos) const {
        throw EScriptError(AMessage, APos);
    }

    void Expect(TTokenKind AKind) {
        if (Cur().Kind != AKind) Fail(TokenKindText(AKind) + " expected", Cur().Pos);
        Next();
    }

    std::string ExpectIdent() {
        if (Cur().Kind != tkIdentifier) Fail("Identifier expected", Cur().Pos);
        std::string Key = Cur().Key;
        Next();
        return Key;
    }

    TContext& Ctx() { return FCtx.back(); }

    const TSymbol& Lookup(const TToken& AToken) const {
        const TSymbol* S = FCtx.back().Scope->Find(AToken.Key);
        if (!S) Fail("Undeclared identifier: '" + AToken.Text + "'", AToken.Pos);
        return *S;
    }

    void Declare(const TToken& AToken, TSymbol ASymbol) {
        if (Ctx().Scope->FindLocal(AToken.Key))
            Fail("Identifier redeclared: '" + AToken.Text + "'", AToken.Pos);
        ASymbol.Name = AToken.Text;
        ASymbol.Pos = AToken.Pos;
        Ctx().Scope->Add(AToken.Key, std::move(ASymbol));
    }

    int AddSlot(TScriptTypePtr AType) {
        Ctx().Slots->push_back(std::move(AType));
        return int(Ctx().Slots->size()) - 1;
    }

    // ---- declarations

    void ParseDeclarations() {
        for (;;) {
            switch (Cur().Kind) {
            case tkVar:
                Next();
                do
                    ParseVarDeclaration();
                while (Cur().Kind == tkIdentifier);
                break;
            case tkConst:
                Next();
                do
                    ParseConstDeclaration();
                while (Cur().Kind == tkIdentifier);
                break;
            case tkProcedure:
            case tkFunction:
                ParseRoutine();
                break;
            default:
                return;
            }
        }
    }

    std::vector<TToken> ParseIdentList() {
        std::vector<TToken> Names;
        for (;;) {
            if (Cur().Kind != tkIdentifier) Fail("Identifier expected", Cur().Pos);
            Names.push_back(Cur());
            Next();
            if (Cur().Kind != tkComma) return Names;
            Next();
        }
    }

    void ParseVarDeclaration() {
        std::vector<TToken> Names = ParseIdentList();
        Expect(tkColon);
        TScriptTypePtr Type = ParseType();
        Expect(tkSemicolon);
        for (const TToken& N : Names) {
            TSymbol S;
            S.Kind = skVariable;
            S.Level = Ctx().Level;
            S.Index = AddSlot(Type);
            S.Type = Type;
            Declare(N, std::move(S));
        }
    }

    void ParseConstDeclaration() {
        TToken Name = Cur();
        Next();
        TScriptTypePtr Type;
        if (Cur().Kind == tkColon) {
            Next();
            Type = ParseType();
        }
        Expect(tkEqual);
        TSymbol S;
        S.Kind = skConstant;
        S.Value = ParseConstant();
        if (Type) {
            S.Value = Convert(S.Value, *Type, Name.Pos);
            S.Type = Type;
        }
        Expect(tkSemicolon);
        Declare(Name, std::move(S));
    }

    TScriptValue Convert(const TScriptValue& AValue, const TScriptType& AType, TScriptPos APos) const {
        try {
            return ConvertTo(AValue, AType);
        } catch (const EScriptError& E) {
            Fail(E.what(), APos);
        }
    }

    TScriptValue ParseConstant() {
        TScriptPos P = Cur().Pos;
        TExprPtr E = ParseExpression();
        auto* C = dynamic_cast<TConstExpr*>(E.get());
        if (!C) Fail("Constant expression expected", P);
        return C->Value;
    }

    int ParseIntConstant() {
        TScriptPos P = Cur().Pos;
        TScriptValue V = ParseConstant();
        if (!V.IsInteger() || V.Kind() == vkInt64) Fail("Integer constant expected", P);
        return int(V.RawInt());
    }

    TScriptTypePtr ParseType() {
        TDepthGuard G(*this);
        if (Cur().Kind == tkArray) {
            Next();
            if (Cur().Kind == tkLBracket) {
                Next();
                std::vector<std::pair<int, int>> Dims;
                for (;;) {
                    TScriptPos P = Cur().Pos;
                    int Lo = ParseIntConstant();
                    Expect(tkDotDot);
                    int Hi = ParseIntConstant();
                    if (Hi < Lo || int64_t(Hi) - Lo >= 1'000'000) Fail("Invalid array bounds", P);
                    Dims.emplace_back(Lo, Hi);
                    if (Cur().Kind != tkComma) break;
                    Next();
                }
                Expect(tkRBracket);
                Expect(tkOf);
                TScriptTypePtr Elem = ParseType();
                int64_t Total = 1;
                for (auto& D : Dims)
                    Total *= int64_t(D.second) - D.first + 1;
                if (Total * (Elem->Base == btArray && !Elem->Dynamic ? Elem->High - Elem->Low + 1 : 1) >
                    1'000'000)
                    Fail("Array too large", Cur().Pos);
                for (auto D = Dims.rbegin(); D != Dims.rend(); ++D) {
                    auto T = std::make_shared<TScriptType>();
                    T->Base = btArray;
                    T->Name = "array";
                    T->Low = D->first;
                    T->High = D->second;
                    T->Element = Elem;
                    Elem = T;
                }
                return Elem;
            }
            if (Cur().Kind == tkOf) {
                Next();
                auto T = std::make_shared<TScriptType>();
                T->Base = btArray;
                T->Name = "array";
                T->Dynamic = true;
                T->Element = ParseType();
                return T;
            }
            return TScriptType::Basic(btArray);
        }
        if (Cur().Kind != tkIdentifier) Fail("Type expected", Cur().Pos);
        const TSymbol* S = Ctx().Scope->Find(Cur().Key);
        if (!S || S->Kind != skType) Fail("Unknown type: '" + Cur().Text + "'", Cur().Pos);
        Next();
        return S->Type;
    }

    std::vector<TParamDecl> ParseParams() {
        std::vector<TParamDecl> Params;
        if (Cur().Kind != tkLParen) return Params;
        Next();
        if (Cur().Kind == tkRParen) {
            Next();
            return Params;
        }
        for (;;) {
            bool ByRef = false;
            if (Cur().Kind == tkVar) {
                ByRef = true;
                Next();
            } else if (Cur().Kind == tkConst) {
                Next();
            }
            std::vector<TToken> Names = ParseIdentList();
            TScriptTypePtr Type = TScriptType::Basic(btVariant);
            if (Cur().Kind == tkColon) {
                Next();
                Type = ParseType();
            }
            bool HasDefault = false;
            TScriptValue Default;
            if (Cur().Kind == tkEqual) {
                TScriptPos P = Cur().Pos;
                // Library routines may leave a var parameter out (its result is dropped).
                if (ByRef && !FLibraryHeading) Fail("Default value not allowed for var parameters", P);
                Next();
                Default = Convert(ParseConstant(), *Type, P);
                HasDefault = true;
            }
            for (const TToken& N : Names) {
                for (const TParamDecl& Other : Params)
                    if (UpperCase(Other.Name) == N.Key)
                        Fail("Identifier redeclared: '" + N.Text + "'", N.Pos);
                Params.push_back({N.Text, Type, ByRef, HasDefault, Default});
            }
            if (Cur().Kind != tkSemicolon) break;
            Next();
        }
        Expect(tkRParen);
        return Params;
    }

    void ParseRoutine() {
        bool IsFunction = Cur().Kind == tkFunction;
        Next();
        TToken NameTok = Cur();
        ExpectIdent();
        auto Owned = std::make_unique<TRoutine>();
        TRoutine* R = Owned.get();
        FProg.Routines.push_back(std::move(Owned));
        R->Name = NameTok.Text;
        R->Pos = NameTok.Pos;
        R->Level = Ctx().Level + 1;
        auto Scope = std::make_unique<TScriptScope>(Ctx().Scope);
        TScriptScope* Inner = Scope.get();
        FProg.Scopes.push_back(std::move(Scope));
        // Parameters are declared in the routine's own scope.
        FCtx.push_back({R, R->Level, &R->Slots, Inner});
        R->Params = ParseParams();
        if (IsFunction) {
            Expect(tkColon);
            R->ResultType = ParseType();
        }
        Expect(tkSemicolon);
        FCtx.pop_back();
        // Declared before the body so that it can call itself.
        TSymbol RS;
        RS.Kind = skRoutine;
        RS.Routine = R;
        Declare(NameTok, RS);

        FCtx.push_back({R, R->Level, &R->Slots, Inner});
        for (const TParamDecl& P : R->Params) {
            TSymbol S;
            S.Kind = skVariable;
            S.Level = R->Level;
            S.Index = AddSlot(P.Type);
            S.ByRef = P.ByRef;
            S.Type = P.Type;
            S.Name = P.Name;
            Inner->Add(UpperCase(P.Name), S);
        }
        if (R->ResultType) {
            R->ResultSlot = AddSlot(R->ResultType);
            TSymbol S;
            S.Kind = skVariable;
            S.Level = R->Level;
            S.Index = R->ResultSlot;
            S.Type = R->ResultType;
            S.Name = "Result";
            if (!Inner->FindLocal("RESULT")) Inner->Add("RESULT", S);
        }
        int SavedLoops = FLoopDepth;
        FLoopDepth = 0;
        ParseDeclarations();
        if (Cur().Kind != tkBegin) Fail("'begin' expected", Cur().Pos);
        R->Body = ParseCompound();
        Expect(tkSemicolon);
        FLoopDepth = SavedLoops;
        FCtx.pop_back();
    }

    // ---- statements

    bool EndsStatement(TTokenKind K) const {
        return K == tkSemicolon || K == tkEnd || K == tkElse || K == tkUntil || K == tkExcept ||
               K == tkFinally || K == tkEOF;
    }

    std::unique_ptr<TCompoundStmt> ParseStatementList(TScriptPos APos) {
        auto C = std::make_unique<TCompoundStmt>();
        C->Pos = APos;
        for (;;) {
            C->Statements.push_back(ParseStatement());
            if (Cur().Kind != tkSemicolon) break;
            Next();
        }
        if (!EndsStatement(Cur().Kind)) Fail("';' expected", Cur().Pos);
        return C;
    }

    std::unique_ptr<TCompoundStmt> ParseCompound() {
        TScriptPos P = Cur().Pos;
        Expect(tkBegin);
        auto C = ParseStatementList(P);
        Expect(tkEnd);
        return C;
    }

    TStmtPtr ParseStatement() {
        TDepthGuard G(*this);
        TScriptPos P = Cur().Pos;
        TStmtPtr S;
        switch (Cur().Kind) {
        case tkBegin:
            S = ParseCompound();
            break;
        case tkIf:
            S = ParseIf();
            break;
        case tkCase:
            S = ParseCase();
            break;
        case tkFor:
            S = ParseFor();
            break;
        case tkWhile: {
            Next();
            auto W = std::make_unique<TWhileStmt>();
            W->Condition = ParseExpression();
            Expect(tkDo);
            W->Body = ParseLoopBody();
            S = std::move(W);
            break;
        }
        case tkRepeat: {
            Next();
            auto R = std::make_unique<TRepeatStmt>();
            ++FLoopDepth;
            R->Body = ParseStatementList(P);
            --FLoopDepth;
            Expect(tkUntil);
            R->Condition = ParseExpression();
            S = std::move(R);
            break;
        }
        case tkBreak:
        case tkContinue: {
            if (FLoopDepth == 0) Fail("BREAK or CONTINUE outside of loop", P);
            auto J = std::make_unique<TJumpStmt>();
            J->Flow = Cur().Kind == tkBreak ? flBreak : flContinue;
            Next();
            S = std::move(J);
            break;
        }
        case tkExit:
            S = ParseExit();
            break;
        case tkTry:
            S = ParseTry();
            break;
        case tkRaise: {
            Next();
            auto R = std::make_unique<TRaiseStmt>();
            if (!EndsStatement(Cur().Kind)) R->Message = ParseExpression();
            S = std::move(R);
            break;
        }
        case tkIdentifier:
            S = ParseSimpleStatement();
            break;
        default:
            if (!EndsStatement(Cur().Kind))
                Fail("Statement expected but " + TokenKindText(Cur().Kind) + " found", P);
            S = std::make_unique<TEmptyStmt>();
            break;
        }
        S->Pos = P;
        return S;
    }

    TStmtPtr ParseLoopBody() {
        ++FLoopDepth;
        TStmtPtr B = ParseStatement();
        --FLoopDepth;
        return B;
    }

    TStmtPtr ParseIf() {
        Next();
        auto I = std::make_unique<TIfStmt>();
        I->Condition = ParseExpression();
        Expect(tkThen);
        I->Then = ParseStatement();
        if (Cur().Kind == tkElse) {
            Next();
            I->Else = ParseStatement();
        }
        return I;
    }

    TStmtPtr ParseCase() {
        Next();
        auto C = std::make_unique<TCaseStmt>();
        C->Selector = ParseExpression();
        Expect(tkOf);
        while (Cur().Kind != tkElse && Cur().Kind != tkEnd) {
            TCaseBranch B;
            for (;;) {
                TExprPtr Lo = ParseConstExpression();
                TExprPtr Hi;
                if (Cur().Kind == tkDotDot) {
                    Next();
                    Hi = ParseConstExpression();
                }
                B.Labels.emplace_back(std::move(Lo), std::move(Hi));
                if (Cur().Kind != tkComma) break;
                Next();
            }
            Expect(tkColon);
            B.Body = ParseStatement();
            C->Branches.push_back(std::move(B));
            if (Cur().Kind != tkSemicolon) break;
            Next();
        }
        if (Cur().Kind == tkElse) {
            TScriptPos P = Cur().Pos;
            Next();
            C->Else = ParseStatementList(P);
        }
        Expect(tkEnd);
        return C;
    }

    TExprPtr ParseConstExpression() {
        TScriptPos P = Cur().Pos;
        TExprPtr E = ParseSimpleExpression();
        if (!dynamic_cast<TConstExpr*>(E.get())) Fail("Constant expression expected", P);
        return E;
    }

    TStmtPtr ParseFor() {
        Next();
        auto F = std::make_unique<TForStmt>();
        TScriptPos P = Cur().Pos;
        if (Cur().Kind != tkIdentifier) Fail("Identifier expected", P);
        const TSymbol& S = Lookup(Cur());
        if (S.Kind != skVariable) Fail("Variable required", P);
        if (S.Type->Base != btVariant && !IsIntegral(*S.Type)) Fail("Ordinal type required", P);
        Next();
        F->Variable = MakeVar(S, P);
        Expect(tkAssign);
        F->From = ParseExpression();
        if (Cur().Kind == tkDownto) {
            F->Down = true;
            Next();
        } else {
            Expect(tkTo);
        }
        F->To = ParseExpression();
        Expect(tkDo);
        F->Body = ParseLoopBody();
        return F;
    }

    TStmtPtr ParseExit() {
        TScriptPos P = Cur().Pos;
        Next();
        auto J = std::make_unique<TJumpStmt>();
        J->Flow = flExit;
        if (Cur().Kind == tkLParen) {
            TRoutine* R = Ctx().Routine;
            if (!R || !R->ResultType) Fail("Exit with a value outside a function", P);
            Next();
            auto Target = std::make_unique<TVarExpr>();
            Target->Level = R->Level;
            Target->Index = R->ResultSlot;
            Target->Type = R->ResultType;
            J->Target = std::move(Target);
            J->Value = ParseExpression();
            Expect(tkRParen);
        }
        return J;
    }

    TStmtPtr ParseTry() {
        TScriptPos P = Cur().Pos;
        Next();
        auto T = std::make_unique<TTryStmt>();
        T->Body = ParseStatementList(P);
        if (Cur().Kind == tkFinally) {
            T->Finally = true;
        } else if (Cur().Kind != tkExcept) {
            Fail("'except' or 'finally' expected", Cur().Pos);
        }
        TScriptPos H = Cur().Pos;
        Next();
        T->Handler = ParseStatementList(H);
        Expect(tkEnd);
        return T;
    }

    // The function whose name stands on the left of ':=' inside its own body.
    const TRoutine* ResultOwner(const TSymbol& S) const {
        if (S.Kind != skRoutine || !S.Routine->ResultType) return nullptr;
        for (const TContext& C : FCtx)
            if (C.Routine == S.Routine) return S.Routine;
        return nullptr;
    }

    TStmtPtr ParseSimpleStatement() {
        TScriptPos P = Cur().Pos;
        TExprPtr Target;
        if (Peek().Kind == tkAssign) {
            if (const TRoutine* R = ResultOwner(Lookup(Cur()))) {
                auto V = std::make_unique<TVarExpr>();
                V->Pos = P;
                V->Level = R->Level;
                V->Index = R->ResultSlot;
                V->Type = R->ResultType;
                Target = std::move(V);
                Next();
            }
        }
        if (!Target) Target = ParseDesignator();
        if (Cur().Kind == tkAssign) {
            auto* Prop = dynamic_cast<TPropertyExpr*>(Target.get());
            bool Assignable = Target->IsVariable() || (Prop && Prop->Property->Set);
            if (!Assignable) Fail("Left side cannot be assigned to", P);
            Next();
            auto A = std::make_unique<TAssignStmt>();
            A->Target = std::move(Target);
            A->Value = ParseExpression();
            return A;
        }
        bool IsCall = dynamic_cast<TCallExpr*>(Target.get()) || dynamic_cast<TMethodCallExpr*>(Target.get());
        if (auto* B = dynamic_cast<TBuiltinExpr*>(Target.get())) IsCall = B->Builtin == biRaiseException;
        if (!IsCall) {
            if (!EndsStatement(Cur().Kind)) Fail("';' expected", Cur().Pos);
            Fail("Statement expected but expression found", P);
        }
        auto C = std::make_unique<TCallStmt>();
        C->Call = std::move(Target);
        return C;
    }

    // ---- expressions

    TExprPtr MakeVar(const TSymbol& S, TScriptPos P) {
        auto V = std::make_unique<TVarExpr>();
        V->Pos = P;
        V->Level = S.Level;
        V->Index = S.Index;
        V->ByRef = S.ByRef;
        V->Type = S.Type;
        return V;
    }

    TExprPtr MakeConst(TScriptValue AValue, TScriptPos P, TScriptTypePtr AType = nullptr) {
        auto C = std::make_unique<TConstExpr>();
        C->Pos = P;
        C->Value = std::move(AValue);
        if (AType) {
            C->Type = std::move(AType);
        } else {
            switch (C->Value.Kind()) {
            case vkBoolean:
                C->Type = TScriptType::Basic(btBoolean);
                break;
            case vkInteger:
                C->Type = TScriptType::Basic(btInteger);
                break;
            case vkInt64:
                C->Type = TScriptType::Basic(btInt64);
                break;
            case vkDouble:
                C->Type = TScriptType::Basic(btDouble);
                break;
            case vkString:
                C->Type = TScriptType::Basic(btString);
                break;
            case vkChar:
                C->Type = TScriptType::Basic(btChar);
                break;
            default:
                break;
            }
        }
        return C;
    }

    TExprPtr MakeBinary(TScriptOperator AOp, TExprPtr L, TExprPtr R, TScriptPos P) {
        auto* CL = dynamic_cast<TConstExpr*>(L.get());
        auto* CR = dynamic_cast<TConstExpr*>(R.get());
        if (CL && CR) {
            try {
                return MakeConst(BinaryOp(AOp, CL->Value, CR->Value), P);
            } catch (const EScriptError& E) {
                Fail(E.what(), P);
            }
        }
        auto B = std::make_unique<TBinaryExpr>();
        B->Pos = P;
        B->Op = AOp;
        if (AOp >= opEqual && AOp <= opGreaterEqual)
            B->Type = TScriptType::Basic(btBoolean);
        else if (AOp != opDivide && IsIntegral(*L->Type) && IsIntegral(*R->Type))
            B->Type = TScriptType::Basic(L->Type->Base == btInt64 || R->Type->Base == btInt64 ? btInt64
                                                                                              : btInteger);
        else if (L->Type->Base == btBoolean && R->Type->Base == btBoolean)
            B->Type = TScriptType::Basic(btBoolean);
        B->Left = std::move(L);
        B->Right = std::move(R);
        return B;
    }

    TExprPtr ParseExpression() {
        TDepthGuard G(*this);
        TExprPtr L = ParseSimpleExpression();
        TScriptOperator Op;
        switch (Cur().Kind) {
        case tkEqual:
            Op = opEqual;
            break;
        case tkNotEqual:
            Op = opNotEqual;
            break;
        case tkLess:
            Op = opLess;
            break;
        case tkLessEqual:
            Op = opLessEqual;
            break;
        case tkGreater:
            Op = opGreater;
            break;
        case tkGreaterEqual:
            Op = opGreaterEqual;
            break;
        case tkIn: {
            TScriptPos P = Cur().Pos;
            Next();
            auto I = std::make_unique<TInExpr>();
            I->Pos = P;
            I->Type = TScriptType::Basic(btBoolean);
            I->Value = std::move(L);
            I->Set = ParseSimpleExpression();
            return I;
        }
        default:
            return L;
        }
        TScriptPos P = Cur().Pos;
        Next();
        return MakeBinary(Op, std::move(L), ParseSimpleExpression(), P);
    }

    TExprPtr ParseSimpleExpression() {
        TExprPtr L = ParseTerm();
        for (;;) {
            TScriptOperator Op;
            switch (Cur().Kind) {
            case tkPlus:
                Op = opAdd;
                break;
            case tkMinus:
                Op = opSub;
                break;
            case tkOr:
                Op = opOr;
                break;
            case tkXor:
                Op = opXor;
                break;
            default:
                return L;
            }
            TScriptPos P = Cur().Pos;
            Next();
            L = MakeBinary(Op, std::move(L), ParseTerm(), P);
        }
    }

    TExprPtr ParseTerm() {
        TExprPtr L = ParseFactor();
        for (;;) {
            TScriptOperator Op;
            switch (Cur().Kind) {
            case tkStar:
                Op = opMul;
                break;
            case tkSlash:
                Op = opDivide;
                break;
            case tkDiv:
                Op = opIntDiv;
                break;
            case tkMod:
                Op = opMod;
                break;
            case tkAnd:
                Op = opAnd;
                break;
            case tkShl:
                Op = opShl;
                break;
            case tkShr:
                Op = opShr;
                break;
            default:
                return L;
            }
            TScriptPos P = Cur().Pos;
            Next();
            L = MakeBinary(Op, std::move(L), ParseFactor(), P);
        }
    }

    TExprPtr MakeUnary(TScriptOperator AOp, TExprPtr AOperand, TScriptPos P) {
        if (auto* C = dynamic_cast<TConstExpr*>(AOperand.get())) {
            try {
                return MakeConst(UnaryOp(AOp, C->Value), P);
            } catch (const EScriptError& E) {
                Fail(E.what(), P);
            }
        }
        auto U = std::make_unique<TUnaryExpr>();
        U->Pos = P;
        U->Op = AOp;
        U->Type = AOperand->Type;
        U->Operand = std::move(AOperand);
        return U;
    }

    TExprPtr ParseFactor() {
        TDepthGuard G(*this);
        const TToken& T = Cur();
        TScriptPos P = T.Pos;
        switch (T.Kind) {
        case tkInteger: {
            TScriptValue V(T.IntValue);
            Next();
            return MakeConst(V, P);
        }
        case tkFloat: {
            TScriptValue V(T.FloatValue);
            Next();
            return MakeConst(V, P);
        }
        case tkString: {
            TScriptValue V = T.Text.size() == 1 ? TScriptValue::Char(T.Text[0]) : TScriptValue(T.Text);
            Next();
            return MakeConst(V, P);
        }
        case tkNil:
            Next();
            return MakeConst(TScriptValue::Null(), P);
        case tkLParen: {
            Next();
            TExprPtr E = ParseExpression();
            Expect(tkRParen);
            return E;
        }
        case tkNot:
            Next();
            return MakeUnary(opNot, ParseFactor(), P);
        case tkMinus:
            Next();
            return MakeUnary(opNeg, ParseFactor(), P);
        case tkPlus:
            Next();
            return ParseFactor();
        case tkLBracket:
            return ParseSet();
        case tkIdentifier:
            return ParseDesignator();
        default:
            Fail("Expression expected but " + TokenKindText(T.Kind) + " found", P);
        }
    }

    TExprPtr ParseSet() {
        auto S = std::make_unique<TSetExpr>();
        S->Pos = Cur().Pos;
        S->Type = TScriptType::Basic(btArray);
        Next();
        if (Cur().Kind != tkRBracket) {
            for (;;) {
                TExprPtr Lo = ParseExpression(), Hi;
                if (Cur().Kind == tkDotDot) {
                    Next();
                    Hi = ParseExpression();
                }
                S->Items.emplace_back(std::move(Lo), std::move(Hi));
                if (Cur().Kind != tkComma) break;
                Next();
            }
        }
        Expect(tkRBracket);
        return S;
    }

    std::vector<TExprPtr> ParseArguments(const std::vector<TParamDecl>& AParams, TScriptPos ACallPos) {
        std::vector<TExprPtr> Args;
        if (Cur().Kind == tkLParen) {
            Next();
            if (Cur().Kind != tkRParen) {
                for (;;) {
                    if (Args.size() == AParams.size()) Fail("Too many actual parameters", Cur().Pos);
                    TScriptPos AP = Cur().Pos;
                    TExprPtr A = ParseExpression();
                    if (AParams[Args.size()].ByRef && !A->IsVariable()) Fail("Variable required", AP);
                    Args.push_back(std::move(A));
                    if (Cur().Kind != tkComma) break;
                    Next();
                }
            }
            Expect(tkRParen);
        }
        for (size_t I = Args.size(); I < AParams.size(); ++I) {
            if (!AParams[I].HasDefault) Fail("Not enough actual parameters", ACallPos);
            Args.push_back(MakeConst(AParams[I].Default, ACallPos, AParams[I].Type));
        }
        return Args;
    }

    TExprPtr ParseMethodCall(const TScriptMethod& M, TExprPtr AInstance, TScriptPos P) {
        auto C = std::make_unique<TMethodCallExpr>();
        C->Pos = P;
        C->Method = &M;
        C->Instance = std::move(AInstance);
        if (M.ResultType) C->Type = M.ResultType;
        C->Args = ParseArguments(M.Params, P);
        return C;
    }

    TExprPtr ParseBuiltin(TBuiltin AId, TScriptPos P) {
        auto B = std::make_unique<TBuiltinExpr>();
        B->Pos = P;
        B->Builtin = AId;
        if (AId == biExceptionMessage) {
            B->Type = TScriptType::Basic(btString);
            if (Cur().Kind == tkLParen && Peek().Kind == tkRParen) {
                Next();
                Next();
            }
            return B;
        }
        Expect(tkLParen);
        B->Arg = ParseExpression();
        Expect(tkRParen);
        if (AId != biRaiseException) B->Type = TScriptType::Basic(btInteger);
        return B;
    }

    TExprPtr ParseDesignator() {
        TToken T = Cur();
        const TSymbol& S = Lookup(T);
        Next();
        TExprPtr E;
        switch (S.Kind) {
        case skVariable:
            E = MakeVar(S, T.Pos);
            break;
        case skConstant:
            E = MakeConst(S.Value, T.Pos, S.Type);
            break;
        case skObject:
            E = MakeConst(S.Value, T.Pos, S.Type);
            break;
        case skRoutine: {
            auto C = std::make_unique<TCallExpr>();
            C->Pos = T.Pos;
            C->Routine = S.Routine;
            if (S.Routine->ResultType) C->Type = S.Routine->ResultType;
            C->Args = ParseArguments(S.Routine->Params, T.Pos);
            E = std::move(C);
            break;
        }
        case skMethod:
            E = ParseMethodCall(*S.Method, nullptr, T.Pos);
            break;
        case skBuiltin:
            E = ParseBuiltin(S.Builtin, T.Pos);
            break;
        case skType: {
            auto C = std::make_unique<TCastExpr>();
            C->Pos = T.Pos;
            C->Type = S.Type;
            Expect(tkLParen);
            C->Operand = ParseExpression();
            Expect(tkRParen);
            E = std::move(C);
            break;
        }
        }
        for (;;) {
            if (Cur().Kind == tkLBracket) {
                TScriptPos Bracket = Cur().Pos;
                Next();
                for (;;) {
                    auto I = std::make_unique<TIndexExpr>();
                    I->Pos = Bracket;
                    const TScriptType& BT = *E->Type;
                    if (BT.Base == btArray)
                        I->Type = BT.Element;
                    else if (BT.Base == btString)
                        I->Type = TScriptType::Basic(btChar);
                    else if (BT.Base != btVariant)
                        Fail("Array type required", I->Pos);
                    I->Base = std::move(E);
                    I->Index = ParseExpression();
                    E = std::move(I);
                    if (Cur().Kind != tkComma) break;
                    Bracket = Cur().Pos;
                    Next();
                }
                Expect(tkRBracket);
            } else if (Cur().Kind == tkDot) {
                Next();
                TToken M = Cur();
                ExpectIdent();
                const TScriptClass* Class = E->Type->Base == btClass ? E->Type->Class : nullptr;
                if (!Class) Fail("Object expected before '.'", M.Pos);
                if (const TScriptProperty* Prop = Class->FindProperty(M.Key)) {
                    auto PE = std::make_unique<TPropertyExpr>();
                    PE->Pos = M.Pos;
                    PE->Property = Prop;
                    PE->Type = Prop->Type;
                    PE->Instance = std::move(E);
                    E = std::move(PE);
                } else if (const TScriptMethod* Method = Class->FindMethod(M.Key)) {
                    E = ParseMethodCall(*Method, std::move(E), M.Pos);
                } else {
                    Fail("Unknown member: '" + M.Text + "'", M.Pos);
                }
            } else {
                return E;
            }
        }
    }
};

} // namespace

std::unique_ptr<TProgram> ParseProgram(std::string_view ASource, const TScriptScope& AOuter,
                                       const TParseLimits& ALimits) {
    auto Program = std::make_unique<TProgram>();
    TParser Parser(Tokenize(ASource), *Program, ALimits);
    Parser.ParseProgram(AOuter);
    return Program;
}

void ParseMethodSyntax(const std::string& ASyntax, const TScriptScope& AScope, TScriptMethod& AMethod) {
    TProgram Scratch;
    TParser Parser(Tokenize(ASyntax), Scratch, TParseLimits{});
    Parser.ParseMethodHeading(AScope, AMethod);
    AMethod.Syntax = ASyntax;
}
