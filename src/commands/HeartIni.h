#pragma once
// "KordavexIII.ini": display, ECG-window and general options of this installation's user and the
// recent-file lists. One object per run, made by the start-up before the components and freed
// after them; it is the ini file itself and is written back once, when the run ends.
#include "IniFile.h"
#include "interfaces/Settings.h"

#include <filesystem>
#include <string>

class THeartIni final : public TMemIniFile, public IHeartIni {
public:
    static constexpr const char* KFileName = "KordavexIII.ini";
    static constexpr int KMaxFileEntries = 10;

    // Opens the Ini folder's file.
    THeartIni();
    // Opens AFileName (tests).
    explicit THeartIni(std::filesystem::path AFileName);
    // Writes the file back unless WriteBack already did; a failure goes to stderr.
    ~THeartIni() override;

    // Writes the whole file (temporary file, sync, rename): false with the reason when that
    // failed (the old file is then left as it was). Only the first call writes.
    bool WriteBack(std::string& AError);

    static TBGRColor ColorDefBright(TECGColorKey AKey);
    static TBGRColor ColorDefDark(TECGColorKey AKey);
    static const char* ColorKeyName(TECGColorKey AKey);

    int GetFileEntries() override;
    void SetFileEntries(int AValue) override;
    std::string GetRecentFiles(int AIdx) override;
    void SetRecentFiles(int AIdx, const std::string& AValue) override;
    std::string GetMacroFiles(int AIdx) override;
    void SetMacroFiles(int AIdx, const std::string& AValue) override;

    int GetLevelToWrite() override;
    void SetLevelToWrite(int64_t AValue) override;
    bool GetOnlyCompatibleDeviceTypes() override;
    void SetOnlyCompatibleDeviceTypes(bool AValue) override;
    bool GetPlaySound() override;
    void SetPlaySound(bool AValue) override;
    int GetSoundVolume() override;
    void SetSoundVolume(int AValue) override;
    bool GetPreventSleep() override;
    void SetPreventSleep(bool AValue) override;
    bool GetUseLatestFirmware() override;
    void SetUseLatestFirmware(bool AValue) override;
    bool GetUseMAThreshold() override;
    void SetUseMAThreshold(bool AValue) override;
    bool GetAffectSurfaceECGTWaves() override;
    void SetAffectSurfaceECGTWaves(bool AValue) override;
    int GetEmiFrequency() override;
    void SetEmiFrequency(int AValue) override;
    bool GetShowReleaseMessage202501() override;
    void SetShowReleaseMessage202501(bool AValue) override;
    bool GetSICDVisible() override;
    void SetSICDVisible(bool AValue) override;

    int GetSpeedIdx() override;
    void SetSpeedIdx(int AValue) override;
    int GetZoomIdx() override;
    void SetZoomIdx(int AValue) override;
    int GetECGType() override;
    void SetECGType(int AValue) override;
    bool GetDrawPulses() override;
    void SetDrawPulses(bool AValue) override;
    bool GetDrawCrossPulses() override;
    void SetDrawCrossPulses(bool AValue) override;
    TECGLeads GetTraces(const std::string& ADeviceType) override;
    void SetTraces(const std::string& ADeviceType, TECGLeads AValue) override;

    TBGRColor GetColor(TECGColorKey AKey) override;
    void SetColor(TECGColorKey AKey, TBGRColor AValue) override;

    TAdapterBoxChoice GetAdapterBox() override;
    void SetAdapterBox(TAdapterBoxChoice AValue) override;
    std::string GetVirtualImplant() override;
    void SetVirtualImplant(const std::string& AValue) override;

    TWindowPlacement GetWindowPlacement(const std::string& AWindow) override;
    void SetWindowPlacement(const std::string& AWindow, const TWindowPlacement& AValue) override;

    // The lead set as stored ("1,2,6,23") and back; items that are no number or no valid lead
    // are dropped.
    static std::string TracesToText(TECGLeads AValue);
    static TECGLeads TracesFromText(const std::string& AText);

private:
    bool FWritten = false;

    std::string ReadListEntry(const char* ASection, int AIdx);
    void AddListEntry(const char* ASection, const std::string& APath);
};
