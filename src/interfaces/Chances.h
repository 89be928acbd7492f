#pragma once
// The chances that pacing ends or starts a tachyarrhythmia, as the element events reach them;
// the chance components add the rest.
#include "Interface.h"

#include <string>
#include <vector>

struct IATPChances : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-0000000C0001}");
    // Heart loop thread: a pace fell into the circuit's window; ACause names it in the journal.
    virtual void StartVentricularRhythm(const std::string& ACause) = 0;
};

// The chances (percent, 0..100) as the trainer sets them: termination, acceleration by 50 ms,
// acceleration by 70 ms, degeneration, no response.
struct IATPChanceSettings : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-0000000C0002}");
    virtual std::vector<int> GetChances() const = 0;
    virtual void SetChances(const std::vector<int>& AValue) = 0;
};

// The chances (percent, 0..100) that an induction starts: a slow tachycardia, a polymorphic
// tachycardia, fibrillation, no response.
struct IInductionChances : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-0000000C0003}");
    virtual std::vector<int> GetChances() const = 0;
    virtual void SetChances(const std::vector<int>& AValue) = 0;
};
