/*
 * Serves HTTP on one listening socket with a single poll loop and a pool of worker threads. The
 * loop in run accepts connections and feeds each one's bytes into its own DeskRequestReader,
 * enforcing head, body, idle and linger deadlines. It queues each complete request as a Job and
 * removes that connection from the map. A worker calls the handler and writes the answer. For
 * keep-alive it hands the socket and any leftover bytes back through returned_ and wakes the loop
 * through the eventfd. Only the loop thread touches connections_; while workers run, jobs_ and
 * returned_ are used under mutex_.
 */
#include "support-desk/DeskHttpServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace lumaquill::desk {

namespace {

using Clock = std::chrono::steady_clock;

// How long a refused connection is still read (and the bytes dropped) after its answer, so that
// closing it does not reset the connection before the client has read the answer.
constexpr std::chrono::milliseconds kLinger{2000};
// Bytes taken by each recv; a ready connection is read once per turn of the loop.
constexpr std::size_t kReadChunk = 16 * 1024;

// Any status not listed here is written with the phrase "Unknown".
const char* reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Unknown";
    }
}

// withBody false serves HEAD: Content-Length still gives the body's size, but no body bytes
// follow.
std::string serialized(const DeskHttpResponse& response, bool keepAlive, bool withBody) {
    std::string text =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    text += "Content-Type: " + response.contentType + "\r\n";
    text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
    text += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (withBody) text += response.body;
    return text;
}

// Writes all of `bytes` to a non-blocking socket within `timeout`; false when it could not.
bool writeAll(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
    // One deadline covers the whole write rather than each send, so a slow reader cannot stretch
    // it by taking a few bytes at a time.
    const auto deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        // Any error other than a full send buffer ends the write. MSG_NOSIGNAL turns a closed peer
        // into an error instead of SIGPIPE.
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{fd, POLLOUT, 0};
        // Waits for room in the send buffer for the time left; a timeout or poll error gives
        // false.
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return false;
    }
    return true;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// State kept by the loop thread for each open socket. The deadline means the head timeout while a
// head is read, the body timeout after it, the idle timeout between requests, and the linger time
// after a refusal.
struct DeskHttpServer::Connection {
    explicit Connection(std::size_t maxBody) : reader(maxBody) {}
    DeskRequestReader reader;
    Clock::time_point deadline;
    bool idle = false;          // kept alive, waiting for the next request
    bool bodyPhase = false;     // the head is in; the body is due
    bool sentContinue = false;  // "100 Continue" was sent for this request
    bool lingering = false;     // answered and half-closed; dropping what still arrives
};

DeskHttpServer::DeskHttpServer(Handler handler, Refusal refusal, Limits limits)
    : handler_(std::move(handler)), refusal_(std::move(refusal)), limits_(limits) {
    // A non-blocking eventfd that stop and the workers write to, waking the poll in run.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) throw std::runtime_error(std::string("cannot create an event: ") + std::strerror(errno));
}

DeskHttpServer::~DeskHttpServer() {
    stop();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    // Sockets still held in the loop's map, in queued jobs or as returned by workers are closed
    // here, after the workers have been joined.
    for (auto& [fd, connection] : connections_) ::close(fd);
    for (Job& job : jobs_) ::close(job.fd);
    for (auto& [fd, rest] : returned_) ::close(fd);
    if (listening_ >= 0) ::close(listening_);
    ::close(wake_);
}

int DeskHttpServer::bind(const std::string& host, int port) {
    const std::string where = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0)
        throw std::runtime_error("cannot listen on " + where + ": " + ::gai_strerror(resolved));
    int error = 0;
    // Tries each resolved address until one binds and listens; error keeps the latest failure for
    // the message.
    for (addrinfo* address = found; address != nullptr && listening_ < 0; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // Reuse of an address in TIME_WAIT after a restart; never sharing a port with a listener.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, address->ai_addr, address->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            error = errno;
            ::close(fd);
            continue;
        }
        listening_ = fd;
    }
    ::freeaddrinfo(found);
    if (listening_ < 0) {
        if (error == EADDRINUSE)
            throw std::runtime_error("cannot listen on " + where + ": address already in use");
        throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(error));
    }
    setNonBlocking(listening_);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listening_, reinterpret_cast<sockaddr*>(&bound), &length);
    // Reads back the port actually bound, which differs from the one asked for when port 0 lets
    // the system choose.
    if (bound.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void DeskHttpServer::stop() {
    stopping_ = true;
    const std::uint64_t one = 1;
    // The eventfd write wakes poll in run, and notify_all wakes workers waiting for jobs so they
    // see stopping_; the write's result is not checked.
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    jobsReady_.notify_all();
}

bool DeskHttpServer::run() {
    if (listening_ < 0) return false;
    // At least one worker starts, even when the configured count is zero or negative.
    for (int i = 0; i < std::max(limits_.workers, 1); ++i) workers_.emplace_back([this] { work(); });
    bool healthy = true;
    std::vector<pollfd> waiting;
    std::vector<int> expired;
    while (!stopping_) {
        waiting.clear();
        waiting.push_back({wake_, POLLIN, 0});
        waiting.push_back({listening_, POLLIN, 0});
        // The loop wakes at least once a second, even with no deadline due, so that stopping_ is
        // seen.
        auto next = Clock::now() + std::chrono::seconds(1);
        for (const auto& [fd, connection] : connections_) {
            waiting.push_back({fd, POLLIN, 0});
            next = std::min(next, connection->deadline);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        const int ready = ::poll(waiting.data(), waiting.size(),
                                 static_cast<int>(std::max<long long>(wait.count(), 0)) + 1);
        if (ready < 0 && errno != EINTR) {
            healthy = false;
            break;
        }
        if (waiting[0].revents != 0) {
            std::uint64_t count = 0;
            // Reading the counter resets the eventfd so poll stops reporting it; then the
            // keep-alive sockets handed back by workers are taken in.
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
            takeReturned();
        }
        if (waiting[1].revents != 0) accept();
        for (std::size_t i = 2; i < waiting.size(); ++i) {
            // A connection may have left the map earlier in this turn through dispatch or closing,
            // so it is checked before reading.
            if (waiting[i].revents != 0 && connections_.contains(waiting[i].fd)) readFrom(waiting[i].fd);
        }
        const auto now = Clock::now();
        expired.clear();
        for (const auto& [fd, connection] : connections_)
            if (connection->deadline <= now) expired.push_back(fd);
        for (int fd : expired) {
            const Connection& connection = *connections_.at(fd);
            // An idle or lingering connection is simply closed at its deadline. One still in the
            // middle of a request is answered with 408 and then lingers.
            if (connection.idle || connection.lingering) {
                closeConnection(fd);
            } else {
                refuseAndClose(fd, 408);
            }
        }
    }
    // Set again for the case where poll failed. Workers answer any jobs still queued and then
    // return.
    stopping_ = true;
    jobsReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    // Connections in the loop's map are closed here. Sockets handed back by workers after this are
    // closed by the destructor.
    for (auto& [fd, connection] : connections_) ::close(fd);
    connections_.clear();
    return healthy;
}

void DeskHttpServer::accept() {
    for (;;) {
        const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // accept4 makes each socket non-blocking and close-on-exec in the same call.
        if (fd < 0) return;  // none left (or a connection that went away meanwhile)
        // Above the connection limit, a socket is closed at once without an answer.
        if (connections_.size() >= limits_.maxConnections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>(limits_.maxBodyBytes);
        connection->deadline = Clock::now() + limits_.headTimeout;
        connections_[fd] = std::move(connection);
    }
}

void DeskHttpServer::readFrom(int fd) {
    Connection& connection = *connections_.at(fd);
    char buffer[kReadChunk];
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    // No data after all, or an interrupted call: the next poll tries again.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (count <= 0) {
        // The end of the stream before a whole request (or an error): nothing to answer.
        closeConnection(fd);
        return;
    }
    // A lingering connection is read only to drop its bytes.
    if (connection.lingering) return;
    if (connection.idle) {
        connection.idle = false;
        // The first bytes of a new request on a kept-alive socket switch it from the idle timeout
        // to the head timeout.
        connection.deadline = Clock::now() + limits_.headTimeout;
    }
    const auto state = connection.reader.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
    if (state == DeskRequestReader::State::refused)
        return refuseAndClose(fd, connection.reader.refusalStatus());
    if (state == DeskRequestReader::State::complete) return dispatch(fd);
    // Runs once per request, when the head has arrived but the body has not. The body timeout
    // replaces the head timeout, and 100 Continue is sent once if the client asked; that send's
    // result is not checked.
    if (connection.reader.headComplete() && !connection.bodyPhase) {
        connection.bodyPhase = true;
        connection.deadline = Clock::now() + limits_.bodyTimeout;
        if (connection.reader.expectsContinue() && !connection.sentContinue) {
            connection.sentContinue = true;
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            [[maybe_unused]] const ssize_t sent =
                ::send(fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
        }
    }
}

void DeskHttpServer::dispatch(int fd) {
    Connection& connection = *connections_.at(fd);
    // The job takes over the socket: the connection leaves the map, so the loop stops polling it
    // until a worker hands it back.
    Job job{fd, connection.reader.request(), connection.reader.takeRest()};
    connections_.erase(fd);
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    jobsReady_.notify_one();
}

void DeskHttpServer::refuseAndClose(int fd, int status) {
    Connection& connection = *connections_.at(fd);
    // The refusal always says Connection: close, and MSG_DONTWAIT sends only what fits now.
    // Shutting the write side ends the answer for the client, while reads go on dropping its bytes
    // until kLinger passes.
    const std::string text = serialized(refusal_(status), false, true);
    [[maybe_unused]] const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    connection.lingering = true;
    connection.deadline = Clock::now() + kLinger;
}

void DeskHttpServer::closeConnection(int fd) {
    connections_.erase(fd);
    ::close(fd);
}

void DeskHttpServer::takeReturned() {
    std::vector<std::pair<int, std::string>> returned;
    {
        const std::lock_guard lock(mutex_);
        returned.swap(returned_);
    }
    // Each returned socket starts over with a fresh reader in the idle state. Leftover bytes
    // pipelined behind the last request are fed at once, because poll will not report them again.
    for (auto& [fd, rest] : returned) {
        auto connection = std::make_unique<Connection>(limits_.maxBodyBytes);
        connection->idle = true;
        connection->deadline = Clock::now() + limits_.idleTimeout;
        Connection& kept = *connection;
        connections_[fd] = std::move(connection);
        if (rest.empty()) continue;
        // A request sent right behind the previous one.
        kept.idle = false;
        kept.deadline = Clock::now() + limits_.headTimeout;
        const auto state = kept.reader.feed(rest);
        if (state == DeskRequestReader::State::refused) {
            refuseAndClose(fd, kept.reader.refusalStatus());
        } else if (state == DeskRequestReader::State::complete) {
            dispatch(fd);
        }
    }
}

void DeskHttpServer::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Wakes for a job or for stop. Because a worker returns only on an empty queue, queued
            // requests are still answered during shutdown.
            jobsReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        answer(job);
    }
}

void DeskHttpServer::answer(Job& job) {
    DeskHttpResponse response;
    try {
        // Any exception from the handler is answered with the refusal's 500 response.
        response = handler_(job.request);
    } catch (...) {
        response = refusal_(500);
    }
    // While stopping, the answer says Connection: close, so the socket is not handed back.
    const bool keepAlive = job.request.keepAlive && !stopping_;
    const bool written =
        writeAll(job.fd, serialized(response, keepAlive, job.request.method != "HEAD"), limits_.writeTimeout);
    // A failed or timed-out write, or an answer that closes the connection, closes the socket here
    // on the worker thread.
    if (!written || !keepAlive) {
        ::close(job.fd);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        returned_.emplace_back(job.fd, std::move(job.rest));
    }
    const std::uint64_t one = 1;
    // Wakes the loop so that takeReturned picks up the socket.
    [[maybe_unused]] const ssize_t signalled = ::write(wake_, &one, sizeof one);
}

}  // namespace lumaquill::desk
