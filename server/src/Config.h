#pragma once
// The service's configuration: an ini file with a section [server].
#include <string>

namespace kx::classroomd {

struct TServerConfig {
    std::string Listen = "127.0.0.1";
    int Port = 8443;
    std::string Prefix = "/api";
    std::string Cert;     // PEM: the server's certificate (and its chain)
    std::string Key;      // PEM: its private key
    std::string Database; // "sqlite:PATH" or a PostgreSQL connection string
    int Workers = 256;    // HTTP worker threads; every kept-alive connection holds one
    int DbConnections = 8;
    int KeepAliveTimeout = 5;        // seconds an idle kept-alive connection is held
    int KeepAliveRequests = 1000;    // requests per connection before it is closed
    int FailedLookupsPerMinute = 30; // per address, then 429 until the minute is over
};

// Reads AFile; relative paths in it are taken from the file's folder. Throws
// std::runtime_error with a readable message on a missing file or a bad value.
TServerConfig LoadConfig(const std::string& AFile);

} // namespace kx::classroomd
