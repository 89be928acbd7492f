#pragma once
// The service's log: one line per event on standard error (the journal under systemd). Lines
// carry at most a session id's prefix and never a key.
#include <string>
#include <string_view>

namespace kx::classroomd {

void LogLine(std::string_view AText);
// The first characters of a session id, enough to tell sessions apart in a log.
std::string SessionPrefix(std::string_view ASessionId);

} // namespace kx::classroomd
