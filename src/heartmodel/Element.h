#pragma once
// The elements of the heart network and their families: tissue, stimulable tissue, conduction
// system, lead electrodes, demo pacemaker stimulus sources and the re-entry circuit elements.
// The element list creates and owns them; they are not registered in the component registry.
//
// The element events (ECG pattern starts, event messages, pace injection) hook into the
// virtual operations below: BeginOfRefractory, EndOfRefractory, PrematureFired, CheckPremature,
// Propagate, DoAction, UpdatePicture and GetRefractoryPeriod.
#include "Connection.h"
#include "SimTime.h"
#include "core/Factory.h"
#include "interfaces/Auto.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartModel.h"

#include <array>
#include <memory>
#include <vector>

class TElementEvents;
class TTachyConnection;
struct IDriveTrain;

// Delphi-style Round: to the nearest integer, halves to even.
int RoundHalfEven(double AValue);

class TElement : public TKordavexObject, public virtual IReset, public virtual IElement {
public:
    // AOwner outlives the element: the element list owns its elements.
    TElement(IElementList* AOwner, int AIndex, int AInitialRefractoryPeriod, int APictureIndex);
    ~TElement() override;

    // IFactoryManaged, driven by the element list; each drives its outgoing connections.
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;
    // Forgets the incoming connections (their busy counts point here); safe to call twice.
    void DetachIncoming();

    // Virtual operations of the element kinds. A kind whose CheckPremature does more than the
    // base tells its own due time in OwnDue, or the element list skips it while it has nothing
    // to do.
    virtual void CheckPremature();
    virtual void BeginOfRefractory();
    virtual void EndOfRefractory();
    virtual void PrematureFired();
    void AddPrematures(int ACount);
    virtual void UpdatePicture();
    virtual void DrawPart(THeartColor AColor);
    virtual void Propagate(int AInitiator);

    // IElement
    bool DoAuto() override;
    int GetAdjustedRefractoryPeriod() override;
    bool GetAuto() const override { return FAuto; }
    int GetRefractoryPeriod() override { return FRefractoryPeriod; }
    void CreateConnectionList() override;
    void DoAction(int AInitiator) override;
    void QueryAction() override;
    void SetDeviceType(TDeviceTypeEnum) override {}
    void SetRefractory(bool AValue) override;
    void SetRefractoryPeriod(int AValue) override { FRefractoryPeriod = AValue; }
    void StartPMT() override {}

    std::shared_ptr<IAuto> GetAutoElement() const override { return FAutoElement; }
    void SetAutoElement(const std::shared_ptr<IAuto>& AValue) override { FAutoElement = AValue; }
    TBeginOfRefractoryEvent GetBeginOfRefractoryEvent() const override { return FBeginOfRefractoryEvent; }
    void SetBeginOfRefractoryEvent(TBeginOfRefractoryEvent AValue) override {
        FBeginOfRefractoryEvent = std::move(AValue);
    }
    TKordavexTime GetBeginOfRefractoryPeriod() const override { return FBeginOfRefractoryPeriod; }
    TKordavexTime GetEndOfRefractoryPeriod() const override { return FEndOfRefractoryPeriod; }
    std::shared_ptr<IConnection> GetConnection(int AIdx) const override;
    int GetConnectionCount() const override { return int(FConnectionList.size()); }
    std::shared_ptr<IConnection> GetConnectionTo(int ANeighbourElementNo) const override;
    bool GetBlockTo(int ANeighbourElementNo) const override;
    void SetBlockTo(int ANeighbourElementNo, bool AValue) override;
    int GetLineDelayTo(int ANeighbourElementNo) const override;
    void SetLineDelayTo(int ANeighbourElementNo, int AValue) override;
    bool GetContinuousPrematures() const override { return FFirePrematuresContinuously; }
    void SetContinuousPrematures(bool AValue) override {
        FFirePrematuresContinuously = AValue;
        Wake();
    }
    int GetInitialRefractoryPeriod() const override { return FInitialRefractoryPeriod; }
    double GetlimitRate() override;
    bool GetRefractory() const override { return FRefractory; }
    void SetAction(const std::shared_ptr<IConnection>& ALeitung) override;
    void DefiAction() override;
    void CoupledPrematureContraction(int ACount) override;
    void ImmediatePrematureContraction(int ACount) override;

    int GetIndex() const override { return FIndex; }
    int GetBeatToBeat() const override { return int(FBeginOfRefractoryPeriod - FBeginOfRefractoryPeriod2); }
    const TActionPath& GetActionPath() const override { return FActionPath; }
    int GetInitiator() const override { return FInitiator; }
    int GetPictureIndex() const override { return FPictureIndex; }
    TKordavexTime GetEndOfPreviousRefractoryPeriod() const override { return FEndOfRefractoryPeriod2; }
    int GetNumberOfPrematures() const override { return FNumberOfPrematures; }

    // IReset
    void Reset() override;

    // The list's element events (ECG patterns, messages); set once by the element list.
    void SetEvents(TElementEvents* AEvents) { FEvents = AEvents; }

    // The element list visits an element in one of two ways. From its due time on, QueryAction:
    // before it, QueryAction would change nothing but the waves of a busy re-entry circuit
    // coming in, so while the circuit flag is set only those move (MoveCircuits). The due time
    // is never later than the element's next action of its own.
    bool MayAct(TKordavexTime ANow) const { return ANow >= *FDue; }
    bool CircuitsMayMove() const { return *FCircuitWake; }
    // The due time from the element's state after a visit: the end of its refractory period,
    // the next arrival on an incoming connection, its own clock (OwnDue), or every cycle while
    // a premature beat is pending or waiting to be forgotten.
    TKordavexTime NextDue() const;
    // After a visit: the due time and the circuit flag from the state the visit left.
    void Reschedule() {
        *FDue = NextDue();
        *FCircuitWake = AnyCircuitBusy();
    }
    // The part of QueryAction that is left before the due time: the incoming circuits' waves
    // move, in the order of the incoming connections, and one that arrives excites the element.
    void MoveCircuits();
    // Keeps the due time and the circuit flag in these slots from now on (the element list keeps
    // them side by side). Before the incoming connections are made: they use the slots they
    // were given.
    void SetDueSlots(TKordavexTime* ADue, bool* ACircuitWake) {
        *ADue = *FDue;
        *ACircuitWake = *FCircuitWake;
        FDue = ADue;
        FCircuitWake = ACircuitWake;
    }

    // The outgoing connection to that element as its class (the first one), or null.
    TBaseConnection* ConnectionTo(int ANeighbourElementNo) const;
    // The outgoing connections in creation order.
    const std::vector<std::shared_ptr<TBaseConnection>>& OutgoingConnections() const {
        return FConnectionList;
    }

protected:
    // Appends an outgoing connection of that kind and registers it with its target.
    void AddConnection(const TGUID& AKind, int ATarget, int ADelay, bool ABlocked);
    // Called in SetRefractory right after the element became refractory and its end was set
    // (also after a shock), before BeginOfRefractory.
    virtual void RefractoryStarted() {}
    TKordavexTime Now() const { return FTime.Now(); }
    // The kind's own next time to act in CheckPremature (a clock it watches), or never.
    virtual TKordavexTime OwnDue() const { return CDueNever; }
    // Something changed from outside a visit: due at once (the next visit sets the real time).
    void Wake() { *FDue = CDueNow; }
    bool AnyCircuitBusy() const;

    TActionPath FActionPath;
    IElementList* FElementList;
    std::vector<TBaseConnection*> FActionList; // incoming; owned by their owner elements
    bool FAuto = false;
    std::shared_ptr<IAuto> FAutoElement;
    bool FDefi = false;
    std::shared_ptr<ISimState> FSimState;
    TSimTime FTime;
    TKordavexTime FEndOfRefractoryPeriod = 0;
    TKordavexTime FEndOfRefractoryPeriod2 = 0;
    int FIndex;
    int FInitialRefractoryPeriod;
    int FInitiator = 0;
    std::vector<std::shared_ptr<TBaseConnection>> FConnectionList; // outgoing, in creation order
    int FPictureIndex;
    bool FRefractory = false;
    int FRefractoryPeriod;
    TKordavexTime FBeginOfRefractoryPeriod = 0;
    TKordavexTime FBeginOfRefractoryPeriod2 = -200;
    int FNumberOfPrematures = 0;
    bool FWaitRefractoyForPremature = false;
    bool FFirePrematuresContinuously = false;
    TBeginOfRefractoryEvent FBeginOfRefractoryEvent;
    TElementEvents* FEvents = nullptr;
    // The due time and the circuit flag: the element's own until the element list gives it
    // slots of its list.
    TKordavexTime FOwnDueSlot = CDueNow;
    TKordavexTime* FDue = &FOwnDueSlot;
    bool FOwnCircuitWakeSlot = false;
    bool* FCircuitWake = &FOwnCircuitWakeSlot;
    // The incoming re-entry circuit connections, in the order of FActionList.
    std::vector<TTachyConnection*> FCircuitsIn;

private:
    // One immutable message per colour, made once: drawing allocates nothing.
    std::array<TMessagePtr, 6> FDrawPartMessages;
};

// Myocardium and atrial tissue: tracks the vulnerable phase after each excitation.
class TTissueElement : public TElement {
public:
    using TElement::TElement;
    TKordavexTime GetEndOfVulnerablePhase() const { return FEndOfVulnerablePhase; }

protected:
    void RefractoryStarted() override;
    TKordavexTime FEndOfVulnerablePhase = 0;
};

// Tissue where a lead can capture.
class TStimTissueElement : public TTissueElement {
public:
    using TTissueElement::TTissueElement;
    // The current excitation came from this element's lead electrode.
    virtual bool PacedByElectrode() const { return false; }
    // The drive train that counts this tissue's paces, or null.
    virtual IDriveTrain* DriveTrain() const { return nullptr; }
    void DoAction(int AInitiator) override;
    void UpdatePicture() override;
};

// Conduction-system tissue.
class TConnectionElement : public TElement {
public:
    using TElement::TElement;
};

// A lead electrode: refractory period never rate-adjusted; its pace latency is the delay of its
// connection into the tissue. It passes on every excitation, also while refractory, receives the
// paces of the adapter box and of the demo pacemaker and reports them to the ECG container.
class TElectrodeElement : public TElement, public virtual IElectrodeElement {
public:
    using TElement::TElement;
    int GetAdjustedRefractoryPeriod() override { return GetRefractoryPeriod(); }
    int GetPaceLatency() const override;
    void SetPaceLatency(int AValue) override;

    // The demo pacemaker stimulus element that belongs to the electrode, or 0.
    virtual int GetPaceMakerElement() const { return 0; }
    // The pacing channel the electrode reports to the ECG container: 1 atrial, 2 right
    // ventricular, 3 left ventricular, 10 conduction system, 0 none.
    virtual int GetEventType() const { return 0; }

    void DoAction(int AInitiator) override;
    void SetRefractory(bool AValue) override;
    void UpdatePicture() override;
    void InjectHWPace(int AOrigin, int ADestination, bool AEffective, bool ABipolar) override;
    void InjectHWPace(int, int, bool, bool, bool) override {}
    // Multipoint pacing belongs to the left ventricular lead alone.
    void InjectHWPace(int, int, bool, int, bool, bool) override {}

    bool GetAktionWhileRefractory() const { return FAktionWhileRefractory; }
    int GetOrigin1() const { return FOrigin1; }
    int GetOrigin2() const { return FOrigin2; }

protected:
    // The tissue element whose connection carries the pace latency (0: none).
    virtual int PaceLatencyTarget() const { return 0; }
    // After a pace of the demo pacemaker (AInitiator 29 or 30) or of the box (AInitiator -1).
    virtual void AfterPace(int) {}
    // Whether a box pace shows as a pace on the ECG.
    virtual bool ReportsHardwarePace() const { return true; }

    bool FAktionWhileRefractory = false;
    int FOrigin1 = 0;
    int FOrigin2 = 0;
    // The last refractory period was a shock's: drawn as stimulated.
    bool FShocked = false;
};

// A stimulus source of the demo pacemaker: refractory period never rate-adjusted; an excitation
// arriving while it is refractory still restarts its centre.
class TPaceMakerElement : public TElement {
public:
    using TElement::TElement;
    int GetAdjustedRefractoryPeriod() override { return GetRefractoryPeriod(); }
    void DoAction(int AInitiator) override;
};

// Base of the two re-entry circuit elements.
class TiATPElement : public TTissueElement {
public:
    using TTissueElement::TTissueElement;
};
