/*
 * Implements the heart settings file on top of the in-memory ini. Typed getters and setters map
 * each option to a key in the Options, ECG, Colors, AdapterBox, recent-file or Window sections,
 * and many of them clamp numbers so a hand-edited file cannot push an index out of range. The
 * recent-file and macro lists share ReadListEntry and AddListEntry, which drop entries whose file
 * no longer exists and keep the newest path first. Nothing reaches the disk until WriteBack or the
 * destructor, which together write at most once.
 */
#include "HeartIni.h"

#include "IniFile.h"
#include "core/Folders.h"
#include "core/KordavexError.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <vector>

namespace {

constexpr const char* Options = "Options";
constexpr const char* ECG = "ECG";
constexpr const char* Colors = "Colors";
constexpr const char* RecentFilesSection = "RecentFiles";
constexpr const char* MacroFilesSection = "MacroFiles";
constexpr const char* AdapterBox = "AdapterBox";

// Compares case-insensitively after trimming, so "/data/A.ecg " and "/data/a.ECG" count as the
// same list entry.
bool SameTextTrimmed(const std::string& A, const std::string& B) {
    const std::string X = TrimText(A), Y = TrimText(B);
    return X.size() == Y.size() && std::equal(X.begin(), X.end(), Y.begin(), [](char P, char Q) {
               return std::tolower(static_cast<unsigned char>(P)) ==
                      std::tolower(static_cast<unsigned char>(Q));
           });
}

std::string FileKey(int AIdx) {
    return "File" + std::to_string(AIdx);
}

// The error_code overload turns an unreadable or broken path into "missing" instead of an
// exception; a directory also counts as missing.
bool FileExists(const std::string& APath) {
    if (APath.empty()) return false;
    std::error_code Ec;
    return std::filesystem::is_regular_file(APath, Ec);
}

int Clamp(int AValue, int ALow, int AHigh) {
    return std::clamp(AValue, ALow, AHigh);
}

} // namespace

THeartIni::THeartIni() : THeartIni(std::filesystem::path(TFolders::IniFolder()) / KFileName) {}

THeartIni::THeartIni(std::filesystem::path AFileName) : TMemIniFile(std::move(AFileName)) {}

// A destructor must not throw, so a failed write is only printed.
THeartIni::~THeartIni() {
    std::string Error;
    if (!WriteBack(Error)) std::cerr << Error << std::endl;
}

bool THeartIni::WriteBack(std::string& AError) {
    // FWritten is set before the attempt, so a failed write is not retried by the destructor and
    // its error is reported only once.
    if (FWritten) return true;
    FWritten = true;
    try {
        UpdateFile();
        return true;
    } catch (const std::exception& E) {
        AError =
            std::string("The settings could not be saved (the previous settings file is kept): ") + E.what();
        return false;
    }
}

TBGRColor THeartIni::ColorDefBright(TECGColorKey AKey) {
    return KECGColorDefaults[AKey].Bright;
}
TBGRColor THeartIni::ColorDefDark(TECGColorKey AKey) {
    return KECGColorDefaults[AKey].Dark;
}
const char* THeartIni::ColorKeyName(TECGColorKey AKey) {
    return KECGColorDefaults[AKey].Key;
}

// --- recent-file lists

int THeartIni::GetFileEntries() {
    // A larger value written by hand is treated as the ten the lists keep.
    return Clamp(ReadInteger(Options, "FileEntries", 5), 0, KMaxFileEntries);
}

// Keys at or above the new count are deleted from RecentFiles only, up to File9, so lowering 5 to
// 3 removes File3 and File4. MacroFiles keeps its extra keys until AddListEntry next rewrites that
// section; until then they read as empty because the index is out of range.
void THeartIni::SetFileEntries(int AValue) {
    const int N = Clamp(AValue, 0, KMaxFileEntries);
    WriteInteger(Options, "FileEntries", N);
    for (int I = N; I <= 9; ++I)
        DeleteKey(RecentFilesSection, FileKey(I));
}

// Indices outside the current count read as empty. An entry whose file is gone is deleted and also
// reads as empty, so a read can modify the file.
std::string THeartIni::ReadListEntry(const char* ASection, int AIdx) {
    if (AIdx < 0 || AIdx >= GetFileEntries()) return {};
    const std::string Key = FileKey(AIdx);
    std::string Path = ReadString(ASection, Key, "");
    if (!FileExists(Path)) {
        if (ValueExists(ASection, Key)) DeleteKey(ASection, Key);
        return {};
    }
    return Path;
}

// Rebuilds the list newest first: APath, then the current entries minus any that match it, capped
// at ten, then rewrites File0 up to File(count-1). With a count of 3 and entries a, B, c, adding b
// gives b, a, c. Missing files come back as empty entries and are written as empty keys; with a
// count of 0 the section is only erased.
void THeartIni::AddListEntry(const char* ASection, const std::string& APath) {
    if (TrimText(APath).empty()) return;
    const int Entries = GetFileEntries();
    std::vector<std::string> List{APath};
    for (int I = 0; I < Entries && List.size() < size_t(KMaxFileEntries); ++I) {
        std::string Entry = ReadListEntry(ASection, I);
        if (!SameTextTrimmed(Entry, APath)) List.push_back(std::move(Entry));
    }
    EraseSection(ASection);
    for (int I = 0; I < Entries; ++I)
        WriteString(ASection, FileKey(I), size_t(I) < List.size() ? List[size_t(I)] : std::string());
}

std::string THeartIni::GetRecentFiles(int AIdx) {
    return ReadListEntry(RecentFilesSection, AIdx);
}
// The index is ignored: setting any item puts the path at the top of the list.
void THeartIni::SetRecentFiles(int, const std::string& AValue) {
    AddListEntry(RecentFilesSection, AValue);
}
std::string THeartIni::GetMacroFiles(int AIdx) {
    return ReadListEntry(MacroFilesSection, AIdx);
}
void THeartIni::SetMacroFiles(int, const std::string& AValue) {
    AddListEntry(MacroFilesSection, AValue);
}

// --- options

int THeartIni::GetLevelToWrite() {
    return ReadInteger(Options, "LevelToWrite", 0);
}
// The 64-bit value is clamped into the 32-bit key, e.g. 5000000000 is stored as 2147483647.
void THeartIni::SetLevelToWrite(int64_t AValue) {
    WriteInteger(Options, "LevelToWrite", int32_t(std::clamp<int64_t>(AValue, INT32_MIN, INT32_MAX)));
}
bool THeartIni::GetOnlyCompatibleDeviceTypes() {
    // When this key is absent, the value under OnlyAllowedDeviceTypes decides, and true when both
    // are absent; the setter writes only the first key.
    return ReadBool(Options, "OnlyCompatibleDeviceTypes", ReadBool(Options, "OnlyAllowedDeviceTypes", true));
}
void THeartIni::SetOnlyCompatibleDeviceTypes(bool AValue) {
    WriteBool(Options, "OnlyCompatibleDeviceTypes", AValue);
}
bool THeartIni::GetPlaySound() {
    return ReadBool(Options, "PlaySound", false);
}
void THeartIni::SetPlaySound(bool AValue) {
    WriteBool(Options, "PlaySound", AValue);
}
// Read and write both clamp to 0..100, so a hand-written 150 reads as 100.
int THeartIni::GetSoundVolume() {
    return Clamp(ReadInteger(Options, "SoundVolume", 100), 0, 100);
}
void THeartIni::SetSoundVolume(int AValue) {
    WriteInteger(Options, "SoundVolume", Clamp(AValue, 0, 100));
}
bool THeartIni::GetPreventSleep() {
    return ReadBool(Options, "PreventSleep", false);
}
void THeartIni::SetPreventSleep(bool AValue) {
    WriteBool(Options, "PreventSleep", AValue);
}
bool THeartIni::GetUseLatestFirmware() {
    return ReadBool(Options, "UseLatestFirmware", true);
}
void THeartIni::SetUseLatestFirmware(bool AValue) {
    WriteBool(Options, "UseLatestFirmware", AValue);
}
bool THeartIni::GetUseMAThreshold() {
    return ReadBool(Options, "UseMAThreshold", false);
}
void THeartIni::SetUseMAThreshold(bool AValue) {
    WriteBool(Options, "UseMAThreshold", AValue);
}
bool THeartIni::GetAffectSurfaceECGTWaves() {
    return ReadBool(Options, "AffectSurfaceECGTWaves", true);
}
void THeartIni::SetAffectSurfaceECGTWaves(bool AValue) {
    WriteBool(Options, "AffectSurfaceECGTWaves", AValue);
}
int THeartIni::GetEmiFrequency() {
    return ReadInteger(Options, "EmiFrequency", 0);
}
void THeartIni::SetEmiFrequency(int AValue) {
    WriteInteger(Options, "EmiFrequency", AValue);
}
bool THeartIni::GetShowReleaseMessage202501() {
    return ReadBool(Options, "ShowReleaseMessage202501", true);
}
void THeartIni::SetShowReleaseMessage202501(bool AValue) {
    WriteBool(Options, "ShowReleaseMessage202501", AValue);
}
bool THeartIni::GetSICDVisible() {
    return ReadBool(Options, "SICDVisible", false);
}
void THeartIni::SetSICDVisible(bool AValue) {
    WriteBool(Options, "SICDVisible", AValue);
}

// --- ECG

int THeartIni::GetSpeedIdx() {
    // Clamped to 0..3 both ways with default 1; ZoomIdx below uses the same range.
    return Clamp(ReadInteger(ECG, "SpeedIdx", 1), 0, 3);
}
void THeartIni::SetSpeedIdx(int AValue) {
    WriteInteger(ECG, "SpeedIdx", Clamp(AValue, 0, 3));
}
int THeartIni::GetZoomIdx() {
    return Clamp(ReadInteger(ECG, "ZoomIdx", 1), 0, 3);
}
void THeartIni::SetZoomIdx(int AValue) {
    WriteInteger(ECG, "ZoomIdx", Clamp(AValue, 0, 3));
}
// Only 0 or 1 is returned; any other stored number is clamped to the nearer one.
int THeartIni::GetECGType() {
    return Clamp(ReadInteger(ECG, "Type", 0), 0, 1);
}
void THeartIni::SetECGType(int AValue) {
    WriteInteger(ECG, "Type", AValue);
}
bool THeartIni::GetDrawPulses() {
    return ReadBool(ECG, "DrawPulses", true);
}
void THeartIni::SetDrawPulses(bool AValue) {
    WriteBool(ECG, "DrawPulses", AValue);
}
bool THeartIni::GetDrawCrossPulses() {
    return ReadBool(ECG, "DrawCrossPulses", false);
}
void THeartIni::SetDrawCrossPulses(bool AValue) {
    WriteBool(ECG, "DrawCrossPulses", AValue);
}

// Lists the contained lead numbers in ascending order, e.g. leads 1, 2 and 6 give "1,2,6"; an
// empty set gives an empty string.
std::string THeartIni::TracesToText(TECGLeads AValue) {
    std::string Text;
    for (int I = 0; I <= KECGLeadMax; ++I) {
        if (!AValue.Contains(TECGLead(I))) continue;
        if (!Text.empty()) Text += ',';
        Text += std::to_string(I);
    }
    return Text;
}

// Splits on commas and keeps each item that parses as an integer in 0..KECGLeadMax whose bit is
// set in KValidECGLeadBits, so "1,x,2," keeps 1 and 2. The loop runs while Start <= size, so a
// final empty item is also visited, and Start = size + 1 ends it.
TECGLeads THeartIni::TracesFromText(const std::string& AText) {
    TECGLeads Result;
    size_t Start = 0;
    while (Start <= AText.size()) {
        size_t End = AText.find(',', Start);
        if (End == std::string::npos) End = AText.size();
        int32_t N = 0;
        if (TryTextToInteger(AText.substr(Start, End - Start), N) && N >= 0 && N <= KECGLeadMax &&
            ((KValidECGLeadBits >> N) & 1u))
            Result.Include(TECGLead(N));
        Start = End + 1;
    }
    return Result;
}

TECGLeads THeartIni::GetTraces(const std::string& ADeviceType) {
    // Each device type has its own key; without one the text "0" is parsed, which gives lead 0
    // only when KValidECGLeadBits allows it.
    return TracesFromText(ReadString(ECG, "Traces-" + ADeviceType, "0"));
}
void THeartIni::SetTraces(const std::string& ADeviceType, TECGLeads AValue) {
    WriteString(ECG, "Traces-" + ADeviceType, TracesToText(AValue));
}

// --- colours

TBGRColor THeartIni::GetColor(TECGColorKey AKey) {
    // Stored decimal; only the 24 colour bits count.
    return TBGRColor(
               ReadInteger(Colors, KECGColorDefaults[AKey].Key, int32_t(KECGColorDefaults[AKey].Bright))) &
           0xFFFFFFu;
}
// Only the low 24 bits are stored, e.g. 0x01FF0000 is written as 16711680 (0xFF0000); GetColor
// masks the same way and falls back to the bright default.
void THeartIni::SetColor(TECGColorKey AKey, TBGRColor AValue) {
    WriteInteger(Colors, KECGColorDefaults[AKey].Key, int32_t(AValue & 0xFFFFFFu));
}

// --- adapter box

TAdapterBoxChoice THeartIni::GetAdapterBox() {
    // Matching ignores case and surrounding spaces; any value other than virtual or none,
    // including an empty one, selects usb.
    const std::string V = TrimText(ReadString(AdapterBox, "Box", "usb"));
    if (SameTextTrimmed(V, "virtual")) return abcVirtual;
    if (SameTextTrimmed(V, "none")) return abcNone;
    return abcUsb;
}
void THeartIni::SetAdapterBox(TAdapterBoxChoice AValue) {
    WriteString(AdapterBox, "Box", AValue == abcVirtual ? "virtual" : AValue == abcNone ? "none" : "usb");
}
std::string THeartIni::GetVirtualImplant() {
    return ReadString(AdapterBox, "Implant", "");
}
void THeartIni::SetVirtualImplant(const std::string& AValue) {
    WriteString(AdapterBox, "Implant", AValue);
}

// --- window placement

TWindowPlacement THeartIni::GetWindowPlacement(const std::string& AWindow) {
    const std::string S = "Window." + AWindow;
    TWindowPlacement P;
    // Valid needs both size keys plus a positive width and height; position and Maximized read as
    // 0 or false when absent.
    P.Valid = ValueExists(S, "Width") && ValueExists(S, "Height");
    P.Left = ReadInteger(S, "Left", 0);
    P.Top = ReadInteger(S, "Top", 0);
    P.Width = ReadInteger(S, "Width", 0);
    P.Height = ReadInteger(S, "Height", 0);
    P.Maximized = ReadBool(S, "Maximized", false);
    if (P.Width <= 0 || P.Height <= 0) P.Valid = false;
    return P;
}
// Valid is not stored: it is derived again from Width and Height on read.
void THeartIni::SetWindowPlacement(const std::string& AWindow, const TWindowPlacement& AValue) {
    const std::string S = "Window." + AWindow;
    WriteInteger(S, "Left", AValue.Left);
    WriteInteger(S, "Top", AValue.Top);
    WriteInteger(S, "Width", AValue.Width);
    WriteInteger(S, "Height", AValue.Height);
    WriteBool(S, "Maximized", AValue.Maximized);
}
