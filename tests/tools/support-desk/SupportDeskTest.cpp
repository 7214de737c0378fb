/*
 * End-to-end tests that run the real desk executable through SupportDeskProcess on a loopback
 * port, with a database in a fresh temporary directory and the token passed in
 * LUMAQUILL_DESK_TOKEN. They talk to it over HTTP with httplib and JSON. Public posts go to
 * /v1/feedback/messages, replies guarded by the token go to /v1/feedback/threads/<id>/replies, and
 * threads are read back with a GET that must carry appId. The tests cover storage and the answer
 * to a post, input validation, token checks, exact text round trips, concurrent posts and
 * persistence across a restart. The last test runs the executable directly with bad command lines.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tools/support-desk/SupportDeskProcess.h"

namespace lumaquill {
namespace {

using Json = nlohmann::json;

// Already canonical and lower-case, so the thread returned by the desk can be compared with it
// directly.
const std::string kThread = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Reaches the desk only through the environment, never as an argument.
const char* const kToken = "desk-token-9c1e4b7a";

// Builds a complete, valid submission. The validation test removes or replaces one key at a time,
// so each refusal has a single cause.
Json submission(const std::string& body, const std::string& thread = kThread) {
    const Json diagnostics{{"appVersion", "0.1.0"}, {"buildNumber", "7"}, {"osVersion", "Linux 6.1.0"},
                           {"deviceModel", "PC"},   {"locale", "en_US"},  {"isPro", true}};
    return Json{{"threadId", thread}, {"appId", "pelliwick"},      {"topic", "question"},
                {"body", body},       {"appVersion", "0.1.0"},     {"osVersion", "Linux 6.1.0"},
                {"isPro", true},      {"diagnostics", diagnostics}};
}

// Each test gets its own temporary directory and desk process, so no stored thread carries over
// from one test to the next.
class SupportDeskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Asserting here stops the test before any request if the desk never printed its listening
        // line.
        ASSERT_TRUE(startDesk());
    }

    // Also used to restart the desk. It reuses the same database path, and replacing the pointer
    // destroys the old process object, whose destructor stops it if it is still running.
    bool startDesk() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMAQUILL_DESK_TOKEN"), QString::fromLatin1(kToken));
        desk = std::make_unique<test::SupportDeskProcess>(dir.filePath(QStringLiteral("desk.sqlite")),
                                                          QStringList{}, environment);
        return desk->start();
    }

    // A new client is made for each call, pointed at the port the desk reported; the timeouts are
    // in seconds.
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", desk->port());
        c.set_connection_timeout(5);
        c.set_read_timeout(10);
        return c;
    }

    httplib::Result post(const Json& body) {
        return client().Post("/v1/feedback/messages", body.dump(), "application/json");
    }

    httplib::Result reply(const std::string& thread, const Json& body, const std::string& token = kToken) {
        httplib::Headers headers;
        // An empty token sends no Authorization header at all, which covers the missing-header
        // case.
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        return client().Post(("/v1/feedback/threads/" + thread + "/replies").c_str(), headers, body.dump(),
                             "application/json");
    }

    // The stored thread; null when the desk does not answer 200.
    Json thread(const std::string& id = kThread) {
        auto result = client().Get(("/v1/feedback/threads/" + id + "?appId=pelliwick").c_str());
        if (!result || result->status != 200) return nullptr;
        // Only the messages array is returned, so callers compare message lists directly.
        return Json::parse(result->body)["messages"];
    }

    QTemporaryDir dir;
    std::unique_ptr<test::SupportDeskProcess> desk;
};

TEST_F(SupportDeskTest, PostsAreStoredAndAnsweredWithTheRepliesSinceTheUsersLastMessage) {
    // Before any post the thread does not exist yet.
    EXPECT_EQ(client().Get(("/v1/feedback/threads/" + kThread + "?appId=pelliwick").c_str())->status, 404);

    auto first = post(submission("First question"));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 201);
    const Json answered = Json::parse(first->body)["messages"];
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0]["sender"], "user");
    EXPECT_EQ(answered[0]["body"], "First question");
    // A user message has a null badge and is not escalated unless the desk sets otherwise.
    EXPECT_TRUE(answered[0]["badge"].is_null());
    EXPECT_EQ(answered[0]["escalated"], false);

    auto founder = reply(kThread, Json{{"body", "On it."}, {"badge", "Founder"}, {"escalated", true}});
    ASSERT_TRUE(founder);
    ASSERT_EQ(founder->status, 201);
    // The reply's answer holds the stored reply first, and it must come back unchanged in later
    // answers.
    const Json stored = Json::parse(founder->body)["messages"][0];
    EXPECT_EQ(stored["sender"], "tesk");
    EXPECT_EQ(stored["badge"], "Founder");
    EXPECT_EQ(stored["escalated"], true);

    // The second post brings the reply the studio may not have seen yet, then the new message.
    const Json second = Json::parse(post(submission("Thanks!"))->body)["messages"];
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0], stored);
    EXPECT_EQ(second[1]["body"], "Thanks!");
    // No reply has arrived since "Thanks!", so this answer holds only the new message.
    EXPECT_EQ(Json::parse(post(submission("One more"))->body)["messages"].size(), 1u);

    const Json all = thread();
    // Four messages in order: the first question, the reply, "Thanks!" and "One more".
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], answered[0]);
    EXPECT_EQ(all[1], stored);
}

TEST_F(SupportDeskTest, BadInputIsRefusedWithAClearStatusAndChangesNothing) {
    ASSERT_EQ(post(submission("kept"))->status, 201);
    // This snapshot is compared at the end, to show that no refused request stored anything.
    const Json before = thread();

    const auto without = [](const char* key) {
        Json body = submission("x");
        body.erase(key);
        return body.dump();
    };
    const auto with = [](const char* key, Json value) {
        Json body = submission("x");
        body[key] = std::move(value);
        return body.dump();
    };
    Json noLocale = submission("x");
    noLocale["diagnostics"].erase("locale");
    std::string invalidUtf8 = with("body", "ok");
    // The bytes are swapped in after dump because nlohmann::json refuses to serialise invalid
    // UTF-8.
    invalidUtf8.replace(invalidUtf8.find("\"ok\""), 4, "\"\xC3\x28\"");
    // About 70 KiB of body goes past the 64 KiB limit, which is answered with 413 rather than 400.
    const std::string tooLarge = submission(std::string(70 * 1024, 'a')).dump();

    const struct {
        const char* name;
        std::string body;
        int status;
    } posts[] = {
        {"malformed JSON", "{\"threadId\": ", 400},
        {"not an object", "[1, 2]", 400},
        {"invalid UTF-8", invalidUtf8, 400},
        {"missing body", without("body"), 400},
        {"missing threadId", without("threadId"), 400},
        {"missing diagnostics", without("diagnostics"), 400},
        {"missing diagnostics locale", noLocale.dump(), 400},
        {"isPro of the wrong type", with("isPro", "yes"), 400},
        {"body of the wrong type", with("body", 12), 400},
        {"replyEmail null", with("replyEmail", nullptr), 400},
        {"unknown topic", with("topic", "rant"), 400},
        {"unknown appId", with("appId", "someone-else"), 400},
        {"thread id not a UUID", with("threadId", "not-a-uuid"), 400},
        {"blank body", with("body", " \n\t\u3000"), 400},
        {"body over 64 KiB", tooLarge, 413},
    };
    for (const auto& c : posts) {
        auto result = client().Post("/v1/feedback/messages", c.body, "application/json");
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        // Parsing without exceptions turns a non-JSON error body into a failed expectation instead
        // of a thrown error.
        const Json error = Json::parse(result->body, nullptr, false);
        EXPECT_TRUE(error.is_object() && error["error"].is_string()) << c.name << ": " << result->body;
    }

    const struct {
        const char* name;
        std::string path;
        int status;
    } gets[] = {
        {"thread id not a UUID", "/v1/feedback/threads/not-a-uuid?appId=pelliwick", 400},
        {"unknown appId", "/v1/feedback/threads/" + kThread + "?appId=someone-else", 400},
        {"no appId", "/v1/feedback/threads/" + kThread, 400},
        {"unknown thread", "/v1/feedback/threads/11111111-2222-4333-8444-555555555555?appId=pelliwick", 404},
    };
    for (const auto& c : gets) {
        auto result = client().Get(c.path.c_str());
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
    }

    // A reply with a blank body is 400, a reply that tries to set sender is 400, and a reply to an
    // unknown thread is 404.
    EXPECT_EQ(reply(kThread, Json{{"body", " "}})->status, 400);
    EXPECT_EQ(reply(kThread, Json{{"body", "hi"}, {"sender", "user"}})->status, 400);
    EXPECT_EQ(reply("11111111-2222-4333-8444-555555555555", Json{{"body", "hi"}})->status, 404);
    EXPECT_EQ(thread(), before);
}

TEST_F(SupportDeskTest, RepliesNeedTheFoundersTokenWhichIsNeverPrinted) {
    ASSERT_EQ(post(submission("hello"))->status, 201);
    // The tokens tried are: none (no header), a wrong one, the token with an extra character, and
    // the token missing its first character.
    for (const std::string& token :
         {std::string(), std::string("wrong"), std::string(kToken) + "x", std::string(kToken).substr(1)}) {
        auto result = reply(kThread, Json{{"body", "sneaky"}}, token);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401) << token;
        EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Bearer");
    }
    // Checked before anything else: a bad token learns nothing about threads.
    EXPECT_EQ(reply("not-a-uuid", Json{{"body", "x"}}, "wrong")->status, 401);
    // The refused replies left only the user's own message.
    EXPECT_EQ(thread().size(), 1u);
    // The output gathers both streams of the desk so far.
    EXPECT_FALSE(desk->output().contains(QString::fromLatin1(kToken)));

    // A desk started without a token refuses every reply.
    desk->stop();
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    // Restarts on the same database with the variable removed, so the token that worked before
    // must now fail.
    bare.remove(QStringLiteral("LUMAQUILL_DESK_TOKEN"));
    desk = std::make_unique<test::SupportDeskProcess>(dir.filePath(QStringLiteral("desk.sqlite")),
                                                      QStringList{}, bare);
    ASSERT_TRUE(desk->start());
    EXPECT_EQ(reply(kThread, Json{{"body", "x"}})->status, 401);
    EXPECT_EQ(reply(kThread, Json{{"body", "x"}}, "")->status, 401);
}

TEST_F(SupportDeskTest, EveryTextIsStoredExactly) {
    std::string longText;
    // Ten thousand characters cycling through an emoji, a CJK character and an accented letter
    // (3334, 3333 and 3333 of each), about 30 KB, so the body stays under the 64 KiB limit.
    for (int i = 0; i < 10000; ++i) longText += (i % 3 == 0) ? "😀" : (i % 3 == 1 ? "漢" : "é");
    const std::string texts[] = {
        "plain ASCII",
        "emoji 👩‍💻🏳️‍🌈 and flags 🇯🇵",
        "CJK 日本語のテキスト 한국어 中文",
        "quotes \" and \\ backslashes, 'single', <tags> & ampersands",
        "line\nbreaks\r\nand\ttabs inside",
        std::string("a\0b", 3),
        "combining e\u0301 and RTL \u05e9\u05dc\u05d5\u05dd",
        longText,
    };
    for (const std::string& text : texts)
        ASSERT_EQ(post(submission(text))->status, 201) << text.substr(0, 20);
    const Json stored = thread();
    // Messages come back in posting order, so the index lines up with the texts.
    ASSERT_EQ(stored.size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(stored[i]["body"].get<std::string>(), texts[i]) << i;
    }
    EXPECT_EQ(reply(kThread, Json{{"body", longText}, {"badge", "🛠 Fixed"}})->status, 201);
    EXPECT_EQ(thread().back()["badge"], "🛠 Fixed");
    EXPECT_EQ(thread().back()["body"].get<std::string>(), longText);
}

// Twenty clients each post five messages to the same thread at once, 100 in all.
TEST_F(SupportDeskTest, ConcurrentPostsToOneThreadAreAllKeptWithUniqueIds) {
    constexpr int kClients = 20;
    constexpr int kPostsEach = 5;
    std::vector<std::thread> clients;
    std::vector<std::vector<int>> statuses(kClients);
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([this, c, &statuses] {
            httplib::Client http("127.0.0.1", desk->port());
            http.set_read_timeout(20);
            for (int i = 0; i < kPostsEach; ++i) {
                const std::string body = "client " + std::to_string(c) + " post " + std::to_string(i);
                auto result = http.Post("/v1/feedback/messages", submission(body).dump(), "application/json");
                // A transport failure is recorded as -100 minus the httplib error code, so it can
                // never look like an HTTP status.
                statuses[static_cast<std::size_t>(c)].push_back(
                    result ? result->status : -100 - static_cast<int>(result.error()));
            }
        });
    }
    for (auto& t : clients) t.join();
    for (const auto& each : statuses) EXPECT_EQ(each, std::vector<int>(kPostsEach, 201));

    const Json stored = thread();
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kClients * kPostsEach));
    std::set<std::string> ids, bodies;
    for (const Json& message : stored) {
        ids.insert(message["id"].get<std::string>());
        bodies.insert(message["body"].get<std::string>());
    }
    // Distinct ids and distinct bodies together show that no message was dropped, duplicated or
    // given a shared id.
    EXPECT_EQ(ids.size(), stored.size());
    EXPECT_EQ(bodies.size(), stored.size());
}

TEST_F(SupportDeskTest, ARestartKeepsTheThreads) {
    const std::string other = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    ASSERT_EQ(post(submission("before the restart"))->status, 201);
    ASSERT_EQ(post(submission("another thread", other))->status, 201);
    ASSERT_EQ(reply(kThread, Json{{"body", "answer"}})->status, 201);
    const Json first = thread(), second = thread(other);

    desk->stop();
    // The stop in SupportDeskProcess sends SIGTERM first, and the desk must then exit normally
    // with code 0.
    EXPECT_EQ(desk->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(desk->process().exitCode(), 0);
    // Reopens the same database file through the fixture.
    ASSERT_TRUE(startDesk());
    EXPECT_EQ(thread(), first);
    EXPECT_EQ(thread(other), second);
}

TEST(SupportDeskCommandLine, RefusesToListenBeyondLoopbackUnlessAskedAndNeedsADatabase) {
    QTemporaryDir dir;
    // The three cases are: a wildcard address without --allow-remote, no --db, and a token file
    // that does not exist. Each must exit non-zero and print something to stderr.
    for (const QStringList& arguments :
         {QStringList{"--listen", "0.0.0.0:0", "--db", dir.filePath("d.sqlite")},
          QStringList{"--listen", "127.0.0.1:0"},
          QStringList{"--db", dir.filePath("d.sqlite"), "--token-file", dir.filePath("missing")}}) {
        QProcess process;
        process.start(QStringLiteral(LUMAQUILL_SUPPORT_DESK), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_NE(process.exitCode(), 0) << arguments.join(' ').toStdString();
        EXPECT_FALSE(process.readAllStandardError().isEmpty());
    }
}

}  // namespace
}  // namespace lumaquill
