#pragma once
// Rhythms that alternate between sub-rhythms on a random timer. The manager shows the
// alternating rhythm itself; the rhythm that actually runs is its current sub-rhythm.
#include "HeartRhythmBase.h"

namespace HeartRhythms {

class TAlterationRhythm : public TRhythm {
public:
    using TRhythm::TRhythm;
    ~TAlterationRhythm() override;
    // Changes the sub-rhythm once the simulation clock is past the next change time.
    void Action() override;
    int GetRhythmType() const override;
    void Start() override { ChangeRhythm(); }
    void Stop() override { EndCurrentRhythm(); }
    // Ends the current sub-rhythm, starts the next one and schedules the next change.
    virtual void ChangeRhythm();

    const TRhythm* GetCurrentRhythm() const { return FCurrentRhythm.get(); }
    TKordavexTime GetNextChangeTime() const { return FNextChangeTime; }

protected:
    void TakeLinks() override;
    void DropLinks() override;
    TKordavexTime Now() const { return FSimState ? FSimState->GetSimulationTime() : 0; }
    // Ends the current sub-rhythm (Done) and frees it.
    void EndCurrentRhythm();
    // Makes ARhythm the current sub-rhythm and starts it.
    void StartRhythm(std::unique_ptr<TRhythm> ARhythm);
    // 3 to 20 s in whole seconds.
    void ScheduleNextChange();

    std::unique_ptr<TRhythm> FCurrentRhythm;
    TKordavexTime FNextChangeTime = 0;
    std::shared_ptr<ISimState> FSimState;
};

// Sinus rhythm, sinus bradycardia, sinus arrest and atrial tachycardia at 160/min in random
// order, never the same twice in a row.
class TAtrialBradyTachySyndrom final : public TAlterationRhythm {
public:
    using TAlterationRhythm::TAlterationRhythm;
    std::string_view GetDescription() const override { return "BradyTachyS"; }
    std::string_view GetShortDescription() const override { return "BTS"; }
    int GetDisplayRhythmType() const override { return hrAtrialBradyTachySyndrom; }
    void ChangeRhythm() override;
};

// Atrial tachycardia at 180/min and sinus rhythm in turn, starting with the tachycardia.
class TParoxysmalAtrialTachycardia final : public TAlterationRhythm {
public:
    using TAlterationRhythm::TAlterationRhythm;
    std::string_view GetDescription() const override { return "ParoxysmalT"; }
    std::string_view GetShortDescription() const override { return "PAT"; }
    int GetDisplayRhythmType() const override { return hrParoxysmalAtrialTachy; }
    void ChangeRhythm() override;
};

// Atrial flutter 2:1 and atrial fibrillation in turn, starting with flutter.
class TCombinedAFibAFlut final : public TAlterationRhythm {
public:
    using TAlterationRhythm::TAlterationRhythm;
    std::string_view GetDescription() const override { return "CombFibFlut"; }
    std::string_view GetShortDescription() const override { return "CAFAF"; }
    int GetDisplayRhythmType() const override { return hrCombinedAFibAFlut; }
    void ChangeRhythm() override;
};

} // namespace HeartRhythms
