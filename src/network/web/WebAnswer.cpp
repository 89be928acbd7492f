/*
 * Turns the text of a service answer into a JSON object with its result code, then reads typed
 * values out of it without trusting any field. The small lookups Find, IntegerAt and TextAt return
 * nothing for a missing key or a non-object. The conversions IntegerOf, FloatOf and TextOf accept
 * a value given either as a JSON number or as text. ReadCommandRows, ReadSlaves and ReadSessions
 * build on these to fill typed rows and lists, while the address helpers and JournalBody shape
 * what the log may show.
 */
#include "WebAnswer.h"

#include "interfaces/ClassroomProtocol.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace kx::classroom {

namespace {
std::string Key(std::string_view AKey) {
    return std::string(AKey);
}

// Null for a missing key and for any AObject that is not an object, so callers can pass array
// elements of any kind.
const TJson* Find(const TJson& AObject, std::string_view AKey) {
    if (!AObject.is_object()) return nullptr;
    const auto It = AObject.find(Key(AKey));
    return It == AObject.end() ? nullptr : &*It;
}

std::optional<int64_t> IntegerAt(const TJson& AObject, std::string_view AKey) {
    const TJson* V = Find(AObject, AKey);
    return V ? IntegerOf(*V) : std::nullopt;
}

std::string TextAt(const TJson& AObject, std::string_view AKey) {
    const TJson* V = Find(AObject, AKey);
    return V ? TextOf(*V) : std::string();
}

// A missing value, or one outside the int32 range, becomes 0; e.g. 3000000000 gives 0.
int32_t Int32Of(const std::optional<int64_t>& AValue) {
    if (!AValue || *AValue < std::numeric_limits<int32_t>::min() ||
        *AValue > std::numeric_limits<int32_t>::max())
        return 0;
    return int32_t(*AValue);
}
} // namespace

TParsedAnswer ParseAnswer(std::string_view AText) {
    TParsedAnswer R;
    // Parses without exceptions: bad text yields a discarded value instead of throwing.
    TJson J = TJson::parse(AText.begin(), AText.end(), nullptr, false);
    // A valid JSON array, number or string is treated like no JSON, since only objects carry a
    // result.
    if (J.is_discarded() || !J.is_object()) {
        R.Result = wrNotJson;
        return R;
    }
    const TJson* V = Find(J, kyResult);
    const auto N = V ? IntegerOf(*V) : std::nullopt;
    // A result that is missing, not a whole number or outside the int range becomes wrNotANumber.
    // The body is kept in that case too.
    R.Result = N && *N >= std::numeric_limits<int>::min() && *N <= std::numeric_limits<int>::max()
                   ? int(*N)
                   : wrNotANumber;
    R.Body = std::move(J);
    return R;
}

std::optional<int64_t> IntegerOf(const TJson& AValue) {
    // Integers above INT64_MAX, which can only be unsigned, are refused rather than wrapped.
    if (AValue.is_number_integer()) {
        if (AValue.is_number_unsigned() &&
            AValue.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return AValue.get<int64_t>();
    }
    if (AValue.is_number_float()) {
        const double D = AValue.get<double>();
        // Only finite whole floats up to 9e15 in size pass, a range in which doubles hold integers
        // exactly: 7.0 gives 7, while 7.5 and 1e16 give nothing.
        if (!std::isfinite(D) || D != std::floor(D) || std::fabs(D) > 9.0e15) return std::nullopt;
        return int64_t(D);
    }
    if (AValue.is_string()) {
        const std::string& S = AValue.get_ref<const std::string&>();
        const char* B = S.data();
        const char* E = B + S.size();
        // Only spaces are trimmed and a single leading plus is skipped, so " +42 " gives 42. "4
        // 2", "42x", "+" and "" give nothing, and the B == E test catches the empty cases.
        while (B < E && *B == ' ')
            ++B;
        while (E > B && E[-1] == ' ')
            --E;
        if (B < E && *B == '+') ++B;
        int64_t R = 0;
        const auto [P, Ec] = std::from_chars(B, E, R);
        if (Ec != std::errc() || P != E || B == E) return std::nullopt;
        return R;
    }
    return std::nullopt;
}

std::optional<double> FloatOf(const TJson& AValue) {
    if (AValue.is_number()) {
        const double D = AValue.get<double>();
        return std::isfinite(D) ? std::optional<double>(D) : std::nullopt;
    }
    if (!AValue.is_string()) return std::nullopt;
    // Commas become points first, so "3,5" reads as 3.5. "1,2,3" becomes "1.2.3" and fails,
    // because the parse stops before the end.
    std::string S = AValue.get<std::string>();
    for (char& C : S)
        if (C == ',') C = '.';
    double D = 0;
    const auto [P, Ec] = std::from_chars(S.data(), S.data() + S.size(), D);
    // from_chars also reads "inf" and "nan"; the isfinite test drops them.
    if (Ec != std::errc() || P != S.data() + S.size() || S.empty() || !std::isfinite(D)) return std::nullopt;
    return D;
}

std::string TextOf(const TJson& AValue) {
    if (AValue.is_string()) return AValue.get<std::string>();
    // Numbers come back in JSON form, e.g. 12 as "12"; booleans, null, arrays and objects give
    // empty text.
    if (AValue.is_number()) return AValue.dump();
    return {};
}

bool IsHexText(std::string_view AText) {
    // "0A1f" passes; "ABC" (odd length) and "" do not.
    if (AText.empty() || AText.size() % 2 != 0) return false;
    for (char C : AText)
        if (!std::isxdigit(static_cast<unsigned char>(C))) return false;
    return true;
}

// Walks the array in order, with Last as the highest id accepted so far, starting at ALastId.
std::vector<TCommandRow> ReadCommandRows(const TJson& AAnswer, int64_t ALastId,
                                         std::vector<std::string>& ARefused) {
    std::vector<TCommandRow> Rows;
    const TJson* Array = Find(AAnswer, kyCommands);
    // No such key, or a value that is not an array, gives no rows and no refusals.
    if (!Array || !Array->is_array()) return Rows;
    int64_t Last = ALastId;
    for (const TJson& Element : *Array) {
        TCommandRow R;
        // An element that is not an object has no id and takes the branch below.
        const auto Id = IntegerAt(Element, clCommandsId);
        if (!Id) {
            // The row processing skips a row without an id.
            Rows.push_back(std::move(R));
            continue;
        }
        // With ALastId 10 and ids 11, 11, 9, 12, rows 11 and 12 come out. The second 11 and the 9
        // each get a line in ARefused and, unlike refused rows, yield no row at all.
        if (*Id <= Last) {
            ARefused.push_back("Command row " + std::to_string(*Id) + " skipped: not above row " +
                               std::to_string(Last) + " read before");
            continue;
        }
        Last = *Id;
        R.Id = *Id;
        // A refused row keeps its id and numbers but gets type 0 and empty texts.
        auto Refuse = [&](const std::string& AWhy) {
            ARefused.push_back("Command row " + std::to_string(*Id) + " refused: " + AWhy);
            R.CommandType = 0;
            R.ArrayParam.clear();
            R.MacroParam.clear();
        };
        const auto Command = IntegerAt(Element, clCommand);
        const auto Type = IntegerAt(Element, clCommandType);
        R.Command = Int32Of(Command);
        R.IntParam = Int32Of(IntegerAt(Element, clIntParam));
        R.BoolParam = Int32Of(IntegerAt(Element, clBoolParam));
        // FloatParam keeps its default when the key is missing, and becomes 0 when the value is
        // present but unreadable.
        if (const TJson* F = Find(Element, clFloatParam)) R.FloatParam = FloatOf(*F).value_or(0);
        R.ArrayParam = TextAt(Element, clArrayParam);
        R.MacroParam = TextAt(Element, clMacroParam);
        const std::string Why = [&]() -> std::string {
            if (!Type || *Type < MinCommandType || *Type > MaxCommandType)
                return "command type " + (Type ? std::to_string(*Type) : std::string("missing"));
            // Int32Of gives 0 for an out-of-range command, so a value changed by that conversion
            // (e.g. 5000000000) fails this comparison.
            if (!Command || *Command != R.Command) return "command is not a number";
            if (*Type == 5 && R.ArrayParam.size() > MaxArrayText)
                return "array text of " + std::to_string(R.ArrayParam.size()) + " characters";
            // A stop (108) carries no text.
            if (*Type == 6 && !R.MacroParam.empty() && !IsHexText(R.MacroParam))
                return "macro text is not hexadecimal";
            return {};
        }();
        // CommandType is set only after every check has passed; otherwise it stays as Refuse left
        // it, 0.
        if (Why.empty())
            R.CommandType = uint64_t(*Type);
        else
            Refuse(Why);
        Rows.push_back(std::move(R));
    }
    return Rows;
}

void ReadSlaves(const TJson& AAnswer, TSlavesList& ASlaves) {
    // Emptied first, so a failed or empty answer leaves no stale trainees.
    ASlaves.Clear();
    const TJson* Array = Find(AAnswer, kyTrainees);
    if (!Array || !Array->is_array()) return;
    for (const TJson& E : *Array) {
        // Non-object entries are skipped; missing fields become 0 or empty text.
        if (!E.is_object()) continue;
        TSlave S;
        S.FID = Int32Of(IntegerAt(E, clTraineeId));
        S.FQueryTime = IntegerAt(E, clTraineeQueryTime).value_or(0);
        // Texts are cut to their first 50 bytes.
        S.FIP = TextAt(E, clTraineeIp).substr(0, 50);
        S.FName = TextAt(E, clTraineeName).substr(0, 50);
        ASlaves.Add(std::move(S));
    }
}

void ReadSessions(const TJson& AAnswer, TSessionsList& ASessions) {
    // Follows the same pattern as ReadSlaves; each text field is cut to its own byte limit, from
    // 64 for the session id down to 10 for the dates.
    ASessions.Clear();
    const TJson* Array = Find(AAnswer, kySessions);
    if (!Array || !Array->is_array()) return;
    for (const TJson& E : *Array) {
        if (!E.is_object()) continue;
        TSession S;
        S.FSessionId = TextAt(E, clSessionId).substr(0, 64);
        S.FRemainingTime = TextAt(E, clRemainingTime).substr(0, 20);
        S.FFirstAccess = TextAt(E, clFirstAccess).substr(0, 20);
        S.FDuration = Int32Of(IntegerAt(E, clDuration));
        S.FValidTo = TextAt(E, clValidTo).substr(0, 10);
        S.FValidFrom = TextAt(E, clValidFrom).substr(0, 10);
        S.FActive = Int32Of(IntegerAt(E, clSessionActive));
        S.FAdminid = TextAt(E, clSessionAdmin).substr(0, 20);
        ASessions.Add(std::move(S));
    }
}

std::string JournalBody(const TJson& ABody) {
    constexpr size_t KMax = 200;
    TJson Copy = ABody;
    // Only top-level keys are masked, and only in the copy, so the request itself is unchanged.
    if (Copy.is_object()) {
        for (std::string_view Secret : {kyAdminId, kyAccessId})
            if (Copy.contains(Key(Secret))) Copy[Key(Secret)] = "***";
        if (Copy.contains(Key(kySessionId))) {
            const std::string Id = TextOf(Copy[Key(kySessionId)]);
            // A session id longer than four characters shows only its first four, e.g. "abcdef12"
            // as "abcd..."; a shorter one shows as "***", so no id is ever shown whole.
            Copy[Key(kySessionId)] = Id.size() > 4 ? Id.substr(0, 4) + "..." : std::string("***");
        }
    }
    std::string Text = Copy.dump(-1, ' ', false, TJson::error_handler_t::replace);
    if (Text.size() > KMax) {
        // If byte 200 (the 201st) is a continuation byte (10xxxxxx), Cut steps back to the lead
        // byte of its sequence, which substr then leaves out.
        size_t Cut = KMax;
        // Never split a UTF-8 sequence.
        while (Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80)
            --Cut;
        Text = Text.substr(0, Cut) + "... (" + std::to_string(Text.size()) + " characters)";
    }
    return Text;
}

std::string WithoutUserInfo(const std::string& AUrl) {
    const size_t Scheme = AUrl.find("://");
    // Without a scheme, the authority starts at 0.
    const size_t Start = Scheme == std::string::npos ? 0 : Scheme + 3;
    const size_t End = AUrl.find_first_of("/?#", Start);
    const size_t At = AUrl.rfind('@', End == std::string::npos ? AUrl.size() : End);
    if (At == std::string::npos || At < Start) return AUrl;
    return AUrl.substr(0, Start) + AUrl.substr(At + 1);
}

std::string HostOf(const std::string& AUrl) {
    const std::string U = WithoutUserInfo(AUrl);
    const size_t Scheme = U.find("://");
    const size_t Start = Scheme == std::string::npos ? 0 : Scheme + 3;
    const size_t End = U.find_first_of("/?#", Start);
    std::string Authority = U.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    if (!Authority.empty() && Authority[0] == '[') {
        const size_t Close = Authority.find(']');
        return Close == std::string::npos ? std::string() : Authority.substr(1, Close - 1);
    }
    const size_t Colon = Authority.find(':');
    return Colon == std::string::npos ? Authority : Authority.substr(0, Colon);
}

} // namespace kx::classroom
