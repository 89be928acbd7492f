#pragma once
// The 39 elements of the heart network (1..34, 38..42), each with its class, refractory period,
// picture part and outgoing connections.
#include "Element.h"
#include "NetworkTable.h"

#include <iterator>

// The element numbers that exist, in number order.
inline constexpr int CElementNumbers[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                          14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                          27, 28, 29, 30, 31, 32, 33, 34, 38, 39, 40, 41, 42};
inline constexpr int CElementCount = int(std::size(CElementNumbers));
inline constexpr int CMaxElementNumber = 42;

// Makes the element with that number (of its own class), or null for a number that does not exist.
std::shared_ptr<TElement> CreateNetworkElement(IElementList* AOwner, int AIndex);

// Elements with behaviour of their own.

class TAStimTissueElement2 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 27; }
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

// Right ventricular lead site: a pacemaker-mediated tachycardia slows 23 to 22 for one beat.
class TRVStimTissueElement23 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 28 || FInitiator == 34; }
    void DoAction(int AInitiator) override;
    void StartPMT() override;
    int GetOldDelay() const { return FOldDelay; }

private:
    int FOldDelay = 0;
};

class TTissueElement24 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 34; }
};

class TAltStimTissueElement25 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
};

class TLVStimTissueElement26 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 32; }
};

class TElectrodeElement28 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;

protected:
    int PaceLatencyTarget() const override { return 23; }
};

// Left ventricular lead: a second, delayed connection to 26 carries multipoint pacing.
class TElectrodeElement32 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;
    void CreateConnectionList() override;
    void SetPaceLatency(int AValue) override;
    // 1-based position of the blocked 12 ms connection to 26 in the outgoing list.
    int GetDelayedMPPConnection() const { return FDelayedMPPConnection; }

protected:
    int PaceLatencyTarget() const override { return 26; }

private:
    int FDelayedMPPConnection = 0;
};

class TElectrodeElement40 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;

protected:
    int PaceLatencyTarget() const override { return 41; }
};

// Conduction-system pacing site: never passes an excitation from the His side on to the left
// bundle or back, so the lead sees the His potential through the side path.
class TConnectionElement41 final : public TStimTissueElement {
public:
    using TStimTissueElement::TStimTissueElement;
    bool PacedByElectrode() const override { return FInitiator == 40; }
    void Propagate(int AInitiator) override;
};

class TElectrodeElementNonSelective42 final : public TElectrodeElement {
public:
    using TElectrodeElement::TElectrodeElement;

protected:
    int PaceLatencyTarget() const override { return 41; }
};

// The remaining elements differ only by class and connections.
#define KX_NETWORK_ELEMENT(NAME, BASE)                                                                       \
    class NAME final : public BASE {                                                                         \
    public:                                                                                                  \
        using BASE::BASE;                                                                                    \
    }
KX_NETWORK_ELEMENT(TTissueElement1, TTissueElement);
KX_NETWORK_ELEMENT(TTissueElement3, TTissueElement);
KX_NETWORK_ELEMENT(TTissueElement4, TTissueElement);
KX_NETWORK_ELEMENT(TTissueElement5, TTissueElement);
KX_NETWORK_ELEMENT(TConnectionElement6, TConnectionElement);
KX_NETWORK_ELEMENT(TConnectionElement7, TConnectionElement);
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
KX_NETWORK_ELEMENT(TTissueElement22, TTissueElement);
KX_NETWORK_ELEMENT(TElectrodeElement27, TElectrodeElement);
KX_NETWORK_ELEMENT(TPaceMakerElement29, TPaceMakerElement);
KX_NETWORK_ELEMENT(TPaceMakerElement30, TPaceMakerElement);
KX_NETWORK_ELEMENT(TKentBundelElement31, TTissueElement);
KX_NETWORK_ELEMENT(TElectrodeElement33, TElectrodeElement);
KX_NETWORK_ELEMENT(TElectrodeElement34, TElectrodeElement);
KX_NETWORK_ELEMENT(TTachyCircuitElement38, TiATPElement);
KX_NETWORK_ELEMENT(TTachyCircuitElement39, TiATPElement);
#undef KX_NETWORK_ELEMENT
