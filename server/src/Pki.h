#pragma once
// A private certificate authority for a test or a small site.
#include <string>

namespace kx::classroomd {

// Writes ADir/ca.pem (a new CA's certificate), ADir/server.pem (a server certificate for
// 127.0.0.1 and localhost, signed by it) and ADir/server.key (its key, readable by the owner only).
// The CA's key is not kept. Throws std::runtime_error on failure.
void InitPki(const std::string& ADir);

} // namespace kx::classroomd
