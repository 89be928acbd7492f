#pragma once
// The 39 elements of the heart network (1..34, 38..42), each with its class, refractory period,
// picture part and outgoing connections.
#include "Element.h"
#include "ElementEvents.h"
#include "NetworkTable.h"

#include <iterator>
#include <utility>

// The element numbers that exist, in number order.
inline constexpr int CElementNumbers[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                          14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                          27, 28, 29, 30, 31, 32, 33, 34, 38, 39, 40, 41, 42};
inline constexpr int CElementCount = int(std::size(CElementNumbers));
inline constexpr int CMaxElementNumber = 42;

// Makes the element with that number (of its own class), or null for a number that does not exist.
std::shared_ptr<TElement> CreateNetworkElement(IElementList* AOwner, int AIndex);

// Elements with behaviour of their own. The element events (ECG patterns, messages) are in
// NetworkElementEvents.cpp.

// Sinus node: the surface P wave of its own beats.
class TTissueElement1 final : public TTissueElement {
public:
    using TTissueElement::TTissueElement;
    void BeginOfRefractory() override;
};

// Right atrium: the atrial event and electrogram, the early recurrence of atrial fibrillation
// and the silence event after 5 s without a beat.
class TAStimTissueElement2 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 27; }
    IDriveTrain* DriveTrain() const override;
    void BeginOfRefractory() override;
    void CheckPremature() override;
    void PrematureFired() override;
    const TEarlyRecurrence& GetERAF() const { return FERAF; }

protected:
    // The early recurrence's next look and the silence event.
    TKordavexTime OwnDue() const override;

private:
    TEarlyRecurrence FERAF{hrAtrialFibrillation};
    TKordavexTime FTimeToSendNextAtriumRate = 5000;
};

// Low right atrium: the retrograde P wave.
class TTissueElement3 final : public TTissueElement {
public:
    using TTissueElement::TTissueElement;
    void BeginOfRefractory() override;
    void Propagate(int AInitiator) override;
};

// Left atrium: retrograde P waves and the atrial tachyarrhythmias' waves.
class TTissueElement5 final : public TTissueElement {
public:
    using TTissueElement::TTissueElement;
    void BeginOfRefractory() override;
};

// Upper AV node: during atrial flutter the left atrial circuit does not reach the AV node.
class TConnectionElement6 final : public TConnectionElement {
public:
    using TConnectionElement::TConnectionElement;
    void DoAction(int AInitiator) override;
};

// AV node: after a ventricular pace without retrograde conduction, a refractory period that
// follows the pacing rate.
class TConnectionElement7 final : public TConnectionElement {
public:
    using TConnectionElement::TConnectionElement;
    int GetRefractoryPeriod() override;
};

// Conduction-system element 8 (His bundle): its refractory period is the block rate.
class TConnectionElement8 final : public TConnectionElement {
public:
    using TConnectionElement::TConnectionElement;
    void SetRefractoryPeriod(int AValue) override;
};

// Right bundle element 12: a pacemaker-mediated tachycardia blocks 12 to 11 for one beat.
class TConnectionElement12 final : public TConnectionElement {
public:
    using TConnectionElement::TConnectionElement;
    void DoAction(int AInitiator) override;
    void StartPMT() override;
};

class TConnectionElement14 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 41; }
};

// Right ventricle: the surface QRS and T wave of conducted beats, the far field on the atrial
// channel, the ventricular event and its silence event.
class TTissueElement22 final : public TTissueElement {
public:
    using TTissueElement::TTissueElement;
    void BeginOfRefractory() override;
    void CheckPremature() override;

protected:
    // The silence event.
    TKordavexTime OwnDue() const override { return FTimeToSendNextVentricleRate + 1; }

private:
    TKordavexTime FTimeToSendNextVentricleRate = 5000;
};

// Right ventricular lead site: a pacemaker-mediated tachycardia slows 23 to 22 for one beat;
// paced and ectopic complexes, the ventricular tachyarrhythmias' waves, the right ventricular
// electrogram and the early recurrence of ventricular fibrillation.
class TRVStimTissueElement23 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 28 || FInitiator == 34; }
    IDriveTrain* DriveTrain() const override;
    // A beat of its own centre clears the drive train's counters first.
    bool DoAuto() override;
    bool GetAuto() const override { return FAuto || FActionPath.GetStartElement() == 38; }
    void BeginOfRefractory() override;
    void CheckPremature() override;
    void DoAction(int AInitiator) override;
    void StartPMT() override;
    int GetOldDelay() const { return FOldDelay; }
    const TEarlyRecurrence& GetERVT() const { return FERVT; }

protected:
    // The early recurrence's next look.
    TKordavexTime OwnDue() const override { return FERVT.NextWatch(); }

private:
    int FOldDelay = 0;
    TEarlyRecurrence FERVT{hrVentricularFibrillation};
};

// Right ventricular outflow: premature beats start a pacemaker-mediated tachycardia check and
// show as right ventricular ectopics.
class TTissueElement24 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 34; }
    void PrematureFired() override;
};

// Left ventricle: left ventricular ectopics and tachyarrhythmias, the left ventricular event.
class TAltStimTissueElement25 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool GetAuto() const override { return FAuto || FActionPath.GetStartElement() == 39; }
    void BeginOfRefractory() override;
};

// Left ventricular lead site: paced and pre-excited complexes and the left ventricular
// electrograms.
class TLVStimTissueElement26 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 32; }
    IDriveTrain* DriveTrain() const override;
    void BeginOfRefractory() override;
    void DoAction(int AInitiator) override;
    void PrematureFired() override;
};

// Atrial lead: atrial pace crosstalk on the ventricular channels after every pace.
class TElectrodeElement27 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;
    int GetPaceMakerElement() const override { return 29; }
    int GetEventType() const override { return 1; }

protected:
    void AfterPace(int AInitiator) override;
};

class TElectrodeElement28 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;
    int GetPaceMakerElement() const override { return 30; }
    int GetEventType() const override { return 2; }

protected:
    int PaceLatencyTarget() const override { return 23; }
};

// Demo pacemaker atrial stimulus: tracks sensed atrial events late at the upper rate
// (Wenckebach behaviour) and does not track them in DDI mode.
class TPaceMakerElement29 final : public TPaceMakerElement {
public:
    using TPaceMakerElement::TPaceMakerElement;
    void DoAction(int AInitiator) override;
    void SetRefractory(bool AValue) override;
    void Reset() override;
    bool GetWenckeActive() const { return FWenckeActive; }

private:
    bool FWenckeActive = false;
};

// Left ventricular lead: a second, delayed connection to 26 carries multipoint pacing; the lead
// picture shows which cathode paced.
class TElectrodeElement32 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;
    void CreateConnectionList() override;
    void SetPaceLatency(int AValue) override;
    int GetPaceMakerElement() const override { return 30; }
    int GetEventType() const override { return 3; }
    using TElectrodeElement::InjectHWPace;
    void InjectHWPace(int AOrigin1, int ADestination, bool AEffective1, int AOrigin2, bool AEffective2,
                      bool ABipolar) override;
    void DrawPart(THeartColor AColor) override;
    // 1-based position of the blocked 12 ms connection to 26 in the outgoing list.
    int GetDelayedMPPConnection() const { return FDelayedMPPConnection; }

protected:
    int PaceLatencyTarget() const override { return 26; }

private:
    int FDelayedMPPConnection = 0;
};

// Second right ventricular lead: two picture parts.
class TElectrodeElement33 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;
    void DrawPart(THeartColor AColor) override;
};

// Right ventricle and outflow, the anodal capture site: no pacing artefact of its own.
class TElectrodeElement34 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;
    int GetPaceMakerElement() const override { return 34; }

protected:
    bool ReportsHardwarePace() const override { return false; }
};

class TElectrodeElement40 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;
    int GetPaceMakerElement() const override { return 30; }
    int GetEventType() const override { return 10; }

protected:
    int PaceLatencyTarget() const override { return 41; }
};

// Conduction-system pacing site: never passes an excitation from the His side on to the left
// bundle or back, so the lead sees the His potential through the side path.
class TConnectionElement41 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 40; }
    void BeginOfRefractory() override;
    void Propagate(int AInitiator) override;
};

class TElectrodeElementNonSelective42 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;
    int GetEventType() const override { return 10; }

protected:
    int PaceLatencyTarget() const override { return 41; }
};

// The re-entry circuits of the ventricular tachycardias (38 right, 39 left): their refractory
// period follows the tachycardia's interval, they hand it to their tachy connections, and a
// pace that falls into their window may end the tachycardia.
class TTachyCircuitElement : public TiATPElement {
public:
    using TiATPElement::TiATPElement;
    int GetRefractoryPeriod() override;
    int GetAdjustedRefractoryPeriod() override { return GetRefractoryPeriod(); }
    void SetRefractory(bool AValue) override;
    void BeginOfRefractory() override;
    void Propagate(int AInitiator) override;
};
class TTachyCircuitElement38 final : public TTachyCircuitElement {
public:
    using TTachyCircuitElement::TTachyCircuitElement;
    // Each beat of the circuit's centre clears the atrial drive train's counters first.
    bool DoAuto() override;
};
class TTachyCircuitElement39 final : public TTachyCircuitElement {
public:
    using TTachyCircuitElement::TTachyCircuitElement;
};

// The remaining elements differ only by class and connections.
#define KX_NETWORK_ELEMENT(NAME, BASE)                                                                       \
    class NAME final : public BASE {                                                                         \
    public:                                                                                                  \
        using BASE::BASE;                                                                                    \
    }
KX_NETWORK_ELEMENT(TTissueElement4, TTissueElement);
KX_NETWORK_ELEMENT(TConnectionElement9, TConnectionElement);
KX_NETWORK_ELEMENT(TConnectionElement10, TConnectionElement);
KX_NETWORK_ELEMENT(TConnectionElement11, TConnectionElement);
KX_NETWORK_ELEMENT(TConnectionElement13, TConnectionElement);
KX_NETWORK_ELEMENT(TConnectionElement15, TConnectionElement);
KX_NETWORK_ELEMENT(TConnectionElement16, TConnectionElement);
KX_NETWORK_ELEMENT(TConnectionElement17, TConnectionElement);
KX_NETWORK_ELEMENT(TConnectionElement18, TConnectionElement);
KX_NETWORK_ELEMENT(TConnectionElement19, TConnectionElement);
KX_NETWORK_ELEMENT(TConnectionElement20, TConnectionElement);
KX_NETWORK_ELEMENT(TTissueElement21, TTissueElement);
KX_NETWORK_ELEMENT(TPaceMakerElement30, TPaceMakerElement);
KX_NETWORK_ELEMENT(TKentBundelElement31, TTissueElement);
#undef KX_NETWORK_ELEMENT
