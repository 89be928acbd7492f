#pragma once
// The macro component: compiles and runs one macro at a time and reports its state, the
// current line, compile errors and the macro's own messages on one subject.
#include "Subject.h"
#include "Types.h"

#include <functional>
#include <string>
#include <vector>

#define KX_MACRO_KIND(NAME, TEXT) inline constexpr TGUID NAME = TGUID::FromString(TEXT)

// IMacroStateMessage: the new state; the script text with msStarted only.
KX_MACRO_KIND(nkMacroState, "{906B2556-FDC6-4F72-BDAC-802315226513}");
// ICompileResultMessage: error and line; no error with line -1 after a good compile, line 0 to clear.
KX_MACRO_KIND(nkCompileResult, "{D485CC4A-0DA6-4DDA-8B94-AF9D07B00C11}");
// IDataInterface<int>: the 1-based line about to run.
KX_MACRO_KIND(nkCurrentLine, "{62789B55-FA0E-4168-AEA1-B48250C82DA5}");
// IMacroMessage: a line written by the macro's Message, or a reset of the message area.
KX_MACRO_KIND(nkMacroTextMessage, "{5F43067A-0301-40A3-ADC1-3418D928C846}");
// IDataInterface<std::string>: the macro window's file name (without folder) after a load or a
// save under a new name; empty for a new macro.
KX_MACRO_KIND(nkMacroFileName, "{878D297B-73D5-49C3-8E0B-7286F14AC522}");

// Value enumerations of the macro language: their names are Integer constants of every macro.
enum TA3SignalEndVariationEnum { sevOff, sev50ms, sev100ms };
KX_ENUM_NAMES(TA3SignalEndVariationEnum, "sevOff"sv, "sev50ms"sv, "sev100ms"sv);

// The electrodes of a pace in the pace event records: hardware channel + 1, pcUnknown for none.
enum TPacemakerChannel {
    pcUnknown,
    pcRVCoil,
    pcSVCcoil,
    pcATip,
    pcARing,
    pcRVTip,
    pcRVRing,
    pcLVTip1,
    pcLVRing2,
    pcLVRing3,
    pcLVRing4,
    pcCAN
};
KX_ENUM_NAMES(TPacemakerChannel, "pcUnknown"sv, "pcRVCoil"sv, "pcSVCcoil"sv, "pcATip"sv, "pcARing"sv,
              "pcRVTip"sv, "pcRVRing"sv, "pcLVTip1"sv, "pcLVRing2"sv, "pcLVRing3"sv, "pcLVRing4"sv,
              "pcCAN"sv);

enum TPostureEnum { poOff, poStanding, poSupine, poLeftLateral, poRightLateral, poProne };
KX_ENUM_NAMES(TPostureEnum, "poOff"sv, "poStanding"sv, "poSupine"sv, "poLeftLateral"sv, "poRightLateral"sv,
              "poProne"sv);

// The polarity of a shock in the defibrillation event record.
enum TShockPolarity { spUnknown, spPlus, spMinus };
KX_ENUM_NAMES(TShockPolarity, "spUnknown"sv, "spPlus"sv, "spMinus"sv);

enum TVectorEnum { veR1R2, veR1C, veC2C1, veC2C };
KX_ENUM_NAMES(TVectorEnum, "veR1R2"sv, "veR1C"sv, "veC2C1"sv, "veC2C"sv);

// Asks the user for a line of text (the caption is the prompt); empty when cancelled.
using TInputFunc = std::function<std::string(const std::string& ACaption)>;

struct IMacro : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{7E702F32-1461-4ACE-8761-02AD85B2B407}");
    virtual TCombinedSubjectPtr GetOnMacro() const = 0;
    virtual bool IsRunning() const = 0;
    // Syntax help of the macro editor (main thread): the reserved words of the language, and
    // the names the libraries give every macro (routines as "Name(parameters)").
    virtual std::vector<std::string> Keywords() const = 0;
    virtual std::vector<std::string> LibraryNames() const = 0;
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
