#pragma once
// The ATP and induction chances: percentages the trainer sets, one draw per outcome call and the
// rhythm change that the drawn outcome stands for. Outcome calls on the heart loop thread (or
// inside Synchronize); setters from commands inside Synchronize.
#include "core/Factory.h"
#include "interfaces/Chances.h"
#include "interfaces/HeartRhythm.h"

#include <array>
#include <memory>

// Percentages that sum to 100, walked in declaration order by a draw of 0..99.
template <size_t N> class TChanceTable {
public:
    explicit TChanceTable(const std::array<int, N>& AInit) : FInit(AInit), FValues(AInit) {}
    int operator[](size_t AIdx) const { return FValues[AIdx]; }
    void Reset() { FValues = FInit; }
    // Stores the values only when they sum to exactly 100.
    void Set(const std::array<int, N>& AValues);
    // The first outcome whose running sum exceeds ADraw; the last one when none does.
    size_t Outcome(int ADraw) const;
    // Entries are honoured from the first on; the last takes what is left of 100.
    static void Normalise(std::array<int*, N> AValues);

private:
    const std::array<int, N> FInit;
    std::array<int, N> FValues;
};

class TATPChances final : public TKordavexObject, public virtual IReset, public virtual IATPChances {
public:
    TATPChances() : FChances({100, 0, 0, 0, 0}) {}
    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;
    void Reset() override { FChances.Reset(); }

    TATPResult GetATPResult() override;
    int GetChanceOfAcceleration50msec() const override { return FChances[atpAcceleration50]; }
    int GetChanceOfAcceleration70msec() const override { return FChances[atpAcceleration70]; }
    int GetChanceOfDegeneration() const override { return FChances[atpDegeneartion]; }
    int GetChanceOfNoResponse() const override { return FChances[atpNoResponse]; }
    int GetChanceOfTermination() const override { return FChances[atpTermination]; }
    void SetChances(int ATermination, int AAcceleration50, int AAcceleration70, int ADegeneration,
                    int ANoResponse) override {
        FChances.Set({ATermination, AAcceleration50, AAcceleration70, ADegeneration, ANoResponse});
    }
    void SetTo100(int& ATermination, int& AAcceleration50, int& AAcceleration70, int& ADegeneration,
                  int& ANoResponse) const override {
        TChanceTable<5>::Normalise(
            {&ATermination, &AAcceleration50, &AAcceleration70, &ADegeneration, &ANoResponse});
    }
    void StartAtrialRhythm() override;
    void StartVentricularRhythm(const std::string& ACause) override;

    // The outcome a draw of ADraw (0..99) gives with the current chances.
    TATPResult ResultOfDraw(int ADraw) const { return TATPResult(FChances.Outcome(ADraw)); }

private:
    TChanceTable<5> FChances;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
};

class TInductionChances final : public TKordavexObject,
                                public virtual IReset,
                                public virtual IInductionChances {
public:
    TInductionChances() : FChances({0, 0, 100, 0}) {}
    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;
    void Reset() override { FChances.Reset(); }

    int GetChanceOfFibriallation() const override { return FChances[indFibrillation]; }
    int GetChanceOfNoResponse() const override { return FChances[indNoResponse]; }
    int GetChanceOfPolymorphicTachycardia() const override { return FChances[indPolyTachycardia]; }
    int GetChanceOfSlowTachycardia() const override { return FChances[indTachycardia]; }
    TInductionResult GetInductionResult() override;
    void SetChances(int ASlowTachycardia, int APolymorphicTachycardia, int AFibrillation,
                    int ANoResponse) override {
        FChances.Set({ASlowTachycardia, APolymorphicTachycardia, AFibrillation, ANoResponse});
    }
    void SetTo100(int& ASlowTachycardia, int& APolymorphicTachycardia, int& AFibrillation,
                  int& ANoResponse) const override {
        TChanceTable<4>::Normalise(
            {&ASlowTachycardia, &APolymorphicTachycardia, &AFibrillation, &ANoResponse});
    }
    void StartVentricularRhythm(const std::string& ACause) override;

    TInductionResult ResultOfDraw(int ADraw) const { return TInductionResult(FChances.Outcome(ADraw)); }

private:
    TChanceTable<4> FChances;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
};
