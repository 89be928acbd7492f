/*
 * Turns the text of a user waveform file into a pattern record and a result code. A bounded reader
 * takes the lines in, and each line is reduced to one number. The first two numbers are checked as
 * the pattern number and the slot, and the rest fill the sample array, whose minimum and maximum
 * are then stored.
 */
#include "PatternCsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>

namespace {

// Reads one line of at most KPatternCsvMaxLine characters into ALine and skips the rest; a
// longer line comes back empty (it cannot be a number).
bool ReadLine(std::istream& AIn, std::string& ALine) {
    ALine.clear();
    bool TooLong = false;
    // Reads from the stream buffer directly, so no stream flags are set. A last line without a
    // newline still counts, and an empty stream returns false.
    std::streambuf* B = AIn.rdbuf();
    if (!B) return false;
    bool Any = false;
    for (;;) {
        int C = B->sbumpc();
        if (C == std::char_traits<char>::eof() || C == '\n') {
            if (TooLong) ALine.clear();
            return Any || C == '\n';
        }
        Any = true;
        if (ALine.size() < KPatternCsvMaxLine)
            ALine.push_back(static_cast<char>(C));
        else
            TooLong = true;
    }
}

bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f';
}

} // namespace

double PatternCsvValue(std::string_view ALine) {
    auto Trim = [](std::string_view S) {
        while (!S.empty() && IsBlank(S.front()))
            S.remove_prefix(1);
        while (!S.empty() && IsBlank(S.back()))
            S.remove_suffix(1);
        return S;
    };
    std::string_view S = Trim(ALine);
    // Quotes are removed once and the inside is trimmed again, so ' "1.5" ' gives 1.5.
    if (S.size() >= 2 && S.front() == '"' && S.back() == '"') S = Trim(S.substr(1, S.size() - 2));
    // from_chars does not accept a leading plus sign, so it is dropped here.
    if (!S.empty() && S.front() == '+') S.remove_prefix(1);
    if (S.empty()) return 0;
    double V = 0;
    auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), V, std::chars_format::general);
    // A number followed by other text, such as "1,5", stops early and gives 0. from_chars accepts
    // "inf" and "nan", and the finiteness test turns those into 0 as well.
    if (Ec != std::errc() || End != S.data() + S.size() || !std::isfinite(V)) return 0;
    return V;
}

TPatternCsvResult ParsePatternCsv(std::istream& AIn, TPatternCsvData& AOut) {
    AOut = TPatternCsvData{};
    std::string Line;
    double Header[2] = {0, 0};
    int Lines = 0;
    auto& R = AOut.Record;
    // Two header lines and at most 500 samples; further lines are not read.
    while (Lines < 2 + KECGValuesCount && ReadLine(AIn, Line)) {
        double V = PatternCsvValue(Line);
        if (Lines < 2)
            Header[Lines] = V;
        else
            R.Values[static_cast<size_t>(R.Count++)] = V;
        ++Lines;
    }
    // Fewer than four lines means fewer than two samples, and only then is the record cleared.
    if (Lines < 4) {
        R = TECGStoredPatternNew{};
        return pcTooFewEntries;
    }
    if (Header[0] != KUserPatternIdx) return pcUnknownPatternIndex;
    AOut.PatternIdx = KUserPatternIdx;
    // The slot must be a whole number within the manager's range: 2.0 passes, while 2.5 and -1
    // fail and leave Slot at 0.
    if (!(Header[1] >= 0 && Header[1] <= IPatternManager::KSlotCount - 1) ||
        Header[1] != std::floor(Header[1]))
        return pcWrongStorageIndex;
    AOut.Slot = static_cast<int>(Header[1]);
    auto First = R.Values.begin(), Last = R.Values.begin() + R.Count;
    // At least two samples exist here, so both searches find a value.
    R.Min = *std::min_element(First, Last);
    R.Max = *std::max_element(First, Last);
    return pcOk;
}

TPatternCsvResult ParsePatternCsv(std::string_view AText, TPatternCsvData& AOut) {
    std::istringstream In{std::string(AText)};
    return ParsePatternCsv(In, AOut);
}

const char* PatternCsvMessage(TPatternCsvResult AResult) {
    switch (AResult) {
    case pcOk:
        return "Pattern successfully loaded";
    case pcTooFewEntries:
        return "Too few entries";
    case pcUnknownPatternIndex:
        return "Unknown pattern index";
    case pcWrongStorageIndex:
        return "Wrong pattern storage index";
    }
    // Reached only for a value outside the enum.
    return "";
}
