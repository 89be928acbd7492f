/*
 * Parses expressions for the script by recursive descent with Pascal precedence: at most one
 * relational operator or 'in' per expression, then additive operators, then multiplicative ones,
 * then factors and designators. Operators whose operands are all constants are folded at parse
 * time through the same BinaryOp and UnaryOp the evaluator uses, and a folding error becomes a
 * parse failure at the operator. Runs of same-level operators are flattened into one TChainExpr
 * instead of a nested tree. Each node gets a static Type that later steps read, such as the check
 * that an indexed value is an array, string or Variant.
 */
#include "ScriptParserImpl.h"

#include <algorithm>

// Copies the symbol's level and slot index, which TExecutor::Slot resolves at run time. ByRef
// marks a slot that holds a reference to the caller's variable.
TExprPtr TScriptParser::MakeVar(const TSymbol& S, TScriptPos P) {
    auto V = std::make_unique<TVarExpr>();
    V->Pos = P;
    V->Level = S.Level;
    V->Index = S.Index;
    V->ByRef = S.ByRef;
    V->Type = S.Type;
    return V;
}

// An explicit type wins, as for named constants and parameter defaults. Otherwise the type follows
// the value's kind, so 'x' becomes a Char constant. Other kinds, such as the null value, leave
// Type as the node was constructed.
TExprPtr TScriptParser::MakeConst(TScriptValue AValue, TScriptPos P, TScriptTypePtr AType) {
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

namespace {

// The static type of L op R where it is known.
TScriptTypePtr BinaryType(TScriptOperator AOp, const TScriptType& L, const TScriptType& R) {
    // Relies on the relational operators lying contiguously from opEqual to opGreaterEqual.
    // Integer + Int64 gives Int64, Integer / Integer gives Variant because divide is excluded, and
    // Boolean and Boolean gives Boolean.
    if (AOp >= opEqual && AOp <= opGreaterEqual) return TScriptType::Basic(btBoolean);
    if (AOp != opDivide && IsIntegral(L) && IsIntegral(R))
        return TScriptType::Basic(L.Base == btInt64 || R.Base == btInt64 ? btInt64 : btInteger);
    if (L.Base == btBoolean && R.Base == btBoolean) return TScriptType::Basic(btBoolean);
    return TScriptType::Basic(btVariant);
}

} // namespace

// With two constant operands the result is a constant, so 2 * 3 becomes the Integer constant 6.
// The node's type is computed before L and R are moved into it.
TExprPtr TScriptParser::MakeBinary(TScriptOperator AOp, TExprPtr L, TExprPtr R, TScriptPos P) {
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
    B->Type = BinaryType(AOp, *L->Type, *R->Type);
    B->Left = std::move(L);
    B->Right = std::move(R);
    return B;
}

// Two constants are folded, so in 1 + 2 + x the 1 + 2 becomes 3 and 3 + x starts a chain. A left
// operand that is already a chain gets one more link, even when it came from parentheses. Links
// run left to right, so (a + b) * c still computes a + b first. Pos and Type follow the newest
// operator.
TExprPtr TScriptParser::Chain(TScriptOperator AOp, TExprPtr L, TExprPtr R, TScriptPos P) {
    if (dynamic_cast<TConstExpr*>(L.get()) && dynamic_cast<TConstExpr*>(R.get()))
        return MakeBinary(AOp, std::move(L), std::move(R), P);
    TScriptTypePtr Type = BinaryType(AOp, *L->Type, *R->Type);
    auto* C = dynamic_cast<TChainExpr*>(L.get());
    if (!C) {
        auto New = std::make_unique<TChainExpr>();
        C = New.get();
        New->First = std::move(L);
        L = std::move(New);
    }
    C->Rest.push_back({AOp, std::move(R), P});
    C->Pos = P;
    C->Type = std::move(Type);
    return L;
}

// Takes at most one relational operator, so in a = b = c the second '=' is left for the caller.
// The right side of 'in' is a simple expression, usually a set literal.
TExprPtr TScriptParser::ParseExpression() {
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

TExprPtr TScriptParser::ParseSimpleExpression() {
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
        L = Chain(Op, std::move(L), ParseTerm(), P);
    }
}

// 'and' binds as tightly as '*', so a = 1 and b = 2 parses 1 and b first; comparisons joined by
// 'and' need parentheses.
TExprPtr TScriptParser::ParseTerm() {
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
        L = Chain(Op, std::move(L), ParseFactor(), P);
    }
}

// A constant operand is folded, so -5 becomes a constant. Otherwise the node keeps the operand's
// type, so 'not' on an integer stays an integer.
TExprPtr TScriptParser::MakeUnary(TScriptOperator AOp, TExprPtr AOperand, TScriptPos P) {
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

// A string literal of exactly one character becomes a Char constant, while 'ab' and '' stay
// strings. Values are read from the token before Next moves on, and a unary plus is simply
// dropped.
TExprPtr TScriptParser::ParseFactor() {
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

// '[]' gives an empty item list. Each item is an expression with an optional '..' upper bound, so
// [1, 3..5] holds two items.
TExprPtr TScriptParser::ParseSet() {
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

// Parentheses are optional. An extra argument fails before it is parsed, and a by-reference
// parameter needs a variable. Missing trailing arguments are filled from parameter defaults as
// constants typed like the parameter, so parameters (A; B = 0) called with (1) receive 0 for B.
std::vector<TExprPtr> TScriptParser::ParseArguments(const std::vector<TParamDecl>& AParams,
                                                    TScriptPos ACallPos) {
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

TExprPtr TScriptParser::ParseMethodCall(const TScriptMethod& M, TExprPtr AInstance, TScriptPos P) {
    auto C = std::make_unique<TMethodCallExpr>();
    C->Pos = P;
    C->Method = &M;
    C->Instance = std::move(AInstance);
    if (M.ResultType) C->Type = M.ResultType;
    C->Args = ParseArguments(M.Params, P);
    return C;
}

// ExceptionMessage accepts an optional empty '()'. The other builtins need exactly one
// parenthesised argument. RaiseException gets no type, and Low and High are typed Integer.
TExprPtr TScriptParser::ParseBuiltin(TBuiltin AId, TScriptPos P) {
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

// The symbol's kind chooses the first node: constants and objects both become constants with the
// symbol's type, and a type name followed by a parenthesised expression becomes a cast. The loop
// then applies indexes and members.
TExprPtr TScriptParser::ParseDesignator() {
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
    // Each index or member nests the tree one level deeper: bounded like any other nesting.
    int Postfix = 0;
    // a[i, j] builds the same tree as a[i][j], and each index counts toward the limit: with
    // MaxDepth 2, a[1][2] parses and a[1][2][3] fails.
    for (;;) {
        if ((Cur().Kind == tkLBracket || Cur().Kind == tkDot) && ++Postfix > FLimits.MaxDepth)
            Fail("Nesting too deep", Cur().Pos);
        if (Cur().Kind == tkLBracket) {
            TScriptPos Bracket = Cur().Pos;
            Next();
            for (;;) {
                auto I = std::make_unique<TIndexExpr>();
                I->Pos = Bracket;
                const TScriptType& BT = *E->Type;
                // A Variant base is left to run-time checks, and its index node keeps the type it
                // was constructed with.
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
                if (++Postfix > FLimits.MaxDepth) Fail("Nesting too deep", Cur().Pos);
                Bracket = Cur().Pos;
                Next();
            }
            Expect(tkRBracket);
        } else if (Cur().Kind == tkDot) {
            Next();
            TToken M = Cur();
            ExpectIdent();
            if (E->Type->Base == btRecord) {
                // A field is an element of the record's values, so it reads, assigns and passes
                // as a var parameter like an array element.
                const auto& Fields = E->Type->Fields;
                auto F =
                    std::find_if(Fields.begin(), Fields.end(), [&](const auto& X) { return X.Key == M.Key; });
                if (F == Fields.end()) Fail("Unknown member: '" + M.Text + "'", M.Pos);
                auto I = std::make_unique<TIndexExpr>();
                I->Pos = M.Pos;
                I->Type = F->Type;
                // Fields are matched by upper-case key, and the second field becomes index 1.
                I->Index = MakeConst(TScriptValue(int32_t(F - Fields.begin())), M.Pos);
                I->Base = std::move(E);
                E = std::move(I);
                continue;
            }
            const TScriptClass* Class = E->Type->Base == btClass ? E->Type->Class : nullptr;
            if (!Class) Fail("Object expected before '.'", M.Pos);
            // Properties are looked up before methods, so a property hides a method with the same
            // key.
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
