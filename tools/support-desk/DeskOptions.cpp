/*
 * Reads the desk's command line into DeskOptions or a usage error, and decides whether a listen
 * host is loopback. parseDeskOptions walks the arguments once, and each value flag consumes the
 * argument after it. Only after the walk is the result checked as a whole: a database path is
 * required, a host that is not loopback needs --allow-remote, and an empty application list gets
 * its default.
 */
#include "support-desk/DeskOptions.h"

#include <arpa/inet.h>

#include <charconv>

namespace lumaquill::desk {

namespace {

// Accepts only a whole decimal string inside [low, high]. Trailing text such as "80x", a leading
// '+' or space, an overflow or an out-of-range value all give none.
std::optional<int> number(const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

}  // namespace

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

std::variant<DeskOptions, DeskUsageError> parseDeskOptions(const std::vector<std::string>& arguments) {
    DeskOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // Taking a value advances i past it, so the loop's own ++i lands on the next flag.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (flag == "--allow-remote") {
            options.allowRemote = true;
            continue;
        }
        if (flag != "--listen" && flag != "--db" && flag != "--token-file" && flag != "--app-id" &&
            flag != "--workers") {
            return DeskUsageError{"unknown option " + flag};
        }
        const auto given = value();
        // A flag at the very end, or one given an empty string, is refused.
        if (!given || given->empty()) return DeskUsageError{flag + " needs a value"};
        if (flag == "--db") {
            options.databasePath = *given;
        } else if (flag == "--token-file") {
            options.tokenFile = *given;
        } else if (flag == "--app-id") {
            // --app-id may repeat and each value is added; a duplicate collapses in the set.
            options.appIds.insert(*given);
        } else if (flag == "--workers") {
            const auto workers = number(*given, 1, 1024);
            if (!workers) return DeskUsageError{"--workers needs a number from 1 to 1024"};
            options.workers = *workers;
        } else {  // --listen HOST:PORT, [v6]:PORT
            // The last colon separates the port, so an IPv6 literal keeps its inner colons:
            // "[::1]:8080" gives host "::1" and port 8080. A later --listen overrides an earlier
            // one.
            const std::size_t colon = given->rfind(':');
            if (colon == std::string::npos) return DeskUsageError{"--listen needs HOST:PORT"};
            std::string host = given->substr(0, colon);
            if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
                host = host.substr(1, host.size() - 2);
            const auto port = number(given->substr(colon + 1), 0, 65535);
            if (host.empty() || !port)
                return DeskUsageError{"--listen needs HOST:PORT with a port from 0 to 65535"};
            options.host = host;
            options.port = *port;
        }
    }
    if (options.databasePath.empty()) return DeskUsageError{"--db FILE is required"};
    // The check runs after every flag is read, so --allow-remote may come before or after
    // --listen.
    if (!options.allowRemote && !isLoopbackHost(options.host)) {
        return DeskUsageError{
            "refusing to listen on " + options.host +
            ": the desk speaks plain HTTP; give --allow-remote to listen beyond this machine "
            "(behind a TLS proxy)"};
    }
    // The default is added only when no --app-id was given at all.
    if (options.appIds.empty()) options.appIds.insert("pelliwick");
    return options;
}

}  // namespace lumaquill::desk
