/*
 * Provides a pattern environment whose every setting is a public field, plus one plain trace per
 * location, so patterns can be driven one millisecond at a time. Each trace forwards IECG calls to
 * its own TECGPatternList and sums the active patterns without amplitude factors. The fixture
 * installs a fresh environment and registers the patterns before each test, then clears the
 * environment and frees the factory interfaces afterwards. Tests call Start to begin a pattern and
 * then Run to sample a trace while advancing the shared clock.
 */
#pragma once
// A pattern environment with settable values and fifteen plain traces built on the pattern
// list, for driving patterns millisecond by millisecond without the rest of the model.
#include "ecg/ECGFactory.h"
#include "ecg/PatternEnvironment.h"
#include "ecg/PatternList.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

// A trace without amplitude factors: the sum of its patterns as the pattern list computes it.
class TPlainTrace final : public IECG {
public:
    double GetECGNewValue(TKordavexTime ATime, bool AOnlyWave) override {
        return FList.Sum(ATime, AOnlyWave);
    }
    TECGPatternPtr GetQRSPattern(TKordavexTime AStartTime) override {
        return FList.GetQRSPattern(AStartTime);
    }
    // Matching goes by the pattern's class event, so any active pattern of the same class counts,
    // not only this object.
    TECGPatternPtr IsWaveTypeActive(TKordavexTime AStartTime, const IECGPattern& AECGPattern,
                                    bool AOverlapped) override {
        return FList.IsWaveTypeActive(AStartTime, AECGPattern.GetECGClassEvent(), AOverlapped);
    }
    void FinishPattern(TKordavexTime AStartTime, const IECGPattern& AECGPattern) override {
        FList.FinishPattern(AStartTime, AECGPattern.GetECGClassEvent());
    }
    void StartECG(const TECGPatternPtr& AECGPattern) override { FList.Add(AECGPattern); }
    // Clears every pattern on the trace, whatever the flag says.
    void AbortECG(bool) override { FList.Clear(); }
    void AbortECG(TECGClassEvent AClass) override {
        FList.RemoveIf([AClass](const IECGPattern& P) { return P.GetECGClassEvent() == AClass; });
    }
    // EMI is removed by dropping every pattern of class ceNoise.
    void AbortEmi() override { AbortECG(ceNoise); }
    TECGPatternList FList;
};

class TTestEnvironment final : public IECGPatternEnvironment {
public:
    // Each location gets its own trace, so patterns started on one location never reach another.
    TTestEnvironment() {
        for (auto& T : Traces)
            T = std::make_shared<TPlainTrace>();
    }
    TKordavexTime Now() const override { return Time; }
    TECGPtr GetECG(TECGLocationType ALocation) const override {
        // The location is cast straight to an index, so its value must be below KECGLocationCount.
        return Traces[static_cast<size_t>(ALocation)];
    }
    TDeviceTypeEnum GetDeviceType() const override { return DeviceType; }
    int GetAPaceCrosstalkWidth() const override { return CrosstalkWidth; }
    int GetBBBQRSWidth() const override { return BBBQRSWidth; }
    bool GetBBBQRSReductionByMPP() const override { return ReductionByMPP; }
    TEMIFrequencyEnum GetEMIFrequency() const override { return EMIFrequency; }
    bool GetAffectSurfaceECGTWaves() const override { return AffectSurface; }
    TWaveAmplitudeType GetTWaveAmplitudeType() const override { return TWaveType; }
    int GetLeftPVCAmplitude() const override { return LeftPVC; }
    int GetRightPVCAmplitude() const override { return RightPVC; }
    // All three current-of-injury getters share CoiProgress and always write it, even when their
    // flag is false.
    bool GetAtrialCurrentOfInjury(int& P) const override {
        P = CoiProgress;
        return AtrialCoi;
    }
    bool GetVentricularCurrentOfInjury(int& P) const override {
        P = CoiProgress;
        return VentricularCoi;
    }
    bool GetConductionSystemCurrentOfInjury(int& P) const override {
        P = CoiProgress;
        return ConductionCoi;
    }
    TECGFarfieldSetting GetFarfield() const override { return Farfield; }
    TECGCrossTalkSetting GetAPaceCrossTalkAmplitude() const override { return CrossTalk; }
    int GetPRInterval() const override { return PRInterval; }
    bool GetLBBB() const override { return LBBB; }
    bool GetRBBB() const override { return RBBB; }
    bool VentricularTachyActive() const override { return VTachy; }
    bool TorsadesDePointesFine() const override { return TorsadesFine; }
    bool VentricularFibrillationCoarse() const override { return VFCoarse; }
    // A negative QT (the default, -1) derives the interval from ECGRestingQTInterval. Any QT of 0
    // or more is returned unchanged.
    int GetQTInterval(int ABeat2Beat) const override {
        return QT >= 0 ? QT : ECGRestingQTInterval(ABeat2Beat);
    }
    // The paced interval is 30 ms longer; for example, QT = 400 gives 430.
    int GetPacedQTInterval(int ABeat2Beat) const override { return GetQTInterval(ABeat2Beat) + 30; }
    double GetCSPConductionSystemAmplitude() const override { return CSPAmplitude; }
    TCombinedSubjectPtr GetOnMPPace() const override { return MPPace; }
    const TECGStoredPatternNew* GetUserPattern(int) const override { return UserPattern; }
    double Random() override { return std::generate_canonical<double, 53>(Engine); }
    // Draws from 0 to ARange-1, so RandomInt(3) yields 0, 1 or 2. A range of zero or less returns
    // 0 without drawing.
    int RandomInt(int ARange) override {
        return ARange <= 0 ? 0 : static_cast<int>(std::uniform_int_distribution<int>(0, ARange - 1)(Engine));
    }

    // Returns the concrete trace so tests can reach its pattern list directly.
    TPlainTrace& Trace(TECGLocationType L) { return *Traces[static_cast<size_t>(L)]; }

    std::array<std::shared_ptr<TPlainTrace>, KECGLocationCount> Traces;
    // The clock starts at 1000 and moves only when a test changes Time or calls Run.
    TKordavexTime Time = 1000;
    TDeviceTypeEnum DeviceType = dtStandard;
    int CrosstalkWidth = 80;
    int BBBQRSWidth = 160;
    bool ReductionByMPP = false;
    TEMIFrequencyEnum EMIFrequency = ef50Hz;
    bool AffectSurface = false;
    TWaveAmplitudeType TWaveType = twNormal;
    int LeftPVC = 100;
    int RightPVC = 100;
    bool AtrialCoi = false, VentricularCoi = false, ConductionCoi = false;
    int CoiProgress = 0;
    TECGFarfieldSetting Farfield = efOff;
    TECGCrossTalkSetting CrossTalk = ecOff;
    int PRInterval = 170;
    bool LBBB = false, RBBB = false, VTachy = false, TorsadesFine = false, VFCoarse = true;
    int QT = -1;
    double CSPAmplitude = 1.0;
    TCombinedSubjectPtr MPPace;
    const TECGStoredPatternNew* UserPattern = nullptr;
    // The fixed seed makes every random draw repeat between runs. Since each test builds a new
    // environment, the sequence restarts per test.
    std::mt19937_64 Engine{42};
};

// Installs a fresh test environment and the full pattern table for each test.
class TPatternFixture : public ::testing::Test {
protected:
    // A new environment per test keeps field changes and clock advances from leaking between
    // tests.
    void SetUp() override {
        Env = std::make_shared<TTestEnvironment>();
        SetECGEnvironment(Env);
        RegisterECGPatterns();
    }
    void TearDown() override {
        SetECGEnvironment(nullptr);
        TECGFactory::FreeInterfaces();
    }
    // Forwards to the factory and returns its result. The optional arguments default to zero.
    bool Start(TECGLocationType L, int ANumber, int ADelay = 0, int ATWaveDelay = 0, int ABeat2Beat = 0,
               int APaceOrigin = 0) {
        return TECGFactory::StartECG(L, ANumber, ADelay, ATWaveDelay, ABeat2Beat, APaceOrigin);
    }
    // The trace's values from Now for ACount ms, advancing the clock as the loop would.
    std::vector<double> Run(TECGLocationType L, int ACount) {
        // Reads before advancing, so the first sample comes from the current time. Starting at
        // Time 1000, Run(L, 3) samples 1000, 1001 and 1002 and leaves Time at 1003.
        std::vector<double> V;
        for (int I = 0; I < ACount; ++I) {
            V.push_back(Env->Trace(L).GetECGNewValue(Env->Time, false));
            ++Env->Time;
        }
        return V;
    }
    std::shared_ptr<TTestEnvironment> Env;
};
