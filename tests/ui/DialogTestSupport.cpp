/*
 * Builds the dialog tests' engine through StartEngine, adding hardware, settings and macro
 * components and a subclass's RegisterMore. It then keeps the command manager and turns any error
 * a dialog would show into a test failure; helpers read and set command values by their
 * description.
 */
#include "DialogTestSupport.h"
#include "UITestSupport.h"
#include "commands/Registration.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/MainThread.h"
#include "core/Registration.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/hardware/Registration.h"
#include "macros/Registration.h"
#include "ui/QtDispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <unistd.h>


// Runs the event loop for the full AMs milliseconds even when nothing is pending, so that calls
// posted later through the dispatcher still arrive.
void PumpEvents(int AMs) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < AMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void DialogTest::SetUp() {
    TestApp();
    SetMainThreadDispatcher(std::make_shared<TQtDispatcher>());
    DataRoot = StartEngine("kx-dlg-", [this] {
        RegisterHardwareComponents();
        RegisterSettingsComponents();
        RegisterMacroComponents();
        RegisterMore();
    });
    Manager = std::dynamic_pointer_cast<TCommandManager>(TKordavexFactory::GetInterface<ICommandManager>());
    ASSERT_TRUE(Manager);
    // An error box would block the test, so its text is recorded as a failure instead.
    TBaseDialog::ShowError = [](QWidget*, const QString& AText) { ADD_FAILURE() << AText.toStdString(); };
}

void DialogTest::TearDown() {
    TFormFactory::Clear();
    Manager.reset();
    StopEngine(DataRoot);
    SetMainThreadDispatcher(nullptr);
}

TKordavexCommandPtr DialogTest::Cmd(const std::string& AName) const {
    auto C = Manager->GetCommandByDescription(AName, ckNormal);
    EXPECT_TRUE(C) << AName;
    return C;
}

int32_t DialogTest::IntValue(const std::string& AName) const {
    int32_t V = 0;
    // Yields 0 when the command is missing, after Cmd has already recorded the failure.
    if (auto C = Cmd(AName)) C->GetValue(V);
    return V;
}

void DialogTest::SetDeviceType(TDeviceTypeEnum AType) {
    Cmd("DeviceType")->SetValue(int32_t(AType), false);
}

void DialogTest::TypeInto(QWidget* ASpin, const QString& AText) {
    auto* Edit = ASpin->findChild<QLineEdit*>();
    ASSERT_TRUE(Edit);
    Edit->setText(AText);
    // setText does not emit textEdited, which Qt sends only for user edits, so it is emitted here
    // to mimic typing.
    emit Edit->textEdited(AText);
}
