/*
 * Simulates the adapter box for lockstep runs. Receive takes one host packet; Handle carries out
 * its command, queues any answers and returns the acknowledgement code, and Receive then moves the
 * acknowledgement ahead of those answers in the outbox ring. Every queued packet gets a due time
 * that never falls below an earlier one, so packets leave in queue order. PowerOn and Reboot reset
 * the boot-loader or firmware state while the bank images written by WriteUpdateBlock persist;
 * SetIdentity models a fresh box. Fault settings (FDropAcks, FNackOutOfMemory, FRefuseFlips,
 * update faults, injected packets) change what is answered but keep the ordering rules.
 */
#include "VirtualAdapterBox.h"

#include <algorithm>
#include <cstring>

namespace {

// The array is zeroed first; a text longer than N is cut to N bytes.
template <size_t N> void CopyText(char (&ADest)[N], const std::string& AText) {
    std::memset(ADest, 0, N);
    std::memcpy(ADest, AText.data(), std::min(AText.size(), N));
}

// Highest update block of the 524,288 bytes sent in 64-byte blocks.
constexpr uint32_t KLastUpdateBlock = 8191;

} // namespace

// Takes the default identity, then powers on in firmware or in the boot loader as that identity
// says, at time 0.
TVirtualAdapterBox::TVirtualAdapterBox() {
    SetIdentity(FIdentity);
    PowerOn(FIdentity.PowerOnInFirmware, 0);
}

void TVirtualAdapterBox::SetIdentity(const TVirtualBoxIdentity& AIdentity) {
    FIdentity = AIdentity;
    // A new box: banks as the identity says, nothing flashed.
    FFWVersion = {AIdentity.FWVersion0, AIdentity.FWVersion1};
    FFlashed = {false, false};
    FBankImage[0].clear();
    FBankImage[1].clear();
    FNextBlock = 0;
}

// Versions come only from banks marked flashed, so a partly written bank keeps its earlier
// version. Channels, the outbox and the due clock are cleared, and the implant model restarts at
// ANowMs.
void TVirtualAdapterBox::PowerOn(bool AInFirmware, TKordavexTime ANowMs) {
    // The boot loader reads the version of a completely flashed bank from its image.
    for (int B = 0; B < 2; ++B)
        if (FFlashed[size_t(B)]) {
            int32_t V;
            std::memcpy(&V, FBankImage[size_t(B)].data() + KX_IMAGE_VERSION_OFFSET, sizeof V);
            FFWVersion[size_t(B)] = V;
        }
    FNextBlock = 0;
    FBank = FIdentity.Bank & 1;
    FIdentifier = AInFirmware ? 1 : 0;
    std::fill(std::begin(FChannels), std::end(FChannels), 0.0f);
    ClearOutbox();
    FLastDue = 0;
    FImplant.Restart(ANowMs);
}

// With FBank 1 after a flip and identity bank 0, PowerOn sets 0 and the saved 1 is then written
// back.
void TVirtualAdapterBox::Reboot(TAfterSend AHow, TKordavexTime ANowMs) {
    ++FCounters.Reboots;
    const int32_t Bank = FBank; // a flipped bank survives the restart
    PowerOn(AHow == asRebootToFirmware, ANowMs);
    FBank = Bank;
}

void TVirtualAdapterBox::Queue(const CMD_STH32& APacket, int64_t ADue, TAfterSend AAfter) {
    // A full ring drops the new packet and counts it; nothing already queued is replaced.
    if (FCount == KOutboxSize) {
        ++FCounters.Dropped;
        return;
    }
    // Packets leave in order: none overtakes a delayed one.
    FLastDue = std::max(FLastDue, ADue);
    // The ring's tail is FRead + FCount modulo KOutboxSize.
    TOutEntry& E = FOutbox[(FRead + FCount) % KOutboxSize];
    E.Packet = APacket;
    // An acknowledgement due at 5000 µs followed by a pace due at 3000 µs stores the pace with
    // 5000.
    E.Due = FLastDue;
    E.After = AAfter;
    ++FCount;
}

// Pulls every queued due time down to at most ANowUs and restarts the due clock there, so packets
// scheduled past a clock jump leave at once, still in order.
void TVirtualAdapterBox::RestartClock(int64_t ANowUs) {
    FLastDue = ANowUs;
    for (int I = 0; I < FCount; ++I) {
        TOutEntry& E = FOutbox[(FRead + I) % KOutboxSize];
        E.Due = std::min(E.Due, ANowUs);
    }
}

void TVirtualAdapterBox::PopFront() {
    if (FCount == 0) return;
    FRead = (FRead + 1) % KOutboxSize;
    --FCount;
}

// Len counts header plus payload, and LenUSB is always the full packet size. The packet is zeroed
// first, so bytes past ASize stay 0.
void TVirtualAdapterBox::Answer(uint8_t ACode, const void* APayload, size_t ASize, int64_t ADue) {
    CMD_STH32 P;
    std::memset(&P, 0, sizeof P);
    P.Header.CMD = ACode;
    P.Header.LenUSB = KX_STH_PACKET_SIZE;
    P.Header.Len = uint8_t(KX_HEADER_SIZE + ASize);
    // The box numbers its answers (never 0: that marks what the PC made itself).
    P.Header.Id = ++FAnswerId;
    std::memcpy(P.Data, APayload, ASize);
    Queue(P, ADue);
}

void TVirtualAdapterBox::Acknowledge(const CMD_HEADER32& AHeader, uint32_t ACode, int64_t ADue,
                                     TAfterSend AAfter) {
    // Counted as acknowledged even when FDropAcks swallows it; a swallowed one is also counted as
    // dropped and nothing is queued.
    ++FCounters.Acknowledged;
    if (FDropAcks > 0) {
        --FDropAcks;
        ++FCounters.Dropped;
        return;
    }
    // The payload names the acknowledged command, the result code and the host Id. The packet's
    // own Id echoes the host Id, and FAckDelay is added to the due time.
    CMD_STH_ACK_PARAM32 A{AHeader.CMD, ACode, AHeader.Id};
    CMD_STH32 P;
    std::memset(&P, 0, sizeof P);
    P.Header.CMD = KXCMD_STH_ACK;
    P.Header.LenUSB = KX_STH_PACKET_SIZE;
    P.Header.Len = uint8_t(KX_HEADER_SIZE + sizeof A);
    P.Header.Id = AHeader.Id;
    std::memcpy(P.Data, &A, sizeof A);
    Queue(P, ADue + FAckDelay, AAfter);
}

void TVirtualAdapterBox::SendText(uint8_t ACode, const std::string& AText, int64_t ADue) {
    CMD_GCSTH_MESSAGE_PARAM32 M;
    CopyText(M.Msg, AText);
    Answer(ACode, &M, sizeof M, ADue);
}

// Builds the EEPROM record, then sends it as KX_EEPROM_BLOCKS answers numbered from 0, each
// carrying KX_EEPROM_BLOCK_SIZE bytes of the record. The last block is padded with zeros.
void TVirtualAdapterBox::SendEEprom(int64_t ADue) {
    DHF_EEPROM_PARAM32 E{};
    E.HeaderVersion = 2;
    CopyText(E.HWRevision, FIdentity.DHFHWRevision);
    CopyText(E.ProductType, FIdentity.ProductType);
    CopyText(E.Serial, FIdentity.DHFSerial);
    E.RShuntCAN = 0.5f;
    // Gains for the fitted channels, as the electrode configuration tells them.
    const auto Fit = [](uint8_t* ASection, int ARecord) {
        const float Gain = 1.0f;
        std::memcpy(ASection + size_t(ARecord) * KX_EEPROM_RECORD_SIZE, &Gain, sizeof Gain);
    };
    if (FIdentity.Equipped[beRVC] & (1u << 6)) Fit(E.Defi, edRVCoil);
    if (FIdentity.Equipped[beSVC]) Fit(E.Defi, edSVCCoil);
    if (FIdentity.Pigtail == 3) Fit(E.Defi, edSubcutaneous);
    // Each vector electrode with any equipped bit gets a pace gain.
    for (int N = 0; N < KX_VECTOR_ELECTRODES; ++N)
        if (FIdentity.Equipped[size_t(N)]) Fit(E.Pace, N);
    const auto* Bytes = reinterpret_cast<const uint8_t*>(&E);
    for (uint32_t B = 0; B < KX_EEPROM_BLOCKS; ++B) {
        CMD_GCSTH_READ_DHF_EEPROM_PARAM32 Block{};
        Block.EEpromHdrId = B;
        const size_t Offset = size_t(B) * KX_EEPROM_BLOCK_SIZE;
        std::memcpy(Block.EEpromData, Bytes + Offset,
                    std::min<size_t>(KX_EEPROM_BLOCK_SIZE, sizeof E - Offset));
        Answer(KXCMD_STH_READ_DHF_EEPROM, &Block, sizeof Block, ADue);
    }
}

// Answers are queued as a side effect, and AAfter tells Receive what the box does once the
// acknowledgement leaves. The header check rejects a packet shorter than a header or one whose Len
// claims more than arrived. Firmware-only commands give KX_INVALID_CMD in the boot loader.
uint32_t TVirtualAdapterBox::Handle(const CMD_HTS32& APacket, int ALength, int64_t ADue, TAfterSend& AAfter) {
    const CMD_HEADER32& H = APacket.Header;
    if (ALength < KX_HEADER_SIZE || H.Len < KX_HEADER_SIZE || H.Len > ALength) return KX_INVALID_FORMAT;
    const bool Firmware = InFirmware();
    switch (H.CMD) {
    case KXCMD_HTS_RESET:
        // Only marks the reboot; it is carried by the acknowledgement's AAfter.
        AAfter = asRebootToBootLoader;
        return KX_ACK;
    case KXCMD_HTS_ID: {
        CMD_GCSTH_ID_PARAM32 Id{};
        CopyText(Id.Serial, FIdentity.Serial);
        Id.HW_Revision = FIdentity.HWRevision;
        Answer(KXCMD_STH_ID, &Id, sizeof Id, ADue);
        return KX_ACK;
    }
    case KXCMD_HTS_PING:
        return KX_ACK;
    case KXCMD_HTS_WAVE:
        if (!Firmware) return KX_INVALID_CMD;
        if (H.Len < KX_HEADER_SIZE + sizeof(GCSWaveParam32)) return KX_INVALID_FORMAT;
        std::memcpy(FChannels, APacket.Data, sizeof FChannels);
        ++FCounters.Waves;
        return KX_ACK;
    case KXCMD_HTS_IMPEDANCE: {
        if (!Firmware) return KX_INVALID_CMD;
        if (H.Len < KX_HEADER_SIZE + sizeof(CMD_HTS_IMPEDANCE_PARAM32)) return KX_INVALID_FORMAT;
        CMD_HTS_IMPEDANCE_PARAM32 I;
        std::memcpy(&I, APacket.Data, sizeof I);
        // A negative or too-large channel is refused and nothing is stored.
        if (I.Channel < 0 || I.Channel >= int32_t(FCounters.Impedance.size())) return KX_INVALID_PARAM;
        FCounters.Impedance[size_t(I.Channel)] = I.Impedance;
        FCounters.Switch[size_t(I.Channel)] = I.Switch;
        return KX_ACK;
    }
    case KXCMD_HTS_UPDATE:
    case KXCMD_HTS_UPDATE200: {
        // Only the boot loader takes them; the code must match the hardware generation.
        const uint8_t Expected = FIdentity.HWRevision >= 512 ? KXCMD_HTS_UPDATE200 : KXCMD_HTS_UPDATE;
        if (Firmware || H.CMD != Expected) return KX_INVALID_CMD;
        return WriteUpdateBlock(APacket);
    }
    case KXCMD_HTS_READ_DHF_EEPROM:
        if (!Firmware) return KX_INVALID_CMD;
        if (FIdentity.DHFConnectState != 1) return KX_FAILED;
        SendEEprom(ADue);
        return KX_ACK;
    case KXCMD_HTS_START_FW:
        // Already in firmware, START_FW is acknowledged without a restart.
        if (!Firmware) AAfter = asRebootToFirmware;
        return KX_ACK;
    case KXCMD_HTS_FLIP_BANK:
        if (Firmware) return KX_INVALID_CMD;
        // A refused flip still acknowledges KX_ACK, so the unchanged bank shows only in WHO_AM_I.
        if (FRefuseFlips > 0) {
            --FRefuseFlips;
            return KX_ACK;
        }
        FBank ^= 1;
        return KX_ACK;
    case KXCMD_HTS_WHO_AM_I: {
        CMD_GCSTH_WHO_AM_I_PARAM32 W{FBank,
                                     FIdentifier,
                                     FFWVersion[0],
                                     FFWVersion[1],
                                     FIdentity.BLVersion0,
                                     FIdentity.BLVersion1};
        // With ShortWhoAmI only the first 16 bytes of the record go out.
        Answer(KXCMD_STH_WHO_AM_I, &W, FIdentity.ShortWhoAmI ? 16 : sizeof W, ADue);
        return KX_ACK;
    }
    case KXCMD_HTS_CONSOLE: {
        if (!Firmware) return KX_INVALID_CMD;
        // Payload length capped at KX_TEXT_SIZE, then cut at the first zero: a payload of five
        // bytes holding "ab" and a zero stores "ab".
        const size_t N = std::min<size_t>(KX_TEXT_SIZE, H.Len > KX_HEADER_SIZE ? H.Len - KX_HEADER_SIZE : 0);
        const char* Text = reinterpret_cast<const char*>(APacket.Data);
        FCounters.LastConsole.assign(Text, strnlen(Text, N));
        SendText(KXCMD_STH_MESSAGE, "ok " + FCounters.LastConsole, ADue);
        return KX_ACK;
    }
    case KXCMD_HTS_DHF_STATUS: {
        if (!Firmware) return KX_INVALID_CMD;
        CMD_GCSTH_DHF_STATUS_PARAM32 S{FIdentity.DHFConnectState};
        Answer(KXCMD_STH_DHF_STATUS, &S, sizeof S, ADue);
        return KX_ACK;
    }
    case KXCMD_HTS_TEMPERATURE: {
        if (!Firmware) return KX_INVALID_CMD;
        CMD_GCSTH_TEMPERATURE_PARAM32 T{FIdentity.Temperature};
        Answer(KXCMD_STH_TEMPERATURE, &T, sizeof T, ADue);
        return KX_ACK;
    }
    case KXCMD_HTS_ELECTRODE_CONFIG: {
        if (!Firmware) return KX_INVALID_CMD;
        if (FIdentity.DHFConnectState != 1) return KX_FAILED;
        DHF_ELECTRODE_CONFIG E{};
        CopyText(E.Serial, FIdentity.DHFSerial);
        E.HWRevision = FIdentity.ElectrodeHWRevision;
        std::copy(FIdentity.Equipped.begin(), FIdentity.Equipped.end(), E.Equipped);
        Answer(KXCMD_STH_ELECTRODE_CONFIG, &E, sizeof E, ADue);
        return KX_ACK;
    }
    case KXCMD_HTS_PIGTAIL_VERSION: {
        if (!Firmware) return KX_INVALID_CMD;
        // Without a connected DHF the pigtail version is sent as 255.
        DHF_PIGTAIL_VERSION32 P{FIdentity.DHFConnectState == 1 ? FIdentity.Pigtail : uint8_t(255)};
        Answer(KXCMD_STH_PIGTAIL_VERSION, &P, sizeof P, ADue);
        return KX_ACK;
    }
    default:
        return KX_INVALID_CMD; // includes the named but unused calibrate code
    }
}

// Needs exactly one update record. Block 0 refills the current bank with 0xFF and clears its
// flashed flag. Writing the last block marks the bank flashed, which PowerOn needs before it reads
// the version.
uint32_t TVirtualAdapterBox::WriteUpdateBlock(const CMD_HTS32& APacket) {
    if (APacket.Header.Len != KX_HEADER_SIZE + sizeof(CMD_HTS_UPDATE_PARAM32)) return KX_INVALID_FORMAT;
    CMD_HTS_UPDATE_PARAM32 U;
    std::memcpy(&U, APacket.Data, sizeof U);
    // Block 0 starts a transfer; then each block follows the one before (or repeats it, when its
    // acknowledgement was lost).
    const bool InOrder = U.UPdId == 0 || U.UPdId == FNextBlock || (FNextBlock > 0 && U.UPdId == FNextBlock - 1);
    // After block 7 (FNextBlock 8), blocks 0, 8 and 7 pass and 9 is refused.
    if (U.UPdId > KLastUpdateBlock || !InOrder) return KX_INVALID_PARAM;
    std::vector<uint8_t>& Bank = FBankImage[size_t(FBank)];
    if (U.UPdId == 0) {
        Bank.assign((KLastUpdateBlock + 1) * sizeof U.Data, 0xFF);
        FFlashed[size_t(FBank)] = false;
    }
    std::memcpy(Bank.data() + size_t(U.UPdId) * sizeof U.Data, U.Data, sizeof U.Data);
    // A repeated block 7 sets FNextBlock to 8 again, so a retry never skips ahead.
    FNextBlock = U.UPdId + 1;
    if (U.UPdId == KLastUpdateBlock) FFlashed[size_t(FBank)] = true;
    ++FCounters.UpdateBlocks;
    FCounters.LastUpdateBlock = U.UPdId;
    return KX_ACK;
}

void TVirtualAdapterBox::InjectUpdateFault(const TUpdateFault& AFault) {
    // A Count of zero or less removes every fault for that block instead of adding one.
    if (AFault.Count <= 0) {
        std::erase_if(FUpdateFaults, [&](const TUpdateFault& F) { return F.Block == AFault.Block; });
        return;
    }
    FUpdateFaults.push_back(AFault);
}

// Only update packets in the boot loader are affected. The first fault for the block with count
// left is used, and it is erased when its count reaches zero. True tells Receive the packet is
// fully handled.
bool TVirtualAdapterBox::UpdateFault(const CMD_HTS32& APacket, int64_t ANowUs) {
    const CMD_HEADER32& H = APacket.Header;
    if ((H.CMD != KXCMD_HTS_UPDATE && H.CMD != KXCMD_HTS_UPDATE200) || FUpdateFaults.empty() || InFirmware())
        return false;
    CMD_HTS_UPDATE_PARAM32 U;
    std::memcpy(&U, APacket.Data, sizeof U);
    auto It = std::find_if(FUpdateFaults.begin(), FUpdateFaults.end(),
                           [&](const TUpdateFault& F) { return F.Block == U.UPdId && F.Count > 0; });
    if (It == FUpdateFaults.end()) return false;
    const TUpdateFault F = *It;
    if (--It->Count == 0) FUpdateFaults.erase(It);
    switch (F.Kind) {
    case ufRefuse:
        // Nothing is written; the acknowledgement carries the fault's code.
        Acknowledge(H, F.AckCode, ANowUs, asNothing);
        return true;
    case ufDrop:
        // Written, but the acknowledgement is lost.
        WriteUpdateBlock(APacket);
        // Counted as acknowledged and dropped, as FDropAcks counts it.
        ++FCounters.Acknowledged;
        ++FCounters.Dropped;
        return true;
    case ufMisaddress: {
        // An acknowledgement that names another command.
        CMD_HEADER32 Other = H;
        Other.CMD = KXCMD_HTS_ID;
        // The block is written and its real result sent, under the wrong command.
        Acknowledge(Other, WriteUpdateBlock(APacket), ANowUs, asNothing);
        return true;
    }
    case ufDelay:
        // Because due times never go backwards, everything queued after this delayed
        // acknowledgement is delayed too.
        Acknowledge(H, WriteUpdateBlock(APacket), ANowUs + F.DelayUs, asNothing);
        return true;
    }
    return false;
}

void TVirtualAdapterBox::Receive(const uint8_t* AData, int ALength, int64_t ANowUs) {
    ++FCounters.Received;
    CMD_HTS32 P;
    // Bytes past ALength keep KX_FILL_BYTE.
    std::memset(&P, KX_FILL_BYTE, sizeof P);
    std::memcpy(&P, AData, size_t(std::clamp(ALength, 0, int(sizeof P))));
    // A zeroed header makes Handle return KX_INVALID_FORMAT, and the acknowledgement then names
    // command 0 and Id 0.
    if (ALength < KX_HEADER_SIZE) std::memset(&P.Header, 0, sizeof P.Header);
    if (ALength >= KX_HEADER_SIZE && UpdateFault(P, ANowUs)) return;
    // The out-of-memory reply replaces handling entirely: the command takes no effect.
    if (FNackOutOfMemory > 0) {
        --FNackOutOfMemory;
        Acknowledge(P.Header, KX_NOMEM, ANowUs, asNothing);
        return;
    }
    // The acknowledgement leaves first; answers follow it.
    const int Before = FCount;
    TAfterSend After = asNothing;
    const uint32_t Code = Handle(P, ALength, ANowUs, After);
    // No answers were queued, so the acknowledgement simply goes at the tail.
    if (FCount == Before) {
        Acknowledge(P.Header, Code, ANowUs, After);
        return;
    }
    // Answers were queued: move the acknowledgement in front of them.
    CMD_STH32 Answers[KX_EEPROM_BLOCKS];
    // At most KX_EEPROM_BLOCKS answers are lifted out. The ring is cut back to Before, the
    // acknowledgement is queued, and the answers are queued again behind it.
    const int N = std::min(FCount - Before, KX_EEPROM_BLOCKS);
    for (int I = 0; I < N; ++I)
        Answers[I] = FOutbox[(FRead + Before + I) % KOutboxSize].Packet;
    FCount = Before;
    Acknowledge(P.Header, Code, ANowUs, After);
    for (int I = 0; I < N; ++I)
        Queue(Answers[I], ANowUs);
}

void TVirtualAdapterBox::Step(TKordavexTime AMs, int64_t ANowUs) {
    // Only firmware produces implant traffic; each pace or shock packet from the model is counted
    // and queued as due now.
    if (!InFirmware()) return;
    FImplant.Step(AMs, FChannels, [&](const CMD_STH32& APacket) {
        if (APacket.Header.CMD == KXCMD_STH_SHOCK)
            ++FCounters.Shocks;
        else
            ++FCounters.Paces;
        Queue(APacket, ANowUs);
    });
}

// Builds a box-to-host packet of the given malformed kind and queues it like any other.
void TVirtualAdapterBox::InjectMalformed(TMalformedKind AKind, int64_t ANowUs) {
    CMD_STH32 P;
    std::memset(&P, 0, sizeof P);
    P.Header.LenUSB = KX_STH_PACKET_SIZE;
    switch (AKind) {
    case mkShortLen:
        P.Header.CMD = KXCMD_STH_PACE;
        P.Header.Len = KX_HEADER_SIZE + 4; // a pace packet needs 56 bytes of payload
        break;
    case mkUnknownCode:
        P.Header.CMD = 0x99;
        P.Header.Len = KX_HEADER_SIZE;
        break;
    case mkEEpromBlockId: {
        P.Header.CMD = KXCMD_STH_READ_DHF_EEPROM;
        P.Header.Len = KX_HEADER_SIZE + sizeof(CMD_GCSTH_READ_DHF_EEPROM_PARAM32);
        const uint32_t Block = 40; // past the record and past a 32-bit mask
        std::memcpy(P.Data, &Block, sizeof Block);
        std::memset(P.Data + 4, 0x5A, KX_EEPROM_BLOCK_SIZE);
        break;
    }
    case mkZeroLength:
        P.Header.CMD = KXCMD_STH_SHOCK;
        // A Len of zero, below even the header size.
        P.Header.Len = 0;
        break;
    }
    InjectPacket(P, ANowUs);
}

void TVirtualAdapterBox::InjectPacket(const CMD_STH32& APacket, int64_t ANowUs) {
    // Due now, but still behind anything queued with a later due time.
    Queue(APacket, ANowUs);
}
