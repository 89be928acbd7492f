/*
 * Converts array items between their text and integer lists, renders any item as a short journal
 * word, and implements the shared ring queue. FRead marks the oldest item and FWrite the next free
 * slot, with FCount items between them. Indices wrap modulo Capacity and change only under
 * FSynchro. Each change also publishes FCount to FCountHint for lock-free peeks.
 */
#include "CommandItems.h"

#include <charconv>
#include <cstdio>

TIntArray TArrayItem::ArrayValue() const {
    TIntArray R;
    // Empty text gives an empty array rather than one 0, so an empty array survives a round trip
    // through SetArrayValue.
    if (Value.empty()) return R;
    size_t Start = 0;
    while (true) {
        const size_t End = Value.find(';', Start);
        const std::string_view Part =
            std::string_view(Value).substr(Start, End == std::string::npos ? std::string::npos : End - Start);
        int32_t N = 0;
        const auto [P, Ec] = std::from_chars(Part.data(), Part.data() + Part.size(), N);
        // A part counts only when fully consumed and in int32 range; "5;x;;12a" gives 5,0,0,0 and
        // "3;" gives 3,0.
        R.push_back(Ec == std::errc() && P == Part.data() + Part.size() ? N : 0);
        if (End == std::string::npos) break;
        Start = End + 1;
    }
    return R;
}

// {1,-2,3} becomes "1;-2;3"; an empty array leaves Value empty.
void TArrayItem::SetArrayValue(const TIntArray& AValue) {
    Value.clear();
    for (size_t I = 0; I < AValue.size(); ++I) {
        if (I > 0) Value += ';';
        Value += std::to_string(AValue[I]);
    }
}

std::string ItemText(const ICommandListItem& AItem) {
    std::string R = std::to_string(AItem.GetCommand()) + "=";
    // Each dynamic_cast is tried in turn; an item matching none of them, such as TExecuteItem,
    // falls through to "run".
    if (auto* P = dynamic_cast<const TIntegerItem*>(&AItem)) return R + std::to_string(P->Value);
    if (auto* P = dynamic_cast<const TBoolItem*>(&AItem)) return R + (P->Value ? "true" : "false");
    if (auto* P = dynamic_cast<const TArrayItem*>(&AItem)) return R + "[" + P->Value + "]";
    if (auto* P = dynamic_cast<const TMacroItem*>(&AItem))
        return R + "macro:" + std::to_string(P->Macro.size());
    if (auto* P = dynamic_cast<const TFloatItem*>(&AItem)) {
        char Text[32];
        // "%.6g" keeps the word short: 0.1 prints "0.1", 1234567.0 prints "1.23457e+06".
        std::snprintf(Text, sizeof Text, "%.6g", P->Value);
        return R + Text;
    }
    return R + "run";
}

// APtr counts from the oldest item, so 0 is what Pop would return next; the item stays queued.
TCommandListItemPtr TCommandList::Get(int APtr) const {
    std::lock_guard Lock(FSynchro);
    if (APtr < 0 || APtr >= FCount) return nullptr;
    return FItems[(FRead + APtr) % Capacity];
}

int TCommandList::GetCount() const {
    std::lock_guard Lock(FSynchro);
    return FCount;
}

bool TCommandList::GetEmpty() const {
    std::lock_guard Lock(FSynchro);
    return FCount == 0;
}

bool TCommandList::GetFilledUp() const {
    std::lock_guard Lock(FSynchro);
    return FCount == Capacity;
}

TCommandListItemPtr TCommandList::Pop() {
    std::lock_guard Lock(FSynchro);
    if (FCount == 0) return nullptr;
    // Resetting after the move leaves the freed slot holding no reference, whatever the pointer
    // type's moved-from state is.
    TCommandListItemPtr R = std::move(FItems[FRead]);
    FItems[FRead].reset();
    FRead = (FRead + 1) % Capacity;
    --FCount;
    // Release store after the update; a lock-free reader can still see a stale count, so it must
    // take the lock before relying on it.
    FCountHint.store(FCount, std::memory_order_release);
    return R;
}

bool TCommandList::Push(const TCommandListItemPtr& AItem) {
    std::lock_guard Lock(FSynchro);
    // A full queue or a null item is refused with false and leaves the ring unchanged.
    if (FCount == Capacity || !AItem) return false;
    FItems[FWrite] = AItem;
    FWrite = (FWrite + 1) % Capacity;
    ++FCount;
    FCountHint.store(FCount, std::memory_order_release);
    return true;
}
