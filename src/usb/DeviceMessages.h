/*
 * Declares the message objects handed to consumers. Each implements its interface over values
 * fixed by its constructor, and the package number sits in TGCSMessageBase. Messages built from
 * link state or from direct arguments pass package number 0, and only packet-based ones carry the
 * box's number. Three helper functions turn raw revision and text fields into strings for these
 * constructors. TStrandImpedance lets the decoder supply electrode impedances so a pace pulse can
 * carry a current.
 */
#pragma once
// The device message classes: filled by their constructors from the box's packets or the link's
// state, never changed afterwards (a pace pulse's width excepted, which is atomic).
#include "../interfaces/DeviceMessages.h"

#include <atomic>
#include <functional>

// Every message class derives from this base and gets PackageNo from it.
class TGCSMessageBase : public virtual IGCSMessage {
public:
    explicit TGCSMessageBase(uint32_t APackageNo) : FPackageNo(APackageNo) {}
    uint32_t PackageNo() const override { return FPackageNo; }

private:
    uint32_t FPackageNo;
};

// "%1x.%3.3x" of revision div 4096 and mod 4096: 0x1002 reads "1.002".
std::string RevisionText(uint32_t ARevision);
// An EEPROM revision text read as a decimal number n: "n div 1000.n mod 1000", else the text.
std::string EEpromRevisionText(const std::string& AText);
// A fixed text field up to its first zero byte.
std::string FieldText(const char* AField, size_t ASize);

// Built from the link's device state rather than from a packet, so its package number is 0.
class TDeviceMessage final : public TGCSMessageBase, public virtual IDeviceMessage {
public:
    TDeviceMessage(std::string ADeviceName, TDeviceState AState, bool AIsFirmware, uint16_t AProductId,
                   uint16_t AVendorId, TDeviceInfo AInfo);
    // Returns a reference that stays valid only while the message lives. The string getters return
    // copies.
    const TDeviceInfo& DeviceInfo() const override { return FDeviceInfo; }
    std::string DeviceName() const override { return FDeviceName; }
    TDeviceState DeviceState() const override { return FDeviceState; }
    bool IsFirmware() const override { return FIsFirmware; }
    uint16_t ProductId() const override { return FProductId; }
    uint16_t VendorId() const override { return FVendorId; }

private:
    std::string FDeviceName;
    TDeviceState FDeviceState;
    bool FIsFirmware;
    uint16_t FProductId, FVendorId;
    TDeviceInfo FDeviceInfo;
};

// The revision text is made once, by RevisionText, in the constructor.
class TIdMessage final : public TGCSMessageBase, public virtual IIdMessage {
public:
    TIdMessage(uint32_t APackageNo, std::string ASerial, uint32_t AHWRevision);
    uint32_t HW_Revision() const override { return FHW_Revision; }
    std::string HW_RevisionStr() const override { return FHW_RevisionStr; }
    std::string SerialStr() const override { return FSerialStr; }

private:
    std::string FSerialStr;
    uint32_t FHW_Revision;
    std::string FHW_RevisionStr;
};

// Every value defaults to 0, and the whole struct is copied into the message.
struct TInterfaceLoopValues {
    int64_t CountTotal = 0, MaxLoopTime100 = 0, Sum100 = 0, TotalMaxLoopTime = 0, TotalSum = 0;
};

class TInterfaceLoopMessage final : public TGCSMessageBase, public virtual IInterfaceLoopMessage {
public:
    explicit TInterfaceLoopMessage(const TInterfaceLoopValues& AValues) : TGCSMessageBase(0), F(AValues) {}
    int64_t CountTotal() const override { return F.CountTotal; }
    int64_t MaxLoopTime100() const override { return F.MaxLoopTime100; }
    int64_t Sum100() const override { return F.Sum100; }
    // SumTotal reads the TotalSum field.
    int64_t SumTotal() const override { return F.TotalSum; }
    int64_t TotalMaxLoopTime() const override { return F.TotalMaxLoopTime; }

private:
    TInterfaceLoopValues F;
};

// Strand impedance (ohms) of an electrode for the temporary-device current; 0 for electrodes
// without one.
using TStrandImpedance = std::function<double(int AElectrode)>;

// Origins and destination are electrode indices, with -1 for no origin. Current holds meaning only
// while CurrentAvailable is true.
class TPacePulseMessage final : public TGCSMessageBase, public virtual IPacePulseMessage {
public:
    // From a pace packet. AStrand is given only when the current is wanted (a temporary device
    // whose thresholds are set in milliamperes).
    TPacePulseMessage(uint32_t APackageNo, const CMD_GCSTH_PACE_PARAM32& APace, int64_t ACreationTime,
                      TKordavexTime AKordavexCreationTime, const TStrandImpedance& AStrand = {});
    // Directly, without current (the demo pacemaker).
    TPacePulseMessage(double APulseWidth, double AVoltage, int APositive, int ANegative,
                      int64_t ACreationTime, TKordavexTime AKordavexCreationTime);

    int64_t CreationTime() const override { return FCreationTime; }
    TKordavexTime KordavexCreationTime() const override { return FKordavexCreationTime; }
    int NegativeOrigin1() const override { return FNegativeOrigin1; }
    int NegativeOrigin2() const override { return FNegativeOrigin2; }
    int PositiveDestination() const override { return FPositiveDestination; }
    double PulseWidth() const override { return FPulseWidth.load(std::memory_order_relaxed); }
    TVectorBitField Vector() const override { return FVector; }
    double Voltage() const override { return FVoltage; }
    // Declared const yet writes the mutable atomic. Relaxed order suffices, since every other
    // field is fixed at construction.
    void SetPulseWidth(double APulseWidth) const override {
        FPulseWidth.store(APulseWidth, std::memory_order_relaxed);
    }
    double Current() const override { return FCurrent; }
    bool CurrentAvailable() const override { return FCurrentAvailable; }
    double VoltageAVG() const override { return FVoltageAVG; }

    // Nearest step, halves to the even multiple: 0.1 mA below 1, 0.5 below 5, else 1 mA.
    static double RoundCurrent(double AMilliampere);

private:
    // Set only when a strand callback gives a positive total impedance.
    double FCurrent = 0;
    bool FCurrentAvailable = false;
    // The destination starts at beCAN, which the packet constructor treats as adding no voltage.
    int FNegativeOrigin1 = -1, FNegativeOrigin2 = -1, FPositiveDestination = beCAN;
    // Mutable so SetPulseWidth works on the const message consumers hold.
    mutable std::atomic<double> FPulseWidth{0};
    TVectorBitField FVector = 0;
    double FVoltage = 0, FVoltageAVG = 0;
    int64_t FCreationTime;
    TKordavexTime FKordavexCreationTime;
};

// Stores the bank, versions and identifier exactly as given.
class TWhoAmIMessage final : public TGCSMessageBase, public virtual IWhoAmIMessage {
public:
    TWhoAmIMessage(uint32_t APackageNo, uint16_t ABank, uint16_t ABLVersion0, uint16_t ABLVersion1,
                   uint16_t AFWVersion0, uint16_t AFWVersion1, uint16_t AIdentifier)
        : TGCSMessageBase(APackageNo), FBank(ABank), FBLVersion0(ABLVersion0), FBLVersion1(ABLVersion1),
          FFWVersion0(AFWVersion0), FFWVersion1(AFWVersion1), FIdentifier(AIdentifier) {}
    uint16_t Bank() const override { return FBank; }
    uint16_t BLVersion0() const override { return FBLVersion0; }
    uint16_t BLVersion1() const override { return FBLVersion1; }
    uint16_t FWVersion0() const override { return FFWVersion0; }
    uint16_t FWVersion1() const override { return FFWVersion1; }
    uint16_t Identifier() const override { return FIdentifier; }

private:
    uint16_t FBank, FBLVersion0, FBLVersion1, FFWVersion0, FFWVersion1, FIdentifier;
};

// The receive time comes from the caller, not from the packet.
class TDHFStatusMessage final : public TGCSMessageBase, public virtual IDHFStatusMessage {
public:
    TDHFStatusMessage(uint32_t APackageNo, uint8_t AConnectState, TKordavexTime AReceiveTime)
        : TGCSMessageBase(APackageNo), FConnectState(AConnectState), FReceiveTime(AReceiveTime) {}
    uint8_t ConnectedState() const override { return FConnectState; }
    TKordavexTime ReceiveTime() const override { return FReceiveTime; }

private:
    uint8_t FConnectState;
    TKordavexTime FReceiveTime;
};

// Keeps a full copy of the EEPROM struct, so it outlives the decoder's buffer.
class TDHFEEpromMessage final : public TGCSMessageBase, public virtual IDHFEEpromMessage {
public:
    TDHFEEpromMessage(uint32_t APackageNo, const DHF_EEPROM_PARAM32& AEEprom);
    const DHF_EEPROM_PARAM32& DHFEEprom() const override { return FDHFEEprom; }
    std::string HWRevisionStr() const override { return FHWRevisionStr; }

private:
    DHF_EEPROM_PARAM32 FDHFEEprom;
    std::string FHWRevisionStr;
};

// The serial is cut at its zero byte and the revision text comes from RevisionText.
class TELectrodeMessage final : public TGCSMessageBase, public virtual IElectrodeMessage {
public:
    TELectrodeMessage(uint32_t APackageNo, const DHF_ELECTRODE_CONFIG& AElectrode);
    const DHF_ELECTRODE_CONFIG& Electrode() const override { return FElectrode; }
    uint32_t HWRevision() const override { return FHWRevision; }
    std::string HWRevisionStr() const override { return FHWRevisionStr; }
    std::string SerialStr() const override { return FSerialStr; }

private:
    DHF_ELECTRODE_CONFIG FElectrode;
    std::string FSerialStr;
    uint32_t FHWRevision;
    std::string FHWRevisionStr;
};

// Keeps the raw pigtail byte, with no name attached.
class TPigtailMessage final : public TGCSMessageBase, public virtual IPigtailMessage {
public:
    TPigtailMessage(uint32_t APackageNo, uint8_t APigtail)
        : TGCSMessageBase(APackageNo), FPigtailVersion(APigtail) {}
    uint8_t GetPigtail() const override { return FPigtailVersion; }

private:
    uint8_t FPigtailVersion;
};

// Reports link state rather than a packet, so its package number is 0.
class TCompatibleDeviceTypesMessage final : public TGCSMessageBase,
                                            public virtual ICompatibleDeviceTypesMessage {
public:
    TCompatibleDeviceTypesMessage(TDeviceTypeSet ATypes, bool AAdapterBoxConnected)
        : TGCSMessageBase(0), FCompatibleDeviceTypes(ATypes), FAdapterBoxConnected(AAdapterBoxConnected) {}
    bool GetAdapterboxConnected() const override { return FAdapterBoxConnected; }
    TDeviceTypeSet GetCompatibleDeviceTypes() const override { return FCompatibleDeviceTypes; }

private:
    TDeviceTypeSet FCompatibleDeviceTypes;
    bool FAdapterBoxConnected;
};

// Derived values (wave type, polarity, total voltage, tilt, impedance) are fixed in the
// constructor, and the total energy comes in from the caller.
class TShockMessage final : public TGCSMessageBase, public virtual IShockMessage {
public:
    TShockMessage(uint32_t APackageNo, const CMD_GCSTH_SHOCK_PARAM32& AShock, float ATotalEnergy,
                  int64_t ACreationTime, TKordavexTime AKordavexCreationTime);
    TDefiWaveType DefiWaveType() const override { return FDefiWaveType; }
    float Duration1() const override { return FDuration1; }
    float Duration2() const override { return FDuration2; }
    float Energy1() const override { return FEnergy1; }
    float Energy2() const override { return FEnergy2; }
    int Impedance() const override { return FImpedance; }
    char ShockPolarity() const override { return FShockPolarity; }
    int32_t ShockType() const override { return FShockType; }
    int64_t CreationTime() const override { return FCreationTime; }
    TKordavexTime KordavexCreationTime() const override { return FKordavexCreationTime; }
    float Tilt() const override { return FTilt; }
    float TotalEnergy() const override { return FTotalEnergy; }
    float TotalVoltage() const override { return FTotalVoltage; }
    float Voltage1_RV() const override { return FVoltage1_RV; }
    float Voltage1_SVC() const override { return FVoltage1_SVC; }
    float Voltage2_RV() const override { return FVoltage2_RV; }
    float Voltage2_SVC() const override { return FVoltage2_SVC; }

private:
    int64_t FCreationTime;
    TDefiWaveType FDefiWaveType;
    float FDuration1, FDuration2, FEnergy1, FEnergy2;
    int FImpedance;
    TKordavexTime FKordavexCreationTime;
    char FShockPolarity;
    int32_t FShockType;
    // Both default to 0, which is what unknown shock types and a zero first voltage leave.
    float FTilt = 0, FTotalEnergy, FTotalVoltage = 0;
    float FVoltage1_RV, FVoltage1_SVC, FVoltage2_RV, FVoltage2_SVC;
};

// Stored in kelvin: 310.15 K reads 37 °C and 98.6 °F.
class TTemperatureMessage final : public TGCSMessageBase, public virtual ITemperatureMessage {
public:
    TTemperatureMessage(uint32_t APackageNo, float AKelvin)
        : TGCSMessageBase(APackageNo), FTemperature(AKelvin) {}
    float AsKelvin() const override { return FTemperature; }
    float AsCelsius() const override { return FTemperature - 273.15f; }
    float AsFahrenheit() const override { return FTemperature * 1.8f - 459.67f; }

private:
    float FTemperature;
};

// Link state with package number 0. Progress is passed through unchanged.
class TCalibrationMessage final : public TGCSMessageBase, public virtual ICalibrationMessage {
public:
    TCalibrationMessage(bool AInCalibration, int64_t AProgress)
        : TGCSMessageBase(0), FInCalibration(AInCalibration), FProgress(AProgress) {}
    bool InCalibration() const override { return FInCalibration; }
    int64_t Progress() const override { return FProgress; }

private:
    bool FInCalibration;
    int64_t FProgress;
};

// One template serves text-only interfaces. The two aliases below differ only in the interface
// they implement, so consumers tell them apart by that interface.
template <class IText> class TTextMessageOf final : public TGCSMessageBase, public virtual IText {
public:
    TTextMessageOf(uint32_t APackageNo, std::string AText)
        : TGCSMessageBase(APackageNo), FDebugMsg(std::move(AText)) {}
    std::string DebugMessage() const override { return FDebugMsg; }

private:
    std::string FDebugMsg;
};
using THWMessage = TTextMessageOf<IHWMessage>;
using TAlertMessage = TTextMessageOf<IAlertMessage>;
