#pragma once
// The ECG container: owns the fifteen traces and, once per simulated millisecond, turns their
// running patterns into one channel record for the display storage and the adapter box.
#include "ECGTraces.h"
#include "core/Factory.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ECG.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/RecordFile.h"

#include <array>
#include <memory>

class TECGContainer final : public TKordavexObject,
                            public virtual IReset,
                            public virtual IECGContainer,
                            public virtual IECGRecordTap {
public:
    TECGContainer();

    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;
    void Reset() override;

    // IECGContainer
    TECGPtr GetECG(TECGLocationType AECGLocationType) const override;
    bool IsQRSActive(TKordavexTime ATime) override;
    void AbortAtrialECG() override;
    void AbortECG(TECGLocationTypes AAECGLocationTyps, TECGClassEvent AECGClassEvent) override;
    void AbortLimbAndChestECG(TECGClassEvent AECGClassEvent) override;
    void AbortECG() override;
    void AbortEmi(int AHWChannel) override;
    void AbortVentricularECG() override;
    void Action() override;
    void Pace(int AEventType, TPaceOriginType APaceOriginType, bool ABipolar) override;

    // IECGRecordTap
    void SetRecordObserver(const TECGRecordObserverPtr& AObserver) override { FRecordObserver = AObserver; }

    // The trace of a channel 0..20 (nullptr for 13..18).
    const std::shared_ptr<TECG>& Trace(int AExtHWChannel) const { return FECGs[size_t(AExtHWChannel)]; }
    // The record of the last Action as the box got it (its Pace part already cleared).
    const TECGNewValues& LastBoxRecord() const { return FECGNewValues; }

private:
    // Most traces rest between beats: their value is 0 without a call.
    bool HasPatterns(int AChannel) const {
        const auto& T = FECGs[size_t(AChannel)];
        return T && T->PatternCount() != 0;
    }
    // One trace value in volts; a failing trace gives 0 and is logged.
    float TraceValue(int AChannel, TKordavexTime ATime);
    void LogTraceError(int AChannel, TKordavexTime ATime, const std::exception& E);

    bool FBipolar = false;
    std::shared_ptr<IDeviceType> FDeviceType;
    std::shared_ptr<IHWAdapter> FHWAdapter;
    TECGNewValues FECGNewValues;
    // What the traces' amplitude factors share during one Action.
    TECGPassValues FPassValues;
    std::array<std::shared_ptr<TECG>, KExtHWChannelCount> FECGs;
    std::shared_ptr<IECGStorage> FECGStorage;
    std::shared_ptr<IRecordFile> FRecordFile;
    TECGRecordObserverPtr FRecordObserver;
    int FRepeat = 0;
    std::shared_ptr<IHeartRhythm> FRhythm;
    std::shared_ptr<ISimState> FSimState;
    int FStartRepeatValue = 1;
};
