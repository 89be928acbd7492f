#pragma once
// Messages of the adapter box link: everything the box reports and every change of the link's
// state. Published on the box device's subject; created on the heart thread (received packets)
// or the main thread (state changes), read on any thread. Immutable, except a pace pulse's width.
#include "AdapterBox.h"
#include "Messages.h"
#include "NotificationKinds.h"

// Notification kinds (the identifiers the messages are published with).
KX_KIND(nkDeviceMessage, "{2FDA3E30-7732-421A-8A72-42985ACB6461}");
KX_KIND(nkIdMessage, "{7E8FF88F-0DA0-466C-9BF2-CE30D518A7DF}");
KX_KIND(nkInterfaceLoopMessage, "{A37489DE-84DA-4A63-A2E1-F5D6B77610E3}");
KX_KIND(nkPacePulseMessage, "{FB7CA589-4556-4149-85A0-7D42E79A37E1}");
KX_KIND(nkWhoAmIMessage, "{5077306A-400E-4DAE-A3B5-405A5DF869DD}");
KX_KIND(nkDHFStatusMessage, "{A895D5E1-6180-45CD-BD68-26E244F09A22}");
KX_KIND(nkDHFEEpromMessage, "{6147881A-5151-4ABB-8C5D-98E0664B1D94}");
KX_KIND(nkElectrodeMessage, "{C3B7FDD9-18AB-42DF-9285-623AC5F95FD3}");
KX_KIND(nkPigtailMessage, "{4E96BE7C-B9F9-41DA-B4C4-D22AA554AB71}");
KX_KIND(nkCompatibleDeviceTypesMessage, "{540D29F1-C361-4927-A15D-76CDCD8FF97B}");
KX_KIND(nkShockMessage, "{3390E1C3-8FAA-4811-82C7-6336B6AEBC65}");
KX_KIND(nkTemperatureMessage, "{FE27B689-D621-48EA-9D34-1EB7A2475E02}");
KX_KIND(nkCalibrationMessage, "{5D39116B-2E7B-4430-A721-5E4DBFC8A266}");
KX_KIND(nkHWMessage, "{A93C0D1E-E923-4AD9-8D8C-142B91F33C92}");
KX_KIND(nkAlertMessage, "{0B30FB48-9A61-4C35-90E7-89FF213A3815}");

// Interface identifiers of the message interfaces.
struct IGCSMessage : virtual IInterface {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000001}");
    virtual uint32_t PackageNo() const = 0; // Id of the packet it came from; 0 when made by the PC
};

struct IDeviceMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000002}");
    virtual const TDeviceInfo& DeviceInfo() const = 0;
    virtual std::string DeviceName() const = 0;
    virtual TDeviceState DeviceState() const = 0;
    virtual bool IsFirmware() const = 0;
    virtual uint16_t ProductId() const = 0;
    virtual uint16_t VendorId() const = 0;
};

struct IIdMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000003}");
    virtual uint32_t HW_Revision() const = 0;
    virtual std::string HW_RevisionStr() const = 0; // "1.002" for 0x1002
    virtual std::string SerialStr() const = 0;
};

struct IInterfaceLoopMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000004}");
    virtual int64_t CountTotal() const = 0;
    virtual int64_t MaxLoopTime100() const = 0;   // µs
    virtual int64_t Sum100() const = 0;           // µs
    virtual int64_t SumTotal() const = 0;         // µs
    virtual int64_t TotalMaxLoopTime() const = 0; // µs
};

struct IPacePulseMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000005}");
    virtual int64_t CreationTime() const = 0;               // µs, high-resolution clock
    virtual TKordavexTime KordavexCreationTime() const = 0; // simulated ms
    virtual int NegativeOrigin1() const = 0;                // electrode number, -1 none
    virtual int NegativeOrigin2() const = 0;
    virtual int PositiveDestination() const = 0; // 10 the can
    virtual double PulseWidth() const = 0;       // ms
    virtual TVectorBitField Vector() const = 0;
    virtual double Voltage() const = 0; // V
    // The one mutator: the heart model may replace the width (heart loop thread).
    virtual void SetPulseWidth(double APulseWidth) const = 0;
    virtual double Current() const = 0; // mA
    virtual bool CurrentAvailable() const = 0;
    virtual double VoltageAVG() const = 0; // V
};

struct IWhoAmIMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000006}");
    virtual uint16_t Bank() const = 0;
    virtual uint16_t BLVersion0() const = 0;
    virtual uint16_t BLVersion1() const = 0;
    virtual uint16_t FWVersion0() const = 0;
    virtual uint16_t FWVersion1() const = 0;
    virtual uint16_t Identifier() const = 0; // 1 firmware running, 0 boot loader
};

struct IDHFStatusMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000007}");
    virtual uint8_t ConnectedState() const = 0;
    virtual TKordavexTime ReceiveTime() const = 0;
};

struct IDHFEEpromMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000008}");
    virtual const DHF_EEPROM_PARAM32& DHFEEprom() const = 0;
    virtual std::string HWRevisionStr() const = 0;
};

struct IElectrodeMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000009}");
    virtual const DHF_ELECTRODE_CONFIG& Electrode() const = 0;
    virtual uint32_t HWRevision() const = 0;
    virtual std::string HWRevisionStr() const = 0;
    virtual std::string SerialStr() const = 0;
};

struct IPigtailMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-00000000000A}");
    virtual uint8_t GetPigtail() const = 0;
};

struct ICompatibleDeviceTypesMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-00000000000B}");
    virtual bool GetAdapterboxConnected() const = 0;
    virtual TDeviceTypeSet GetCompatibleDeviceTypes() const = 0;
};

struct IShockMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-00000000000C}");
    virtual TDefiWaveType DefiWaveType() const = 0;
    virtual float Duration1() const = 0; // s
    virtual float Duration2() const = 0; // s
    virtual float Energy1() const = 0;   // J
    virtual float Energy2() const = 0;   // J
    virtual int Impedance() const = 0;   // ohms
    virtual char ShockPolarity() const = 0;
    virtual int32_t ShockType() const = 0;
    virtual int64_t CreationTime() const = 0;               // µs
    virtual TKordavexTime KordavexCreationTime() const = 0; // ms
    virtual float Tilt() const = 0;
    virtual float TotalEnergy() const = 0;
    virtual float TotalVoltage() const = 0;
    virtual float Voltage1_RV() const = 0;
    virtual float Voltage1_SVC() const = 0;
    virtual float Voltage2_RV() const = 0;
    virtual float Voltage2_SVC() const = 0;
};

struct ITemperatureMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-00000000000D}");
    virtual float AsKelvin() const = 0;
    virtual float AsCelsius() const = 0;
    virtual float AsFahrenheit() const = 0;
};

struct ICalibrationMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-00000000000E}");
    virtual bool InCalibration() const = 0;
    virtual int64_t Progress() const = 0; // ms since the DHF connected
};

struct IBaseMessage : virtual IGCSMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-00000000000F}");
    virtual std::string DebugMessage() const = 0;
};

struct IHWMessage : virtual IBaseMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000010}");
};

struct IAlertMessage : virtual IBaseMessage {
    KX_IID("{9A4B6D20-0000-4B00-A000-000000000011}");
};
