#pragma once
// Electromagnetic interference on one electrode: setting a value aborts whatever interference
// runs on the channel's trace and starts the chosen pattern, which runs until the next change
// or reset. Setters inside Synchronize.
#include "HardWareClass.h"
#include "interfaces/EMI.h"

class TEMI : public THardWareClass, public virtual IEMI {
public:
    using THardWareClass::THardWareClass;

    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;
    // Switches the interference off.
    void Reset() override { SetValue(emiOFF); }

    int GetIntValue() const override { return int(FValue); }
    TEMIEnum GetValue() const override { return FValue; }
    void SetIntValue(int AValue) override;
    void SetValue(TEMIEnum AValue) override;

    // The interference pattern of AValue on AChannel; 0 for none.
    static int PatternNumber(TEMIEnum AValue, int AChannel);
    // The trace location of a channel 0..9.
    static TECGLocationType Location(int AChannel);

private:
    TEMIEnum FValue = emiOFF;
    std::shared_ptr<IECGFactory> FECGFactory;
};

#define KX_EMI_COMPONENT(CLASS, INTERFACE, CHANNEL)                                                          \
    class CLASS final : public TEMI, public virtual INTERFACE {                                              \
    public:                                                                                                  \
        CLASS() : TEMI(CHANNEL) {}                                                                           \
    }
KX_EMI_COMPONENT(TEMIRVcoil, IEMIRVcoil, 0);
KX_EMI_COMPONENT(TEMISVCcoil, IEMISVCcoil, 1);
KX_EMI_COMPONENT(TEMIATip, IEMIATip, 2);
KX_EMI_COMPONENT(TEMIARing, IEMIARing, 3);
KX_EMI_COMPONENT(TEMIRVTip, IEMIRVTip, 4);
KX_EMI_COMPONENT(TEMIRVRing, IEMIRVRing, 5);
KX_EMI_COMPONENT(TEMILVTip, IEMILVTip, 6);
KX_EMI_COMPONENT(TEMILVRing2, IEMILVRing2, 7);
KX_EMI_COMPONENT(TEMILVRing3, IEMILVRing3, 8);
KX_EMI_COMPONENT(TEMILVRing4, IEMILVRing4, 9);
#undef KX_EMI_COMPONENT
