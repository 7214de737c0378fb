#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <atomic>
#include <thread>

namespace lumaquill::test {

// A small HTTP server on 127.0.0.1 for the replies a real desk never gives. Handlers run on the
// server's threads; the test sets them before start().
class LoopbackServer {
public:
    httplib::Server server;
    std::atomic<int> requests{0};

    LoopbackServer() {
        server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            ++requests;
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    ~LoopbackServer() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }

    void start() {
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
    }
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

private:
    int port_ = 0;
    std::thread thread_;
};

// A socket on 127.0.0.1 that takes connections (the kernel completes them) but never reads or
// answers: a server that has hung.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port nobody listens on: connecting is refused.
inline QString refusedBaseURL() {
    int port = 0;
    {
        SilentServer probe;
        port = probe.baseURL().section(':', 2).section('/', 0, 0).toInt();
    }
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

}  // namespace lumaquill::test
