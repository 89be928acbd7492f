#pragma once
// The settings files: the user's heart settings ("KordavexIII.ini", one object made by the
// start-up, not a component), the classroom settings ("CLASSROOM.SSF") and the user buttons
// ("UserButton.ini"), both components. All of them are used on the main thread only.
#include "ECGLeads.h"
#include "Interface.h"
#include "Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Colours as the settings file stores them: 0x00BBGGRR (red in the low byte).
using TBGRColor = uint32_t;

// The colour keys of section Colors.
enum TECGColorKey {
    eckBackGround,
    eckChartFrozen,
    eckChartRunning,
    eckCursorLeft,
    eckCursorRight,
    eckDottedLines,
    eckSolidLines,
};
inline constexpr int KECGColorKeyCount = 7;
// Each key's name in the settings file and its two default sets (the bright one is the default).
struct TECGColorDefaults {
    const char* Key;
    TBGRColor Bright;
    TBGRColor Dark;
};
// In TECGColorKey order.
inline constexpr TECGColorDefaults KECGColorDefaults[KECGColorKeyCount] = {
    {"BackGround", 0xFFFFFF, 0x000000},   {"ChartFrozen", 0xFF0000, 0x00FFFF},
    {"ChartRunning", 0x808080, 0xFFFFFF}, {"CursorLeft", 0xFF0000, 0xFF0000},
    {"CursorRight", 0x0000FF, 0x0000FF},  {"DottedLines", 0xA0FFFF, 0x808080},
    {"SolidLines", 0x00F0F0, 0xC0C0C0},
};

// Where the trainer's adapter box is: a box on USB, the built-in virtual box with an emulated
// implant, or none (the demo devices only).
enum TAdapterBoxChoice { abcUsb, abcVirtual, abcNone };

// Window placement kept between runs (its own section of the settings file).
struct TWindowPlacement {
    bool Valid = false; // a placement was stored
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Maximized = false;
};

// The heart settings file. Getters read the file content each time (nothing is cached);
// setters change the content in memory. The file is written back once, at the end of the run.
struct IHeartIni : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{C1E8A4D2-3F61-4B7A-9E25-6D0B8F1A7C31}");

    // Recent-file lists: entries 0..GetFileEntries()-1, most recent first. Reading an entry whose
    // file vanished deletes it and answers "". Setting ignores the index: the path goes first.
    virtual int GetFileEntries() = 0;
    virtual void SetFileEntries(int AValue) = 0;
    virtual std::string GetRecentFiles(int AIdx) = 0;
    virtual void SetRecentFiles(int AIdx, const std::string& AValue) = 0;
    virtual std::string GetMacroFiles(int AIdx) = 0;
    virtual void SetMacroFiles(int AIdx, const std::string& AValue) = 0;

    virtual int GetLevelToWrite() = 0;
    virtual void SetLevelToWrite(int64_t AValue) = 0;
    virtual bool GetOnlyCompatibleDeviceTypes() = 0;
    virtual void SetOnlyCompatibleDeviceTypes(bool AValue) = 0;
    virtual bool GetPlaySound() = 0;
    virtual void SetPlaySound(bool AValue) = 0;
    virtual int GetSoundVolume() = 0; // percent, 0..100
    virtual void SetSoundVolume(int AValue) = 0;
    virtual bool GetPreventSleep() = 0;
    virtual void SetPreventSleep(bool AValue) = 0;
    virtual bool GetUseLatestFirmware() = 0;
    virtual void SetUseLatestFirmware(bool AValue) = 0;
    virtual bool GetUseMAThreshold() = 0;
    virtual void SetUseMAThreshold(bool AValue) = 0;
    virtual bool GetAffectSurfaceECGTWaves() = 0;
    virtual void SetAffectSurfaceECGTWaves(bool AValue) = 0;
    virtual int GetEmiFrequency() = 0; // ordinal of TEMIFrequencyEnum
    virtual void SetEmiFrequency(int AValue) = 0;
    virtual bool GetShowReleaseMessage202501() = 0;
    virtual void SetShowReleaseMessage202501(bool AValue) = 0;
    virtual bool GetSICDVisible() = 0;
    virtual void SetSICDVisible(bool AValue) = 0;

    // Section ECG.
    virtual int GetSpeedIdx() = 0; // 0..3
    virtual void SetSpeedIdx(int AValue) = 0;
    virtual int GetZoomIdx() = 0; // 0..3
    virtual void SetZoomIdx(int AValue) = 0;
    virtual int GetECGType() = 0; // 0 sweeping, 1 scrolling
    virtual void SetECGType(int AValue) = 0;
    virtual bool GetDrawPulses() = 0;
    virtual void SetDrawPulses(bool AValue) = 0;
    virtual bool GetDrawCrossPulses() = 0;
    virtual void SetDrawCrossPulses(bool AValue) = 0;
    // By device-type name ("Dual Chamber", ...; DeviceTypeName of interfaces/DeviceType.h).
    virtual TECGLeads GetTraces(const std::string& ADeviceType) = 0;
    virtual void SetTraces(const std::string& ADeviceType, TECGLeads AValue) = 0;

    // Section Colors; the bright set is the default.
    virtual TBGRColor GetColor(TECGColorKey AKey) = 0;
    virtual void SetColor(TECGColorKey AKey, TBGRColor AValue) = 0;

    // The adapter box of this installation (section AdapterBox): the choice and the virtual
    // implant's description (as the --implant option takes it).
    virtual TAdapterBoxChoice GetAdapterBox() = 0;
    virtual void SetAdapterBox(TAdapterBoxChoice AValue) = 0;
    virtual std::string GetVirtualImplant() = 0;
    virtual void SetVirtualImplant(const std::string& AValue) = 0;

    // A window's placement by window name (section "Window." + name).
    virtual TWindowPlacement GetWindowPlacement(const std::string& AWindow) = 0;
    virtual void SetWindowPlacement(const std::string& AWindow, const TWindowPlacement& AValue) = 0;
};

// The one heart settings object of the run; null before the start-up made it and after it was
// freed (headless runs and most tests have none). Main thread.
inline IHeartIni*& HeartIniSlot() {
    static IHeartIni* Slot = nullptr;
    return Slot;
}
inline IHeartIni* HeartIni() {
    return HeartIniSlot();
}

// Carries the global options between the heart settings file and their commands; no operations
// of its own (its work is in Initialize and Finalize).
struct IGlobalSettings : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{C1E8A4D2-3F61-4B7A-9E25-6D0B8F1A7C32}");
};

enum TClassroomType { crtLocal, crtWeb };
KX_ENUM_NAMES(TClassroomType, "crtLocal"sv, "crtWeb"sv);

// The classroom settings. Passphrases of known networks are stored enciphered only (the program's
// string cipher by default; with none installed adding one raises and reading one fails).
struct ISystemIniFile : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{64F3B7D7-5607-4B88-A728-050D83E417BC}");
    // Lines "name=passphrase" with the passphrase in clear (" " when it cannot be deciphered),
    // sorted by name ignoring case.
    virtual std::vector<std::string> KnownNetworks() = 0;
    virtual std::string GetAdminKey() = 0;
    virtual uint32_t GetBroadcastPort() = 0;
    virtual bool GetClassroomEnabled() = 0;
    virtual bool GetConnectAutomatically() = 0;
    virtual uint32_t GetFirebirdPort() = 0;
    virtual bool GetForceSlave() = 0;
    // Raises when the stored value cannot be deciphered.
    virtual std::string GetPassphrase(const std::string& ANetworkName) = 0;
    virtual std::string GetServerDescription(bool AAddSessionId) = 0;
    virtual std::string GetServerIP() = 0;
    virtual std::string GetSessionID() = 0;
    virtual std::string GetSlaveName() = 0;
    virtual TClassroomType GetType() = 0;
    // AIndex -1: the current URLIdx.
    virtual std::string GetURL(int AIndex) = 0;
    virtual int GetURLIndex() = 0;
    virtual void AddToKnownNetworks(const std::string& ANetworkName, const std::string& APassphrase) = 0;
    virtual void DeleteAllNetworks() = 0;
    virtual void DeleteNetwork(const std::string& ANetworkName) = 0;
    virtual void SetAdminKey(const std::string& AValue) = 0;
    virtual void SetBroadcastPort(uint32_t AValue) = 0;
    virtual void SetClassroomEnabled(bool AValue) = 0;
    virtual void SetConnectAutomatically(bool AValue) = 0;
    virtual void SetFirebirdPort(uint32_t AValue) = 0;
    virtual void SetIsMaster(bool AValue) = 0;
    virtual void SetServerIp(const std::string& AValue) = 0;
    virtual void SetSessionID(const std::string& AValue) = 0;
    virtual void SetSlaveName(const std::string& AValue) = 0;
    virtual void SetType(TClassroomType AClassroomType) = 0;
    virtual void SetURLIndex(int AIdx) = 0;
    // A private CA the web classroom trusts besides the system's (empty: none).
    virtual std::string GetCAFile() = 0;
    virtual void SetCAFile(const std::string& AValue) = 0;
};

enum TUserButtonActionType { ubaState, ubaMacro, ubaCommand };
KX_ENUM_NAMES(TUserButtonActionType, "ubaState"sv, "ubaMacro"sv, "ubaCommand"sv);

// Runs a macro file for a user button (the macro window installs it): true when it started,
// false with the reason.
using TUserButtonMacroRunner = std::function<bool(const std::string& AFileName, std::string& AError)>;

// The four user buttons of the main window, numbered 1..4; other numbers read empty and are
// not written.
struct IUserButtonIniFile : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{77E39326-4297-463D-9ED2-E4E989BE2C79}");
    virtual TUserButtonActionType GetActionType(int AUserButtonNumber) = 0;
    virtual bool GetActive(int AUserButtonNumber) = 0;
    virtual std::string GetDefaultLabel(int AUserButtonNumber) = 0;
    virtual std::string GetFileName(int AUserButtonNumber) = 0;
    virtual std::string GetLabel(int AUserButtonNumber) = 0;
    virtual void CheckAllButtonFiles() = 0;
    // Carries out the button's action: false with the reason when it failed (a state file that
    // did not load, a macro that did not start); true when done or when there is nothing to do.
    virtual bool DoAction(int AUserButtonNumber, std::string& AError) = 0;
    virtual void SetActionType(int AUserButtonNumber, TUserButtonActionType AActionType) = 0;
    virtual void SetActive(int AUserButtonNumber, bool AActive) = 0;
    virtual void SetFileName(int AUserButtonNumber, const std::string& AFileName) = 0;
    virtual void SetLabel(int AUserButtonNumber, const std::string& ALabel) = 0;
    // The macro window's way of running a button's macro; without one a macro button says so.
    virtual void SetMacroRunner(TUserButtonMacroRunner ARunner) = 0;
};
