/*
 * Declares the ECG settings component: its limits as constants, inline getters and setters, and a
 * current-of-injury record for atrial, ventricular and conduction-system injury. Most setters
 * store directly or clamp in the source file. The current-of-injury setters go through Switch, and
 * Action advances them from simulation time. The links to heart block and simulation state are
 * optional: without them the BBB width and the time fall back to plain values.
 */
#pragma once
// The user-adjustable ECG parameters: T-wave amplitude, crosstalk width, bundle branch block QRS
// width, PVC amplitudes, mains frequency and the three currents of injury that fade over 300 s.
#include "core/Factory.h"
#include "interfaces/ECG.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/HeartModel.h"

#include <memory>

class TECGSettings final : public TKordavexObject, public virtual IReset, public virtual IECGSettings {
public:
    // Lower bound for the crosstalk width; SetAPaceCrosstalkWidth clamps to 5..102.
    static constexpr int KAPaceCrosstalkWidthMin = 5;
    // The sample count of the crosstalk record.
    static constexpr int KAPaceCrosstalkWidthMax = 102;
    // Starting value and clamp range 80..220 of the BBB QRS width.
    static constexpr int KBBBQRSWidthInit = 160;
    static constexpr int KBBBQRSWidthMin = 80;
    static constexpr int KBBBQRSWidthMax = 220;
    // Width reported while no bundle branch block is set.
    static constexpr int KBBBQRSWidthNoBlock = 180;
    // PVC amplitudes on both sides start at 100 and are clamped to 50..300.
    static constexpr int KPVCAmplitudeInit = 100;
    static constexpr int KPVCAmplitudeMin = 50;
    static constexpr int KPVCAmplitudeMax = 300;
    // A current of injury loses one percent every 3 s.
    static constexpr int KCurrentOfInjuryMsPerPercent = 3000;

    TECGSettings();

    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;
    void Reset() override;

    TWaveAmplitudeType GetTWaveAmplitudeType() const override { return FTWaveAmplitudeType; }
    // Matches the value Reset restores.
    TWaveAmplitudeType GetTWaveAmplitudeTypeInit() const override { return twNormal; }
    int GetTWaveAmplitudeTypeIntValue() const override { return int(FTWaveAmplitudeType); }
    int GetAPaceCrosstalkWidth() const override { return FAPaceCrosstalkWidth; }
    int GetAPaceCrosstalkWidthMax() const override { return KAPaceCrosstalkWidthMax; }
    int GetAPaceCrosstalkWidthMin() const override { return KAPaceCrosstalkWidthMin; }
    bool GetBBBQRSReductionByMPP() const override { return FBBBQRSReductionByMPP; }
    int GetBBBQRSWidth() const override;
    int GetBBBQRSWidthInit() const override { return KBBBQRSWidthInit; }
    int GetBBBQRSWidthMax() const override { return KBBBQRSWidthMax; }
    int GetBBBQRSWidthMin() const override { return KBBBQRSWidthMin; }
    // Reset leaves the mains frequency and the T-wave switch below untouched.
    TEMIFrequencyEnum GetEMIFrequency() const override { return FEmiFrequency; }
    bool GetAffectSurfaceECGTWaves() const override { return FAffectSurfaceECGTWaves; }
    bool GetAtrialCurrentOfInjury() const override { return FAtrial.Active; }
    // Progress is 0 while inactive and 0..99 while active.
    int GetAtrialCurrentOfInjuryProgress() const override { return FAtrial.Progress; }
    bool GetVentricularCurrentOfInjury() const override { return FVentricular.Active; }
    int GetVentricularCurrentOfInjuryProgress() const override { return FVentricular.Progress; }
    bool GetConductionSystemCurrentOfInjury() const override { return FConductionSystem.Active; }
    int GetConductionSystemCurrentOfInjuryProgress() const override { return FConductionSystem.Progress; }
    int GetLeftPVCAmplitude() const override { return FLeftPVCAmplitude; }
    int GetLeftPVCAmplitudeInit() const override { return KPVCAmplitudeInit; }
    int GetLeftPVCAmplitudeMax() const override { return KPVCAmplitudeMax; }
    int GetLeftPVCAmplitudeMin() const override { return KPVCAmplitudeMin; }
    // Observers receive nkBBBQRSWidth notices from SetBBBQRSWidth with the clamped width.
    TCombinedSubjectPtr GetOnSettingsChanged() const override { return FOnSettingsChanged; }
    int GetRightPVCAmplitude() const override { return FRightPVCAmplitude; }
    int GetRightPVCAmplitudeInit() const override { return KPVCAmplitudeInit; }
    int GetRightPVCAmplitudeMax() const override { return KPVCAmplitudeMax; }
    int GetRightPVCAmplitudeMin() const override { return KPVCAmplitudeMin; }
    void ResetBBBQRSReductionByMPP() override { FBBBQRSReductionByMPP = false; }
    void SetTWaveAmplitudeType(TWaveAmplitudeType AValue) override;
    void SetTWaveAmplitudeTypeIntValue(int AValue) override;
    void SetAPaceCrosstalkWidth(int AValue) override;
    void SetBBBQRSReductionByMPP(bool AValue) override { FBBBQRSReductionByMPP = AValue; }
    void SetBBBQRSWidth(int AValue) override;
    void SetEMIFrequency(TEMIFrequencyEnum AValue) override { FEmiFrequency = AValue; }
    void SetAffectSurfaceECGTWaves(bool AValue) override { FAffectSurfaceECGTWaves = AValue; }
    // Switching on an already active current does not restart it.
    void SetAtrialCurrentOfInjury(bool AValue) override { Switch(FAtrial, AValue); }
    void SetVentricularCurrentOfInjury(bool AValue) override { Switch(FVentricular, AValue); }
    void SetConductionSystemCurrentOfInjury(bool AValue) override { Switch(FConductionSystem, AValue); }
    void SetLeftPVCAmplitude(int AValue) override;
    void SetRightPVCAmplitude(int AValue) override;
    // Each call recomputes progress from the start time, so calls spaced irregularly do not slow
    // the fade.
    void Action() override;

private:
    // One fading injury; StartTime is set only when it switches on.
    struct TCurrentOfInjury {
        bool Active = false;
        TKordavexTime StartTime = 0;
        int Progress = 0; // percent
    };
    void Switch(TCurrentOfInjury& ACurrent, bool AValue);
    void Advance(TCurrentOfInjury& ACurrent, TKordavexTime ANow);
    // Without a simulation state time reads 0, so a current switched on then starts at 0.
    TKordavexTime Now() const { return FSimState ? FSimState->GetSimulationTime() : 0; }

    bool FAffectSurfaceECGTWaves = false;
    // Equals the value Reset restores.
    int FAPaceCrosstalkWidth = 80;
    TCurrentOfInjury FAtrial;
    bool FBBBQRSReductionByMPP = false;
    int FBBBQRSWidth = KBBBQRSWidthInit;
    std::shared_ptr<IHeartBlock> FBlock;
    TCurrentOfInjury FConductionSystem;
    TEMIFrequencyEnum FEmiFrequency = ef50Hz;
    int FLeftPVCAmplitude = KPVCAmplitudeInit;
    // Created in the constructor and shared through GetOnSettingsChanged.
    TCombinedSubjectPtr FOnSettingsChanged;
    int FRightPVCAmplitude = KPVCAmplitudeInit;
    std::shared_ptr<ISimState> FSimState;
    TWaveAmplitudeType FTWaveAmplitudeType = twNormal;
    TCurrentOfInjury FVentricular;
};
