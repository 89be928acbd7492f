/*
 * Keeps the quadripolar LV lead's thresholds in a 7 x 7 matrix indexed by cathode and anode
 * positions. VectorIndex derives these positions from hardware channels, and KVectorPositions
 * derives them from the enumerated vectors. TThresholdIS4 tests capture on a vector's entry after
 * merging the two electrodes' defects, and tests anodal capture on the transposed entry.
 * TPNSThresholdIS4 compares voltage alone. Each constructor and Reset fill the matrix through
 * InitVectors.
 */
#include "ThresholdVectors.h"

namespace {
// Matrix positions (cathode, anode) of each TIS4ThresholdVectors member.
constexpr std::array<std::pair<int, int>, 24> KVectorPositions{{
    {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, // tip to R2, R3, R4, RV, can
    {2, 3}, {2, 4}, {2, 5}, {2, 6},         // R2
    {3, 2}, {3, 4}, {3, 5}, {3, 6},         // R3
    {4, 2}, {4, 3}, {4, 5}, {4, 6},         // R4
    {2, 1}, {3, 1}, {4, 1},                 // rings to tip
    {5, 1}, {5, 2}, {5, 3}, {5, 4},         // anodal: RV to tip, R2, R3, R4
}};

// Anodal capture is only tested with one of these RV channels as anode.
constexpr bool IsRVElectrode(int AChannel) {
    return AChannel == beRVC || AChannel == beRVTip || AChannel == beRVRing;
}

constexpr double KPhrenicDefectVolts = 7.0;
} // namespace

// Channels without a position, beNone among them, map to 0, a row and column that InitVectors
// leaves at no capture. Example: beLVRing3 as cathode and beCAN as anode give entry 3 * 7 + 6 =
// 27.
int TThresholdIS4Base::VectorIndex(int AChannel) {
    switch (AChannel) {
    case beRVC:
    case beRVTip:
    case beRVRing:
        return 5;
    case beLVTip1:
        return 1;
    case beLVRing2:
        return 2;
    case beLVRing3:
        return 3;
    case beLVRing4:
        return 4;
    case beCAN:
        return 6;
    default:
        return 0;
    }
}

int TThresholdIS4Base::GetIntValue(TIS4ThresholdVectors AIdx) const {
    // Enumerators beyond the 24 table rows read as no capture.
    if (AIdx < 0 || size_t(AIdx) >= KVectorPositions.size()) return int(thrNoCapture);
    const auto [C, A] = KVectorPositions[size_t(AIdx)];
    return int(FThrVector[size_t(C * 7 + A)]);
}

void TThresholdIS4Base::SetIntValue(TIS4ThresholdVectors AIdx, int AValue) {
    if (AIdx < 0 || size_t(AIdx) >= KVectorPositions.size()) return;
    if (AValue < 0 || size_t(AValue) >= KThresholdVolts.size()) return;
    const auto [C, A] = KVectorPositions[size_t(AIdx)];
    FThrVector[size_t(C * 7 + A)] = TThresholdEnum(AValue);
}

void TThresholdIS4Base::SetValue(int AFrom, int ATo, TThresholdEnum AValue) {
    if (AValue < 0 || size_t(AValue) >= KThresholdVolts.size()) return;
    FThrVector[Entry(AFrom, ATo)] = AValue;
}

TImpedanceDefectEnum TThresholdIS4Base::CombinedDefect(int AFrom, int ATo) const {
    const TImpedanceDefectEnum F = DefectOf(AFrom), T = DefectOf(ATo);
    // A fracture at the anode always wins; leakage at the anode overrides an intact or scarred
    // cathode; scar or air at the anode shows only over an intact cathode. Example: cathode air
    // with anode leakage gives air.
    switch (T) {
    case impFracture:
        return impFracture;
    case impLeakage:
        return F == impNormal || F == impScar ? impLeakage : F;
    case impScar:
    case impAir:
        return F == impNormal ? T : F;
    default:
        return F;
    }
}

void TThresholdIS4::InitVectors() {
    for (int C = 0; C < 7; ++C)
        for (int A = 0; A < 7; ++A)
            FThrVector[size_t(C * 7 + A)] = C >= 1 && C <= 4 && A >= 1 && C != A ? thr0100V : thrNoCapture;
}

bool TThresholdIS4::IsEffective(double AVoltage, double APulseWidth, int AFrom, int ATo) const {
    if (AVoltage == 0 || !(APulseWidth > 0)) return false;
    const TThresholdEnum T = GetValue(AFrom, ATo);
    if (T == thrNoCapture) return false;
    return IsEffectiveWithDefect(CombinedDefect(AFrom, ATo), AVoltage, APulseWidth,
                                 KThresholdVolts[size_t(T)]);
}

bool TThresholdIS4::IsAnodalEffective(double AVoltage, double APulseWidth, int AFrom, int ATo) const {
    if (AVoltage == 0 || !(APulseWidth > 0) || !IsRVElectrode(ATo)) return false;
    // Unlike cathodal capture, any defect on either electrode rules anodal capture out.
    if (DefectOf(AFrom) != impNormal || DefectOf(ATo) != impNormal) return false;
    // The anode's own threshold: the entry with the RV electrode as cathode.
    const TThresholdEnum T = GetValue(ATo, AFrom);
    if (T == thrNoCapture) return false;
    return IsEffectiveValue(KThresholdVolts[size_t(T)], APulseWidth, AVoltage);
}

bool TPNSThresholdIS4::IsEffective(double AVoltage, double APulseWidth, int AFrom, int ATo) const {
    if (!(APulseWidth > 0)) return false;
    // thrNoCapture is compared as its 100 V like any other entry, and leakage or scar replace the
    // threshold with 7 V.
    const double T = KThresholdVolts[size_t(GetValue(AFrom, ATo))];
    switch (CombinedDefect(AFrom, ATo)) {
    case impFracture:
        return false;
    case impLeakage:
    case impScar:
        return AVoltage >= KPhrenicDefectVolts;
    default:
        return AVoltage >= T;
    }
}
