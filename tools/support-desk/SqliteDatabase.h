#pragma once

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support-desk/SqliteStatement.h"

namespace lumaquill::desk {

// A failure reported by SQLite, with its own message.
class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SQLite connection, closed with its owner.
class SqliteDatabase {
public:
    // Opens (creating when missing) the database file at `path`. Throws SqliteError.
    explicit SqliteDatabase(const std::string& path);

    void execute(std::string_view sql);
    SqliteStatement prepare(std::string_view sql) { return SqliteStatement(db_.get(), sql); }
    sqlite3* handle() const { return db_.get(); }

private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace lumaquill::desk
