/*
 * Builds stack-trace text with boost::stacktrace, stores it in each EKordavexError when the error
 * is constructed, and reads it back from any caught std::exception that carries one; it also
 * demangles type names.
 */
#include "KordavexError.h"

#include <boost/stacktrace.hpp>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>

std::string CurrentStackTrace(int ASkip, std::size_t AMaxFrames) {
    // One extra frame is requested so that Trace.size() > AMaxFrames shows whether frames were
    // cut; the size_t(-1) default means no limit and is kept as is, since adding 1 would wrap it
    // to 0.
    const std::size_t Want = AMaxFrames == std::size_t(-1) ? AMaxFrames : AMaxFrames + 1;
    // The + 1 also skips this function's own frame.
    boost::stacktrace::stacktrace Trace(static_cast<std::size_t>(ASkip + 1), Want);
    const bool Cut = Trace.size() > AMaxFrames;
    std::ostringstream S;
    if (Cut) {
        for (std::size_t I = 0; I < AMaxFrames; ++I)
            S << (I < 10 ? " " : "") << I << "# " << Trace[I] << '\n';
        S << "(the trace is cut after " << AMaxFrames << " frames)";
    } else {
        S << Trace;
    }
    std::string R = S.str();
    while (!R.empty() && (R.back() == '\n' || R.back() == '\r')) R.pop_back();
    return R;
}

EKordavexError::EKordavexError(const std::string& AMessage)
    : std::runtime_error(AMessage), FStackTrace(CurrentStackTrace(1)) {}

std::string ClassNameOf(const std::type_info& AType) {
    int Status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as deleter; if demangling fails,
    // the mangled name is returned.
    std::unique_ptr<char, void (*)(void*)> Name(abi::__cxa_demangle(AType.name(), nullptr, nullptr, &Status),
                                                std::free);
    return Status == 0 && Name ? std::string(Name.get()) : std::string(AType.name());
}

std::string StackTraceOf(const std::exception& E) {
    if (auto K = dynamic_cast<const EKordavexError*>(&E)) return K->StackTrace();
    return {};
}
