#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support-desk/DeskFounderReply.h"
#include "support-desk/DeskMessage.h"
#include "support-desk/DeskSubmission.h"
#include "support-desk/SqliteDatabase.h"

namespace lumaquill::desk {

// The desk's threads and messages in one SQLite file (write-ahead log; every change is one
// transaction, so a restart finds every message that was answered with success).
// Thread-safe: the HTTP workers share one store; its calls run one at a time.
class DeskStore {
public:
    // Opens or creates the store at `path`. Throws SqliteError.
    explicit DeskStore(const std::string& path);

    // The messages of a thread in the order they were stored; none when the thread is unknown to
    // `appId` (never posted to, or posted to by another application).
    std::optional<std::vector<DeskMessage>> thread(const std::string& threadId, const std::string& appId);

    // Stores a posted message (creating its thread on first use) and returns the desk's replies
    // stored since the user's previous message, followed by the new message. A thread that
    // belongs to another application gives a 409 error and stores nothing.
    std::variant<std::vector<DeskMessage>, DeskRequestError> post(const DeskSubmission& submission);

    // Stores a founder's reply in an existing thread; none when the thread is unknown.
    std::optional<DeskMessage> reply(const std::string& threadId, const DeskFounderReply& reply);

private:
    void migrate();
    std::optional<std::string> threadApp(const std::string& threadId);
    DeskMessage insertMessage(const std::string& threadId, const std::string& sender, const std::string& body,
                              const std::optional<std::string>& badge, bool escalated,
                              const DeskSubmission* submission);

    std::mutex mutex_;
    SqliteDatabase db_;
};

}  // namespace lumaquill::desk
