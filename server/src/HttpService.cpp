/*
 * Puts cpp-httplib's TLS server in front of the classroom service. Bind builds the server,
 * installs the handlers and binds the port; Run then serves on a pool of Workers threads until
 * Stop. Each POST is checked first against the per-address limiter, then stripped of the prefix
 * and passed to TClassroomService::Handle, whose status and JSON body are sent back. Failed
 * look-ups feed the limiter. Errors raised by httplib itself are answered in the same {"result":N}
 * form.
 */
#include "HttpService.h"

#include "ClassroomProtocol.h"
#include "Log.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <stdexcept>

namespace kx::classroomd {

namespace cl = kx::classroom;

namespace {
// The protocol's minimal answer; for example, ResultBody(7) gives {"result":7}.
std::string ResultBody(int AResult) {
    return "{\"result\":" + std::to_string(AResult) + "}";
}
} // namespace

THttpService::THttpService(const TServerConfig& AConfig, TClassroomService& AService, TDatabase& ADatabase)
    : FConfig(AConfig), FService(AService), FDb(ADatabase), FLimiter(AConfig.FailedLookupsPerMinute) {}

THttpService::~THttpService() = default;

int THttpService::Bind() {
    const std::string Cert = FConfig.Cert, Key = FConfig.Key;
    // httplib runs this callback while the server is built. Returning false leaves the server
    // invalid, which the check below turns into an exception.
    FServer = std::make_unique<httplib::SSLServer>([Cert, Key](SSL_CTX& Ctx) {
        SSL_CTX_set_min_proto_version(&Ctx, TLS1_2_VERSION);
        SSL_CTX_set_options(&Ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
        // The chain file may hold the certificate followed by intermediates. check_private_key
        // makes a key that does not match the certificate fail here instead of at the first
        // handshake.
        return SSL_CTX_use_certificate_chain_file(&Ctx, Cert.c_str()) == 1 &&
               SSL_CTX_use_PrivateKey_file(&Ctx, Key.c_str(), SSL_FILETYPE_PEM) == 1 &&
               SSL_CTX_check_private_key(&Ctx) == 1;
    });
    if (!FServer->is_valid())
        throw std::runtime_error("cannot use the certificate " + Cert + " with the key " + Key);

    auto& S = *FServer;
    const int Workers = FConfig.Workers;
    // httplib calls this factory for its worker pool. Every kept-alive connection holds one
    // worker, so Workers bounds the number of connections served at once.
    S.new_task_queue = [Workers] { return new httplib::ThreadPool(static_cast<std::size_t>(Workers)); };
    // httplib refuses larger bodies with 413 before any handler runs, and the error handler below
    // then answers them.
    S.set_payload_max_length(cl::MaxRequestBody);
    S.set_keep_alive_max_count(static_cast<std::size_t>(FConfig.KeepAliveRequests));
    S.set_keep_alive_timeout(FConfig.KeepAliveTimeout);
    // Answers are small and go out in pieces (headers, body): no waiting for a delayed ACK.
    S.set_tcp_nodelay(true);
    S.set_read_timeout(10, 0);
    S.set_write_timeout(10, 0);

    S.Get("/healthz", [this](const httplib::Request&, httplib::Response& Res) {
        try {
            // Building a session from the pool leases one connection and gives it back on
            // destruction, so the health check fails with 503 when a query on the database fails.
            soci::session Sql(FDb.Pool());
            int One = 0;
            Sql << "SELECT 1", soci::into(One);
            Res.set_content("ok\n", "text/plain");
        } catch (const std::exception&) {
            Res.status = 503;
            Res.set_content("database unavailable\n", "text/plain");
        }
    });

    const std::string Prefix = FConfig.Prefix + "/";
    // One route takes every POST path, so the limiter applies to unknown paths too and the prefix
    // check can answer 404 in the protocol's form.
    S.Post(R"(/.*)", [this, Prefix](const httplib::Request& Req, httplib::Response& Res) {
        const std::string& Peer = Req.remote_addr;
        // A blocked address is refused before its path or body is looked at.
        if (FLimiter.Blocked(Peer)) {
            Res.status = 429;
            Res.set_content(ResultBody(cl::wrNotOk), "application/json");
            return;
        }
        if (!Req.path.starts_with(Prefix)) {
            Res.status = 404;
            Res.set_content(ResultBody(cl::wrNotOk), "application/json");
            return;
        }
        // With the prefix "/api/", the path "/api/session" passes "session" as the resource.
        const TAnswer A = FService.Handle(std::string_view(Req.path).substr(Prefix.size()), Req.body, Peer);
        // NoteFailure is true only for the failure that reaches the limit, which gives one log
        // line per address and window.
        if (TClassroomService::IsFailedLookup(A.Result) && FLimiter.NoteFailure(Peer))
            LogLine("address " + Peer +
                    " reached the limit of failed look-ups; refused for the rest of the minute");
        Res.status = A.Status;
        Res.set_content(A.Body, "application/json");
    });

    // Refusals made by the HTTP layer itself (a body over the limit, a broken request) answer
    // in the protocol's form too.
    S.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& Res) {
            // A response that already has a body is left alone; only httplib's bare error statuses
            // get a protocol body.
            if (!Res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const int Result = (Res.status == 413 || Res.status == 400) ? cl::wrParametersWrong : cl::wrNotOk;
            Res.set_content(ResultBody(Result), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
    // Any exception that escapes a handler becomes a 500 carrying wrException.
    S.set_exception_handler([](const httplib::Request&, httplib::Response& Res, std::exception_ptr) {
        Res.status = 500;
        Res.set_content(ResultBody(cl::wrException), "application/json");
    });

    int Port = FConfig.Port;
    // With port 0 the system picks a free port, and Bind answers it so the caller can learn it.
    if (Port == 0) {
        Port = S.bind_to_any_port(FConfig.Listen);
        if (Port < 0) throw std::runtime_error("cannot listen on " + FConfig.Listen);
    } else if (!S.bind_to_port(FConfig.Listen, Port)) {
        throw std::runtime_error("cannot listen on " + FConfig.Listen + ":" + std::to_string(Port));
    }
    return Port;
}

bool THttpService::Run() {
    return FServer && FServer->listen_after_bind();
}

void THttpService::Stop() {
    if (FServer) FServer->stop();
}

} // namespace kx::classroomd
