#pragma once
// The objects of the demo pacemaker's running modes: each opens the element network and the
// demo centres for its mode on Start and closes them again on Stop. The owner creates one per
// mode change, starts it, and stops it before it drops it.
#include "interfaces/Auto.h"
#include "interfaces/ElementList.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/PaceMaker.h"

#include <memory>
#include <string>

class TPaceMaker;

class TPaceMakerType {
public:
    explicit TPaceMakerType(TPaceMaker& AOwner);
    virtual ~TPaceMakerType() = default;
    TPaceMakerType(const TPaceMakerType&) = delete;
    TPaceMakerType& operator=(const TPaceMakerType&) = delete;

    // The label shown as the pacemaker description.
    virtual std::string GetDescription() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;

    // The type object of a mode; none for pmOff.
    static std::unique_ptr<TPaceMakerType> Create(TPacemakerMode AMode, TPaceMaker& AOwner);

protected:
    TPaceMaker& FOwner;
    std::shared_ptr<IElementList> FElementList;
    std::shared_ptr<IAutoList> FAutoList;
    std::shared_ptr<IKordavexDevice> FKordavexDevice;
    // The same objects as the two lists; empty when the list is missing.
    std::shared_ptr<IElementListPacemaker> FElementPacemaker;
    std::shared_ptr<IAutoListPacemaker> FAutoPacemaker;
};

// The real device on the adapter box paces; nothing in the model changes.
class TExtern final : public TPaceMakerType {
public:
    using TPaceMakerType::TPaceMakerType;
    std::string GetDescription() const override { return "Inter"; }
    void Start() override {}
    void Stop() override {}
};

// How one demo mode starts the demo centres and which element program it runs.
struct TDemoModeSetup {
    const char* Label;
    bool AtrialCentre, VentricularCentre;
    // Fixed rate: the hysteresis rate is the stimulation rate and the high rate limit applies.
    bool FixedRate;
    void (IElementListPacemaker::*Program)();
    void (IElementListPacemaker::*ProgramAV)(int);
    // The 50 Hz bursts start and stop their centre on their own.
    void (IAutoListPacemaker::*BurstStart)() = nullptr;
    void (IAutoListPacemaker::*BurstStop)() = nullptr;
};

class TDemoPaceMaker : public TPaceMakerType {
public:
    TDemoPaceMaker(TPaceMaker& AOwner, const TDemoModeSetup& ASetup)
        : TPaceMakerType(AOwner), FSetup(ASetup) {}
    std::string GetDescription() const override { return FSetup.Label; }
    void Start() override;
    void Stop() override;

private:
    const TDemoModeSetup& FSetup;
};

#define KX_DEMO_PM_CLASS(CLASS)                                                                              \
    class CLASS final : public TDemoPaceMaker {                                                              \
    public:                                                                                                  \
        explicit CLASS(TPaceMaker& AOwner);                                                                  \
    }
KX_DEMO_PM_CLASS(TA00Demo);
KX_DEMO_PM_CLASS(TAAIDemo);
KX_DEMO_PM_CLASS(TV00Demo);
KX_DEMO_PM_CLASS(TVVIDemo);
KX_DEMO_PM_CLASS(TD00Demo);
KX_DEMO_PM_CLASS(TDDIDemo);
KX_DEMO_PM_CLASS(TVDDDemo);
KX_DEMO_PM_CLASS(TDDDDemo);
KX_DEMO_PM_CLASS(TDDD0VDemo);
// The 50 Hz bursts: a stimulus every 20 ms in the atrium or the ventricles until stopped.
KX_DEMO_PM_CLASS(THz50A);
KX_DEMO_PM_CLASS(THz50V);
#undef KX_DEMO_PM_CLASS
