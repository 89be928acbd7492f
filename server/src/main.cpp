// kx-classroomd: the classroom web service and its administration commands.
#include "Administration.h"
#include "Config.h"
#include "Database.h"
#include "HttpService.h"
#include "Log.h"
#include "Pki.h"
#include "Resources.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kx::classroomd;

namespace {
// Printed to stdout for "help" and "--help", and to stderr with exit code 2 when there are no
// words or the words fit no command shape in Run.
const char* const Usage =
    "usage: kx-classroomd serve --config FILE\n"
    "       kx-classroomd admin add NAME --config FILE\n"
    "       kx-classroomd session add --admin NAME [--valid-from YYYY-MM-DD] [--valid-to YYYY-MM-DD]\n"
    "                                 [--duration MINUTES] --config FILE\n"
    "       kx-classroomd session list --config FILE\n"
    "       kx-classroomd session end ID --config FILE\n"
    "       kx-classroomd init-pki DIR\n";

// Filled by ParseArgs. Options may appear anywhere among the words, and a repeated option keeps
// its last value.
struct TArgs {
    std::vector<std::string> Words; // the words that are not options
    std::string Config, Admin;
    // Left empty unless the option is given, and passed as they are to AddSession.
    std::optional<std::string> ValidFrom, ValidTo;
    std::optional<int> Duration;
};

// Reads argv once from index 1. An option that takes a value consumes the next word, and any other
// word starting with "--" is rejected, so "--verbose" raises "unknown option --verbose" instead of
// becoming a command word.
TArgs ParseArgs(int argc, char** argv) {
    TArgs A;
    for (int I = 1; I < argc; ++I) {
        const std::string W = argv[I];
        const auto Value = [&]() -> std::string {
            if (I + 1 >= argc) throw std::runtime_error(W + " needs a value");
            return argv[++I];
        };
        // Put at the front so Run finds it in Words[0] wherever it appears; e.g. "session list
        // --help" prints the help text.
        if (W == "--help" || W == "--version")
            A.Words.insert(A.Words.begin(), W);
        else if (W == "--config")
            A.Config = Value();
        else if (W == "--admin")
            A.Admin = Value();
        else if (W == "--valid-from")
            A.ValidFrom = Value();
        else if (W == "--valid-to")
            A.ValidTo = Value();
        else if (W == "--duration") {
            // stoi throws on non-numbers and on out-of-range values, and both become Used = 0.
            // Requiring Used to equal the length rejects trailing text: "90" gives 90, while "90m"
            // (2 of 3 characters used) and "abc" both raise the error.
            const std::string V = Value();
            std::size_t Used = 0;
            int D = 0;
            try {
                D = std::stoi(V, &Used);
            } catch (const std::exception&) {
                Used = 0;
            }
            if (Used == 0 || Used != V.size())
                throw std::runtime_error("--duration needs a number of minutes");
            A.Duration = D;
        } else if (W.starts_with("--"))
            throw std::runtime_error("unknown option " + W);
        else
            A.Words.push_back(W);
    }
    return A;
}

// Every database command calls this, so a missing --config is reported before any connection is
// opened.
TServerConfig ConfigOf(const TArgs& A) {
    if (A.Config.empty()) throw std::runtime_error("--config FILE is missing");
    return LoadConfig(A.Config);
}

// Runs the service on the calling thread until Http.Run returns, either after a signal has made
// the waiter call Stop or on its own. The result is 0 only when Run reports success.
int Serve(const TArgs& A) {
    const TServerConfig Config = ConfigOf(A);
    // Signals are taken by one thread only, started before any other.
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGTERM);
    sigaddset(&Signals, SIGINT);
    // Blocked before any thread is created below, so every later thread inherits the mask and
    // SIGTERM and SIGINT stay pending until the waiter's sigwait takes them, instead of
    // interrupting whichever thread happens to be running.
    pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
    // With SIGPIPE ignored, a write to a connection the peer has closed returns an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    TDatabase Db(Config.Database, Config.DbConnections);
    TClassroomService Service(Db);
    THttpService Http(Config, Service, Db);
    const int Port = Http.Bind();
    LogLine("listening on https://" + Config.Listen + ":" + std::to_string(Port) + Config.Prefix + "/ (" +
            (Db.Backend() == dbSqlite ? "SQLite" : "PostgreSQL") + ", schema version " +
            std::to_string(Db.SchemaVersion()) + ")");
    // Signals is captured by value. Http is captured by reference, which stays valid because the
    // thread is joined before Http goes out of scope.
    std::thread Waiter([&Http, Signals] {
        int Signal = 0;
        sigwait(&Signals, &Signal);
        LogLine("stopping on signal " + std::to_string(Signal));
        // Stop makes Http.Run return on the main thread, which then joins this thread.
        Http.Stop();
    });
    const bool Ok = Http.Run();
    if (Waiter.joinable()) {
        // Run() ended without a signal: wake the waiter so that it can end.
        pthread_kill(Waiter.native_handle(), SIGTERM);
        Waiter.join();
    }
    LogLine("stopped");
    // A stop by signal still exits with 0 as long as Run reports success.
    return Ok ? 0 : 1;
}

// Dispatches on the command words, and each shape must match its word count exactly, so "session
// list extra" falls through to the usage text with exit code 2. Exceptions are left to main, which
// turns them into a message and exit code 1.
int Run(int argc, char** argv) {
    const TArgs A = ParseArgs(argc, argv);
    const auto& W = A.Words;
    if (!W.empty() && W[0] == "--version") {
        std::printf("kx-classroomd %s\n", KX_VERSION);
        return 0;
    }
    if (!W.empty() && W[0] == "--help") {
        std::fputs(
            "kx-classroomd: the classroom web service of Kordavex III, through which a trainer station\n"
            "drives trainee stations over HTTPS.\n\n",
            stdout);
        std::fputs(Usage, stdout);
        std::fputs(
            "\nThe configuration is an ini file with a section [server]: listen, port, prefix, cert, key,\n"
            "database (sqlite:PATH or a PostgreSQL connection string), workers, db_connections,\n"
            "keepalive_timeout, keepalive_requests, failed_lookups_per_minute.\n",
            stdout);
        return 0;
    }
    // No words at all is an error (usage on stderr, exit 2), while an explicit "help" is a request
    // (usage on stdout, exit 0).
    if (W.empty() || W[0] == "help") {
        std::fputs(Usage, W.empty() ? stderr : stdout);
        return W.empty() ? 2 : 0;
    }
    if (W[0] == "serve" && W.size() == 1) return Serve(A);
    if (W[0] == "init-pki" && W.size() == 2) {
        InitPki(W[1]);
        std::cerr << "wrote " << W[1] << "/ca.pem, server.pem and server.key\n";
        return 0;
    }
    // The administration commands open the database with a single connection, since each runs one
    // operation and exits.
    if (W[0] == "admin" && W.size() == 3 && W[1] == "add") {
        const auto Config = ConfigOf(A);
        TDatabase Db(Config.Database, 1);
        std::cout << AddAdmin(Db, W[2]) << "\n";
        return 0;
    }
    if (W[0] == "session" && W.size() == 2 && W[1] == "add") {
        // Checked before the configuration is loaded, so a missing --admin is reported even when
        // --config is missing too.
        if (A.Admin.empty()) throw std::runtime_error("--admin NAME is missing");
        const auto Config = ConfigOf(A);
        TDatabase Db(Config.Database, 1);
        std::cout << AddSession(Db, {A.Admin, A.ValidFrom, A.ValidTo, A.Duration}) << "\n";
        return 0;
    }
    if (W[0] == "session" && W.size() == 2 && W[1] == "list") {
        const auto Config = ConfigOf(A);
        TDatabase Db(Config.Database, 1);
        std::printf("%-20s  %-16s  %-6s  %-10s  %-10s  %8s  %-19s  %-9s  %8s  %8s\n", "SESSION", "ADMIN",
                    "STATE", "FROM", "TO", "MINUTES", "FIRST ACCESS", "REMAINING", "TRAINEES", "COMMANDS");
        // One row per session. An empty ValidTo or FirstAccess prints as "-", and the state column
        // shows "ended" before "active" before "idle".
        for (const auto& S : ListSessions(Db))
            std::printf("%-20s  %-16s  %-6s  %-10s  %-10s  %8d  %-19s  %-9s  %8d  %8lld\n", S.Id.c_str(),
                        S.Admin.c_str(), S.Ended ? "ended" : (S.Active ? "active" : "idle"),
                        S.ValidFrom.c_str(), S.ValidTo.empty() ? "-" : S.ValidTo.c_str(), S.DurationMin,
                        S.FirstAccess.empty() ? "-" : S.FirstAccess.c_str(), S.RemainingTime.c_str(),
                        S.Trainees, S.Commands);
        return 0;
    }
    if (W[0] == "session" && W.size() == 3 && W[1] == "end") {
        const auto Config = ConfigOf(A);
        TDatabase Db(Config.Database, 1);
        // A false result becomes an exception, so main prints it and the command exits with 1.
        if (!EndSession(Db, W[2])) throw std::runtime_error("there is no session " + W[2]);
        return 0;
    }
    std::fputs(Usage, stderr);
    return 2;
}
} // namespace

// soci_error derives from std::runtime_error, so it must be caught first to get its database
// prefix; any exception escaping Run gives exit status 1.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const soci::soci_error& E) {
        std::cerr << "kx-classroomd: database: " << E.get_error_message() << "\n";
    } catch (const std::exception& E) {
        std::cerr << "kx-classroomd: " << E.what() << "\n";
    }
    return 1;
}
