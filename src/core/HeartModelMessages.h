/*
 * Immutable message objects for the interfaces declared in Messages.h. Each class copies or moves
 * its constructor arguments into private fields, and each getter returns one field unchanged, so a
 * message never changes after it is built. Class templates share one implementation across several
 * interfaces: TDataMessage for any payload type, TEventMessageOf for the four event interfaces,
 * and TCommandMessageOf for command messages. A local macro adds one typed value on top of
 * TCommandMessageOf. MakeDataMessage is the one helper here that builds a message behind a shared
 * pointer to const.
 */
#pragma once
// The model's message classes: filled by the constructor, never changed afterwards.
#include "../interfaces/Messages.h"

#include <memory>

// Generic payload message: the interface parameter T fixes both the stored type and what GetData
// returns.
template <class T>
class TDataMessage final : public IDataInterface<T> {
public:
    // The argument is taken by value and moved in, so callers can pass temporaries without an
    // extra copy.
    explicit TDataMessage(T AData) : FData(std::move(AData)) {}
    // Returns by value, so each call hands out a copy of the payload, not a reference into the
    // message.
    T GetData() const override { return FData; }

private:
    T FData;
};
template <class T>
TMessagePtr MakeDataMessage(T AData) {
    // Allocates the message as const and returns it as TMessagePtr, so holders of the pointer
    // cannot modify the payload.
    return std::make_shared<const TDataMessage<T>>(std::move(AData));
}

// One implementation shared by the four event interfaces, which are each exposed under their own
// alias below; IEvent must declare BeatToBeat and EventTime as virtual.
template <class IEvent>
class TEventMessageOf final : public IEvent {
public:
    TEventMessageOf(int ABeatToBeat, TKordavexTime AEventTime) : FBeatToBeat(ABeatToBeat), FEventTime(AEventTime) {}
    int BeatToBeat() const override { return FBeatToBeat; }
    TKordavexTime EventTime() const override { return FEventTime; }

private:
    int FBeatToBeat;
    TKordavexTime FEventTime;
};
using TEventMessage = TEventMessageOf<IEventMessage>;
using TAtrialEventMessage = TEventMessageOf<IAtrialEventMessage>;
using TRightVentricularEventMessage = TEventMessageOf<IRightVentricularEventMessage>;
using TLeftVentricularEventMessage = TEventMessageOf<ILeftVentricularEventMessage>;

// List of part numbers plus one colour that applies to all of them.
class TDrawPartMessage final : public IDrawPartMessage {
public:
    // Without an explicit colour, the parts get colStim.
    explicit TDrawPartMessage(TIntArray AParts, THeartColor AColor = colStim)
        : FParts(std::move(AParts)), FColor(AColor) {}
    // Convenience form for a single part; it builds a one-element list.
    TDrawPartMessage(int APart, THeartColor AColor) : FParts{APart}, FColor(AColor) {}
    THeartColor GetColor() const override { return FColor; }
    // Cast to int to match the interface; the count is the list size.
    int GetCount() const override { return int(FParts.size()); }
    // Uses at(), so an index outside 0..GetCount()-1 throws std::out_of_range; a negative index
    // becomes a huge size_t and also throws.
    int GetPartNumber(int AIdx) const override { return FParts.at(size_t(AIdx)); }
    // The returned reference stays valid only as long as this message object lives.
    const TIntArray& GetPartNumbers() const override { return FParts; }

private:
    TIntArray FParts;
    THeartColor FColor;
};

// Holds the current and the previous device type, the set of compatible types and whether the
// adapter box is connected; no relation between these values is checked.
class TDeviceTypeMessage final : public IDeviceTypeMessage {
public:
    TDeviceTypeMessage(TDeviceTypeEnum ADeviceType, TDeviceTypeEnum APrevious, TDeviceTypeSet ACompatible,
                       bool AAdapterboxConnected)
        : FDeviceType(ADeviceType), FPrevious(APrevious), FCompatible(ACompatible), FConnected(AAdapterboxConnected) {}
    bool GetAdapterboxConnected() const override { return FConnected; }
    TDeviceTypeSet GetCompatibleDeviceTypes() const override { return FCompatible; }
    TDeviceTypeEnum GetDeviceType() const override { return FDeviceType; }
    TDeviceTypeEnum GetPreviousDeviceType() const override { return FPrevious; }

private:
    // FDeviceType and FPrevious are both TDeviceTypeEnum and are filled in constructor order.
    TDeviceTypeEnum FDeviceType, FPrevious;
    TDeviceTypeSet FCompatible;
    bool FConnected;
};

// Holds two separate rhythm bit sets; Rhythms and DisplayRhythms are stored independently, and no
// relation between them is enforced.
class TRhythmMessage final : public IRhythmMessage {
public:
    // Argument order is description, then Rhythms, then DisplayRhythms; swapping the two bit-set
    // arguments would compile silently.
    TRhythmMessage(std::string ADescription, TRhythmTypeBits ARhythms, TRhythmTypeBits ADisplayRhythms)
        : FDescription(std::move(ADescription)), FRhythms(ARhythms), FDisplay(ADisplayRhythms) {}
    std::string Description() const override { return FDescription; }
    TRhythmTypeBits DisplayRhythms() const override { return FDisplay; }
    TRhythmTypeBits Rhythms() const override { return FRhythms; }

private:
    std::string FDescription;
    TRhythmTypeBits FRhythms, FDisplay;
};

class TLargeDelayMessage final : public ILargeDelayMessage {
public:
    explicit TLargeDelayMessage(TLargeDelay A) : F(A) {}
    TLargeDelay GetLargeDeley() const override { return F; }

private:
    TLargeDelay F;
};

class TRunningStateMessage final : public IRunningStateMessage {
public:
    // Pairs the simulation state with the slow-motion factor; the factor is stored as given, with
    // no range check.
    TRunningStateMessage(TSimStates AState, int ASlowMotionFactor) : FState(AState), FFactor(ASlowMotionFactor) {}
    TSimStates GetState() const override { return FState; }
    int GetSlowMotionFactor() const override { return FFactor; }

private:
    TSimStates FState;
    int FFactor;
};

class TTimeDelayMessage final : public ITimeDelayMessage {
public:
    // Stores the maximum time delay as a plain double; its unit is not fixed by this class.
    explicit TTimeDelayMessage(double AMaxTimeDelay) : F(AMaxTimeDelay) {}
    double MaxTimeDelay() const override { return F; }

private:
    double F;
};

class TRateMessage final : public IRateMessage {
public:
    // The right-ventricular tachycardia flag defaults to false, so two-argument callers never set
    // it.
    TRateMessage(bool AActive, double ARate, bool ARVTachyActive = false)
        : FActive(AActive), FRate(ARate), FRVTachy(ARVTachyActive) {}
    bool Active() const override { return FActive; }
    double Rate() const override { return FRate; }
    bool RVTachyActive() const override { return FRVTachy; }

private:
    bool FActive;
    double FRate;
    bool FRVTachy;
};

class TPacemakerMessage final : public IPaceMakerMessage {
public:
    // AIsExtern is stored as given and returned by IsExtern.
    TPacemakerMessage(std::string ADescription, bool AIsExtern) : FDescription(std::move(ADescription)), FExtern(AIsExtern) {}
    std::string Description() const override { return FDescription; }
    bool IsExtern() const override { return FExtern; }

private:
    std::string FDescription;
    bool FExtern;
};

class TBlockMessage final : public IBlockMessage {
public:
    // The five descriptions are positional: AV block, retrograde, accessory pathway, LBBB, RBBB;
    // the getters below are in a different order than the constructor arguments.
    TBlockMessage(std::string AAVBlock, std::string ARetrograde, std::string AAccessory, std::string ALBBB,
                  std::string ARBBB)
        : FAV(std::move(AAVBlock)), FRetro(std::move(ARetrograde)), FAcc(std::move(AAccessory)),
          FLBBB(std::move(ALBBB)), FRBBB(std::move(ARBBB)) {}
    std::string AccessoryPathwayDescription() const override { return FAcc; }
    std::string AVBlockDescription() const override { return FAV; }
    std::string LBBBDescription() const override { return FLBBB; }
    std::string RBBBDescription() const override { return FRBBB; }
    std::string RetrogradeConnectionDescription() const override { return FRetro; }

private:
    std::string FAV, FRetro, FAcc, FLBBB, FRBBB;
};

class TExerciseMessage final : public IExerciseMessage {
public:
    // Workload and the current exercise are ints and the breath rate is a double; no range checks
    // are made.
    TExerciseMessage(TExerciseState AState, int AWorkload, int ACurrentExercise, double ABreathRate,
                     std::string ADescription)
        : FState(AState), FWorkload(AWorkload), FCurrent(ACurrentExercise), FBreath(ABreathRate),
          FDescription(std::move(ADescription)) {}
    double BreathRate() const override { return FBreath; }
    int CurrentExercise() const override { return FCurrent; }
    std::string Description() const override { return FDescription; }
    TExerciseState ExerciseState() const override { return FState; }
    int Workload() const override { return FWorkload; }

private:
    TExerciseState FState;
    int FWorkload, FCurrent;
    double FBreath;
    std::string FDescription;
};

class TMacroStateMessage final : public IMacroStateMessage {
public:
    // Couples a macro state with the macro text it refers to.
    TMacroStateMessage(TMacroStates AState, std::string AMacro) : FState(AState), FMacro(std::move(AMacro)) {}
    TMacroStates GetMacroState() const override { return FState; }
    std::string GetMacro() const override { return FMacro; }

private:
    TMacroStates FState;
    std::string FMacro;
};

class TCompileResultMessage final : public ICompileResultMessage {
public:
    // The error text and its line number are stored as given.
    TCompileResultMessage(std::string AError, int AErrorLine) : FError(std::move(AError)), FLine(AErrorLine) {}
    std::string GetError() const override { return FError; }
    int GetErrorLine() const override { return FLine; }

private:
    std::string FError;
    int FLine;
};

class TMacroMessage final : public IMacroMessage {
public:
    // AReset is stored next to the message text and returned by GetReset.
    TMacroMessage(std::string AMessage, bool AReset) : FMessage(std::move(AMessage)), FReset(AReset) {}
    std::string GetMessage() const override { return FMessage; }
    bool GetReset() const override { return FReset; }

private:
    std::string FMessage;
    bool FReset;
};

class TCursorMessage final : public ICursorMessage {
public:
    // ALeft is stored as a flag next to the cursor time.
    TCursorMessage(bool ALeft, TKordavexTime ATime) : FLeft(ALeft), FTime(ATime) {}
    bool Left() const override { return FLeft; }
    TKordavexTime Time() const override { return FTime; }

private:
    bool FLeft;
    TKordavexTime FTime;
};

class TTimeMessage final : public ITimeMessage {
public:
    // Carries a single point in time.
    explicit TTimeMessage(TKordavexTime ATime) : FTime(ATime) {}
    TKordavexTime Time() const override { return FTime; }

private:
    TKordavexTime FTime;
};

class TChangeSpeedMessage final : public IChangeSpeedMessage {
public:
    // The speed is stored as given, with no range check.
    explicit TChangeSpeedMessage(double ASpeed) : FSpeed(ASpeed) {}
    double Speed() const override { return FSpeed; }

private:
    double FSpeed;
};

class TInitECGMessage final : public IInitECGMessage {
public:
    // Stripe count and trace count for the ECG setup.
    TInitECGMessage(int AStripes, int ATraces) : FStripes(AStripes), FTraces(ATraces) {}
    int NumberOfStripes() const override { return FStripes; }
    int NumberOfTraces() const override { return FTraces; }

private:
    int FStripes, FTraces;
};

class TInitTraceMessage final : public IInitTraceMessage {
public:
    // Positions the trace identified by AStripe and ATrace, using a top and a middle Y position;
    // the values are not checked against the stripe layout.
    TInitTraceMessage(int AStripe, int ATrace, int AYTop, int AYMid)
        : FStripe(AStripe), FTrace(ATrace), FTop(AYTop), FMid(AYMid) {}
    int Stripe() const override { return FStripe; }
    int Trace() const override { return FTrace; }
    int YTopPosition() const override { return FTop; }
    int YMidPosition() const override { return FMid; }

private:
    int FStripe, FTrace, FTop, FMid;
};

// Command messages: the base payload plus one typed value.
template <class ICmd>
class TCommandMessageOf : public ICmd {
public:
    // Shared base for command messages: index, text and kind. It is not final because the macro
    // classes below derive from it.
    TCommandMessageOf(int AIdx, std::string AString, TCommandKind AKind)
        : FIdx(AIdx), FString(std::move(AString)), FKind(AKind) {}
    int CommandIdx() const override { return FIdx; }
    std::string CommandString() const override { return FString; }
    TCommandKind CommandKind() const override { return FKind; }

private:
    int FIdx;
    std::string FString;
    TCommandKind FKind;
};
using TBaseCommandMessage = TCommandMessageOf<IBaseCommandMessage>;
using TExecuteCommandMessage = TCommandMessageOf<IExecuteCommandMessage>;

// Declares a final class derived from TCommandMessageOf<IFACE> that adds one FValue of TYPE,
// returned by the getter named GETTER; the trailing semicolon at each use ends the class
// declaration.
#define KX_VALUE_COMMAND_MESSAGE(NAME, IFACE, TYPE, GETTER)                                            \
    class NAME final : public TCommandMessageOf<IFACE> {                                               \
    public:                                                                                            \
        NAME(int AIdx, std::string AString, TCommandKind AKind, TYPE AValue)                           \
            : TCommandMessageOf<IFACE>(AIdx, std::move(AString), AKind), FValue(std::move(AValue)) {}  \
        TYPE GETTER() const override { return FValue; }                                                \
                                                                                                       \
    private:                                                                                           \
        TYPE FValue;                                                                                   \
    }
// The #undef after these five uses keeps the macro from leaking into files that include this
// header.
KX_VALUE_COMMAND_MESSAGE(TBoolCommandMessage, IBoolCommandMessage, bool, BoolValue);
KX_VALUE_COMMAND_MESSAGE(TIntCommandMessage, IIntCommandMessage, int, IntValue);
KX_VALUE_COMMAND_MESSAGE(TFloatCommandMessage, IFloatCommandMessage, double, FloatValue);
KX_VALUE_COMMAND_MESSAGE(TStringCommandMessage, IStringCommandMessage, std::string, StringValue);
// The TIntArray is moved in, and IntArrayValue returns a copy of it.
KX_VALUE_COMMAND_MESSAGE(TIntArrayCommandMessage, IIntArrayCommandMessage, TIntArray, IntArrayValue);
#undef KX_VALUE_COMMAND_MESSAGE

class TRemoteConnectionMessage final : public IRemoteConnectionMessage {
public:
    // The error message defaults to empty, for connection events that carry no error.
    TRemoteConnectionMessage(TConnectEvent AEvent, bool AIsMaster, std::string AErrorMessage = {})
        : FEvent(AEvent), FMaster(AIsMaster), FError(std::move(AErrorMessage)) {}
    TConnectEvent ConnectEvent() const override { return FEvent; }
    std::string ErrorMessage() const override { return FError; }
    bool IsMaster() const override { return FMaster; }

private:
    TConnectEvent FEvent;
    bool FMaster;
    std::string FError;
};

class TRemoteMacroMessage final : public IRemoteMacroMessage {
public:
    TRemoteMacroMessage(int ACommand, std::string AMacro) : FCommand(ACommand), FMacro(std::move(AMacro)) {}
    int Command() const override { return FCommand; }
    std::string Macro() const override { return FMacro; }

private:
    int FCommand;
    std::string FMacro;
};

class TRemoteSlavesListMessage final : public IRemoteSlavesListMessage {
public:
    // The list is moved in; SlavesList returns a reference that is valid only while this message
    // lives.
    explicit TRemoteSlavesListMessage(TSlavesList AList) : FList(std::move(AList)) {}
    const TSlavesList& SlavesList() const override { return FList; }

private:
    TSlavesList FList;
};

class TMPPaceMessage final : public IMPPaceMessage {
public:
    // Pairs the pace origin with the pace time.
    TMPPaceMessage(int AOrigin, TKordavexTime APaceTime) : FOrigin(AOrigin), FTime(APaceTime) {}
    int Origin() const override { return FOrigin; }
    TKordavexTime PaceTime() const override { return FTime; }

private:
    int FOrigin;
    TKordavexTime FTime;
};

class TStateFileMessage final : public IStateFileMessage {
public:
    // Wraps a single state-file event value.
    explicit TStateFileMessage(TStateFileEvent AEvent) : FEvent(AEvent) {}
    TStateFileEvent StateFileEvent() const override { return FEvent; }

private:
    TStateFileEvent FEvent;
};
