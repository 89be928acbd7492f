#pragma once
// The block manager as the heart engine reads it; its own component adds the setters.
#include "Subject.h"
#include "Types.h"

enum TAvBlockType { avbOff, avbI, avbIIM2, avbIIM3, avbIIM4, avbIIW, avbIII, avbIIIAsyst };
KX_ENUM_NAMES(TAvBlockType, "avbOff"sv, "avbI"sv, "avbIIM2"sv, "avbIIM3"sv, "avbIIM4"sv, "avbIIW"sv,
              "avbIII"sv, "avbIIIAsyst"sv);

// The second-degree blocks, during which the block rate is the Mobitz rate.
inline constexpr bool IsSecondDegreeAVBlock(TAvBlockType A) {
    return A == avbIIM2 || A == avbIIM3 || A == avbIIM4 || A == avbIIW;
}

struct IHeartBlock : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{087443AD-3CA2-4E93-A85F-B7ADF5881BBD}");
    // Heart loop thread or inside Synchronize.
    virtual TAvBlockType GetAVBlock() const = 0;
};
