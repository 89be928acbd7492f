// Command rows as a classroom store (or anything pretending to be one) may answer them: the
// worker base must turn any rows into items or skip them, never read outside them, and keep
// its read position on the last row it queued.
#include "network/BaseWorker.h"
#include "network/CommandItems.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
class TFuzzWorker final : public TCRBaseWorkerModule {
public:
    bool Connect() override { return true; }
    bool Connected() override { return true; }
    void Disconnect() override {}
    void StartWorkerModule() override {}
    void StopWorkerModule() override {}
};

struct TReader {
    const uint8_t* P;
    size_t N;
    template <class T> T Take() {
        T V{};
        const size_t K = N < sizeof V ? N : sizeof V;
        std::memcpy(&V, P, K);
        P += K;
        N -= K;
        return V;
    }
    std::string Text() {
        size_t L = Take<uint8_t>();
        if (L > N) L = N;
        std::string S(reinterpret_cast<const char*>(P), L);
        P += L;
        N -= L;
        return S;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static TFuzzWorker Worker;
    Worker.SetMacroPauseMs(0);
    auto Queue = std::make_shared<TCommandList>();
    Worker.SetCommandList(Queue);
    Worker.SetCommandsId(0);
    TReader R{AData, ASize};
    std::vector<TCommandRow> Rows;
    while (R.N > 0 && Rows.size() < 1000) {
        TCommandRow Row;
        const uint8_t Flags = R.Take<uint8_t>();
        if (Flags & 1) Row.Id = R.Take<int32_t>();
        Row.Command = R.Take<int32_t>();
        Row.CommandType = R.Take<uint8_t>() & 0x0F;
        if (Flags & 2) Row.CommandType = R.Take<uint64_t>();
        Row.IntParam = R.Take<int32_t>();
        Row.FloatParam = R.Take<double>();
        Row.BoolParam = R.Take<int16_t>();
        Row.ArrayParam = R.Text();
        Row.MacroParam = (Flags & 4) ? Worker.EncipherMacro(R.Text()) : R.Text();
        Rows.push_back(std::move(Row));
    }
    const int Queued = Worker.ProcessRows(Rows);
    if (Queued != Queue->GetCount()) std::abort();
    for (int I = 0; I < Queue->GetCount(); ++I)
        if (auto A = std::dynamic_pointer_cast<TArrayItem>(Queue->Get(I))) (void)A->ArrayValue();
    return 0;
}
