#pragma once
// T-wave creators: a triangle plus a parabola between the T-wave delay and the rate-dependent
// QT interval, the ST level carried over from the QRS, amplitude types, and stored T records
// for the S-ICD sensing vectors.
#include "CreatorBase.h"

// Weights and peak position of one T-wave kind, and its S-ICD stored records.
struct TTWaveKind {
    int A1;
    int A2;
    double Factor;
    // Lead of a surface kind (1..3; 0 for the intracardiac kinds).
    int Lead;
    // S-ICD stored record: used with the high-angle type (HighAngleOnly) or always.
    const TECGStoredPatternNew* const* SICDRecord;
    bool HighAngleOnly;
};

class TTWavePatternCreator : public TECGCalculatedPatternCreator {
public:
    TTWavePatternCreator(TKordavexTime AStartTime, int ADelay, int ABeat2Beat, TECGPatternPtr AQRSPattern,
                         bool AChangeAmplitude, const TTWaveKind& AKind);
    TKordavexTime GetStopTime() const override { return FStartTime + FQTInterval; }
    double ECGValue(TKordavexTime ATime) override;

    int GetQTInterval() const { return FQTInterval; }
    int GetTm() const { return FTm; }
    double GetScale() const { return FScale; }
    bool GetHighAngle() const { return FHighAngle; }
    double GetLastQRSValue() const { return FLastQRSValue; }
    bool UsesStoredRecord() const { return FECGPattern != nullptr; }

protected:
    void InitializeLinks() override;
    void SelectPattern() override;
    void Setup() override;
    virtual int ReadQTInterval() { return Env().GetQTInterval(FBeat2Beat); }
    virtual void SetupAmplitude();
    double GetAnalyticValue(TKordavexTime AD) override;
    double GetStoredValue(TKordavexTime AD) override;

    const TTWaveKind& FKind;
    int FA1 = 2;
    int FA2 = 1;
    bool FChangeAmplitude;
    TDeviceTypeEnum FDeviceType = dtStandard;
    TWaveAmplitudeType FAmplitudeType = twNormal;
    double FFactor = 0.667;
    bool FHighAngle = false;
    double FLastQRSValue = 0;
    TECGPatternPtr FQRSPattern;
    TKordavexTime FQRSPatternStopTime = 0;
    int FQTInterval = 0;
    double FScale = 0.009956;
    int FTm = 0;
    int FTransition = 0;
};

// Kinds of the T-wave creators; the surface kinds by lead (index 0 = lead I).
extern const TTWaveKind KTWaveV;
extern const TTWaveKind KTWaveVpaced;
extern const TTWaveKind KTWaveNormal[3];
extern const TTWaveKind KTWaveRSB[3];
extern const TTWaveKind KTWaveLSB[3];
extern const TTWaveKind KTWavelvES[3];
extern const TTWaveKind KTWavervES[3];
extern const TTWaveKind KTWavepaced[3];
extern const TTWaveKind KTWavepacedNarrow[3];

// RV and LV electrogram T wave.
class TTWaveV final : public TTWavePatternCreator {
public:
    TTWaveV(TKordavexTime AStartTime, int ADelay, int ABeat2Beat, TECGPatternPtr AQRSPattern)
        : TTWavePatternCreator(AStartTime, ADelay, ABeat2Beat, std::move(AQRSPattern), true, KTWaveV) {}

protected:
    void SetupAmplitude() override;
};

// Paced RV and LV electrogram T wave with its own shape.
class TTWaveVpaced final : public TTWavePatternCreator {
public:
    TTWaveVpaced(TKordavexTime AStartTime, int ADelay, int ABeat2Beat, TECGPatternPtr AQRSPattern)
        : TTWavePatternCreator(AStartTime, ADelay, ABeat2Beat, std::move(AQRSPattern), true, KTWaveVpaced) {}

protected:
    int ReadQTInterval() override { return Env().GetPacedQTInterval(FBeat2Beat); }
    void SetupAmplitude() override;
    double GetAnalyticValue(TKordavexTime AD) override;
};

// Surface T waves (lead I, II, III forms of every kind).
class TTWaveSurface final : public TTWavePatternCreator {
public:
    using TTWavePatternCreator::TTWavePatternCreator;
};
