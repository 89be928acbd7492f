// The trainee's side of the heart loop: ProcessRemoteCommands applies one received item per
// cycle through the real command catalogue and model, and refuses what does not fit.
#include "../commands/TestCommands.h"

#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/hardware/Registration.h"
#include "network/MasterModule.h"
#include "network/Registration.h"
#include "network/SlaveModule.h"

#include <gtest/gtest.h>

namespace {

class SlaveModuleTest : public CommandsFixture {
protected:
    void RegisterMoreComponents() override {
        RegisterHeartModelComponents();
        RegisterHardwareComponents();
        RegisterNetworkComponents();
    }
    void SetUp() override {
        CommandsFixture::SetUp();
        Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        Slave = std::dynamic_pointer_cast<TSlaveModule>(TKordavexFactory::GetInterface<ISlaveModule>());
        ASSERT_TRUE(Model && Slave);
        Model->Reset();
    }
    void TearDown() override {
        Slave.reset();
        Model.reset();
        CommandsFixture::TearDown();
    }
    int32_t IntValue(const std::string& AName) {
        int32_t V = 0;
        Manager->GetCommandByDescription(AName, ckNormal)->GetValue(V);
        return V;
    }
    std::shared_ptr<THeartModel> Model;
    std::shared_ptr<TSlaveModule> Slave;
};

TEST_F(SlaveModuleTest, ItemsThatFitTheirCommandAreAppliedAsRemoteCommands) {
    EXPECT_TRUE(Slave->Apply(TIntegerItem(200, 90)));
    EXPECT_EQ(IntValue("SinusRate"), 90);
    EXPECT_TRUE(Slave->Apply(TExecuteItem(406)));
    EXPECT_TRUE(Slave->Apply(TBoolItem(420, true)));
    EXPECT_TRUE(Slave->Apply(TArrayItem(250, TIntArray{10, 20, 30, 40, 50})));
    const auto Texts = PublishedTexts();
    ASSERT_GE(Texts.size(), 4u);
    for (const auto& P : Published)
        EXPECT_EQ(P.CommandKind, ckRemote) << P.Text;
    EXPECT_EQ(Slave->Refused(), 0);
}

TEST_F(SlaveModuleTest, ItemsThatDoNotFitAreRefusedAndChangeNothing) {
    const int32_t Rate = IntValue("SinusRate");
    struct {
        TCommandListItemPtr Item;
        const char* Why;
    } Cases[] = {
        {std::make_shared<TIntegerItem>(99, 1), "below the catalogue"},
        {std::make_shared<TIntegerItem>(889, 1), "above the catalogue"},
        {std::make_shared<TIntegerItem>(-200, 1), "negative"},
        {std::make_shared<TIntegerItem>(200, 100000), "out of range"},
        {std::make_shared<TIntegerItem>(200, -5), "out of range below"},
        {std::make_shared<TFloatItem>(200, 90.0), "float item for an integer command"},
        {std::make_shared<TBoolItem>(200, true), "Boolean item for an integer command"},
        {std::make_shared<TExecuteItem>(200), "execute item for an integer command"},
        {std::make_shared<TIntegerItem>(406, 1), "integer item for an action"},
        {std::make_shared<TExecuteItem>(730), "a control command would wait for the loop"},
        {std::make_shared<TIntegerItem>(408, 99), "enumeration ordinal outside the enumeration"},
        {std::make_shared<TArrayItem>(250, std::string("500;0;0;0;0")), "array value out of range"},
        {std::make_shared<TMacroItem>(109, "begin end."), "not a macro code"},
    };
    for (const auto& C : Cases)
        EXPECT_FALSE(Slave->Apply(*C.Item)) << C.Why;
    EXPECT_EQ(Slave->Refused(), int64_t(std::size(Cases)));
    EXPECT_EQ(IntValue("SinusRate"), Rate);
    EXPECT_TRUE(Published.empty());
}

TEST_F(SlaveModuleTest, TheHeartLoopAppliesOneItemPerCycleOnlyWhileTheSessionIsActive) {
    auto Q = Slave->CommandList();
    Q->Push(std::make_shared<TIntegerItem>(200, 80));
    Q->Push(std::make_shared<TIntegerItem>(200, 85));
    Model->HeartLoop();
    EXPECT_EQ(Q->GetCount(), 2);
    Slave->SetSessionActive(true);
    Model->HeartLoop();
    EXPECT_EQ(Q->GetCount(), 1);
    EXPECT_EQ(IntValue("SinusRate"), 80);
    Model->HeartLoop();
    EXPECT_EQ(Q->GetCount(), 0);
    EXPECT_EQ(IntValue("SinusRate"), 85);
}

} // namespace
