#pragma once
// The user waveform file: one value per line (double quotes around a value ignored): the
// pattern number, the storage slot 0..9, then up to 500 samples in mV with "." as decimal
// separator. A line that is not a number counts as 0. Outside input: any content is rejected or
// accepted without crashing, and reading stops after the lines that can matter.
#include "../interfaces/ECG.h"

#include <istream>
#include <string_view>

enum TPatternCsvResult { pcOk, pcTooFewEntries, pcUnknownPatternIndex, pcWrongStorageIndex };

struct TPatternCsvData {
    int PatternIdx = 0;
    int Slot = 0;
    TECGStoredPatternNew Record;
};

// The only pattern number that takes user files.
constexpr int KUserPatternIdx = 423;
// Longest line looked at; the rest of a longer line is skipped.
constexpr size_t KPatternCsvMaxLine = 256;

TPatternCsvResult ParsePatternCsv(std::istream& AIn, TPatternCsvData& AOut);
TPatternCsvResult ParsePatternCsv(std::string_view AText, TPatternCsvData& AOut);
// The journal text of a result.
const char* PatternCsvMessage(TPatternCsvResult AResult);
// The value of one line: a finite number, else 0.
double PatternCsvValue(std::string_view ALine);
