#pragma once
// The classroom's settings as the modules and workers read them when a session starts.
#include "interfaces/Classroom.h"

#include <functional>
#include <string>

struct TClassroomSettings {
    TClassroomType Type = crtLocal;
    bool Enabled = false;
    bool ForceSlave = false;
    bool ConnectAutomatically = false;
    unsigned BroadcastPort = 32768;
    // The classroom database server's port.
    unsigned FirebirdPort = 3050;
    // The trainer's address as a trainee connects to it (empty: find it by broadcast).
    std::string ServerIP;
    std::string SlaveName;
    // The name this PC registers under (one row per PC); empty: the host name.
    std::string PCName;
    // The trainees' database login. The password is a setting whose default every installed
    // trainee already uses.
    std::string DatabaseUser = "classroom";
    std::string DatabasePassword = "study4096desk";
    // The trainer's own login; its password is read from the file the set-up script wrote.
    std::string TrainerUser = "classroomtrainer";
    std::string TrainerPasswordFile;
    // The host the trainer's worker reaches its own server on.
    std::string TrainerHost = "127.0.0.1";

    // The web classroom: the service's base address (the selected URL), the session, the
    // trainer's admin key, and a private CA to trust besides the system's (empty: none).
    std::string URL;
    std::string SessionId;
    std::string AdminKey;
    std::string CAFile;
};

struct ISystemIniFile;
// The web classroom's part of "CLASSROOM.SSF" (main thread): the selected URL, the session (when
// the stored type is web), the trainee name, the admin key and the CA file.
void ReadWebSettings(ISystemIniFile& AIni, TClassroomSettings& ASettings);

// The settings now. The default source gives the defaults above with the data folder's
// password file; the program installs one that reads "CLASSROOM.SSF", and headless runs and
// tests install their own.
TClassroomSettings ClassroomSettings();
void SetClassroomSettingsSource(std::function<TClassroomSettings()> ASource);

struct ISystemIniFile;
// ABase with what "CLASSROOM.SSF" says through its interface (type, switches, ports, server,
// trainee name, the web part). Main thread: the settings file is the main thread's.
TClassroomSettings ClassroomSettingsFrom(ISystemIniFile& AIni, TClassroomSettings ABase);

// The classroom server's data folder as scripts/classroom-db.sh chooses it:
// $KORDAVEX_CLASSROOM_DATA, else /var/lib/kordavex3/classroom for root, else
// ~/.local/share/kordavex3/classroom.
std::string ClassroomDataFolder();

// Timing for benches, off unless $KORDAVEX_CLASSROOM_TIMING is set (and not "0"): the trainer
// journals every command it queues and a trainee every command it applied, as
// "Classroom timing: queued|applied ITEM at US" with the machine's monotonic clock in
// microseconds, which every process on the machine shares. Read once.
bool ClassroomTimingWanted();
struct ICommandListItem;
// AEvent "queued" or "applied"; nothing unless timing is wanted.
void JournalClassroomTiming(const char* AEvent, const ICommandListItem& AItem);

// Whether a Firebird server is installed here ($KORDAVEX_FIREBIRD_SERVER or /usr/sbin/firebird).
bool FirebirdServerInstalled();
