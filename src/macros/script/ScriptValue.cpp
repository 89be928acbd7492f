/*
 * Implements the macro language's dynamic value: building tagged values, converting between kinds,
 * default values and conversion to declared types, and the unary and binary operators. Text
 * operands become numbers through TryTextToInt64 and TryTextToDouble, which the conversion methods
 * share. Numeric and Compare normalise operands before BinaryOp chooses integer or real
 * arithmetic. Integer sums are done on uint64_t and brought back by Wrap, so they wrap instead of
 * overflowing. Each failure raises EScriptError naming the value's kind and the target.
 */
#include "ScriptValue.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <strings.h>

namespace {

// The message names the value's kind from TypeName and the target type. The function never
// returns, so callers need no value after it.
[[noreturn]] void ConvertError(const TScriptValue& AValue, const char* ATarget) {
    throw EScriptError("Could not convert variant of type (" + AValue.TypeName() + ") into type (" + ATarget +
                       ")");
}

[[noreturn]] void InvalidOperation() {
    throw EScriptError("Invalid variant operation");
}

// Chooses between the Integer and Int64 kinds and limits converted texts and reals in AsInteger.
// For example, 2147483647 fits and 2147483648 does not.
bool FitsInt32(int64_t V) {
    return V >= std::numeric_limits<int32_t>::min() && V <= std::numeric_limits<int32_t>::max();
}

// Two's-complement wrap without signed overflow.
int64_t Wrap(uint64_t V) {
    // The uint64_t to int64_t conversion is taken modulo 2^64. For example, INT64_MAX + 1 computed
    // unsigned comes back as INT64_MIN.
    return static_cast<int64_t>(V);
}

// Only space, tab, CR and LF are stripped. An all-blank text yields an empty string, which both
// text parsers reject.
std::string TrimSpaces(const std::string& S) {
    size_t B = S.find_first_not_of(" \t\r\n");
    if (B == std::string::npos) return {};
    size_t E = S.find_last_not_of(" \t\r\n");
    return S.substr(B, E - B + 1);
}

// Number behind a text operand of an arithmetic operation.
TScriptValue TextToNumber(const TScriptValue& A) {
    // Integer syntax is tried first so that "12" and "$FF" stay integral (12 and 255). "1.5"
    // becomes a Double. Text that neither parser accepts raises a conversion error to Double.
    int64_t I = 0;
    if (TryTextToInt64(A.Text(), I)) return TScriptValue(I);
    double D = 0;
    if (TryTextToDouble(A.Text(), D)) return TScriptValue(D);
    ConvertError(A, "Double");
}

// Empty counts as Integer 0, so an unassigned variant can take part in arithmetic. Booleans,
// arrays, objects and references fall to the default case and raise.
TScriptValue Numeric(const TScriptValue& A) {
    switch (A.Kind()) {
    case vkEmpty:
        return TScriptValue(int32_t(0));
    case vkInteger:
    case vkInt64:
    case vkDouble:
        return A;
    case vkString:
    case vkChar:
        return TextToNumber(A);
    default:
        InvalidOperation();
    }
}

// Returns -1, 0 or 1, testing in this order: two texts, then any boolean, then text against Empty,
// then numbers. For example, "10" against 9 reaches Numeric and gives 1.
int Compare(const TScriptValue& A, const TScriptValue& B) {
    if (A.IsText() && B.IsText()) {
        // Byte-wise and case-sensitive, so "B" sorts before "a".
        int C = A.Text().compare(B.Text());
        return C < 0 ? -1 : C > 0 ? 1 : 0;
    }
    if (A.Kind() == vkBoolean || B.Kind() == vkBoolean) {
        // The other operand goes through AsBoolean, so 2 equals True, and a text that is neither a
        // boolean word nor a number raises.
        int X = A.AsBoolean(), Y = B.AsBoolean();
        return X < Y ? -1 : X > Y ? 1 : 0;
    }
    // An empty text equals Empty and any other text is greater. The text is not converted to a
    // number here.
    if (A.IsText() && B.IsEmpty()) return A.Text().empty() ? 0 : 1;
    if (B.IsText() && A.IsEmpty()) return B.Text().empty() ? 0 : -1;
    TScriptValue X = Numeric(A), Y = Numeric(B);
    // Two integral values are compared as int64 so large Int64 values keep their exact order. A
    // double comparison would merge values above 2^53.
    if (X.IsInteger() && Y.IsInteger()) {
        int64_t P = X.RawInt(), Q = Y.RawInt();
        return P < Q ? -1 : P > Q ? 1 : 0;
    }
    double P = X.AsDouble(), Q = Y.AsDouble();
    return P < Q ? -1 : P > Q ? 1 : 0;
}

} // namespace

// The table is built once, on the first call, and then shared. Its index is the TBaseType value,
// so Names must follow the enum's order. Any base of 10 or more maps to Variant.
TScriptTypePtr TScriptType::Basic(TBaseType ABase) {
    static const std::array<TScriptTypePtr, 10> Types = [] {
        std::array<TScriptTypePtr, 10> R;
        static const char* Names[] = {"Variant", "Boolean", "Byte",   "Integer", "Int64",
                                      "Single",  "Double",  "String", "Char",    "Array"};
        for (int I = 0; I < 10; ++I) {
            auto T = std::make_shared<TScriptType>();
            T->Base = TBaseType(I);
            T->Name = Names[I];
            // The plain Array type is a dynamic array of Variant. R[0] is already built because
            // the loop fills index 0 first.
            if (T->Base == btArray) {
                T->Dynamic = true;
                T->Element = R[0];
            }
            R[I] = T;
        }
        return R;
    }();
    return Types[ABase < 10 ? ABase : 0];
}

// Small values get the Integer kind even when passed as int64_t. For example,
// TScriptValue(int64_t(5)) is an Integer, while 5000000000 is an Int64.
TScriptValue::TScriptValue(int64_t AValue) : FKind(FitsInt32(AValue) ? vkInteger : vkInt64), FInt(AValue) {}

TScriptValue TScriptValue::Null() {
    TScriptValue V;
    V.FKind = vkNull;
    return V;
}

// Forces the Int64 kind even for small values. BinaryOp then treats the operand as Wide and keeps
// Int64 results.
TScriptValue TScriptValue::Int64(int64_t AValue) {
    TScriptValue V(AValue);
    V.FKind = vkInt64;
    return V;
}

// Stored as a one-character string, so Text-based comparison and concatenation work on chars
// unchanged.
TScriptValue TScriptValue::Char(char AValue) {
    TScriptValue V{std::string(1, AValue)};
    V.FKind = vkChar;
    return V;
}

TScriptValue TScriptValue::Array(std::shared_ptr<TScriptArray> AArray) {
    TScriptValue V;
    V.FKind = vkArray;
    V.FArray = std::move(AArray);
    return V;
}

// A null pointer gives the Null kind, so nil objects follow the Null rules of BinaryOp and
// AsObject.
TScriptValue TScriptValue::Object(std::shared_ptr<TScriptObject> AObject) {
    TScriptValue V;
    V.FKind = AObject ? vkObject : vkNull;
    V.FObject = std::move(AObject);
    return V;
}

// ATarget is not owned. AKeep is held in FArray, so the array it shares stays allocated while this
// reference exists.
TScriptValue TScriptValue::Ref(TScriptValue* ATarget, std::shared_ptr<TScriptArray> AKeep) {
    TScriptValue V;
    V.FKind = vkRef;
    V.FRef = ATarget;
    V.FArray = std::move(AKeep);
    return V;
}

// Indexed by FKind, so this list must match the kind enum's order.
std::string TScriptValue::TypeName() const {
    static const char* Names[] = {"Empty",  "Null", "Boolean", "Integer", "Int64",    "Double",
                                  "String", "Char", "Array",   "Object",  "Reference"};
    return Names[FKind];
}

// Texts accept "true" or "false" in any case, or any real number: "0" is false and "2.5" is true.
// Other text raises.
bool TScriptValue::AsBoolean() const {
    switch (FKind) {
    case vkEmpty:
        return false;
    case vkBoolean:
        return FInt != 0;
    case vkInteger:
    case vkInt64:
        return FInt != 0;
    case vkDouble:
        return FDouble != 0;
    case vkString:
    case vkChar: {
        if (strcasecmp(FString.c_str(), "true") == 0) return true;
        if (strcasecmp(FString.c_str(), "false") == 0) return false;
        double D = 0;
        if (TryTextToDouble(FString, D)) return D != 0;
        ConvertError(*this, "Boolean");
    }
    default:
        ConvertError(*this, "Boolean");
    }
}

bool TScriptValue::TryInt64(int64_t& AValue) const {
    switch (FKind) {
    case vkEmpty:
        AValue = 0;
        return true;
    case vkBoolean:
        // True maps to -1 (all bits set), here and in AsDouble.
        AValue = FInt ? -1 : 0;
        return true;
    case vkInteger:
    case vkInt64:
        AValue = FInt;
        return true;
    case vkDouble:
        // The bound keeps the rounded value below INT64_MAX (about 9.22e18), so the cast cannot
        // overflow. Under the default rounding mode, 2.5 becomes 2 and 3.5 becomes 4.
        if (!std::isfinite(FDouble) || std::fabs(FDouble) > 9.2e18) return false;
        AValue = static_cast<int64_t>(std::nearbyint(FDouble)); // halves to even
        return true;
    case vkString:
    case vkChar: {
        // Integer syntax is tried first, so "$10" gives 16 exactly. "7.5" falls through to the
        // real parser and rounds to 8.
        if (TryTextToInt64(FString, AValue)) return true;
        double D = 0;
        if (!TryTextToDouble(FString, D) || std::fabs(D) > 9.2e18) return false;
        AValue = static_cast<int64_t>(std::nearbyint(D));
        return true;
    }
    default:
        return false;
    }
}

int64_t TScriptValue::AsInt64() const {
    int64_t V = 0;
    if (!TryInt64(V)) ConvertError(*this, "Int64");
    return V;
}

// For example, the Int64 value 4294967297 wraps to 1, while the text "4294967297" raises.
int32_t TScriptValue::AsInteger() const {
    int64_t V = 0;
    if (!TryInt64(V)) ConvertError(*this, "Integer");
    // Integral values wrap like 32-bit arithmetic; converted texts and reals must fit.
    if (FKind != vkInteger && FKind != vkInt64 && FKind != vkBoolean && !FitsInt32(V))
        ConvertError(*this, "Integer");
    // Going through uint32_t takes the value modulo 2^32, so the narrowing is well defined.
    return static_cast<int32_t>(static_cast<uint32_t>(V));
}

double TScriptValue::AsDouble() const {
    switch (FKind) {
    case vkEmpty:
        return 0;
    case vkBoolean:
        return FInt ? -1 : 0;
    case vkInteger:
    case vkInt64:
        return double(FInt);
    case vkDouble:
        return FDouble;
    case vkString:
    case vkChar: {
        double D = 0;
        if (TryTextToDouble(FString, D)) return D;
        ConvertError(*this, "Double");
    }
    default:
        ConvertError(*this, "Double");
    }
}

// Doubles use FloatToText. Null, arrays, objects and references raise.
std::string TScriptValue::AsString() const {
    switch (FKind) {
    case vkEmpty:
        return {};
    case vkBoolean:
        return FInt ? "True" : "False";
    case vkInteger:
    case vkInt64:
        return std::to_string(FInt);
    case vkDouble:
        return FloatToText(FDouble);
    case vkString:
    case vkChar:
        return FString;
    default:
        ConvertError(*this, "String");
    }
}

// An empty text gives '\0' and a longer text raises. For an Integer, char() keeps only the low 8
// bits, so 321 and 65 give the same char. Int64 values raise.
char TScriptValue::AsChar() const {
    if (IsText()) {
        if (FString.size() == 1) return FString[0];
        if (FString.empty()) return '\0';
    }
    if (FKind == vkInteger) return char(FInt);
    ConvertError(*this, "Char");
}

TScriptArray* TScriptValue::AsArray() const {
    if (FKind != vkArray) ConvertError(*this, "Array");
    return FArray.get();
}

TScriptObject* TScriptValue::AsObject() const {
    // Null gets its own message, apart from the wrong-kind conversion error below.
    if (FKind == vkNull) throw EScriptError("Object is nil");
    if (FKind != vkObject) ConvertError(*this, "Object");
    return FObject.get();
}

// Byte shares the Integer kind, and Single shares Double. A static array gets one default element
// per index; for example, array[1..3] of Integer gives three Integer 0 with Low 1. A dynamic array
// starts empty. A record is an array of field defaults in declaration order.
TScriptValue DefaultValue(const TScriptType& AType) {
    switch (AType.Base) {
    case btVariant:
        return {};
    case btBoolean:
        return TScriptValue(false);
    case btByte:
    case btInteger:
        return TScriptValue(int32_t(0));
    case btInt64:
        return TScriptValue::Int64(0);
    case btSingle:
    case btDouble:
        return TScriptValue(0.0);
    case btString:
        return TScriptValue(std::string());
    case btChar:
        return TScriptValue::Char('\0');
    case btArray: {
        auto A = std::make_shared<TScriptArray>();
        if (!AType.Dynamic) {
            A->Low = AType.Low;
            A->Items.reserve(size_t(AType.High - AType.Low + 1));
            for (int I = AType.Low; I <= AType.High; ++I)
                A->Items.push_back(DefaultValue(*AType.Element));
        }
        return TScriptValue::Array(std::move(A));
    }
    case btClass:
        return TScriptValue::Null();
    case btRecord: {
        auto A = std::make_shared<TScriptArray>();
        for (const auto& F : AType.Fields)
            A->Items.push_back(DefaultValue(*F.Type));
        return TScriptValue::Array(std::move(A));
    }
    }
    return {};
}

// Every array and record result is a new TScriptArray filled with converted items. The target
// therefore never shares storage with the source.
TScriptValue ConvertTo(const TScriptValue& AValue, const TScriptType& AType) {
    switch (AType.Base) {
    case btVariant:
        // An array stored into a Variant is copied as a dynamic Variant array, keeping the
        // source's Low.
        if (AValue.Kind() == vkArray) {
            TScriptType Copy;
            Copy.Base = btArray;
            Copy.Dynamic = true;
            Copy.Element = TScriptType::Basic(btVariant);
            return ConvertTo(AValue, Copy);
        }
        return AValue;
    case btBoolean:
        return TScriptValue(AValue.AsBoolean());
    case btByte:
        // Only the low 8 bits survive: 300 becomes 44 and -1 becomes 255.
        return TScriptValue(int32_t(uint8_t(AValue.AsInteger())));
    case btInteger:
        return TScriptValue(AValue.AsInteger());
    case btInt64: {
        return TScriptValue::Int64(AValue.AsInt64());
    }
    case btSingle:
        // Rounds to float precision but keeps the Double kind.
        return TScriptValue(double(float(AValue.AsDouble())));
    case btDouble:
        return TScriptValue(AValue.AsDouble());
    case btString:
        return TScriptValue(AValue.AsString());
    case btChar:
        return TScriptValue::Char(AValue.AsChar());
    case btArray: {
        if (AValue.Kind() != vkArray) ConvertError(AValue, "Array");
        const TScriptArray& Src = *AValue.AsArray();
        auto A = std::make_shared<TScriptArray>();
        // A dynamic target keeps the source's Low. A static target takes its own bounds and needs
        // the same item count: three items fit array[0..2], but array[1..5] raises.
        A->Low = AType.Dynamic ? Src.Low : AType.Low;
        if (!AType.Dynamic && Src.Items.size() != size_t(AType.High - AType.Low + 1))
            throw EScriptError("Incompatible types: array sizes differ");
        A->Items.reserve(Src.Items.size());
        for (const TScriptValue& V : Src.Items)
            A->Items.push_back(ConvertTo(V, *AType.Element));
        return TScriptValue::Array(std::move(A));
    }
    case btClass:
        // Any object or nil passes; the object's class is not checked here.
        if (AValue.Kind() == vkObject || AValue.Kind() == vkNull) return AValue;
        ConvertError(AValue, AType.Name.c_str());
    // Fields are matched by position, and each is converted to its declared field type.
    case btRecord: {
        // A copy (value semantics), field by field.
        if (AValue.Kind() != vkArray || AValue.AsArray()->Items.size() != AType.Fields.size())
            throw EScriptError("Incompatible types: " + AType.Name);
        auto A = std::make_shared<TScriptArray>();
        const auto& Src = AValue.AsArray()->Items;
        for (size_t I = 0; I < Src.size(); ++I)
            A->Items.push_back(ConvertTo(Src[I], *AType.Fields[I].Type));
        return TScriptValue::Array(std::move(A));
    }
    }
    return AValue;
}

// Null propagates. Not is logical on booleans and bitwise on integers (not 5 = -6), and raises on
// a Double. Every other operator is treated as negation.
TScriptValue UnaryOp(TScriptOperator AOp, const TScriptValue& A) {
    if (A.IsNull()) return A;
    if (AOp == opNot) {
        if (A.Kind() == vkBoolean) return TScriptValue(!A.AsBoolean());
        TScriptValue N = Numeric(A);
        if (!N.IsInteger()) InvalidOperation();
        return TScriptValue(int64_t(~N.RawInt()));
    }
    TScriptValue N = Numeric(A);
    if (N.Kind() == vkDouble) return TScriptValue(-N.AsDouble());
    // Negation is done unsigned, so -INT64_MIN wraps to itself. The int64 constructor re-picks the
    // kind, so -(-2147483648) becomes the Int64 2147483648.
    return TScriptValue(Wrap(0 - uint64_t(N.RawInt())));
}

TScriptValue BinaryOp(TScriptOperator AOp, const TScriptValue& A, const TScriptValue& B) {
    if (AOp >= opEqual && AOp <= opGreaterEqual) {
        // Null equals only Null, and any ordering against Null is false.
        if (A.IsNull() || B.IsNull()) {
            bool Same = A.IsNull() && B.IsNull();
            return TScriptValue(AOp == opEqual ? Same : AOp == opNotEqual ? !Same : false);
        }
        // Objects compare by identity and support only = and <>.
        if (A.Kind() == vkObject || B.Kind() == vkObject) {
            bool Same = A.ObjectPtr() == B.ObjectPtr();
            if (AOp == opEqual) return TScriptValue(Same);
            if (AOp == opNotEqual) return TScriptValue(!Same);
            InvalidOperation();
        }
        if (A.Kind() == vkArray || B.Kind() == vkArray) InvalidOperation();
        int C = Compare(A, B);
        switch (AOp) {
        case opEqual:
            return TScriptValue(C == 0);
        case opNotEqual:
            return TScriptValue(C != 0);
        case opLess:
            return TScriptValue(C < 0);
        case opLessEqual:
            return TScriptValue(C <= 0);
        case opGreater:
            return TScriptValue(C > 0);
        default:
            return TScriptValue(C >= 0);
        }
    }
    // Outside comparisons, Null makes any result Null.
    if (A.IsNull() || B.IsNull()) return TScriptValue::Null();
    // '+' concatenates only text and Empty: "a" + Empty is "a". Mixed "1" + 2 goes on to numbers
    // and gives 3.
    if (AOp == opAdd && (A.IsText() || B.IsText()) && (A.IsText() || A.IsEmpty()) &&
        (B.IsText() || B.IsEmpty()))
        return TScriptValue(A.Text() + B.Text());
    if (AOp == opAnd || AOp == opOr || AOp == opXor) {
        if (A.Kind() == vkBoolean && B.Kind() == vkBoolean) {
            bool X = A.AsBoolean(), Y = B.AsBoolean();
            return TScriptValue(AOp == opAnd ? (X && Y) : AOp == opOr ? (X || Y) : (X != Y));
        }
        // Without two booleans these are bitwise, and need two integral operands after Numeric; a
        // boolean mixed with a number raises in Numeric.
        TScriptValue X = Numeric(A), Y = Numeric(B);
        if (!X.IsInteger() || !Y.IsInteger()) InvalidOperation();
        int64_t P = X.RawInt(), Q = Y.RawInt();
        return TScriptValue(AOp == opAnd ? (P & Q) : AOp == opOr ? (P | Q) : (P ^ Q));
    }
    if (A.Kind() == vkBoolean || B.Kind() == vkBoolean || A.Kind() == vkArray || B.Kind() == vkArray ||
        A.Kind() == vkObject || B.Kind() == vkObject)
        InvalidOperation();
    TScriptValue X = Numeric(A), Y = Numeric(B);
    bool Integral = X.IsInteger() && Y.IsInteger();
    bool Wide = X.Kind() == vkInt64 || Y.Kind() == vkInt64;
    // Integer results that leave 32 bits become Int64 instead of wrapping: 2147483647 + 1 gives
    // the Int64 2147483648. A Wide operand keeps Int64 even for small results.
    auto IntResult = [&](int64_t R) {
        // Integer results stay Integer while they fit; Int64 operands keep Int64.
        TScriptValue V(R);
        if (Wide) return TScriptValue::Int64(R);
        return V;
    };
    switch (AOp) {
    case opAdd:
        if (Integral) return IntResult(Wrap(uint64_t(X.RawInt()) + uint64_t(Y.RawInt())));
        return TScriptValue(X.AsDouble() + Y.AsDouble());
    case opSub:
        if (Integral) return IntResult(Wrap(uint64_t(X.RawInt()) - uint64_t(Y.RawInt())));
        return TScriptValue(X.AsDouble() - Y.AsDouble());
    case opMul:
        if (Integral) return IntResult(Wrap(uint64_t(X.RawInt()) * uint64_t(Y.RawInt())));
        return TScriptValue(X.AsDouble() * Y.AsDouble());
    case opDivide: {
        // '/' is always real, so 7 / 2 is 3.5. A zero divisor raises instead of giving INF.
        double D = Y.AsDouble();
        if (D == 0) throw EScriptError("Division by zero");
        return TScriptValue(X.AsDouble() / D);
    }
    case opIntDiv:
    case opMod: {
        if (!Integral) InvalidOperation();
        int64_t Q = Y.RawInt();
        if (Q == 0) throw EScriptError("Division by zero");
        int64_t P = X.RawInt();
        // Dividing by -1 is handled apart because INT64_MIN / -1 cannot be represented. The
        // quotient wraps to INT64_MIN and the remainder is 0.
        if (Q == -1) return IntResult(AOp == opMod ? 0 : Wrap(0 - uint64_t(P)));
        // C++ truncates toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
        return IntResult(AOp == opIntDiv ? P / Q : P % Q);
    }
    case opShl:
    case opShr: {
        if (!Integral) InvalidOperation();
        // Shift counts are masked to the operand's width. On Integer the shift is a 32-bit
        // unsigned shift with count mod 32, so 1 shl 33 is 2, -1 shr 28 is 15, and 1 shl 31 is
        // -2147483648.
        int S = int(Y.RawInt() & 63);
        if (X.Kind() == vkInteger && !Wide) {
            uint32_t P = uint32_t(X.RawInt());
            S &= 31;
            return TScriptValue(int32_t(AOp == opShl ? P << S : P >> S));
        }
        uint64_t P = uint64_t(X.RawInt());
        return IntResult(Wrap(AOp == opShl ? P << S : P >> S));
    }
    default:
        InvalidOperation();
    }
}

// Uses the same rules as '=', so "10" equals 10 and Null equals Null.
bool ValuesEqual(const TScriptValue& A, const TScriptValue& B) {
    return BinaryOp(opEqual, A, B).AsBoolean();
}

// Takes the first character of the C locale's decimal point, or '.' when none is set.
char LocaleDecimalSeparator() {
    const lconv* L = std::localeconv();
    return (L && L->decimal_point && L->decimal_point[0]) ? L->decimal_point[0] : '.';
}

// %.15G keeps up to 15 significant digits and an upper-case exponent. The exponent then loses its
// plus sign and leading zeros; for example, 1.5e-7 prints as "1.5E-07" and ends as "1.5E-7".
std::string FloatToText(double AValue) {
    if (std::isnan(AValue)) return "NAN";
    if (std::isinf(AValue)) return AValue > 0 ? "INF" : "-INF";
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%.15G", AValue);
    std::string S = Buf;
    size_t E = S.find('E');
    if (E != std::string::npos) {
        // 1E+020 -> 1E20, 1E-05 -> 1E-5
        std::string Mant = S.substr(0, E), Exp = S.substr(E + 1);
        bool Neg = !Exp.empty() && Exp[0] == '-';
        if (!Exp.empty() && (Exp[0] == '+' || Exp[0] == '-')) Exp.erase(0, 1);
        while (Exp.size() > 1 && Exp[0] == '0')
            Exp.erase(0, 1);
        S = Mant + "E" + (Neg ? "-" : "") + Exp;
    }
    // printf already used the locale's separator.
    return S;
}

// Accepts an optional sign, then a '$' or "0x" hex prefix, then digits with no inner spaces.
// Decimal is held to the int64 range, with -9223372036854775808 allowed. Hex may use all 64 bits,
// so "$FFFFFFFFFFFFFFFF" wraps to -1 and "-$10" gives -16.
bool TryTextToInt64(const std::string& AText, int64_t& AValue) {
    std::string S = TrimSpaces(AText);
    if (S.empty()) return false;
    bool Neg = false;
    size_t I = 0;
    if (S[0] == '-' || S[0] == '+') {
        Neg = S[0] == '-';
        I = 1;
    }
    int Base = 10;
    if (I < S.size() && S[I] == '$') {
        Base = 16;
        ++I;
    } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
        Base = 16;
        I += 2;
    }
    if (I >= S.size()) return false;
    uint64_t V = 0;
    for (; I < S.size(); ++I) {
        char C = S[I];
        int D = (C >= '0' && C <= '9')                 ? C - '0'
                : (Base == 16 && C >= 'a' && C <= 'f') ? C - 'a' + 10
                : (Base == 16 && C >= 'A' && C <= 'F') ? C - 'A' + 10
                                                       : -1;
        if (D < 0) return false;
        // Checked before multiplying, so V * Base + D never exceeds 2^64 - 1. A longer text fails
        // instead of wrapping.
        if (V > (std::numeric_limits<uint64_t>::max() - uint64_t(D)) / uint64_t(Base)) return false;
        V = V * uint64_t(Base) + uint64_t(D);
    }
    if (Base == 10) {
        uint64_t Limit = Neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                             : uint64_t(std::numeric_limits<int64_t>::max());
        if (V > Limit) return false;
    }
    AValue = Neg ? Wrap(0 - V) : Wrap(V);
    return true;
}

// strtod reads the locale's separator, which is why the filter admits Sep. strtod must consume the
// whole text, so "1.5x" fails. Values it reports as ERANGE, such as 1e400, are rejected.
bool TryTextToDouble(const std::string& AText, double& AValue) {
    std::string S = TrimSpaces(AText);
    if (S.empty()) return false;
    // Only digits, signs, exponent and the locale's separator: no hex floats, inf or nan words.
    char Sep = LocaleDecimalSeparator();
    for (char C : S)
        if (!((C >= '0' && C <= '9') || C == '+' || C == '-' || C == 'e' || C == 'E' || C == Sep))
            return false;
    errno = 0;
    char* End = nullptr;
    double D = std::strtod(S.c_str(), &End);
    if (End != S.c_str() + S.size() || errno == ERANGE) return false;
    AValue = D;
    return true;
}
