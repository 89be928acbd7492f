#pragma once
// The virtual implant's settings as text: "MODE[,key=value...]", the form of "--implant" and of
// the settings file. Parsing is outside input: every key is range-checked, nothing else is read.
#include "../interfaces/VirtualAdapterBox.h"

#include <stdexcept>
#include <string>
#include <string_view>

class EImplantOptionError : public std::runtime_error {
public:
    // AKey is empty for the mode; AValue the text refused.
    EImplantOptionError(std::string AKey, std::string AValue, const std::string& AHint);
    const std::string& Key() const { return FKey; }
    const std::string& Value() const { return FValue; }

private:
    std::string FKey, FValue;
};

// The nominal settings of a mode (what "--implant MODE" alone gives).
TVirtualImplantSettings DefaultImplantSettings(TImplantMode AMode);
// "aai", "vvi", "ddd", "ddi", "vdd", "crt", "icd", "crt-d" (and "off"); raises for others.
TImplantMode ImplantModeFromName(std::string_view AName);
std::string ImplantModeName(TImplantMode AMode);
// The mode's defaults, then each key=value in order. Raises EImplantOptionError.
TVirtualImplantSettings ParseImplantSettings(std::string_view AText);
// Every key with its value: parsing the result gives the same settings.
std::string FormatImplantSettings(const TVirtualImplantSettings& ASettings);
// One line per key: name, range, meaning (for --help).
std::string ImplantOptionsHelp();
// "tip1-ring2": the LV vector's name; false for a name that is none.
std::string LVVectorName(int ACathode, int AAnode);
bool LVVectorFromName(std::string_view AName, int& ACathode, int& AAnode);
