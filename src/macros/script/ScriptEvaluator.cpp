/*
 * Runs a compiled script by walking its syntax tree. TExecutor keeps the global slots and a
 * display whose entry for each static nesting level points at the frame active at that level.
 * Expression nodes either Eval to a value or give a writable slot through Address and Slot.
 * Statements return a TFlow that compound statements pass up and that loops or routines consume,
 * and RunStatement sends each reporting statement through BeforeStatement first. Errors raised
 * without a position get one from RethrowAt at the nearest node that has one, and the messages of
 * exceptions being handled stack up in Handling for ExceptionMessage and a bare raise.
 */
#include "ScriptEvaluator.h"

#include <algorithm>

namespace {

// Converts a by-value argument to the parameter's declared type; CallRoutine wraps the call so a
// failed conversion is reported at the argument's position.
TScriptValue StoreValue(const TScriptValue& AValue, const TScriptType& AType) {
    return ConvertTo(AValue, AType);
}

// Shared by array and string indexing so both read the index as a 64-bit integer the same way.
int64_t IndexOf(TExecutor& E, const TExpr& AIndex) {
    return AIndex.Eval(E).AsInt64();
}

// Maps a script index onto the zero-based Items vector by subtracting the lower bound: with Low 1
// and three items, index 3 gives I 2 and index 4 gives I 3, which is out of range. The error
// carries no position, so callers add one through RethrowAt.
TScriptValue& ArrayElement(TScriptArray& A, int64_t AIndex) {
    int64_t I = AIndex - A.Low;
    if (I < 0 || I >= int64_t(A.Items.size()))
        throw EScriptError("Index out of bounds: " + std::to_string(AIndex));
    return A.Items[size_t(I)];
}

} // namespace

// Must only be called inside a catch block, because the bare throw rethrows the exception being
// handled. Exceptions not derived from std::exception match no handler and pass through unchanged.
void RethrowAt(const TScriptPos& APos) {
    try {
        throw;
    } catch (EScriptError& E) {
        // A zero line marks an error raised without a position. A position that is already set is
        // kept, so the innermost node that tagged the error wins.
        if (E.Pos().Line == 0) E.SetPos(APos);
        throw;
    } catch (const std::bad_alloc&) {
        throw EScriptError("Out of memory", APos);
    } catch (const std::exception& E) {
        throw EScriptError(E.what(), APos);
    }
}

// Sizes the display to the deepest routine level so that Slot can index any level: routines at
// levels 1 and 2 give three entries. Entries above 0 stay null until CallRoutine installs a frame.
TExecutor::TExecutor(const TProgram& AProgram, const std::atomic<bool>& ATerminated)
    : FProgram(AProgram), FTerminated(ATerminated) {
    int MaxLevel = 0;
    for (const auto& R : AProgram.Routines)
        MaxLevel = std::max(MaxLevel, R->Level);
    FDisplay.assign(size_t(MaxLevel) + 1, nullptr);
    FGlobals.reserve(AProgram.GlobalSlots.size());
    for (const auto& T : AProgram.GlobalSlots)
        FGlobals.push_back(DefaultValue(*T));
    // FDisplay[0] points into FGlobals, so FGlobals must not grow after this point or the pointer
    // would dangle.
    FDisplay[0] = FGlobals.data();
}

// Calls Exec directly, so the body node itself is not passed to BeforeStatement; only the
// statements it runs through RunStatement are.
void TExecutor::Run() {
    FProgram.Body->Exec(*this);
}

// Both stops throw EScriptTerminated, which try statements rethrow instead of handling. The
// counter grows even when MaxSteps is 0, which disables the budget. With MaxSteps 3, the fourth
// statement throws because 4 > 3.
void TExecutor::BeforeStatement(const TScriptPos& APos) {
    if (FTerminated.load(std::memory_order_relaxed)) throw EScriptTerminated("Terminated", APos);
    if (++FSteps > MaxSteps && MaxSteps > 0) throw EScriptTerminated("Statement limit reached", APos);
    if (OnRunLine) OnRunLine(APos);
}

// Frame slots hold the parameters in declaration order, then the remaining slots filled with their
// type defaults. A by-reference parameter stores a reference to the caller's slot. Keep receives a
// shared pointer to the array that owns an element, so the reference holds that array for as long
// as it exists.
TScriptValue TExecutor::CallRoutine(const TRoutine& R, const std::vector<TExprPtr>& AArgs, TScriptPos APos) {
    if (FDepth >= MaxCallDepth) throw EScriptError("Stack overflow", APos);
    std::vector<TScriptValue> Frame;
    Frame.reserve(R.Slots.size());
    for (size_t I = 0; I < R.Params.size(); ++I) {
        const TParamDecl& P = R.Params[I];
        if (P.ByRef) {
            std::shared_ptr<TScriptArray> Keep;
            TScriptValue* Target = AArgs[I]->Address(*this, &Keep);
            if (!Target) throw EScriptError("Variable required", AArgs[I]->Pos);
            Frame.push_back(TScriptValue::Ref(Target, std::move(Keep)));
        } else {
            TScriptValue V = AArgs[I]->Eval(*this);
            try {
                Frame.push_back(StoreValue(V, *P.Type));
            } catch (...) {
                RethrowAt(AArgs[I]->Pos);
            }
        }
    }
    for (size_t I = R.Params.size(); I < R.Slots.size(); ++I)
        Frame.push_back(DefaultValue(*R.Slots[I]));
    // Saves the frame currently active at this level, for example an outer activation of the same
    // routine during recursion, and installs the new one. TRestore's destructor puts it back and
    // lowers the depth both on return and when an exception escapes the body.
    TScriptValue* Saved = FDisplay[size_t(R.Level)];
    FDisplay[size_t(R.Level)] = Frame.data();
    ++FDepth;
    struct TRestore {
        TExecutor& E;
        TScriptValue* Saved;
        int Level;
        ~TRestore() {
            E.FDisplay[size_t(Level)] = Saved;
            --E.FDepth;
        }
    } Restore{*this, Saved, R.Level};
    R.Body->Exec(*this);
    // The result value is copied out of the frame before Restore's destructor runs. Routines with
    // a negative ResultSlot yield an empty value.
    return R.ResultSlot >= 0 ? Frame[size_t(R.ResultSlot)] : TScriptValue();
}

// ---- expressions

TScriptValue TConstExpr::Eval(TExecutor&) const {
    return Value;
}

TScriptValue TVarExpr::Eval(TExecutor& E) const {
    return *Address(E);
}

// A by-reference slot holds a reference, and Target() follows it to the caller's variable. AKeep
// is left untouched for plain variables.
TScriptValue* TVarExpr::Address(TExecutor& E, std::shared_ptr<TScriptArray>*) const {
    TScriptValue* S = E.Slot(Level, Index);
    return ByRef ? S->Target() : S;
}

TScriptValue TUnaryExpr::Eval(TExecutor& E) const {
    TScriptValue V = Operand->Eval(E);
    try {
        return UnaryOp(Op, V);
    } catch (...) {
        RethrowAt(Pos);
    }
}

// Short-circuits only when the left value is Boolean, so for integer operands both sides are
// always evaluated. With a false left side, 'False and X' never evaluates X.
TScriptValue TBinaryExpr::Eval(TExecutor& E) const {
    TScriptValue L = Left->Eval(E);
    // Boolean and/or short-circuit.
    if (L.Kind() == vkBoolean) {
        if (Op == opAnd && !L.AsBoolean()) return TScriptValue(false);
        if (Op == opOr && L.AsBoolean()) return TScriptValue(true);
    }
    TScriptValue R = Right->Eval(E);
    try {
        return BinaryOp(Op, L, R);
    } catch (...) {
        RethrowAt(Pos);
    }
}

// Folds same-precedence links from left to right: a + b - c computes (a + b) - c. A skipped link
// leaves Acc unchanged, so in 'False and X and Y' Acc stays false and neither X nor Y runs. Errors
// are tagged with the position of the link's own operator.
TScriptValue TChainExpr::Eval(TExecutor& E) const {
    TScriptValue Acc = First->Eval(E);
    for (const TLink& L : Rest) {
        // Boolean and/or short-circuit, link by link as in a nested tree.
        if (Acc.Kind() == vkBoolean) {
            if (L.Op == opAnd && !Acc.AsBoolean()) continue;
            if (L.Op == opOr && Acc.AsBoolean()) continue;
        }
        TScriptValue R = L.Operand->Eval(E);
        try {
            Acc = BinaryOp(L.Op, Acc, R);
        } catch (...) {
            RethrowAt(L.Pos);
        }
    }
    return Acc;
}

// Strings index from 1: 'abc'[1] is 'a', while 0 and 4 are out of bounds. Any other base goes
// through ArrayElement with its own Low. Errors in here, including a base that is not an array,
// are tagged with the bracket position.
TScriptValue TIndexExpr::Eval(TExecutor& E) const {
    TScriptValue B = Base->Eval(E);
    try {
        int64_t I = IndexOf(E, *Index);
        if (B.IsText()) {
            if (I < 1 || I > int64_t(B.Text().size()))
                throw EScriptError("Index out of bounds: " + std::to_string(I));
            return TScriptValue::Char(B.Text()[size_t(I - 1)]);
        }
        return ArrayElement(*B.AsArray(), I);
    } catch (...) {
        RethrowAt(Pos);
    }
}

// Returns null for a base that cannot be addressed or that holds text, so no single string
// character is ever handed out as a slot; TAssignStmt writes string characters itself.
TScriptValue* TIndexExpr::Address(TExecutor& E, std::shared_ptr<TScriptArray>* AKeep) const {
    TScriptValue* B = Base->Address(E);
    if (!B || B->IsText()) return nullptr;
    try {
        int64_t I = IndexOf(E, *Index);
        if (AKeep) *AKeep = B->ArrayPtr();
        return &ArrayElement(*B->AsArray(), I);
    } catch (...) {
        RethrowAt(Pos);
    }
}

// Builds a fresh array value from the items in order, duplicates included. Ranges only have a
// meaning for membership tests, so they are rejected here.
TScriptValue TSetExpr::Eval(TExecutor& E) const {
    auto A = std::make_shared<TScriptArray>();
    A->Items.reserve(Items.size());
    for (const auto& [Lo, Hi] : Items) {
        if (Hi) throw EScriptError("Ranges are allowed only with 'in'", Lo->Pos);
        A->Items.push_back(Lo->Eval(E));
    }
    return TScriptValue::Array(std::move(A));
}

// Returns at the first match, so later items are not evaluated. For a range, Hi is only evaluated
// when AValue >= Lo holds. For 5 in [1, 3..7], 1 does not match, then 5 >= 3 and 5 <= 7 match.
bool TSetExpr::Contains(TExecutor& E, const TScriptValue& AValue) const {
    for (const auto& [Lo, Hi] : Items) {
        TScriptValue L = Lo->Eval(E);
        if (!Hi) {
            if (ValuesEqual(AValue, L)) return true;
        } else if (BinaryOp(opGreaterEqual, AValue, L).AsBoolean() &&
                   BinaryOp(opLessEqual, AValue, Hi->Eval(E)).AsBoolean()) {
            return true;
        }
    }
    return false;
}

TScriptValue TInExpr::Eval(TExecutor& E) const {
    TScriptValue V = Value->Eval(E);
    try {
        // A set literal on the right is tested through Contains so ranges work and items are
        // evaluated lazily. Any other right side must evaluate to an array, which is scanned with
        // ValuesEqual.
        if (auto* S = dynamic_cast<const TSetExpr*>(Set.get())) return TScriptValue(S->Contains(E, V));
        TScriptValue A = Set->Eval(E);
        for (const TScriptValue& Item : A.AsArray()->Items)
            if (ValuesEqual(V, Item)) return TScriptValue(true);
        return TScriptValue(false);
    } catch (...) {
        RethrowAt(Pos);
    }
}

TScriptValue TCallExpr::Eval(TExecutor& E) const {
    return E.CallRoutine(*Routine, Args, Pos);
}

// Host methods receive copies in Values. A by-reference argument that is a variable is copied in,
// and after Callback returns normally Values[I] is converted to the argument's static type and
// written back, so a callback changes the script variable by changing Values[I]. InstanceValue
// stays in scope for the whole call because Self is a raw pointer obtained from it, and Self stays
// null for methods called without an instance.
TScriptValue TMethodCallExpr::Eval(TExecutor& E) const {
    TScriptObject* Self = nullptr;
    TScriptValue InstanceValue;
    if (Instance) {
        InstanceValue = Instance->Eval(E);
        try {
            Self = InstanceValue.AsObject();
        } catch (...) {
            RethrowAt(Instance->Pos);
        }
    }
    std::vector<TScriptValue> Values;
    Values.reserve(Args.size());
    std::vector<TScriptValue*> Refs(Args.size(), nullptr);
    for (size_t I = 0; I < Args.size(); ++I) {
        const TParamDecl& P = Method->Params[I];
        if (P.ByRef && Args[I]->IsVariable()) {
            Refs[I] = Args[I]->Address(E);
            if (!Refs[I]) throw EScriptError("Variable required", Args[I]->Pos);
            Values.push_back(*Refs[I]);
        } else {
            TScriptValue V = Args[I]->Eval(E);
            try {
                Values.push_back(ConvertTo(V, *P.Type));
            } catch (...) {
                RethrowAt(Args[I]->Pos);
            }
        }
    }
    try {
        TScriptCall Call{Method->Name, Self, Values};
        TScriptValue R = Method->Callback(Call);
        for (size_t I = 0; I < Args.size(); ++I)
            if (Refs[I]) *Refs[I] = ConvertTo(Values[I], *Args[I]->Type);
        return Method->ResultType ? ConvertTo(R, *Method->ResultType) : TScriptValue();
    } catch (...) {
        RethrowAt(Pos);
    }
}

TScriptValue TPropertyExpr::Eval(TExecutor& E) const {
    TScriptValue I = Instance->Eval(E);
    try {
        return Property->Get(*I.AsObject());
    } catch (...) {
        RethrowAt(Pos);
    }
}

void TPropertyExpr::Assign(TExecutor& E, const TScriptValue& AValue) const {
    TScriptValue I = Instance->Eval(E);
    try {
        Property->Set(*I.AsObject(), ConvertTo(AValue, *Property->Type));
    } catch (...) {
        RethrowAt(Pos);
    }
}

TScriptValue TCastExpr::Eval(TExecutor& E) const {
    TScriptValue V = Operand->Eval(E);
    try {
        return ConvertTo(V, *Type);
    } catch (...) {
        RethrowAt(Pos);
    }
}

// Outside any handler, ExceptionMessage gives an empty string. Low and High give 1 and the length
// for text ('abc' gives 1 and 3), and Low and Low + count - 1 for arrays: Low 0 with five items
// gives High 4, and an empty array gives High -1.
TScriptValue TBuiltinExpr::Eval(TExecutor& E) const {
    switch (Builtin) {
    case biExceptionMessage:
        return E.Handling.empty() ? TScriptValue(std::string()) : TScriptValue(E.Handling.back());
    case biRaiseException:
        throw EScriptError(Arg->Eval(E).AsString(), Pos);
    case biLow:
    case biHigh: {
        TScriptValue V = Arg->Eval(E);
        try {
            if (V.IsText()) return TScriptValue(int32_t(Builtin == biLow ? 1 : int32_t(V.Text().size())));
            const TScriptArray& A = *V.AsArray();
            return TScriptValue(int32_t(Builtin == biLow ? A.Low : A.Low + int32_t(A.Items.size()) - 1));
        } catch (...) {
            RethrowAt(Pos);
        }
    }
    }
    return {};
}

// ---- statements

TFlow TCompoundStmt::Exec(TExecutor& E) const {
    // Stops at the first flow other than normal and passes it up for the enclosing loop or routine
    // to act on.
    for (const TStmtPtr& S : Statements) {
        TFlow F = E.RunStatement(*S);
        if (F != flNormal) return F;
    }
    return flNormal;
}

// The value is evaluated before the target, so index expressions on the left run after the right
// side. A string target is changed in place with the same 1-based bounds as TIndexExpr::Eval, and
// a slot of kind Char is replaced by a string value built from the changed text. Every other
// target is written through Address after conversion to its static type.
TFlow TAssignStmt::Exec(TExecutor& E) const {
    TScriptValue V = Value->Eval(E);
    if (auto* P = dynamic_cast<const TPropertyExpr*>(Target.get())) {
        P->Assign(E, V);
        return flNormal;
    }
    try {
        if (auto* I = dynamic_cast<const TIndexExpr*>(Target.get())) {
            TScriptValue* B = I->Base->Address(E);
            if (B && B->IsText()) {
                int64_t N = I->Index->Eval(E).AsInt64();
                std::string& S = B->MutableText();
                if (N < 1 || N > int64_t(S.size()))
                    throw EScriptError("Index out of bounds: " + std::to_string(N));
                S[size_t(N - 1)] = V.AsChar();
                if (B->Kind() == vkChar) *B = TScriptValue(S);
                return flNormal;
            }
        }
        TScriptValue* T = Target->Address(E);
        if (!T) throw EScriptError("Left side cannot be assigned to");
        *T = ConvertTo(V, *Target->Type);
    } catch (...) {
        RethrowAt(Pos);
    }
    return flNormal;
}

TFlow TCallStmt::Exec(TExecutor& E) const {
    Call->Eval(E);
    return flNormal;
}

// Only errors from the condition are tagged at its position. The chosen branch runs through
// RunStatement, and its flow is passed up.
TFlow TIfStmt::Exec(TExecutor& E) const {
    bool C;
    try {
        C = Condition->Eval(E).AsBoolean();
    } catch (...) {
        RethrowAt(Condition->Pos);
    }
    if (C) return E.RunStatement(*Then);
    return Else ? E.RunStatement(*Else) : flNormal;
}

// Labels are read straight from TConstExpr nodes, so the parser must only build constant labels.
// Branches are tried in order and the first match wins, so a duplicated label runs the earlier
// branch. Ranges include both ends. Termination passes through untouched. Other errors, including
// position-less ones from the chosen body, are placed at the selector.
TFlow TCaseStmt::Exec(TExecutor& E) const {
    TScriptValue V = Selector->Eval(E);
    try {
        for (const TCaseBranch& B : Branches) {
            for (const auto& [Lo, Hi] : B.Labels) {
                const TScriptValue& L = static_cast<const TConstExpr&>(*Lo).Value;
                bool Match =
                    Hi ? BinaryOp(opGreaterEqual, V, L).AsBoolean() &&
                             BinaryOp(opLessEqual, V, static_cast<const TConstExpr&>(*Hi).Value).AsBoolean()
                       : ValuesEqual(V, L);
                if (Match) return E.RunStatement(*B.Body);
            }
        }
    } catch (const EScriptTerminated&) {
        throw;
    } catch (...) {
        RethrowAt(Selector->Pos);
    }
    return Else ? E.RunStatement(*Else) : flNormal;
}

// Both bounds are evaluated once, so changes made in the body do not alter the count: 1 to 3 runs
// 1, 2 and 3, while 3 to 1 without Down runs nothing. Break ends the loop, exit is passed up, and
// any other flow moves on to the next value.
TFlow TForStmt::Exec(TExecutor& E) const {
    int64_t From, To;
    try {
        From = this->From->Eval(E).AsInt64();
        To = this->To->Eval(E).AsInt64();
    } catch (...) {
        RethrowAt(Pos);
    }
    const TScriptType& VT = *Variable->Type;
    for (int64_t I = From; Down ? I >= To : I <= To; Down ? --I : ++I) {
        *Variable->Address(E) = ConvertTo(TScriptValue(I), VT);
        TFlow F = E.RunStatement(*Body);
        if (F == flBreak) break;
        if (F == flExit) return F;
        // Ends the loop after the body has run at the extreme value, so a loop up to INT64_MAX
        // stops there instead of overflowing I.
        if (I == (Down ? INT64_MIN : INT64_MAX)) break;
    }
    return flNormal;
}

// The condition is tested before each pass. Break ends the loop with normal flow, and exit is
// passed up.
TFlow TWhileStmt::Exec(TExecutor& E) const {
    for (;;) {
        bool C;
        try {
            C = Condition->Eval(E).AsBoolean();
        } catch (...) {
            RethrowAt(Condition->Pos);
        }
        if (!C) return flNormal;
        TFlow F = E.RunStatement(*Body);
        if (F == flBreak) return flNormal;
        if (F == flExit) return F;
    }
}

// The body runs at least once through Exec directly, and the loop ends as soon as the condition is
// true.
TFlow TRepeatStmt::Exec(TExecutor& E) const {
    for (;;) {
        TFlow F = Body->Exec(E);
        if (F == flBreak) return flNormal;
        if (F == flExit) return F;
        bool C;
        try {
            C = Condition->Eval(E).AsBoolean();
        } catch (...) {
            RethrowAt(Condition->Pos);
        }
        if (C) return flNormal;
    }
}

// When a value is given, it is converted to the target's type and stored before the flow is
// returned.
TFlow TJumpStmt::Exec(TExecutor& E) const {
    if (Value) {
        TScriptValue V = Value->Eval(E);
        try {
            *Target->Address(E) = ConvertTo(V, *Target->Type);
        } catch (...) {
            RethrowAt(Value->Pos);
        }
    }
    return Flow;
}

// With Finally set, Handler is the finally part: it runs after a normal body and after any error
// except termination. A non-normal flow from the finally part overrides the body's flow, so a body
// that exits under a finally that breaks yields break.
TFlow TTryStmt::Exec(TExecutor& E) const {
    if (Finally) {
        TFlow F;
        try {
            F = Body->Exec(E);
        } catch (const EScriptTerminated&) {
            throw;
        } catch (...) {
            // The finally part runs, then the error goes on (a new error replaces it).
            Handler->Exec(E);
            throw;
        }
        TFlow H = Handler->Exec(E);
        return H != flNormal ? H : F;
    }
    try {
        return Body->Exec(E);
    } catch (const EScriptTerminated&) {
        throw;
    } catch (const EScriptError& Err) {
        // The message is pushed for ExceptionMessage and bare raise, and TPop removes it when the
        // handler ends, whether it returns or throws. The handler runs outside the C++ catch, so a
        // raise inside it propagates normally.
        E.Handling.push_back(Err.what());
    } catch (const std::exception& Err) {
        E.Handling.push_back(Err.what());
    }
    struct TPop {
        TExecutor& E;
        ~TPop() { E.Handling.pop_back(); }
    } Pop{E};
    // With on-clauses, the first one runs. If it names a variable (Index >= 0), a new exception
    // object carrying the message is stored in that slot first.
    if (!On.empty()) {
        const TOnHandler& H = On.front();
        if (H.Index >= 0) {
            auto X = std::make_shared<TScriptException>();
            X->Message = E.Handling.back();
            *E.Slot(H.Level, H.Index) = TScriptValue::Object(std::move(X));
        }
        return E.RunStatement(*H.Body);
    }
    return Handler->Exec(E);
}

TFlow TRaiseStmt::Exec(TExecutor& E) const {
    if (Message) {
        std::string Text = Message->Eval(E).AsString();
        throw EScriptError(Text, Pos);
    }
    // A bare raise rethrows the innermost handled message at this statement's position.
    if (E.Handling.empty()) throw EScriptError("Re-raise outside of an exception handler", Pos);
    throw EScriptError(E.Handling.back(), Pos);
}
