// The device's side of the firmware update: the image streamed to the box's boot loader in
// 64-byte blocks, each acknowledged before the next.
#include "BoxPackets.h"
#include "KordavexDevice.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The four open targets that lead to a boot loader rather than to normal firmware.
bool IsBootLoaderTarget(TOpenTarget A) {
    return A == otBootLoader0 || A == otBootLoader1 || A == otNewBootLoader || A == otOldBootLoader;
}

} // namespace

// Revision 0 means unknown, 1 to 511 is the first generation, and 512 upward is the second. For
// example, 300 gives hwv100 and 512 gives hwv200.
THardwareVersion HardwareVersionOf(uint32_t AHWRevision) {
    if (AHWRevision > 511) return hwv200;
    if (AHWRevision >= 1) return hwv100;
    return hwvNotApplicable;
}

size_t FirmwareImageSize(THardwareVersion AVersion) {
    switch (AVersion) {
    case hwv100: return KX_FIRMWARE_IMAGE_SIZE_100;
    case hwv200: return KX_FIRMWARE_IMAGE_SIZE_200;
    // A size of 0 matches no image, so an unknown generation never passes the size check in
    // UpdateFirmware.
    default: return 0;
    }
}

// The first-block deadline applies only to block 0; every later block uses ALaterBlocks. APoll is
// the sleep between receive passes.
void TKordavexDevice::SetUpdateDeadlines(std::chrono::milliseconds AFirstBlock, std::chrono::milliseconds ALaterBlocks,
                                         std::chrono::microseconds APoll) {
    FFirstBlockDeadline = AFirstBlock;
    FBlockDeadline = ALaterBlocks;
    FUpdatePoll = APoll;
}

bool TKordavexDevice::InBootLoader() {
    // Reached dsOpen through a boot-loader target: the bank decision finished only on a who-am-I
    // answer that said "boot loader".
    std::lock_guard Lock(FStateLock);
    // Read under FStateLock so that the state and the open target are seen together.
    return FDeviceState.load() == dsOpen && IsBootLoaderTarget(FOpenTarget) && !GetDeviceInfo().IsFirmware;
}

bool TKordavexDevice::UpdateFirmware(std::span<const uint8_t> AImage, const TUpdateProc& AUpdateProc,
                                     uint8_t& AError, THardwareVersion AHardwareVersion) {
    const auto Report = [&](int ABlock, const std::string& AMessage) {
        if (AUpdateProc) AUpdateProc(ABlock, AMessage);
    };
    // Result codes: 7 for an unknown generation, 1 when not in the boot loader, and 2 for a wrong
    // image size. SendUpdateBlock adds codes 3 to 6.
    AError = 0;
    THardwareVersion Version = AHardwareVersion;
    if (Version == hwvNotApplicable) Version = HardwareVersionOf(GetDeviceInfo().HW_Revision);
    if (Version == hwvNotApplicable) {
        Report(0, {});
        AError = 7;
        return false;
    }
    // The operation is public: only a box waiting in its boot loader takes an image.
    if (!InBootLoader()) {
        Report(0, {});
        AError = 1;
        return false;
    }
    if (AImage.size() != FirmwareImageSize(Version)) {
        Report(0, {});
        AError = 2;
        return false;
    }
    // Both generations get the first 512 KiB, also from the larger image.
    std::vector<uint8_t> Image(AImage.begin(), AImage.begin() + KX_FIRMWARE_SENT_SIZE);
    {
        std::lock_guard Lock(FStateLock);
        SetState(dsUpdating);
    }
    bool Result = false;
    uint32_t Block = 0;
    try {
        // What was sent before the update goes out and comes back first.
        const auto DrainEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // Runs until either queue empties or 3 s pass, pumping answers with Distribute on this
        // thread.
        while (FSendCommandList.Count() > 0 && FProtocol.Count() > 0 && std::chrono::steady_clock::now() < DrainEnd) {
            std::this_thread::yield();
            Distribute();
        }
        // With the 512 KiB and 64-byte blocks named in the comments, that is 8192 blocks, numbered
        // 0 to 8191.
        const uint32_t Blocks = uint32_t(Image.size() / KX_FIRMWARE_BLOCK_SIZE);
        // If another caller moves the state away from dsUpdating, the loop stops early, leaving
        // Block below Blocks and the result false.
        for (; Block < Blocks && FDeviceState.load() == dsUpdating; ++Block) {
            Report(int(Block), {});
            const uint8_t* Data = Image.data() + size_t(Block) * KX_FIRMWARE_BLOCK_SIZE;
            // Each block gets two attempts, and only a second failure ends the transfer.
            AError = SendUpdateBlock(Version, Block, Data, 1, Report);
            if (AError != 0) {
                AError = 0;
                AError = SendUpdateBlock(Version, Block, Data, 2, Report);
            }
            if (AError != 0) break;
        }
        // A final report with the count reached, so a complete transfer ends its progress at
        // Blocks.
        Report(int(Block), {});
        Result = AError == 0 && Block == Blocks;
    } catch (...) {
        std::lock_guard Lock(FStateLock);
        if (FDeviceState.load() == dsUpdating) SetState(dsOpen);
        throw;
    }
    std::lock_guard Lock(FStateLock);
    if (FDeviceState.load() == dsUpdating) SetState(dsOpen);
    return Result;
}

uint8_t TKordavexDevice::SendUpdateBlock(THardwareVersion AVersion, uint32_t ABlock, const uint8_t* AData, int,
                                         const TUpdateProc& AReport) {
    auto A = Adapter();
    if (!A) throw EKordavexError("Only TGCSHW3Adapter is supported");
    const uint8_t Code = AVersion == hwv200 ? KXCMD_HTS_UPDATE200 : KXCMD_HTS_UPDATE;
    CMD_HTS32 P = THardwareAdapter::MakePacket(Code, KX_HEADER_SIZE + sizeof(CMD_HTS_UPDATE_PARAM32));
    CMD_HTS_UPDATE_PARAM32 U;
    U.UPdId = ABlock;
    std::memcpy(U.Data, AData, sizeof U.Data);
    std::memcpy(P.Data, &U, sizeof U);

    // Taken before sending, so the time allowed includes the send itself.
    const auto Deadline = std::chrono::steady_clock::now() + (ABlock == 0 ? FFirstBlockDeadline : FBlockDeadline);
    Send(P, false);
    // A short poll: the acknowledgement usually comes back within a fraction of a millisecond.
    do {
        std::this_thread::sleep_for(FUpdatePoll);
        Distribute();
    } while (!FCommandReceived && std::chrono::steady_clock::now() < Deadline);

    // The checks run in order: wrong command 6, wrong acknowledged command 3, refused code 4, late
    // answer 5. The first one that fails decides the code.
    if (FLastCommand != KXCMD_STH_ACK) {
        AReport(int(ABlock), "Received Cmd: " + CommandName(FLastCommand));
        return 6;
    }
    const CMD_STH_ACK_PARAM32 Ack = A->AckParam();
    // Either update command is accepted as the acknowledged one, whichever was actually sent.
    if (Ack.AckCmd != KXCMD_HTS_UPDATE && Ack.AckCmd != KXCMD_HTS_UPDATE200) {
        AReport(int(ABlock), "AckCmd: " + CommandName(int(Ack.AckCmd)));
        return 3;
    }
    if (Ack.AckCode != KX_ACK) {
        AReport(int(ABlock), "AckCode: " + AckCodeName(Ack.AckCode));
        return 4;
    }
    // A correct acknowledgement that arrived after the deadline still fails the block.
    if (std::chrono::steady_clock::now() > Deadline) {
        AReport(int(ABlock), {});
        return 5;
    }
    return 0;
}
