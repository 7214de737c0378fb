#pragma once

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace lumaquill::desk {

// The desk's command line:
//   lumaquill-support-desk --db FILE [--listen HOST:PORT] [--allow-remote] [--token-file FILE]
//                          [--app-id ID]... [--workers N]
// --listen defaults to 127.0.0.1:8787; port 0 picks a free port. A host that is not a loopback
// address is refused unless --allow-remote is given (the desk speaks plain HTTP: put a TLS proxy in
// front of it). The founders' token comes from --token-file, else the environment variable
// LUMAQUILL_DESK_TOKEN; without one, answering threads is refused. --app-id names an application
// whose messages are taken (default "pelliwick"; repeatable).
struct DeskOptions {
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string databasePath;
    bool allowRemote = false;
    std::optional<std::string> tokenFile;
    std::set<std::string> appIds;
    int workers = 64;
};

struct DeskUsageError {
    std::string message;
};

std::variant<DeskOptions, DeskUsageError> parseDeskOptions(const std::vector<std::string>& arguments);

// Whether `host` is a loopback address or "localhost".
bool isLoopbackHost(const std::string& host);

}  // namespace lumaquill::desk
