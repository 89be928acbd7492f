#pragma once
// "UserButton.ini": the four user buttons of the main window (label, action, file). On the first
// run with this file the buttons are filled from the older button state files of the States
// folder ("Button<n>_<label>.dat").
#include "IniFile.h"
#include "core/Factory.h"
#include "interfaces/Settings.h"
#include "interfaces/StateFile.h"

#include <memory>
#include <string>

class TUserButtonIniFile final : public TKordavexObject, public virtual IUserButtonIniFile {
public:
    static constexpr const char* KFileName = "UserButton.ini";

    TUserButtonIniFile();

    void InitializeInterfaceLinks() override;
    // The first-use import.
    void Initialize() override;
    void FinalizeInterfaceLinks() override;
    // Writes the file back when it was changed; raises when that fails (the registry logs it).
    void BeforeDestruction() override;

    TUserButtonActionType GetActionType(int AUserButtonNumber) override;
    bool GetActive(int AUserButtonNumber) override;
    std::string GetDefaultLabel(int AUserButtonNumber) override;
    std::string GetFileName(int AUserButtonNumber) override;
    std::string GetLabel(int AUserButtonNumber) override;
    void CheckAllButtonFiles() override;
    bool DoAction(int AUserButtonNumber, std::string& AError) override;
    void SetActionType(int AUserButtonNumber, TUserButtonActionType AActionType) override;
    void SetActive(int AUserButtonNumber, bool AActive) override;
    void SetFileName(int AUserButtonNumber, const std::string& AFileName) override;
    void SetLabel(int AUserButtonNumber, const std::string& ALabel) override;
    void SetMacroRunner(TUserButtonMacroRunner ARunner) override;

    // The import of the older button files of AFolder (run by Initialize on the first use).
    void ImportButtonFiles(const std::string& AFolder);
    bool FirstAccess() const { return FFirstAccess; }
    TMemIniFile& IniFile() { return *FUserButtonIniFile; }
    void Save();

    // The name parts of an older button file ("Button2_Sinus rhythm"): false unless it starts
    // with "BUTTON" (any case) and its 7th character is a button number 1..4. Characters, not
    // bytes, are counted.
    static bool ParseButtonFileName(const std::string& AStem, int& ANumber, std::string& ALabel);

private:
    bool FFirstAccess = false;
    std::unique_ptr<TMemIniFile> FUserButtonIniFile;
    std::shared_ptr<IKordavexStateFile41> FStateFile;
    TUserButtonMacroRunner FMacroRunner;
};
