/*
 * Implements the system commands that reach the adapter box or the heart model, plus the UTF-8 to
 * 8-bit conversion that firmware text needs. Box commands go through OpenBox, so they act only on
 * an opened device that is also an IHWAdapter.
 */
#include "SystemCmds.h"

#include "interfaces/KordavexDevice.h"

namespace {

// The open adapter box's sender; none while no box is open.
std::shared_ptr<IHWAdapter> OpenBox() {
    auto Device = ModelPart<IKordavexDevice>();
    if (!Device || !Device->GetDeviceOpened()) return nullptr;
    // Empty if the device does not implement IHWAdapter.
    return std::dynamic_pointer_cast<IHWAdapter>(Device);
}

} // namespace

std::string EightBitText(const std::string& AUtf8) {
    std::string R;
    R.reserve(AUtf8.size());
    for (size_t I = 0; I < AUtf8.size();) {
        const auto B = static_cast<unsigned char>(AUtf8[I]);
        // Derives the length from the lead byte; it is 0 for a stray continuation byte and for
        // 0xF8 and above.
        const int Length = B < 0x80           ? 1
                           : (B >> 5) == 0x6  ? 2
                           : (B >> 4) == 0xE  ? 3
                           : (B >> 3) == 0x1E ? 4
                                              : 0;
        bool Whole = Length > 0 && I + size_t(Length) <= AUtf8.size();
        for (int K = 1; Whole && K < Length; ++K)
            Whole = (static_cast<unsigned char>(AUtf8[I + size_t(K)]) & 0xC0) == 0x80;
        if (!Whole) {
            R += '?';
            ++I;
            continue;
        }
        // Example: "é" is C3 A9. The length is 2, and the mask 0x7F>>2 = 0x1F leaves 0x03. Then
        // (0x03<<6)|0x29 = 0xE9, which is written as the single byte 0xE9.
        uint32_t Code = Length == 1 ? B : B & (0x7F >> Length);
        for (int K = 1; K < Length; ++K)
            Code = (Code << 6) | (static_cast<unsigned char>(AUtf8[I + size_t(K)]) & 0x3F);
        // An overlong form is a broken sequence too.
        constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        // The euro sign E2 82 AC decodes to 0x20AC, which is above 0xFF, so its three bytes become
        // one '?'.
        R += Code <= 0xFF && Code >= Least[Length] ? static_cast<char>(Code) : '?';
        I += size_t(Length);
    }
    return R;
}

void TTemperatureCmd::DoExecute(int32_t /*AValue*/) {
    if (auto Box = OpenBox()) Box->SendReadTemperature();
}

void TSendFirmwareCommandCmd::DoExecute(const std::string& AValue) {
    if (auto Box = OpenBox()) Box->SendMessage(EightBitText(AValue));
}

void TResetCmd::DoExecute(int32_t /*AValue*/) {
    // Nothing happens unless the heart model also implements IReset.
    if (auto Reset = std::dynamic_pointer_cast<IReset>(TKordavexFactory::GetInterface<IHeartModel>(false)))
        Reset->Reset();
}

void TResetCmd::DoSetBoolValue(bool /*AValue*/) {
    DoExecute(0);
}

void AddSystemCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TResetCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TTrainerCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TTemperatureCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSendFirmwareCommandCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TWriteJournalCmd>());
}
