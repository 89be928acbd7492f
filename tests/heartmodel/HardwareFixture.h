#pragma once
// The engine with the ECG container, the amplitude and interference components and the
// command manager: commands set the components as a trainer would, and the channel records
// show what the electrodes sense.
#include "TriggerFixture.h"
#include "commands/Registration.h"
#include "heartmodel/hardware/Registration.h"
#include "interfaces/Commands.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

class THardwareFixture : public TTriggerFixture {
protected:
    void SetUp() override {
        TTriggerFixture::SetUp();
        Manager = TKordavexFactory::GetInterface<ICommandManager>();
        ASSERT_TRUE(Manager);
    }
    void TearDown() override {
        Manager.reset();
        TTriggerFixture::TearDown();
    }
    bool WithHardware() const override { return true; }
    void RegisterExtra() override {
        // The real demo pacemaker in place of the trigger tests' stand-in.
        RegisterHardwareComponents();
        TTriggerFixture::RegisterExtra();
        RegisterCommandsComponents();
    }
    TKordavexCommandPtr Cmd(const std::string& AName) {
        auto ByName = Manager->GetCommandByDescription(AName, ckNormal);
        EXPECT_TRUE(ByName) << AName;
        return ByName ? Manager->GetCommandByIdx(ByName->GetCmdIdx(), ckNormal, false) : nullptr;
    }
    void Set(const std::string& AName, int32_t AValue) {
        if (auto C = Cmd(AName)) C->SetValue(AValue, false);
    }
    int32_t Get(const std::string& AName) {
        int32_t V = -1;
        if (auto C = Cmd(AName)) C->GetValue(V);
        return V;
    }
    // Magnitude of the AHertz component of a channel over [AFrom, AFrom + AMs) (mV, one-sided
    // amplitude of a sine of that frequency).
    double Spectrum(int AChannel, TKordavexTime AFrom, int AMs, double AHertz) const {
        std::complex<double> S;
        for (int I = 0; I < AMs; ++I) {
            const double Phase = -2.0 * std::numbers::pi * AHertz * I / 1000.0;
            S += At(AFrom + I, AChannel) * std::polar(1.0, Phase);
        }
        return 2.0 * std::abs(S) / AMs;
    }

    std::shared_ptr<ICommandManager> Manager;
};
