/*
 * Simulation speed commands share one shape: you execute them, or set them true, to act on the
 * ISimState interface obtained from TKordavexFactory. TSetSimStateCmd serves the four commands
 * that pick a clock state; each reports itself on while the clock is in that state. The other
 * three are slow down, speed up and single step. They are implemented in the .cpp, where each
 * fetches the same interface and calls one method on it.
 */
#pragma once
// Simulation speed (720-726): the simulation clock's state, slow-motion factor and single step.
#include "commands/KordavexCmd.h"

#include <vector>

// An action that puts the clock into one state; active while the clock is in it.
template <class TSelf, TSimStates AState> class TSetSimStateCmd : public TKordavexCmdOf<TSelf, TExecuteCmd> {
public:
    using TKordavexCmdOf<TSelf, TExecuteCmd>::TKordavexCmdOf;

protected:
    // The state is a template argument, so each subclass is bound to one TSimStates value at
    // compile time.
    void DoExecute(int32_t /*AValue*/) override {
        if (auto S = TKordavexFactory::GetInterface<ISimState>(false)) S->SetState(AState);
    }
    bool DoGetBoolValue() override {
        auto S = TKordavexFactory::GetInterface<ISimState>(false);
        // Reports false, not an error, when no ISimState is available.
        return S && S->GetState() == AState;
    }
    void DoSetBoolValue(bool AValue) override {
        // Setting false does nothing; a state is left only by choosing another one.
        if (AValue) DoExecute(0);
    }
};

class TRealTimeSimulationCmd final : public TSetSimStateCmd<TRealTimeSimulationCmd, ssReal> {
public:
    using TSetSimStateCmd::TSetSimStateCmd;
    // Indices 720-722 and 726 belong to the state commands, and 723-725 to the three step commands
    // below.
    static constexpr int GetClassCmdIdx() { return 720; }
    static constexpr std::string_view GetDescription() { return "RealTimeSimulation"; }
};

class TSingleStepSimulationCmd final : public TSetSimStateCmd<TSingleStepSimulationCmd, ssStep> {
public:
    using TSetSimStateCmd::TSetSimStateCmd;
    static constexpr int GetClassCmdIdx() { return 721; }
    static constexpr std::string_view GetDescription() { return "SingleStepSimulation"; }
};

class TFastSimulationCmd final : public TSetSimStateCmd<TFastSimulationCmd, ssFast> {
public:
    using TSetSimStateCmd::TSetSimStateCmd;
    static constexpr int GetClassCmdIdx() { return 722; }
    static constexpr std::string_view GetDescription() { return "FastSimulation"; }
};

// Picks slow motion as the clock state; the factor it runs at is changed by 723 and 724.
class TSlowMotionSimulationCmd final : public TSetSimStateCmd<TSlowMotionSimulationCmd, ssSlowMotion> {
public:
    using TSetSimStateCmd::TSetSimStateCmd;
    static constexpr int GetClassCmdIdx() { return 726; }
    static constexpr std::string_view GetDescription() { return "SlowMotionSimulation"; }
};

// Slow-motion factor times two (at most 32).
class TSlowDownSimulationCmd final : public TKordavexCmdOf<TSlowDownSimulationCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 723; }
    static constexpr std::string_view GetDescription() { return "SlowDownSimulation"; }

protected:
    void DoExecute(int32_t AValue) override;
    void DoSetBoolValue(bool AValue) override;
};

// Slow-motion factor divided by two (at least 1).
class TSpeedUpSimulationCmd final : public TKordavexCmdOf<TSpeedUpSimulationCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 724; }
    static constexpr std::string_view GetDescription() { return "SpeedUpSimulation"; }

protected:
    void DoExecute(int32_t AValue) override;
    void DoSetBoolValue(bool AValue) override;
};

// In single-step mode: advance the clock by one step (9 ms).
class TSingleStepCmd final : public TKordavexCmdOf<TSingleStepCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 725; }
    static constexpr std::string_view GetDescription() { return "SingleStep"; }

protected:
    // Only sets the single-step request on ISimState; the executed value is ignored.
    void DoExecute(int32_t AValue) override;
    void DoSetBoolValue(bool AValue) override;
};

void AddSimulationSpeedCommands(std::vector<const TKordavexCmdClass*>& AList);
