#pragma once
// The box's firmware, emulated: every host-to-box packet is acknowledged and answered as the
// firmware would, the implant steps once per millisecond on the signal the box drives. Plain
// object; its owner (the virtual backend) serialises the calls.
#include "../interfaces/VirtualAdapterBox.h"
#include "VirtualImplant.h"

#include <array>

class TVirtualAdapterBox {
public:
    // What happens once an outgoing packet has been handed to the host.
    enum TAfterSend { asNothing, asRebootToBootLoader, asRebootToFirmware };
    struct TOutEntry {
        CMD_STH32 Packet;
        int64_t Due = 0; // µs of box time
        TAfterSend After = asNothing;
    };
    static constexpr int KOutboxSize = 256;

    TVirtualAdapterBox();
    const TVirtualBoxIdentity& Identity() const { return FIdentity; }
    void SetIdentity(const TVirtualBoxIdentity& AIdentity);
    TVirtualImplant& Implant() { return FImplant; }
    const TVirtualImplant& Implant() const { return FImplant; }
    const TVirtualBoxCounters& Counters() const { return FCounters; }

    // Power-on: firmware or boot loader of the active bank, outbox empty, signal silent.
    void PowerOn(bool AInFirmware, TKordavexTime ANowMs);
    void Reboot(TAfterSend AHow, TKordavexTime ANowMs);
    bool InFirmware() const { return FIdentifier == 1; }
    int32_t Bank() const { return FBank; }

    // One host-to-box transfer of ALength bytes at box time ANowUs.
    void Receive(const uint8_t* AData, int ALength, int64_t ANowUs);
    // The implant's millisecond AMs on the signal held now.
    void Step(TKordavexTime AMs, int64_t ANowUs);

    bool HasDue(int64_t ANowUs) const { return FCount > 0 && FOutbox[FRead].Due <= ANowUs; }
    const TOutEntry& Front() const { return FOutbox[FRead]; }
    void PopFront();
    int OutboxCount() const { return FCount; }
    void ClearOutbox() { FCount = FRead = 0; }
    // The clock went back (a model reset in lockstep): what waits is due now.
    void RestartClock(int64_t ANowUs);

    // Faults.
    void SetAckDelay(int64_t AMicroseconds) { FAckDelay = AMicroseconds; }
    void DropAcks(int ACount) { FDropAcks = ACount; }
    void NackOutOfMemory(int ACount) { FNackOutOfMemory = ACount; }
    void RefuseFlips(int ACount) { FRefuseFlips = ACount; }
    void InjectMalformed(TMalformedKind AKind, int64_t ANowUs);
    // Any bytes as the box's next packet, unchecked (fuzzing the host side).
    void InjectPacket(const CMD_STH32& APacket, int64_t ANowUs);
    void InjectUpdateFault(const TUpdateFault& AFault);
    const std::vector<uint8_t>& BankImage(int ABank) const { return FBankImage[ABank & 1]; }

private:
    void Queue(const CMD_STH32& APacket, int64_t ADue, TAfterSend AAfter = asNothing);
    void Answer(uint8_t ACode, const void* APayload, size_t ASize, int64_t ADue);
    void Acknowledge(const CMD_HEADER32& AHeader, uint32_t ACode, int64_t ADue, TAfterSend AAfter);
    uint32_t Handle(const CMD_HTS32& APacket, int ALength, int64_t ADue, TAfterSend& AAfter);
    void SendEEprom(int64_t ADue);
    void SendText(uint8_t ACode, const std::string& AText, int64_t ADue);
    uint32_t WriteUpdateBlock(const CMD_HTS32& APacket);
    // True when the packet was an update block whose answer a fault took over.
    bool UpdateFault(const CMD_HTS32& APacket, int64_t ANowUs);

    TVirtualBoxIdentity FIdentity;
    TVirtualImplant FImplant;
    TVirtualBoxCounters FCounters;
    int32_t FBank = 0;
    int32_t FIdentifier = 1;
    float FChannels[KX_WAVE_CHANNELS]{};
    std::array<TOutEntry, KOutboxSize> FOutbox{};
    int FRead = 0, FCount = 0;
    int64_t FLastDue = 0;
    int64_t FAckDelay = 0;
    int FDropAcks = 0;
    int FNackOutOfMemory = 0;
    // The boot loader: the two banks, their firmware versions, the next block expected.
    std::array<std::vector<uint8_t>, 2> FBankImage;
    std::array<int32_t, 2> FFWVersion{};
    std::array<bool, 2> FFlashed{};
    uint32_t FNextBlock = 0;
    uint32_t FAnswerId = 0;
    std::vector<TUpdateFault> FUpdateFaults;
    int FRefuseFlips = 0;
};
