#pragma once
// What the pattern library reads from the rest of the model when a pattern is created, started
// or evaluated: the clock, the traces, the device type, the ECG settings, and a few heart-model
// values. The registry environment reads each value through the component registry when the
// component is there and gives the initial value of the model otherwise; tests install their
// own environment. Heart loop thread only.
#include "../interfaces/Amplitude.h"
#include "../interfaces/DeviceType.h"
#include "../interfaces/ECG.h"
#include "../interfaces/ElementList.h"
#include "../interfaces/Exercise.h"
#include "../interfaces/HeartModel.h"
#include "../interfaces/HeartRhythm.h"

#include <memory>

// Ordinals of the heart model's enumerations as the patterns use them.
enum TECGFarfieldSetting { efOff, efSmall, efLarge };            // far-field setting
enum TECGCrossTalkSetting { ecOff, ecSmall, ecMedium, ecLarge }; // atrial-pace crosstalk

class IECGPatternEnvironment {
public:
    virtual ~IECGPatternEnvironment() = default;

    virtual TKordavexTime Now() const = 0;
    virtual TECGPtr GetECG(TECGLocationType ALocation) const = 0;
    virtual TDeviceTypeEnum GetDeviceType() const = 0;

    // ECG settings.
    virtual int GetAPaceCrosstalkWidth() const = 0;
    virtual int GetBBBQRSWidth() const = 0;
    virtual bool GetBBBQRSReductionByMPP() const = 0;
    virtual TEMIFrequencyEnum GetEMIFrequency() const = 0;
    virtual bool GetAffectSurfaceECGTWaves() const = 0;
    virtual TWaveAmplitudeType GetTWaveAmplitudeType() const = 0;
    virtual int GetLeftPVCAmplitude() const = 0;  // percent
    virtual int GetRightPVCAmplitude() const = 0; // percent
    virtual bool GetAtrialCurrentOfInjury(int& AProgress) const = 0;
    virtual bool GetVentricularCurrentOfInjury(int& AProgress) const = 0;
    virtual bool GetConductionSystemCurrentOfInjury(int& AProgress) const = 0;

    // Heart model.
    virtual TECGFarfieldSetting GetFarfield() const = 0;
    virtual TECGCrossTalkSetting GetAPaceCrossTalkAmplitude() const = 0;
    virtual int GetPRInterval() const = 0;
    virtual bool GetLBBB() const = 0;
    virtual bool GetRBBB() const = 0;
    // The rhythms contain a left or right ventricular tachycardia.
    virtual bool VentricularTachyActive() const = 0;
    virtual bool TorsadesDePointesFine() const = 0;
    virtual bool VentricularFibrillationCoarse() const = 0;
    virtual int GetQTInterval(int ABeat2Beat) const = 0;
    virtual int GetPacedQTInterval(int ABeat2Beat) const = 0;
    virtual double GetCSPConductionSystemAmplitude() const = 0; // mV
    // Subject of the multipoint-pace messages (nkMPPace); may be empty.
    virtual TCombinedSubjectPtr GetOnMPPace() const = 0;
    // A user waveform for a pattern number (nullptr when none is loaded).
    virtual const TECGStoredPatternNew* GetUserPattern(int APatternIdx) const = 0;

    // The process-wide random source: uniform in [0, 1) and uniform in 0..ARange-1.
    virtual double Random() = 0;
    virtual int RandomInt(int ARange) = 0;
};

// Rate-dependent QT without exercise: 390 ms at 1000 ms, square-root law, capped at 3000 ms.
int ECGRestingQTInterval(int ABeat2Beat);

// The environment built on the component registry.
class TECGRegistryEnvironment : public IECGPatternEnvironment {
public:
    // Takes the links once the registry has made them; without this every call looks up.
    void InitializeLinks();
    void FinalizeLinks();

    TKordavexTime Now() const override;
    TECGPtr GetECG(TECGLocationType ALocation) const override;
    TDeviceTypeEnum GetDeviceType() const override;
    int GetAPaceCrosstalkWidth() const override;
    int GetBBBQRSWidth() const override;
    bool GetBBBQRSReductionByMPP() const override;
    TEMIFrequencyEnum GetEMIFrequency() const override;
    bool GetAffectSurfaceECGTWaves() const override;
    TWaveAmplitudeType GetTWaveAmplitudeType() const override;
    int GetLeftPVCAmplitude() const override;
    int GetRightPVCAmplitude() const override;
    bool GetAtrialCurrentOfInjury(int& AProgress) const override;
    bool GetVentricularCurrentOfInjury(int& AProgress) const override;
    bool GetConductionSystemCurrentOfInjury(int& AProgress) const override;
    TECGFarfieldSetting GetFarfield() const override;
    TECGCrossTalkSetting GetAPaceCrossTalkAmplitude() const override;
    int GetPRInterval() const override;
    bool GetLBBB() const override;
    bool GetRBBB() const override;
    bool VentricularTachyActive() const override;
    bool TorsadesDePointesFine() const override { return false; }
    bool VentricularFibrillationCoarse() const override { return true; }
    int GetQTInterval(int ABeat2Beat) const override;
    int GetPacedQTInterval(int ABeat2Beat) const override;
    double GetCSPConductionSystemAmplitude() const override;
    TCombinedSubjectPtr GetOnMPPace() const override;
    const TECGStoredPatternNew* GetUserPattern(int APatternIdx) const override;
    double Random() override;
    int RandomInt(int ARange) override;

private:
    // The linked component, or a registry look-up while not linked; empty when not registered.
    template <class I> std::shared_ptr<I> Link(const std::shared_ptr<I>& ALinked) const;
    std::shared_ptr<ISimState> Sim() const { return Link(FSimState); }
    std::shared_ptr<IECGSettings> Settings() const { return Link(FSettings); }
    std::shared_ptr<IECGContainer> Container() const { return Link(FContainer); }
    std::shared_ptr<ISimState> FSimState;
    std::shared_ptr<IECGSettings> FSettings;
    std::shared_ptr<IECGContainer> FContainer;
    std::shared_ptr<IPatternManager> FPatternManager;
    std::shared_ptr<IDeviceType> FDeviceTypeLink;
    std::shared_ptr<IElementList> FElementList;
    std::shared_ptr<IElementListSettings> FElementListSettings;
    std::shared_ptr<IExercise> FExercise;
    std::shared_ptr<ICSPConductionSystemAmplitude> FCSPConductionSystem;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    bool FLinked = false;
};

// The environment in use (the registry environment unless one was installed).
IECGPatternEnvironment& ECGEnvironment();
TECGRegistryEnvironment& ECGRegistryEnvironment();
// Installs AEnvironment (nullptr: back to the registry environment). Not thread-safe: set it
// before the heart loop runs.
void SetECGEnvironment(std::shared_ptr<IECGPatternEnvironment> AEnvironment);
