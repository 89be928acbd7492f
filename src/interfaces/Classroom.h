#pragma once
// The classroom: the trainer's (master's) commands travel through a store (the classroom
// database on the trainer's PC, or the web service) to every trainee (slave), whose heart loop
// applies them.
#include "ClassroomTypes.h"
#include "Settings.h"
#include "Subject.h"
#include "Types.h"

#include <memory>
#include <string>

// TClassroomType (crtLocal, crtWeb) comes with the settings file's interface.

// Kind of a queued command; the ordinal travels in the store's "commandtype" column.
enum TNetworkCommandType { nwNothing, nwExecute, nwInteger, nwFloat, nwBool, nwArray, nwMacro };
KX_ENUM_NAMES(TNetworkCommandType, "nwNothing"sv, "nwExecute"sv, "nwInteger"sv, "nwFloat"sv, "nwBool"sv,
              "nwArray"sv, "nwMacro"sv);

// Macro codes of a nwMacro item: start the macro whose text the item carries, stop the running one.
inline constexpr int KRemoteMacroStart = 107;
inline constexpr int KRemoteMacroStop = 108;
// The command a late trainee starts reading at ("Reset").
inline constexpr int KResetCommandIdx = 100;

// Notification kinds of the classroom modules.
// IRemoteConnectionMessage on GetOnConnectionChanged.
inline constexpr TGUID nkRemoteConnection = TGUID::FromString("{BFACB2BC-8058-4C23-AED9-F23D34A7F9C5}");
// IRemoteMacroMessage on the slave's GetOnRemoteMacro.
inline constexpr TGUID nkRemoteMacro = TGUID::FromString("{88680622-E9D9-4CF7-9BA1-1E51DBB4F50F}");
// IRemoteSlavesListMessage on the master's GetOnSlavesList.
inline constexpr TGUID nkRemoteSlavesList = TGUID::FromString("{5C1E7A40-2B6D-4F3A-9E81-0000000C1A01}");
// IDataInterface<std::string> (remaining session time) on the master's GetOnUpdateSession.
inline constexpr TGUID nkRemoteUpdateSession = TGUID::FromString("{5C1E7A40-2B6D-4F3A-9E81-0000000C1A02}");
// IDataInterface<std::shared_ptr<const TSessionsList>> on the master's GetOnSessionsList.
inline constexpr TGUID nkRemoteSessionsList = TGUID::FromString("{5C1E7A40-2B6D-4F3A-9E81-0000000C1A03}");

// One queued command. Items are immutable once queued (any thread reads them).
struct ICommandListItem : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{5C1E7A40-2B6D-4F3A-9E81-0000000C1A10}");
    virtual int GetCommand() const = 0;
    virtual TNetworkCommandType GetCommandType() const = 0;
    virtual void SetCommand(int AValue) = 0;
    virtual void SetCommandType(TNetworkCommandType AValue) = 0;
};
using TCommandListItemPtr = std::shared_ptr<ICommandListItem>;

// The bounded command queue between a module's thread and its worker (master) or the heart
// loop (slave). Any thread; every operation takes the queue's lock.
struct ICommandList : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{90562E8D-EC43-434C-9377-AA1613157603}");
    static constexpr int Capacity = 500;
    // The item at position APtr from the front, or empty.
    virtual TCommandListItemPtr Get(int APtr) const = 0;
    virtual int GetCount() const = 0;
    virtual bool GetEmpty() const = 0;
    virtual bool GetFilledUp() const = 0;
    // Removes and returns the front item, or empty.
    virtual TCommandListItemPtr Pop() = 0;
    // False, storing nothing, when the queue is full.
    virtual bool Push(const TCommandListItemPtr& AItem) = 0;
};
using TCommandListPtr = std::shared_ptr<ICommandList>;

// The worker contract: the store behind a module. One worker is used by one module thread.
struct IBaseWorkerModule : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{5C1E7A40-2B6D-4F3A-9E81-0000000C1A20}");
    virtual bool Connect() = 0;
    virtual bool Connected() = 0;
    virtual std::string GetLastErrorMessage() const = 0;
    // Every error since the last ClearErrors, one per line, or "No Errors".
    virtual std::string GetAllErrors() const = 0;
    virtual void ClearErrors() = 0;
    virtual void Disconnect() = 0;
    virtual void LogDelays() = 0;
    virtual void SetCommandList(const TCommandListPtr& ACommandList) = 0;
    virtual void StartWorkerModule() = 0;
    virtual void StopWorkerModule() = 0;
};

struct IMasterWorkerModule : virtual IBaseWorkerModule {
    static constexpr TGUID IID = TGUID::FromString("{5C1E7A40-2B6D-4F3A-9E81-0000000C1A21}");
    virtual bool GetListOfSlaves(TSlavesList& ASlavesList) = 0;
    virtual bool GetSessionOverview(TSessionsList& ASessionList) = 0;
    virtual bool OpenSession() = 0;
    // Publishes every queued item in queue order; the session-active flag.
    virtual bool SetNextCommands() = 0;
    virtual bool UpdateSession(std::string& ARemainingTime) = 0;
    virtual void CloseSession() = 0;
    virtual void DeleteCommandTable() = 0;
};

struct ISlaveWorkerModule : virtual IBaseWorkerModule {
    static constexpr TGUID IID = TGUID::FromString("{5C1E7A40-2B6D-4F3A-9E81-0000000C1A22}");
    // Fetches what the trainer published since the last fetch into the queue; the result tells
    // whether the trainer's session is active.
    virtual bool GetNextCommands() = 0;
    virtual bool RegisterSelf() = 0;
    virtual bool StayAlive() = 0;
    virtual void GetIdOfNewestReset() = 0;
    virtual void UnregisterSelf() = 0;
};

// Registry identities of the four workers.
struct IMasterDBWorkerModule : virtual IMasterWorkerModule {
    static constexpr TGUID IID = TGUID::FromString("{63DD7891-3A34-4C7F-BBAB-C90EED788CF7}");
};
struct ISlaveDBWorkerModule : virtual ISlaveWorkerModule {
    static constexpr TGUID IID = TGUID::FromString("{3700ACCE-3F64-4662-B8EC-F4BEAD13E2EC}");
};
struct IMasterWebWorkerModule : virtual IMasterWorkerModule {
    static constexpr TGUID IID = TGUID::FromString("{1ADB29ED-6A31-4FA5-BFCC-26CE10E63D71}");
};
struct ISlaveWebWorkerModule : virtual ISlaveWorkerModule {
    static constexpr TGUID IID = TGUID::FromString("{F5D60415-1BFE-452A-95ED-BD7D350DC44E}");
};

// Dialogs a classroom module asks the window layer to show for connecting.
inline constexpr TGUID IID_IConnectDBSlaveForm = TGUID::FromString("{A583D4AD-56C7-4D14-B043-05208638F35B}");
inline constexpr TGUID IID_IConnectWebSlaveForm = TGUID::FromString("{6F2B3528-1A3E-4639-8389-19767F803534}");

// What both modules offer. Main thread unless said otherwise.
struct IRemoteModule : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{5C1E7A40-2B6D-4F3A-9E81-0000000C1A30}");
    virtual bool GetActive() const = 0;
    virtual TGUID GetConnectionFormInterface() const = 0;
    virtual bool GetEnabled() const = 0;
    // Whether this PC can host the local classroom database (a Firebird server is installed).
    virtual bool GetLocalMasterPossible() const = 0;
    virtual TCombinedSubjectPtr GetOnConnectionChanged() const = 0;
    virtual std::string GetAllErrors() = 0;
    virtual void ClearErrors() = 0;
    virtual void LogDelays() = 0;
    virtual void SetActive(bool AValue) = 0;
    virtual void SetEnabled(bool AValue) = 0;
    // Asks the module's thread to end and returns at once; GetActive tells when it has ended and
    // SetActive(false) then only joins it (any thread; a bounded shutdown).
    virtual void Terminate() = 0;
};

struct IMasterModule : virtual IRemoteModule {
    static constexpr TGUID IID = TGUID::FromString("{5C1E7A40-2B6D-4F3A-9E81-0000000C1A31}");
    virtual TCombinedSubjectPtr GetOnSessionsList() const = 0;
    virtual TCombinedSubjectPtr GetOnSlavesList() const = 0;
    virtual TCombinedSubjectPtr GetOnUpdateSession() const = 0;
    virtual void RequireSessionOverview() = 0;
    // Items queued and not yet written to the store (any thread).
    virtual int GetPendingCommands() const = 0;
};

struct ISlaveModule : virtual IRemoteModule {
    static constexpr TGUID IID = TGUID::FromString("{5C1E7A40-2B6D-4F3A-9E81-0000000C1A32}");
    virtual TCombinedSubjectPtr GetOnRemoteMacro() const = 0;
    // Whether the trainer's session was active at the last fetch (any thread).
    virtual bool GetSessionActive() const = 0;
    // Items fetched and not yet applied (any thread).
    virtual int GetPendingCommands() const = 0;
    // Heart loop thread, once per simulated millisecond: applies at most one received item.
    virtual void ProcessRemoteCommands() = 0;
};
