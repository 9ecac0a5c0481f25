#pragma once
// The engine's default session: starting the engine, and the names of an
// alias's tables.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform::db {

class TSession {
public:
    // Starts the engine: reads its configuration. Throws EDBEngineError when
    // the configuration exists but cannot be read. Nothing happens when the
    // session is already active.
    void Open();
    void SetActive(bool on);
    bool Active() const { return active_; }

    // Fills `list` (emptied first) with the names of the tables in the
    // alias's directory that match the pattern ("*" and "?", names compared
    // without case), in the engine's order: by name, without case. With
    // `extensions` a name keeps its extension. The work tables of the table
    // utility (marked in their header, wherever they lie) are the engine's
    // system tables: listed only with `systemTables`. A directory of a
    // matching name is listed as a table. Throws EDBEngineError
    // for an alias that is not configured or whose directory does not exist.
    void GetTableNames(const QString& databaseName, const QString& pattern, bool extensions, bool systemTables,
                       QStringList& list);

private:
    bool active_ = false;
};

// The mark of a table utility's work table (check, backup, key-violation and
// problem tables): the file header's application id.
constexpr std::uint32_t kWorkTableMark = 0x425A5754;
constexpr int kWorkTableMarkOffset = 68;
// Whether a file bears the mark.
bool isWorkTable(const QString& hostPath);

// The default session.
TSession& Session();

}  // namespace platform::db
