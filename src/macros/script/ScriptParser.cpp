/*
 * Turns a token list into a TProgram by recursive descent: declarations go into nested
 * TScriptScope objects owned by the program, and statements become a tree of statement and
 * expression nodes. FCtx is a stack of contexts (routine, nesting level, slot list, scope), and
 * its top decides where a name is declared and which slot list grows, so routine bodies and
 * exception handlers push a context and pop it when done. FLoopDepth counts the loops around the
 * current statement so break and continue can be checked, and FForwards pairs each
 * forward-declared routine with its scope until its body arrives. Every error throws EScriptError
 * carrying a source position. ParseProgram reads a whole script; ParseMethodSyntax reads a single
 * routine heading for a library method into a scratch program.
 */
#include "ScriptParserImpl.h"

// The global scope chains to AOuter, so a script name may hide an outer one, because Declare
// checks only the current scope; global variables take their slots in FProg.GlobalSlots at level
// 0.
void TScriptParser::ParseProgram(const TScriptScope& AOuter) {
    auto Global = std::make_unique<TScriptScope>(&AOuter);
    FCtx.push_back({nullptr, 0, &FProg.GlobalSlots, Global.get()});
    FProg.Scopes.push_back(std::move(Global));
    // The program name and the units of the uses clause are only checked for form; nothing is
    // recorded from them.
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
    if (Cur().Kind != tkBegin) Fail(Cur().Kind == tkEOF ? "'begin' expected" : "'begin' expected", Cur().Pos);
    FProg.Body = ParseCompound();
    // The main block must be followed by '.'; nothing after the dot is read.
    Expect(tkDot);
}

// Reads a heading such as "function F(A: Integer; var B: String = ''): Boolean" in a fresh scope
// under AScope, so parameter types resolve through it; FLibraryHeading lets var parameters take
// defaults. A trailing ';' is optional, and any other token after the heading fails.
void TScriptParser::ParseMethodHeading(const TScriptScope& AScope, TScriptMethod& AMethod) {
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

// Stops on the last token, which Tokenize makes tkEOF, so reading past the end keeps returning EOF
// instead of running off the vector.
void TScriptParser::Next() {
    if (FPos + 1 < FTokens.size()) ++FPos;
}

// Every parse error passes through here; it never returns.
void TScriptParser::Fail(const std::string& AMessage, TScriptPos APos) const {
    throw EScriptError(AMessage, APos);
}

// The message comes from TokenKindText, as in "';' expected".
void TScriptParser::Expect(TTokenKind AKind) {
    if (Cur().Kind != AKind) Fail(TokenKindText(AKind) + " expected", Cur().Pos);
    Next();
}

// Returns the upper-case key, not the spelling, for use in lookups.
std::string TScriptParser::ExpectIdent() {
    if (Cur().Kind != tkIdentifier) Fail("Identifier expected", Cur().Pos);
    std::string Key = Cur().Key;
    Next();
    return Key;
}

// Find searches the current scope and then its enclosing ones; the message quotes the name as the
// script spelled it.
const TSymbol& TScriptParser::Lookup(const TToken& AToken) const {
    const TSymbol* S = FCtx.back().Scope->Find(AToken.Key);
    if (!S) Fail("Undeclared identifier: '" + AToken.Text + "'", AToken.Pos);
    return *S;
}

// Only the current scope is checked, so an inner name may hide an outer one, while 'Foo' and 'FOO'
// in the same scope clash because both have the same upper-case key.
void TScriptParser::Declare(const TToken& AToken, TSymbol ASymbol) {
    if (Ctx().Scope->FindLocal(AToken.Key)) Fail("Identifier redeclared: '" + AToken.Text + "'", AToken.Pos);
    ASymbol.Name = AToken.Text;
    ASymbol.Pos = AToken.Pos;
    Ctx().Scope->Add(AToken.Key, std::move(ASymbol));
}

// Returns the index of the new slot in the current context's list. Inside a function with two
// parameters, slots 0 and 1 hold the parameters, 2 the result, and the first local var gets 3.
int TScriptParser::AddSlot(TScriptTypePtr AType) {
    Ctx().Slots->push_back(std::move(AType));
    return int(Ctx().Slots->size()) - 1;
}

// Sections may come in any order and repeat; each var, const or type section keeps going while the
// next token is an identifier. When no section is left, any routine declared forward in this scope
// without a body fails, so a forward routine must be completed in the same declaration part.
void TScriptParser::ParseDeclarations() {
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
        case tkType:
            Next();
            do
                ParseTypeDeclaration();
            while (Cur().Kind == tkIdentifier);
            break;
        case tkProcedure:
        case tkFunction:
            ParseRoutine();
            break;
        default:
            for (const auto& [R, Scope] : FForwards)
                if (Scope == Ctx().Scope && !R->Body)
                    Fail("Unsatisfied forward declaration: '" + R->Name + "'", R->Pos);
            return;
        }
    }
}

// At least one name is required; a trailing comma makes the next pass fail with "Identifier
// expected".
std::vector<TToken> TScriptParser::ParseIdentList() {
    std::vector<TToken> Names;
    for (;;) {
        if (Cur().Kind != tkIdentifier) Fail("Identifier expected", Cur().Pos);
        Names.push_back(Cur());
        Next();
        if (Cur().Kind != tkComma) return Names;
        Next();
    }
}

// The type is parsed once and shared by every name, but each name gets its own slot: "A, B:
// Integer;" makes two symbols in two consecutive slots.
void TScriptParser::ParseVarDeclaration() {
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

// A typed constant has its value converted to the declared type, and a static array with '(' is
// read element by element; an untyped constant keeps the value's own kind and no Type.
void TScriptParser::ParseConstDeclaration() {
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
    if (Type && Type->Base == btArray && !Type->Dynamic && Cur().Kind == tkLParen)
        S.Value = ParseArrayConstant(*Type);
    else
        S.Value = ParseConstant();
    if (Type) {
        S.Value = Convert(S.Value, *Type, Name.Pos);
        S.Type = Type;
    }
    Expect(tkSemicolon);
    Declare(Name, std::move(S));
}

// Each dimension is one level of parentheses. For array[1..2, 0..1] of Integer, "((1,2),(3,4))"
// reads two items, each an inner array of two converted Integers.
TScriptValue TScriptParser::ParseArrayConstant(const TScriptType& AType) {
    TDepthGuard G(*this);
    TScriptPos P = Cur().Pos;
    Expect(tkLParen);
    auto A = std::make_shared<TScriptArray>();
    // Copying Low keeps the constant's indexing aligned with the declared bounds, for example 1..2
    // rather than 0..1.
    A->Low = AType.Low;
    const TScriptType& Element = *AType.Element;
    for (;;) {
        TScriptPos EP = Cur().Pos;
        if (Element.Base == btArray && !Element.Dynamic)
            A->Items.push_back(ParseArrayConstant(Element));
        else
            A->Items.push_back(Convert(ParseConstant(), Element, EP));
        if (Cur().Kind != tkComma) break;
        Next();
    }
    // The count is checked only after all elements are read, and it is reported at the opening
    // '('; "(1,2,3)" for bounds 1..2 fails here.
    if (A->Items.size() != size_t(AType.High - AType.Low + 1))
        Fail("Number of elements differs from declaration", P);
    Expect(tkRParen);
    return TScriptValue::Array(std::move(A));
}

void TScriptParser::ParseTypeDeclaration() {
    TToken Name = Cur();
    Next();
    Expect(tkEqual);
    TScriptTypePtr Type;
    if (Cur().Kind == tkLParen) {
        // An enumeration: its names are Integer constants 0, 1, ... of the new type.
        Next();
        auto T = std::make_shared<TScriptType>();
        T->Base = btInteger;
        T->Name = Name.Text;
        // Ordinals follow the order of the list: "(Red, Green)" makes Red = 0 and Green = 1. Each
        // constant is declared in the current scope before the type name itself, and each carries
        // T as its type.
        int32_t Ordinal = 0;
        for (const TToken& V : ParseIdentList()) {
            TSymbol C;
            C.Kind = skConstant;
            C.Value = TScriptValue(Ordinal++);
            C.Type = T;
            Declare(V, std::move(C));
        }
        Expect(tkRParen);
        Type = T;
    } else if (Cur().Kind == tkRecord) {
        Next();
        auto T = std::make_shared<TScriptType>();
        T->Base = btRecord;
        T->Name = Name.Text;
        // A ';' before 'end' is accepted because the loop checks for 'end' again; each new field
        // name is checked against all fields already added, including those earlier in the same
        // list.
        while (Cur().Kind != tkEnd) {
            std::vector<TToken> Fields = ParseIdentList();
            Expect(tkColon);
            TScriptTypePtr FieldType = ParseType();
            for (const TToken& F : Fields) {
                for (const auto& Other : T->Fields)
                    if (Other.Key == F.Key) Fail("Identifier redeclared: '" + F.Text + "'", F.Pos);
                T->Fields.push_back({F.Text, F.Key, FieldType});
            }
            if (Cur().Kind != tkSemicolon) break;
            Next();
        }
        if (T->Fields.empty()) Fail("Identifier expected", Cur().Pos);
        Expect(tkEnd);
        Type = T;
    } else {
        // An alias such as "type TCount = Integer;" binds the new name to the very same type
        // object.
        Type = ParseType();
    }
    Expect(tkSemicolon);
    TSymbol S;
    S.Kind = skType;
    S.Type = Type;
    Declare(Name, std::move(S));
}

// Runs ConvertTo and re-raises its message at APos, so a conversion error points at the constant
// in the source.
TScriptValue TScriptParser::Convert(const TScriptValue& AValue, const TScriptType& AType,
                                    TScriptPos APos) const {
    try {
        return ConvertTo(AValue, AType);
    } catch (const EScriptError& E) {
        Fail(E.what(), APos);
    }
}

// The expression is accepted only when ParseExpression yields a TConstExpr node; an expression
// that names a variable fails.
TScriptValue TScriptParser::ParseConstant() {
    TScriptPos P = Cur().Pos;
    TExprPtr E = ParseExpression();
    auto* C = dynamic_cast<TConstExpr*>(E.get());
    if (!C) Fail("Constant expression expected", P);
    return C->Value;
}

// Values of kind vkInt64 are rejected along with non-integers, so only values held in the other
// integer kinds reach the narrowing cast.
int TScriptParser::ParseIntConstant() {
    TScriptPos P = Cur().Pos;
    TScriptValue V = ParseConstant();
    if (!V.IsInteger() || V.Kind() == vkInt64) Fail("Integer constant expected", P);
    return int(V.RawInt());
}

// An array is either static with bounds, dynamic as 'array of T', or the basic 'array' type when
// neither follows; any other type must be an identifier naming a type symbol.
TScriptTypePtr TScriptParser::ParseType() {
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
                // Each dimension allows at most 1,000,000 elements. The difference is taken in 64
                // bits so that extreme bounds such as -2147483648..2147483647 cannot overflow.
                if (Hi < Lo || int64_t(Hi) - Lo >= 1'000'000) Fail("Invalid array bounds", P);
                Dims.emplace_back(Lo, Hi);
                if (Cur().Kind != tkComma) break;
                Next();
            }
            Expect(tkRBracket);
            Expect(tkOf);
            TScriptTypePtr Elem = ParseType();
            // The total multiplies all dimensions, and for a static element type only that
            // element's own bounds, not deeper nesting. array[1..1000, 1..1000] of Integer gives
            // exactly 1,000,000 and passes.
            int64_t Total = 1;
            for (auto& D : Dims)
                Total *= int64_t(D.second) - D.first + 1;
            if (Total * (Elem->Base == btArray && !Elem->Dynamic ? Elem->High - Elem->Low + 1 : 1) >
                1'000'000)
                Fail("Array too large", Cur().Pos);
            // Wraps from the last dimension inward: array[1..2, 5..7] of T becomes array[1..2] of
            // array[5..7] of T, with one type object per dimension.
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

// No parentheses, or empty ones, give no parameters. 'var' marks a by-reference group, while
// 'const' is accepted and treated like a value parameter; a group without a type is Variant. All
// names in a group share its mode, type and default.
std::vector<TParamDecl> TScriptParser::ParseParams() {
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
                if (UpperCase(Other.Name) == N.Key) Fail("Identifier redeclared: '" + N.Text + "'", N.Pos);
            Params.push_back({N.Text, Type, ByRef, HasDefault, Default});
        }
        if (Cur().Kind != tkSemicolon) break;
        Next();
    }
    Expect(tkRParen);
    return Params;
}

namespace {

// Compares a repeated heading with the forward one: count, var mode, parameter names ignoring
// case, presence of a result, and types by Base alone, so two different record types match.
// Defaults are not compared.
bool SameHeading(const TRoutine& R, const std::vector<TParamDecl>& AParams, const TScriptTypePtr& AResult) {
    if (R.Params.size() != AParams.size() || bool(R.ResultType) != bool(AResult)) return false;
    for (size_t I = 0; I < AParams.size(); ++I)
        if (R.Params[I].ByRef != AParams[I].ByRef || R.Params[I].Type->Base != AParams[I].Type->Base ||
            UpperCase(R.Params[I].Name) != UpperCase(AParams[I].Name))
            return false;
    return !AResult || AResult->Base == R.ResultType->Base;
}

} // namespace

// Finds an unfinished forward routine of the same name in this scope or creates a new one, owned
// by FProg, one level deeper than the context. The heading is parsed in the routine's own scope
// and context, the context is popped so the name is declared outside, and it is pushed again for
// the body.
void TScriptParser::ParseRoutine() {
    bool IsFunction = Cur().Kind == tkFunction;
    Next();
    TToken NameTok = Cur();
    ExpectIdent();
    // The body of a routine declared 'forward' in this scope.
    TRoutine* Forward = nullptr;
    if (const TSymbol* Earlier = Ctx().Scope->FindLocal(NameTok.Key); Earlier && Earlier->Kind == skRoutine)
        for (const auto& [F, Scope] : FForwards)
            if (F == Earlier->Routine && Scope == Ctx().Scope && !F->Body) Forward = F;
    TRoutine* R = Forward;
    if (!R) {
        auto Owned = std::make_unique<TRoutine>();
        R = Owned.get();
        FProg.Routines.push_back(std::move(Owned));
        R->Name = NameTok.Text;
        R->Pos = NameTok.Pos;
        R->Level = Ctx().Level + 1;
    }
    auto Scope = std::make_unique<TScriptScope>(Ctx().Scope);
    TScriptScope* Inner = Scope.get();
    FProg.Scopes.push_back(std::move(Scope));
    // Parameters are declared in the routine's own scope.
    FCtx.push_back({R, R->Level, &R->Slots, Inner});
    if (Forward) {
        // The heading may be repeated (then it must match) or left at the name.
        if (Cur().Kind != tkSemicolon || IsFunction != bool(R->ResultType)) {
            std::vector<TParamDecl> Params = ParseParams();
            TScriptTypePtr Result;
            if (IsFunction) {
                Expect(tkColon);
                Result = ParseType();
            }
            if (!SameHeading(*R, Params, Result))
                Fail("Declaration of '" + NameTok.Text + "' differs from previous declaration", NameTok.Pos);
        }
    } else {
        R->Params = ParseParams();
        if (IsFunction) {
            Expect(tkColon);
            R->ResultType = ParseType();
        }
    }
    Expect(tkSemicolon);
    // Popping first makes Declare put the routine's name in the enclosing scope, not in its own.
    FCtx.pop_back();
    if (!Forward) {
        // Declared before the body so that it can call itself.
        TSymbol RS;
        RS.Kind = skRoutine;
        RS.Routine = R;
        Declare(NameTok, RS);
        // FORWARD is an ordinary identifier, recognised by its key.
        if (Cur().Kind == tkIdentifier && Cur().Key == "FORWARD") {
            // Two routines that call each other: the body follows later in this scope.
            Next();
            Expect(tkSemicolon);
            FForwards.emplace_back(R, Ctx().Scope);
            return;
        }
    }

    // The body re-enters the scope that held the heading. For a completed forward routine, the
    // parameters come from the forward declaration; they take slots 0..n-1 in order, then the
    // result slot follows.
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
        // A parameter already named Result keeps that name, and the result is then reached only
        // through the function's name.
        if (!Inner->FindLocal("RESULT")) Inner->Add("RESULT", S);
    }
    // The count is reset so that break or continue in a nested routine cannot refer to a loop in
    // the code around it; it is restored after the body.
    int SavedLoops = FLoopDepth;
    FLoopDepth = 0;
    ParseDeclarations();
    if (Cur().Kind != tkBegin) Fail("'begin' expected", Cur().Pos);
    R->Body = ParseCompound();
    Expect(tkSemicolon);
    FLoopDepth = SavedLoops;
    FCtx.pop_back();
}

// These tokens may follow a statement, and they also let an empty statement stand before them, so
// "begin end" yields one TEmptyStmt.
bool TScriptParser::EndsStatement(TTokenKind K) const {
    return K == tkSemicolon || K == tkEnd || K == tkElse || K == tkUntil || K == tkExcept || K == tkFinally ||
           K == tkEOF;
}

// The list always holds at least one statement and stops at the first one not followed by ';'. The
// next token must then end it, so "a := 1 b := 2" fails with "';' expected" at b.
std::unique_ptr<TCompoundStmt> TScriptParser::ParseStatementList(TScriptPos APos) {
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

std::unique_ptr<TCompoundStmt> TScriptParser::ParseCompound() {
    TScriptPos P = Cur().Pos;
    Expect(tkBegin);
    auto C = ParseStatementList(P);
    Expect(tkEnd);
    return C;
}

// Each statement is stamped with the position of its first token.
TStmtPtr TScriptParser::ParseStatement() {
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
    // The body counts as inside a loop while its statement list is parsed.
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
        // A bare raise leaves Message empty.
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

TStmtPtr TScriptParser::ParseLoopBody() {
    ++FLoopDepth;
    TStmtPtr B = ParseStatement();
    --FLoopDepth;
    return B;
}

// An else binds to the nearest if, because the inner ParseStatement consumes it first.
TStmtPtr TScriptParser::ParseIf() {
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

// Each label is a constant or a Lo..Hi range, and labels are separated by commas. A ';' before
// else or end is accepted, and the else part is a whole statement list.
TStmtPtr TScriptParser::ParseCase() {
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

// Unlike ParseConstant, this keeps the node rather than its value and parses only a simple
// expression.
TExprPtr TScriptParser::ParseConstExpression() {
    TScriptPos P = Cur().Pos;
    TExprPtr E = ParseSimpleExpression();
    if (!dynamic_cast<TConstExpr*>(E.get())) Fail("Constant expression expected", P);
    return E;
}

// The loop variable must be a declared variable of an integral or Variant type; the bounds may be
// any expressions.
TStmtPtr TScriptParser::ParseFor() {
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

// "Exit(X)" targets the current function's result slot so X is stored there before leaving; a
// plain Exit has no target. At top level Ctx().Routine is null, so a value fails there.
TStmtPtr TScriptParser::ParseExit() {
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

// An except part starts 'on' handlers only when the identifier ON is followed by another
// identifier, so "On := 1" still parses as an ordinary handler statement. With 'on' handlers,
// Handler is an empty compound.
TStmtPtr TScriptParser::ParseTry() {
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
    if (!T->Finally && Cur().Kind == tkIdentifier && Cur().Key == "ON" && Peek().Kind == tkIdentifier) {
        ParseOnHandlers(*T);
        T->Handler = std::make_unique<TCompoundStmt>();
        T->Handler->Pos = H;
    } else {
        T->Handler = ParseStatementList(H);
    }
    Expect(tkEnd);
    return T;
}

// Accepts "on E: EFoo do S" or "on EFoo do S". The class must be a type symbol of class base that
// inherits from ExceptionClass(). The ';' between handlers is optional.
void TScriptParser::ParseOnHandlers(TTryStmt& ATry) {
    do {
        Next(); // on
        TToken ClassTok = Cur();
        ExpectIdent();
        TToken VarTok;
        bool HasVar = false;
        if (Cur().Kind == tkColon) {
            HasVar = true;
            VarTok = ClassTok;
            Next();
            ClassTok = Cur();
            ExpectIdent();
        }
        const TSymbol& C = Lookup(ClassTok);
        if (C.Kind != skType || C.Type->Base != btClass || !C.Type->Class->InheritsFrom(&ExceptionClass()))
            Fail("Exception class expected: '" + ClassTok.Text + "'", ClassTok.Pos);
        Expect(tkDo);
        // The variable lives in a scope of the handler alone, in a slot of the enclosing frame.
        auto Scope = std::make_unique<TScriptScope>(Ctx().Scope);
        TScriptScope* Inner = Scope.get();
        FProg.Scopes.push_back(std::move(Scope));
        // The context keeps the routine, level and slot list, so the variable takes a slot in the
        // enclosing frame; popping it after the body hides the name from the code that follows.
        FCtx.push_back({Ctx().Routine, Ctx().Level, Ctx().Slots, Inner});
        TOnHandler H;
        if (HasVar) {
            TSymbol V;
            V.Kind = skVariable;
            V.Level = Ctx().Level;
            V.Index = AddSlot(C.Type);
            V.Type = C.Type;
            H.Level = V.Level;
            H.Index = V.Index;
            Declare(VarTok, std::move(V));
        }
        H.Body = ParseStatement();
        FCtx.pop_back();
        ATry.On.push_back(std::move(H));
        if (Cur().Kind == tkSemicolon) Next();
    } while (Cur().Kind == tkIdentifier && Cur().Key == "ON" && Peek().Kind == tkIdentifier);
}

// Returns the routine only for a function whose heading or body is being parsed now, which is any
// context on the stack. Inside F, or a routine nested in F, "F := 5" sets F's result; elsewhere
// the name is no assignment target.
const TRoutine* TScriptParser::ResultOwner(const TSymbol& S) const {
    if (S.Kind != skRoutine || !S.Routine->ResultType) return nullptr;
    for (const TContext& C : FCtx)
        if (C.Routine == S.Routine) return S.Routine;
    return nullptr;
}

// When an enclosing function's name is followed by ':=', the target is its result slot. Otherwise
// a designator is parsed, and it is assignable when it is a variable or a property with a setter.
// Without ':=' the designator must be a call, and the error then tells a missing ';' from a bare
// expression.
TStmtPtr TScriptParser::ParseSimpleStatement() {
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
    // Of the builtins, only biRaiseException may stand as a statement; this replaces the earlier
    // result.
    if (auto* B = dynamic_cast<TBuiltinExpr*>(Target.get())) IsCall = B->Builtin == biRaiseException;
    if (!IsCall) {
        if (!EndsStatement(Cur().Kind)) Fail("';' expected", Cur().Pos);
        Fail("Statement expected but expression found", P);
    }
    auto C = std::make_unique<TCallStmt>();
    C->Call = std::move(Target);
    return C;
}

// The whole source is tokenized first, so a lexical error is thrown before any parsing. The
// program is returned only when parsing succeeds, and an exception frees it.
std::unique_ptr<TProgram> ParseProgram(std::string_view ASource, const TScriptScope& AOuter,
                                       const TParseLimits& ALimits) {
    auto Program = std::make_unique<TProgram>();
    TScriptParser Parser(Tokenize(ASource), *Program, ALimits);
    Parser.ParseProgram(AOuter);
    return Program;
}

// Scopes made while parsing the heading belong to Scratch and are destroyed on return; the method
// keeps its name, parameters, types and the syntax text. Default limits apply.
void ParseMethodSyntax(const std::string& ASyntax, const TScriptScope& AScope, TScriptMethod& AMethod) {
    TProgram Scratch;
    TScriptParser Parser(Tokenize(ASyntax), Scratch, TParseLimits{});
    Parser.ParseMethodHeading(AScope, AMethod);
    AMethod.Syntax = ASyntax;
}
