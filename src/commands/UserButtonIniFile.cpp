/*
 * Keeps the four user buttons in a memory ini with one section "UserButton<n>" per button, holding
 * the keys Active, ActionType, FileName and Label, and runs a button's state or macro file on
 * request. The constructor notes whether the file existed. Initialize imports the older button
 * files of the States folder only when it did not, and BeforeDestruction saves. The setters depend
 * on one another: a file name is stored only for an active button of state or macro type, and
 * switching a button off resets its type to state.
 */
#include "UserButtonIniFile.h"

#include "IniFile.h"
#include "core/Folders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The accessors return a default, and the setters do nothing, for numbers outside 1..4.
bool ValidButton(int N) {
    return N >= 1 && N <= 4;
}

std::string Section(int N) {
    return "UserButton" + std::to_string(N);
}

// Splits UTF-8 text into its characters (a malformed byte counts as one character).
std::vector<std::string> Characters(const std::string& AText) {
    std::vector<std::string> Result;
    for (size_t I = 0; I < AText.size();) {
        const unsigned char C = static_cast<unsigned char>(AText[I]);
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
        // is 4; any other byte counts as 1. Example: "é" is 0xC3 0xA9, and 0xC3>>5 == 6, so both
        // bytes form one character.
        size_t Len = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text, or one whose following bytes are not
        // 10xxxxxx, shrinks to its lead byte. The next pass then starts at the following byte.
        if (I + Len > AText.size()) Len = 1;
        for (size_t K = 1; K < Len; ++K)
            if ((static_cast<unsigned char>(AText[I + K]) & 0xC0) != 0x80) Len = 1;
        Result.push_back(AText.substr(I, Len));
        I += Len;
    }
    return Result;
}

} // namespace

TUserButtonIniFile::TUserButtonIniFile() {
    const fs::path File = fs::path(TFolders::IniFolder()) / KFileName;
    std::error_code Ec;
    // Taken from the file's presence before the memory file is made; Initialize imports the older
    // button files only when this is true.
    FFirstAccess = !fs::exists(File, Ec);
    try {
        FUserButtonIniFile = std::make_unique<TMemIniFile>(File);
    } catch (const std::exception&) {
        // An unreadable file: the buttons start empty and that file is not written over.
        FUserButtonIniFile = std::make_unique<TMemIniFile>(fs::path());
    }
}

void TUserButtonIniFile::InitializeInterfaceLinks() {
    // DoAction checks this link for null before it loads a state.
    FStateFile = TKordavexFactory::GetInterface<IKordavexStateFile41>(false);
}

void TUserButtonIniFile::Initialize() {
    if (FFirstAccess) ImportButtonFiles(TFolders::StatesFolder());
}

void TUserButtonIniFile::FinalizeInterfaceLinks() {
    FStateFile.reset();
    // After this, DoAction reports an error for state and macro buttons instead of calling them.
    FMacroRunner = nullptr;
}

void TUserButtonIniFile::BeforeDestruction() {
    Save();
}

void TUserButtonIniFile::Save() {
    // An empty file name marks the fallback made for an unreadable file, so that file is never
    // written over; an unchanged file is not rewritten either.
    if (!FUserButtonIniFile->FileName().empty() && FUserButtonIniFile->Modified())
        FUserButtonIniFile->UpdateFile();
}

TUserButtonActionType TUserButtonIniFile::GetActionType(int N) {
    if (!ValidButton(N)) return ubaState;
    const int V = FUserButtonIniFile->ReadInteger(Section(N), "ActionType", 0);
    // A stored value outside ubaState..ubaCommand falls back to ubaState.
    return V >= ubaState && V <= ubaCommand ? TUserButtonActionType(V) : ubaState;
}

bool TUserButtonIniFile::GetActive(int N) {
    return ValidButton(N) && FUserButtonIniFile->ReadBool(Section(N), "Active", false);
}

std::string TUserButtonIniFile::GetDefaultLabel(int N) {
    return "User " + std::to_string(N);
}

std::string TUserButtonIniFile::GetFileName(int N) {
    if (!GetActive(N)) return {};
    std::string Name = FUserButtonIniFile->ReadString(Section(N), "FileName", "");
    if (Name.empty()) return {};
    // A bare name such as "Sinus.dat" is looked up in the Macros folder for macro buttons and in
    // the States folder otherwise.
    if (!fs::path(Name).has_parent_path()) {
        const std::string Folder =
            GetActionType(N) == ubaMacro ? TFolders::MacrosFolder() : TFolders::StatesFolder();
        Name = IncludeTrailingSeparator(Folder) + Name;
    }
    std::error_code Ec;
    // A missing file or a failed check gives an empty name. DoAction treats that as nothing to do,
    // and CheckAllButtonFiles treats it as a dead button.
    return fs::is_regular_file(Name, Ec) ? Name : std::string();
}

std::string TUserButtonIniFile::GetLabel(int N) {
    if (!ValidButton(N)) return {};
    const std::string Label = FUserButtonIniFile->ReadString(Section(N), "Label", "");
    // A label of blanks shows as the default, e.g. "User 3" for button 3.
    return TrimText(Label).empty() ? GetDefaultLabel(N) : Label;
}

void TUserButtonIniFile::CheckAllButtonFiles() {
    for (int N = 1; N <= 4; ++N) {
        // Inactive buttons, buttons without a name and buttons whose file is gone all give an
        // empty name here. Each of these is switched off and its label emptied, so GetLabel shows
        // the default.
        if (!GetFileName(N).empty()) continue;
        SetActive(N, false);
        SetFileName(N, "");
        SetLabel(N, "");
    }
}

bool TUserButtonIniFile::DoAction(int N, std::string& AError) {
    AError.clear();
    // Nothing to run counts as success with an empty AError; every false result carries a message.
    if (!GetActive(N)) return true;
    const std::string File = GetFileName(N);
    if (File.empty()) return true;
    switch (GetActionType(N)) {
    case ubaState: {
        if (!FStateFile) {
            AError = "State files are not available";
            return false;
        }
        try {
            if (FStateFile->LoadState(File, AError)) return true;
            // LoadState can fail without a message, so a generic one is supplied.
            if (AError.empty()) AError = "Another state file is being loaded or saved";
        } catch (const std::exception& E) {
            AError = E.what();
        }
        return false;
    }
    case ubaMacro:
        if (!FMacroRunner) {
            AError = "Macros cannot be run from a user button yet";
            return false;
        }
        return FMacroRunner(File, AError);
    case ubaCommand:
        return true;
    }
    return true;
}

void TUserButtonIniFile::SetActionType(int N, TUserButtonActionType AActionType) {
    if (!ValidButton(N)) return;
    // The old name is cleared while the old type is still stored, because SetFileName refuses to
    // write once the type is ubaCommand.
    if (AActionType != GetActionType(N)) SetFileName(N, "");
    FUserButtonIniFile->WriteInteger(Section(N), "ActionType", int(AActionType));
}

void TUserButtonIniFile::SetActive(int N, bool AActive) {
    if (!ValidButton(N)) return;
    FUserButtonIniFile->WriteBool(Section(N), "Active", AActive);
    if (!AActive) {
        SetActionType(N, ubaState);
        SetFileName(N, "");
    }
}

void TUserButtonIniFile::SetFileName(int N, const std::string& AFileName) {
    // The button must be active (which also checks the range) and of state or macro type, so
    // callers set Active and the type first.
    if (!GetActive(N)) return;
    const TUserButtonActionType Action = GetActionType(N);
    if (Action != ubaState && Action != ubaMacro) return;
    FUserButtonIniFile->WriteString(Section(N), "FileName", AFileName);
}

void TUserButtonIniFile::SetLabel(int N, const std::string& ALabel) {
    if (!ValidButton(N)) return;
    FUserButtonIniFile->WriteString(Section(N), "Label", ALabel);
}

void TUserButtonIniFile::SetMacroRunner(TUserButtonMacroRunner ARunner) {
    FMacroRunner = std::move(ARunner);
}

bool TUserButtonIniFile::ParseButtonFileName(const std::string& AStem, int& ANumber, std::string& ALabel) {
    const std::vector<std::string> Chars = Characters(AStem);
    // Example "Button2_Sinus rhythm": characters 0-5 match "button" in any case and character 6
    // gives N = 2. Character 7 is skipped unchecked, and the label is "Sinus rhythm"; "Button2"
    // alone gives an empty label.
    if (Chars.size() < 7) return false;
    std::string Head;
    for (size_t I = 0; I < 6; ++I)
        Head += Chars[I];
    if (LowerAscii(Head) != "button") return false;
    // A multi-byte character in that place is rejected rather than judged by its first byte.
    if (Chars[6].size() != 1 || Chars[6][0] < '1' || Chars[6][0] > '4') return false;
    ANumber = Chars[6][0] - '0';
    ALabel.clear();
    for (size_t I = 8; I < Chars.size(); ++I)
        ALabel += Chars[I];
    return true;
}

void TUserButtonIniFile::ImportButtonFiles(const std::string& AFolder) {
    struct TFound {
        std::string Name;
        fs::path Path;
    };
    std::vector<TFound> Files;
    std::error_code Ec;
    // A failure to open or advance the folder ends the scan quietly with what was found so far.
    for (fs::directory_iterator It(AFolder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        std::error_code E2;
        if (!It->is_regular_file(E2) || It->file_size(E2) == 0 || E2) continue;
        const std::string Name = It->path().filename().string();
        const std::string L = LowerAscii(Name);
        if (!L.starts_with("button") || !L.ends_with(".dat")) continue;
        Files.push_back({Name, It->path()});
    }
    // With two files for the same number, e.g. "button1_a.dat" and "Button1_b.dat", the later one
    // in lower-cased order wins.
    std::sort(Files.begin(), Files.end(),
              [](const TFound& A, const TFound& B) { return LowerAscii(A.Name) < LowerAscii(B.Name); });
    for (const TFound& F : Files) {
        // Without folder and extension; a name whose only "." leads stays whole.
        std::string Stem = F.Name;
        const size_t Dot = Stem.rfind('.');
        if (Dot != std::string::npos && Dot > 0) Stem.resize(Dot);
        int N = 0;
        std::string Label;
        if (!ParseButtonFileName(Stem, N, Label)) continue;
        // Active must be set before the name, and SetActionType can clear a name, so the full path
        // is written last.
        SetLabel(N, Label);
        SetActive(N, true);
        SetActionType(N, ubaState);
        SetFileName(N, F.Path.string());
    }
}
