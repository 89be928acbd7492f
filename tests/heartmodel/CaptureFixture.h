#pragma once
// The engine with the real block manager, the commands and the lead-related components
// (device type, thresholds, pulse widths, impedances, amplitudes): commands set them as a
// trainer would.
#include "RhythmFixture.h"
#include "heartmodel/hardware/DeviceType.h"
#include "heartmodel/hardware/Registration.h"

class TCaptureFixture : public TRhythmFixture {
protected:
    void RegisterExtra() override {
        TRhythmFixture::RegisterExtra();
        RegisterHardwareComponents();
    }
    TDeviceType& Device() const {
        return dynamic_cast<TDeviceType&>(*TKordavexFactory::GetInterface<IDeviceType>());
    }
    void SetInt(const std::string& AName, int32_t AValue) {
        if (auto C = Cmd(AName)) C->SetValue(AValue, false);
    }
    void SetBool(const std::string& AName, bool AValue) {
        if (auto C = Cmd(AName)) C->SetValue(AValue, false);
    }
    void SetFloat(const std::string& AName, double AValue) {
        if (auto C = Cmd(AName)) C->SetValue(AValue, false);
    }
    double FloatValue(const std::string& AName) {
        double V = 0;
        if (auto C = Cmd(AName)) C->GetValue(V);
        return V;
    }
    // The command's range as it offers it.
    std::pair<int32_t, int32_t> IntRange(const std::string& AName) {
        int32_t Lo = 0, Hi = 0;
        if (auto C = Cmd(AName)) {
            C->GetMin(Lo);
            C->GetMax(Hi);
        }
        return {Lo, Hi};
    }
};
