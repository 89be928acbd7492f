#pragma once
// Names a macro can use: variables, constants, routines of the program, library methods,
// types, classes with methods and published properties, and objects. Scopes chain outwards
// from the innermost routine to the program, the parent (library) script and the built-ins.
#include "ScriptValue.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct TRoutine;

struct TParamDecl {
    std::string Name;
    TScriptTypePtr Type;
    bool ByRef = false;
    bool HasDefault = false;
    TScriptValue Default;
};

// One call of a library method: the upper-case name it was declared with, the object for
// class methods, and the arguments (a callback writes var parameters back into Args).
struct TScriptCall {
    const std::string& Name;
    TScriptObject* Instance;
    std::vector<TScriptValue>& Args;
};
using TScriptCallback = std::function<TScriptValue(TScriptCall&)>;

struct TScriptMethod {
    std::string Name; // upper-case
    std::string Syntax;
    std::string Category;
    std::string Description;
    std::vector<TParamDecl> Params;
    TScriptTypePtr ResultType; // empty for a procedure
    TScriptCallback Callback;
};

struct TScriptProperty {
    std::string Name;
    TScriptTypePtr Type;
    std::function<TScriptValue(TScriptObject&)> Get;
    std::function<void(TScriptObject&, const TScriptValue&)> Set; // empty: read-only
};

class TScriptClass {
public:
    TScriptClass(std::string AName, const TScriptClass* AParent)
        : FName(std::move(AName)), FParent(AParent) {}
    const std::string& Name() const { return FName; }
    const TScriptClass* Parent() const { return FParent; }
    // Declaration text as for TScript::AddMethod.
    void AddMethod(const std::string& ASyntax, TScriptCallback ACallback);
    void AddProperty(const std::string& AName, const std::string& ATypeName,
                     std::function<TScriptValue(TScriptObject&)> AGet,
                     std::function<void(TScriptObject&, const TScriptValue&)> ASet = {});
    void AddProperty(const std::string& AName, TScriptTypePtr AType,
                     std::function<TScriptValue(TScriptObject&)> AGet,
                     std::function<void(TScriptObject&, const TScriptValue&)> ASet = {});
    // Searches this class and its parents; null when absent.
    const TScriptMethod* FindMethod(const std::string& AUpperName) const;
    const TScriptProperty* FindProperty(const std::string& AUpperName) const;
    bool InheritsFrom(const TScriptClass* AClass) const;

private:
    std::string FName;
    const TScriptClass* FParent;
    std::unordered_map<std::string, std::unique_ptr<TScriptMethod>> FMethods;
    std::unordered_map<std::string, TScriptProperty> FProperties;
};

// The error an "on E: Exception do" handler names (its Message property).
struct TScriptException final : TScriptObject {
    std::string Message;
};
// The class "Exception" of the built-ins: every error of a macro is one.
const TScriptClass& ExceptionClass();

enum TSymbolKind : uint8_t { skVariable, skConstant, skRoutine, skMethod, skType, skObject, skBuiltin };

enum TBuiltin : uint8_t { biLow, biHigh, biExceptionMessage, biRaiseException };

struct TSymbol {
    TSymbolKind Kind = skVariable;
    std::string Name;
    TScriptPos Pos;
    // skVariable
    int Level = 0;
    int Index = 0;
    bool ByRef = false;
    TScriptTypePtr Type; // variables, constants, types, objects (its class type)
    // skConstant, skObject
    TScriptValue Value;
    TRoutine* Routine = nullptr;
    const TScriptMethod* Method = nullptr;
    TBuiltin Builtin = biLow;
};

class TScriptScope {
public:
    explicit TScriptScope(const TScriptScope* AParent = nullptr) : FParent(AParent) {}
    const TScriptScope* Parent() const { return FParent; }
    void SetParent(const TScriptScope* AParent) { FParent = AParent; }
    // Searches outwards; null when no scope has the name.
    const TSymbol* Find(const std::string& AUpperName) const;
    const TSymbol* FindLocal(const std::string& AUpperName) const;
    // Replaces an earlier item of the same name.
    void Add(const std::string& AUpperName, TSymbol ASymbol);
    bool Remove(const std::string& AUpperName);
    size_t Count() const { return FItems.size(); }
    void Clear() { FItems.clear(); }
    template <class F> void ForEach(F AFunc) const {
        for (const auto& [K, V] : FItems)
            AFunc(V);
    }

    // Types, routines and the language's own functions every macro knows.
    static const TScriptScope& BuiltIns();

private:
    const TScriptScope* FParent;
    std::map<std::string, TSymbol> FItems;
};

// Parses a routine heading such as "function Copy(s: String; from, count: Integer): String"
// into AMethod (name, parameters, result); types are looked up in AScope. Raises EScriptError.
void ParseMethodSyntax(const std::string& ASyntax, const TScriptScope& AScope, TScriptMethod& AMethod);
