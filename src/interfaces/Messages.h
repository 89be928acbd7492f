/*
 * Declares the read-only message interfaces of model notifications, each with its own identifier
 * set through KX_IID inside the interface body. Several interfaces form small families that share
 * a base: the atrial, right and left ventricular event messages add nothing to IEventMessage but
 * their identifier. The command messages share IBaseCommandMessage's index, text and kind and
 * differ only in the typed value they add. The macro messages here carry what the macro component
 * publishes under its notification kinds.
 */
#pragma once
// Message interfaces of the model. Messages are immutable; observers read them on whatever
// thread delivers them (the publisher's for synchronous, the main thread for window observers).
#include "ClassroomTypes.h"
#include "Interface.h"
#include "Types.h"
#include <string>
#include <vector>

// Declares a constexpr static IID parsed from the GUID text at compile time; the identifiers of
// this file differ only in their last group, which counts up in hexadecimal from 1 to 23 in
// declaration order.
#define KX_IID(TEXT) static constexpr TGUID IID = TGUID::FromString(TEXT)

template <class T>
struct IDataInterface : virtual IInterface {
    // All instances share one identifier: the notification kind tells which T is carried.
    KX_IID("{7C1D0E00-0000-4000-8000-000000000001}");
    virtual T GetData() const = 0;
};

struct IEventMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000002}");
    virtual int BeatToBeat() const = 0;
    virtual TKordavexTime EventTime() const = 0;
};
// Inherits virtually and declares only a new IID, so a handler tells the chamber of an event by
// which of the three identifiers the message has, not by any extra data.
struct IAtrialEventMessage : virtual IEventMessage {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000003}");
};
struct IRightVentricularEventMessage : virtual IEventMessage {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000004}");
};
struct ILeftVentricularEventMessage : virtual IEventMessage {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000005}");
};

struct IDrawPartMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000006}");
    virtual THeartColor GetColor() const = 0;
    virtual int GetCount() const = 0;
    virtual int GetPartNumber(int AIdx) const = 0;
    virtual const TIntArray& GetPartNumbers() const = 0;
};

struct IDeviceTypeMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000007}");
    virtual bool GetAdapterboxConnected() const = 0;
    virtual TDeviceTypeSet GetCompatibleDeviceTypes() const = 0;
    virtual TDeviceTypeEnum GetDeviceType() const = 0;
    // Holds both the new and the previous device type, so one message describes the whole change.
    virtual TDeviceTypeEnum GetPreviousDeviceType() const = 0;
};

// Sets of rhythm types as bit masks over the rhythm enumeration's ordinals.
using TRhythmTypeBits = uint64_t;

struct IRhythmMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000008}");
    virtual std::string Description() const = 0;
    // Both masks use bit n for the rhythm whose ordinal is n, so the rhythm with ordinal 3 is the
    // bit value 8; a uint64_t leaves room for ordinals 0 to 63 only.
    virtual TRhythmTypeBits DisplayRhythms() const = 0;
    virtual TRhythmTypeBits Rhythms() const = 0;
};

struct ILargeDelayMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000009}");
    virtual TLargeDelay GetLargeDeley() const = 0;
};

struct IRunningStateMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000000A}");
    virtual TSimStates GetState() const = 0;
    virtual int GetSlowMotionFactor() const = 0;
};

struct ITimeDelayMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000000B}");
    virtual double MaxTimeDelay() const = 0; // milliseconds
};

struct IRateMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000000C}");
    virtual bool Active() const = 0;
    virtual double Rate() const = 0; // per minute
    virtual bool RVTachyActive() const = 0;
};

struct IPaceMakerMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000000D}");
    virtual std::string Description() const = 0;
    virtual bool IsExtern() const = 0;
};

struct IBlockMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000000E}");
    virtual std::string AccessoryPathwayDescription() const = 0;
    virtual std::string AVBlockDescription() const = 0;
    virtual std::string LBBBDescription() const = 0;
    virtual std::string RBBBDescription() const = 0;
    virtual std::string RetrogradeConnectionDescription() const = 0;
};

struct IExerciseMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000000F}");
    virtual double BreathRate() const = 0;
    virtual int CurrentExercise() const = 0;
    virtual std::string Description() const = 0;
    virtual TExerciseState ExerciseState() const = 0;
    virtual int Workload() const = 0;
};

struct IMacroStateMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000010}");
    // Published under nkMacroState; GetMacro carries the script text only together with the
    // msStarted state.
    virtual TMacroStates GetMacroState() const = 0;
    virtual std::string GetMacro() const = 0;
};

struct ICompileResultMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000011}");
    virtual std::string GetError() const = 0;
    virtual int GetErrorLine() const = 0;
};

struct IMacroMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000012}");
    virtual std::string GetMessage() const = 0;
    // Published under nkMacroTextMessage: a true GetReset stands for clearing the message area,
    // otherwise GetMessage is one line the macro's Message wrote.
    virtual bool GetReset() const = 0;
};

struct ICursorMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000013}");
    virtual bool Left() const = 0;
    virtual TKordavexTime Time() const = 0;
};

struct ITimeMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000014}");
    virtual TKordavexTime Time() const = 0;
};

struct IChangeSpeedMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000015}");
    virtual double Speed() const = 0;
};

struct IInitECGMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000016}");
    virtual int NumberOfStripes() const = 0;
    virtual int NumberOfTraces() const = 0;
};

struct IInitTraceMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000017}");
    virtual int Stripe() const = 0;
    virtual int Trace() const = 0;
    virtual int YTopPosition() const = 0;
    virtual int YMidPosition() const = 0;
};

// Base of six command messages: IExecuteCommandMessage adds nothing but its identifier, while the
// bool, int, float, string and int array variants each add one typed value accessor.
struct IBaseCommandMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000018}");
    virtual int CommandIdx() const = 0;
    virtual std::string CommandString() const = 0;
    virtual TCommandKind CommandKind() const = 0;
};
// Carries no value, so a command of this kind is fully described by the base's index, text and
// kind.
struct IExecuteCommandMessage : virtual IBaseCommandMessage {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000019}");
};
struct IBoolCommandMessage : virtual IBaseCommandMessage {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000001A}");
    virtual bool BoolValue() const = 0;
};
struct IIntCommandMessage : virtual IBaseCommandMessage {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000001B}");
    virtual int IntValue() const = 0;
};
struct IFloatCommandMessage : virtual IBaseCommandMessage {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000001C}");
    virtual double FloatValue() const = 0;
};
struct IStringCommandMessage : virtual IBaseCommandMessage {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000001D}");
    virtual std::string StringValue() const = 0;
};
struct IIntArrayCommandMessage : virtual IBaseCommandMessage {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000001E}");
    // Returns the array by value, unlike IDrawPartMessage::GetPartNumbers, which returns a const
    // reference.
    virtual TIntArray IntArrayValue() const = 0;
};

struct IRemoteConnectionMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-00000000001F}");
    virtual TConnectEvent ConnectEvent() const = 0;
    virtual std::string ErrorMessage() const = 0;
    virtual bool IsMaster() const = 0;
};

struct IRemoteMacroMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000020}");
    virtual int Command() const = 0;
    virtual std::string Macro() const = 0;
};

struct IRemoteSlavesListMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000021}");
    // The connected trainees (Classroom types).
    virtual const TSlavesList& SlavesList() const = 0;
};

struct IMPPaceMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000022}");
    virtual int Origin() const = 0;
    virtual TKordavexTime PaceTime() const = 0;
};

struct IStateFileMessage : virtual IInterface {
    KX_IID("{7C1D0E00-0000-4000-8000-000000000023}");
    virtual TStateFileEvent StateFileEvent() const = 0;
};
