/*
 * Builds the text of the command catalogue. For each occupied index it creates a command from the
 * registered class and reads the command's kind and current range to fill one tab-separated row.
 */
#include "CommandList.h"

#include <cstdio>

// Execute commands carry their argument subtype: an integer argument gives E(n), a string argument
// gives E(s), and any other execute subtype gives plain E.
std::string CommandKindCode(TKordavexCommandTypes AType, TKordavexSubCommandTypes ASubType) {
    switch (AType) {
    case kcExecute:
        return ASubType == kcsInteger ? "E(n)" : ASubType == kcsString ? "E(s)" : "E";
    case kcBoolean:
        return "B";
    case kcInteger:
        return "I";
    case kcFloat:
        return "F";
    case kcArray:
        return "A";
    case kcEnumeration:
        return "N";
    case kcControl:
        return "C";
    default:
        return "?";
    }
}

std::string CommandRangeText(IKordavexCommand& ACmd) {
    switch (ACmd.GetType()) {
    case kcInteger: {
        int32_t Min = 0, Max = 0;
        ACmd.GetMin(Min);
        ACmd.GetMax(Max);
        // A 0..0 pair means the command sets no limits, so it shows as "-".
        return Min == 0 && Max == 0 ? "-" : std::to_string(Min) + ".." + std::to_string(Max);
    }
    case kcFloat: {
        double Min = 0, Max = 0;
        ACmd.GetMin(Min);
        ACmd.GetMax(Max);
        if (Min == 0 && Max == 0) return "-";
        char B[64];
        std::snprintf(B, sizeof B, "%g..%g", Min, Max);
        return B;
    }
    case kcArray: {
        TIntArray Min, Max;
        ACmd.GetMin(Min);
        ACmd.GetMax(Max);
        if (Min.empty() || Min.size() != Max.size()) return "-";
        // Only the first element's range is shown, e.g. three elements limited to 0..255 give "3 x
        // 0..255". Empty bounds or bounds of unequal length give "-".
        return std::to_string(Min.size()) + " x " + std::to_string(Min[0]) + ".." + std::to_string(Max[0]);
    }
    case kcEnumeration: {
        const TEnumInfo* Info = ACmd.GetEnumeration();
        // Integer-type enumerations have no names to list and show "-"; others give their member
        // names joined by commas.
        if (!Info || Info->IsIntegerType()) return "-";
        std::string S;
        for (auto Name : Info->Names)
            S += (S.empty() ? "" : ",") + std::string(Name);
        return S;
    }
    default:
        return "-";
    }
}

std::string CommandListText(TCommandManager& AManager) {
    std::string S = "Index\tName\tAlias\tKind\tRange\n";
    // The upper bound is inclusive. Unregistered slots are skipped, so the listed indices can have
    // gaps.
    for (int Idx = 0; Idx <= MaxCommandIdx; ++Idx) {
        const TKordavexCmdClass* Class = AManager.GetCommandClass(Idx);
        if (!Class) continue;
        // A command object is created here only so that its range can be asked for.
        TKordavexCmdPtr Cmd = Class->Create(ckNormal, false);
        S += std::to_string(Idx) + "\t" + std::string(Class->Description) + "\t" +
             (Class->AlternateDescription.empty() ? "-" : std::string(Class->AlternateDescription)) + "\t" +
             CommandKindCode(Class->ClassType, Class->ClassSubType) + "\t" + CommandRangeText(*Cmd) + "\n";
    }
    return S;
}
