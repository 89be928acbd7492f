#pragma once
// User waveform files: "*.csv" of the Patterns folder loaded into ten slots per pattern number
// (only 423 takes files), with an active slot per number.
#include "../core/Factory.h"
#include "../interfaces/ECG.h"

#include <array>
#include <memory>
#include <string>

class TPatternManager : public TKordavexObject, public virtual IPatternManager, public virtual IReset {
public:
    struct TSlot {
        std::string Name;
        std::unique_ptr<TECGStoredPatternNew> Pattern;
        bool Filled = false;
    };
    struct TPatternSlots {
        std::array<TSlot, KSlotCount> Slots;
        int Active = 0;
    };
    using TAllPatterns = std::array<TPatternSlots, KECGPatternCount>;

    TPatternManager();
    void Initialize() override;
    void Finalize() override;
    void Reset() override;

    void FillComboBoxes(IPatternItemList& AList, int APatternIdx) const override;
    int GetActivePattern(int APatternIdx) const override;
    void SetActivePattern(int APatternIdx, int ASlot) override;
    const TECGStoredPatternNew* Pattern(int APatternIdx) const override;

    // Loads every "*.csv" of AFolder (in name order); the Patterns folder when empty.
    void LoadFolder(const std::string& AFolder = {});
    // Loads one file; true when it filled a slot.
    bool LoadFile(const std::string& AFileName);
    void Clear();

private:
    std::unique_ptr<TAllPatterns> FPatterns;
};
