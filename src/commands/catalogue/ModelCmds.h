#pragma once
// Family templates of the catalogue: commands that read and write one value of one model
// component, found in the registry each time they run. A command whose component does not
// exist reads 0 (or False) and writes nothing.
//
// A concrete command names its component interface and supplies static Read/Write (and, for
// integer values with a range, Min/Max) functions:
//   class TPRIntervalCmd final : public TComponentIntCmd<TPRIntervalCmd, IElementList> { ...
//       static int32_t Read(IElementList& C) { return C.GetPRInterval(); } ... };
#include "commands/KordavexCmd.h"

#include <cmath>
#include <memory>

template <class I> std::shared_ptr<I> ModelPart() {
    return TKordavexFactory::GetInterface<I>(false);
}

// Automatic-centre rates are doubles; integer commands round them (halves to even).
inline int32_t RoundToInt(double AValue) {
    return static_cast<int32_t>(std::nearbyint(AValue));
}

// An integer value. TSelf::HasRange false: no range offered to dialogs (0..0).
// TSelf::KeepsItsReading true: a value equal to what the command reads leaves the component as
// it is, for components where writing back the reading is no identity (a rounded reading, or
// one outside the range the setter allows). A state file or a macro that writes back what it
// read then changes nothing.
template <class TSelf, class I, class TKind = TIntegerCmd>
class TComponentIntCmd : public TKordavexCmdOf<TSelf, TKind> {
public:
    using TKordavexCmdOf<TSelf, TKind>::TKordavexCmdOf;
    static constexpr bool HasRange = true;
    static constexpr bool KeepsItsReading = false;
    void GetMin(int32_t& AValue) override {
        AValue = 0;
        if constexpr (TSelf::HasRange)
            if (auto C = ModelPart<I>()) AValue = TSelf::Min(*C);
    }
    void GetMax(int32_t& AValue) override {
        AValue = 0;
        if constexpr (TSelf::HasRange)
            if (auto C = ModelPart<I>()) AValue = TSelf::Max(*C);
    }

protected:
    int32_t DoGetIntValue() override {
        auto C = ModelPart<I>();
        return C ? TSelf::Read(*C) : 0;
    }
    void DoSetIntValue(int32_t AValue) override {
        auto C = ModelPart<I>();
        if (!C) return;
        if constexpr (TSelf::KeepsItsReading)
            if (TSelf::Read(*C) == AValue) return;
        TSelf::Write(*C, AValue);
    }
};

// A floating-point value with the range TSelf::Min..Max.
template <class TSelf, class I> class TComponentFloatCmd : public TKordavexCmdOf<TSelf, TFloatCmd> {
public:
    using TKordavexCmdOf<TSelf, TFloatCmd>::TKordavexCmdOf;
    void GetMin(double& AValue) override {
        auto C = ModelPart<I>();
        AValue = C ? TSelf::Min(*C) : 0;
    }
    void GetMax(double& AValue) override {
        auto C = ModelPart<I>();
        AValue = C ? TSelf::Max(*C) : 0;
    }

protected:
    double DoGetFloatValue() override {
        auto C = ModelPart<I>();
        return C ? TSelf::Read(*C) : 0;
    }
    void DoSetFloatValue(double AValue) override {
        if (auto C = ModelPart<I>()) TSelf::Write(*C, AValue);
    }
};

// An enumeration value (the ordinal), labelled by TSelf::Enumeration().
template <class TSelf, class I> class TComponentEnumCmd : public TKordavexCmdOf<TSelf, TEnumerationCmd> {
public:
    using TKordavexCmdOf<TSelf, TEnumerationCmd>::TKordavexCmdOf;
    const TEnumInfo* GetEnumeration() const override { return TSelf::Enumeration(); }

protected:
    int32_t DoGetIntValue() override {
        auto C = ModelPart<I>();
        return C ? TSelf::Read(*C) : 0;
    }
    void DoSetIntValue(int32_t AValue) override {
        if (auto C = ModelPart<I>()) TSelf::Write(*C, AValue);
    }
};

// An enumeration value the component holds as its integer value (GetIntValue/SetIntValue; it
// ignores ordinals it does not take).
template <class TSelf, class I> class TComponentOrdinalCmd : public TComponentEnumCmd<TSelf, I> {
public:
    using TComponentEnumCmd<TSelf, I>::TComponentEnumCmd;
    static int32_t Read(I& C) { return C.GetIntValue(); }
    static void Write(I& C, int32_t AValue) { C.SetIntValue(AValue); }
};

// An on/off value.
template <class TSelf, class I> class TComponentBoolCmd : public TKordavexCmdOf<TSelf, TBooleanCmd> {
public:
    using TKordavexCmdOf<TSelf, TBooleanCmd>::TKordavexCmdOf;

protected:
    bool DoGetBoolValue() override {
        auto C = ModelPart<I>();
        return C && TSelf::Read(*C);
    }
    void DoSetBoolValue(bool AValue) override {
        if (auto C = ModelPart<I>()) TSelf::Write(*C, AValue);
    }
};

// An action on a component: Run for Execute(), RunOnSet for SetValue(True) (the same unless
// the concrete command hides it), Active for its Boolean state.
template <class TSelf, class I> class TComponentActionCmd : public TKordavexCmdOf<TSelf, TExecuteCmd> {
public:
    using TKordavexCmdOf<TSelf, TExecuteCmd>::TKordavexCmdOf;
    static void RunOnSet(I& C) { TSelf::Run(C); }

protected:
    void DoExecute(int32_t /*AValue*/) override {
        if (auto C = ModelPart<I>()) TSelf::Run(*C);
    }
    bool DoGetBoolValue() override {
        auto C = ModelPart<I>();
        return C && TSelf::Active(*C);
    }
    void DoSetBoolValue(bool AValue) override {
        if (!AValue) return;
        if (auto C = ModelPart<I>()) TSelf::RunOnSet(*C);
    }
};

// The class-level names of a concrete command.
#define KX_CMD_NAMES(IDX, NAME)                                                                              \
    static constexpr int GetClassCmdIdx() {                                                                  \
        return IDX;                                                                                          \
    }                                                                                                        \
    static constexpr std::string_view GetDescription() {                                                     \
        return NAME;                                                                                         \
    }
#define KX_CMD_ALIAS(ALIAS)                                                                                  \
    static constexpr std::string_view GetAlternateDescription() {                                            \
        return ALIAS;                                                                                        \
    }

// An on/off setting X of component I: Get<X>/Set<X>.
#define KX_BOOL_CMD(CLASS, IDX, NAME, I, X)                                                                  \
    class CLASS final : public TComponentBoolCmd<CLASS, I> {                                                 \
    public:                                                                                                  \
        using TComponentBoolCmd::TComponentBoolCmd;                                                          \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static bool Read(I& C) { return C.Get##X(); }                                                        \
        static void Write(I& C, bool AValue) { C.Set##X(AValue); }                                           \
    }
