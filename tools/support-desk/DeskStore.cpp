#include "support-desk/DeskStore.h"

#include "support-desk/DeskIds.h"

namespace lumaquill::desk {

namespace {

// seq gives the order of messages within a thread, served by the (thread_id, seq) index. The last
// six columns are filled only for user posts and stay NULL for founder replies.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS threads (
  id          TEXT PRIMARY KEY,
  app_id      TEXT NOT NULL,
  created_at  TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS messages (
  seq          INTEGER PRIMARY KEY AUTOINCREMENT,
  id           TEXT NOT NULL UNIQUE,
  thread_id    TEXT NOT NULL REFERENCES threads(id),
  sender       TEXT NOT NULL,
  body         TEXT NOT NULL,
  badge        TEXT,
  escalated    INTEGER NOT NULL DEFAULT 0,
  created_at   TEXT NOT NULL,
  topic        TEXT,
  reply_email  TEXT,
  app_version  TEXT,
  os_version   TEXT,
  is_pro       INTEGER,
  diagnostics  TEXT
);
CREATE INDEX IF NOT EXISTS messages_by_thread ON messages(thread_id, seq);
)sql";

// The column order must match the SELECT lists in thread and post: id, sender, body, badge,
// escalated, created_at.
DeskMessage readMessage(const SqliteStatement& row) {
    return DeskMessage{row.text(0),         row.text(1),         row.text(2),
                       row.optionalText(3), row.integer(4) != 0, row.text(5)};
}

// Commits on success, rolls back when an exception leaves the scope.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at once, so no other connection can write between
    // post's ownership check and its inserts.
    explicit Transaction(SqliteDatabase& db) : db_(db) { db_.execute("BEGIN IMMEDIATE"); }
    // Rollback errors are swallowed because a destructor that throws during unwinding would
    // terminate the program.
    ~Transaction() {
        if (!committed_) {
            try {
                db_.execute("ROLLBACK");
            } catch (const SqliteError&) {
            }
        }
    }
    // If COMMIT throws, committed_ stays false and the destructor still attempts a rollback.
    void commit() {
        db_.execute("COMMIT");
        committed_ = true;
    }

private:
    SqliteDatabase& db_;
    bool committed_ = false;
};

}  // namespace

DeskStore::DeskStore(const std::string& path) : db_(path) { migrate(); }

void DeskStore::migrate() {
    // A write lock held by another connection is waited on for up to 5000 ms before a busy error
    // is raised.
    sqlite3_busy_timeout(db_.handle(), 5000);
    db_.execute("PRAGMA journal_mode=WAL");
    db_.execute("PRAGMA synchronous=FULL");
    // foreign_keys is a per-connection setting in SQLite, so it is set on each open; it makes a
    // message's thread_id require an existing thread row.
    db_.execute("PRAGMA foreign_keys=ON");
    db_.execute(kSchema);
}

// Takes no lock itself; each caller already holds mutex_.
std::optional<std::string> DeskStore::threadApp(const std::string& threadId) {
    auto query = db_.prepare("SELECT app_id FROM threads WHERE id = ?1");
    query.bind(1, threadId);
    if (!query.step()) return std::nullopt;
    return query.text(0);
}

std::optional<std::vector<DeskMessage>> DeskStore::thread(const std::string& threadId,
                                                          const std::string& appId) {
    std::lock_guard lock(mutex_);
    const auto app = threadApp(threadId);
    // A thread owned by another application gives the same answer as an unknown one.
    if (!app || *app != appId) return std::nullopt;
    auto query = db_.prepare(
        "SELECT id, sender, body, badge, escalated, created_at FROM messages WHERE thread_id = ?1 ORDER BY "
        "seq");
    query.bind(1, threadId);
    std::vector<DeskMessage> messages;
    while (query.step()) messages.push_back(readMessage(query));
    return messages;
}

DeskMessage DeskStore::insertMessage(const std::string& threadId, const std::string& sender,
                                     const std::string& body, const std::optional<std::string>& badge,
                                     bool escalated, const DeskSubmission* submission) {
    // The id and timestamp are made here rather than by SQLite, so the returned message equals the
    // row that was stored.
    DeskMessage message{newMessageId(), sender, body, badge, escalated, nowTimestamp()};
    auto insert = db_.prepare(
        "INSERT INTO messages (id, thread_id, sender, body, badge, escalated, created_at, topic, "
        "reply_email, "
        "app_version, os_version, is_pro, diagnostics) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
        "?12, ?13)");
    insert.bind(1, message.id).bind(2, threadId).bind(3, sender).bind(4, body).bindOptional(5, badge);
    insert.bind(6, std::int64_t{escalated ? 1 : 0}).bind(7, message.createdAt);
    // Without a submission, parameters 8 to 13 stay unbound and are stored as NULL.
    if (submission) {
        insert.bind(8, submission->topic)
            .bindOptional(9, submission->replyEmail)
            .bind(10, submission->appVersion);
        insert.bind(11, submission->osVersion).bind(12, std::int64_t{submission->isPro ? 1 : 0});
        insert.bind(13, submission->diagnostics);
    }
    insert.run();
    return message;
}

std::variant<std::vector<DeskMessage>, DeskRequestError> DeskStore::post(const DeskSubmission& submission) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    const auto app = threadApp(submission.threadId);
    // Returning here leaves the transaction uncommitted, so its destructor rolls back and nothing
    // is stored.
    if (app && *app != submission.appId)
        return DeskRequestError{409, "the thread belongs to another application"};
    if (!app) {
        auto create = db_.prepare("INSERT INTO threads (id, app_id, created_at) VALUES (?1, ?2, ?3)");
        create.bind(1, submission.threadId).bind(2, submission.appId).bind(3, nowTimestamp());
        create.run();
    }

    // What the desk answered since the user last wrote: the studio may not have fetched it yet.
    auto replies = db_.prepare(
        "SELECT id, sender, body, badge, escalated, created_at FROM messages WHERE thread_id = ?1 AND sender "
        "<> 'user' "
        "AND seq > COALESCE((SELECT MAX(seq) FROM messages WHERE thread_id = ?1 AND sender = 'user'), 0) "
        "ORDER BY seq");
    // COALESCE to 0 makes a thread with no user message yet return all its desk messages. Example:
    // with user seq 3 and desk seqs 5 and 7, the answer is 5, then 7, then the new message.
    replies.bind(1, submission.threadId);
    std::vector<DeskMessage> answer;
    while (replies.step()) answer.push_back(readMessage(replies));

    // If this insert throws, the rollback also removes a thread row created just above.
    answer.push_back(
        insertMessage(submission.threadId, "user", submission.body, std::nullopt, false, &submission));
    transaction.commit();
    return answer;
}

std::optional<DeskMessage> DeskStore::reply(const std::string& threadId, const DeskFounderReply& reply) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    // Unlike thread and post, reply never compares application ids: any existing thread takes the
    // reply.
    if (!threadApp(threadId)) return std::nullopt;
    DeskMessage message =
        insertMessage(threadId, reply.sender, reply.body, reply.badge, reply.escalated, nullptr);
    transaction.commit();
    return message;
}

}  // namespace lumaquill::desk
