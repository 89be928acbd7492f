#pragma once
// Box-to-host packets: their names, their checks and their device messages. Every packet from the
// box is outside input: it is checked before any field is used.
#include "DeviceMessages.h"

#include <cstddef>

std::string CommandName(int ACode);        // "KXCMD_STH_ACK", "Transfer error", "Command %d unknown"
std::string AckCodeName(uint32_t ACode);   // "KX_NOMEM", "AckCode %d unknown"
std::string ElectrodeName(int AElectrode); // "RVTip", "CAN"
std::string PigtailName(uint8_t AVersion); // "DF1", "Error"
std::string ShockTypeText(int32_t AShockType);

// Empty when the packet is sound: at least a header, Len within the transfer and the packet, a
// known code, its payload complete, an EEPROM block id 0..10. Else the reason.
std::string CheckBoxPacket(const uint8_t* AData, size_t ASize);

// Receives the journal line for a refused packet.
using TRefusalSink = std::function<void(const std::string& ALine)>;
// The sink that writes to the program's journal (level 0).
TRefusalSink JournalRefusal();

// Turns sound box-to-host packets into device messages; the eleven EEPROM blocks become one
// message. A packet that fails the checks writes one journal line and changes nothing.
// One thread at a time (the heart thread's Distribute).
class TBoxPacketDecoder {
public:
    struct TResult {
        TGUID Kind{}; // empty: no message (acknowledgement, partial EEPROM, refused packet)
        TMessagePtr Message;
        bool Refused = false;
    };
    explicit TBoxPacketDecoder(TRefusalSink AOnRefused = JournalRefusal())
        : FOnRefused(std::move(AOnRefused)) {}
    // Strand impedances for the temporary-device current; empty when no current is wanted.
    void SetStrandImpedance(TStrandImpedance AStrand) { FStrand = std::move(AStrand); }
    // Total shock energy from Energy1 + Energy2 (the shock-energy component); the sum without one.
    void SetShockEnergy(std::function<float(float)> AEnergy) { FShockEnergy = std::move(AEnergy); }

    TResult Decode(const uint8_t* AData, size_t ASize, int64_t ACreationTime, TKordavexTime AKordavexTime);
    void ClearEEprom();
    uint32_t EEpromBitmask() const { return FEEpromBitmask; }
    const DHF_EEPROM_PARAM32& EEprom() const { return FGCSParam; }

private:
    TRefusalSink FOnRefused;
    TStrandImpedance FStrand;
    std::function<float(float)> FShockEnergy;
    uint32_t FEEpromBitmask = 0;
    DHF_EEPROM_PARAM32 FGCSParam{};
};
