/*
 * Supplies the classroom settings together with the data folder, the timing switch and the server
 * check, which all come from the environment. ClassroomSettings calls the source that
 * SetClassroomSettingsSource installed. It copies that function under GSourceLock and calls it
 * after the lock is released. With no source installed it returns the struct defaults plus the
 * password file in the data folder. ClassroomSettingsFrom and ReadWebSettings overwrite fields of
 * a given base with values from the settings-file interface.
 */
#include "ClassroomSettings.h"

#include "CommandItems.h"
#include "WorkThread.h"
#include "core/Factory.h"
#include "interfaces/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace {
std::mutex GSourceLock;
// A function-local static, so the source exists before its first use whatever the static
// initialization order; every read and write of it happens under GSourceLock.
std::function<TClassroomSettings()>& Source() {
    static std::function<TClassroomSettings()> S;
    return S;
}

// An unset variable and a set but empty one both give "", so callers treat the two alike.
std::string Env(const char* AName) {
    const char* V = std::getenv(AName);
    return V ? V : "";
}
} // namespace

std::string ClassroomDataFolder() {
    if (std::string D = Env("KORDAVEX_CLASSROOM_DATA"); !D.empty()) return D;
    if (::geteuid() == 0) return "/var/lib/kordavex3/classroom";
    std::string Base = Env("XDG_DATA_HOME");
    // If HOME is unset as well, the result starts at "/.local/share".
    if (Base.empty()) Base = Env("HOME") + "/.local/share";
    return Base + "/kordavex3/classroom";
}

bool ClassroomTimingWanted() {
    // Evaluated once per process, so later changes to the environment are not seen; only empty and
    // "0" mean off, and any other text, even "no", turns timing on.
    static const bool Wanted = [] {
        const std::string V = Env("KORDAVEX_CLASSROOM_TIMING");
        return !V.empty() && V != "0";
    }();
    return Wanted;
}

void JournalClassroomTiming(const char* AEvent, const ICommandListItem& AItem) {
    if (!ClassroomTimingWanted()) return;
    const int64_t Now = ClassroomNowMicroseconds();
    TKordavexFactory::Journal()->Write(
        std::string("Classroom timing: ") + AEvent + " " + ItemText(AItem) + " at " + std::to_string(Now), 0);
}

bool FirebirdServerInstalled() {
    std::string Bin = Env("KORDAVEX_FIREBIRD_SERVER");
    if (Bin.empty()) Bin = "/usr/sbin/firebird";
    // Counts as installed when the file exists and is executable for this process; nothing is run.
    return ::access(Bin.c_str(), X_OK) == 0;
}

TClassroomSettings ClassroomSettings() {
    std::function<TClassroomSettings()> S;
    {
        std::lock_guard Lock(GSourceLock);
        // Calling the copy outside the lock lets a slow source run without blocking a concurrent
        // SetClassroomSettingsSource; a replacement affects only later calls.
        S = Source();
    }
    if (S) return S();
    TClassroomSettings R;
    R.TrainerPasswordFile = ClassroomDataFolder() + "/trainer.password";
    return R;
}

void SetClassroomSettingsSource(std::function<TClassroomSettings()> ASource) {
    std::lock_guard Lock(GSourceLock);
    Source() = std::move(ASource);
}

void ReadWebSettings(ISystemIniFile& AIni, TClassroomSettings& ASettings) {
    ASettings.URL = AIni.GetURL(-1);
    ASettings.SessionId = AIni.GetSessionID();
    ASettings.SlaveName = AIni.GetSlaveName();
    ASettings.AdminKey = AIni.GetAdminKey();
    ASettings.CAFile = AIni.GetCAFile();
}

TClassroomSettings ClassroomSettingsFrom(ISystemIniFile& AIni, TClassroomSettings ABase) {
    // Fields the settings file does not supply (PCName, the database logins, TrainerHost,
    // TrainerPasswordFile) keep ABase's values.
    ABase.Type = AIni.GetType();
    ABase.Enabled = AIni.GetClassroomEnabled();
    ABase.ForceSlave = AIni.GetForceSlave();
    ABase.ConnectAutomatically = AIni.GetConnectAutomatically();
    ABase.BroadcastPort = AIni.GetBroadcastPort();
    ABase.FirebirdPort = AIni.GetFirebirdPort();
    ABase.ServerIP = AIni.GetServerIP();
    ABase.SlaveName = AIni.GetSlaveName();
    ReadWebSettings(AIni, ABase);
    return ABase;
}
