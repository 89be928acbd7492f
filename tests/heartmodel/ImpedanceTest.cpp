// Lead impedance components through their commands and interfaces: ranges, defects, what the
// implant measures, the sensed-signal factor, and reset.
#include "interfaces/Impedance.h"
#include "../core/TempFolder.h"
#include "commands/HeartIni.h"
#include "interfaces/Settings.h"
#include "CaptureFixture.h"
#include "HardwareFixture.h"
#include "interfaces/CypressDeviceWrapper.h"
#include "interfaces/VirtualAdapterBox.h"
#include "usb/Registration.h"

namespace {

// The capture fixture's helpers read, set and reset the components through their commands.
class ImpedanceTest : public TCaptureFixture {};

TEST_F(ImpedanceTest, ValuesStayInTheirRangesAndZeroIsIgnored) {
    // Each row gives a command's initial value and the range it reports.
    struct {
        const char* Command;
        int Init, Min, Max;
    } const Rows[] = {{"ImpedanceValueAtriumTip", 400, 150, 520},
                      {"ImpedanceValueAtriumRing", 150, 150, 520},
                      {"ImpedanceValueRightVentricleTip", 380, 150, 520},
                      {"ImpedanceValueRightVentricleRing", 150, 150, 520},
                      {"ImpedanceValueLeftVentricleTip", 410, 150, 520},
                      {"ImpedanceValueLeftVentricleRing2", 390, 150, 520},
                      {"ImpedanceValueLeftVentricleRing3", 440, 150, 520},
                      {"ImpedanceValueLeftVentricleRing4", 400, 150, 520},
                      {"ImpedanceCAN", 35, 15, 45}};
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Command);
        EXPECT_EQ(IntValue(R.Command), R.Init);
        EXPECT_EQ(IntRange(R.Command), std::make_pair(R.Min, R.Max));
        // Min + 1 lies inside every range, so the value is taken unchanged.
        SetInt(R.Command, R.Min + 1);
        EXPECT_EQ(IntValue(R.Command), R.Min + 1);
        SetInt(R.Command, 0);
        EXPECT_EQ(IntValue(R.Command), R.Min + 1) << "0 is ignored";
    }
    // The components limit what reaches them past the commands' ranges.
    auto Tip = TKordavexFactory::GetInterface<IImpedanceATip>();
    // The component clamps on its own: 1000 becomes 520, while 10 and −400 both become 150.
    Tip->SetImpedance(1000);
    EXPECT_EQ(Tip->GetImpedance(), 520);
    Tip->SetImpedance(10);
    EXPECT_EQ(Tip->GetImpedance(), 150);
    Tip->SetImpedance(-400);
    EXPECT_EQ(Tip->GetImpedance(), 150);
    auto Can = TKordavexFactory::GetInterface<IImpedanceCAN>();
    Can->SetImpedance(1000);
    EXPECT_EQ(Can->GetImpedance(), 45);
    // The scenario reset puts back each initial value: 400 for the atrial tip, 35 for the can.
    ScenarioReset();
    EXPECT_EQ(Tip->GetImpedance(), 400);
    EXPECT_EQ(Can->GetImpedance(), 35);
}

TEST_F(ImpedanceTest, DefectsChangeWhatTheImplantMeasuresAndSenses) {
    // Per row: defect, set ohms, the strand impedance the implant measures, and the sensed-signal
    // factor.
    struct {
        TImpedanceDefectEnum Defect;
        int Ohm, Measured;
        double Factor;
    } const Rows[] = {
        {impNormal, 400, 400, 1.0}, {impFracture, 400, 16000, 0.0}, {impLeakage, 400, 60, 0.2},
        {impScar, 400, 400, 0.4},   {impAir, 400, 440, 1.0},        {impAir, 500, 550, 1.0},
        {impAir, 520, 550, 1.0},    {impAir, 150, 165, 1.0},        {impAir, 155, 170, 1.0},
    };
    auto RV = TKordavexFactory::GetInterface<IImpedanceRVTip>();
    for (const auto& R : Rows) {
        // The impedance is set before the defect, and each row sets both, so no row depends on the
        // one before.
        RV->SetImpedance(R.Ohm);
        RV->SetDefect(R.Defect);
        EXPECT_EQ(RV->GetDefect(), R.Defect);
        // Air adds a tenth and caps at 550: 400→440, 500→550, 520→550 instead of 572, 150→165,
        // 155→170 instead of 170.5. Fracture reads 16000 and leakage 60.
        EXPECT_EQ(RV->GetStrandImpedance(), R.Measured) << EnumName(R.Defect) << " " << R.Ohm;
        EXPECT_DOUBLE_EQ(RV->GetElectrodeDefectFactor(), R.Factor) << EnumName(R.Defect);
        // The defect changes only what is measured; GetImpedance still returns the ohms that were
        // set.
        EXPECT_EQ(RV->GetImpedance(), R.Ohm) << "the set value stays";
    }
}

TEST_F(ImpedanceTest, SomeElectrodesCannotScarAndBadOrdinalsClearTheDefect) {
    auto Ring = TKordavexFactory::GetInterface<IImpedanceARing>();
    // Through SetDefect the atrial ring refuses a scar and stays normal.
    Ring->SetDefect(impScar);
    EXPECT_EQ(Ring->GetDefect(), impNormal);
    SetInt("ImpedanceDefectAtriumRing", impScar); // by ordinal the scar is taken
    EXPECT_EQ(Ring->GetDefect(), impScar);
    for (auto I : std::initializer_list<std::shared_ptr<IExtImpedance>>{
             TKordavexFactory::GetInterface<IImpedanceLVTip>(),
             TKordavexFactory::GetInterface<IImpedanceLVRing2>(),
             TKordavexFactory::GetInterface<IImpedanceLVRing3>(),
             TKordavexFactory::GetInterface<IImpedanceLVRing4>()}) {
        // None of the four LV electrodes accepts a scar through SetDefect.
        I->SetDefect(impScar);
        EXPECT_EQ(I->GetDefect(), impNormal);
    }
    auto Tip = TKordavexFactory::GetInterface<IImpedanceATip>();
    Tip->SetDefect(impScar);
    EXPECT_EQ(Tip->GetDefect(), impScar);
    // 5, −1 and 1000 all lie outside the defect ordinals. Each one, set after a leakage, leaves
    // the defect normal.
    for (int Bad : {5, -1, 1000}) {
        Tip->SetDefect(impLeakage);
        Tip->SetDefectIntValue(Bad);
        EXPECT_EQ(Tip->GetDefect(), impNormal) << Bad;
    }
    // The shock lead is defective or not.
    auto ICD = TKordavexFactory::GetInterface<IImpedanceDefectICD>();
    // The shock lead keeps only two states: leakage and scar read back as fracture, air as normal.
    // Its factor is 1 when normal and 0 otherwise.
    for (auto [Set, Read] : {std::pair{impLeakage, impFracture},
                             {impScar, impFracture},
                             {impAir, impNormal},
                             {impFracture, impFracture},
                             {impNormal, impNormal}}) {
        ICD->SetDefect(Set);
        EXPECT_EQ(ICD->GetDefect(), Read) << EnumName(Set);
        EXPECT_EQ(ICD->GetElectrodeDefectFactor(), Read == impNormal ? 1.0 : 0.0);
    }
    SetInt("ImpedanceDefectICD", impLeakage);
    // Set through the command, a leakage is likewise stored as fracture.
    EXPECT_EQ(IntValue("ImpedanceDefectICD"), impFracture);
    ICD->SetDefectIntValue(9);
    EXPECT_EQ(ICD->GetDefect(), impNormal);
    // A reset clears every defect.
    Tip->SetDefect(impFracture);
    ICD->SetDefect(impFracture);
    // The reset clears defects set through SetDefect and through commands alike.
    ScenarioReset();
    EXPECT_EQ(Tip->GetDefect(), impNormal);
    EXPECT_EQ(Ring->GetDefect(), impNormal);
    EXPECT_EQ(ICD->GetDefect(), impNormal);
}

// The engine with the box device on the USB layer and the virtual box behind it, in lockstep with
// the heart loop: what the model sends arrives in the box's counters.
class ImpedanceBoxTest : public THardwareFixture {
protected:
    void RegisterExtra() override {
        // The hardware fixture's own components come first; the USB and box-device components
        // build on them.
        THardwareFixture::RegisterExtra();
        RegisterUSBComponents();
        RegisterBoxDeviceComponents();
    }
    void SetUp() override {
        THardwareFixture::SetUp();
        // The backend setting lives on the Cypress wrapper, and choosing the virtual backend is
        // what makes GetVirtualBox available.
        auto Setting =
            std::dynamic_pointer_cast<IUSBBackendSetting>(TKordavexFactory::GetInterface<ICypressDeviceWrapper>());
        ASSERT_TRUE(Setting);
        Setting->SetBackend(ubVirtual);
        Box = Setting->GetVirtualBox();
        Device = TKordavexFactory::GetInterface<IKordavexDevice>();
        // Both sides run in lockstep, so the box advances only with Step and the counters are
        // steady between steps.
        Box->SetLockstep(true);
        Device->SetLockstep(true);
    }
    void TearDown() override {
        // The references are dropped before the base TearDown takes the factory down.
        Box.reset();
        Device.reset();
        THardwareFixture::TearDown();
    }
    void StartBox() {
        Model->StartHardware();
        // At most 3000 steps for the device to open; the assertion then fails rather than hanging.
        for (int I = 0; I < 3000 && !Device->GetDeviceOpened(); ++I) {
            Step();
        }
        ASSERT_TRUE(Device->GetDeviceOpened());
    }
    // Steps until the DHF's calibration has ended.
    void ThroughCalibration() {
        // First, up to 1000 steps until the DHF connects (ConnectState 1). Then up to 12000 steps
        // until calibration ends, and one step more so the leads sent at its end have arrived.
        for (int I = 0; I < 1000 && Device->GetDHFInfo().ConnectState != 1; ++I)
            Step();
        ASSERT_EQ(Device->GetDHFInfo().ConnectState, 1);
        for (int I = 0; I < 12000 && Device->GetDHFInfo().InCalibration; ++I)
            Step();
        ASSERT_FALSE(Device->GetDHFInfo().InCalibration);
        Step();
    }
    // Returns the box's switch counter and impedance for one channel. The tests read the shock
    // lead at 0, the atrial tip at 2, the RV tip at 4, the RV ring at 5 and the can at 10.
    std::pair<int, float> Held(int AChannel) const {
        const TVirtualBoxCounters C = Box->GetCounters();
        return {C.Switch[size_t(AChannel)], C.Impedance[size_t(AChannel)]};
    }
    std::shared_ptr<IVirtualAdapterBox> Box;
    std::shared_ptr<IKordavexDevice> Device;
};

TEST_F(ImpedanceBoxTest, ImpedancesAndDefectsSetBeforeTheBoxOpenedReachItAndOutliveTheCalibration) {
    TKordavexFactory::GetInterface<IImpedanceRVTip>()->SetDefect(impFracture);
    TKordavexFactory::GetInterface<IImpedanceCAN>()->SetImpedance(20);
    TKordavexFactory::GetInterface<IImpedanceDefectICD>()->SetDefect(impFracture);
    Set("ImpedanceValueAtriumTip", 300);
    StartBox();
    Step();
    // The fractured tip is sent as switch 2 with 550 Ω, not its measured 16000.
    EXPECT_EQ(Held(4), std::make_pair(2, 550.0f)) << "the fractured RV tip";
    EXPECT_EQ(Held(10), std::make_pair(0, 20.0f)) << "the can";
    EXPECT_EQ(Held(2), std::make_pair(0, 300.0f)) << "the atrial tip";
    // Never set, so the RV ring keeps its initial 150 Ω.
    EXPECT_EQ(Held(5), std::make_pair(0, 150.0f)) << "the RV ring";
    // The calibration's soft reset puts the box's defaults back; its end sends the leads again.
    ThroughCalibration();
    EXPECT_EQ(Held(4), std::make_pair(2, 550.0f));
    EXPECT_EQ(Held(10), std::make_pair(0, 20.0f));
    EXPECT_EQ(Held(2), std::make_pair(0, 300.0f));
    // The shock lead's defect travels as switch 2 with 0 Ω.
    EXPECT_EQ(Held(0), std::make_pair(2, 0.0f)) << "the shock lead's defect, sent when the DHF connected";
}

TEST_F(ImpedanceBoxTest, WhatEachDefectSendsAndWhatAResetSends) {
    StartBox();
    ThroughCalibration();
    auto RV = TKordavexFactory::GetInterface<IImpedanceRVTip>();
    const struct {
        TImpedanceDefectEnum Defect;
        int Ohm;
        int Switch;
        float Sent;
    } Rows[] = {
        {impNormal, 400, 0, 400},   {impLeakage, 400, 1, 400}, {impScar, 400, 0, 400},
        {impFracture, 400, 2, 550}, {impAir, 400, 0, 440},     {impAir, 155, 0, 170},
        {impAir, 520, 0, 550},      {impNormal, 155, 0, 155},
    };
    for (const auto& R : Rows) {
        // Clearing the defect first makes each row start from a normal lead with the new ohms.
        RV->SetDefect(impNormal);
        RV->SetImpedance(R.Ohm);
        RV->SetDefect(R.Defect);
        Step();
        // Switch 0 for normal, scar and air, 1 for leakage, 2 for fracture. Air sends the raised
        // value (155→170, 520→550), and fracture always sends 550.
        EXPECT_EQ(Held(4), std::make_pair(R.Switch, R.Sent)) << EnumName(R.Defect) << " " << R.Ohm;
    }
    auto ICD = TKordavexFactory::GetInterface<IImpedanceDefectICD>();
    ICD->SetDefect(impLeakage);
    Step();
    // The leakage is stored as a fracture, so it arrives as switch 2.
    EXPECT_EQ(Held(0), std::make_pair(2, 0.0f));
    ICD->SetDefect(impNormal);
    Step();
    EXPECT_EQ(Held(0), std::make_pair(0, 0.0f));
    // A reset sends the leads (their defects clear) but not the can.
    TKordavexFactory::GetInterface<IImpedanceCAN>()->SetImpedance(20);
    RV->SetDefect(impFracture);
    Set("ImpedanceValueAtriumTip", 300);
    Step();
    ASSERT_EQ(Held(10), std::make_pair(0, 20.0f));
    ScenarioReset();
    Step();
    // After the reset the leads carry their initial values: 380 Ω for the RV tip, 400 Ω for the
    // atrial tip.
    EXPECT_EQ(Held(4), std::make_pair(0, 380.0f));
    EXPECT_EQ(Held(2), std::make_pair(0, 400.0f));
    EXPECT_EQ(Held(10), std::make_pair(0, 20.0f)) << "the can waits for the next sending of the leads";
}

} // namespace

// The box opens in the firmware bank the settings file asks for: the newer one unless
// "UseLatestFirmware" is off (no settings file: the newer one).
TEST_F(ImpedanceBoxTest, TheSettingsFileChoosesTheFirmwareBankTheBoxOpensIn) {
    TTempFolder Temp;
    auto Id = Box->GetIdentity();
    // Bank 0 gets the higher of the two version numbers, so bank 0 counts as the newer firmware.
    Id.Bank = 0;
    Id.FWVersion0 = 0x210;
    Id.FWVersion1 = 0x200;
    Box->SetIdentity(Id);
    // Unplugging and replugging makes the box come up again with the changed identity.
    Box->Unplug();
    Box->Replug();
    const struct {
        const char* Text; // the settings file; null: none
        int Bank;         // the bank the box runs once open
    } Rows[] = {{nullptr, 0}, {"[Options]\nUseLatestFirmware=0\n", 1}, {"[Options]\nUseLatestFirmware=1\n", 0}};
    for (const auto& R : Rows) {
        std::unique_ptr<THeartIni> Ini;
        if (R.Text) {
            const std::filesystem::path File = std::filesystem::path(Temp.Path()) / "KordavexIII.ini";
            std::ofstream(File) << R.Text;
            Ini = std::make_unique<THeartIni>(File);
        }
        // The slot is set only around StartHardware and cleared right after, so it never points at
        // an Ini that is destroyed at the end of the iteration.
        HeartIniSlot() = Ini.get();
        Model->StartHardware();
        HeartIniSlot() = nullptr;
        // A bank flip restarts the box: give it the time of a few open attempts.
        for (int I = 0; I < 15000 && (I < 100 || !Device->GetDeviceOpened()); ++I)
            Step();
        // The loop above always steps at least 100 times: the device may still be open from the
        // previous row, and a bank flip has to close and reopen it.
        ASSERT_TRUE(Device->GetDeviceOpened()) << (R.Text ? R.Text : "no settings file");
        EXPECT_EQ(Device->GetDeviceInfo().ActiveBank, R.Bank) << (R.Text ? R.Text : "no settings file");
    }
}
