#pragma once
// The pattern registry: a table of 424 pattern classes by pattern number, filled once at
// program start by RegisterECGPatterns, and the two start forms used by the whole model.
#include "../core/Factory.h"
#include "../interfaces/ECG.h"
#include "BasePattern.h"
#include "PatternPool.h"

#include <array>
#include <string>

struct TECGPatternClass {
    std::string ClassName;
    TECGBasePatternPtr (*Create)(TECGLocationType) = nullptr;
    bool IsEventAssigned = false;
};

class TECGFactory {
public:
    // Stores the class at every number of its PatternIdx list (a later class replaces an
    // earlier one at the same number).
    template <class T> static void AddECG(bool AIsEventAssigned = false) {
        TECGPatternClass C{ClassNameOf(typeid(T)), &CreateOf<T>, AIsEventAssigned};
        for (int Idx : T::PatternIdx)
            Put(Idx, C);
    }
    static bool StartECG(TECGLocationType ALocation, int AECGPatternNumber, int AStartDelay, int ATWaveDelay,
                         int ABeat2Beat, int APaceOrigin);
    static bool StartECG(TECGLocationType ALocation, TECGClassEvent AECGClassEvent, int AECGPatternNumber,
                         int AStartDelay, int ABeat2Beat, const TECGAmplitudeFunc& AAmplitude);
    static TECGZeroPatternPtr StartZeroPattern(TECGLocationType ALocation);
    static void FreeInterfaces();

    // The class at a number (nullptr for an empty number or one outside 0..423).
    static const TECGPatternClass* PatternClass(int AECGPatternNumber);
    // A new, not yet started instance (nullptr for an empty number).
    static TECGBasePatternPtr CreatePattern(int AECGPatternNumber, TECGLocationType ALocation);

private:
    template <class T> static TECGBasePatternPtr CreateOf(TECGLocationType ALocation) {
        auto P = MakePooled<T>(ALocation);
        P->AfterConstruction();
        return P;
    }
    static void Put(int AIdx, const TECGPatternClass& AClass);
};

// The component that lets other libraries start patterns through IECGFactory.
class TECGFactoryComponent : public TKordavexObject, public virtual IECGFactory {
public:
    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;
    bool StartECG(TECGLocationType ALocation, int AECGPatternNumber, int AStartDelay, int ATWaveDelay,
                  int ABeat2Beat, int APaceOrigin) override;
    bool StartECG(TECGLocationType ALocation, TECGClassEvent AECGClassEvent, int AECGPatternNumber,
                  int AStartDelay, int ABeat2Beat, const TECGAmplitudeFunc& AAmplitude) override;
    TECGZeroPatternPtr StartZeroPattern(TECGLocationType ALocation) override;
};

// Fills the pattern table with every pattern class (RegisterECGComponents calls it).
void RegisterECGPatterns();
