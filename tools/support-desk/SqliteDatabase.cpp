/*
 * Holds one SQLite connection per object and runs SQL text on it, turning each failed call into
 * SqliteError.
 */
#include "support-desk/SqliteDatabase.h"

namespace lumaquill::desk {

SqliteDatabase::SqliteDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is owned before the error check because sqlite3_open_v2 can return a handle even
    // on failure, and db_ closes it as the throw unwinds.
    db_.reset(db);
    if (rc != SQLITE_OK) {
        throw SqliteError("cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    }
    sqlite3_extended_result_codes(db, 1);
}

void SqliteDatabase::execute(std::string_view sql) {
    char* message = nullptr;
    const std::string statement(sql);
    // The message from sqlite3_exec is copied before sqlite3_free releases it.
    if (sqlite3_exec(db_.get(), statement.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db_.get());
        sqlite3_free(message);
        throw SqliteError(text);
    }
}

}  // namespace lumaquill::desk
