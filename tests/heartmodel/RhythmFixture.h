#pragma once
// The whole heart model with the real rhythm and block managers and the command manager,
// driven cycle by cycle; commands run directly between two cycles (not synchronized, as the
// loop is the test thread).
#include "EngineFixture.h"
#include "commands/Registration.h"
#include "core/HeartModelMessages.h"
#include "core/Random.h"
#include "interfaces/Commands.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <cmath>
#include <string>

class TRhythmFixture : public TEngineFixture {
public:
    // Helpers of the tests reach the engine through these.
    using TEngineFixture::AutoList;
    using TEngineFixture::EL;
    using TEngineFixture::Now;
    using TEngineFixture::Step;

protected:
    void SetUp() override {
        KordavexRandom().SetSeed(20240611);
        TEngineFixture::SetUp();
        Manager = TKordavexFactory::GetInterface<ICommandManager>();
        Rhythm = TKordavexFactory::GetInterface<IHeartRhythm>();
        Block = TKordavexFactory::GetInterface<IHeartBlock>();
        RhythmManager = dynamic_cast<THeartRhythm*>(Rhythm.get());
        ASSERT_TRUE(Manager && Rhythm && Block && RhythmManager);
        RhythmObserver = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            if (AKind != nkRhythmChanged) return;
            auto M = std::dynamic_pointer_cast<const IRhythmMessage>(AData);
            ASSERT_TRUE(M);
            RhythmMessages.push_back(M);
        });
        BlockObserver = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            if (AKind != nkBlockChanged) return;
            auto M = std::dynamic_pointer_cast<const IBlockMessage>(AData);
            ASSERT_TRUE(M);
            BlockMessages.push_back(M);
        });
        Rhythm->GetOnRhythmChanged()->Attach(RhythmObserver);
        Block->GetOnBlockChanged()->Attach(BlockObserver);
    }
    void TearDown() override {
        if (Rhythm) Rhythm->GetOnRhythmChanged()->Detach(RhythmObserver);
        if (Block) Block->GetOnBlockChanged()->Detach(BlockObserver);
        Manager.reset();
        Rhythm.reset();
        Block.reset();
        TEngineFixture::TearDown();
    }
    void RegisterExtra() override { RegisterCommandsComponents(); }

    // The command of that name (or alias), running directly on this thread.
    TKordavexCommandPtr Cmd(const std::string& AName) {
        auto ByName = Manager->GetCommandByDescription(AName, ckNormal);
        EXPECT_TRUE(ByName) << AName;
        return ByName ? Manager->GetCommandByIdx(ByName->GetCmdIdx(), ckNormal, false) : nullptr;
    }
    void Run(const std::string& AName) {
        if (auto C = Cmd(AName)) C->Execute();
    }
    int32_t IntValue(const std::string& AName) {
        int32_t V = 0;
        if (auto C = Cmd(AName)) C->GetValue(V);
        return V;
    }
    bool BoolValue(const std::string& AName) {
        bool V = false;
        if (auto C = Cmd(AName)) C->GetValue(V);
        return V;
    }

    // Excitations of element N in [AFrom, ATo).
    std::vector<TKordavexTime> Beats(int N, TKordavexTime AFrom, TKordavexTime ATo) const {
        std::vector<TKordavexTime> R;
        for (TKordavexTime T : ExcitationsOf(N, AFrom))
            if (T < ATo) R.push_back(T);
        return R;
    }
    // Beats per minute of element N from its median interval in [AFrom, ATo); 0 without two
    // beats.
    double Rate(int N, TKordavexTime AFrom, TKordavexTime ATo) const {
        auto I = Intervals(Beats(N, AFrom, ATo));
        if (I.empty()) return 0;
        std::sort(I.begin(), I.end());
        return 60000.0 / double(I[I.size() / 2]);
    }

public:
    // Elements whose excitations stand for the chambers.
    static constexpr int CAtrium = 2, CVentricle = 23;

    std::shared_ptr<ICommandManager> Manager;
    std::shared_ptr<IHeartRhythm> Rhythm;
    std::shared_ptr<IHeartBlock> Block;
    THeartRhythm* RhythmManager = nullptr;
    TObserverPtr RhythmObserver, BlockObserver;
    std::vector<std::shared_ptr<const IRhythmMessage>> RhythmMessages;
    std::vector<std::shared_ptr<const IBlockMessage>> BlockMessages;
};
