// The checks of a verification. The page structure is checked by SQLite's
// quick check; one pass over the rows checks every value against its field
// and sums a hash of every index entry that the rows call for, which one
// pass over each index must match. That finds what the full integrity check
// finds about the indexes, at the cost of sequential reads only.
#include "platform/tableutil/tablesource.h"

#include "platform/db/tablefile.h"

#include <QStringList>
#include <cstring>
#include <sqlite3.h>

namespace platform::tableutil::detail {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;

namespace {

constexpr std::size_t kMaxFindings = 200;

void add(int& level, std::vector<Finding>& findings, int findingLevel, const QString& text)
{
    level = std::max(level, findingLevel);
    if (findings.size() < kMaxFindings) findings.push_back({findingLevel, text});
}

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
    quint64 h = 0xCBF29CE484222325ull ^ tag;
    const auto* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return mix(h);
}

// A value's hash, alike whether it comes from the row or from the index.
quint64 valueHash(sqlite3_stmt* s, int column, bool numeric)
{
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_NULL: return 0x5A5A5A5A5A5A5A5Aull;
    case SQLITE_INTEGER:
        if (!numeric) return mix(quint64(sqlite3_column_int64(s, column)) ^ 0x1111);
        [[fallthrough]];
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(s, column);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return mix(bits ^ 0x2222);
    }
    case SQLITE_TEXT: return bytesHash(sqlite3_column_text(s, column), sqlite3_column_bytes(s, column), 3);
    default: return bytesHash(sqlite3_column_blob(s, column), sqlite3_column_bytes(s, column), 4);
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

QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

QString columnList(const db::TableDef& def)
{
    QStringList cols;
    for (const FieldDef& f : def.fields) cols << db::quoted(f.name);
    return cols.join(QStringLiteral(", "));
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const QString& sql) { sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
};

void quickCheck(sqlite3* db, int& level, std::vector<Finding>& findings)
{
    Stmt q(db, QStringLiteral("PRAGMA quick_check(100)"));
    if (!q.s) {
        add(level, findings, 3, QStringLiteral("Seitenstruktur nicht prüfbar: %1").arg(sqliteMessage(db)));
        return;
    }
    int rc;
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
        const QString msg = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0)));
        if (msg != QLatin1String("ok")) add(level, findings, levelOf(msg), QStringLiteral("Seitenstruktur: %1").arg(msg));
    }
    if (rc != SQLITE_DONE)
        add(level, findings, 3, QStringLiteral("Seitenstruktur nicht prüfbar: %1").arg(sqliteMessage(db)));
}

}  // namespace

int verifyOpenTable(const SourceTable& t, std::vector<Finding>& findings)
{
    sqlite3* db = t.db.get();
    const db::TableDef& def = t.def;
    int level = 0;
    quickCheck(db, level, findings);

    std::vector<IndexSum> sums;
    for (const IndexDef& idx : def.indexes) {
        IndexSum sum;
        sum.index = &idx;
        for (const QString& key : idx.fields) {
            int pos = -1;
            for (int i = 0; i < int(def.fields.size()); ++i)
                if (def.fields[i].name.compare(key, Qt::CaseInsensitive) == 0) pos = i;
            sum.columns.push_back(pos);
            sum.rowColumns.push_back(pos + 1);
            sum.expression = sum.expression || key.isEmpty();
            sum.known = sum.known && (pos >= 0 || key.isEmpty());
            sum.numeric.push_back(pos >= 0 && def.fields[pos].type == FieldType::Number);
        }
        sums.push_back(sum);
    }

    // The rows: each value against its field, and the index entries they
    // call for.
    const QString table = db::quoted(def.name);
    bool rowsComplete = false;
    {
        Stmt s(db, QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED").arg(columnList(def), table));
        if (!s.s) {
            add(level, findings, 3, QStringLiteral("Datensätze nicht lesbar: %1").arg(sqliteMessage(db)));
        } else {
            sqlite3_int64 last = 0;
            bool any = false;
            int rc;
            while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
                last = sqlite3_column_int64(s.s, 0);
                any = true;
                for (int i = 0; i < int(def.fields.size()); ++i) {
                    const QString problem = valueProblem(def.fields[i], s.s, i + 1);
                    if (!problem.isEmpty())
                        add(level, findings, 2,
                            QStringLiteral("Datensatz %1: Feld '%2' %3").arg(last).arg(def.fields[i].name, problem));
                }
                for (IndexSum& sum : sums) {
                    if (!sum.known) continue;
                    if (!sum.expression) sum.sum += entryHash(s.s, sum, sum.rowColumns, last);
                    ++sum.count;
                }
            }
            if (rc == SQLITE_DONE) {
                rowsComplete = true;
            } else {
                const QString where = any ? QStringLiteral("nach Datensatz %1").arg(last) : QStringLiteral("am Anfang");
                add(level, findings, (rc & 0xFF) == SQLITE_CORRUPT ? 2 : 3,
                    QStringLiteral("Datensatz %1 nicht lesbar: %2").arg(where, sqliteMessage(db)));
            }
        }
    }

    // Each index against the rows.
    for (const IndexSum& sum : sums) {
        const IndexDef& idx = *sum.index;
        if (!sum.known) {
            add(level, findings, 1, QStringLiteral("Index %1 nennt ein Feld, das die Tabelle nicht hat").arg(idx.name));
            continue;
        }
        if (sum.expression) {
            Stmt n(db, QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2").arg(table, db::quoted(idx.name)));
            const int rc = n.s ? sqlite3_step(n.s) : SQLITE_ERROR;
            if (rc != SQLITE_ROW)
                add(level, findings, (rc & 0xFF) == SQLITE_CORRUPT ? 3 : 1,
                    QStringLiteral("Index %1 nicht lesbar: %2").arg(idx.name, sqliteMessage(db)));
            else if (rowsComplete && quint64(sqlite3_column_int64(n.s, 0)) != sum.count)
                add(level, findings, 1,
                    QStringLiteral("Index %1 hat %2 Einträge für %3 Datensätze").arg(idx.name).arg(sqlite3_column_int64(n.s, 0)).arg(sum.count));
            continue;
        }
        QStringList keys;
        for (const QString& k : idx.fields) keys << db::quoted(k);
        Stmt s(db, QStringLiteral("SELECT %1, rowid FROM %2 INDEXED BY %3")
                       .arg(keys.join(QStringLiteral(", ")), table, db::quoted(idx.name)));
        if (!s.s) {
            add(level, findings, 1, QStringLiteral("Index %1 nicht lesbar: %2").arg(idx.name, sqliteMessage(db)));
            continue;
        }
        std::vector<int> columns;
        for (int k = 0; k < int(idx.fields.size()); ++k) columns.push_back(k);
        const int rowidColumn = int(idx.fields.size());
        quint64 count = 0, total = 0;
        int rc;
        while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
            total += entryHash(s.s, sum, columns, sqlite3_column_int64(s.s, rowidColumn));
            ++count;
        }
        if (rc != SQLITE_DONE) {
            add(level, findings, (rc & 0xFF) == SQLITE_CORRUPT ? 3 : 1,
                QStringLiteral("Index %1 nicht lesbar: %2").arg(idx.name, sqliteMessage(db)));
            continue;
        }
        if (!rowsComplete) continue;
        if (count != sum.count)
            add(level, findings, 1,
                QStringLiteral("Index %1 hat %2 Einträge für %3 Datensätze").arg(idx.name).arg(count).arg(sum.count));
        else if (total != sum.sum)
            add(level, findings, 1, QStringLiteral("Index %1 stimmt nicht mit den Datensätzen überein").arg(idx.name));
    }

    // Unique keys.
    for (const IndexDef& idx : def.indexes) {
        if (!idx.unique) continue;
        QStringList keys;
        for (const QString& k : idx.fields) {
            const FieldDef* f = def.field(k);
            const bool text = f && (f->type == FieldType::Alpha || f->type == FieldType::Memo);
            keys << db::quoted(k) + (text && idx.caseInsensitive ? db::germanCollate() : QString());
        }
        Stmt s(db, QStringLiteral("SELECT 1 FROM %1 GROUP BY %2 HAVING count(*) > 1 LIMIT 1")
                       .arg(table, keys.join(QStringLiteral(", "))));
        if (s.s && sqlite3_step(s.s) == SQLITE_ROW)
            add(level, findings, 1, QStringLiteral("Index %1 enthält doppelte Schlüssel").arg(idx.name));
    }
    return level;
}

}  // namespace platform::tableutil::detail
