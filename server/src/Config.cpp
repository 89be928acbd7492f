/*
 * Reads the [server] section of an ini file into a TServerConfig whose field initialisers act as
 * defaults. LoadConfig fills bounded numbers through IntValue and file paths through PathValue,
 * resolving relative paths against the configuration file's folder, and normalises the prefix and
 * the SQLite path on the way. Any bad value stops the load with a std::runtime_error naming the
 * key and its allowed range.
 */
#include "Config.h"

#include <SimpleIni.h>
#include <filesystem>
#include <stdexcept>

namespace kx::classroomd {

namespace {
// A missing key gives ADefault. No digits, trailing characters ("80x"), a number std::stoi cannot
// hold, or a value outside AMin..AMax all throw the same range error; the std::stoi exception is
// caught and treated as no digits.
int IntValue(CSimpleIniA& AIni, const char* AKey, int ADefault, int AMin, int AMax) {
    const char* Text = AIni.GetValue("server", AKey, nullptr);
    if (!Text) return ADefault;
    std::size_t Used = 0;
    int Value = 0;
    try {
        Value = std::stoi(Text, &Used);
    } catch (const std::exception&) {
        Used = 0;
    }
    if (Used == 0 || Text[Used] != '\0' || Value < AMin || Value > AMax)
        throw std::runtime_error(std::string("configuration: ") + AKey + " must be a number from " +
                                 std::to_string(AMin) + " to " + std::to_string(AMax));
    return Value;
}

// An empty or absent value stays empty. A relative value is joined to ABase, so "tls/server.pem"
// beside /etc/cd/server.ini becomes /etc/cd/tls/server.pem.
std::string PathValue(CSimpleIniA& AIni, const char* AKey, const std::filesystem::path& ABase) {
    const std::string Text = AIni.GetValue("server", AKey, "");
    if (Text.empty()) return Text;
    const std::filesystem::path P(Text);
    return P.is_absolute() ? Text : (ABase / P).lexically_normal().string();
}
} // namespace

TServerConfig LoadConfig(const std::string& AFile) {
    CSimpleIniA Ini;
    if (Ini.LoadFile(AFile.c_str()) < 0) throw std::runtime_error("cannot read the configuration " + AFile);
    const auto Base = std::filesystem::absolute(AFile).parent_path();
    TServerConfig C;
    C.Listen = Ini.GetValue("server", "listen", C.Listen.c_str());
    C.Port = IntValue(Ini, "port", C.Port, 0, 65535);
    C.Prefix = Ini.GetValue("server", "prefix", C.Prefix.c_str());
    // "api//" becomes "/api", and "/" becomes "", which the HTTP layer serves as the root "/".
    while (!C.Prefix.empty() && C.Prefix.back() == '/')
        C.Prefix.pop_back();
    if (!C.Prefix.empty() && C.Prefix.front() != '/') C.Prefix.insert(C.Prefix.begin(), '/');
    C.Cert = PathValue(Ini, "cert", Base);
    C.Key = PathValue(Ini, "key", Base);
    C.Database = Ini.GetValue("server", "database", "");
    // Only an SQLite file path is resolved like the other paths; 7 is the length of "sqlite:".
    // PostgreSQL strings are kept as given.
    if (C.Database.starts_with("sqlite:")) {
        const std::filesystem::path P(C.Database.substr(7));
        if (!P.empty() && !P.is_absolute()) C.Database = "sqlite:" + (Base / P).lexically_normal().string();
    }
    if (C.Database.empty()) throw std::runtime_error("configuration: database is missing");
    C.Workers = IntValue(Ini, "workers", C.Workers, 1, 10000);
    C.DbConnections = IntValue(Ini, "db_connections", C.DbConnections, 1, 1000);
    C.KeepAliveTimeout = IntValue(Ini, "keepalive_timeout", C.KeepAliveTimeout, 0, 3600);
    C.KeepAliveRequests = IntValue(Ini, "keepalive_requests", C.KeepAliveRequests, 1, 1000000);
    C.FailedLookupsPerMinute =
        IntValue(Ini, "failed_lookups_per_minute", C.FailedLookupsPerMinute, 1, 1000000);
    return C;
}

} // namespace kx::classroomd
