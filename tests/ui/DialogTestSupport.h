#pragma once
#include "UITestSupport.h"
// The parameter dialogs' tests: the real command manager and heart model with the hardware
// components, the Qt dispatcher for window observers, and helpers to reach a dialog's controls.
#include "commands/CommandManager.h"
#include "ui/dialogs/BaseDialog.h"

#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

class DialogTest : public ::testing::Test {
protected:
    std::filesystem::path DataRoot;
    std::shared_ptr<TCommandManager> Manager;

    void SetUp() override;
    void TearDown() override;
    // Further components of a fixture (the adapter box), registered before they are all created.
    virtual void RegisterMore() {}

    TKordavexCommandPtr Cmd(const std::string& AName) const;
    int32_t IntValue(const std::string& AName) const;
    void SetDeviceType(TDeviceTypeEnum AType);
    // The text a spin box holds, typed but not yet taken in.
    static void TypeInto(QWidget* ASpin, const QString& AText);
};

void PumpEvents(int AMs = 50);
