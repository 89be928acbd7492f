/*
 * Builds the device message objects and their derived values. These are revision texts, fixed text
 * fields trimmed at their zero byte, and, for pace pulses, the electrodes, voltage and rounded
 * current. Shocks get their voltage, tilt and impedance. Each constructor computes its values once
 * from the packet struct or from the arguments it is given.
 */
#include "DeviceMessages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

std::string RevisionText(uint32_t ARevision) {
    char S[32];
    // Hex digits come out in lower case: 0x2A0F gives 2 and 0xA0F, which reads "2.a0f".
    std::snprintf(S, sizeof S, "%1x.%3.3x", ARevision / 4096, ARevision % 4096);
    return S;
}

// "1002" reads "1.002". "12a" and "0" come back unchanged, since a non-digit or a zero value keeps
// the text.
std::string EEpromRevisionText(const std::string& AText) {
    // Read as a whole decimal number; anything else keeps the text.
    // Nine digits at most, checked before any arithmetic: a longer text would overflow.
    if (AText.empty() || AText.size() >= 10) return AText;
    long long N = 0;
    bool Number = true;
    for (char C : AText) {
        if (C < '0' || C > '9') {
            Number = false;
            break;
        }
        N = N * 10 + (C - '0');
    }
    if (!Number || N == 0) return AText;
    char S[32];
    std::snprintf(S, sizeof S, "%1lld.%3.3lld", N / 1000, N % 1000);
    return S;
}

std::string FieldText(const char* AField, size_t ASize) {
    // strnlen stops at ASize, so a field without a zero byte yields all ASize characters.
    return std::string(AField, strnlen(AField, ASize));
}

TDeviceMessage::TDeviceMessage(std::string ADeviceName, TDeviceState AState, bool AIsFirmware,
                               uint16_t AProductId, uint16_t AVendorId, TDeviceInfo AInfo)
    : TGCSMessageBase(0), FDeviceName(std::move(ADeviceName)), FDeviceState(AState), FIsFirmware(AIsFirmware),
      FProductId(AProductId), FVendorId(AVendorId), FDeviceInfo(std::move(AInfo)) {}

TIdMessage::TIdMessage(uint32_t APackageNo, std::string ASerial, uint32_t AHWRevision)
    : TGCSMessageBase(APackageNo), FSerialStr(std::move(ASerial)), FHW_Revision(AHWRevision),
      FHW_RevisionStr(RevisionText(AHWRevision)) {}

// 2.75 uses step 0.5, and 5.5 rounds to 6, giving 3.0. 6.5 uses step 1 and rounds to 6.
double TPacePulseMessage::RoundCurrent(double AMilliampere) {
    const double Step = AMilliampere < 1 ? 0.1 : AMilliampere < 5 ? 0.5 : 1.0;
    return std::nearbyint(AMilliampere / Step) * Step; // the default rounding mode: halves to even
}

TPacePulseMessage::TPacePulseMessage(uint32_t APackageNo, const CMD_GCSTH_PACE_PARAM32& APace,
                                     int64_t ACreationTime, TKordavexTime AKordavexCreationTime,
                                     const TStrandImpedance& AStrand)
    : TGCSMessageBase(APackageNo), FVector(APace.Vector), FCreationTime(ACreationTime),
      FKordavexCreationTime(AKordavexCreationTime) {
    // Each electrode has two bits. Field 1 marks a negative origin: the first one found goes to
    // Origin1 and any later one overwrites Origin2. Field 2 marks the destination, where the last
    // one wins, and fields 0 and 3 are ignored. Vector 0b0110 gives destination 0 and origin 1.
    for (int E = 0; E < KX_VECTOR_ELECTRODES; ++E) {
        const unsigned Field = (APace.Vector >> (2 * E)) & 3u;
        if (Field == 1) {
            if (FNegativeOrigin1 < 0)
                FNegativeOrigin1 = E;
            else
                FNegativeOrigin2 = E;
        } else if (Field == 2) {
            FPositiveDestination = E;
        }
    }
    // With no origin the voltage starts at 0. A destination left at beCAN adds nothing.
    if (FNegativeOrigin1 >= 0) FVoltage = -double(APace.Voltage[FNegativeOrigin1]);
    if (FPositiveDestination != beCAN) FVoltage += double(APace.Voltage[FPositiveDestination]);
    FVoltageAVG = double(APace.VoltageAVGDestination) - double(APace.VoltageAVGOrigin);
    // When the two averages are equal, the averaged voltage falls back to the instantaneous one.
    if (FVoltageAVG == 0) FVoltageAVG = FVoltage;
    FPulseWidth.store(double(APace.Duration) * 1000.0, std::memory_order_relaxed);
    // R adds the strand impedance of Origin1, if any, and of the destination. For example,
    // VoltageAVG 2.5 with R 1000 gives 2.7, which rounds to 2.5 mA. An R of 0 or less leaves the
    // current unavailable.
    if (AStrand) {
        const double R =
            (FNegativeOrigin1 >= 0 ? AStrand(FNegativeOrigin1) : 0.0) + AStrand(FPositiveDestination);
        if (R > 0) {
            FCurrent = RoundCurrent(FVoltageAVG / R * 1.08 * 1000);
            FCurrentAvailable = true;
        }
    }
}

TPacePulseMessage::TPacePulseMessage(double APulseWidth, double AVoltage, int APositive, int ANegative,
                                     int64_t ACreationTime, TKordavexTime AKordavexCreationTime)
    : TGCSMessageBase(0), FNegativeOrigin1(ANegative), FPositiveDestination(APositive), FVoltage(AVoltage),
      FVoltageAVG(AVoltage), FCreationTime(ACreationTime), FKordavexCreationTime(AKordavexCreationTime) {
    FPulseWidth.store(APulseWidth, std::memory_order_relaxed);
    // Indices outside 0..KX_VECTOR_ELECTRODES-1, such as -1, leave their bits unset.
    if (ANegative >= 0 && ANegative < KX_VECTOR_ELECTRODES) FVector |= TVectorBitField(1) << (2 * ANegative);
    if (APositive >= 0 && APositive < KX_VECTOR_ELECTRODES) FVector |= TVectorBitField(2) << (2 * APositive);
}

// The revision is cut at its zero byte first, then read as a decimal number.
TDHFEEpromMessage::TDHFEEpromMessage(uint32_t APackageNo, const DHF_EEPROM_PARAM32& AEEprom)
    : TGCSMessageBase(APackageNo), FDHFEEprom(AEEprom),
      FHWRevisionStr(EEpromRevisionText(FieldText(AEEprom.HWRevision, sizeof AEEprom.HWRevision))) {}

TELectrodeMessage::TELectrodeMessage(uint32_t APackageNo, const DHF_ELECTRODE_CONFIG& AElectrode)
    : TGCSMessageBase(APackageNo), FElectrode(AElectrode),
      FSerialStr(FieldText(AElectrode.Serial, sizeof AElectrode.Serial)), FHWRevision(AElectrode.HWRevision),
      FHWRevisionStr(RevisionText(AElectrode.HWRevision)) {}

// The wave is biphasic when Duration2 is non-zero, and the polarity is '-' when Voltage1_RV is
// negative.
TShockMessage::TShockMessage(uint32_t APackageNo, const CMD_GCSTH_SHOCK_PARAM32& AShock, float ATotalEnergy,
                             int64_t ACreationTime, TKordavexTime AKordavexCreationTime)
    : TGCSMessageBase(APackageNo), FCreationTime(ACreationTime),
      FDefiWaveType(AShock.Duration2 != 0 ? dwBiphasic : dwMonophasic), FDuration1(AShock.Duration1),
      FDuration2(AShock.Duration2), FEnergy1(AShock.Energy1), FEnergy2(AShock.Energy2),
      FKordavexCreationTime(AKordavexCreationTime), FShockPolarity(AShock.Voltage1_RV < 0 ? '-' : '+'),
      FShockType(AShock.ShockType), FTotalEnergy(ATotalEnergy), FVoltage1_RV(AShock.Voltage1_RV),
      FVoltage1_SVC(AShock.Voltage1_SVC), FVoltage2_RV(AShock.Voltage2_RV),
      FVoltage2_SVC(AShock.Voltage2_SVC) {
    // Type 1 uses the RV-SVC differences, while types 2, 3 and 6 use RV alone. Type 2 with RV 800
    // then 400 gives total 800 and tilt 0.5. Other types, or a zero first voltage, leave the tilt
    // at 0.
    switch (FShockType) {
    case 1:
        FTotalVoltage = std::fabs(FVoltage1_RV - FVoltage1_SVC);
        if (FTotalVoltage != 0)
            FTilt = (FTotalVoltage - std::fabs(FVoltage2_RV - FVoltage2_SVC)) / FTotalVoltage;
        break;
    case 2:
    case 3:
    case 6:
        FTotalVoltage = std::fabs(FVoltage1_RV);
        if (FTotalVoltage != 0) FTilt = (FTotalVoltage - std::fabs(FVoltage2_RV)) / FTotalVoltage;
        break;
    default:
        FTotalVoltage = 0;
        break;
    }
    // The impedance is a fixed value per shock type, and unlisted types take 80.
    switch (FShockType) {
    case 1:
        FImpedance = 50;
        break;
    case 2:
        FImpedance = 79;
        break;
    case 3:
        FImpedance = 40;
        break;
    case 6:
        FImpedance = 71;
        break;
    default:
        FImpedance = 80;
        break;
    }
}
