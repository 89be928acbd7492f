// kx-classroomd as an administrator meets it: its commands, its sample configuration, its TLS
// floor and its rate limit.
#include "ClassroomServer.h"

#include <openssl/ssl.h>
#include <regex>

using namespace kxtest;
namespace cl = kx::classroom;

namespace {

TEST(ClassroomProgram, AdministrationCommandsPrintOnlyTheNewKeyOrId) {
    TClassroomServer Server;
    const std::string Key = Server.Admin({"admin", "add", "anna"});
    EXPECT_TRUE(std::regex_match(Key, std::regex("[0-9a-f]{32}"))) << Key;
    const std::string Id = Server.Admin({"session", "add", "--admin", "anna", "--valid-from", "2026-01-01",
                                         "--valid-to", "2099-12-31", "--duration", "90"});
    EXPECT_TRUE(std::regex_match(Id, std::regex("[a-z2-7]{20}"))) << Id;
    // The key is kept only as its hash.
    const std::string Db = TTempFolder::ReadFile(Server.Database().substr(7));
    // The database file is read as raw bytes, so the plain 32-digit key must not appear anywhere
    // in it.
    EXPECT_EQ(Db.find(Key), std::string::npos);

    const std::string List = Server.Admin({"session", "list"});
    EXPECT_NE(List.find(Id), std::string::npos) << List;
    EXPECT_NE(List.find("2099-12-31"), std::string::npos) << List;
    // The session was added with a duration of 90 minutes, which the listing shows as 1 h 30 min,
    // written 01:30:00.
    EXPECT_NE(List.find("01:30:00"), std::string::npos) << List;
    // Ending the session before the service starts makes a later start request fail with
    // wrSessionUsedUp instead of opening it.
    Server.Admin({"session", "end", Id});
    EXPECT_NE(Server.Admin({"session", "list"}).find("ended"), std::string::npos);
    Server.Start();
    TClient C = Server.Client();
    EXPECT_EQ(C.Post(cl::rsStartSession, {{"class_session_id", Id}, {"admin_id", Key}}).Result(),
              cl::wrSessionUsedUp);

    struct TBad {
        std::vector<std::string> Args;
        std::string Message;
    };
    const std::vector<TBad> Bad = {
        {{"admin", "add", "anna"}, "already"},
        {{"admin", "add", std::string(51, 'a')}, "1 to 50"},
        {{"session", "add", "--admin", "nobody"}, "no admin"},
        {{"session", "add", "--admin", "anna", "--valid-from", "2026-02-30"}, "YYYY-MM-DD"},
        {{"session", "add", "--admin", "anna", "--duration", "ten"}, "minutes"},
        {{"session", "add", "--admin", "anna", "--valid-from", "2026-05-01", "--valid-to", "2026-04-01"},
         "before"},
        {{"session", "end", "nosuchsession"}, "no session"},
        {{"session", "frobnicate"}, "usage"},
    };
    // Each case is copied, so appending --config below leaves the table itself unchanged. The
    // config points at the same database where anna already exists, which is why adding her again
    // must fail.
    for (auto B : Bad) {
        B.Args.push_back("--config");
        B.Args.push_back(Server.ConfigFile());
        const auto R = Server.Program().Run(B.Args);
        EXPECT_NE(R.ExitCode, 0) << B.Args[0] << " " << B.Args[1];
        // Failures print nothing on standard output, so a script that captures the printed key or
        // id never receives an error text in its place.
        EXPECT_EQ(R.Out, "");
        EXPECT_NE(R.Err.find(B.Message), std::string::npos) << R.Err;
    }
}

TEST(ClassroomProgram, StartsWithTheSampleConfigurationAndATestCertificate) {
    TTempFolder Dir;
    TProgram P(Dir.Path());
    // init-pki fills the pki folder with the files the sample configuration expects, among them
    // ca.pem, which the client below uses to verify the server.
    ASSERT_EQ(P.Run({"init-pki", Dir / "pki"}).ExitCode, 0);
    std::string Conf = TTempFolder::ReadFile(KX_SAMPLE_CONFIG);
    ASSERT_FALSE(Conf.empty());
    const int Port = FreePort();
    // Each rewrite moves a sample setting into the temporary folder or onto loopback. A pattern
    // that no longer matches the sample file would leave the production path in place.
    Conf = std::regex_replace(Conf, std::regex("/etc/kx-classroomd/"), Dir / "pki/");
    Conf = std::regex_replace(Conf, std::regex("/var/lib/kx-classroomd/"), Dir.Path() + "/");
    Conf = std::regex_replace(Conf, std::regex("port = 8443"), "port = " + std::to_string(Port));
    Conf = std::regex_replace(Conf, std::regex("listen = 0.0.0.0"), "listen = 127.0.0.1");
    TTempFolder::WriteFile(Dir / "kx.conf", Conf);
    const auto Key = P.Run({"admin", "add", "anna", "--config", Dir / "kx.conf"});
    ASSERT_EQ(Key.ExitCode, 0) << Key.Err;
    const auto Id = P.Run({"session", "add", "--admin", "anna", "--config", Dir / "kx.conf"});
    ASSERT_EQ(Id.ExitCode, 0) << Id.Err;
    // The printed id ends in a newline, which is dropped before the id goes into the request body.
    const std::string Session = Id.Out.substr(0, Id.Out.size() - 1);
    // Start returns the child's pid at once, without waiting for the server, so readiness is
    // polled below.
    const pid_t Pid = P.Start({"serve", "--config", Dir / "kx.conf"});
    {
        // Closed before the stop: a kept-alive connection would hold the shutdown.
        TClient C(Port, Dir / "pki/ca.pem");
        // The server may need a while to open its port, so /healthz is retried for up to 20
        // seconds until any response arrives.
        ASSERT_TRUE(WaitFor([&] { return C.Raw().Get("/healthz") != nullptr; }, std::chrono::seconds(20)));
        auto Res = C.Raw().Post("/api/class_sessions/get_state.php",
                                "{\"class_session_id\":\"" + Session + "\"}", "application/json");
        ASSERT_TRUE(Res);
        EXPECT_EQ(Res->status, 200);
        // A session that was added but never started exists, so the result is 0, and it reports
        // active as "0".
        EXPECT_EQ(Res->body, "{\"result\":0,\"active\":\"0\"}");
    }
    // SIGTERM asks for an orderly shutdown, which must end with exit code 0.
    kill(Pid, SIGTERM);
    const auto R = P.Wait(Pid);
    EXPECT_EQ(R.ExitCode, 0);
    // The log names the session by a prefix at most, and never a key.
    EXPECT_NE(R.Err.find("listening on https://127.0.0.1:"), std::string::npos) << R.Err;
    EXPECT_EQ(R.Err.find(Session), std::string::npos);
    // The first 32 characters of Key.Out are the key without its newline.
    EXPECT_EQ(R.Err.find(Key.Out.substr(0, 32)), std::string::npos);
}

TEST(ClassroomProgram, RefusesToServeWithABrokenConfiguration) {
    TClassroomServer Server;
    struct TCase {
        std::string Text, Message;
    };
    // The fourth case pairs the CA certificate with the server key. That pair does not belong
    // together, so it must be refused just like the missing files of the third case.
    const std::string Pki = Server.Folder() / "pki";
    // The cases cover a port above 65535, a non-numeric worker count, missing and mismatched
    // certificate files, a missing database, and an unreachable database server on port 1 whose
    // 2-second connect timeout keeps the test short.
    const std::vector<TCase> Cases = {
        {"[server]\nport = 99999\ndatabase = sqlite:x.db\n", "port"},
        {"[server]\nworkers = many\ndatabase = sqlite:x.db\n", "workers"},
        {"[server]\ncert = nothing.pem\nkey = nothing.key\ndatabase = sqlite:x.db\nport = 0\n",
         "certificate"},
        {"[server]\ncert = " + Pki + "/ca.pem\nkey = " + Pki +
             "/server.key\ndatabase = sqlite:x.db\nport = 0\n",
         "certificate"},
        {"[server]\nport = 0\n", "database"},
        {"[server]\ndatabase = host=127.0.0.1 port=1 dbname=none connect_timeout=2\n", "database"},
    };
    for (const auto& Case : Cases) {
        TTempFolder::WriteFile(Server.Folder() / "bad.ini", Case.Text);
        const auto R = Server.Program().Run({"serve", "--config", Server.Folder() / "bad.ini"});
        // Each broken setting must give exactly exit code 1. The missing file below is only
        // required to give some non-zero code.
        EXPECT_EQ(R.ExitCode, 1) << Case.Text;
        EXPECT_NE(R.Err.find(Case.Message), std::string::npos) << Case.Text << R.Err;
    }
    EXPECT_NE(Server.Program().Run({"serve", "--config", Server.Folder() / "missing.ini"}).ExitCode, 0);
}

// One TLS handshake with the service allowing only AVersion; true when it succeeds.
bool Handshake(int APort, int AVersion) {
    SSL_CTX* Ctx = SSL_CTX_new(TLS_client_method());
    // Without security level 0, OpenSSL itself may refuse to offer TLS 1.0 or 1.1, and the test
    // would then pass whatever the server does.
    SSL_CTX_set_security_level(Ctx, 0); // let the client offer old versions at all
    // Setting the minimum and maximum to the same value pins the client to exactly one protocol
    // version.
    SSL_CTX_set_min_proto_version(Ctx, AVersion);
    SSL_CTX_set_max_proto_version(Ctx, AVersion);
    const int S = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(static_cast<uint16_t>(APort));
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool Ok = false;
    if (connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0) {
        SSL* Ssl = SSL_new(Ctx);
        SSL_set_fd(Ssl, S);
        // SSL_connect returns 1 only when the handshake completes. A refused version or a failed
        // connect both leave Ok false.
        Ok = SSL_connect(Ssl) == 1;
        SSL_free(Ssl);
    }
    // SSL_set_fd does not hand the socket to OpenSSL, so the socket is closed here separately
    // after SSL_free.
    close(S);
    SSL_CTX_free(Ctx);
    return Ok;
}

TEST(ClassroomProgram, SpeaksNoTlsBelowOnePointTwo) {
    TClassroomServer Server;
    Server.Start();
    EXPECT_TRUE(Handshake(Server.Port(), TLS1_2_VERSION));
    EXPECT_TRUE(Handshake(Server.Port(), TLS1_3_VERSION));
    EXPECT_FALSE(Handshake(Server.Port(), TLS1_1_VERSION));
    EXPECT_FALSE(Handshake(Server.Port(), TLS1_VERSION));
}

TEST(ClassroomProgram, AnAddressGuessingIdsIsRefusedForTheRestOfTheMinute) {
    // The limit is set to five failed look-ups per minute through extra configuration text.
    TClassroomServer Server("", "failed_lookups_per_minute = 5\n");
    const std::string Key = Server.Admin({"admin", "add", "anna"});
    const std::string Session = Server.Admin({"session", "add", "--admin", "anna"});
    Server.Start();
    {
        TClient C = Server.Client();
        // Lawful requests are not counted.
        for (int I = 0; I < 10; ++I)
            ASSERT_EQ(C.Post(cl::rsGetState, {{"class_session_id", Session}}).Result(), cl::wrOk);
        // Wrong admin keys and unknown sessions are.
        for (int I = 0; I < 5; ++I) {
            const TJson Guess = {{"class_session_id", I % 2 ? "guess" + std::to_string(I) : Session},
                                 {"admin_id", Key.substr(0, 31) + "x"}};
            ASSERT_EQ(C.Post(cl::rsStartSession, Guess).Result(),
                      I % 2 ? cl::wrNoSession : cl::wrAdminIdWrong);
        }
        // The sixth request is refused with 429 even though it is lawful.
        const auto Refused = C.Post(cl::rsGetState, {{"class_session_id", Session}});
        EXPECT_EQ(Refused.Status, 429);
        EXPECT_EQ(Refused.Result(), cl::wrNotOk);
        // Even the right key now, until the minute is over.
        EXPECT_EQ(C.Post(cl::rsStartSession, {{"class_session_id", Session}, {"admin_id", Key}}).Status, 429);
    }
    const auto R = Server.Stop();
    EXPECT_NE(R.Err.find("reached the limit of failed look-ups"), std::string::npos) << R.Err;
    // The log entry about the limit must not contain the admin key.
    EXPECT_EQ(R.Err.find(Key), std::string::npos);
}

} // namespace
