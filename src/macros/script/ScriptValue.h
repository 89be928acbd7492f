#pragma once
// Values of the macro language: Variant semantics over Boolean, Integer, Int64, Double, String,
// Char, arrays and library objects. Typed variables keep their declared type by converting
// every value stored into them.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Source position: 1-based line and column; 0:0 when unknown.
struct TScriptPos {
    int Line = 0;
    int Col = 0;
    std::string ToString() const { return std::to_string(Line) + ":" + std::to_string(Col); }
};

// Every compile and run-time error of a macro: the text and the position it belongs to.
class EScriptError : public std::runtime_error {
public:
    EScriptError(const std::string& AMessage, TScriptPos APos = {})
        : std::runtime_error(AMessage), FPos(APos) {}
    const TScriptPos& Pos() const { return FPos; }
    void SetPos(TScriptPos APos) { FPos = APos; }

private:
    TScriptPos FPos;
};

enum TValueKind : uint8_t {
    vkEmpty,
    vkNull,
    vkBoolean,
    vkInteger,
    vkInt64,
    vkDouble,
    vkString,
    vkChar,
    vkArray,
    vkObject,
    vkRef // a var parameter's slot: points at the caller's variable
};

// Declared types. btVariant takes any value.
enum TBaseType : uint8_t {
    btVariant,
    btBoolean,
    btByte,
    btInteger,
    btInt64,
    btSingle,
    btDouble,
    btString,
    btChar,
    btArray,
    btClass,
    btRecord // a record: its fields in declaration order, stored like an array of values
};

class TScriptClass;
struct TScriptType;
using TScriptTypePtr = std::shared_ptr<const TScriptType>;

struct TScriptType {
    TBaseType Base = btVariant;
    std::string Name;
    // Arrays: a static array has Low..High; an open (dynamic) array starts empty at 0.
    bool Dynamic = false;
    int Low = 0;
    int High = -1;
    TScriptTypePtr Element;
    const TScriptClass* Class = nullptr;
    struct TField {
        std::string Name;
        std::string Key; // upper-case
        TScriptTypePtr Type;
    };
    std::vector<TField> Fields; // records

    static TScriptTypePtr Basic(TBaseType ABase);
};

// Base of objects that libraries hand to scripts (stopwatches, event records).
class TScriptObject {
public:
    virtual ~TScriptObject() = default;
};

struct TScriptArray;

class TScriptValue {
public:
    TScriptValue() : FKind(vkEmpty), FInt(0) {}
    TScriptValue(bool AValue) : FKind(vkBoolean), FInt(AValue) {}
    TScriptValue(int32_t AValue) : FKind(vkInteger), FInt(AValue) {}
    TScriptValue(int64_t AValue);
    TScriptValue(double AValue) : FKind(vkDouble), FDouble(AValue) {}
    TScriptValue(std::string AValue) : FKind(vkString), FInt(0), FString(std::move(AValue)) {}
    TScriptValue(const char* AValue) : TScriptValue(std::string(AValue)) {}
    static TScriptValue Null();
    // Int64 kind even for small values, so that arithmetic on it stays 64-bit.
    static TScriptValue Int64(int64_t AValue);
    static TScriptValue Char(char AValue);
    static TScriptValue Array(std::shared_ptr<TScriptArray> AArray);
    static TScriptValue Object(std::shared_ptr<TScriptObject> AObject);
    // AKeep: the array that holds ATarget, kept alive while the reference lives.
    static TScriptValue Ref(TScriptValue* ATarget, std::shared_ptr<TScriptArray> AKeep = nullptr);

    TValueKind Kind() const { return FKind; }
    bool IsEmpty() const { return FKind == vkEmpty; }
    bool IsNull() const { return FKind == vkNull; }
    bool IsInteger() const { return FKind == vkInteger || FKind == vkInt64; }
    bool IsNumber() const { return IsInteger() || FKind == vkDouble; }
    bool IsText() const { return FKind == vkString || FKind == vkChar; }

    // Conversions raise "Could not convert variant of type (X) into type (Y)".
    bool AsBoolean() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    std::string AsString() const;
    char AsChar() const;
    // The string itself without a copy (text values only).
    const std::string& Text() const { return FString; }
    std::string& MutableText() { return FString; }
    TScriptArray* AsArray() const;
    const std::shared_ptr<TScriptArray>& ArrayPtr() const { return FArray; }
    TScriptObject* AsObject() const;
    const std::shared_ptr<TScriptObject>& ObjectPtr() const { return FObject; }
    TScriptValue* Target() const { return FKind == vkRef ? FRef : nullptr; }
    int64_t RawInt() const { return FInt; }

    // Type name as conversion errors show it: Empty, Null, Boolean, Integer, Int64, Double,
    // String, Char, Array, Object.
    std::string TypeName() const;

private:
    TValueKind FKind;
    bool TryInt64(int64_t& AValue) const;
    union {
        int64_t FInt;
        double FDouble;
        TScriptValue* FRef;
    };
    std::string FString;
    std::shared_ptr<TScriptArray> FArray;
    std::shared_ptr<TScriptObject> FObject;
};

struct TScriptArray {
    int Low = 0;
    std::vector<TScriptValue> Items;
};

// The default value of a declared type (0, '', False, an array of defaults, Empty).
TScriptValue DefaultValue(const TScriptType& AType);
// AValue converted to AType for storing into a variable of that type; arrays are copied (value
// semantics).
TScriptValue ConvertTo(const TScriptValue& AValue, const TScriptType& AType);

enum TScriptOperator : uint8_t {
    opAdd,
    opSub,
    opMul,
    opDivide,
    opIntDiv,
    opMod,
    opAnd,
    opOr,
    opXor,
    opShl,
    opShr,
    opEqual,
    opNotEqual,
    opLess,
    opLessEqual,
    opGreater,
    opGreaterEqual,
    opNeg,
    opNot
};

// Variant arithmetic: Integer op Integer stays integral (Int64 when it outgrows 32 bits),
// any Double makes a Double, '/' always a Double, '+' of two texts concatenates, a text with a
// number converts to a number, Null propagates. Errors: "Division by zero",
// "Invalid variant operation".
TScriptValue BinaryOp(TScriptOperator AOp, const TScriptValue& A, const TScriptValue& B);
TScriptValue UnaryOp(TScriptOperator AOp, const TScriptValue& A);
bool ValuesEqual(const TScriptValue& A, const TScriptValue& B);

// Number texts of the process's locale: the decimal separator of LC_NUMERIC.
char LocaleDecimalSeparator();
// 15 significant digits, shortest form, exponent as E-5/E20.
std::string FloatToText(double AValue);
// Whole text must be a number; '$' for hexadecimal integers.
bool TryTextToInt64(const std::string& AText, int64_t& AValue);
bool TryTextToDouble(const std::string& AText, double& AValue);
