/*
 * Registers and looks up script classes, scopes and built-ins, and drives a script's compile and
 * run cycle. Names are stored upper-cased, and each lookup searches its own map first and then
 * follows the parent chain, so the nearest definition wins. A script's scope chains to its parent
 * script's scope or, without one, to the built-in scope. Compile parses the source against that
 * chain; Execute runs the result on the calling thread, compiling first when no program exists.
 * Registering a name already present replaces the earlier symbol, and changing the parent drops
 * the compiled program so the next Execute compiles again.
 */
#include "Script.h"

#include "ScriptEvaluator.h"
#include "ScriptLexer.h"
#include "ScriptParser.h"

// ---- classes and scopes

void TScriptClass::AddMethod(const std::string& ASyntax, TScriptCallback ACallback) {
    auto M = std::make_unique<TScriptMethod>();
    // Parameter and result types are resolved against the built-in scope only, so a class method
    // cannot name a type that a script registers.
    ParseMethodSyntax(ASyntax, TScriptScope::BuiltIns(), *M);
    M->Callback = std::move(ACallback);
    std::string Key = M->Name;
    FMethods[Key] = std::move(M);
}

void TScriptClass::AddProperty(const std::string& AName, const std::string& ATypeName,
                               std::function<TScriptValue(TScriptObject&)> AGet,
                               std::function<void(TScriptObject&, const TScriptValue&)> ASet) {
    // The name must be a type symbol: "true" upper-cases to TRUE, which is a constant, so it
    // throws here like an unknown name.
    const TSymbol* T = TScriptScope::BuiltIns().Find(UpperCase(ATypeName));
    if (!T || T->Kind != skType) throw EScriptError("Unknown type: '" + ATypeName + "'");
    AddProperty(AName, T->Type, std::move(AGet), std::move(ASet));
}

void TScriptClass::AddProperty(const std::string& AName, TScriptTypePtr AType,
                               std::function<TScriptValue(TScriptObject&)> AGet,
                               std::function<void(TScriptObject&, const TScriptValue&)> ASet) {
    // Keyed upper-case for case-insensitive lookup, while the property keeps AName as written;
    // adding the same name again replaces the property.
    FProperties[UpperCase(AName)] =
        TScriptProperty{AName, std::move(AType), std::move(AGet), std::move(ASet)};
}

const TScriptClass& ExceptionClass() {
    // Built once on first use as a function-local static. The getter casts to TScriptException, so
    // it relies on every object of this class being one.
    static const TScriptClass Class = [] {
        TScriptClass C("Exception", nullptr);
        C.AddProperty("Message", TScriptType::Basic(btString), [](TScriptObject& O) {
            return TScriptValue(static_cast<TScriptException&>(O).Message);
        });
        return C;
    }();
    return Class;
}

const TScriptMethod* TScriptClass::FindMethod(const std::string& AUpperName) const {
    // Walks from this class through its parents, so a method in a derived class hides a parent's
    // method with the same key.
    for (const TScriptClass* C = this; C; C = C->FParent) {
        auto It = C->FMethods.find(AUpperName);
        if (It != C->FMethods.end()) return It->second.get();
    }
    return nullptr;
}

// AUpperName must already be upper-cased, because AddProperty stores its keys that way.
const TScriptProperty* TScriptClass::FindProperty(const std::string& AUpperName) const {
    for (const TScriptClass* C = this; C; C = C->FParent) {
        auto It = C->FProperties.find(AUpperName);
        if (It != C->FProperties.end()) return &It->second;
    }
    return nullptr;
}

bool TScriptClass::InheritsFrom(const TScriptClass* AClass) const {
    // The class itself counts, so C.InheritsFrom(&C) is true, and a null AClass never matches.
    for (const TScriptClass* C = this; C; C = C->FParent)
        if (C == AClass) return true;
    return false;
}

const TSymbol* TScriptScope::FindLocal(const std::string& AUpperName) const {
    auto It = FItems.find(AUpperName);
    return It == FItems.end() ? nullptr : &It->second;
}

const TSymbol* TScriptScope::Find(const std::string& AUpperName) const {
    // Local items first, then each parent, so a script's own item shadows a parent script's item
    // or a built-in of the same name.
    for (const TScriptScope* S = this; S; S = S->FParent)
        if (const TSymbol* Sym = S->FindLocal(AUpperName)) return Sym;
    return nullptr;
}

void TScriptScope::Add(const std::string& AUpperName, TSymbol ASymbol) {
    FItems[AUpperName] = std::move(ASymbol);
}

bool TScriptScope::Remove(const std::string& AUpperName) {
    return FItems.erase(AUpperName) > 0;
}

const TScriptScope& TScriptScope::BuiltIns() {
    static const TScriptScope Scope = [] {
        TScriptScope S;
        auto Type = [&](const char* AName, TBaseType ABase) {
            TSymbol Sym;
            Sym.Kind = skType;
            Sym.Name = AName;
            Sym.Type = TScriptType::Basic(ABase);
            S.Add(UpperCase(AName), Sym);
        };
        Type("Variant", btVariant);
        Type("Boolean", btBoolean);
        Type("Byte", btByte);
        Type("Integer", btInteger);
        // Cardinal shares btInt64 with Int64, and Extended below shares btDouble with Double, so
        // each pair is the same type to the script.
        Type("Cardinal", btInt64);
        Type("Int64", btInt64);
        Type("Single", btSingle);
        Type("Double", btDouble);
        Type("Extended", btDouble);
        Type("String", btString);
        Type("Char", btChar);
        {
            auto T = std::make_shared<TScriptType>();
            T->Base = btClass;
            T->Name = "Exception";
            T->Class = &ExceptionClass();
            TSymbol Sym;
            Sym.Kind = skType;
            Sym.Name = "Exception";
            Sym.Type = T;
            S.Add("EXCEPTION", Sym);
        }
        auto Builtin = [&](const char* AName, TBuiltin AId) {
            TSymbol Sym;
            Sym.Kind = skBuiltin;
            Sym.Name = AName;
            Sym.Builtin = AId;
            S.Add(UpperCase(AName), Sym);
        };
        Builtin("Low", biLow);
        Builtin("High", biHigh);
        Builtin("ExceptionMessage", biExceptionMessage);
        Builtin("RaiseException", biRaiseException);
        auto Const = [&](const char* AName, TScriptValue AValue, TBaseType ABase) {
            TSymbol Sym;
            Sym.Kind = skConstant;
            Sym.Name = AName;
            Sym.Value = std::move(AValue);
            Sym.Type = TScriptType::Basic(ABase);
            S.Add(UpperCase(AName), Sym);
        };
        Const("True", TScriptValue(true), btBoolean);
        Const("False", TScriptValue(false), btBoolean);
        return S;
    }();
    return Scope;
}

// ---- the script

TScript::TScript() : FScope(&TScriptScope::BuiltIns()) {}

// Defined here, where TProgram is complete, because the header holds a unique_ptr to a type it
// only declares.
TScript::~TScript() = default;

void TScript::Clear() {
    FLines.clear();
    // Dropping the program makes the next Execute compile whatever lines are set by then.
    FProgram.reset();
    FErrorMsg.clear();
    FErrorPos = {};
}

void TScript::SetParent(TScript* AParent) {
    FParent = AParent;
    // Names already resolved in the program could now resolve differently, so the program is
    // dropped to force a recompile.
    FScope.SetParent(AParent ? &AParent->FScope : &TScriptScope::BuiltIns());
    FProgram.reset();
}

bool TScript::Compile() {
    FProgram.reset();
    FErrorMsg.clear();
    FErrorPos = {};
    try {
        FProgram = ParseProgram(FLines, FScope);
        return true;
    } catch (const EScriptError& E) {
        FErrorMsg = E.what();
        FErrorPos = E.Pos();
    } catch (const std::bad_alloc&) {
        FErrorMsg = "Out of memory";
    }
    return false;
}

bool TScript::Execute() {
    if (!FProgram && !Compile()) return false;
    // A Terminate that arrives before this point is discarded; only a stop during the run counts.
    FTerminated.store(false, std::memory_order_relaxed);
    FTerminatedByUser = false;
    FErrorMsg.clear();
    FErrorPos = {};
    FRunning.store(true, std::memory_order_release);
    // Clears FRunning on every exit from Execute, including an exception that none of the handlers
    // below catches.
    struct TRunning {
        std::atomic<bool>& Flag;
        ~TRunning() { Flag.store(false, std::memory_order_release); }
    } Running{FRunning};
    TExecutor Executor(*FProgram, FTerminated);
    Executor.OnRunLine = OnRunLine;
    Executor.MaxSteps = MaxSteps;
    bool Ok = false;
    try {
        Executor.Run();
        Ok = true;
    } catch (const EScriptTerminated& E) {
        // A terminated exception counts as a stop only when the flag is set; otherwise it is
        // reported like an error, with its message and position.
        FTerminatedByUser = FTerminated.load(std::memory_order_relaxed);
        if (!FTerminatedByUser) {
            FErrorMsg = E.what();
            FErrorPos = E.Pos();
        }
    } catch (const EScriptError& E) {
        FErrorMsg = E.what();
        FErrorPos = E.Pos();
    } catch (const std::exception& E) {
        FErrorMsg = E.what();
    }
    // Recorded on failure too, so StepsDone reflects a partial run.
    FSteps = Executor.Steps();
    // A stop that came while the last statement ran still counts as a stop.
    if (FTerminated.load(std::memory_order_relaxed)) FTerminatedByUser = true;
    return Ok;
}

TScriptTypePtr TScript::LookupType(const std::string& AName) const {
    const TSymbol* S = FScope.Find(UpperCase(AName));
    if (!S || S->Kind != skType) throw EScriptError("Unknown type: '" + AName + "'");
    return S->Type;
}

const TScriptMethod& TScript::AddMethod(const std::string& ASyntax, TScriptCallback ACallback,
                                        const std::string& ACategory, const std::string& ADescription) {
    auto M = std::make_unique<TScriptMethod>();
    // Parsed against this script's whole chain, so any type a parameter names must be registered
    // here or in a parent before this call.
    ParseMethodSyntax(ASyntax, FScope, *M);
    M->Callback = std::move(ACallback);
    M->Category = ACategory;
    M->Description = ADescription;
    TSymbol S;
    S.Kind = skMethod;
    S.Name = M->Name;
    // The symbol points into FMethods; each method sits behind a unique_ptr, so its address stays
    // valid as the vector grows.
    S.Method = M.get();
    FScope.Add(M->Name, S);
    FMethods.push_back(std::move(M));
    return *FMethods.back();
}

void TScript::AddType(const std::string& AName, TBaseType ABase) {
    TSymbol S;
    S.Kind = skType;
    S.Name = AName;
    S.Type = TScriptType::Basic(ABase);
    FScope.Add(UpperCase(AName), S);
}

void TScript::AddConst(const std::string& AName, const std::string& ATypeName, const TScriptValue& AValue) {
    TSymbol S;
    S.Kind = skConstant;
    S.Name = AName;
    S.Type = LookupType(ATypeName);
    // A Variant constant keeps the value as given; any other type is converted once here, and a
    // failed conversion throws before anything is added.
    S.Value = S.Type->Base == btVariant ? AValue : ConvertTo(AValue, *S.Type);
    FScope.Add(UpperCase(AName), S);
}

TScriptClass& TScript::AddClass(const std::string& AName, const std::string& AParentName) {
    // An empty or unknown parent name gives null, and the class is then created without a parent
    // and without an error.
    const TScriptClass* Parent = FindClass(AParentName);
    FClasses.push_back(std::make_unique<TScriptClass>(AName, Parent));
    auto T = std::make_shared<TScriptType>();
    T->Base = btClass;
    T->Name = AName;
    T->Class = FClasses.back().get();
    // Class objects and their types are also owned by the script, so they outlive a Remove of
    // their symbols.
    FClassTypes.push_back(T);
    TSymbol S;
    S.Kind = skType;
    S.Name = AName;
    S.Type = T;
    FScope.Add(UpperCase(AName), S);
    return *FClasses.back();
}

const TScriptClass* TScript::FindClass(const std::string& AName) const {
    const TSymbol* S = FScope.Find(UpperCase(AName));
    return S && S->Kind == skType && S->Type->Base == btClass ? S->Type->Class : nullptr;
}

void TScript::AddObject(const std::string& AName, std::shared_ptr<TScriptObject> AObject,
                        const std::string& AClassName) {
    TSymbol S;
    S.Kind = skObject;
    S.Name = AName;
    S.Type = LookupType(AClassName);
    S.Value = TScriptValue::Object(std::move(AObject));
    FScope.Add(UpperCase(AName), S);
}

bool TScript::Remove(const std::string& AName) {
    // Removes only from this script's own scope; a parent's or built-in item of the same name
    // becomes visible again.
    return FScope.Remove(UpperCase(AName));
}

std::vector<const TScriptMethod*> TScript::Methods() const {
    std::vector<const TScriptMethod*> R;
    // Only this script's methods, in registration order; a parent script's methods are not
    // included.
    for (const auto& M : FMethods)
        R.push_back(M.get());
    return R;
}
