#pragma once
// A rhythm: a small object that switches the automatic centres and the element network into
// its configuration when it starts and back when it stops. The rhythm manager owns at most one
// atrial and one ventricular rhythm; alternating rhythms own a sub-rhythm of their own.
#include "interfaces/Auto.h"
#include "interfaces/ECG.h"
#include "interfaces/ElementList.h"
#include "interfaces/Exercise.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"

#include <memory>
#include <string_view>

class THeartRhythm;

// The rhythm objects share their names with the ECG creators of the same arrhythmias: they live
// in a namespace of their own.
namespace HeartRhythms {

// The rhythm type of an alternating rhythm between two sub-rhythms: contributes to no set.
inline constexpr int CNoRhythmType = 255;

class TRhythm {
public:
    explicit TRhythm(THeartRhythm* AOwner, int ARate = 0) : FRate(ARate), FOwner(AOwner) {}
    virtual ~TRhythm() = default;
    TRhythm(const TRhythm&) = delete;
    TRhythm& operator=(const TRhythm&) = delete;

    // Once per heart loop cycle.
    virtual void Action() {}
    virtual std::string_view GetDescription() const = 0;
    virtual std::string_view GetShortDescription() const = 0;
    // The ordinal of a THeartRhythmType, or CNoRhythmType.
    virtual int GetRhythmType() const = 0;
    virtual int GetDisplayRhythmType() const { return GetRhythmType(); }
    // Undoes what Start switched.
    virtual void Stop() {}
    // Switches the model into the rhythm.
    virtual void Start() {}
    // Stop (skipped while the registry finalizes), then drop every link. Safe to call twice.
    void Done();
    // Links, ends a running exercise (unless the rhythm is sinus or sinus tachycardia), Start,
    // the rhythm's own extra settings, and the block settings re-applied on top.
    virtual void Init();
    virtual bool IsDualTachy() const { return false; }

    int GetRate() const { return FRate; }
    THeartRhythm* GetOwner() const { return FOwner; }

protected:
    // The rate a rate of 0 stands for.
    virtual int DefaultRate() const { return 0; }
    // Whether starting this rhythm ends a running exercise at once.
    virtual bool EndsExercise() const { return true; }
    // Settings after Start and before the blocks are re-applied.
    virtual void AfterStart() {}
    // The links Init takes; alternating rhythms add theirs.
    virtual void TakeLinks();
    virtual void DropLinks();
    // Both bundle branch blocks off (every ventricular tachyarrhythmia on start).
    void BundleBranchBlocksOff();

    int FRate;
    std::shared_ptr<IAutoList> FAutoList;
    std::shared_ptr<IElementList> FElementList;
    std::shared_ptr<IHeartModel> FHeartModel;
    std::shared_ptr<IHeartBlock> FBlock;
    std::shared_ptr<IExercise> FExercise;
    THeartRhythm* FOwner;
    std::shared_ptr<IECGContainer> FECGContainer;

private:
    bool FDone = false;
};

class TSinusRhythm final : public TRhythm {
public:
    explicit TSinusRhythm(THeartRhythm* AOwner, int ARate = 0, bool AReset = false)
        : TRhythm(AOwner, ARate), FReset(AReset) {}
    std::string_view GetDescription() const override { return "Sinus Rhythm"; }
    std::string_view GetShortDescription() const override { return "SR"; }
    int GetRhythmType() const override { return hrSinus; }
    void Start() override;

protected:
    int DefaultRate() const override { return 68; }
    bool EndsExercise() const override { return false; }

private:
    bool FReset;
};

class TSinusBrady final : public TRhythm {
public:
    using TRhythm::TRhythm;
    std::string_view GetDescription() const override { return "Sinus Brady"; }
    std::string_view GetShortDescription() const override { return "Brady"; }
    int GetRhythmType() const override { return hrSinusBrady; }
    void Start() override;
    void Stop() override;

protected:
    int DefaultRate() const override { return 39; }
};

class TSinusArrest final : public TRhythm {
public:
    using TRhythm::TRhythm;
    std::string_view GetDescription() const override { return "Sinus Arrest"; }
    std::string_view GetShortDescription() const override { return "Arrst"; }
    int GetRhythmType() const override { return hrSinusArrest; }
    void Start() override;
    void Stop() override;
};

// Retrograde conduction is on for the rhythm's duration and put back as it was.
class TIdioVentricularRhythm final : public TRhythm {
public:
    using TRhythm::TRhythm;
    std::string_view GetDescription() const override { return "Idiov Rhythm"; }
    std::string_view GetShortDescription() const override { return "Idiov"; }
    int GetRhythmType() const override { return hrIdioVentricular; }
    void Start() override;
    void Stop() override;

protected:
    void AfterStart() override;

private:
    bool FRetrogradeConduction = false;
};

} // namespace HeartRhythms
