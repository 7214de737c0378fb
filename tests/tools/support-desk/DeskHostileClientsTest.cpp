// The desk against hostile clients and start-ups, as a child process on a real socket: raw bytes in,
// the exact status, headers and body out, and what the database keeps.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/support-desk/SupportDeskProcess.h"

namespace lumaquill {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The one thread every request in this file names.
const std::string kThread = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The desk receives this token through LUMAQUILL_DESK_TOKEN, and the reply request presents it as
// a Bearer token.
const char* const kToken = "desk-token-9c1e4b7a";

// One TCP connection to the desk.
class RawClient {
public:
    // Connects to loopback on the given port at once. A failed connect is only recorded, so
    // callers check connected(). SOCK_CLOEXEC keeps the socket out of child processes such as the
    // desk.
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Closes the descriptor even when the connection failed.
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // Loops because send may take only part of the bytes. MSG_NOSIGNAL makes sending to a closed
    // peer return an error instead of raising SIGPIPE, which would end the test process.
    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }
    // Shutting down only the write side signals end of input, while the desk can still answer on
    // the read side.
    void halfClose() { ::shutdown(fd_, SHUT_WR); }
    // Everything the desk sends until it closes or `timeout` passes.
    std::string receive(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::string text;
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            // The time left is recomputed on each pass, so the whole receive never runs past the
            // timeout.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[65536];
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            // A closed connection or a read error ends the reading, and the text so far is
            // returned.
            if (count <= 0) break;
            text.append(buffer, static_cast<std::size_t>(count));
            // Stopping at the first whole answer keeps a kept-alive connection from waiting out
            // the timeout.
            if (answerComplete(text)) break;
        }
        return text;
    }

private:
    // Whether the text holds a whole answer (head and Content-Length bytes of body).
    static bool answerComplete(const std::string& text) {
        // For example, a head ending at index 100 with "Content-Length: 30" is complete once 134
        // bytes have arrived. A head without the header returns false, so reading goes on until
        // the desk closes or time runs out.
        const std::size_t headEnd = text.find("\r\n\r\n");
        if (headEnd == std::string::npos) return false;
        const std::size_t at = text.find("Content-Length: ");
        // A match after the head would be text inside the body, so it is ignored.
        if (at == std::string::npos || at > headEnd) return false;
        // stoul stops at the "\r" after the digits.
        const std::size_t length = std::stoul(text.substr(at + 16));
        return text.size() >= headEnd + 4 + length;
    }

    int fd_ = -1;
    bool connected_ = false;
};

// The status line, the named header's value ("" when absent) and the body of one answer.
struct Answer {
    std::string statusLine;
    std::string header;
    std::string body;
};

// Text without a status line and a blank line gives an empty Answer. The header is looked up only
// in the head, by a case-sensitive "Name: " search, taking the first match; an empty name skips
// the lookup.
Answer parseAnswer(const std::string& text, const std::string& headerName) {
    Answer answer;
    const std::size_t lineEnd = text.find("\r\n");
    const std::size_t headEnd = text.find("\r\n\r\n");
    if (lineEnd == std::string::npos || headEnd == std::string::npos) return answer;
    answer.statusLine = text.substr(0, lineEnd);
    const std::string head = text.substr(lineEnd + 2, headEnd - lineEnd - 2);
    const std::string key = headerName + ": ";
    if (const std::size_t at = head.find(key); !headerName.empty() && at != std::string::npos) {
        const std::size_t end = head.find("\r\n", at);
        // For example, the head "Allow: POST\r\nContent-Length: 30" with the name "Allow" gives
        // "POST"; a header on the last line runs to the end of the head.
        answer.header = head.substr(at + key.size(),
                                    end == std::string::npos ? std::string::npos : end - at - key.size());
    }
    // The body is everything after the blank line, whatever the Content-Length says.
    answer.body = text.substr(headEnd + 4);
    return answer;
}

// A full user message for the fixed thread, with the given body text.
std::string submission(const std::string& body) {
    const Json diagnostics{{"appVersion", "0.1.0"}, {"buildNumber", "7"}, {"osVersion", "Linux 6.1.0"},
                           {"deviceModel", "PC"},   {"locale", "en_US"},  {"isPro", true}};
    return Json{{"threadId", kThread}, {"appId", "pelliwick"},      {"topic", "question"},
                {"body", body},        {"appVersion", "0.1.0"},     {"osVersion", "Linux 6.1.0"},
                {"isPro", true},       {"diagnostics", diagnostics}}
        .dump();
}

// Content-Length is the body's byte count. Each line in extraHeaders must end in "\r\n", because
// the blank line follows it directly.
std::string postRequest(const std::string& path, const std::string& body,
                        const std::string& extraHeaders = "", const std::string& type = "application/json") {
    return "POST " + path + " HTTP/1.1\r\nHost: desk\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

class DeskHostileClients : public ::testing::Test {
protected:
    // Each test gets its own database in a fresh folder and a desk started with four workers; the
    // slow-client test sets 70 stalled clients against that count.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMAQUILL_DESK_TOKEN"), QString::fromLatin1(kToken));
        desk = std::make_unique<test::SupportDeskProcess>(dir.filePath(QStringLiteral("desk.sqlite")),
                                                          QStringList{"--workers", "4"}, environment);
        ASSERT_TRUE(desk->start());
    }

    // A new connection for each request; the client closes when this returns.
    std::string exchange(const std::string& request, bool halfClose = false) {
        RawClient client(desk->port());
        EXPECT_TRUE(client.connected());
        client.send(request);
        if (halfClose) client.halfClose();
        return client.receive();
    }

    // The messages of the thread, as the desk answers them; null when it has none.
    Json stored() {
        // An empty header name, since only the status and the body are needed.
        const Answer answer = parseAnswer(exchange("GET /v1/feedback/threads/" + kThread +
                                                   "?appId=pelliwick HTTP/1.1\r\nConnection: close\r\n\r\n"),
                                          "");
        // Any status other than 200 gives null, which then fails the callers' array and size
        // checks.
        if (answer.statusLine != "HTTP/1.1 200 OK") return nullptr;
        return Json::parse(answer.body)["messages"];
    }

    QTemporaryDir dir;
    std::unique_ptr<test::SupportDeskProcess> desk;
};

TEST_F(DeskHostileClients, EachRequestGetsItsExactAnswer) {
    const std::string threadPath = "/v1/feedback/threads/" + kThread;
    std::string manyHeaders;
    // 101 filler header lines, enough for the desk to answer 431.
    for (int i = 0; i < 101; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": x\r\n";
    // A single header line holding 40 KiB.
    const std::string bigHeader = "X-Big: " + std::string(40 * 1024, 'a') + "\r\n";
    // A 9000-byte body with a form content type; the check after the table expects exactly these
    // 9000 characters stored as the reply.
    const std::string formBody = "{\"body\":\"" + std::string(9000, 'f') + "\"}";
    // The reply request must carry the desk's token as a Bearer header.
    const std::string bearer = std::string("Authorization: Bearer ") + kToken + "\r\n";
    const struct {
        const char* name;
        std::string request;
        bool halfClose;
        const char* statusLine;
        const char* headerName;
        const char* headerValue;
        const char* body;  // exact, or nullptr for any
    } cases[] = {
        {"wrong method on the messages path", "DELETE /v1/feedback/messages HTTP/1.1\r\n\r\n", false,
         "HTTP/1.1 405 Method Not Allowed", "Allow", "POST", R"({"error":"method not allowed"})"},
        {"wrong method on a thread", "PUT " + threadPath + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false,
         "HTTP/1.1 405 Method Not Allowed", "Allow", "GET, HEAD", R"({"error":"method not allowed"})"},
        {"wrong method on the replies", "GET " + threadPath + "/replies HTTP/1.1\r\n\r\n", false,
         "HTTP/1.1 405 Method Not Allowed", "Allow", "POST", R"({"error":"method not allowed"})"},
        {"unknown path", "GET /v1/other HTTP/1.1\r\n\r\n", false, "HTTP/1.1 404 Not Found", "", "",
         R"({"error":"not found"})"},
        {"101 header lines", "GET " + threadPath + "?appId=pelliwick HTTP/1.1\r\n" + manyHeaders + "\r\n",
         false, "HTTP/1.1 431 Request Header Fields Too Large", "Connection", "close",
         R"({"error":"the request's header fields are too many or too large"})"},
        {"a 40 KiB header", "GET " + threadPath + "?appId=pelliwick HTTP/1.1\r\n" + bigHeader + "\r\n", false,
         "HTTP/1.1 431 Request Header Fields Too Large", "Connection", "close",
         R"({"error":"the request's header fields are too many or too large"})"},
        {"a body without a length",
         "POST /v1/feedback/messages HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         false, "HTTP/1.1 411 Length Required", "", "", R"({"error":"a body needs a Content-Length"})"},
        {"a body over 64 KiB", postRequest("/v1/feedback/messages", std::string(70000, 'x')), false,
         "HTTP/1.1 413 Payload Too Large", "", "", R"({"error":"the body is larger than 64 KiB"})"},
        {"a request line over 8 KiB", "GET /" + std::string(9000, 'p') + " HTTP/1.1\r\n\r\n", false,
         "HTTP/1.1 414 URI Too Long", "", "", R"({"error":"the request line is too long"})"},
        {"half-closed after the request", "GET " + threadPath + "?appId=pelliwick HTTP/1.1\r\n\r\n", true,
         "HTTP/1.1 404 Not Found", "", "", R"({"error":"no such thread"})"},
        {"the user's message, half-closed", postRequest("/v1/feedback/messages", submission("first")), true,
         "HTTP/1.1 201 Created", "Content-Type", "application/json; charset=utf-8", nullptr},
        {"a founder's reply of 9 KB as a form (curl -d)",
         postRequest(threadPath + "/replies", formBody, bearer, "application/x-www-form-urlencoded"), true,
         "HTTP/1.1 201 Created", "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = parseAnswer(exchange(c.request, c.halfClose), c.headerName);
        EXPECT_EQ(answer.statusLine, c.statusLine);
        // A non-empty header name means the header's value is checked too.
        if (*c.headerName) {
            EXPECT_EQ(answer.header, c.headerValue);
        }
        if (c.body) {
            EXPECT_EQ(answer.body, c.body);
        }
    }
    // Only the two accepted posts are kept.
    const Json messages = stored();
    ASSERT_TRUE(messages.is_array());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["body"], "first");
    EXPECT_EQ(messages[1]["body"], std::string(9000, 'f'));
}

// Clients that send a header byte now and then hold no worker: with 4 workers and 70 such clients,
// another client's post is answered at once; each slow client gets 408 when its time is up.
TEST_F(DeskHostileClients, SlowClientsDoNotStarveOthersAndTimeOut) {
    // Each slow client sends a request line and a header name with no end of head, so its request
    // stays unfinished.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 70; ++i) {
        slow.push_back(std::make_unique<RawClient>(desk->port()));
        ASSERT_TRUE(slow.back()->connected());
        slow.back()->send("GET /v1/feedback/threads/" + kThread + "?appId=pelliwick HTTP/1.1\r\nX-Slow: ");
    }
    const auto started = Clock::now();
    // The post must succeed within 5 s while all 70 clients hold their connections open.
    const Answer posted = parseAnswer(
        exchange(postRequest("/v1/feedback/messages", submission("through"), "Connection: close\r\n")), "");
    EXPECT_EQ(posted.statusLine, "HTTP/1.1 201 Created");
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    // One more byte from each slow client still leaves the head unfinished.
    for (auto& client : slow) client->send("a");

    // Waits up to 30 s for the 408 on the first slow client.
    const Answer timedOut = parseAnswer(slow.front()->receive(std::chrono::seconds(30)), "Connection");
    EXPECT_EQ(timedOut.statusLine, "HTTP/1.1 408 Request Timeout");
    EXPECT_EQ(timedOut.header, "close");
    EXPECT_EQ(timedOut.body, R"({"error":"the request did not arrive in time"})");
    // Only the "through" post is stored; the slow clients stored nothing.
    ASSERT_EQ(stored().size(), 1u);
}

// Start-up: the command line, the token file and the listening address.
TEST(DeskStartUp, RefusesWhatItCannotUseAndSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string base = dir.path().toStdString();
    const std::string fifo = base + "/token.fifo";
    // A FIFO, which the desk must refuse as not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    QFile big(dir.filePath("big-token"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 5000 bytes, over the 4096-byte limit the expected message names.
    big.write(QByteArray(5000, 't'));
    big.close();

    // The first desk's port is the one the last case asks for again.
    test::SupportDeskProcess first(dir.filePath("first.sqlite"));
    ASSERT_TRUE(first.start());
    const QString taken = QStringLiteral("127.0.0.1:%1").arg(first.port());
    const QString db = dir.filePath("second.sqlite");

    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {"help",
         {"--help"},
         0,
         "usage: lumaquill-support-desk --db FILE [--listen HOST:PORT] [--allow-remote] [--token-file FILE] "
         "[--app-id ID]... [--workers N]\nAnswers the studio's support sheet from one SQLite file (see the "
         "README beside the program's sources).\n",
         ""},
        {"a FIFO as the token file",
         {"--db", db, "--listen", "127.0.0.1:0", "--token-file", QString::fromStdString(fifo)},
         1,
         "",
         "lumaquill-support-desk: cannot read the token file " + fifo + ": not a regular file\n"},
        {"/dev/zero as the token file",
         {"--db", db, "--listen", "127.0.0.1:0", "--token-file", "/dev/zero"},
         1,
         "",
         "lumaquill-support-desk: cannot read the token file /dev/zero: not a regular file\n"},
        {"a token file over 4 KiB",
         {"--db", db, "--listen", "127.0.0.1:0", "--token-file", dir.filePath("big-token")},
         1,
         "",
         "lumaquill-support-desk: cannot read the token file " + base +
             "/big-token: larger than 4096 bytes\n"},
        {"a port another desk listens on",
         {"--db", db, "--listen", taken},
         1,
         "",
         "lumaquill-support-desk: cannot listen on " + taken.toStdString() + ": address already in use\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        // The desk program's path comes from the LUMAQUILL_SUPPORT_DESK macro.
        process.start(QStringLiteral(LUMAQUILL_SUPPORT_DESK), c.arguments);
        // Each case must exit on its own within 10 s.
        ASSERT_TRUE(process.waitForFinished(10000));
        // NormalExit means the process exited rather than crashed, so exitCode is meaningful.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode);
        EXPECT_EQ(process.readAllStandardOutput().toStdString(), c.out);
        EXPECT_EQ(process.readAllStandardError().toStdString(), c.err);
    }
    // The first desk still serves alone.
    RawClient client(first.port());
    ASSERT_TRUE(client.connected());
    client.send("GET /v1/feedback/threads/" + kThread +
                "?appId=pelliwick HTTP/1.1\r\nConnection: close\r\n\r\n");
    // 404, because the first desk's database has no such thread.
    EXPECT_EQ(parseAnswer(client.receive(), "").statusLine, "HTTP/1.1 404 Not Found");
}

}  // namespace
}  // namespace lumaquill
