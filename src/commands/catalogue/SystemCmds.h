#pragma once
// System commands (100-106) and the adapter box and journal commands (834, 835).
#include "ModelCmds.h"
#include "interfaces/Trainer.h"

#include <vector>

// 100 "Reset": resets the whole scenario through the heart model's IReset. Never reports itself
// active; a SetValue that applies (True, or any value with OnlyIfChanged False) resets as well.
class TResetCmd final : public TKordavexCmdOf<TResetCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 100; }
    static constexpr std::string_view GetDescription() { return "Reset"; }

protected:
    void DoExecute(int32_t AValue) override;
    void DoSetBoolValue(bool AValue) override;
};

// 105 "Trainer": the trainer-mode switch; not published (a class must not follow it).
class TTrainerCmd final : public TComponentBoolCmd<TTrainerCmd, ITrainer> {
public:
    using TComponentBoolCmd::TComponentBoolCmd;
    KX_CMD_NAMES(105, "Trainer")
    static bool Read(ITrainer& C) { return C.GetActive(); }
    static void Write(ITrainer& C, bool AValue) { C.SetActive(AValue); }

protected:
    bool ShouldNotify() const override { return false; }
};

// 106 "Temperature": asks the adapter box for its temperature (the answer comes as a device
// message). Not published. Does nothing while the box is not open.
class TTemperatureCmd final : public TKordavexCmdOf<TTemperatureCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    KX_CMD_NAMES(106, "Temperature")

protected:
    bool ShouldNotify() const override { return false; }
    void DoExecute(int32_t AValue) override;
};

// 834 "SendFirmwareCommand": a text line for the adapter box's firmware console, as 8-bit
// text. Does nothing while the box is not open.
class TSendFirmwareCommandCmd final : public TKordavexCmdOf<TSendFirmwareCommandCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    KX_CMD_NAMES(834, "SendFirmwareCommand")
    static constexpr TKordavexSubCommandTypes GetClassSubType() { return kcsString; }

protected:
    void DoExecute(const std::string& AValue) override;
};

// The box's strings are 8-bit: UTF-8 text as Latin-1, '?' for a character (or a broken byte
// sequence) that has no 8-bit form.
std::string EightBitText(const std::string& AUtf8);

// 835 "WriteJournal": the text goes to the journal at level 0.
class TWriteJournalCmd final : public TKordavexCmdOf<TWriteJournalCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    KX_CMD_NAMES(835, "WriteJournal")
    static constexpr TKordavexSubCommandTypes GetClassSubType() { return kcsString; }

protected:
    void DoExecute(const std::string& AValue) override {
        if (FJournal) FJournal->Write(AValue, 0);
    }
};

void AddSystemCommands(std::vector<const TKordavexCmdClass*>& AList);
