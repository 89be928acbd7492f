#include "HeadlessMacro.h"

#include "Arguments.h"
#include "StopSignals.h"
#include "core/Factory.h"
#include "core/MainThread.h"
#include "core/RegularFile.h"
#include "core/Subject.h"
#include "interfaces/Messages.h"
#include "macros/KordavexMacro.h"

#include <cerrno>
#include <iostream>
#include <poll.h>
#include <unistd.h>

THeadlessMacro::THeadlessMacro(const std::string& AFile) {
    // A regular file of a sane size only (a FIFO would hang the start, a device never end).
    std::string Why;
    if (!TryReadRegularFile(AFile, MaxMacroFileSize, FText, Why))
        throw EArgumentError("Cannot read the macro file \"" + AFile + "\": " + Why);
}

namespace {

// One line of standard input for Input. The wait for it ends with a stop request (a signal, the
// run's duration) too: nobody may be there to answer.
std::string ReadInputLine(const std::function<bool()>& AStopRequested) {
    std::string Line;
    for (;;) {
        if (AStopRequested()) return std::string();
        pollfd P[2] = {{STDIN_FILENO, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
        const int R = ::poll(P, P[1].fd >= 0 ? 2 : 1, 50);
        if (R < 0 && errno != EINTR) break;
        if (R <= 0 || !(P[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char C = 0;
        const ssize_t N = ::read(STDIN_FILENO, &C, 1);
        if (N < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (N <= 0 || C == '\n') break;
        Line += C;
    }
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return Line;
}

} // namespace

bool THeadlessMacro::Run(const std::function<bool()>& AStopRequested) {
    auto Macro = std::dynamic_pointer_cast<TKordavexMacro>(TKordavexFactory::GetInterface<IMacro>());
    if (!Macro) throw EKordavexError("The macro component is not registered");
    auto Printer = MakeObserver([](const TGUID& AKind, const TMessagePtr& AMessage) {
        if (AKind != nkMacroTextMessage) return;
        auto* M = dynamic_cast<const IMacroMessage*>(AMessage.get());
        if (M && !M->GetReset()) std::cout << M->GetMessage() << std::endl;
    });
    Macro->GetOnMacro()->Attach(Printer);
    Macro->SetInputFunc([&AStopRequested](const std::string& ACaption) {
        std::cout << ACaption << std::flush;
        return ReadInputLine(AStopRequested);
    });
    // The macro's waits process the main thread's work: a signal reaches the macro this way.
    const auto& Dispatcher = MainThreadDispatcher();
    int Timer = Dispatcher->StartTimer(50, [&] {
        if (AStopRequested()) Macro->Stop();
    });
    Macro->Run(FText);
    Dispatcher->StopTimer(Timer);
    Macro->SetInputFunc(nullptr);
    Macro->GetOnMacro()->Detach(Printer);
    FError = Macro->LastError();
    return FError.empty();
}
