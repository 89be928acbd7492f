// The device type component on the engine with the real block manager and the commands: which
// types are offered, how a box's report narrows the choice, what a change publishes and sets
// in the network and the blocks, and what a reset does.
#include "CaptureFixture.h"
#include "interfaces/DeviceMessages.h"

namespace {

class TTestCompatibleTypes final : public ICompatibleDeviceTypesMessage {
public:
    TTestCompatibleTypes(bool AConnected, TDeviceTypeSet ATypes) : FConnected(AConnected), FTypes(ATypes) {}
    uint32_t PackageNo() const override { return 0; }
    bool GetAdapterboxConnected() const override { return FConnected; }
    TDeviceTypeSet GetCompatibleDeviceTypes() const override { return FTypes; }

private:
    bool FConnected;
    TDeviceTypeSet FTypes;
};

class DeviceTypeTest : public TCaptureFixture {
protected:
    void SetUp() override {
        TCaptureFixture::SetUp();
        Types = std::dynamic_pointer_cast<TDeviceType>(TKordavexFactory::GetInterface<IDeviceType>());
        ASSERT_TRUE(Types);
        Observer = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            if (AKind != nkDeviceTypeChanged) return;
            auto M = std::dynamic_pointer_cast<const IDeviceTypeMessage>(AData);
            ASSERT_TRUE(M);
            Messages.push_back(M);
        });
        Types->GetOnDeviceTypeChanged()->Attach(Observer);
    }
    void TearDown() override {
        if (Types) Types->GetOnDeviceTypeChanged()->Detach(Observer);
        Types.reset();
        TCaptureFixture::TearDown();
    }
    void BoxReports(bool AConnected, TDeviceTypeSet ATypes) {
        Types->Update(nkCompatibleDeviceTypesMessage,
                      std::make_shared<const TTestCompatibleTypes>(AConnected, ATypes));
    }

    std::shared_ptr<TDeviceType> Types;
    TObserverPtr Observer;
    std::vector<std::shared_ptr<const IDeviceTypeMessage>> Messages;
};

TEST(DeviceTypeNames, OfferedTypesHaveNamesThatLeadBack) {
    const std::pair<TDeviceTypeEnum, std::string_view> Named[] = {
        {dtStandard, "Dual Chamber"},        {dtBiventricular, "Biventricular"},
        {dtQuadripolar, "Quadripolar"},      {dtSICD, "SICD"},
        {dtTemporary, "Temporary/External"}, {dtCSP, "Conduction System Pacing"}};
    for (auto [T, N] : Named) {
        EXPECT_EQ(DeviceTypeName(T), N);
        EXPECT_EQ(DeviceTypeFromName(N), T) << N;
    }
    for (TDeviceTypeEnum T : {dtMicra, dtAtrialMicra, dtCCM, dtEVICD, dtNone})
        EXPECT_TRUE(DeviceTypeName(T).empty()) << T;
    EXPECT_EQ(DeviceTypeFromName("dual chamber"), dtNone);
    EXPECT_EQ(DeviceTypeFromName(""), dtNone);
    EXPECT_EQ(KOfferedDeviceTypes.Bits, 0x0327u);
}

TEST_F(DeviceTypeTest, WithoutBoxTheSICDTypeIsNotOfferedAndOnlyOfferedNumbersAreTaken) {
    EXPECT_EQ(Types->GetAllDeviceTypes(),
              (TDeviceTypeSet{dtStandard, dtBiventricular, dtQuadripolar, dtTemporary, dtCSP}));
    Types->SetValue(dtSICD);
    EXPECT_EQ(Types->GetValue(), dtStandard);
    // Not offered (S-ICD not seen), never offered, outside the enumeration: all ignored.
    for (int N : {5, 3, 4, 6, 7, 10, 11, -1, 1000}) {
        Types->SetIntValue(N);
        EXPECT_EQ(Types->GetValue(), dtStandard) << N;
    }
    EXPECT_TRUE(Messages.empty());
    // The command selects through the same rules.
    Cmd("DeviceType")->SetValue(int32_t(dtCSP), false);
    EXPECT_EQ(IntValue("DeviceType"), int32_t(dtCSP));
    Run("DeviceTypeSICD");
    EXPECT_EQ(Types->GetValue(), dtCSP);
    Run("DeviceTypeQuadripolar");
    EXPECT_EQ(Types->GetValue(), dtQuadripolar);
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1]->GetPreviousDeviceType(), dtCSP);
    EXPECT_EQ(Messages[1]->GetDeviceType(), dtQuadripolar);
    EXPECT_FALSE(Messages[1]->GetAdapterboxConnected());
    // Setting the same type again publishes nothing.
    Run("DeviceTypeQuadripolar");
    EXPECT_EQ(Messages.size(), 2u);
}

TEST_F(DeviceTypeTest, ABoxReportNarrowsTheChoiceOnlyWhenAskedTo) {
    // Only-compatible off: the value stays (all types offered) but the change is published again.
    BoxReports(true, {dtQuadripolar, dtSICD});
    EXPECT_EQ(Types->GetValue(), dtStandard);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0]->GetDeviceType(), dtStandard);
    EXPECT_EQ(Messages[0]->GetPreviousDeviceType(), dtStandard);
    EXPECT_TRUE(Messages[0]->GetAdapterboxConnected());
    EXPECT_TRUE(Types->GetCompatibleDeviceTypes().Contains(dtStandard));
    // Only-compatible on: the standard type moves to the quadripolar one.
    Cmd("OnlyCompatibleDeviceTypes")->SetValue(true, false);
    EXPECT_TRUE(BoolValue("OnlyCompatibleDeviceTypes"));
    EXPECT_EQ(Types->GetValue(), dtQuadripolar);
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1]->GetCompatibleDeviceTypes(), (TDeviceTypeSet{dtQuadripolar, dtSICD}));
    // Outside the box's types nothing is taken; the S-ICD type is now.
    Run("DeviceTypeStandard");
    EXPECT_EQ(Types->GetValue(), dtQuadripolar);
    Run("DeviceTypeSICD");
    EXPECT_EQ(Types->GetValue(), dtSICD);
}

TEST_F(DeviceTypeTest, ReplacementFollowsTheBoxTypesInItsOrder) {
    struct {
        TDeviceTypeSet Box;
        TDeviceTypeEnum From, Expected;
    } const Cases[] = {
        {{dtBiventricular, dtQuadripolar}, dtStandard, dtBiventricular},
        {{dtSICD}, dtStandard, dtSICD},
        {{dtTemporary, dtCSP}, dtQuadripolar, dtTemporary},
        {{dtCSP}, dtStandard, dtCSP},
        {{dtMicra}, dtQuadripolar, dtQuadripolar}, // nothing usable: the value stays
        {{dtStandard, dtCSP}, dtCSP, dtCSP},       // still compatible: unchanged
    };
    for (const auto& C : Cases) {
        Types->SetOnlyCompatibleDeviceTypes(false);
        BoxReports(false, {});
        Types->SetValue(C.From);
        ASSERT_EQ(Types->GetValue(), C.From);
        BoxReports(true, C.Box);
        Types->SetOnlyCompatibleDeviceTypes(true);
        EXPECT_EQ(Types->GetValue(), C.Expected) << C.Box.Bits;
    }
}

TEST_F(DeviceTypeTest, TheSICDTypeStaysOfferedAfterTheBoxIsUnplugged) {
    EXPECT_FALSE(Types->GetSICDRecognized());
    BoxReports(true, {dtStandard, dtSICD});
    BoxReports(false, {});
    EXPECT_TRUE(Types->GetAllDeviceTypes().Contains(dtSICD));
    EXPECT_TRUE(Types->GetSICDRecognized());
    Types->SetIntValue(dtSICD);
    EXPECT_EQ(Types->GetValue(), dtSICD);
}

TEST_F(DeviceTypeTest, AChangeSetsTheBundleBranchBlockOfTheDeviceAndResetReturnsToStandard) {
    Run("DeviceTypeBiventricular");
    EXPECT_TRUE(Block->GetLBBB());
    EXPECT_FALSE(Block->GetRBBB());
    // The scenario reset keeps the block with this device.
    ScenarioReset();
    EXPECT_TRUE(Block->GetLBBB());
    EXPECT_EQ(Types->GetValue(), dtBiventricular);
    Run("DeviceTypeStandard");
    EXPECT_FALSE(Block->GetLBBB());
    Run("DeviceTypeCSP");
    EXPECT_TRUE(Block->GetLBBB());
    const size_t Before = Messages.size();
    // The start's reset returns to the standard type, published even when nothing changes.
    Model->ResetDeviceType();
    EXPECT_EQ(Types->GetValue(), dtStandard);
    EXPECT_FALSE(Block->GetLBBB());
    Model->ResetDeviceType();
    EXPECT_EQ(Messages.size(), Before + 2);
    EXPECT_EQ(Messages.back()->GetPreviousDeviceType(), dtStandard);
}

} // namespace
