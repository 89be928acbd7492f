#pragma once
// System commands (100-106).
#include "commands/KordavexCmd.h"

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

void AddSystemCommands(std::vector<const TKordavexCmdClass*>& AList);
