#pragma once
// Electromagnetic interference on one lead electrode: each EMI component starts and stops an
// interference pattern on its electrode's trace. Every electrode has its own interface (one
// registration each); all share the IEMI operations.
#include "ECG.h"
#include "Interface.h"
#include "Types.h"

#include <string_view>

enum TEMIEnum {
    emiOFF,
    emi50HzLarge,
    emi50HzSmall,
    emiArtefacts,
    emiNoise,
    emiArtefacts2,
    emiSICDWireNoise,
    emiSmallArtefacts
};
KX_ENUM_NAMES(TEMIEnum, "emiOFF"sv, "emi50HzLarge"sv, "emi50HzSmall"sv, "emiArtefacts"sv, "emiNoise"sv,
              "emiArtefacts2"sv, "emiSICDWireNoise"sv, "emiSmallArtefacts"sv);

// The name menus and dialogs show; the mains values name the chosen mains frequency.
inline constexpr std::string_view EMIDisplayName(TEMIEnum AValue, TEMIFrequencyEnum AFrequency) {
    const bool Sixty = AFrequency == ef60Hz;
    switch (AValue) {
    case emiOFF:
        return "Off";
    case emi50HzLarge:
        return Sixty ? "60 Hz 5 mV" : "50 Hz 5 mV";
    case emi50HzSmall:
        return Sixty ? "60 Hz 0.5 mV" : "50 Hz 0.5 mV";
    case emiArtefacts:
    case emiSmallArtefacts:
        return "Artifacts";
    case emiNoise:
        return "Noise";
    case emiArtefacts2:
        return "Artifacts2";
    case emiSICDWireNoise:
        return "Wire Noise";
    }
    return "";
}

// Setters inside Synchronize (they start and abort patterns on the container's traces).
struct IEMI : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{DEB23D15-C622-4D15-9A32-028EDFC75680}");
    virtual int GetIntValue() const = 0;
    virtual TEMIEnum GetValue() const = 0;
    // Only 0..7; anything else is ignored.
    virtual void SetIntValue(int AValue) = 0;
    virtual void SetValue(TEMIEnum AValue) = 0;
};
using TEMIPtr = std::shared_ptr<IEMI>;

#define KX_EMI(NAME, TEXT)                                                                                   \
    struct NAME : virtual IEMI {                                                                             \
        static constexpr TGUID IID = TGUID::FromString(TEXT);                                                \
    }
KX_EMI(IEMIATip, "{6F3B8A41-2D5C-4E7B-9A18-0000000E0002}");
KX_EMI(IEMIARing, "{6F3B8A41-2D5C-4E7B-9A18-0000000E0003}");
KX_EMI(IEMIRVTip, "{6F3B8A41-2D5C-4E7B-9A18-0000000E0004}");
KX_EMI(IEMIRVRing, "{6F3B8A41-2D5C-4E7B-9A18-0000000E0005}");
KX_EMI(IEMILVTip, "{6F3B8A41-2D5C-4E7B-9A18-0000000E0006}");
KX_EMI(IEMILVRing2, "{6F3B8A41-2D5C-4E7B-9A18-0000000E0007}");
KX_EMI(IEMILVRing3, "{6F3B8A41-2D5C-4E7B-9A18-0000000E0008}");
KX_EMI(IEMILVRing4, "{6F3B8A41-2D5C-4E7B-9A18-0000000E0009}");
KX_EMI(IEMIRVcoil, "{6F3B8A41-2D5C-4E7B-9A18-0000000E0000}");
KX_EMI(IEMISVCcoil, "{6F3B8A41-2D5C-4E7B-9A18-0000000E0001}");
#undef KX_EMI
