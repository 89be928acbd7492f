/*
 * Implements the AV block objects. Init fetches the element list, its block view, the heart model
 * and the automatic-centre list from the factory, then calls the virtual Start. Start switches the
 * element network, and for Mobitz II and both third-degree kinds also the automatic centres, into
 * the block. Done undoes this through Stop unless the factory is finalizing, then drops every
 * link. Create builds the object for a block type.
 */
#include "AVBlock.h"

#include "core/Factory.h"

void TAVBlock::Init() {
    FEM = TKordavexFactory::GetInterface<IElementList>(false);
    // Null when the element list lacks the block interface; Start and Stop then skip the element
    // network through the Blocks() check.
    FBlocks = std::dynamic_pointer_cast<IElementListBlocks>(FEM);
    FHeartModel = TKordavexFactory::GetInterface<IHeartModel>(false);
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(false);
    // Cleared again, so Done after a repeated Init stops the block once more.
    FDone = false;
    Start();
}

void TAVBlock::Done() {
    if (FDone) return;
    FDone = true;
    if (!TKordavexFactory::Finalizing()) Stop();
    FEM.reset();
    FBlocks.reset();
    FHeartModel.reset();
    FAutoList.reset();
}

std::unique_ptr<TAVBlock> TAVBlock::Create(TAvBlockType AType) {
    switch (AType) {
    case avbOff:
        return std::make_unique<TAVBlockOff>();
    case avbI:
        return std::make_unique<TAVBlockI>();
    case avbIIM2:
        return std::make_unique<TAVBlockIIm2>();
    case avbIIM3:
        return std::make_unique<TAVBlockIIm3>();
    case avbIIM4:
        return std::make_unique<TAVBlockIIm4>();
    case avbIIW:
        return std::make_unique<TAVBlockIIw>();
    case avbIII:
        return std::make_unique<TAVBlockIII>();
    case avbIIIAsyst:
        return std::make_unique<TAVBlockIIISinAsystole>();
    }
    // Reached only for a type value outside the listed cases.
    return nullptr;
}

void TAVBlockOff::Start() {
    if (Blocks()) Blocks()->StartAVBlockOff();
}

void TAVBlockI::Start() {
    if (Blocks()) Blocks()->StartAVBlockI();
}
void TAVBlockI::Stop() {
    if (Blocks()) Blocks()->StopAVBlockI();
}

void TAVBlockIIm::Start() {
    // The ratio is 2, 3 or 4, fixed by the subclass constructor.
    if (Blocks()) Blocks()->StartAVBlockIIm(FConductionRatio);
    if (FAutoList) FAutoList->StartAVBlockIIm();
}
void TAVBlockIIm::Stop() {
    if (Blocks()) Blocks()->StopAVBlockIIm();
    if (FAutoList) FAutoList->StopAVBlockIIm();
}

void TAVBlockIIw::Start() {
    if (Blocks()) Blocks()->StartAVBlockIIw();
}
void TAVBlockIIw::Stop() {
    if (Blocks()) Blocks()->StopAVBlockIIw();
}

void TAVBlockIII::Start() {
    if (Blocks()) Blocks()->StartAVBlockIII();
    if (FAutoList) FAutoList->StartAVBlockIII();
}
void TAVBlockIII::Stop() {
    if (Blocks()) Blocks()->StopAVBlockIII();
    if (FAutoList) FAutoList->StopAVBlockIII();
}

void TAVBlockIIISinAsystole::Start() {
    if (Blocks()) Blocks()->StartAVBlockIIIAsyst();
    if (FAutoList) FAutoList->StartAVBlockIIIAsyst();
}
void TAVBlockIIISinAsystole::Stop() {
    if (Blocks()) Blocks()->StopAVBlockIIIAsyst();
    if (FAutoList) FAutoList->StopAVBlockIIIAsyst();
}
