/*
 * Loads user waveform CSV files into a fixed table of slots per pattern number and answers which
 * waveform each number uses. Initialize empties every slot and loads the folder; LoadFile parses
 * one file and stores it in the slot that the file's own content names, and the first file to fill
 * a slot keeps it. Pattern returns the active slot's waveform, falling back to slot 0. Reset only
 * moves each number back to slot 0 and keeps the loaded waveforms, while Clear also destroys them.
 */
#include "PatternManager.h"

#include "../core/Folders.h"
#include "PatternCsv.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

TPatternManager::TPatternManager() : FPatterns(std::make_unique<TAllPatterns>()) {}

void TPatternManager::Initialize() {
    // Needed because LoadFile never replaces a filled slot: without it a second Initialize would
    // keep the waveforms of the earlier load.
    Clear();
    LoadFolder();
}

void TPatternManager::Finalize() {
    Clear();
}

void TPatternManager::Reset() {
    for (auto& P : *FPatterns)
        P.Active = 0;
}

void TPatternManager::Clear() {
    for (auto& P : *FPatterns) {
        for (auto& S : P.Slots)
            S = TSlot{};
        P.Active = 0;
    }
}

void TPatternManager::LoadFolder(const std::string& AFolder) {
    std::string Folder = AFolder.empty() ? TFolders::PatternsFolder() : AFolder;
    std::vector<fs::path> Files;
    std::error_code Ec;
    // With an error_code, a missing or unreadable folder ends the loop without throwing, so
    // nothing is loaded.
    for (auto It = fs::directory_iterator(Folder, Ec); !Ec && It != fs::directory_iterator();
         It.increment(Ec)) {
        const fs::path& P = It->path();
        std::error_code E2;
        if (P.extension() == ".csv" && It->is_regular_file(E2)) Files.push_back(P);
    }
    // Name order decides which of two files naming the same slot wins, since LoadFile keeps the
    // first.
    std::sort(Files.begin(), Files.end());
    for (const auto& F : Files)
        LoadFile(F.string());
}

bool TPatternManager::LoadFile(const std::string& AFileName) {
    auto& Journal = TKordavexFactory::Journal();
    Journal->Write("Loading", AFileName, 1);
    std::ifstream In(AFileName, std::ios::binary);
    auto Data = std::make_unique<TPatternCsvData>();
    // A file that cannot be opened is reported with the same message as one with too few entries.
    TPatternCsvResult R = In ? ParsePatternCsv(In, *Data) : pcTooFewEntries;
    if (R != pcOk) {
        Journal->Write(PatternCsvMessage(R), 0);
        return false;
    }
    // The pattern number and slot come from the parsed file content, not from the file name.
    auto& Slot = (*FPatterns)[static_cast<size_t>(Data->PatternIdx)].Slots[static_cast<size_t>(Data->Slot)];
    // A filled slot keeps its first file.
    if (Slot.Filled) return false;
    // The folder and extension are dropped, e.g. ".../Patterns/Flutter.csv" is listed as
    // "Flutter".
    Slot.Name = fs::path(AFileName).stem().string();
    Slot.Pattern = std::make_unique<TECGStoredPatternNew>(Data->Record);
    Slot.Filled = true;
    Journal->Write(PatternCsvMessage(pcOk), 1);
    return true;
}

void TPatternManager::FillComboBoxes(IPatternItemList& AList, int APatternIdx) const {
    AList.Clear();
    if (APatternIdx < 0 || APatternIdx >= KECGPatternCount) return;
    const auto& P = (*FPatterns)[static_cast<size_t>(APatternIdx)];
    for (int I = 0; I < KSlotCount; ++I) {
        const auto& S = P.Slots[static_cast<size_t>(I)];
        if (!S.Filled) continue;
        // A slot without a name is listed as "Wave 3" for slot 3; each item carries its slot index
        // so a choice maps back to SetActivePattern.
        AList.AddItem(S.Name.empty() ? "Wave " + std::to_string(I) : S.Name, I);
    }
}

int TPatternManager::GetActivePattern(int APatternIdx) const {
    // A pattern number out of range reads as slot 0.
    if (APatternIdx < 0 || APatternIdx >= KECGPatternCount) return 0;
    return (*FPatterns)[static_cast<size_t>(APatternIdx)].Active;
}

void TPatternManager::SetActivePattern(int APatternIdx, int ASlot) {
    // Out-of-range input is ignored; an empty slot may be made active, and Pattern then falls back
    // to slot 0.
    if (APatternIdx < 0 || APatternIdx >= KECGPatternCount || ASlot < 0 || ASlot >= KSlotCount) return;
    (*FPatterns)[static_cast<size_t>(APatternIdx)].Active = ASlot;
}

// E.g. active slot 4 empty and slot 0 filled gives slot 0's waveform; both empty gives nullptr.
// The pointer stays owned by the manager and Clear destroys the waveform.
const TECGStoredPatternNew* TPatternManager::Pattern(int APatternIdx) const {
    if (APatternIdx < 0 || APatternIdx >= KECGPatternCount) return nullptr;
    const auto& P = (*FPatterns)[static_cast<size_t>(APatternIdx)];
    const auto& Active = P.Slots[static_cast<size_t>(P.Active)];
    if (Active.Filled) return Active.Pattern.get();
    return P.Slots[0].Filled ? P.Slots[0].Pattern.get() : nullptr;
}
