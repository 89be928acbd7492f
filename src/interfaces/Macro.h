#pragma once
// The macro component: compiles and runs one macro at a time and reports its state, the
// current line, compile errors and the macro's own messages on one subject.
#include "Subject.h"

#include <functional>
#include <string>

#define KX_MACRO_KIND(NAME, TEXT) inline constexpr TGUID NAME = TGUID::FromString(TEXT)

// IMacroStateMessage: the new state; the script text with msStarted only.
KX_MACRO_KIND(nkMacroState, "{906B2556-FDC6-4F72-BDAC-802315226513}");
// ICompileResultMessage: error and line; no error with line -1 after a good compile, line 0 to clear.
KX_MACRO_KIND(nkCompileResult, "{D485CC4A-0DA6-4DDA-8B94-AF9D07B00C11}");
// IDataInterface<int>: the 1-based line about to run.
KX_MACRO_KIND(nkCurrentLine, "{62789B55-FA0E-4168-AEA1-B48250C82DA5}");
// IMacroMessage: a line written by the macro's Message, or a reset of the message area.
KX_MACRO_KIND(nkMacroTextMessage, "{5F43067A-0301-40A3-ADC1-3418D928C846}");

// Asks the user for a line of text (the caption is the prompt); empty when cancelled.
using TInputFunc = std::function<std::string(const std::string& ACaption)>;

struct IMacro : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{7E702F32-1461-4ACE-8761-02AD85B2B407}");
    virtual TCombinedSubjectPtr GetOnMacro() const = 0;
    virtual bool IsRunning() const = 0;
    // The calls below come from the thread that runs macros (the main thread): Run and Step
    // return when the macro ends; while it runs, its waits process the main thread's pending
    // work, which is how Pause, Step, Run and Stop reach it.
    virtual void Compile(const std::string& AMacro) = 0;
    virtual void Run(const std::string& AMacro) = 0;
    virtual void SetInputFunc(TInputFunc AInputFunc) = 0;
    virtual void Step(const std::string& AMacro) = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
};
