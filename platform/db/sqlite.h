#pragma once
// Thin RAII wrappers over the SQLite C API; every value is bound as a
// parameter.
#include "platform/db/collation.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <sqlite3.h>

namespace platform::db {

// Throws EDBEngineError with the SQLite message, prefixed by `what`.
[[noreturn]] void throwSqlite(sqlite3* db, const QString& what);

class Connection {
public:
    Connection() = default;
    // Opens a file with the German collation registered; throws
    // EDBEngineError on failure.
    Connection(const QString& hostPath, bool readOnly, bool create = false);
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    bool isOpen() const { return db_ != nullptr; }
    void close();
    // Runs statements without results.
    void exec(const QString& sql);

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QVariant& value);  // 1-based
    void bindAll(const QVariantList& values);
    // Steps once; true while there is a row.
    bool step();
    QVariant column(int index) const;
    qint64 columnInt64(int index) const;
    int columnCount() const;
    void reset();
    sqlite3_stmt* handle() const { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Sees every statement just before it is finalized, so that a test can read
// how it ran (sqlite3_stmt_status) and its plan; returns the observer before.
using StatementObserver = std::function<void(sqlite3_stmt*)>;
StatementObserver setStatementObserver(StatementObserver observer);

}  // namespace platform::db
