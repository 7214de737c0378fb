#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support-desk/DeskHttpRequest.h"

namespace lumaquill::desk {

// One answer: the status, the body with its type, and any further header lines.
struct DeskHttpResponse {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The desk's HTTP/1.1 server on one listening socket.
//
// One thread waits on every connection at once and reads requests as their bytes arrive; only a
// complete request (head and body) goes to one of the worker threads, which runs the handler and
// writes the answer. So a client that sends slowly holds no worker, and each request must arrive
// within its time limits: the head within headTimeout of the connection's first byte (or of its
// opening), the body within bodyTimeout of the head; otherwise it is answered 408 and closed.
// An idle kept-alive connection is closed after idleTimeout. Requests over the reader's limits
// are answered with the reader's status (400, 411, 413, 414, 431) and closed. A client that shuts
// down its sending side after a complete request still gets its answer. Beyond maxConnections
// open connections, new ones are closed at once.
//
// Thread rules: bind() and run() on one thread; stop() from any thread (or a signal-waiting one).
class DeskHttpServer {
public:
    using Handler = std::function<DeskHttpResponse(const DeskHttpRequest&)>;
    // The answer to a request refused before it reached the handler, by status.
    using Refusal = std::function<DeskHttpResponse(int status)>;

    struct Limits {
        std::size_t maxBodyBytes = 64 * 1024;
        int workers = 64;
        std::size_t maxConnections = 4096;
        std::chrono::milliseconds headTimeout{10000};
        std::chrono::milliseconds bodyTimeout{10000};
        std::chrono::milliseconds idleTimeout{5000};
        std::chrono::milliseconds writeTimeout{10000};
    };

    DeskHttpServer(Handler handler, Refusal refusal, Limits limits);
    ~DeskHttpServer();
    DeskHttpServer(const DeskHttpServer&) = delete;
    DeskHttpServer& operator=(const DeskHttpServer&) = delete;

    // Binds and listens (port 0: a free port); returns the port. An address in use by another
    // program is refused, never shared. Throws std::runtime_error "cannot listen on HOST:PORT:
    // <system reason>" (such as "Address already in use").
    int bind(const std::string& host, int port);
    // Serves until stop(); false when waiting on the sockets failed.
    bool run();
    // Ends run() from any thread.
    void stop();

private:
    struct Connection;
    struct Job {
        int fd;
        DeskHttpRequest request;
        std::string rest;
    };

    void work();
    void answer(Job& job);
    void accept();
    void readFrom(int fd);
    void dispatch(int fd);
    void refuseAndClose(int fd, int status);
    void closeConnection(int fd);
    void takeReturned();

    Handler handler_;
    Refusal refusal_;
    Limits limits_;
    int listening_ = -1;
    int wake_ = -1;  // eventfd: stop() and returned connections
    std::atomic<bool> stopping_{false};

    std::map<int, std::unique_ptr<Connection>> connections_;  // the reading thread's own

    std::mutex mutex_;
    std::condition_variable jobsReady_;
    std::deque<Job> jobs_;
    std::vector<std::pair<int, std::string>> returned_;  // kept-alive connections, with bytes read ahead
    std::vector<std::thread> workers_;
};

}  // namespace lumaquill::desk
