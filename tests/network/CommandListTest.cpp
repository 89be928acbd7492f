// The command queue, the items' payload texts, the trainee list and the worker base's row
// processing (which the database and the web workers share).
#include "../commands/TestCommands.h"

#include "network/BaseWorker.h"
#include "network/CommandItems.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandListTest, The501stPushFailsAndKeepsTheFirst500InOrder) {
    TCommandList L;
    // Fills the list exactly to Capacity; the count of 500 checked below ties Capacity to 500.
    for (int I = 0; I < ICommandList::Capacity; ++I)
        ASSERT_TRUE(L.Push(std::make_shared<TIntegerItem>(200, I)));
    EXPECT_TRUE(L.GetFilledUp());
    // A push into a full list returns false and leaves the contents unchanged.
    EXPECT_FALSE(L.Push(std::make_shared<TIntegerItem>(200, 9999)));
    EXPECT_EQ(L.GetCount(), 500);
    EXPECT_EQ(L.Get(499)->GetCommand(), 200);
    // Get past the last item returns nullptr rather than failing.
    EXPECT_EQ(L.Get(500), nullptr);
    // Pop returns the items in push order, first in first out.
    for (int I = 0; I < 500; ++I) {
        auto Item = std::dynamic_pointer_cast<TIntegerItem>(L.Pop());
        ASSERT_TRUE(Item);
        EXPECT_EQ(Item->Value, I);
    }
    EXPECT_TRUE(L.GetEmpty());
    EXPECT_EQ(L.Pop(), nullptr);
    // The ring goes on past its end.
    ASSERT_TRUE(L.Push(std::make_shared<TExecuteItem>(101)));
    // After 500 pops the storage position has wrapped, yet Get(0) names the oldest item. Indexes
    // therefore count from the head, not from the storage.
    EXPECT_EQ(L.Get(0)->GetCommandType(), nwExecute);
}

TEST(CommandListTest, ArrayValuesTravelAsSemicolonText) {
    // Elements are joined by ';' with no trailing separator; an empty array becomes an empty
    // string.
    EXPECT_EQ(TArrayItem(300, TIntArray{3, 0, 12}).Value, "3;0;12");
    EXPECT_EQ(TArrayItem(300, TIntArray{}).Value, "");
    // Parsing turns a field that is empty, not a number, or outside int range into 0. So "1;x;3"
    // gives {1,0,3}, "1;;2" gives {1,0,2} and 99999999999 gives 0. An empty text gives an empty
    // array, not {0}.
    struct {
        const char* Text;
        TIntArray Expected;
    } Cases[] = {{"3;0;12", {3, 0, 12}}, {"-5", {-5}}, {"", {}}, {"1;x;3", {1, 0, 3}}, {"1;;2", {1, 0, 2}},
                 {"99999999999;1", {0, 1}}};
    for (const auto& C : Cases)
        EXPECT_EQ(TArrayItem(300, std::string(C.Text)).ArrayValue(), C.Expected) << C.Text;
}

TEST(CommandListTest, ProblemTraineesAreThoseAtOrAboveTheDelay) {
    TSlavesList L;
    // The last field is compared against GetProblemSlaves' argument. For 1000 the cut-off lies
    // between 999'999 and 1'000'000: values at or above it count, so Bob and Cid count and Ann
    // does not.
    L.Add({1, "10.0.0.1", "Ann", "pc1", 999'999});
    L.Add({2, "10.0.0.2", "Bob", "pc2", 1'000'000});
    L.Add({3, "10.0.0.3", "Cid", "pc3", 40'000'000});
    const auto P = L.GetProblemSlaves(1000);
    ASSERT_EQ(P.size(), 2u);
    EXPECT_EQ(P[0].FName, "Bob");
    EXPECT_EQ(P[1].FName, "Cid");
    // ToString pads the PC name and the name to fixed widths, then adds the address and the last
    // field after commas.
    EXPECT_EQ(L[0].ToString(), "                 pc1                  Ann,        10.0.0.1, 999999");
}

// The worker base without a store: rows in, items out.
class TRowWorker final : public TCRBaseWorkerModule {
public:
    // Every connection hook succeeds without doing anything, so only the base's row handling runs.
    bool Connect() override { return true; }
    bool Connected() override { return true; }
    void Disconnect() override {}
    void StartWorkerModule() override {}
    void StopWorkerModule() override {}
};

class RowProcessingTest : public CommandsFixture {};

TEST_F(RowProcessingTest, RowsBecomeItemsByTheirCommandType) {
    TRowWorker W;
    W.SetMacroPauseMs(0);
    auto L = std::make_shared<TCommandList>();
    W.SetCommandList(L);
    // The macro is enciphered by the same worker, so deciphering it in ProcessRows should give
    // back "begin end.".
    const std::string Macro = W.EncipherMacro("begin end.");
    // Fields are id, command, kind (1 execute up to 6 macro; 0, 7 and above give nothing), then
    // the integer, float, Boolean, array text and macro text payloads.
    std::vector<TCommandRow> Rows = {
        {1, 101, 1, 0, 0, 0, "", ""},             // execute
        {2, 200, 2, 72, 0, 0, "", ""},            // integer
        {3, 201, 3, 0, 1.25, 0, "", ""},          // float
        {4, 202, 4, 0, 0, 5, "", ""},             // Boolean, non-zero is true
        {5, 203, 5, 0, 0, 0, "3;0;12", ""},       // array
        {6, 107, 6, 0, 0, 0, "", Macro},          // macro, deciphered
        {7, 204, 0, 0, 0, 0, "", ""},             // nothing
        {8, 205, 7, 0, 0, 0, "", ""},             // 7 and above: nothing
        {9, 206, 0x100000002ull, 0, 0, 0, "", ""}, // huge: nothing
        {std::nullopt, 207, 2, 1, 0, 0, "", ""},  // no id: skipped
        {10, 107, 6, 0, 0, 0, "", "not hex"},     // a macro text that does not decipher: dropped
    };
    // Six of the eleven rows become items. The id is 10, the last row that has one, even though
    // that row's macro was dropped and rows 7 to 9 produced nothing.
    EXPECT_EQ(W.ProcessRows(Rows), 6);
    EXPECT_EQ(W.GetCommandsId(), 10);
    ASSERT_EQ(L->GetCount(), 6);
    EXPECT_EQ(L->Get(0)->GetCommandType(), nwExecute);
    EXPECT_EQ(std::dynamic_pointer_cast<TIntegerItem>(L->Get(1))->Value, 72);
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<TFloatItem>(L->Get(2))->Value, 1.25);
    EXPECT_TRUE(std::dynamic_pointer_cast<TBoolItem>(L->Get(3))->Value);
    EXPECT_EQ(std::dynamic_pointer_cast<TArrayItem>(L->Get(4))->ArrayValue(), (TIntArray{3, 0, 12}));
    EXPECT_EQ(std::dynamic_pointer_cast<TMacroItem>(L->Get(5))->Macro, "begin end.");
    // The macro item keeps its row's command number.
    EXPECT_EQ(L->Get(5)->GetCommand(), 107);
}

TEST_F(RowProcessingTest, AFullQueueStopsAtTheLastRowQueuedAndTheRestIsReadAgain) {
    TRowWorker W;
    auto L = std::make_shared<TCommandList>();
    W.SetCommandList(L);
    // Leaves room for exactly two more items in the 500-item list.
    for (int I = 0; I < 498; ++I)
        L->Push(std::make_shared<TExecuteItem>(101));
    W.SetCommandsId(20);
    std::vector<TCommandRow> Rows;
    for (int Id = 21; Id <= 25; ++Id)
        Rows.push_back({Id, 200, 2, Id, 0, 0, "", ""});
    // Rows 21 and 22 fill the list and row 23 is refused, so processing stops. The id stays at 22,
    // so rows 23 to 25 are not skipped.
    EXPECT_EQ(W.ProcessRows(Rows), 2);
    EXPECT_EQ(W.GetCommandsId(), 22);
    // The trainee's loop drains the queue; the next read starts after row 22.
    while (L->Pop()) {
    }
    // Rows 23 to 25, as the next read after id 22 would return them.
    std::vector<TCommandRow> Rest(Rows.begin() + 2, Rows.end());
    EXPECT_EQ(W.ProcessRows(Rest), 3);
    EXPECT_EQ(W.GetCommandsId(), 25);
    // Row 23 is now first in the drained list, so no row was lost or repeated.
    EXPECT_EQ(std::dynamic_pointer_cast<TIntegerItem>(L->Get(0))->Value, 23);
}

} // namespace
