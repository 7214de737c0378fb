// lumaquill-support-desk: answers the studio's support sheet from one SQLite file.
// Prints one line "listening on http://HOST:PORT" when it is ready; ends on SIGINT or SIGTERM.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "support-desk/BearerToken.h"
#include "support-desk/DeskOptions.h"
#include "support-desk/DeskStore.h"
#include "support-desk/SupportDesk.h"

using namespace lumaquill::desk;

namespace {

constexpr const char* kUsage =
    "usage: lumaquill-support-desk --db FILE [--listen HOST:PORT] [--allow-remote] "
    "[--token-file FILE] [--app-id ID]... [--workers N]\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage
                      << "Answers the studio's support sheet from one SQLite file (see the README beside the "
                         "program's sources).\n";
            return 0;
        }
    }
    const auto parsed = parseDeskOptions(arguments);
    if (const auto* error = std::get_if<DeskUsageError>(&parsed)) {
        std::cerr << "lumaquill-support-desk: " << error->message << "\n" << kUsage;
        return 2;
    }
    const DeskOptions& options = std::get<DeskOptions>(parsed);

    // The token is read while signals still end the program: a file that never ends or blocks
    // is refused or can be interrupted.
    BearerToken token;
    try {
        if (options.tokenFile) {
            token = readBearerTokenFile(*options.tokenFile);
        } else if (const char* fromEnvironment = std::getenv("LUMAQUILL_DESK_TOKEN");
                   fromEnvironment && *fromEnvironment) {
            token = BearerToken(fromEnvironment);
        }
    } catch (const std::exception& error) {
        std::cerr << "lumaquill-support-desk: " << error.what() << "\n";
        return 1;
    }

    // Signals are taken by sigwait below, never by a handler inside a server thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        DeskStore store(options.databasePath);
        SupportDesk desk(store, std::move(token), options.appIds, options.workers);
        const int port = desk.bind(options.host, options.port);
        const bool v6 = options.host.find(':') != std::string::npos;
        std::printf("listening on http://%s%s%s:%d\n", v6 ? "[" : "", options.host.c_str(), v6 ? "]" : "",
                    port);
        std::fflush(stdout);

        // A server that ends on its own (a failed accept loop) ends the program like a signal.
        std::thread server([&desk] {
            desk.run();
            kill(getpid(), SIGTERM);
        });
        int received = 0;
        sigwait(&stopSignals, &received);
        desk.stop();
        server.join();
    } catch (const std::exception& error) {
        std::cerr << "lumaquill-support-desk: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
