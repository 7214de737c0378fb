// The feedback client against the real support desk, run as a child process on loopback.
#include <httplib.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <nlohmann/json.hpp>

#include "support/LoopbackServer.h"
#include "support/SupportFeedbackClient.h"
#include "support/SupportTestSupport.h"
#include "tools/support-desk/SupportDeskProcess.h"

namespace lumaquill {
namespace {

// Given to the desk through LUMAQUILL_DESK_TOKEN and sent back as a bearer token by founderReply,
// so the desk accepts the replies posted as the founder.
const char* const kToken = "founders-token-5d2a";

// One row of what the desk stored for a posted message.
struct StoredRow {
    // Text columns read back as strings; a SQL NULL in any of them reads as an empty string.
    std::string threadId, topic, body, appVersion, osVersion, diagnostics;
    // Left empty when the stored reply_email is SQL NULL, so a missing email can be told apart
    // from an empty one.
    std::optional<std::string> replyEmail;
    // Stays −1 only if no row value replaces it; every read row sets it from is_pro.
    long long isPro = -1;
};

// Each test gets its own desk child process on a database in a fresh temporary directory, a
// sandbox for preferences, and a client pointed at that desk through a URL override.
class SupportClientDeskTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Qt core application must exist before the process, signal spies and event loops used
        // below.
        test::ensureCoreApplication();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMAQUILL_DESK_TOKEN"), QString::fromLatin1(kToken));
        desk = std::make_unique<test::SupportDeskProcess>(databasePath(), QStringList{}, environment);
        ASSERT_TRUE(desk->start());
        // The override is installed before the client is created, so the client is made while
        // requests go to this desk.
        url = std::make_unique<test::SupportURLOverride>(desk->baseURL());
        client = std::make_unique<SupportFeedbackClient>();
    }

    // storedRows opens this file directly to see what the desk wrote.
    QString databasePath() const { return dir.filePath(QStringLiteral("desk.sqlite")); }

    // Returns false when runUntil gives up before the refresh callback runs, so a hung refresh
    // fails the assertion instead of blocking.
    bool refresh(SupportFeedbackClient& c) {
        bool finished = false;
        c.refreshThread([&] { finished = true; });
        return test::runUntil([&] { return finished; });
    }

    // Posts and waits; the result, or none when the post did not finish in time.
    std::optional<bool> send(SupportFeedbackClient& c, const QString& body, std::optional<QString> email = {},
                             SupportTopic topic = SupportTopic::question) {
        std::optional<bool> result;
        // The true argument is the one the desk stores as is_pro = 1, as the post test checks.
        c.sendMessage(topic, body, email, true, [&](bool accepted) { result = accepted; });
        if (!test::runUntil([&] { return result.has_value(); })) return std::nullopt;
        return result;
    }

    int founderReply(const std::string& body, const std::optional<std::string>& badge) {
        httplib::Client http("127.0.0.1", desk->port());
        nlohmann::json json{{"body", body}};
        if (badge) json["badge"] = *badge;
        auto result =
            http.Post(("/v1/feedback/threads/" + client->threadID().toStdString() + "/replies").c_str(),
                      httplib::Headers{{"Authorization", std::string("Bearer ") + kToken}}, json.dump(),
                      "application/json");
        // Gives the HTTP status, or −1 when no response came back at all.
        return result ? result->status : -1;
    }

    // The rows the desk stored for user messages, read straight from its database file.
    std::vector<StoredRow> storedRows() const {
        sqlite3* db = nullptr;
        std::vector<StoredRow> rows;
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before
        // returning no rows.
        if (sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db);
            return rows;
        }
        sqlite3_stmt* statement = nullptr;
        // Only user messages are selected, in the desk's seq order, which is the order they were
        // posted.
        sqlite3_prepare_v2(
            db,
            "SELECT thread_id, topic, body, app_version, os_version, diagnostics, reply_email, is_pro "
            "FROM messages WHERE sender = 'user' ORDER BY seq",
            -1, &statement, nullptr);
        // Uses the column's byte count rather than the terminating NUL to build the string, and an
        // empty string for NULL.
        const auto text = [&](int column) {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            return bytes
                       ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                       : std::string();
        };
        while (sqlite3_step(statement) == SQLITE_ROW) {
            StoredRow row{text(0), text(1), text(2),      text(3),
                          text(4), text(5), std::nullopt, sqlite3_column_int64(statement, 7)};
            // Column 6 is checked for NULL separately, because text() cannot tell NULL from an
            // empty string.
            if (sqlite3_column_type(statement, 6) != SQLITE_NULL) row.replyEmail = text(6);
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    test::PreferencesSandbox preferences;
    QTemporaryDir dir;
    std::unique_ptr<test::SupportDeskProcess> desk;
    std::unique_ptr<test::SupportURLOverride> url;
    std::unique_ptr<SupportFeedbackClient> client;
};

TEST_F(SupportClientDeskTest, AFreshInstallationHasAnEmptyThreadAndAStoredLowerCaseId) {
    ASSERT_FALSE(preferences.store().contains(SupportFeedbackClient::threadIDKey));
    QSignalSpy loading(client.get(), &SupportFeedbackClient::isLoadingChanged);
    ASSERT_TRUE(refresh(*client));
    EXPECT_TRUE(client->messages().empty());
    EXPECT_FALSE(client->errorMessage());
    EXPECT_FALSE(client->isLoading());
    // Exactly one change on and one off for a single refresh.
    EXPECT_EQ(loading.count(), 2);  // on, then off

    const QString id = preferences.store().value(SupportFeedbackClient::threadIDKey).toString();
    // The stored thread id must be a lower-case UUID in its 8-4-4-4-12 form.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
            .match(id)
            .hasMatch())
        << id.toStdString();
    EXPECT_EQ(client->threadID(), id);
    // A second client reads the same stored id, so every client posts to the same thread.
    EXPECT_EQ(SupportFeedbackClient().threadID(), id);  // shared by every client

    // A stored empty id is replaced by a new one.
    preferences.store().setValue(SupportFeedbackClient::threadIDKey, QString());
    const QString renewed = client->threadID();
    EXPECT_EQ(renewed.size(), 36);
    EXPECT_NE(renewed, id);
    EXPECT_EQ(preferences.store().value(SupportFeedbackClient::threadIDKey).toString(), renewed);
}

TEST_F(SupportClientDeskTest, APostIsStoredWithItsDiagnosticsAndListed) {
    // Bodies are trimmed of spaces, tabs and newlines before storing; an email that is only spaces
    // is stored as NULL, and a padded email is trimmed.
    const struct {
        QString body;
        std::optional<QString> email;
        SupportTopic topic;
        std::string storedBody;
        std::optional<std::string> storedEmail;
    } cases[] = {
        {QStringLiteral("  \n Hello 😀 日本語\n\t"), QStringLiteral("   "), SupportTopic::bug,
         "Hello 😀 日本語", std::nullopt},
        {QStringLiteral("Second"), QStringLiteral("  me@example.com "), SupportTopic::billing, "Second",
         "me@example.com"},
        {QStringLiteral("Third"), std::nullopt, SupportTopic::idea, "Third", std::nullopt},
    };
    // Each send must finish in time and be accepted; a timeout gives nullopt, which fails the
    // comparison with true.
    for (const auto& c : cases) ASSERT_EQ(send(*client, c.body, c.email, c.topic), true);

    ASSERT_EQ(client->messages().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(client->messages()[i].sender, QStringLiteral("user"));
        EXPECT_EQ(client->messages()[i].body.toStdString(), cases[i].storedBody);
    }
    EXPECT_FALSE(client->isSending());
    EXPECT_FALSE(client->errorMessage());

    const auto rows = storedRows();
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].body, cases[i].storedBody);
        EXPECT_EQ(rows[i].replyEmail, cases[i].storedEmail) << i;
        EXPECT_EQ(rows[i].topic, rawValue(cases[i].topic));
        EXPECT_EQ(rows[i].threadId, client->threadID().toStdString());
        // Every row stores is_pro as 1 because send passes true for each post.
        EXPECT_EQ(rows[i].isPro, 1);
    }
    // The first row's diagnostics JSON must agree with the versions stored in its own columns.
    const auto diagnostics = nlohmann::json::parse(rows[0].diagnostics);
    EXPECT_EQ(diagnostics["isPro"], true);
    EXPECT_EQ(diagnostics["appVersion"], rows[0].appVersion);
    EXPECT_EQ(diagnostics["osVersion"], rows[0].osVersion);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Linux \d+\.\d+\.\d+$)"))
                    .match(QString::fromStdString(rows[0].osVersion))
                    .hasMatch())
        << rows[0].osVersion;
    EXPECT_FALSE(diagnostics["deviceModel"].get<std::string>().empty());
    EXPECT_FALSE(diagnostics["buildNumber"].get<std::string>().empty());
}

TEST_F(SupportClientDeskTest, RepliesAreFetchedAndMergedWithoutDuplicates) {
    ASSERT_EQ(send(*client, QStringLiteral("A")), true);
    ASSERT_EQ(founderReply("Reply one", std::string("Founder")), 201);
    ASSERT_TRUE(refresh(*client));
    ASSERT_EQ(client->messages().size(), 2u);
    EXPECT_EQ(client->messages()[1].body, QStringLiteral("Reply one"));
    // Replies come back with sender "tesk", unlike the user's "user".
    EXPECT_EQ(client->messages()[1].sender, QStringLiteral("tesk"));
    EXPECT_EQ(client->messages()[1].badge, QStringLiteral("Founder"));
    const auto known = client->messages();

    // The desk answers the next post with the reply (already known) and the new message: the known
    // one is not repeated and the old messages keep their places.
    ASSERT_EQ(send(*client, QStringLiteral("B")), true);
    ASSERT_EQ(client->messages().size(), 3u);
    EXPECT_EQ(client->messages()[0], known[0]);
    EXPECT_EQ(client->messages()[1], known[1]);
    EXPECT_EQ(client->messages()[2].body, QStringLiteral("B"));

    // A reply the client had not fetched arrives with the next post, before it.
    ASSERT_EQ(founderReply("Reply two", std::nullopt), 201);
    ASSERT_EQ(send(*client, QStringLiteral("C")), true);
    ASSERT_EQ(client->messages().size(), 5u);
    EXPECT_EQ(client->messages()[3].body, QStringLiteral("Reply two"));
    EXPECT_FALSE(client->messages()[3].badge);
    EXPECT_EQ(client->messages()[4].body, QStringLiteral("C"));

    // A fresh fetch gives the same thread.
    SupportFeedbackClient other;
    ASSERT_TRUE(refresh(other));
    ASSERT_EQ(other.messages().size(), 5u);
    // Message ids must match in order, so a fresh client ends up with the same thread the merging
    // client built.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(other.messages()[i].id, client->messages()[i].id);
}

TEST_F(SupportClientDeskTest, ABlankBodyOrASecondPostInFlightIsRefusedWithoutARequest) {
    // An earlier failure stays shown: a refused post changes nothing, not even the error.
    {
        // The refused URL only lasts for this block; the failed refresh leaves an error that the
        // checks below expect to survive.
        test::SupportURLOverride refused(test::refusedBaseURL());
        ASSERT_TRUE(refresh(*client));
    }
    ASSERT_TRUE(client->errorMessage());
    const auto error = client->errorMessage();

    QSignalSpy sending(client.get(), &SupportFeedbackClient::isSendingChanged);
    // The ideographic space U+3000 and line separator U+2028 count as blank, just like ASCII
    // whitespace.
    for (const QString& blank :
         {QString(), QStringLiteral("   "), QStringLiteral(" \n\t\r\n "), QStringLiteral("\u3000\u2028")}) {
        bool answered = false, accepted = true;
        client->sendMessage(SupportTopic::question, blank, QStringLiteral("a@b.c"), true, [&](bool result) {
            answered = true;
            accepted = result;
        });
        // A blank body is refused from inside sendMessage, before it returns, and isSending never
        // changes.
        EXPECT_TRUE(answered);  // at once
        EXPECT_FALSE(accepted);
    }
    EXPECT_EQ(sending.count(), 0);
    EXPECT_EQ(client->errorMessage(), error);

    std::optional<bool> first, second;
    client->sendMessage(SupportTopic::question, QStringLiteral("first"), {}, true,
                        [&](bool r) { first = r; });
    EXPECT_TRUE(client->isSending());
    // A second post while the first is in flight is refused at once with false, without waiting
    // for the first.
    client->sendMessage(SupportTopic::question, QStringLiteral("second"), {}, true,
                        [&](bool r) { second = r; });
    EXPECT_EQ(second, false);
    ASSERT_TRUE(test::runUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first, true);
    EXPECT_FALSE(client->errorMessage());

    // Only one row exists, so neither the blank posts nor the second post reached the desk.
    const auto rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].body, "first");
}

}  // namespace
}  // namespace lumaquill
