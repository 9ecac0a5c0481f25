/*
 * Wraps the SQLite C API in two owning types and one error path. Connection opens a file with a
 * three-second busy wait, extended result codes and the German collation registered, and it closes
 * the handle on destruction or move-assignment. Statement prepares SQL on a raw handle that a
 * Connection owns, binds QVariants by 1-based index, steps through rows, reads columns back as
 * QVariants, and shows itself to the process-wide observer before it is finalized. Each failure
 * goes through throwSqlite, which turns the extended code into user text and throws EDBEngineError
 * carrying that code.
 */
#include "platform/db/sqlite.h"

#include "platform/runtime/exceptions.h"

#include <QByteArray>
#include <utility>

namespace platform::db {

namespace {
// The engine's own words for what a user can meet; SQLite's text otherwise.
QString engineText(sqlite3* db, int code)
{
    // Masking keeps only the primary code of an extended one: SQLITE_IOERR_WRITE, 778 (10 | 3<<8),
    // gives 10, SQLITE_IOERR.
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("Die Tabelle ist gesperrt: ein anderes Programm schreibt gerade darin");
    case SQLITE_READONLY: return QStringLiteral("Die Tabelle kann nur gelesen werden");
    case SQLITE_FULL: return QStringLiteral("Der Datenträger ist voll");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("Die Tabelle ist beschädigt");
    case SQLITE_IOERR: return QStringLiteral("Lese- oder Schreibfehler in der Tabelle");
    // Without a handle there is no message to ask SQLite for.
    default: return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("Datenbankfehler");
    }
}
}  // namespace

void throwSqlite(sqlite3* db, const QString& what)
{
    // The exception gets the full extended code; only the chosen text uses the primary code.
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    const QString text = engineText(db, code);
    throw EDBEngineError(code, what.isEmpty() ? text : what + QStringLiteral(": ") + text);
}

Connection::Connection(const QString& hostPath, bool readOnly, bool create)
{
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create) flags |= SQLITE_OPEN_CREATE;
    const QByteArray path = hostPath.toUtf8();
    // sqlite3_open_v2 can hand back a handle even when it fails, so its message is read before
    // that handle is closed.
    if (sqlite3_open_v2(path.constData(), &db_, flags, nullptr) != SQLITE_OK) {
        const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
        sqlite3_close(db_);
        db_ = nullptr;
        throw EDBEngineError(SQLITE_CANTOPEN, QStringLiteral("Tabelle kann nicht geöffnet werden: %1 (%2)").arg(hostPath, msg));
    }
    sqlite3_busy_timeout(db_, 3000);
    sqlite3_extended_result_codes(db_, 1);
    // A constructor that throws runs no destructor, so the open handle has to be closed here.
    if (registerGerman(db_) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw EDBEngineError(SQLITE_NOMEM, QStringLiteral("Tabelle kann nicht geöffnet werden: %1").arg(hostPath));
    }
}

Connection::~Connection() { close(); }

// The source is left null, so its destructor closes nothing.
Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept
{
    // Without this guard, a self-move would close the handle and then take back a null one.
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

void Connection::close()
{
    // close_v2 puts off the real close until statements still open on the handle are finalized.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Connection::exec(const QString& sql)
{
    char* err = nullptr;
    // SQLite's own message buffer is dropped; throwSqlite reads the same error through
    // sqlite3_errmsg.
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        throwSqlite(db_, QString());
    }
}

Statement::Statement(sqlite3* db, const QString& sql) : db_(db)
{
    const QByteArray text = sql.toUtf8();
    // On failure stmt_ stays null, and the throw skips the destructor.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK) throwSqlite(db, QString());
}

namespace {
StatementObserver& statementObserver()
{
    // A function-local static gives one observer for the whole process, built on first use.
    static StatementObserver observer;
    return observer;
}
}  // namespace

StatementObserver setStatementObserver(StatementObserver observer)
{
    return std::exchange(statementObserver(), std::move(observer));
}

Statement::~Statement()
{
    // The observer runs before finalize, while the statement's counters can still be read.
    if (statementObserver() && stmt_) statementObserver()(stmt_);
    sqlite3_finalize(stmt_);
}

void Statement::bind(int index, const QVariant& value)
{
    int rc;
    // An invalid QVariant and a null one both bind SQL NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        default: {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because text dies at the end of this
            // block. Every other type, a QDate for one, is bound as its toString text.
            rc = sqlite3_bind_text(stmt_, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK) throwSqlite(db_, QString());
}

void Statement::bindAll(const QVariantList& values)
{
    // List position 0 goes to parameter 1.
    for (int i = 0; i < values.size(); ++i) bind(i + 1, values[i]);
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // throwSqlite never returns. Any other code, such as SQLITE_BUSY after the timeout, ends up
    // here.
    throwSqlite(db_, QString());
}

QVariant Statement::column(int index) const
{
    // Text and BLOB values both fall to the default case and are read as UTF-8 text.
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, index));
    case SQLITE_NULL: return QVariant();
    default:
        // The byte count is read after the text, so it matches the text SQLite just produced.
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index)),
                                          sqlite3_column_bytes(stmt_, index)));
    }
}

qint64 Statement::columnInt64(int index) const { return sqlite3_column_int64(stmt_, index); }

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

void Statement::reset()
{
    // clear_bindings sets every parameter back to NULL, so a reused statement carries no values
    // from its last run.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

}  // namespace platform::db
