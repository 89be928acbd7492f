/*
 * Holds shared ownership of the registered connections in insertion order and forwards
 * notifications to one combined subject. Get returns the first connection that matches both the
 * owner and action indices, or null if none does. Reset only reaches connections that implement
 * IReset. FinalizeInterfaceLinks releases every connection.
 */
#include "ConnectionList.h"

#include <algorithm>

TConnectionList::TConnectionList() : FOnConnectionListChanged(MakeCombinedSubject()) {}

void TConnectionList::DoNotify(const TGUID& AGuid, const TMessagePtr& AData) {
    FOnConnectionListChanged->Notify(AGuid, AData);
}

void TConnectionList::Add(const std::shared_ptr<IConnection>& AItem) {
    // Null items are ignored, and duplicates are kept.
    if (AItem) FList.push_back(AItem);
}

void TConnectionList::Remove(const IConnection* AItem) {
    auto It = std::find_if(FList.begin(), FList.end(), [&](const auto& C) { return C.get() == AItem; });
    // Only the first match is erased.
    if (It != FList.end()) FList.erase(It);
}

std::shared_ptr<IConnection> TConnectionList::Get(int AOwnerIdx, int AActionIdx) const {
    for (const auto& C : FList)
        if (C->GetOwnerElementIdx() == AOwnerIdx && C->GetActionElementIdx() == AActionIdx) return C;
    return nullptr;
}

void TConnectionList::Reset() {
    for (const auto& C : FList)
        if (auto R = std::dynamic_pointer_cast<IReset>(C)) R->Reset();
}

void TConnectionList::FinalizeInterfaceLinks() {
    FList.clear();
}
