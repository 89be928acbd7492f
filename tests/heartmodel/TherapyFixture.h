#pragma once
// The whole heart model with the real rhythm manager, the ECG components, the hardware
// components (chances, drive trains, shock response) and the command manager, driven cycle by
// cycle. The defibrillation thresholds are the real components, set through their commands.
#include "../core/RecordingJournal.h"
#include "RhythmFixture.h"
#include "TriggerFixture.h"
#include "heartmodel/hardware/Registration.h"
#include "interfaces/Chances.h"
#include "interfaces/DefiAction.h"
#include "interfaces/DriveTrain.h"
#include "interfaces/Threshold.h"

#include <algorithm>
#include <string>
#include <vector>

class TTherapyFixture : public TRhythmFixture {
protected:
    void SetUp() override {
        Stored->Records.clear();
        TRhythmFixture::SetUp();
        Journal = std::dynamic_pointer_cast<TRecordingJournal>(TKordavexFactory::GetInterface<IJournal>());
        Defi = TKordavexFactory::GetInterface<IDefiAction>();
        ATP = TKordavexFactory::GetInterface<IATPChances>();
        Induction = TKordavexFactory::GetInterface<IInductionChances>();
        ASSERT_TRUE(Journal && Defi && ATP && Induction);
        std::dynamic_pointer_cast<TECGContainer>(TKordavexFactory::GetInterface<IECGContainer>())
            ->SetRecordObserver(Stored);
    }
    void TearDown() override {
        Defi.reset();
        ATP.reset();
        Induction.reset();
        Journal.reset();
        TRhythmFixture::TearDown();
    }
    void RegisterExtra() override {
        TRhythmFixture::RegisterExtra();
        TKordavexFactory::AddInterface<TRecordingJournal, IJournal>();
        RegisterECGComponents();
        RegisterHardwareComponents();
    }

    void SetInt(const std::string& AName, int32_t AValue) {
        if (auto C = Cmd(AName)) C->SetValue(AValue, false);
    }
    void SetBool(const std::string& AName, bool AValue) {
        if (auto C = Cmd(AName)) C->SetValue(AValue, false);
    }
    void SetArray(const std::string& AName, const TIntArray& AValue) {
        if (auto C = Cmd(AName)) C->SetValue(AValue, false);
    }
    TIntArray Array(const std::string& AName) {
        TIntArray V;
        if (auto C = Cmd(AName)) C->GetValue(V);
        return V;
    }

    // A shock of the connected implant (the virtual one's phases: 6 and 4 ms) at the current time.
    void Shock(float AEnergy, float ADuration1 = 0.006f, float ADuration2 = 0.004f, float AVoltage = 500.0f,
               int AImpedance = 50) {
        Defi->DoDefibrillation(psHardware, AEnergy, AVoltage, dwBiphasic, ADuration1, ADuration2, Now(),
                               AImpedance);
    }
    // Runs until APredicate holds (at most AMs); false when it never did.
    template <class TPredicate> bool RunUntilTrue(int AMs, TPredicate&& APredicate) {
        for (int I = 0; I < AMs; ++I) {
            if (APredicate()) return true;
            Step();
        }
        return APredicate();
    }
    // Journal lines written since the last call (and forgets them).
    std::vector<std::string> NewLines() {
        auto All = Journal->Copy();
        std::vector<std::string> R(All.begin() + std::min(Seen, All.size()), All.end());
        Seen = All.size();
        return R;
    }
    // The lines among ALines that contain AText.
    static std::vector<std::string> Matching(const std::vector<std::string>& ALines,
                                             const std::string& AText) {
        std::vector<std::string> R;
        for (const auto& L : ALines)
            if (L.find(AText) != std::string::npos) R.push_back(L);
        return R;
    }
    bool Has(THeartRhythmType ARhythm) const { return Rhythm->ContainsRhythm(ARhythm); }
    // Lead I in mV at time T.
    double LeadI(TKordavexTime T) const { return Stored->At(T, hcLeadI); }

    std::shared_ptr<TRecordingJournal> Journal;
    std::shared_ptr<IDefiAction> Defi;
    std::shared_ptr<IATPChances> ATP;
    std::shared_ptr<IInductionChances> Induction;
    std::shared_ptr<TStoredRecords> Stored = std::make_shared<TStoredRecords>();
    size_t Seen = 0;
};
