/*
 * Saves and loads scenario files by walking a fixed table of sections and command indices, having
 * the command manager write or read each command's value under its section name. A scoped guard
 * sets one re-entry flag for both operations, so a load or save started while either runs returns
 * false. Each publishes a before and an after event on its combined subject; load also checks the
 * version key and executes the reset command before reading any value.
 */
#include "StateFile.h"

#include "IniFile.h"
#include "core/HeartModelMessages.h"
#include "core/KordavexError.h"
#include "core/Subject.h"
#include "interfaces/NotificationKinds.h"

namespace {

constexpr int ResetCmdIdx = 100;
constexpr int TrainerCmdIdx = 105;
constexpr int ERAFCmdIdx = 269;
constexpr int ERVTCmdIdx = 272;
constexpr int DeviceTypeCmdIdx = 280;

// Inclusive at both ends: Range(680, 699) yields 20 indices, and the result is empty when AFirst
// exceeds ALast.
std::vector<int> Range(int AFirst, int ALast) {
    std::vector<int> R;
    for (int I = AFirst; I <= ALast; ++I)
        R.push_back(I);
    return R;
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> AParts) {
    std::vector<int> R;
    for (const auto& P : AParts)
        R.insert(R.end(), P.begin(), P.end());
    return R;
}

// Clears the re-entry flag however the procedure ends.
class TInProcedure {
public:
    explicit TInProcedure(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
    ~TInProcedure() { FFlag = false; }

private:
    bool& FFlag;
};

} // namespace

const std::vector<TStateFileSection>& StateFileSections() {
    // Built once on first call; the lists are not sorted by index (230 comes after 212, 240 after
    // 241), and their order is the load and save order.
    static const std::vector<TStateFileSection> Sections = {
        {"Rhythms", {260, 301, 302, 303, 304, 310, 311, 312, 313, 317, 318,
                     319, 320, 330, 340, 341, 342, 343, 344, 345, 880}},
        {"Blocks", {408, 410, 413, 420, 423}},
        {"Rates", {200, 201, 202, 203, 204, 205, 214}},
        {"Intervals", {210, 212, 230, 217, 218, 219, 220, 231, 234, 232, 233, 879, 888}},
        {"Exercise", {242, 243, 244, 245, 241, 240}},
        {"Chances", {250, 871}},
        {"Settings", {251, 252, 253, 254, 255, 256, 257, 266, 267, 268, 876, 877, 887}},
        {"InterfacePM",
         Concat({{235, 650, 651, 652, 654, 655, 656, 657, 881, 882, 883, 645, 873, 647, 646, 874, 648},
                 Range(680, 699),
                 {649, 886, 830, 831, 832, 833},
                 Range(780, 799),
                 {884, 885},
                 Range(620, 636),
                 {667, 668, 669, 670, 671, 672, 673, 674}})},
        {"InterfaceICD", {658, 659, 660, 661, 663, 675, 676, 664, 665, 666, 662}},
    };
    return Sections;
}

std::string_view StateFileSectionOf(int ACmdIdx) {
    // Trainer and DeviceType sit outside the table because load reads them before the sections;
    // the rest is a linear scan where the first match wins.
    if (ACmdIdx == TrainerCmdIdx) return "Common";
    if (ACmdIdx == DeviceTypeCmdIdx) return "Settings";
    for (const auto& S : StateFileSections())
        for (int Idx : S.Commands)
            if (Idx == ACmdIdx) return S.Name;
    return {};
}

TKordavexStateFile41::TKordavexStateFile41() : FSubject(MakeCombinedSubject()) {}

void TKordavexStateFile41::InitializeInterfaceLinks() {
    FISJournal = TKordavexFactory::GetInterface<IJournal>(false);
    FCommandManager = TKordavexFactory::GetInterface<ICommandManager>(false);
}

void TKordavexStateFile41::FinalizeInterfaceLinks() {
    FISJournal.reset();
    FCommandManager.reset();
}

void TKordavexStateFile41::Publish(TStateFileEvent AEvent) {
    FSubject->Notify(nkStateFile, std::make_shared<TStateFileMessage>(AEvent));
}

bool TKordavexStateFile41::LoadState(const std::string& AFileName, std::string& AError) {
    AError.clear();
    // Returns false with an empty error text, unlike the version failure, which sets one.
    if (FInProcedure) return false;
    TInProcedure Guard(FInProcedure);
    if (!FCommandManager) throw EKordavexError("The command manager is not registered");
    Publish(seBeforeLoad);
    if (std::filesystem::is_directory(AFileName))
        throw EKordavexError("Cannot read file \"" + AFileName + "\": it is a folder");
    TMemIniFile Ini(AFileName);
    // A missing version key reads as empty and fails the check, so a non-state ini file yields the
    // error text rather than an exception.
    if (Ini.ReadString("Common", "Version", "") != StateFileVersion) {
        AError = "No valid State File";
        return false;
    }
    if (FISJournal) FISJournal->Write(std::string("Loading"), AFileName, 0);
    // The reset command, when the manager has it, runs before any stored value is read; device
    // type and trainer then come before the sections that may depend on them.
    if (auto Reset = FCommandManager->GetCommandByIdx(ResetCmdIdx, ckState)) Reset->Execute();
    FCommandManager->LoadStateFile(DeviceTypeCmdIdx, Ini, "Settings");
    FCommandManager->LoadStateFile(TrainerCmdIdx, Ini, "Common");
    for (const auto& S : StateFileSections())
        for (int Idx : S.Commands)
            FCommandManager->LoadStateFile(Idx, Ini, std::string(S.Name));
    // Set to false with no only-if-changed check, so these two commands are reported after every
    // load even when already false.
    for (int Idx : {ERAFCmdIdx, ERVTCmdIdx})
        if (auto Cmd = FCommandManager->GetCommandByIdx(Idx, ckState)) Cmd->SetValue(false, false);
    Publish(seAfterLoad);
    return true;
}

bool TKordavexStateFile41::SaveState(const std::string& AFileName, bool ATrainer) {
    // A save during a load or save does not happen: the caller is told (no silent success).
    if (FInProcedure) return false;
    {
        TInProcedure Guard(FInProcedure);
        if (!FCommandManager) throw EKordavexError("The command manager is not registered");
        Publish(seBeforeSave);
        if (FISJournal) FISJournal->Write(std::string("Saving"), AFileName, 0);
        // The folder check comes after the before-save event and the journal line, so both are
        // already out when it throws; the guard still clears the flag.
        if (std::filesystem::is_directory(AFileName))
            throw EKordavexError("Cannot write file \"" + AFileName + "\": it is a folder");
        // An existing file's keys that are not written again stay.
        TMemIniFile Ini(AFileName);
        Ini.WriteString("Common", "Version", StateFileVersion);
        Ini.WriteBool("Common", "Trainer", ATrainer);
        FCommandManager->SaveStateFile(DeviceTypeCmdIdx, Ini, "Settings");
        for (const auto& S : StateFileSections())
            for (int Idx : S.Commands)
                FCommandManager->SaveStateFile(Idx, Ini, std::string(S.Name));
        Ini.UpdateFile();
    }
    // The flag is clear first: an observer may load or save on this event.
    Publish(seAfterSave);
    return true;
}
