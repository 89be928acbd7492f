#pragma once
// The AV block objects of the block manager: each switches the element network (and for some
// the automatic centres) into its block when it starts and back when it stops.
#include "interfaces/Auto.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/HeartModel.h"

#include <memory>
#include <string_view>

class TAVBlock {
public:
    TAVBlock() = default;
    virtual ~TAVBlock() = default;
    TAVBlock(const TAVBlock&) = delete;
    TAVBlock& operator=(const TAVBlock&) = delete;

    // The label the status bar shows.
    virtual std::string_view GetDescription() const = 0;
    virtual void Stop() {}
    virtual void Start() {}
    // Stop (skipped while the registry finalizes), then drop the links. Safe to call twice.
    void Done();
    virtual TAvBlockType GetAVBlockType() const = 0;
    // Takes the links and runs Start; the block manager's Restore calls it again on a running
    // block.
    void Init();

    // The object of a block type (nullptr above avbIIIAsyst).
    static std::unique_ptr<TAVBlock> Create(TAvBlockType AType);

protected:
    // The same object as FEM.
    IElementListBlocks* Blocks() const { return FBlocks.get(); }

    std::shared_ptr<IElementList> FEM;
    std::shared_ptr<IHeartModel> FHeartModel;
    std::shared_ptr<IAutoList> FAutoList;

private:
    std::shared_ptr<IElementListBlocks> FBlocks;
    bool FDone = false;
};

class TAVBlockOff final : public TAVBlock {
public:
    std::string_view GetDescription() const override { return "1:1 Cond"; }
    TAvBlockType GetAVBlockType() const override { return avbOff; }
    void Start() override;
};

// First degree: a long PR interval, every beat conducted.
class TAVBlockI final : public TAVBlock {
public:
    std::string_view GetDescription() const override { return "AV I"; }
    TAvBlockType GetAVBlockType() const override { return avbI; }
    void Start() override;
    void Stop() override;
};

// Second degree Mobitz II: of every N beats N - 1 are dropped.
class TAVBlockIIm : public TAVBlock {
public:
    explicit TAVBlockIIm(int AConductionRatio) : FConductionRatio(AConductionRatio) {}
    std::string_view GetDescription() const override { return "AV II M II"; }
    void Start() override;
    void Stop() override;

private:
    int FConductionRatio;
};
class TAVBlockIIm2 final : public TAVBlockIIm {
public:
    TAVBlockIIm2() : TAVBlockIIm(2) {}
    TAvBlockType GetAVBlockType() const override { return avbIIM2; }
};
class TAVBlockIIm3 final : public TAVBlockIIm {
public:
    TAVBlockIIm3() : TAVBlockIIm(3) {}
    TAvBlockType GetAVBlockType() const override { return avbIIM3; }
};
class TAVBlockIIm4 final : public TAVBlockIIm {
public:
    TAVBlockIIm4() : TAVBlockIIm(4) {}
    TAvBlockType GetAVBlockType() const override { return avbIIM4; }
};

// Second degree Mobitz I (Wenckebach): the PR interval grows until a beat is dropped.
class TAVBlockIIw final : public TAVBlock {
public:
    std::string_view GetDescription() const override { return "AV II M I"; }
    TAvBlockType GetAVBlockType() const override { return avbIIW; }
    void Start() override;
    void Stop() override;
};

// Third degree: no beat conducted, the ventricles escape.
class TAVBlockIII final : public TAVBlock {
public:
    std::string_view GetDescription() const override { return "AV III"; }
    TAvBlockType GetAVBlockType() const override { return avbIII; }
    void Start() override;
    void Stop() override;
};

// Third degree with the sinus node and the AV node silent: asystole but for ventricular escape.
class TAVBlockIIISinAsystole final : public TAVBlock {
public:
    std::string_view GetDescription() const override { return "AV III Asyst"; }
    TAvBlockType GetAVBlockType() const override { return avbIIIAsyst; }
    void Start() override;
    void Stop() override;
};
