#pragma once
// The macro component: compiles and runs one macro at a time on the calling thread, with
// single-stepping, pause, resume and stop, and publishes its states, the current line,
// compile results and the macro's messages on one subject.
#include "MacroLibrary.h"
#include "core/Factory.h"
#include "interfaces/Macro.h"

#include <atomic>
#include <thread>

class TKordavexMacro final : public TKordavexObject, public virtual IMacro {
public:
    // AUserFilesFolder: tests give a folder of their own; empty means the program's.
    explicit TKordavexMacro(std::string AUserFilesFolder = {});
    ~TKordavexMacro() override;

    TCombinedSubjectPtr GetOnMacro() const override { return FOnMacro; }
    bool IsRunning() const override { return FScript.IsRunning(); }
    std::vector<std::string> Keywords() const override;
    std::vector<std::string> LibraryNames() const override;
    void Compile(const std::string& AMacro) override;
    void Run(const std::string& AMacro) override;
    void SetInputFunc(TInputFunc AInputFunc) override {
        FLibrary.ToolsLib().SetInputFunc(std::move(AInputFunc));
    }
    void Step(const std::string& AMacro) override;
    void Stop() override;
    void Pause() override;

    // The user's script (syntax help of the editor) and the library script.
    TScript& Script() { return FScript; }
    // The error of the last execution as "line:col message" (empty after a clean run).
    const std::string& LastError() const { return FLastError; }
    TLibrary& Library() { return FLibrary; }
    const TLibrary& Library() const { return FLibrary; }

    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

private:
    TCombinedSubjectPtr FOnMacro;
    TScript FScript;
    TLibrary FLibrary;
    std::atomic<bool> FCompileOnly{false};
    std::atomic<bool> FStepMode{false};
    std::atomic<bool> FNextStep{false};
    std::atomic<bool> FTerminated{false};
    // Set from the start of an execution until its last message: Finalize waits for it.
    std::atomic<bool> FExecuting{false};
    std::atomic<std::thread::id> FExecutor{};
    std::shared_ptr<struct IHeartModel> FHeartModel;
    TObserverPtr FResetObserver;
    std::string FLastError;

    void Start(const std::string& AMacro);
    void Resume();
    void Execute();
    void RunLine(const TScriptPos& APos);
    void Publish(const TGUID& AKind, const TMessagePtr& AMessage) { FOnMacro->Notify(AKind, AMessage); }
    void PublishState(TMacroStates AState, const std::string& AMacro = {});
    void PublishCompileResult(const std::string& AError, int ALine);
    void PublishError(const std::string& AError);
};
