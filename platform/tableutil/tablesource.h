#pragma once
// What verifying and rebuilding share: resolving names, opening a table file
// with its layout, checking a row's values, writing work tables.
#include "platform/db/tablefile.h"
#include "platform/fs/files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::tableutil::detail {

// Host path of a table or work-table name: a Windows path through the drive
// map, a host path as it stands, any other name from the current directory;
// parts compare without case. nullopt when the name cannot be resolved.
std::optional<QString> resolvePath(const QString& name);

// An open SQLite handle, closed with the object.
class Handle {
public:
    Handle() = default;
    explicit Handle(sqlite3* db) : db_(db) {}
    ~Handle();
    Handle(Handle&& other) noexcept;
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// A file descriptor, closed with the object.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// A file's bytes mapped into memory, read-only; unmapped with the object.
class Mapping {
public:
    Mapping() = default;
    Mapping(int fd, qint64 size);
    ~Mapping();
    Mapping(Mapping&& other) noexcept;
    Mapping& operator=(Mapping&& other) noexcept;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    bool valid() const { return data_ != nullptr; }
    // The bytes, without a copy: valid while the mapping lives.
    QByteArray bytes() const;

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

enum class OpenStatus { Ok, NotFound, NotATable, Busy, HeaderDamaged, LayoutUnreadable };

// What a table is opened for: a verification reads it as it is; a rebuild
// takes it from every other program first and reads a damaged header as
// the pages show it.
enum class OpenPurpose { Verify, Rebuild };

// A table file opened once for one verification or one rebuild. The file's
// own descriptor carries the rebuild's lock and every read of its bytes; it
// closes after the SQLite handle, since closing any descriptor of a file
// drops the locks SQLite holds on it.
struct SourceTable {
    OpenStatus status = OpenStatus::NotFound;
    QString hostPath;
    QString detail;         // what was found, for the error tables
    Descriptor file;
    Handle db;              // the file, or a repaired image of it
    db::TableDef def;
    bool repairedImage = false;
    // Indexes of the table whose stored statement could not be read.
    QStringList lostIndexes;

    // The file's bytes, mapped once; valid while the table is open.
    const QByteArray& bytes() const;
    // Its first bytes, or fewer where the file is shorter.
    QByteArray head(int size) const;
    qint64 size() const;

private:
    mutable Mapping mapping_;
    mutable std::optional<QByteArray> bytes_;
};

// Whether a rollback journal beside the table is one SQLite plays back when
// it opens the file: not empty, its header not zeroed.
bool hotJournal(const QString& hostPath);

// Opens a table file with its layout and a transaction that keeps others
// from writing it meanwhile (a read transaction where the file is read-only).
// A journal left by a writer that did not finish is rolled back by SQLite
// first; where it cannot be (the file is read-only), the table is busy: it
// is never read other than in its last committed state. What killed writers
// left in the table's directory goes first.
SourceTable openTable(const QString& hostPath, OpenPurpose purpose);

// How a file is cut short: it ends inside a page, or before the last page
// its header counts; empty when it is not.
QString truncationOf(const SourceTable& t);
// A page-size field that is not the size of the file's pages; empty when it is.
QString pageSizeProblem(const SourceTable& t);

// The layout's fields as a column list of a statement.
QString columnList(const db::TableDef& def);

// Why a field's value in a result column is one its field cannot hold; empty
// when it is sound.
QString valueProblem(const db::FieldDef& field, sqlite3_stmt* stmt, int column);

// The same for a value read from the pages.
QString valueProblem(const db::FieldDef& field, const QVariant& value);

// A finding for an error table.
struct Finding {
    int level = 0;
    QString text;
};

// The checks of a verification on a table opened without damage to its
// header: the level (0 to 3) and what was found.
int verifyOpenTable(const SourceTable& t, std::vector<Finding>& findings);

// Where a rebuild puts what it keeps aside, as host paths.
struct RebuildTargets {
    QString backup;
    QString keyViolations;
    QString problems;
    QString errorTable;  // empty: none
};
// Rebuilds the table of an open file with the layout given; throws
// EDBEngineError when the new table cannot be made, leaving the table as it
// was. Returns the findings for the error table.
std::vector<Finding> rebuildOpenTable(const SourceTable& source, const db::TableDef& layout, const RebuildTargets& targets);

// Writes a new table file beside `hostPath` into `out`, a replacement that
// the caller puts in place with commitReplacement; `heldTarget`: the
// table's own descriptor where the caller holds the table. `fill` runs
// inside the transaction that creates the table, `before` ahead of it.
// Throws EDBEngineError; leaves nothing behind on failure.
void buildTableFile(fs::FileReplacement& out, const QString& hostPath, const db::TableDef& def,
                    const std::function<void(sqlite3*)>& fill, const std::function<void(sqlite3*)>& before = nullptr,
                    int heldTarget = -1);
// Puts a replacement in its target's place; `durable`: on disk when it
// returns. Throws EDBEngineError, the target then as it was.
void commitReplacement(fs::FileReplacement& out, const QString& target, bool durable);
// A work table: written beside its place, then moved over it; one that need
// not be durable (a report, a table without rows) in place of the earlier
// one removed first.
void writeWorkTable(const QString& hostPath, const db::TableDef& def, const std::function<void(sqlite3*)>& fill,
                    bool durable = true);
// Renames the one table of a table file after the file, so that the engine
// finds it there; a file SQLite cannot read keeps its bytes.
void renameTableInside(const QString& file, const QString& to);
// Moves an earlier work table at the path aside to the first free numbered
// name ("backup-1.db", "backup-2.db" ...), renamed inside after it, so that no
// rebuild overwrites what an earlier one kept; with `emptyNeedsNoKeeping` a
// marked table without rows stays to be replaced.
void keepEarlier(const QString& hostPath, bool emptyNeedsNoKeeping);
// The error table of a verification or a rebuild.
void writeErrorTable(const QString& hostPath, const std::vector<Finding>& findings);
// The damaged table's bytes as its backup at `to`: the table renamed inside
// after the file where SQLite reads it, marked as a work table, on disk
// before it takes its place.
void writeBackup(const QByteArray& bytes, const QString& to);

}  // namespace platform::tableutil::detail
