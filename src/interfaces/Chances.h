#pragma once
// The chances that pacing or a shock ends, changes or starts a tachyarrhythmia. The trainer sets
// the percentages (they sum to 100); each outcome call draws once and carries the result out.
//
// Threads: the outcome operations run on the heart loop thread (drive trains, re-entry elements,
// shocks); the setters run from commands inside IHeartModel::Synchronize.
#include "Interface.h"
#include "Types.h"

#include <string>

enum TATPResult { atpTermination, atpAcceleration50, atpAcceleration70, atpDegeneartion, atpNoResponse };
KX_ENUM_NAMES(TATPResult, "atpTermination"sv, "atpAcceleration50"sv, "atpAcceleration70"sv,
              "atpDegeneartion"sv, "atpNoResponse"sv);

enum TInductionResult { indTachycardia, indPolyTachycardia, indFibrillation, indNoResponse };
KX_ENUM_NAMES(TInductionResult, "indTachycardia"sv, "indPolyTachycardia"sv, "indFibrillation"sv,
              "indNoResponse"sv);

// Antitachycardia pacing that reaches a running tachycardia.
struct IATPChances : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{34E0799F-0298-4300-A80D-55655E2BC1C4}");
    virtual TATPResult GetATPResult() = 0;
    virtual int GetChanceOfAcceleration50msec() const = 0;
    virtual int GetChanceOfAcceleration70msec() const = 0;
    virtual int GetChanceOfDegeneration() const = 0;
    virtual int GetChanceOfNoResponse() const = 0;
    virtual int GetChanceOfTermination() const = 0;
    // Ignored unless the five sum to exactly 100.
    virtual void SetChances(int AChanceOfTermination, int AChanceOfAcceleration50msec,
                            int AChanceOfAcceleration70msec, int AChanceOfDegeneration,
                            int AChanceOfNoResponse) = 0;
    // Normalises the entries in place (earlier entries win, no response takes the rest); stores
    // nothing.
    virtual void SetTo100(int& AChanceOfTermination, int& AChanceOfAcceleration50msec,
                          int& AChanceOfAcceleration70msec, int& AChanceOfDegeneration,
                          int& AChanceOfNoResponse) const = 0;
    virtual void StartAtrialRhythm() = 0;
    // ACause names the trigger in the journal.
    virtual void StartVentricularRhythm(const std::string& ACause) = 0;
};

// Stimuli and shocks that induce a ventricular arrhythmia.
struct IInductionChances : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{8472E395-EE6C-41ED-B8AE-1450A49F3188}");
    virtual int GetChanceOfFibriallation() const = 0;
    virtual int GetChanceOfNoResponse() const = 0;
    virtual int GetChanceOfPolymorphicTachycardia() const = 0;
    virtual int GetChanceOfSlowTachycardia() const = 0;
    virtual TInductionResult GetInductionResult() = 0;
    // Ignored unless the four sum to exactly 100.
    virtual void SetChances(int AChanceOfSlowTachycardia, int AChanceOfPolymorphicTachycardia,
                            int AChanceOfFibrillation, int AChanceOfNoResponse) = 0;
    virtual void SetTo100(int& AChanceOfSlowTachycardia, int& AChanceOfPolymorphicTachycardia,
                          int& AChanceOfFibrillation, int& AChanceOfNoResponse) const = 0;
    virtual void StartVentricularRhythm(const std::string& ACause) = 0;
};
