/*
 * Runs the firmware update flow without a window. TConsoleView prints each step to stdout and
 * ignores progress and buttons; its ProcessEvents drives the main-thread dispatcher.
 * RunHeadlessFirmwareUpdate checks for an update file and honours the yes/no answer. It then
 * releases lockstep on the device and any virtual box and starts the flow. It pumps the dispatcher
 * until the flow is done or a stop is requested, then closes the device and restores lockstep.
 */
#include "FirmwareUpdateRun.h"

#include "StopSignals.h"
#include "core/Factory.h"
#include "interfaces/CypressDeviceWrapper.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/VirtualAdapterBox.h"
#include "usb/FirmwareUpdateFlow.h"

#include <iostream>

namespace {

class TConsoleView final : public IFWUpdateView {
public:
    explicit TConsoleView(TEventLoopDispatcher& ADispatcher) : FDispatcher(ADispatcher) {}
    void ShowStep(const std::string& AText) override { std::cout << "Firmware update: " << AText << std::endl; }
    void SetProgressMaximum(int) override {}
    void SetProgress(int) override {}
    void SetButtons(bool, bool, bool, bool) override {}
    void ProcessEvents() override { FDispatcher.ProcessPending(); }
    void CloseView() override {}

private:
    TEventLoopDispatcher& FDispatcher;
};

} // namespace

bool RunHeadlessFirmwareUpdate(bool AAnswerYes, TEventLoopDispatcher& ADispatcher) {
    auto Device = TKordavexFactory::GetInterface<IKordavexDevice>(false);
    if (!Device) throw EKordavexError("The adapter box components are not registered");
    TConsoleView View(ADispatcher);
    auto Flow = std::make_shared<TFirmwareUpdateFlow>(View, Device);
    // The no-update and "no" cases return true before lockstep or the device is touched.
    if (!Flow->IsUpdateAvail()) {
        std::cout << "Firmware update: no update file found" << std::endl;
        return true;
    }
    if (!AAnswerYes) {
        std::cout << "Firmware update: available, not run (--update-firmware no)" << std::endl;
        return true;
    }
    // The update drives the box on the monotonic clock, before the loop runs: a box that follows
    // simulated time is let go for it and taken back afterwards.
    const bool Lockstep = Device->GetLockstep();
    std::shared_ptr<IVirtualAdapterBox> Virtual;
    if (auto Setting = std::dynamic_pointer_cast<IUSBBackendSetting>(
            TKordavexFactory::GetInterface<ICypressDeviceWrapper>(false)))
        Virtual = Setting->GetVirtualBox();
    if (Lockstep) {
        Device->SetLockstep(false);
        if (Virtual) Virtual->SetLockstep(false);
    }
    Flow->Show();
    Flow->Yes(fdDefault);
    // RunUntil can return after 200 ms with neither condition met, so the loop checks again; a
    // stop signal leaves the flow unfinished.
    while (Flow->Busy() && !StopRequested())
        ADispatcher.RunUntil([&] { return !Flow->Busy() || StopRequested(); }, std::chrono::milliseconds(200));
    Flow->Hide();
    // The simulation's start opens the box again, in the firmware it chooses.
    Device->Close(false);
    // Waits at most five seconds for the closed state; the outcome is not checked and the function
    // goes on either way.
    ADispatcher.RunUntil([&] { return Device->GetDeviceState() == dsClosed; }, std::chrono::seconds(5));
    if (Lockstep) {
        // Lockstep comes back in the reverse order it was released: the virtual box first, then
        // the device.
        if (Virtual) Virtual->SetLockstep(true);
        Device->SetLockstep(true);
    }
    return Flow->UpdateOk();
}
