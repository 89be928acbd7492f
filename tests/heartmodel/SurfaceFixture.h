#pragma once
// The model as the programs run it: the real rhythm and block managers, the commands and the ECG
// components, driven cycle by cycle. Every record the container stores is kept, so tests read
// the surface leads as the display and the ECG dump see them.
#include "RhythmFixture.h"
#include "TriggerFixture.h"

#include <algorithm>
#include <cmath>

class TSurfaceFixture : public TRhythmFixture {
protected:
    void SetUp() override {
        Records->Records.clear(); // also within a test that restarts the engine
        TRhythmFixture::SetUp();
        Container = std::dynamic_pointer_cast<TECGContainer>(TKordavexFactory::GetInterface<IECGContainer>());
        ASSERT_TRUE(Container);
        Container->SetRecordObserver(Records);
    }
    void TearDown() override {
        Container.reset();
        TRhythmFixture::TearDown();
    }
    void RegisterExtra() override {
        TRhythmFixture::RegisterExtra();
        RegisterECGComponents();
    }

    // Stored channels of the limb leads.
    static constexpr int CLeadI = 12, CLeadII = 11, CLeadIII = 10;
    double At(TKordavexTime T, int AChannel) const { return Records->At(T, AChannel); }
    // The values of a channel over [AFrom, ATo) (mV).
    std::vector<double> Trace(int AChannel, TKordavexTime AFrom, TKordavexTime ATo) const {
        std::vector<double> R;
        for (TKordavexTime T = AFrom; T < ATo; ++T)
            R.push_back(At(T, AChannel));
        return R;
    }
    // Largest absolute value of a channel over [AFrom, ATo) (mV).
    double Peak(int AChannel, TKordavexTime AFrom, TKordavexTime ATo) const {
        double M = 0;
        for (double V : Trace(AChannel, AFrom, ATo))
            M = std::max(M, std::abs(V));
        return M;
    }
    // Largest change from one millisecond to the next over [AFrom, ATo) in any limb lead, with
    // the time it happened; the pace artefact's three milliseconds are left out.
    struct TStep {
        double Size = 0;
        TKordavexTime Time = -1;
        int Channel = -1;
    };
    TStep LargestStep(TKordavexTime AFrom, TKordavexTime ATo) const {
        TStep S;
        for (TKordavexTime T = AFrom + 1; T < ATo; ++T) {
            const TECGNewValues *A = Records->Record(T - 1), *B = Records->Record(T);
            if (!A || !B) continue;
            if (NearPace(T)) continue;
            for (int C : {CLeadI, CLeadII, CLeadIII}) {
                const double D = std::abs(B->WaveData[size_t(C)] - A->WaveData[size_t(C)]) * 1000.0;
                if (D > S.Size) S = {D, T, C};
            }
        }
        return S;
    }
    bool NearPace(TKordavexTime T) const {
        for (TKordavexTime X = T - 3; X <= T; ++X)
            if (auto* R = Records->Record(X); R && R->Pace.Active) return true;
        return false;
    }

    std::shared_ptr<TECGContainer> Container;
    std::shared_ptr<TStoredRecords> Records = std::make_shared<TStoredRecords>();
};
