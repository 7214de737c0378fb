// The feedback client against small loopback servers that misbehave in ways the desk never does.
#include <QDateTime>

#include "support/LoopbackServer.h"
#include "support/SupportFeedbackClient.h"
#include "support/SupportTestSupport.h"

namespace lumaquill {
namespace {

using namespace std::chrono_literals;

// Thread of two messages, the second carrying a badge; it is the first, good answer in the
// fetch-fault test and every GET answer in the merge test.
const char* const kThread =
    R"({"messages":[{"id":"m1","sender":"user","body":"Hi"},{"id":"m2","sender":"tesk","body":"Hello","badge":"Founder"}]})";

// Each test gets the shared Qt application, a preferences sandbox in a temporary folder, and a
// loopback server whose handlers the test registers before calling start.
class SupportClientFaultsTest : public ::testing::Test {
protected:
    // The application must exist before any client is made, since runUntil pumps its event loop to
    // deliver replies.
    void SetUp() override { test::ensureCoreApplication(); }

    // Fetches with `client` and waits.
    static void refresh(SupportFeedbackClient& client) {
        bool finished = false;
        // The callback only flips a local flag; runUntil pumps events until it does, for at most
        // ten seconds. A failed ASSERT here returns from this helper alone, so the calling test
        // carries on.
        client.refreshThread([&] { finished = true; });
        ASSERT_TRUE(test::runUntil([&] { return finished; }));
    }

    // Returns the flag the send callback reported, or an empty optional when runUntil gives up
    // first, so comparing with false or true also catches a send that never finishes.
    static std::optional<bool> send(SupportFeedbackClient& client,
                                    const QString& body = QStringLiteral("Hello")) {
        std::optional<bool> result;
        client.sendMessage(SupportTopic::bug, body, std::nullopt, true,
                           [&](bool accepted) { result = accepted; });
        test::runUntil([&] { return result.has_value(); });
        return result;
    }

    // Keeps the user's preferences in a temporary folder while each test runs.
    test::PreferencesSandbox preferences;
    test::LoopbackServer server;
};

TEST_F(SupportClientFaultsTest, FailedFetchesKeepTheOldListAndSayWhy) {
    // First answer: a thread of two messages; every later one: the fault of the case.
    std::atomic<int> fetches{0};
    std::string faultBody;
    // Read by the handler on every fault answer; the loop sets it and faultBody before each
    // refresh, so the next GET returns that case.
    int faultStatus = 500;
    server.server.Get(R"(/v1/feedback/threads/.*)",
                      [&](const httplib::Request&, httplib::Response& response) {
                          // The post-increment lets only the very first request get the good
                          // thread; returning set_content's void result ends the handler there.
                          if (fetches++ == 0) return response.set_content(kThread, "application/json");
                          response.status = faultStatus;
                          response.set_content(faultBody, "application/json");
                      });
    server.start();
    test::SupportURLOverride url(server.baseURL());
    SupportFeedbackClient client;
    refresh(client);
    ASSERT_EQ(client.messages().size(), 2u);
    // Copy of the good list, which every fault case must leave unchanged.
    const auto known = client.messages();

    // Non-2xx answers give a text naming the status; 200 answers that are not JSON, lack a sender,
    // carry escalated as a string, or lack the messages member all give offlineText.
    const struct {
        const char* name;
        int status;
        std::string body;
        QString error;
    } cases[] = {
        {"server error", 500, R"({"error":"boom"})", QStringLiteral("Could not load replies (HTTP 500).")},
        {"unauthorised", 401, "", QStringLiteral("Could not load replies (HTTP 401).")},
        {"garbage with 200", 200, "<html>not json</html>", SupportFeedbackClient::offlineText},
        {"a message without sender", 200, R"({"messages":[{"id":"x","body":"no sender"}]})",
         SupportFeedbackClient::offlineText},
        {"escalated of the wrong type", 200,
         R"({"messages":[{"id":"x","sender":"s","body":"b","escalated":"yes"}]})",
         SupportFeedbackClient::offlineText},
        {"no messages member", 200, R"({"thread":[]})", SupportFeedbackClient::offlineText},
    };
    for (const auto& c : cases) {
        faultStatus = c.status;
        faultBody = c.body;
        refresh(client);
        EXPECT_EQ(client.errorMessage(), c.error) << c.name;
        EXPECT_EQ(client.messages(), known) << c.name;
        EXPECT_FALSE(client.isLoading());
    }
}

// Unknown members, a null badge, missing or null escalated and unreadable dates must not fail the
// fetch; an unreadable createdAt is replaced by a time within the refresh.
TEST_F(SupportClientFaultsTest, RepliesAreReadLeniently) {
    server.server.Get(R"(/v1/feedback/threads/.*)",
                      [](const httplib::Request& request, httplib::Response& response) {
                          // The request carries the app id as its only query item and asks for JSON.
                          if (request.params.size() != 1 || request.get_param_value("appId") != "pelliwick" ||
                              request.get_header_value("Accept") != "application/json") {
                              // Any mismatch in query or Accept header answers 400, which surfaces
                              // as a failed fetch whose text the assertion at 106 prints.
                              response.status = 400;
                              return;
                          }
                          // Message a is 10:20:30.250 at +02:00, so it reads as 08:20:30.250 UTC;
                          // b has an unparsable date string and c a number where a date belongs.
                          response.set_content(R"({"messages":[
            {"id":"a","sender":"tesk","body":"b","badge":null,"createdAt":"2024-03-01T10:20:30.250+02:00","extra":1},
            {"id":"b","sender":"s","body":"b","escalated":true,"createdAt":"not a date"},
            {"id":"c","sender":"s","body":"b","escalated":null,"createdAt":17}]})",
                                               "application/json");
                      });
    server.start();
    test::SupportURLOverride url(server.baseURL());
    SupportFeedbackClient client;
    // before and after bracket the refresh, so the fallback dates of messages b and c must fall
    // between them.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    refresh(client);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(client.messages().size(), 3u)
        << (client.errorMessage() ? client.errorMessage()->toStdString() : "");
    const auto& m = client.messages();
    EXPECT_FALSE(m[0].badge);
    EXPECT_FALSE(m[0].escalated);
    EXPECT_EQ(m[0].createdAt, QDateTime(QDate(2024, 3, 1), QTime(8, 20, 30, 250), Qt::UTC));
    EXPECT_TRUE(m[1].escalated);
    EXPECT_FALSE(m[2].escalated);
    for (const auto* unreadable : {&m[1], &m[2]}) {
        EXPECT_GE(unreadable->createdAt, before);
        EXPECT_LE(unreadable->createdAt, after);
    }
}

// The handler answers 415 unless the client posts JSON; each case uses a fresh client so no error
// text or list carries over.
TEST_F(SupportClientFaultsTest, FailedPostsReturnFalseAndSayWhy) {
    int status = 503;
    std::string body;
    server.server.Post("/v1/feedback/messages",
                       [&](const httplib::Request& request, httplib::Response& response) {
                           if (request.get_header_value("Content-Type") != "application/json") {
                               response.status = 415;
                               return;
                           }
                           response.status = status;
                           response.set_content(body, "application/json");
                       });
    server.start();
    test::SupportURLOverride url(server.baseURL());

    // Only a prefix is compared, since the text may go on with more detail; the last case shows
    // the reader names the first message as message 1.
    const struct {
        const char* name;
        int status;
        std::string body;
        QString errorStart;
    } cases[] = {
        {"service unavailable", 503, "", QStringLiteral("Send failed (HTTP 503). Try again in a moment.")},
        {"not found", 404, "{}", QStringLiteral("Send failed (HTTP 404). Try again in a moment.")},
        {"garbage with 201", 201, "not json",
         QStringLiteral("Unable to send message: The reply could not be read")},
        {"a message without sender", 200, R"({"messages":[{"id":"x","body":"b"}]})",
         QStringLiteral("Unable to send message: The reply could not be read: message 1 has no \"sender\".")},
    };
    for (const auto& c : cases) {
        status = c.status;
        body = c.body;
        SupportFeedbackClient client;
        EXPECT_EQ(send(client), false) << c.name;
        ASSERT_TRUE(client.errorMessage()) << c.name;
        EXPECT_TRUE(client.errorMessage()->startsWith(c.errorStart))
            << c.name << ": " << client.errorMessage()->toStdString();
        // This fresh client never fetched, so a rejected post must leave its list empty.
        EXPECT_TRUE(client.messages().empty());
        EXPECT_FALSE(client.isSending());
    }
}

// The GET counter tells whether an accepted post led to a refetch.
TEST_F(SupportClientFaultsTest, AcceptedPostsMergeByIdOrFetchWhenTheReplyIsEmpty) {
    std::string postReply;
    std::atomic<int> fetches{0};
    server.server.Get(R"(/v1/feedback/threads/.*)",
                      [&](const httplib::Request&, httplib::Response& response) {
                          ++fetches;
                          response.set_content(kThread, "application/json");
                      });
    server.server.Post("/v1/feedback/messages", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 201;
        response.set_content(postReply, "application/json");
    });
    server.start();
    test::SupportURLOverride url(server.baseURL());
    SupportFeedbackClient client;
    refresh(client);
    ASSERT_EQ(fetches, 1);

    // A (known) and B, B again: the old list followed by B once.
    postReply =
        R"({"messages":[{"id":"m2","sender":"tesk","body":"changed"},{"id":"B","sender":"user","body":"new"},
                    {"id":"B","sender":"user","body":"dup"}]})";
    // The reply names m2 again with a new body and B twice; the list becomes m1, m2 with its old
    // body, then B once with the first body seen, and no fetch happens.
    EXPECT_EQ(send(client), true);
    ASSERT_EQ(client.messages().size(), 3u);
    EXPECT_EQ(client.messages()[1].body, QStringLiteral("Hello"));
    EXPECT_EQ(client.messages()[2].body, QStringLiteral("new"));
    EXPECT_EQ(fetches, 1);

    // An empty reply: the thread is fetched again (replacing the list) before the post reports true.
    postReply = R"({"messages":[]})";
    // Set when loading turns on while a send is still in flight, showing the refetch runs before
    // the send reports.
    bool loadingWhileSending = false;
    // The client is also the connection's context object, so the connection goes away with the
    // client.
    QObject::connect(&client, &SupportFeedbackClient::isLoadingChanged, &client,
                     [&] { loadingWhileSending |= client.isLoading() && client.isSending(); });
    EXPECT_EQ(send(client), true);
    EXPECT_EQ(fetches, 2);
    EXPECT_TRUE(loadingWhileSending);
    // The refetched thread replaces the list, so B is gone and the two thread messages remain.
    EXPECT_EQ(client.messages().size(), 2u);
}

// A server that never answers must hit the timeout and a refused port must fail promptly; both
// show offlineText for a fetch but different post errors.
TEST_F(SupportClientFaultsTest, ASilentServerTimesOutAndARefusedConnectionFailsAtOnce) {
    test::SilentServer silent;
    const QString refused = test::refusedBaseURL();
    const struct {
        const char* name;
        QString url;
        QString postError;
    } cases[] = {
        {"never answers", silent.baseURL(), QStringLiteral("Unable to send message: The request timed out.")},
        {"connection refused", refused, QStringLiteral("Unable to send message: Connection refused")},
    };
    for (const auto& c : cases) {
        test::SupportURLOverride url(c.url);
        SupportFeedbackClient client;
        // Short timeouts keep the silent case fast; the 4000 ms bound at 225 covers the fetch and
        // the post together.
        client.setTimeouts(400ms, 400ms);
        QElapsedTimer timer;
        timer.start();
        bool finished = false;
        client.refreshThread([&] { finished = true; });
        // Five seconds leaves room above the 400 ms timeouts without waiting runUntil's default
        // ten.
        ASSERT_TRUE(test::runUntil([&] { return finished; }, 5000)) << c.name;
        EXPECT_EQ(client.errorMessage(), SupportFeedbackClient::offlineText) << c.name;
        EXPECT_FALSE(client.isLoading());

        EXPECT_EQ(send(client), false) << c.name;
        EXPECT_EQ(client.errorMessage(), c.postError) << c.name;
        EXPECT_LT(timer.elapsed(), 4000) << c.name;
    }
}

}  // namespace
}  // namespace lumaquill
