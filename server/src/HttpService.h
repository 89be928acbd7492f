#pragma once
// The classroom on the network: a TLS server (at least TLS 1.2) with the protocol's resources
// as POST <prefix>/<resource>, GET /healthz, the request limits and the rate limit.
#include "Config.h"
#include "RateLimiter.h"
#include "Resources.h"

#include <memory>

namespace httplib {
class SSLServer;
}

namespace kx::classroomd {

class THttpService {
public:
    THttpService(const TServerConfig& AConfig, TClassroomService& AService, TDatabase& ADatabase);
    ~THttpService();
    THttpService(const THttpService&) = delete;
    THttpService& operator=(const THttpService&) = delete;

    // Loads the certificate and binds the port; throws std::runtime_error on failure. Answers the
    // bound port (the configured one, or the one the system chose for port 0).
    int Bind();
    // Serves until Stop(); answers false when the server could not run.
    bool Run();
    void Stop();

private:
    const TServerConfig FConfig;
    TClassroomService& FService;
    TDatabase& FDb;
    TRateLimiter FLimiter;
    std::unique_ptr<httplib::SSLServer> FServer;
};

} // namespace kx::classroomd
