// Answers of the classroom web service as anything on the network may send them: the web
// workers' parser must give a result code for any text, and let only checked rows through, with
// ids above the read position and rising, a known command type, a short array text and a
// hexadecimal macro text. The rows then go through the worker base's row processing.
#include "FuzzWorker.h"
#include "network/BaseWorker.h"
#include "network/CommandItems.h"
#include "network/web/WebAnswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    namespace cl = kx::classroom;
    const std::string_view Text(reinterpret_cast<const char*>(AData), ASize);
    const cl::TParsedAnswer A = cl::ParseAnswer(Text);
    if (A.Body.is_null() != (A.Result == 19)) std::abort();
    const int64_t Last = ASize % 7;
    std::vector<std::string> Refused;
    const auto Rows = cl::ReadCommandRows(A.Body, Last, Refused);
    int64_t Previous = Last;
    for (const TCommandRow& R : Rows) {
        if (!R.Id) continue;
        if (*R.Id <= Previous) std::abort();
        Previous = *R.Id;
        if (R.CommandType > 6) std::abort();
        if (R.CommandType == 5 && R.ArrayParam.size() > 50) std::abort();
        if (R.CommandType == 6 && !R.MacroParam.empty() && !cl::IsHexText(R.MacroParam)) std::abort();
    }
    static TFuzzWorker Worker;
    auto Queue = std::make_shared<TCommandList>();
    Worker.SetCommandList(Queue);
    Worker.SetMacroPauseMs(0);
    Worker.SetCommandsId(Last);
    Worker.ProcessRows(Rows);
    TSlavesList Slaves;
    cl::ReadSlaves(A.Body, Slaves);
    TSessionsList Sessions;
    cl::ReadSessions(A.Body, Sessions);
    if (cl::JournalBody(A.Body).size() > 400) std::abort();
    return 0;
}
