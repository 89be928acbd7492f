#pragma once
// The drive trains: one detector per paced chamber (and one for the shock coil) that turns
// pacing patterns into rhythm changes. The stimulable tissue elements feed them on the heart
// loop thread while an excitation arrives; the shock response feeds the coil's.
#include "Interface.h"
#include "Types.h"

enum TFastPaceReaction { fpReady, fpCeaseAvail, fpCeaseConfirmed, fpFibAvail, fpFibConfirmed };
KX_ENUM_NAMES(TFastPaceReaction, "fpReady"sv, "fpCeaseAvail"sv, "fpCeaseConfirmed"sv, "fpFibAvail"sv,
              "fpFibConfirmed"sv);

struct IDriveTrain : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{25E435C5-0ED7-46F3-A397-C1E4CA331600}");
    // The chamber was excited from its pacing electrode.
    virtual void AddPace(TKordavexTime ATime) = 0;
    virtual void ResetCounters() = 0;
    // The chamber was excited otherwise (its own beat).
    virtual void ResetPace(TKordavexTime ATime) = 0;
};

struct IAtrialDriveTrain : virtual IDriveTrain {
    static constexpr TGUID IID = TGUID::FromString("{25E435C5-0ED7-46F3-A397-C1E4CA33160D}");
};
struct IVentricularLeftDriveTrain : virtual IDriveTrain {
    static constexpr TGUID IID = TGUID::FromString("{4C937206-777A-47B7-94AD-3FBF9991EA77}");
};
struct IVentricularRightDriveTrain : virtual IDriveTrain {
    static constexpr TGUID IID = TGUID::FromString("{50019396-77F6-4713-894A-5CFC8CB75A52}");
};
struct ICoilDriveTrain : virtual IDriveTrain {
    static constexpr TGUID IID = TGUID::FromString("{F2C6866C-53DD-4112-944F-518B26553690}");
};
