/*
 * Compiles and runs one macro on the calling thread. Compile, Run and Step load the text into the
 * user's script and call Execute, which compiles, optionally executes, and publishes start,
 * compile, error, current-line and end messages on one subject. While a macro runs, Run and Step
 * only resume it. RunLine is the per-statement hook that publishes the line and, in step mode,
 * waits for Resume or Stop. Pause and Stop reach the run through flags pushed to every library
 * module.
 */
#include "KordavexMacro.h"

#include "core/HeartModelMessages.h"
#include "core/MainThread.h"
#include "core/Subject.h"
#include "interfaces/HeartModel.h"
#include "interfaces/NotificationKinds.h"
#include "script/ScriptLexer.h"

#include <chrono>
#include <thread>

TKordavexMacro::TKordavexMacro(std::string AUserFilesFolder)
    : FOnMacro(MakeCombinedSubject()), FLibrary(std::move(AUserFilesFolder)) {
    // Library modules publish through this component's subject, so their messages reach the same
    // observers as the macro states.
    FLibrary.SetOnNotify([this](const TGUID& K, const TMessagePtr& M) { Publish(K, M); });
}

TKordavexMacro::~TKordavexMacro() {
    // FLibrary is destroyed before FScript (reverse declaration order), so the parent link into
    // its script is cleared first.
    FScript.SetParent(nullptr);
}

void TKordavexMacro::PublishState(TMacroStates AState, const std::string& AMacro) {
    Publish(nkMacroState, std::make_shared<const TMacroStateMessage>(AState, AMacro));
}

void TKordavexMacro::PublishCompileResult(const std::string& AError, int ALine) {
    Publish(nkCompileResult, std::make_shared<const TCompileResultMessage>(AError, ALine));
}

void TKordavexMacro::PublishError(const std::string& AError) {
    const TScriptPos& P = FScript.ErrorPosition();
    // FLastError gets "position message", while the published compile result carries only the
    // message and its line.
    FLastError = P.ToString() + " " + AError;
    PublishCompileResult(AError, P.Line);
}

void TKordavexMacro::Compile(const std::string& AMacro) {
    // Ignored while a macro runs, since the next steps clear and reload the running script.
    if (IsRunning()) return;
    FCompileOnly = true;
    FScript.Clear();
    FScript.SetLines(AMacro);
    Execute();
}

void TKordavexMacro::Run(const std::string& AMacro) {
    // Run and Step differ only in FStepMode; on a running macro they switch the mode and release
    // any pause or step wait.
    FStepMode = false;
    if (IsRunning())
        Resume();
    else
        Start(AMacro);
}

void TKordavexMacro::Step(const std::string& AMacro) {
    FStepMode = true;
    if (IsRunning())
        Resume();
    else
        Start(AMacro);
}

void TKordavexMacro::Start(const std::string& AMacro) {
    FCompileOnly = false;
    // A stale FNextStep from an earlier Resume would let the first line pass a step-mode wait.
    FNextStep = false;
    FScript.Clear();
    FScript.SetLines(AMacro);
    Execute();
}

void TKordavexMacro::Resume() {
    // Lets RunLine's step wait pass exactly one line, as well as lifting a pause.
    FNextStep = true;
    FLibrary.SetPause(false);
    PublishState(msResumed);
}

void TKordavexMacro::Pause() {
    if (!IsRunning()) return;
    FLibrary.SetPause(true);
    PublishState(msPaused);
}

void TKordavexMacro::Stop() {
    // With nothing running it still publishes msTerminated, but sets no flags.
    if (!IsRunning()) {
        PublishState(msTerminated);
        return;
    }
    // The pause is lifted, then the terminated flags are set here and on every library module;
    // RunLine's step wait checks FTerminated.
    FLibrary.SetPause(false);
    FTerminated = true;
    FLibrary.SetTerminated(true);
    FScript.Terminate();
}

void TKordavexMacro::Execute() {
    // FExecutor and FExecuting let Finalize tell a nested call on its own thread from a run on
    // another thread.
    FExecutor = std::this_thread::get_id();
    FExecuting = true;
    // TDone clears FExecuting on every exit from Execute, including an exception escaping a
    // publish or AfterExecution.
    struct TDone {
        std::atomic<bool>& Flag;
        ~TDone() { Flag = false; }
    } Done{FExecuting};
    FLibrary.BeforeExecution();
    FLibrary.SetPause(false);
    FTerminated = false;
    FLibrary.SetTerminated(false);
    FScript.OnRunLine = [this](const TScriptPos& P) { RunLine(P); };
    FLastError.clear();
    PublishState(msStarted, FScript.Lines());
    try {
        if (FScript.Compile()) {
            PublishState(msCompiled);
            PublishCompileResult({}, -1);
            // A run stopped by the user is not reported as an error; a compile-only run ends after
            // msCompiled and an empty result with line -1.
            if (!FCompileOnly && !FScript.Execute() && !FScript.TerminatedByUser())
                PublishError(FScript.ErrorMsg());
        } else {
            PublishError(FScript.ErrorMsg());
        }
    } catch (const std::exception& E) {
        // The script's own message is preferred; the exception text is used only when the script
        // recorded none.
        PublishError(FScript.ErrorMsg().empty() ? E.what() : FScript.ErrorMsg());
    }
    FLibrary.AfterExecution();
    // Read before FScript.Clear; the final current-line message carries the error position's line.
    int Line = FScript.ErrorPosition().Line;
    bool ByUser = FScript.TerminatedByUser();
    FStepMode = false;
    FScript.Clear();
    Publish(nkCurrentLine, std::make_shared<const TDataMessage<int>>(Line));
    PublishState(ByUser ? msTerminated : msStopped);
    FScript.OnRunLine = nullptr;
}

void TKordavexMacro::RunLine(const TScriptPos& APos) {
    // The line is published before any wait, so observers see the statement about to run.
    Publish(nkCurrentLine, std::make_shared<const TDataMessage<int>>(APos.Line));
    if (FStepMode) PublishState(msStep);
    // Step mode loops on CallWait(1) until Resume sets FNextStep or Stop sets FTerminated;
    // clearing FNextStep makes the next line wait again. Every line, stepping or not, also gets
    // one CallWait(1).
    while (FStepMode && !FNextStep && !FTerminated)
        FLibrary.CallWait(1);
    FNextStep = false;
    FLibrary.CallWait(1);
}

std::vector<std::string> TKordavexMacro::Keywords() const {
    return ScriptKeywords();
}

std::vector<std::string> TKordavexMacro::LibraryNames() const {
    std::vector<std::string> Names;
    auto Add = [&Names](const TSymbol& S) {
        if (S.Kind == skMethod && S.Method) {
            // "procedure Name(...)" or "function Name(...): Type" without the leading word and
            // the result.
            std::string Syntax = S.Method->Syntax;
            // "function Max(A, B: Integer): Integer" becomes "Max(A, B: Integer)"; "function Now:
            // Double" has no ')' and becomes "Now".
            const size_t Start = Syntax.find(' ');
            if (Start != std::string::npos) Syntax.erase(0, Start + 1);
            const size_t Close = Syntax.rfind(')');
            if (Close != std::string::npos)
                Syntax.erase(Close + 1);
            else if (const size_t Colon = Syntax.find(':'); Colon != std::string::npos)
                Syntax.erase(Colon);
            Names.push_back(Syntax);
        } else if (!S.Name.empty()) {
            Names.push_back(S.Name);
        }
    };
    FLibrary.Script().Scope().ForEach(Add);
    TScriptScope::BuiltIns().ForEach(Add);
    return Names;
}

void TKordavexMacro::InitializeInterfaceLinks() {
    // Without a heart model, Initialize attaches no reset observer.
    FHeartModel = TKordavexFactory::GetInterface<IHeartModel>(false);
    FLibrary.InitializeInterfaceLinks();
}

void TKordavexMacro::Initialize() {
    if (FHeartModel) {
        FResetObserver = MakeObserver([this](const TGUID& K, const TMessagePtr&) {
            if (K == nkHeartModelReset) PublishCompileResult({}, 0);
        });
        FHeartModel->GetOnRequireReset()->Attach(FResetObserver);
    }
    FLibrary.Initialize();
    FScript.SetParent(&FLibrary.Script());
}

void TKordavexMacro::Finalize() {
    Stop();
    // A macro running on another thread ends at its next statement or wait; one running on
    // this thread (a nested call) ends once this call returns.
    const auto& Dispatcher = MainThreadDispatcher();
    // Waiting for a nested run on this thread would never end. On the main thread, pending
    // dispatcher work keeps being processed meanwhile.
    while (FExecuting && FExecutor.load() != std::this_thread::get_id()) {
        if (Dispatcher && Dispatcher->IsMainThread()) Dispatcher->ProcessPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FLibrary.Finalize();
    FScript.SetParent(nullptr);
    // Detached before the observer is released.
    if (FHeartModel && FResetObserver) FHeartModel->GetOnRequireReset()->Detach(FResetObserver);
    FResetObserver.reset();
}

void TKordavexMacro::FinalizeInterfaceLinks() {
    FLibrary.FinalizeInterfaceLinks();
    FHeartModel.reset();
}
