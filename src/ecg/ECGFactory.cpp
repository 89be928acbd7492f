/*
 * Keeps a fixed-size table mapping pattern numbers to pattern classes and creates and starts
 * instances from it. Registration fills the table through Put. PatternClass and CreatePattern look
 * numbers up and return null for empty or out-of-range ones. Both StartECG forms build an instance
 * and start it in one call. The component class forwards the IECGFactory calls to these static
 * functions, and FreeInterfaces empties the table.
 */
#include "ECGFactory.h"

#include "CalculatedPatterns.h"
#include "IntracardiacPatterns.h"
#include "SpecialPatterns.h"
#include "SurfacePatterns.h"
#include "SwitchPattern.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {
// Process-wide: filled at start-up before the heart loop runs, read-only afterwards.
std::array<std::optional<TECGPatternClass>, KECGPatternCount>& Table() {
    // As a function-local static, the table exists as soon as the first registration asks for it.
    static std::array<std::optional<TECGPatternClass>, KECGPatternCount> T;
    return T;
}
} // namespace

void TECGFactory::Put(int AIdx, const TECGPatternClass& AClass) {
    // Registration throws on a bad number, while lookups return nullptr instead.
    if (AIdx < 0 || AIdx >= KECGPatternCount) throw EKordavexError("Pattern number out of range");
    Table()[static_cast<size_t>(AIdx)] = AClass;
}

const TECGPatternClass* TECGFactory::PatternClass(int AECGPatternNumber) {
    if (AECGPatternNumber < 0 || AECGPatternNumber >= KECGPatternCount) return nullptr;
    auto& E = Table()[static_cast<size_t>(AECGPatternNumber)];
    return E ? &*E : nullptr;
}

TECGBasePatternPtr TECGFactory::CreatePattern(int AECGPatternNumber, TECGLocationType ALocation) {
    const TECGPatternClass* C = PatternClass(AECGPatternNumber);
    return C ? C->Create(ALocation) : nullptr;
}

bool TECGFactory::StartECG(TECGLocationType ALocation, int AECGPatternNumber, int AStartDelay,
                           int ATWaveDelay, int ABeat2Beat, int APaceOrigin) {
    TKordavexTime Now = ECGEnvironment().Now();
    // A negative delay is clamped: delay -5 at Now 1000 starts at 1000, never earlier.
    TKordavexTime Start = std::max(Now + AStartDelay, Now);
    TECGBasePatternPtr P = CreatePattern(AECGPatternNumber, ALocation);
    // An empty number gives false without starting anything.
    if (!P) return false;
    return P->Start(ATWaveDelay, ABeat2Beat, APaceOrigin, Start);
}

bool TECGFactory::StartECG(TECGLocationType ALocation, TECGClassEvent AECGClassEvent, int AECGPatternNumber,
                           int AStartDelay, int ABeat2Beat, const TECGAmplitudeFunc& AAmplitude) {
    TECGBasePatternPtr P = CreatePattern(AECGPatternNumber, ALocation);
    if (!P) return false;
    // This form passes the delay as given, without the clamp of the other form.
    return P->StartWithAmplitude(AStartDelay, AECGClassEvent, AAmplitude, ABeat2Beat);
}

TECGZeroPatternPtr TECGFactory::StartZeroPattern(TECGLocationType ALocation) {
    // Null when number 121 is empty or its class does not implement IECGZeroPattern.
    return std::dynamic_pointer_cast<IECGZeroPattern>(CreatePattern(121, ALocation));
}

void TECGFactory::FreeInterfaces() {
    for (auto& E : Table())
        E.reset();
}

void TECGFactoryComponent::InitializeInterfaceLinks() {
    ECGRegistryEnvironment().InitializeLinks();
}
void TECGFactoryComponent::FinalizeInterfaceLinks() {
    ECGRegistryEnvironment().FinalizeLinks();
}

bool TECGFactoryComponent::StartECG(TECGLocationType ALocation, int AECGPatternNumber, int AStartDelay,
                                    int ATWaveDelay, int ABeat2Beat, int APaceOrigin) {
    return TECGFactory::StartECG(ALocation, AECGPatternNumber, AStartDelay, ATWaveDelay, ABeat2Beat,
                                 APaceOrigin);
}

bool TECGFactoryComponent::StartECG(TECGLocationType ALocation, TECGClassEvent AECGClassEvent,
                                    int AECGPatternNumber, int AStartDelay, int ABeat2Beat,
                                    const TECGAmplitudeFunc& AAmplitude) {
    return TECGFactory::StartECG(ALocation, AECGClassEvent, AECGPatternNumber, AStartDelay, ABeat2Beat,
                                 AAmplitude);
}

TECGZeroPatternPtr TECGFactoryComponent::StartZeroPattern(TECGLocationType ALocation) {
    return TECGFactory::StartZeroPattern(ALocation);
}

// Order matters: a later group that registers a number already filled replaces the earlier class.
void RegisterECGPatterns() {
    RegisterIntracardiacPatterns();
    RegisterSurfacePatterns();
    RegisterSwitchPatterns();
    RegisterCalculatedPatterns();
    RegisterSpecialPatterns();
}
