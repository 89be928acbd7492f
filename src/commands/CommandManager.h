#pragma once
// The command registry: one class reference per command index, a case-insensitive dictionary
// of names and aliases, and the subject on which every executed command is published.
#include "KordavexCmd.h"
#include "core/KordavexError.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

class TCommandManager final : public TKordavexObject, public virtual ICommandManager {
public:
    // Registers every command class of the catalogue.
    TCommandManager();
    ~TCommandManager() override;

    void InitializeInterfaceLinks() override;

    // Adds one command class under its index and its names. A name already taken is written to
    // the error log and the class is still stored under its index. Meant for start-up (the
    // constructor) and test set-up: the lists are read without a lock afterwards.
    void RegisterCommandClass(const TKordavexCmdClass& AClass);
    const TKordavexCmdClass* GetCommandClass(int ACmdIdx) const;
    // Index of a primary or alternate name, -1 when there is none.
    int FindCommandIdx(const std::string& AName) const;

    // ICommandManager
    TCommandValue CallMethod(const std::string& AMethodName, std::vector<TCommandValue>& AParams) override;
    TKordavexCommandPtr GetCommandByDescription(const std::string& ACommand,
                                                TCommandKind ACommandKind) override;
    TKordavexCommandPtr GetCommandByIdx(int ACmdIdx, TCommandKind ACommandKind, bool ASyncronize = true,
                                        bool AAssert = false) override;
    TCombinedSubjectPtr GetOnCommand() const override { return FOnCommand; }
    void ExecuteCommand(int ACmdIdx, TCommandKind ACommandKind) override;
    void LoadStateFile(int ACmdIdx, TCustomIniFile& AIniFile, const std::string& ASection) override;
    void SaveStateFile(int ACmdIdx, TCustomIniFile& AIniFile, const std::string& ASection) override;
    void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind) override;
    void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind, bool AValue) override;
    void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind, double AValue) override;
    void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind, int32_t AValue) override;
    void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind,
                const TIntArray& AValue) override;
    void Notify(const std::string& S, int ACmdIdx, TCommandKind ACommandKind,
                const std::string& AValue) override;
    void ReadMinMax(int ACmdIdx, ICommandControl& AControl) override;
    void ReadMinMax(int ACmdIdx, const std::vector<ICommandControl*>& AControls) override;
    void ReadValue(int ACmdIdx, ICommandControl& AControl) override;
    void ReadValue(int ACmdIdx, const std::vector<ICommandControl*>& AControls) override;
    void ReadValue(int ACmdIdx, TCommandValue& AValue) override;
    void WriteValue(int ACmdIdx, ICommandControl& AControl) override;
    void WriteValue(int ACmdIdx, const std::vector<ICommandControl*>& AControls) override;

private:
    std::array<const TKordavexCmdClass*, MaxCommandIdx + 1> FList{};
    std::unordered_map<std::string, int> FDictionary;
    TCombinedSubjectPtr FOnCommand;
    // Registration errors met before the error log was linked; written once it is.
    std::vector<EKordavexError> FPendingErrors;
    bool FLinked = false;

    void ReportRegistrationError(const EKordavexError& E);
    static void JournalOutOfRange(const std::string& ASection, const std::string& AKey,
                                  const std::string& AValue, const std::string& AApplied);
};
