/*
 * Builds the heart network's fixed data: a table of each element's outgoing connections with kind,
 * delay and initial block, and a factory that maps an element number to its own class. The
 * remaining methods give a few elements behaviour beyond their base class. Element 8 reports the
 * block rate when its refractory period changes. Elements 12 and 23 each change one outgoing
 * connection when a pacemaker-mediated tachycardia starts and undo it on their next action.
 * Element 32 finds its second connection to 26 and keeps that delay two above the pace latency,
 * and 41 leaves out certain connections when it propagates.
 */
#include "NetworkElements.h"

#include "core/HeartModelMessages.h"
#include "interfaces/NotificationKinds.h"

namespace {

// Short aliases for the connection interface identifiers that fill the Kind column of each table
// row.
constexpr const TGUID* P = &IConnection::IID;
constexpr const TGUID* AV = &IAVConnection::IID;
constexpr const TGUID* WKB = &IWKBConnection::IID;
constexpr const TGUID* VA = &IVAConnection::IID;
constexpr const TGUID* VAR = &IVARetroConnection::IID;
constexpr const TGUID* ACC = &IAccessoryConnection::IID;
constexpr const TGUID* PMAV = &IPMAVConnection::IID;
constexpr const TGUID* TA = &ITachyConnection::IID;
// Fills the Blocked column, so blocked rows stand out from the false ones.
constexpr bool B = true; // created blocked

} // namespace

// Built once on first call as a function-local static and returned by reference, so every caller
// shares the same rows. Rows are grouped by owner in ascending number. An owner may list one
// target twice, as 32 does with 26 at 10 ms and again blocked at 12 ms. The numbers 35 to 37
// appear nowhere.
const std::vector<TConnectionSpec>& NetworkConnections() {
    // One row per owner element.
    // clang-format off
    static const std::vector<TConnectionSpec> Table = {
        {1, 2, P, 20, false},    {1, 4, P, 30, false},
        {2, 1, P, 20, false},    {2, 3, AV, 20, false},   {2, 27, P, 3, false},
        {3, 2, P, 20, false},    {3, 6, AV, 20, false},
        {4, 1, P, 30, false},    {4, 5, P, 20, false},
        {5, 4, P, 30, false},    {5, 6, P, 20, false},    {5, 31, ACC, 5, B},
        {6, 3, P, 20, false},    {6, 5, P, 35, false},    {6, 7, WKB, 40, false},
        {7, 6, VAR, 105, false}, {7, 8, AV, 40, false},   {7, 41, P, 10, B},
        {8, 7, VA, 105, false},  {8, 9, AV, 5, false},
        {9, 8, P, 5, false},     {9, 10, AV, 5, false},   {9, 14, P, 5, false},
        {10, 9, P, 5, false},    {10, 11, AV, 5, false},  {10, 21, P, 10, false}, {10, 14, P, 5, false},
        {11, 10, P, 5, false},   {11, 12, P, 5, false},   {11, 22, AV, 10, false},
        {12, 11, P, 5, false},   {12, 13, P, 5, false},   {12, 23, P, 10, false},
        {13, 12, P, 5, false},   {13, 24, P, 10, false},
        {14, 9, P, 5, false},    {14, 10, P, 5, false},   {14, 15, P, 5, false},  {14, 18, P, 5, false},
        {14, 21, P, 25, false},  {14, 41, P, 10, B},
        {15, 14, P, 5, false},   {15, 16, P, 5, false},   {15, 18, P, 5, false},  {15, 22, P, 10, false},
        {16, 15, P, 5, false},   {16, 17, P, 5, false},   {16, 25, P, 10, false},
        {17, 16, P, 5, false},   {17, 26, P, 10, false},
        {18, 14, P, 5, false},   {18, 15, P, 5, false},   {18, 19, P, 5, false},  {18, 22, P, 10, false},
        {19, 18, P, 5, false},   {19, 20, P, 5, false},   {19, 25, P, 10, false},
        {20, 19, P, 5, false},   {20, 26, P, 60, false},
        {21, 10, P, 25, false},  {21, 14, P, 25, false},  {21, 22, P, 35, false},
        {22, 11, P, 10, false},  {22, 15, P, 10, false},  {22, 18, P, 10, false}, {22, 21, P, 35, false},
        {22, 23, P, 50, false},  {22, 25, P, 50, false},
        {23, 12, P, 10, false},  {23, 22, P, 50, false},  {23, 24, P, 50, false}, {23, 28, P, 3, false},
        {23, 33, P, 3, false},   {23, 38, TA, 150, false}, {23, 39, TA, 150, B},
        {24, 13, P, 10, false},  {24, 23, P, 50, false},
        {25, 16, P, 10, false},  {25, 19, P, 10, false},  {25, 22, P, 50, false}, {25, 26, P, 50, false},
        {25, 39, TA, 150, false},
        {26, 17, P, 10, false},  {26, 20, P, 10, false},  {26, 25, P, 50, false}, {26, 31, ACC, 105, B},
        {26, 32, P, 3, false},
        {27, 2, P, 10, false},   {27, 29, P, 1, B},
        {28, 23, P, 10, false},  {28, 30, P, 1, B},
        {29, 27, P, 1, B},       {29, 30, PMAV, 0, B},
        {30, 28, P, 31, B},      {30, 29, P, 1, B},       {30, 32, P, 1, B},      {30, 40, P, 1, B},
        {31, 5, ACC, 105, false}, {31, 26, ACC, 5, false},
        {32, 26, P, 10, false},  {32, 26, P, 12, B},      {32, 30, P, 1, B},
        {33, 23, P, 10, false},
        {34, 23, P, 10, false},  {34, 24, P, 10, false},
        {38, 23, TA, 150, false},
        {39, 23, TA, 150, B},    {39, 25, TA, 150, false},
        {40, 41, P, 10, false},  {40, 30, P, 1, B},
        {41, 14, P, 40, B},      {41, 40, P, 10, false},  {41, 7, P, 10, B},
        {42, 41, P, 10, false},
    };
    // clang-format on
    return Table;
}

// Maps an element number to its own class and also passes the number as the second constructor
// argument. The numbers 35 to 37 and anything outside 1 to 42 fall to the default and yield null,
// so callers must check the result.
std::shared_ptr<TElement> CreateNetworkElement(IElementList* AOwner, int AIndex) {
    auto* O = AOwner;
    switch (AIndex) {
    case 1:
        return std::make_shared<TTissueElement1>(O, 1, 300, 84);
    case 2:
        return std::make_shared<TAStimTissueElement2>(O, 2, 300, 85);
    case 3:
        return std::make_shared<TTissueElement3>(O, 3, 300, 86);
    case 4:
        return std::make_shared<TTissueElement4>(O, 4, 300, 87);
    case 5:
        return std::make_shared<TTissueElement5>(O, 5, 300, 88);
    case 6:
        return std::make_shared<TConnectionElement6>(O, 6, 425, 89);
    case 7:
        return std::make_shared<TConnectionElement7>(O, 7, 425, 90);
    case 8:
        return std::make_shared<TConnectionElement8>(O, 8, 425, 91);
    case 9:
        return std::make_shared<TConnectionElement9>(O, 9, 320, 92);
    case 10:
        return std::make_shared<TConnectionElement10>(O, 10, 320, 93);
    case 11:
        return std::make_shared<TConnectionElement11>(O, 11, 320, 94);
    case 12:
        return std::make_shared<TConnectionElement12>(O, 12, 320, 95);
    case 13:
        return std::make_shared<TConnectionElement13>(O, 13, 320, 96);
    case 14:
        return std::make_shared<TConnectionElement14>(O, 14, 320, 97);
    case 15:
        return std::make_shared<TConnectionElement15>(O, 15, 320, 98);
    case 16:
        return std::make_shared<TConnectionElement16>(O, 16, 320, 99);
    case 17:
        return std::make_shared<TConnectionElement17>(O, 17, 320, 100);
    case 18:
        return std::make_shared<TConnectionElement18>(O, 18, 320, 101);
    case 19:
        return std::make_shared<TConnectionElement19>(O, 19, 320, 102);
    case 20:
        return std::make_shared<TConnectionElement20>(O, 20, 320, 103);
    case 21:
        return std::make_shared<TTissueElement21>(O, 21, 320, 104);
    case 22:
        return std::make_shared<TTissueElement22>(O, 22, 320, 105);
    case 23:
        return std::make_shared<TRVStimTissueElement23>(O, 23, 320, 106);
    case 24:
        return std::make_shared<TTissueElement24>(O, 24, 320, 107);
    case 25:
        return std::make_shared<TAltStimTissueElement25>(O, 25, 320, 108);
    case 26:
        return std::make_shared<TLVStimTissueElement26>(O, 26, 320, 109);
    case 27:
        return std::make_shared<TElectrodeElement27>(O, 27, 50, 82);
    case 28:
        return std::make_shared<TElectrodeElement28>(O, 28, 50, 83);
    case 29:
        return std::make_shared<TPaceMakerElement29>(O, 29, 320, 80);
    case 30:
        return std::make_shared<TPaceMakerElement30>(O, 30, 400, 80);
    case 31:
        return std::make_shared<TKentBundelElement31>(O, 31, 300, 111);
    case 32:
        return std::make_shared<TElectrodeElement32>(O, 32, 50, 110);
    case 33:
        return std::make_shared<TElectrodeElement33>(O, 33, 50, 116);
    case 34:
        return std::make_shared<TElectrodeElement34>(O, 34, 50, 0);
    case 38:
        return std::make_shared<TTachyCircuitElement38>(O, 38, 320, 0);
    case 39:
        return std::make_shared<TTachyCircuitElement39>(O, 39, 320, 0);
    case 40:
        return std::make_shared<TElectrodeElement40>(O, 40, 50, 126);
    case 41:
        return std::make_shared<TConnectionElement41>(O, 41, 300, 0);
    case 42:
        return std::make_shared<TElectrodeElementNonSelective42>(O, 42, 50, 126);
    default:
        return nullptr;
    }
}

// The base setter runs first, so GetBlockRate already sees the new period when the notification is
// built. Listeners receive the block rate as an int data message.
void TConnectionElement8::SetRefractoryPeriod(int AValue) {
    TConnectionElement::SetRefractoryPeriod(AValue);
    // The His bundle's refractory period is what the block rate reads back.
    FElementList->DoNotify(nkBlockRate, MakeDataMessage<int>(FElementList->GetBlockRate()));
}

// The base action runs while StartPMT's block on 12 to 11 may still be in place. Only afterwards
// is the connection set unblocked, which is its table state, so the block covers one action of
// this element.
void TConnectionElement12::DoAction(int AInitiator) {
    TConnectionElement::DoAction(AInitiator);
    SetBlockTo(11, false);
}

// Blocks 12 to 11 until the next DoAction of this element lifts it again.
void TConnectionElement12::StartPMT() {
    SetBlockTo(11, true);
}

// After the base action, puts back the 23 to 22 delay that StartPMT raised, then zeroes FOldDelay
// so the restore happens only once. Example: with the table delay of 50, StartPMT saves 50 and
// sets 60, and this call restores 50.
void TRVStimTissueElement23::DoAction(int AInitiator) {
    TStimTissueElement::DoAction(AInitiator);
    if (FOldDelay != 0) {
        SetLineDelayTo(22, FOldDelay);
        FOldDelay = 0;
    }
}

// Raises 23 to 22 to 60 only when no earlier value is waiting to be restored and the current delay
// is below 60. A second call before DoAction keeps the first saved value. A delay already at 60 or
// more is left alone and nothing is saved.
void TRVStimTissueElement23::StartPMT() {
    if (FOldDelay == 0 && GetLineDelayTo(22) < 60) {
        FOldDelay = GetLineDelayTo(22);
        SetLineDelayTo(22, 60);
    }
}

// After the base list is built, stores the 1-based position of the second outgoing connection to
// element 26. With the table rows 32→26 at 10 ms, 32→26 blocked at 12 ms and then 32→30, this
// gives position 2. The value stays 0 if fewer than two connections to 26 exist.
void TElectrodeElement32::CreateConnectionList() {
    TElectrodeElement::CreateConnectionList();
    int Seen = 0;
    for (size_t I = 0; I < FConnectionList.size(); ++I)
        if (FConnectionList[I]->GetActionElementIdx() == 26 && ++Seen == 2)
            FDelayedMPPConnection = int(I) + 1;
}

// Keeps the delayed connection two above the pace latency: a latency of 10 gives 12, the table's
// value. The base setter runs first. Nothing changes while CreateConnectionList has found no such
// connection.
void TElectrodeElement32::SetPaceLatency(int AValue) {
    TElectrodeElement::SetPaceLatency(AValue);
    if (FDelayedMPPConnection > 0) FConnectionList[size_t(FDelayedMPPConnection - 1)]->SetDelay(AValue + 2);
}

// Sends the excitation along each outgoing connection with this element's action path. The
// exception is that an excitation started by 7 is not passed to 14, and one started by 14 is not
// passed to 7, while 40 still receives either.
void TConnectionElement41::Propagate(int AInitiator) {
    for (auto& C : FConnectionList) {
        const int Target = C->GetActionElementIdx();
        if ((AInitiator == 7 && Target == 14) || (AInitiator == 14 && Target == 7)) continue;
        C->DoAction(AInitiator, FActionPath);
    }
}
