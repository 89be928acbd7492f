// PM Parameters on the running engine: the heart loop runs in real time with the virtual adapter
// box's VVI implant pacing AV block III. Raising the RV capture threshold above the implant's
// output in the dialog and pressing Apply makes the following paces lose capture: no right
// ventricular excitation follows them any more.
#include "DialogTestSupport.h"
#include "core/Factory.h"
#include "core/Subject.h"
#include "heartmodel/HeartModel.h"
#include "interfaces/CypressDeviceWrapper.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/ElementList.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/Threshold.h"
#include "interfaces/VirtualAdapterBox.h"
#include "ui/DialogIds.h"
#include "ui/FormFactory.h"
#include "ui/dialogs/Registration.h"
#include "usb/ImplantOptions.h"
#include "usb/Registration.h"

#include <QComboBox>
#include <QPushButton>

#include <mutex>
#include <vector>

namespace {

class DialogEngineTest : public DialogTest {
protected:
    void RegisterMore() override {
        RegisterUSBComponents();
        RegisterBoxDeviceComponents();
    }
};

TEST_F(DialogEngineTest, RaisingTheRVThresholdInPMParametersLosesCaptureOnTheRunningImplant) {
    auto Setting = std::dynamic_pointer_cast<IUSBBackendSetting>(
        TKordavexFactory::GetInterface<ICypressDeviceWrapper>());
    ASSERT_TRUE(Setting);
    Setting->SetBackend(ubVirtual);
    Setting->GetVirtualBox()->SetImplant(ParseImplantSettings("vvi,rate=100,amp=2.5"));

    std::mutex Lock;
    std::vector<TKordavexTime> Paces, Beats;
    auto Observer = MakeObserver([&](const TGUID& AKind, const TMessagePtr& AData) {
        std::lock_guard G(Lock);
        if (AKind == nkPacePulseMessage)
            if (auto P = std::dynamic_pointer_cast<const IPacePulseMessage>(AData))
                Paces.push_back(P->KordavexCreationTime());
        if (AKind == nkRightVentricularEvent)
            if (auto E = std::dynamic_pointer_cast<const IEventMessage>(AData))
                Beats.push_back(E->EventTime());
    });
    auto Device = TKordavexFactory::GetInterface<IKordavexDevice>();
    auto List = TKordavexFactory::GetInterface<IElementList>();
    Device->GetOnKordavexChanged()->Attach(Observer);
    List->GetOnElementListChanged()->Attach(Observer);
    auto Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
    Model->StartSimulation();
    Manager->ExecuteCommand(406, ckNormal); // AV block III
    Cmd("ThresholdRightVentricle")->SetValue(int32_t(thr0100V), false);

    // Paces after the first second (captures count from there) and whether a beat follows each.
    auto Count = [&](TKordavexTime AFrom, bool ACaptured) {
        std::lock_guard G(Lock);
        int N = 0;
        for (TKordavexTime P : Paces) {
            if (P < AFrom) continue;
            bool Followed = false;
            for (TKordavexTime B : Beats)
                Followed = Followed || (B >= P && B <= P + 150);
            if (Followed == ACaptured) ++N;
        }
        return N;
    };
    auto Sim = TKordavexFactory::GetInterface<ISimState>();
    ASSERT_TRUE(PumpUntil([&] { return Count(1500, true) >= 3; }, 15000)) << "the implant's paces capture";

    RegisterDialogs();
    IBaseDialog* Form = TFormFactory::GetForm(nullptr, dlgPMParameters);
    ASSERT_TRUE(Form);
    Form->Execute({}, {});
    auto* Dialog = dynamic_cast<TBaseDialog*>(Form);
    auto* RV = qobject_cast<QComboBox*>(Dialog->BoundWidget("ThresholdRightVentricle"));
    ASSERT_TRUE(RV);
    EXPECT_EQ(RV->currentIndex(), int(thr0100V));
    RV->setCurrentIndex(int(thr0300V)); // 3.0 V, above the 2.5 V pulses
    Dialog->ApplyButton()->click();
    const TKordavexTime Applied = Sim->GetSimulationTime();
    EXPECT_EQ(IntValue("ThresholdRightVentricle"), int(thr0300V));

    ASSERT_TRUE(PumpUntil([&] { return Count(Applied + 50, false) >= 4; }, 15000)) << "lost capture";
    EXPECT_LE(Count(Applied + 50, true), 1) << "an escape beat may meet a pace by chance, not more";
    Device->GetOnKordavexChanged()->Detach(Observer);
    List->GetOnElementListChanged()->Detach(Observer);
}

} // namespace
