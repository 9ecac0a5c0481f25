// The checks of a verification. The page structure is checked by SQLite's
// quick check; one pass over the rows checks every value against its field
// and sums a hash of every index entry that the rows call for, which one
// pass over each index must match. That finds what the full integrity check
// finds about the indexes, at the cost of sequential reads only.
#include "platform/tableutil/tablesource.h"

#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/runtime/exceptions.h"

#include <QStringList>
#include <cstring>
#include <functional>
#include <string_view>
#include <sqlite3.h>

namespace platform::tableutil::detail {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;

namespace {

constexpr std::size_t kMaxFindings = 200;

// Level of a message of SQLite's quick check.
int levelOf(const QString& message)
{
    if (message.contains(QLatin1String("missing from index")) || message.startsWith(QLatin1String("wrong # of entries"))
        || message.startsWith(QLatin1String("non-unique entry")))
        return 1;
    // The check stops at a record it cannot decode with SQLite's bare
    // message; damaged pages are named with their tree and page.
    if (message.startsWith(QLatin1String("NULL value in")) || message.startsWith(QLatin1String("CHECK constraint"))
        || message.startsWith(QLatin1String("non-")) || message == QLatin1String("database disk image is malformed"))
        return 2;
    return 3;
}

quint64 mix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

quint64 bytesHash(const void* data, int size, quint64 tag)
{
    return mix(std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), std::size_t(size))) ^ tag);
}

// A value's hash, alike whether it comes from the row or from the index.
// The column is looked at once, on the thread that steps the statement.
quint64 valueHash(sqlite3_stmt* s, int column, bool numeric)
{
    sqlite3_value* v = sqlite3_column_value(s, column);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return 0x5A5A5A5A5A5A5A5Aull;
    case SQLITE_INTEGER:
        if (!numeric) return mix(quint64(sqlite3_value_int64(v)) ^ 0x1111);
        [[fallthrough]];
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return mix(bits ^ 0x2222);
    }
    case SQLITE_TEXT: return bytesHash(sqlite3_value_text(v), sqlite3_value_bytes(v), 3);
    default: return bytesHash(sqlite3_value_blob(v), sqlite3_value_bytes(v), 4);
    }
}

struct IndexSum {
    const IndexDef* index = nullptr;
    std::vector<int> columns;   // key fields' positions in the layout, -1: none
    std::vector<int> rowColumns;  // their result columns in the row pass
    std::vector<bool> numeric;  // key fields that hold numbers
    bool known = true;          // every key field is in the layout
    bool expression = false;    // a key is an expression: SQLite keeps it, its entries are only counted
    quint64 count = 0;
    quint64 sum = 0;
};

// One entry: the key values in the result columns given, and the row id.
quint64 entryHash(sqlite3_stmt* s, const IndexSum& idx, const std::vector<int>& columns, sqlite3_int64 rowid)
{
    quint64 h = mix(quint64(rowid));
    for (std::size_t k = 0; k < columns.size(); ++k) h = mix(h ^ valueHash(s, columns[k], idx.numeric[k]));
    return h;
}

// The verification of one open table, phase by phase; each phase adds its
// findings and raises the level.
class Verification {
public:
    explicit Verification(const SourceTable& t)
        : db_(t.db.get()), def_(t.def), table_(db::quoted(t.def.name))
    {
    }

    int run(std::vector<Finding>& findings)
    {
        pageStructure();
        planIndexSums();
        rows();
        indexes();
        uniqueKeys();
        findings.insert(findings.end(), findings_.begin(), findings_.end());
        return level_;
    }

private:
    void add(int findingLevel, const QString& text)
    {
        level_ = std::max(level_, findingLevel);
        if (findings_.size() < kMaxFindings) findings_.push_back({findingLevel, text});
    }

    // The page structure, by SQLite's quick check.
    void pageStructure()
    {
        try {
            db::Statement q(db_, QStringLiteral("PRAGMA quick_check(100)"));
            while (q.step()) {
                const QString msg = q.column(0).toString();
                if (msg != QLatin1String("ok")) add(levelOf(msg), QStringLiteral("Seitenstruktur: %1").arg(msg));
            }
        } catch (const EDBEngineError& e) {
            add(3, QStringLiteral("Seitenstruktur nicht prüfbar: %1").arg(e.Message()));
        }
    }

    // What each index's entries must sum to, filled by the pass over the rows.
    void planIndexSums()
    {
        for (const IndexDef& idx : def_.indexes) {
            IndexSum sum;
            sum.index = &idx;
            for (const QString& key : idx.fields) {
                int pos = -1;
                for (int i = 0; i < int(def_.fields.size()); ++i)
                    if (def_.fields[i].name.compare(key, Qt::CaseInsensitive) == 0) pos = i;
                sum.columns.push_back(pos);
                sum.rowColumns.push_back(pos + 1);
                sum.expression = sum.expression || key.isEmpty();
                sum.known = sum.known && (pos >= 0 || key.isEmpty());
                sum.numeric.push_back(pos >= 0 && def_.fields[pos].type == FieldType::Number);
            }
            sums_.push_back(sum);
        }
    }

    // The rows: each value against its field, and the index entries they
    // call for.
    void rows()
    {
        sqlite3_int64 last = 0;
        bool any = false;
        try {
            db::Statement s(db_, QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED").arg(columnList(def_), table_));
            sqlite3_stmt* row = s.handle();
            while (s.step()) {
                last = sqlite3_column_int64(row, 0);
                any = true;
                for (int i = 0; i < int(def_.fields.size()); ++i) {
                    const QString problem = valueProblem(def_.fields[i], row, i + 1);
                    if (!problem.isEmpty())
                        add(2, QStringLiteral("Datensatz %1: Feld '%2' %3").arg(last).arg(def_.fields[i].name, problem));
                }
                for (IndexSum& sum : sums_) {
                    if (!sum.known) continue;
                    if (!sum.expression) sum.sum += entryHash(row, sum, sum.rowColumns, last);
                    ++sum.count;
                }
            }
            rowsComplete_ = true;
        } catch (const EDBEngineError& e) {
            const QString where = any ? QStringLiteral("nach Datensatz %1").arg(last) : QStringLiteral("am Anfang");
            add((e.ErrorCode() & 0xFF) == SQLITE_CORRUPT ? 2 : 3, QStringLiteral("Datensatz %1 nicht lesbar: %2").arg(where, e.Message()));
        }
    }

    // Each index against the rows.
    void indexes()
    {
        for (const IndexSum& sum : sums_) {
            const IndexDef& idx = *sum.index;
            if (!sum.known) {
                add(1, QStringLiteral("Index %1 nennt ein Feld, das die Tabelle nicht hat").arg(idx.name));
                continue;
            }
            try {
                if (sum.expression) countEntries(sum);
                else sumEntries(sum);
            } catch (const EDBEngineError& e) {
                add((e.ErrorCode() & 0xFF) == SQLITE_CORRUPT ? 3 : 1, QStringLiteral("Index %1 nicht lesbar: %2").arg(idx.name, e.Message()));
            }
        }
    }

    // An index on an expression: its entries are only counted.
    void countEntries(const IndexSum& sum)
    {
        const IndexDef& idx = *sum.index;
        db::Statement n(db_, QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2").arg(table_, db::quoted(idx.name)));
        n.step();
        if (rowsComplete_ && quint64(n.columnInt64(0)) != sum.count)
            add(1, QStringLiteral("Index %1 hat %2 Einträge für %3 Datensätze").arg(idx.name).arg(n.columnInt64(0)).arg(sum.count));
    }

    void sumEntries(const IndexSum& sum)
    {
        const IndexDef& idx = *sum.index;
        QStringList keys;
        for (const QString& k : idx.fields) keys << db::quoted(k);
        db::Statement s(db_, QStringLiteral("SELECT %1, rowid FROM %2 INDEXED BY %3")
                                 .arg(keys.join(QStringLiteral(", ")), table_, db::quoted(idx.name)));
        std::vector<int> columns;
        for (int k = 0; k < int(idx.fields.size()); ++k) columns.push_back(k);
        const int rowidColumn = int(idx.fields.size());
        quint64 count = 0, total = 0;
        while (s.step()) {
            total += entryHash(s.handle(), sum, columns, s.columnInt64(rowidColumn));
            ++count;
        }
        if (!rowsComplete_) return;
        if (count != sum.count)
            add(1, QStringLiteral("Index %1 hat %2 Einträge für %3 Datensätze").arg(idx.name).arg(count).arg(sum.count));
        else if (total != sum.sum)
            add(1, QStringLiteral("Index %1 stimmt nicht mit den Datensätzen überein").arg(idx.name));
    }

    void uniqueKeys()
    {
        for (const IndexDef& idx : def_.indexes) {
            if (!idx.unique) continue;
            QStringList keys;
            for (const QString& k : idx.fields) {
                const FieldDef* f = def_.field(k);
                const bool text = f && (f->type == FieldType::Alpha || f->type == FieldType::Memo);
                keys << db::quoted(k) + (text && idx.caseInsensitive ? db::germanCollate() : QString());
            }
            try {
                db::Statement s(db_, QStringLiteral("SELECT 1 FROM %1 GROUP BY %2 HAVING count(*) > 1 LIMIT 1")
                                         .arg(table_, keys.join(QStringLiteral(", "))));
                if (s.step()) add(1, QStringLiteral("Index %1 enthält doppelte Schlüssel").arg(idx.name));
            } catch (const EDBEngineError& e) {
                add(1, QStringLiteral("Index %1 nicht prüfbar: %2").arg(idx.name, e.Message()));
            }
        }
    }

    sqlite3* db_;
    const db::TableDef& def_;
    QString table_;
    int level_ = 0;
    std::vector<Finding> findings_;
    std::vector<IndexSum> sums_;
    bool rowsComplete_ = false;
};

}  // namespace

int verifyOpenTable(const SourceTable& t, std::vector<Finding>& findings)
{
    return Verification(t).run(findings);
}

}  // namespace platform::tableutil::detail
