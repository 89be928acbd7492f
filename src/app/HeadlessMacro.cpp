#include "HeadlessMacro.h"

#include "Arguments.h"
#include "core/Factory.h"
#include "core/RegularFile.h"
#include "core/MainThread.h"
#include "core/Subject.h"
#include "interfaces/Messages.h"
#include "macros/KordavexMacro.h"

#include <iostream>

THeadlessMacro::THeadlessMacro(const std::string& AFile) {
    // A regular file of a sane size only (a FIFO would hang the start, a device never end).
    std::string Why;
    if (!TryReadRegularFile(AFile, MaxMacroFileSize, FText, Why))
        throw EArgumentError("Cannot read the macro file \"" + AFile + "\": " + Why);
}

bool THeadlessMacro::Run(const std::function<bool()>& AStopRequested) {
    auto Macro = std::dynamic_pointer_cast<TKordavexMacro>(TKordavexFactory::GetInterface<IMacro>());
    if (!Macro) throw EKordavexError("The macro component is not registered");
    auto Printer = MakeObserver([](const TGUID& AKind, const TMessagePtr& AMessage) {
        if (AKind != nkMacroTextMessage) return;
        auto* M = dynamic_cast<const IMacroMessage*>(AMessage.get());
        if (M && !M->GetReset()) std::cout << M->GetMessage() << std::endl;
    });
    Macro->GetOnMacro()->Attach(Printer);
    Macro->SetInputFunc([](const std::string& ACaption) {
        std::cout << ACaption << std::flush;
        std::string Line;
        if (!std::getline(std::cin, Line)) return std::string();
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        return Line;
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
