#pragma once
// The classroom's command items and the bounded queue that carries them between threads.
#include "interfaces/Classroom.h"

#include <atomic>
#include <mutex>
#include <string>

class TCommandListItem : public ICommandListItem {
public:
    TCommandListItem(int ACommand, TNetworkCommandType AType) : FCommand(ACommand), FCommandType(AType) {}
    int GetCommand() const override { return FCommand; }
    TNetworkCommandType GetCommandType() const override { return FCommandType; }
    void SetCommand(int AValue) override { FCommand = AValue; }
    void SetCommandType(TNetworkCommandType AValue) override { FCommandType = AValue; }

private:
    int FCommand;
    TNetworkCommandType FCommandType;
};

class TExecuteItem final : public TCommandListItem {
public:
    explicit TExecuteItem(int ACommand) : TCommandListItem(ACommand, nwExecute) {}
};

class TIntegerItem final : public TCommandListItem {
public:
    TIntegerItem(int ACommand, int32_t AValue) : TCommandListItem(ACommand, nwInteger), Value(AValue) {}
    int32_t Value;
};

class TFloatItem final : public TCommandListItem {
public:
    TFloatItem(int ACommand, double AValue) : TCommandListItem(ACommand, nwFloat), Value(AValue) {}
    double Value;
};

class TBoolItem final : public TCommandListItem {
public:
    TBoolItem(int ACommand, bool AValue) : TCommandListItem(ACommand, nwBool), Value(AValue) {}
    bool Value;
};

// The integers joined by ";" without a trailing separator, as the store keeps them.
class TArrayItem final : public TCommandListItem {
public:
    TArrayItem(int ACommand, std::string AValue) : TCommandListItem(ACommand, nwArray), Value(std::move(AValue)) {}
    TArrayItem(int ACommand, const TIntArray& AValue) : TCommandListItem(ACommand, nwArray) { SetArrayValue(AValue); }
    // A part that is not a number gives 0.
    TIntArray ArrayValue() const;
    void SetArrayValue(const TIntArray& AValue);
    std::string Value;
};

// Command 107: start the macro whose text Macro holds; 108: stop the running macro.
class TMacroItem final : public TCommandListItem {
public:
    TMacroItem(int ACommand, std::string AMacro) : TCommandListItem(ACommand, nwMacro), Macro(std::move(AMacro)) {}
    std::string Macro;
};

// An item as one short word: "command=value" ("110=run" for an action, "107=macro:LENGTH" for a
// macro start), the same on the trainer's and a trainee's side of the service.
std::string ItemText(const ICommandListItem& AItem);

// A ring of ICommandList::Capacity item references.
class TCommandList final : public ICommandList {
public:
    TCommandListItemPtr Get(int APtr) const override;
    int GetCount() const override;
    bool GetEmpty() const override;
    bool GetFilledUp() const override;
    TCommandListItemPtr Pop() override;
    bool Push(const TCommandListItemPtr& AItem) override;
    // Without the lock: whether anything may be queued (the heart loop's quick look).
    bool MayHoldItems() const { return FCountHint.load(std::memory_order_acquire) > 0; }

private:
    int FCount = 0;
    std::atomic<int> FCountHint{0};
    TCommandListItemPtr FItems[Capacity];
    int FRead = 0;
    mutable std::mutex FSynchro;
    int FWrite = 0;
};
