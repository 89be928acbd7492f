#pragma once
// The chances that pacing ends or starts a tachyarrhythmia, as the element events reach them;
// the chance components add the rest.
#include "Interface.h"

#include <string>

struct IATPChances : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-0000000C0001}");
    // Heart loop thread: a pace fell into the circuit's window; ACause names it in the journal.
    virtual void StartVentricularRhythm(const std::string& ACause) = 0;
};
