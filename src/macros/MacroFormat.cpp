/*
 * Implements Format and FormatFloat of the macro system library. FormatText walks the format once,
 * copying plain characters. For each '%' spec it reads an optional index, '-' flag, width and
 * precision (each number may be '*', taking the next argument), formats the next argument by its
 * type letter, then space-pads to the width. Malformed specs, missing arguments and arguments of
 * the wrong kind all raise the one EScriptError from Invalid. FormatFloatText splits a picture
 * into prefix, digit masks, optional exponent and suffix, then builds the text from a fixed
 * rendering of the value; Group and Fixed serve both.
 */
#include "MacroFormat.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

[[noreturn]] void Invalid(const std::string& AFormat) {
    throw EScriptError("Format '" + AFormat + "' invalid or incompatible with argument");
}

// Thousands separators into the integral digits of a fixed text (",": what Format %n uses).
std::string Group(const std::string& AFixed) {
    // A leading minus is skipped and only the digit run before the first non-digit is grouped; a
    // comma follows each digit that has a positive multiple of three digits after it:
    // "-1234567.50" gives "-1,234,567.50".
    size_t Start = (AFixed[0] == '-') ? 1 : 0;
    size_t End = AFixed.find_first_not_of("0123456789", Start);
    if (End == std::string::npos) End = AFixed.size();
    std::string R = AFixed.substr(0, Start);
    for (size_t I = Start; I < End; ++I) {
        R += AFixed[I];
        size_t Left = End - I - 1;
        if (Left > 0 && Left % 3 == 0) R += ',';
    }
    return R + AFixed.substr(End);
}

// snprintf uses the current C locale's decimal separator, which FormatFloatText looks up to split
// the result.
std::string Fixed(double AValue, int APrec) {
    char Buf[400];
    std::snprintf(Buf, sizeof Buf, "%.*f", APrec, AValue);
    return Buf;
}

} // namespace

std::string FormatText(const std::string& AFormat, const std::vector<TScriptValue>& AArgs) {
    std::string Out;
    size_t Next = 0;
    for (size_t I = 0; I < AFormat.size(); ++I) {
        char C = AFormat[I];
        if (C != '%') {
            Out += C;
            continue;
        }
        // A trailing '%' is invalid; "%%" yields one '%'.
        if (++I >= AFormat.size()) Invalid(AFormat);
        if (AFormat[I] == '%') {
            Out += '%';
            continue;
        }
        // Returns whether a number was given. '*' takes it from the next argument and consumes
        // that argument; a literal digit run above 1000 is rejected.
        auto ReadNumber = [&](int& AValue) {
            bool Any = false;
            AValue = 0;
            if (I < AFormat.size() && AFormat[I] == '*') {
                if (Next >= AArgs.size()) Invalid(AFormat);
                AValue = AArgs[Next++].AsInteger();
                ++I;
                return true;
            }
            while (I < AFormat.size() && std::isdigit(static_cast<unsigned char>(AFormat[I]))) {
                AValue = AValue * 10 + (AFormat[I++] - '0');
                if (AValue > 1000) Invalid(AFormat);
                Any = true;
            }
            return Any;
        };
        int Number = 0;
        bool HasNumber = ReadNumber(Number);
        // A number followed by ':' is an argument index, not a width: "%1:s" formats AArgs[1], and
        // later specs continue from AArgs[2].
        if (I < AFormat.size() && AFormat[I] == ':') {
            if (!HasNumber) Invalid(AFormat);
            Next = size_t(Number);
            ++I;
            HasNumber = false;
        }
        bool Left = false;
        if (I < AFormat.size() && AFormat[I] == '-') {
            Left = true;
            ++I;
        }
        int Width = 0;
        // Without an index, the number already read is the width: "%8.2f" gives Width 8 and Prec
        // 2.
        if (!HasNumber)
            ReadNumber(Width);
        else
            Width = Number;
        int Prec = -1;
        if (I < AFormat.size() && AFormat[I] == '.') {
            ++I;
            ReadNumber(Prec);
        }
        if (I >= AFormat.size() || Next >= AArgs.size()) Invalid(AFormat);
        const TScriptValue& A = AArgs[Next++];
        std::string Piece;
        char Type = char(std::tolower(static_cast<unsigned char>(AFormat[I])));
        try {
            switch (Type) {
            case 'd':
            case 'u': {
                // 'u' turns a negative value into its low 32 bits, so -1 prints as 4294967295.
                // Precision zero-pads the digits before the sign goes back on: "%.4d" of -7 gives
                // "-0007".
                if (!A.IsInteger()) Invalid(AFormat);
                int64_t V = A.AsInt64();
                if (Type == 'u' && V < 0) V = int64_t(uint32_t(V));
                Piece = std::to_string(V < 0 ? -V : V);
                if (Prec > 0 && int(Piece.size()) < Prec) Piece.insert(0, size_t(Prec) - Piece.size(), '0');
                if (V < 0) Piece.insert(0, "-");
                break;
            }
            case 'x': {
                if (!A.IsInteger()) Invalid(AFormat);
                char Buf[32];
                int64_t V = A.AsInt64();
                // vkInteger values print their low 32 bits in uppercase, so -1 gives "FFFFFFFF";
                // other integer kinds print all 64 bits.
                std::snprintf(
                    Buf, sizeof Buf, "%llX",
                    static_cast<unsigned long long>(A.Kind() == vkInteger ? uint32_t(V) : uint64_t(V)));
                Piece = Buf;
                if (Prec > 0 && int(Piece.size()) < Prec) Piece.insert(0, size_t(Prec) - Piece.size(), '0');
                break;
            }
            case 'f':
            case 'n':
            case 'm': {
                if (!A.IsNumber()) Invalid(AFormat);
                // Default precision is 2; 'n' and 'm' also group thousands: "%n" of 1234.5 gives
                // "1,234.50".
                Piece = Fixed(A.AsDouble(), Prec < 0 ? 2 : Prec);
                if (Type != 'f') Piece = Group(Piece);
                break;
            }
            case 'e': {
                if (!A.IsNumber()) Invalid(AFormat);
                char Buf[400];
                // Precision counts significant digits: the default is 15 (14 decimals), and "%.3e"
                // prints with %.2E.
                std::snprintf(Buf, sizeof Buf, "%.*E", Prec < 0 ? 14 : (Prec > 0 ? Prec - 1 : 0),
                              A.AsDouble());
                Piece = Buf;
                break;
            }
            case 'g': {
                if (!A.IsNumber()) Invalid(AFormat);
                if (Prec < 0) {
                    // Without a precision, FloatToText is used; a precision of 0 counts as 1
                    // significant digit.
                    Piece = FloatToText(A.AsDouble());
                } else {
                    char Buf[400];
                    std::snprintf(Buf, sizeof Buf, "%.*G", Prec == 0 ? 1 : Prec, A.AsDouble());
                    Piece = Buf;
                }
                break;
            }
            case 's': {
                // An empty value formats as its AsString text. Precision truncates: "%.3s" of
                // "abcdef" gives "abc".
                if (!A.IsText() && A.Kind() != vkEmpty) Invalid(AFormat);
                Piece = A.AsString();
                if (Prec >= 0 && int(Piece.size()) > Prec) Piece.resize(size_t(Prec));
                break;
            }
            default:
                Invalid(AFormat);
            }
        } catch (const EScriptError&) {
            Invalid(AFormat);
        }
        // Width pads with spaces, on the right when '-' was given; a longer piece is never cut.
        if (int(Piece.size()) < Width) {
            std::string Pad(size_t(Width) - Piece.size(), ' ');
            Piece = Left ? Piece + Pad : Pad + Piece;
        }
        Out += Piece;
    }
    return Out;
}

std::string FormatFloatText(const std::string& APicture, double AValue) {
    // The section for negative numbers (after ';') is not supported: the first section serves all.
    std::string Pic = APicture.substr(0, APicture.find(';'));
    // An empty picture falls back to FloatToText.
    if (Pic.empty()) return FloatToText(AValue);
    size_t E = Pic.find_first_of("Ee");
    // 'E' or 'e' counts as an exponent only when followed by '+' or '-'.
    bool Scientific =
        E != std::string::npos && E + 1 < Pic.size() && (Pic[E + 1] == '+' || Pic[E + 1] == '-');
    std::string Mantissa = Scientific ? Pic.substr(0, E) : Pic;
    size_t Dot = Mantissa.find('.');
    std::string IntPart = Mantissa.substr(0, Dot);
    std::string FracPart = Dot == std::string::npos ? "" : Mantissa.substr(Dot + 1);
    int MinFrac = 0, MaxFrac = 0;
    // Each '0' after the point is a required decimal and each '#' an optional one. A '0' makes
    // every decimal before it required too: "0.0#" gives MinFrac 1 and MaxFrac 2.
    for (char C : FracPart) {
        if (C == '0')
            MinFrac = ++MaxFrac;
        else if (C == '#')
            ++MaxFrac;
    }
    int MinInt = 0;
    // Only '0' forces integral digits; any ',' in the integral part turns on grouping.
    for (char C : IntPart)
        if (C == '0') ++MinInt;
    bool Grouping = IntPart.find(',') != std::string::npos;
    std::string Prefix, Suffix;
    {
        // Prefix is the text before the first mask character and suffix the text after the last
        // one; scientific pictures get no suffix. Quote characters are dropped, not interpreted.
        size_t B = Pic.find_first_of("0#.,");
        Prefix = Pic.substr(0, B == std::string::npos ? Pic.size() : B);
        if (!Scientific) {
            size_t L = Pic.find_last_of("0#.,");
            if (L != std::string::npos) Suffix = Pic.substr(L + 1);
        }
        auto Strip = [](std::string S) {
            std::string R;
            for (char C : S)
                if (C != '"' && C != '\'') R += C;
            return R;
        };
        Prefix = Strip(Prefix);
        Suffix = Strip(Suffix);
    }
    std::string ExpText;
    double V = AValue;
    if (Scientific && V != 0 && std::isfinite(V)) {
        // Scales V so that MinInt digits (at least one) stand before the point: "0.###E+00" with
        // 12345 gives Exp 4 and V 1.2345. If rounding to MaxFrac decimals would add a digit
        // (9.9996 with three decimals), V and Exp shift once more.
        int Digits = std::max(1, MinInt);
        int Exp = int(std::floor(std::log10(std::fabs(V)))) - (Digits - 1);
        V /= std::pow(10.0, Exp);
        if (std::fabs(std::round(V * std::pow(10.0, MaxFrac))) >= std::pow(10.0, Digits + MaxFrac)) {
            V /= 10;
            ++Exp;
        }
        int MinExpDigits = 0;
        // Zeros after the exponent sign set the minimum exponent digits. '-' shows for negative
        // exponents and '+' only in "E+" pictures, so 12345 with "0.###E+00" ends in "E+04".
        for (size_t I = E + 2; I < Pic.size() && Pic[I] == '0'; ++I)
            ++MinExpDigits;
        std::string D = std::to_string(std::abs(Exp));
        if (int(D.size()) < MinExpDigits) D.insert(0, size_t(MinExpDigits) - D.size(), '0');
        ExpText = std::string(1, Pic[E]) + (Exp < 0 ? "-" : (Pic[E + 1] == '+' ? "+" : "")) + D;
    } else if (Scientific) {
        // Zero, infinity and NaN keep their value and get a fixed "00" exponent.
        ExpText = std::string(1, Pic[E]) + (Pic[E + 1] == '+' ? "+" : "") + "00";
    }
    // Trailing zeros beyond MinFrac are trimmed: "0.0#" of 2.5 gives "2.50" from Fixed, then
    // "2.5".
    std::string F = Fixed(V, MaxFrac);
    char Sep = LocaleDecimalSeparator();
    size_t P = F.find(Sep);
    std::string I = P == std::string::npos ? F : F.substr(0, P);
    std::string Fr = P == std::string::npos ? "" : F.substr(P + 1);
    while (int(Fr.size()) > MinFrac && !Fr.empty() && Fr.back() == '0')
        Fr.pop_back();
    bool Neg = !I.empty() && I[0] == '-';
    if (Neg) I.erase(0, 1);
    // With no required integral digit a zero integral part is dropped: "#.00" of 0.5 gives ".50".
    // If both parts vanish, the result is "0".
    if (MinInt == 0 && I == "0") I.clear();
    while (int(I.size()) < MinInt)
        I.insert(0, "0");
    if (Grouping && !I.empty()) I = Group(I);
    std::string R = I;
    if (!Fr.empty()) R += Sep + Fr;
    if (R.empty()) R = "0";
    // A value that rounds to zero loses its minus sign, so -0.001 with "0.00" gives "0.00"; any
    // minus stands before the prefix.
    bool AllZero = R.find_first_not_of("0.,") == std::string::npos;
    return (Neg && !AllZero ? "-" : "") + Prefix + R + ExpText + Suffix;
}
