/*
 * Registers the macro language's system library on a TScript. It adds the base types,
 * True/False/nil/Null and the Variant type-code constants, then conversion, Format, string, math,
 * Inc/Dec/Random and file routines. Each routine is a lambda that reads C.Args and returns a
 * TScriptValue; procedures return an empty value and write var arguments back into C.Args. The
 * file routines share FFiles, a map from descriptor to open stream that FileOpen fills and
 * FileClose or AfterExecution empties, and they reach names only through UserFilePath. Random
 * draws from FRandom, which BeforeExecution and Randomize reseed from the program's seed plus a
 * count of Randomize calls.
 */
#include "SystemLib.h"

#include "MacroFormat.h"
#include "core/Folders.h"
#include "core/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace {

// Lowercases byte by byte. The cast to unsigned char keeps bytes above 127 from reaching
// std::tolower as negative values, which it does not accept.
std::string Lower(std::string S) {
    for (char& C : S)
        C = char(std::tolower(static_cast<unsigned char>(C)));
    return S;
}

// Same as Lower but with std::toupper. Uppercase, CompareText and FileOpen's mode check use it.
std::string Upper(std::string S) {
    for (char& C : S)
        C = char(std::toupper(static_cast<unsigned char>(C)));
    return S;
}

// Applies a one-argument math routine to the first script argument and turns a NaN result into the
// script's floating point error, so Sqrt(-1) raises instead of returning NaN. Infinite results,
// such as Exp(1000), pass through unchanged.
TScriptValue Math(TScriptCall& C, double (*F)(double)) {
    double R = F(C.Args[0].AsDouble());
    if (std::isnan(R)) throw EScriptError("Invalid floating point operation");
    return TScriptValue(R);
}

// Converts a Double for Round (ATrunc false) and Trunc (ATrunc true). NaN, infinities and
// magnitudes above 9.2e18 raise, which keeps the cast inside the Int64 range. For example,
// Trunc(-2.7) gives -2.
int64_t RoundChecked(double D, bool ATrunc) {
    if (!std::isfinite(D) || std::fabs(D) > 9.2e18) throw EScriptError("Invalid floating point operation");
    // Round: half away from zero... the standard routine rounds halves to even.
    return static_cast<int64_t>(ATrunc ? std::trunc(D) : std::nearbyint(D));
}

} // namespace

// Types are added before the constants and methods whose declarations name them. FRandom starts
// from the program's seed and is reseeded by BeforeExecution.
TKordavexMacrosSystemLib::TKordavexMacrosSystemLib(TScript& AScript, std::string AUserFilesFolder)
    : TKordavexMacrosRTTIModule(AScript), FUserFilesFolder(std::move(AUserFilesFolder)),
      FRandom(KordavexRandom().GetSeed()) {
    // Binds each script type name to its base type; the constants and method signatures below
    // refer to these names.
    for (auto [Name, Base] : {std::pair{"Byte", btByte},
                              {"Integer", btInteger},
                              {"Int64", btInt64},
                              {"Boolean", btBoolean},
                              {"Single", btSingle},
                              {"Double", btDouble},
                              {"Char", btChar},
                              {"String", btString},
                              {"Variant", btVariant}})
        FScript.AddType(Name, Base);
    FScript.AddConst("True", "Boolean", TScriptValue(true));
    FScript.AddConst("False", "Boolean", TScriptValue(false));
    // nil and Null are two names for the same null value.
    FScript.AddConst("nil", "Variant", TScriptValue::Null());
    FScript.AddConst("Null", "Variant", TScriptValue::Null());
    // Registered as Integer constants under their names. The table is static, so it is built only
    // once per process.
    static const std::pair<const char*, int32_t> VarCodes[] = {
        {"varEmpty", 0x0000},    {"varNull", 0x0001},     {"varSmallint", 0x0002}, {"varInteger", 0x0003},
        {"varSingle", 0x0004},   {"varDouble", 0x0005},   {"varCurrency", 0x0006}, {"varDate", 0x0007},
        {"varDispatch", 0x0009}, {"varError", 0x000A},    {"varBoolean", 0x000B},  {"varVariant", 0x000C},
        {"varUnknown", 0x000D},  {"varShortInt", 0x0010}, {"varByte", 0x0011},     {"varWord", 0x0012},
        {"varLongWord", 0x0013}, {"varInt64", 0x0014},    {"varStrArg", 0x0048},   {"varString", 0x0100},
        {"varAny", 0x0101},      {"varTypeMask", 0x0FFF}, {"varArray", 0x2000},    {"varByRef", 0x4000}};
    for (const auto& [Name, Code] : VarCodes)
        FScript.AddConst(Name, "Integer", TScriptValue(Code));
    // Each Register call adds one category of methods. RegisterOther and RegisterFiles capture
    // this, so the library must outlive the script's use of those routines.
    RegisterConversions();
    RegisterStrings();
    RegisterMath();
    RegisterOther();
    RegisterFiles();
}

// Closes any files still open, so destroying the library leaves no stream behind even when the
// last run ended without AfterExecution.
TKordavexMacrosSystemLib::~TKordavexMacrosSystemLib() {
    AfterExecution();
}

// Registers the parsers and printers under ctConv, and Format/FormatFloat under ctFormat. Parsing
// goes through TryTextToInt64 and TryTextToDouble, and a failed parse raises an EScriptError that
// quotes the text.
void TKordavexMacrosSystemLib::RegisterConversions() {
    const std::string Cat = "ctConv";
    FScript.AddMethod(
        "function IntToStr(I: Int64): String",
        [](TScriptCall& C) { return TScriptValue(std::to_string(C.Args[0].AsInt64())); }, Cat);
    FScript.AddMethod(
        "function FloatToStr(D: Double): String",
        [](TScriptCall& C) { return TScriptValue(FloatToText(C.Args[0].AsDouble())); }, Cat);
    // Yields "-1" for True and "0" for False rather than the words. StrToBool reads both back,
    // since "-1" parses as a nonzero number.
    FScript.AddMethod(
        "function BoolToStr(B: Boolean): string;",
        [](TScriptCall& C) { return TScriptValue(C.Args[0].AsBoolean() ? "-1" : "0"); }, Cat);
    auto ToInt = [](TScriptCall& C) {
        int64_t V = 0;
        // The text is parsed as Int64 first and then range-checked, so "3000000000" is rejected as
        // not a valid integer instead of wrapping to a negative Integer.
        if (!TryTextToInt64(C.Args[0].Text(), V) || V < INT32_MIN || V > INT32_MAX)
            throw EScriptError("'" + C.Args[0].Text() + "' is not a valid integer value");
        return TScriptValue(int32_t(V));
    };
    FScript.AddMethod("function StrToInt(S: String): Integer", ToInt, Cat);
    FScript.AddMethod(
        "function StrToInt64(S: String): Int64",
        [](TScriptCall& C) {
            int64_t V = 0;
            if (!TryTextToInt64(C.Args[0].Text(), V))
                throw EScriptError("'" + C.Args[0].Text() + "' is not a valid integer value");
            return TScriptValue::Int64(V);
        },
        Cat);
    FScript.AddMethod(
        "function StrToFloat(S: String): Double",
        [](TScriptCall& C) {
            double V = 0;
            if (!TryTextToDouble(C.Args[0].Text(), V))
                throw EScriptError("'" + C.Args[0].Text() + "' is not a valid floating point value");
            return TScriptValue(V);
        },
        Cat);
    FScript.AddMethod(
        "function StrToBool(S: string): Boolean;",
        [](TScriptCall& C) {
            // Accepts true/false in any letter case, then any number: "0" gives False, "-1" gives
            // True. Anything else raises.
            const std::string& S = C.Args[0].Text();
            if (strcasecmp(S.c_str(), "true") == 0) return TScriptValue(true);
            if (strcasecmp(S.c_str(), "false") == 0) return TScriptValue(false);
            double D = 0;
            if (TryTextToDouble(S, D)) return TScriptValue(D != 0);
            throw EScriptError("'" + S + "' is not a valid boolean value");
        },
        Cat);
    FScript.AddMethod(
        "function Format(Fmt: String; Args: array): String",
        [](TScriptCall& C) { return TScriptValue(FormatText(C.Args[0].Text(), C.Args[1].AsArray()->Items)); },
        "ctFormat");
    FScript.AddMethod(
        "function FormatFloat(Fmt: String; Value: Double): String",
        [](TScriptCall& C) { return TScriptValue(FormatFloatText(C.Args[0].Text(), C.Args[1].AsDouble())); },
        "ctFormat");
}

// Positions are 1-based as in the script language. These routines translate them to 0-based
// std::string offsets and clamp or ignore out-of-range positions rather than raising.
void TKordavexMacrosSystemLib::RegisterStrings() {
    const std::string Cat = "ctString";
    FScript.AddMethod(
        "function Length(s: Variant): Integer",
        [](TScriptCall& C) {
            const TScriptValue& V = C.Args[0];
            // Counts items for an array and bytes for anything else, because std::string size is
            // measured in bytes.
            if (V.Kind() == vkArray) return TScriptValue(int32_t(V.AsArray()->Items.size()));
            return TScriptValue(int32_t(V.AsString().size()));
        },
        Cat);
    FScript.AddMethod(
        "function Copy(s: String; from, count: Integer): String",
        [](TScriptCall& C) {
            const std::string& S = C.Args[0].Text();
            // A From below 1 is treated as 1. substr clips Count to the rest of the string, so
            // Copy('abc', 2, 10) gives 'bc'. A From past the end, or a Count of 0 or less, gives
            // ''.
            int64_t From = std::max<int64_t>(C.Args[1].AsInteger(), 1), Count = C.Args[2].AsInteger();
            if (From > int64_t(S.size()) || Count <= 0) return TScriptValue(std::string());
            return TScriptValue(S.substr(size_t(From - 1), size_t(Count)));
        },
        Cat);
    FScript.AddMethod(
        "function Pos(substr, s: String): Integer",
        [](TScriptCall& C) {
            // An empty substring returns 0; std::string::find would otherwise report a match at
            // offset 0.
            if (C.Args[0].Text().empty()) return TScriptValue(int32_t(0));
            size_t P = C.Args[1].Text().find(C.Args[0].Text());
            // Converts the 0-based offset to 1-based: 'b' is found in 'abc' at offset 1, so Pos
            // returns 2.
            return TScriptValue(int32_t(P == std::string::npos ? 0 : P + 1));
        },
        Cat);
    FScript.AddMethod(
        "procedure Delete(var s: String; from, count: Integer)",
        [](TScriptCall& C) {
            std::string S = C.Args[0].AsString();
            int64_t From = C.Args[1].AsInteger(), Count = C.Args[2].AsInteger();
            // Only a From inside the string deletes anything. erase clips Count, so Delete(s, 2,
            // 99) on 'abc' leaves 'a'. In every other case s is written back unchanged.
            if (From >= 1 && From <= int64_t(S.size()) && Count > 0) S.erase(size_t(From - 1), size_t(Count));
            // Assigning C.Args[0] is how the var parameter reaches the caller.
            C.Args[0] = TScriptValue(S);
            return TScriptValue();
        },
        Cat);
    FScript.AddMethod(
        "procedure Insert(s: String; var s2: String; pos: Integer)",
        [](TScriptCall& C) {
            std::string S = C.Args[1].AsString();
            // The position is clamped to 1..Length+1, so 0 inserts at the front and a large value
            // appends: inserting 'x' into 'ab' at 9 gives 'abx'.
            int64_t P = std::clamp<int64_t>(C.Args[2].AsInteger(), 1, int64_t(S.size()) + 1);
            S.insert(size_t(P - 1), C.Args[0].Text());
            C.Args[1] = TScriptValue(S);
            return TScriptValue();
        },
        Cat);
    FScript.AddMethod(
        "function Uppercase(s: String): String",
        [](TScriptCall& C) { return TScriptValue(Upper(C.Args[0].Text())); }, Cat);
    FScript.AddMethod(
        "function Lowercase(s: String): String",
        [](TScriptCall& C) { return TScriptValue(Lower(C.Args[0].Text())); }, Cat);
    FScript.AddMethod(
        "function Trim(s: String): String",
        [](TScriptCall& C) {
            const std::string& S = C.Args[0].Text();
            // Every byte up to and including the space, which covers all control characters,
            // counts as blank at either end, and an all-blank string gives ''. The uint8_t cast
            // keeps bytes above 127 from counting as blank.
            size_t B = 0, E = S.size();
            while (B < E && uint8_t(S[B]) <= ' ')
                ++B;
            while (E > B && uint8_t(S[E - 1]) <= ' ')
                --E;
            return TScriptValue(S.substr(B, E - B));
        },
        Cat);
    FScript.AddMethod(
        "function CompareText(s, s1: String): Integer",
        [](TScriptCall& C) {
            // Compares uppercase copies to ignore case, then folds the result to -1, 0 or 1.
            int R = Upper(C.Args[0].Text()).compare(Upper(C.Args[1].Text()));
            return TScriptValue(int32_t(R < 0 ? -1 : R > 0 ? 1 : 0));
        },
        Cat);
    FScript.AddMethod(
        "function Chr(i: Integer): Char",
        [](TScriptCall& C) { return TScriptValue::Char(char(uint8_t(C.Args[0].AsInteger()))); }, Cat);
    FScript.AddMethod(
        "function Ord(ch: Char): Integer",
        [](TScriptCall& C) { return TScriptValue(int32_t(uint8_t(C.Args[0].AsChar()))); }, Cat);
    FScript.AddMethod(
        "procedure SetLength(var S: Variant; L: Integer)",
        [](TScriptCall& C) {
            int32_t L = C.Args[1].AsInteger();
            // Lengths outside 0..10,000,000 raise before anything is allocated, which bounds what
            // one call can allocate.
            if (L < 0 || L > 10'000'000) throw EScriptError("Invalid length: " + std::to_string(L));
            TScriptValue& V = C.Args[0];
            if (V.Kind() == vkArray) {
                // A new array: references to elements of the old one stay valid.
                auto A = std::make_shared<TScriptArray>(*V.AsArray());
                // New slots are default-constructed TScriptValues; shrinking drops the tail.
                A->Items.resize(size_t(L));
                V = TScriptValue::Array(std::move(A));
            } else {
                // Any non-array value is taken in its string form, and growth pads with spaces, so
                // SetLength('ab', 4) gives 'ab  '.
                std::string S = V.AsString();
                S.resize(size_t(L), ' ');
                V = TScriptValue(S);
            }
            return TScriptValue();
        },
        Cat);
}

// Round and Trunc go through RoundChecked and raise outside the Int64 range. The Double routines
// go through Math, which raises only on NaN.
void TKordavexMacrosSystemLib::RegisterMath() {
    const std::string Cat = "ctMath";
    FScript.AddMethod(
        "function Round(e: Double): Integer",
        [](TScriptCall& C) { return TScriptValue(RoundChecked(C.Args[0].AsDouble(), false)); }, Cat);
    FScript.AddMethod(
        "function Trunc(e: Double): Integer",
        [](TScriptCall& C) { return TScriptValue(RoundChecked(C.Args[0].AsDouble(), true)); }, Cat);
    FScript.AddMethod(
        "function Int(e: Double): Double", [](TScriptCall& C) { return Math(C, std::trunc); }, Cat);
    FScript.AddMethod(
        "function Frac(X: Double): Double",
        [](TScriptCall& C) {
            // Keeps the sign of the argument: Frac(-2.75) is -2.75 - (-2) = -0.75.
            double D = C.Args[0].AsDouble();
            return TScriptValue(D - std::trunc(D));
        },
        Cat);
    FScript.AddMethod(
        "function Sqrt(e: Double): Double", [](TScriptCall& C) { return Math(C, std::sqrt); }, Cat);
    FScript.AddMethod(
        "function Abs(e: Double): Double", [](TScriptCall& C) { return Math(C, std::fabs); }, Cat);
    FScript.AddMethod(
        "function Sin(e: Double): Double", [](TScriptCall& C) { return Math(C, std::sin); }, Cat);
    FScript.AddMethod(
        "function Cos(e: Double): Double", [](TScriptCall& C) { return Math(C, std::cos); }, Cat);
    FScript.AddMethod(
        "function ArcTan(X: Double): Double", [](TScriptCall& C) { return Math(C, std::atan); }, Cat);
    FScript.AddMethod(
        "function Tan(X: Double): Double", [](TScriptCall& C) { return Math(C, std::tan); }, Cat);
    FScript.AddMethod(
        "function Exp(X: Double): Double", [](TScriptCall& C) { return Math(C, std::exp); }, Cat);
    FScript.AddMethod(
        "function Ln(X: Double): Double",
        [](TScriptCall& C) {
            // Zero and negatives are rejected up front. Zero would otherwise give minus infinity,
            // which Math lets through because it checks only for NaN.
            if (C.Args[0].AsDouble() <= 0) throw EScriptError("Invalid floating point operation");
            return Math(C, std::log);
        },
        Cat);
    FScript.AddMethod(
        "function Pi: Double", [](TScriptCall&) { return TScriptValue(M_PI); }, Cat);
}

void TKordavexMacrosSystemLib::RegisterOther() {
    const std::string Cat = "ctOther";
    FScript.AddMethod(
        "procedure Inc(var i: Integer; incr: Integer = 1)",
        [](TScriptCall& C) {
            // The script's own BinaryOp computes the sum, and the result is stored back into the
            // var argument; incr defaults to 1.
            C.Args[0] = BinaryOp(opAdd, C.Args[0], C.Args[1]);
            return TScriptValue();
        },
        Cat);
    FScript.AddMethod(
        "procedure Dec(var i: Integer; decr: Integer = 1)",
        [](TScriptCall& C) {
            C.Args[0] = BinaryOp(opSub, C.Args[0], C.Args[1]);
            return TScriptValue();
        },
        Cat);
    // Random is a Double in [0, 1); Random(N) an Integer in [0, N).
    FScript.AddMethod(
        "function Random(Range: Integer = 0): Variant",
        [this](TScriptCall& C) {
            // A Range of 0 or below selects the Double form, so Random(-5) behaves like Random.
            const int32_t Range = C.Args[0].AsInteger();
            if (Range > 0) return TScriptValue(int32_t(FRandom.NextInt(Range)));
            return TScriptValue(FRandom.NextDouble());
        },
        Cat);
    // A new sequence, still from the program's seed, so that a run with the same seed repeats.
    FScript.AddMethod(
        "procedure Randomize",
        [this](TScriptCall&) {
            // Counting the calls gives each Randomize in a run a different seed, while runs from
            // the same program seed go through the same sequence of seeds.
            ++FRandomizeCount;
            SeedRandom();
            return TScriptValue();
        },
        Cat);
    FScript.AddMethod(
        "function ValidInt(cInt: String): Boolean",
        [](TScriptCall& C) {
            int64_t V = 0;
            // Same rule as StrToInt: the text is parsed as Int64 and must then fit in Integer.
            return TScriptValue(TryTextToInt64(C.Args[0].Text(), V) && V >= INT32_MIN && V <= INT32_MAX);
        },
        Cat);
    FScript.AddMethod(
        "function ValidFloat(cFlt: String): Boolean",
        [](TScriptCall& C) {
            double V = 0;
            return TScriptValue(TryTextToDouble(C.Args[0].Text(), V));
        },
        Cat);
}

std::string TKordavexMacrosSystemLib::UserFilePath(const std::string& AName) const {
    static const std::string Allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (char C : AName)
        if (Allowed.find(C) == std::string::npos)
            throw EScriptError("Not allowed character in filename: " + std::string(1, C));
    // Checked after the loop, so a bad character is reported first. An empty name raises with
    // nothing after the colon.
    if (AName.empty()) throw EScriptError("Not allowed character in filename: ");
    namespace fs = std::filesystem;
    std::string Folder = FUserFilesFolder.empty() ? TFolders::UserFilesFolder() : FUserFilesFolder;
    std::error_code Ec;
    // The folder is created on first use, so write mode can create a file inside it.
    fs::create_directories(Folder, Ec);
    std::string Path = Folder + "/" + AName + ".kuf";
    // The name rule leaves no separator, but a link planted in the folder could still point
    // elsewhere: the resolved path must stay inside the resolved folder.
    fs::path Root = fs::weakly_canonical(Folder, Ec);
    fs::path Resolved = fs::weakly_canonical(Path, Ec);
    // Three cases refuse the path: a resolution error, a resolved parent other than the resolved
    // folder, and a name that is itself a symlink, which symlink_status checks without following
    // it.
    if (Ec || Resolved.parent_path() != Root || fs::is_symlink(fs::symlink_status(Path, Ec)))
        throw EScriptError("File outside the user-files folder: " + Path);
    return Path;
}

// Maps a script handle back to its stream. An unknown or already closed handle raises instead of
// reaching the C library.
FILE* TKordavexMacrosSystemLib::FileOf(const TScriptValue& AHandle) const {
    auto It = FFiles.find(AHandle.AsInteger());
    if (It == FFiles.end()) throw EScriptError("Filehandle not found: " + AHandle.AsString());
    return It->second;
}

void TKordavexMacrosSystemLib::RegisterFiles() {
    const std::string Cat = "ctFile";
    FScript.AddMethod(
        "function FileOpen(FileName: string; Mode: string = 'W'): Integer",
        [this](TScriptCall& C) {
            std::string Path = UserFilePath(C.Args[0].Text());
            // Mode is case-insensitive and defaults to W. W opens for append and creates the file,
            // so existing content is kept.
            std::string Mode = Upper(C.Args[1].Text());
            if (Mode.empty()) Mode = "W";
            if (Mode != "W" && Mode != "R") throw EScriptError("Wrong mode for FileOpen: " + Mode);
            // Only a regular file: a FIFO or a device planted under the name would hang the macro.
            std::string Why;
            const int Fd =
                OpenRegularFile(Path, Mode == "W" ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY, 0644, Why);
            if (Fd < 0) {
                // A missing file in read mode gets its own message. Any other failure reports the
                // reason OpenRegularFile returned in Why.
                if (Mode == "R" && errno == ENOENT) throw EScriptError("File not found: " + Path);
                throw EScriptError("Cannot open file: " + Path + ": " + Why);
            }
            // fdopen takes over the descriptor only when it succeeds, so a failure needs the
            // explicit close below.
            FILE* F = ::fdopen(Fd, Mode == "W" ? "a" : "r");
            if (!F) {
                ::close(Fd);
                throw EScriptError("Cannot open file: " + Path);
            }
            // The handle is the stream's descriptor. The system keeps descriptors unique among
            // open files, so two live entries in FFiles never collide.
            int Handle = fileno(F);
            FFiles[Handle] = F;
            return TScriptValue(int32_t(Handle));
        },
        Cat);
    FScript.AddMethod(
        "procedure FileWrite(FileHandle: Integer; Content: string)",
        [this](TScriptCall& C) {
            FILE* F = FileOf(C.Args[0]);
            const std::string& S = C.Args[1].Text();
            // Each call writes one line, the text followed by a newline. A short write of either
            // part raises.
            if (std::fwrite(S.data(), 1, S.size(), F) != S.size() || std::fputc('\n', F) == EOF)
                throw EScriptError("Cannot write file");
            return TScriptValue();
        },
        Cat);
    FScript.AddMethod(
        "procedure FileRead(FileHandle: Integer; var Line: string)",
        [this](TScriptCall& C) {
            FILE* F = FileOf(C.Args[0]);
            std::string Line;
            int Ch;
            // Reads up to the next newline or the end of the file; the newline is consumed and
            // dropped. At the end of the file Line becomes ''.
            while ((Ch = std::fgetc(F)) != EOF && Ch != '\n')
                Line += char(Ch);
            // A trailing carriage return is removed, so files with CRLF line endings read the same
            // as LF files.
            if (!Line.empty() && Line.back() == '\r') Line.pop_back();
            C.Args[1] = TScriptValue(Line);
            return TScriptValue();
        },
        Cat);
    FScript.AddMethod(
        "function FileEof(FileHandle: Integer): Boolean",
        [this](TScriptCall& C) {
            FILE* F = FileOf(C.Args[0]);
            // Peeks one character and pushes it back, so FileEof consumes no input; an empty file
            // reports true at once.
            const int Ch = std::fgetc(F);
            if (Ch == EOF) return TScriptValue(true);
            std::ungetc(Ch, F);
            return TScriptValue(false);
        },
        Cat);
    FScript.AddMethod(
        "procedure FileClose(FileHandle: Integer)",
        [this](TScriptCall& C) {
            FILE* F = FileOf(C.Args[0]);
            // The entry is removed before fclose, so a failing close leaves no stale stream in
            // FFiles.
            FFiles.erase(C.Args[0].AsInteger());
            // Buffered lines reach the file here: a full disk shows only now.
            if (std::fclose(F) != 0)
                throw EScriptError(std::string("Cannot write file: ") + std::strerror(errno));
            return TScriptValue();
        },
        Cat);
    FScript.AddMethod(
        "procedure FileDelete(FileName: string)",
        [this](TScriptCall& C) {
            std::string Path = UserFilePath(C.Args[0].Text());
            std::error_code Ec;
            // The error code is not checked, so a missing file or a failed removal passes
            // silently. Only the name rules can raise here.
            std::filesystem::remove(Path, Ec);
            return TScriptValue();
        },
        Cat);
}

void TKordavexMacrosSystemLib::SeedRandom() {
    // Read once, after start-up set it: the seed itself is not changed while the loop runs.
    FRandom.SetSeed(KordavexRandom().GetSeed() + 0x9E3779B97F4A7C15ull * (FRandomizeCount + 1));
}

void TKordavexMacrosSystemLib::BeforeExecution() {
    // The count is reset first, so every run starts from the same seed.
    FRandomizeCount = 0;
    SeedRandom();
}

void TKordavexMacrosSystemLib::AfterExecution() {
    // fclose results are ignored here, unlike in FileClose. The map is cleared only after the
    // loop, so the iteration stays valid.
    for (auto& [Handle, F] : FFiles)
        std::fclose(F);
    FFiles.clear();
}
