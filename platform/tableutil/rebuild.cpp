// Rebuilding a table: every row that can still be read goes into a fresh
// table file. The tree is read first; where its pages are damaged, the
// reading resumes after the damage. Besides it, every table leaf page of the
// file is read on its own (pagescan.h), which finds the rows below a damaged
// interior or root page. The tree's row wins on its key; rows that cannot be
// read whole go to the problem table with what can be read of them, or with
// what the indexes still know.
#include "platform/tableutil/tablesource.h"

#include "platform/tableutil/pagescan.h"

#include "platform/db/engine.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/runtime/exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::tableutil::detail {

using db::FieldDef;
using db::FieldType;
using db::TableDef;

namespace {

using RowId = sqlite3_int64;

struct Row {
    RowId rowid = 0;
    QVariantList values;  // by field of the source layout
};

struct Stmt {
    sqlite3* db;
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* d, const QString& sql) : db(d)
    {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            db::throwSqlite(db, QString());
    }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    int step(RowId id)
    {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, id);
        return sqlite3_step(s);
    }
};

QVariant columnValue(sqlite3_stmt* s, int c)
{
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(s, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(s, c));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c)));
    default: return QVariant();
    }
}

void bindValue(sqlite3* db, sqlite3_stmt* s, int i, const QVariant& v)
{
    int rc;
    if (!v.isValid() || v.isNull()) rc = sqlite3_bind_null(s, i);
    else if (v.typeId() == QMetaType::LongLong) rc = sqlite3_bind_int64(s, i, v.toLongLong());
    else if (v.typeId() == QMetaType::Double) rc = sqlite3_bind_double(s, i, v.toDouble());
    else if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        rc = sqlite3_bind_blob(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray t = v.toString().toUtf8();
        rc = sqlite3_bind_text(s, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) db::throwSqlite(db, QString());
}

QString columnList(const TableDef& def)
{
    QStringList cols;
    for (const FieldDef& f : def.fields) cols << db::quoted(f.name);
    return cols.join(QStringLiteral(", "));
}

// Reads the rows of a table in row-id order and goes on past damage.
class Harvest {
public:
    Harvest(sqlite3* db, const TableDef& def, std::function<void(Row&&)> sound, const std::set<RowId>* paged = nullptr)
        : db_(db), def_(def), sound_(std::move(sound)), paged_(paged),
          table_(db::quoted(def.name)),
          scan_(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ?1 ORDER BY rowid").arg(columnList(def), table_)),
          seek_(db, QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ?1 ORDER BY rowid LIMIT 1").arg(table_)),
          single_(db, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid = ?1").arg(columnList(def), table_))
    {
    }

    void run()
    {
        RowId last = std::numeric_limits<RowId>::min();
        for (;;) {
            const bool complete = scanFrom(last);
            std::optional<RowId> next;
            if (!complete) {
                damaged_ = true;
                next = nextAfter(last);
            } else if (damaged_) {
                next = indexedAfter(last);  // rows the table lost at its end
            }
            if (!next) break;
            readSingle(*next);
            last = *next;
        }
    }

    std::vector<Row> problems;
    std::vector<Finding> findings;
    int soundRows = 0;

private:
    enum class Seek { Found, End, Error };

    void note(int level, const QString& text)
    {
        if (findings.size() < 200) findings.push_back({level, text});
    }

    // Takes a row read in full: sound, or a problem row when a value is one
    // its field cannot hold.
    void take(sqlite3_stmt* s)
    {
        Row row;
        row.rowid = sqlite3_column_int64(s, 0);
        // A counter is never below 1: such a row is read from zeros, where
        // a file cut short ends.
        if (def_.autoIncField() && row.rowid < 1) return;
        QStringList bad;
        for (int i = 0; i < int(def_.fields.size()); ++i) {
            row.values << columnValue(s, i + 1);
            const QString problem = valueProblem(def_.fields[i], s, i + 1);
            if (!problem.isEmpty()) bad << QStringLiteral("Feld '%1' %2").arg(def_.fields[i].name, problem);
        }
        if (bad.isEmpty()) {
            ++soundRows;
            sound_(std::move(row));
            return;
        }
        note(2, QStringLiteral("Datensatz %1 in der Problemtabelle: %2").arg(row.rowid).arg(bad.join(QStringLiteral(", "))));
        problems.push_back(std::move(row));
    }

    // Reads on from `last`; true when the table's end was reached.
    bool scanFrom(RowId& last)
    {
        Stmt s(db_, scan_);
        int rc = s.step(last);
        while (rc == SQLITE_ROW) {
            last = sqlite3_column_int64(s.s, 0);
            take(s.s);
            rc = sqlite3_step(s.s);
        }
        return rc == SQLITE_DONE;
    }

    Seek seek(RowId after, RowId& found)
    {
        const int rc = seek_.step(after);
        if (rc == SQLITE_ROW) {
            found = sqlite3_column_int64(seek_.s, 0);
            return Seek::Found;
        }
        return rc == SQLITE_DONE ? Seek::End : Seek::Error;
    }

    // The next row after `last` that the table or an index still knows.
    std::optional<RowId> nextAfter(RowId last)
    {
        std::optional<RowId> next;
        RowId found = 0;
        Seek r = seek(last, found);
        if (r == Seek::Error) {
            // The way to the next row crosses a damaged page: look further on.
            const RowId base = std::max<RowId>(last, 0);
            for (int k = 0; k < 62 && r == Seek::Error; ++k) r = seek(base + (RowId(1) << k), found);
        }
        if (r == Seek::Found) next = found;
        if (const auto indexed = indexedAfter(last); indexed && (!next || *indexed < *next)) next = indexed;
        return next;
    }

    // Rows the page scan holds whole are not looked for one by one: past
    // damage the tree would only fail on each of them again.
    std::optional<RowId> indexedAfter(RowId last)
    {
        loadIndexes();
        auto it = indexed_.upper_bound(last);
        while (it != indexed_.end() && paged_ && paged_->count(it->first)) ++it;
        if (it == indexed_.end()) return std::nullopt;
        return it->first;
    }

    // The key values that the indexes keep of every row.
    void loadIndexes()
    {
        if (indexesLoaded_) return;
        indexesLoaded_ = true;
        for (const db::IndexDef& idx : def_.indexes) {
            QStringList keys;
            std::vector<int> pos;
            for (const QString& k : idx.fields) {
                keys << db::quoted(k);
                int p = -1;
                for (int i = 0; i < int(def_.fields.size()); ++i)
                    if (def_.fields[i].name.compare(k, Qt::CaseInsensitive) == 0) p = i;
                pos.push_back(p);
            }
            sqlite3_stmt* s = nullptr;
            const QString sql = QStringLiteral("SELECT rowid, %1 FROM %2 INDEXED BY %3")
                                    .arg(keys.join(QStringLiteral(", ")), table_, db::quoted(idx.name));
            if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
                sqlite3_finalize(s);
                continue;
            }
            while (sqlite3_step(s) == SQLITE_ROW) {
                // A counter is never below 1: such an entry is read from a
                // damaged index page.
                if (def_.autoIncField() && sqlite3_column_int64(s, 0) < 1) continue;
                if (paged_ && paged_->count(sqlite3_column_int64(s, 0))) continue;
                QVariantList& values = indexed_[sqlite3_column_int64(s, 0)];
                if (values.isEmpty()) values = QVariantList(int(def_.fields.size()));
                for (int k = 0; k < int(pos.size()); ++k)
                    if (pos[k] >= 0) values[pos[k]] = columnValue(s, k + 1);
            }
            sqlite3_finalize(s);
        }
    }

    void readSingle(RowId id)
    {
        const int rc = single_.step(id);
        if (rc == SQLITE_ROW) {
            take(single_.s);
            return;
        }
        loadIndexes();
        const auto known = indexed_.find(id);
        Row row;
        row.rowid = id;
        row.values = known != indexed_.end() ? known->second : QVariantList(int(def_.fields.size()));
        if (rc == SQLITE_DONE) {
            if (known == indexed_.end()) return;
            note(3, QStringLiteral("Datensatz %1 ist verloren; die Problemtabelle hat seine Indexwerte").arg(id));
        } else {
            // The record is damaged: each field that can be read on its own.
            QStringList unreadable;
            for (int i = 0; i < int(def_.fields.size()); ++i) {
                Stmt one(db_, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(db::quoted(def_.fields[i].name), table_));
                if (one.step(id) == SQLITE_ROW) {
                    row.values[i] = columnValue(one.s, 0);
                } else {
                    if (def_.fields[i].type == FieldType::AutoInc) row.values[i] = qint64(id);
                    unreadable << def_.fields[i].name;
                }
            }
            note(2, QStringLiteral("Datensatz %1 ist beschädigt; nicht lesbar: %2").arg(id).arg(unreadable.join(QStringLiteral(", "))));
        }
        problems.push_back(std::move(row));
    }

    sqlite3* db_;
    const TableDef& def_;
    std::function<void(Row&&)> sound_;
    const std::set<RowId>* paged_;
    QString table_;
    QString scan_;
    Stmt seek_;
    Stmt single_;
    bool damaged_ = false;
    bool indexesLoaded_ = false;
    std::map<RowId, QVariantList> indexed_;
};

// Inserts rows in the layout of a table; false for a row that violates a key.
class Inserter {
public:
    Inserter(sqlite3* db, const TableDef& target, const TableDef& source, bool keepRowId) : db_(db)
    {
        QStringList cols, params;
        if (keepRowId) {
            cols << QStringLiteral("rowid");
            from_.push_back(-1);
        }
        for (const FieldDef& f : target.fields) {
            cols << db::quoted(f.name);
            int p = -2;
            for (int i = 0; i < int(source.fields.size()); ++i)
                if (source.fields[i].name.compare(f.name, Qt::CaseInsensitive) == 0) p = i;
            // A counter the source lacks keeps the row id.
            if (p == -2 && f.type == FieldType::AutoInc) p = -1;
            from_.push_back(p);
        }
        for (int i = 1; i <= cols.size(); ++i) params << QStringLiteral("?%1").arg(i);
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(db::quoted(target.name), cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt_, nullptr) != SQLITE_OK) db::throwSqlite(db, QString());
    }
    ~Inserter() { sqlite3_finalize(stmt_); }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    bool insert(const Row& row, const std::function<QVariant(const QVariant&)>& convert = nullptr)
    {
        sqlite3_reset(stmt_);
        for (int i = 0; i < int(from_.size()); ++i) {
            const int p = from_[i];
            QVariant v = p == -1 ? QVariant(qint64(row.rowid)) : p < 0 ? QVariant() : row.values[p];
            bindValue(db_, stmt_, i + 1, convert ? convert(v) : v);
        }
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE) return true;
        if ((rc & 0xFF) == SQLITE_CONSTRAINT) return false;
        db::throwSqlite(db_, QString());
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<int> from_;  // source field of each parameter; -1: the row id
};

// The counter's last value, so that the rebuilt table hands out no number twice.
qint64 lastCounter(sqlite3* db, const QString& table)
{
    sqlite3_stmt* s = nullptr;
    qint64 seq = 0;
    if (sqlite3_prepare_v2(db, "SELECT seq FROM sqlite_sequence WHERE name = ?1", -1, &s, nullptr) == SQLITE_OK) {
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW) seq = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    return seq;
}

void keepCounter(sqlite3* db, const QString& table, qint64 seq)
{
    if (seq <= 0) return;
    db::Statement up(db, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1"));
    up.bindAll({table, seq});
    up.step();
    if (sqlite3_changes(db) > 0) return;
    db::Statement in(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"));
    in.bindAll({table, seq});
    in.step();
}

// The backup keeps the damaged file's pages, with the table renamed after
// its new file where the layout allows, so that the engine sees a table of
// that name in it; otherwise the bytes stay as they are.
void renameTable(const QString& file, const QString& from, const QString& to)
{
    if (to.compare(from, Qt::CaseInsensitive) == 0) return;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        db::registerGerman(raw);
        const QString sql = QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(db::quoted(from), db::quoted(to));
        sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(raw);
}

QVariant asText(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QVariant();
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 17);
    if (v.typeId() == QMetaType::QByteArray) return QStringLiteral("X'%1'").arg(QString::fromLatin1(v.toByteArray().toHex()));
    return v.toString();
}

// What the pages hold besides the tree: rows the tree no longer reaches,
// the counter's rows and copies of the schema.
struct PageHarvest {
    std::map<RowId, Row> rows;       // complete rows with sound values
    std::map<RowId, Row> partial;    // rows with fields that cannot be read or hold wrong values
    std::vector<Row> conflicting;    // a second, different row of a key
    qint64 counter = 0;              // the highest counter row of the table
    std::multimap<QString, QString> indexStatements;  // by index name, from readable schema rows
    std::set<RowId> confirmed;       // tree rows that another copy on the pages holds as the tree gave them
};

bool sameValues(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i) {
        const bool an = !a[i].isValid() || a[i].isNull(), bn = !b[i].isValid() || b[i].isNull();
        if (an || bn) {
            if (an != bn) return false;
            continue;
        }
        const bool numbers = a[i].typeId() == QMetaType::Double || a[i].typeId() == QMetaType::LongLong;
        if (numbers ? a[i].toDouble() != b[i].toDouble() : a[i] != b[i]) return false;
    }
    return true;
}

// A record of the table's layout as the tree would give it: number fields
// as numbers, the counter as the row id.
Row rowOf(const pages::Record& r, const TableDef& def, bool& sound)
{
    Row row;
    row.rowid = r.rowid;
    row.values = r.values;
    sound = r.complete();
    for (int i = 0; i < int(def.fields.size()); ++i) {
        if (i >= row.values.size()) {
            row.values << QVariant();
            continue;
        }
        QVariant& v = row.values[i];
        if (def.fields[i].type == FieldType::AutoInc && (!v.isValid() || v.isNull())) v = QVariant(qint64(r.rowid));
        if (def.fields[i].type == FieldType::Number && v.typeId() == QMetaType::LongLong) v = QVariant(v.toDouble());
        if (sound && !valueProblem(def.fields[i], v).isEmpty()) sound = false;
    }
    if (!r.complete() && def.autoIncField()) {
        for (int i = 0; i < int(def.fields.size()); ++i)
            if (def.fields[i].type == FieldType::AutoInc) row.values[i] = qint64(r.rowid);
    }
    return row;
}

// The rows of the pages, beside the tree's. A record whose key the tree gave
// and that no other record of the pages shares is the one the tree read: its
// values are not decoded again.
PageHarvest harvestPages(const pages::PageFile& file, std::vector<pages::Record>& records, const TableDef& def,
                         const std::map<RowId, Row>& tree)
{
    PageHarvest h;
    const int fields = int(def.fields.size());
    std::unordered_map<RowId, int> copies;
    copies.reserve(records.size());
    for (const pages::Record& r : records)
        if (r.fieldCount == fields) ++copies[r.rowid];
    for (pages::Record& r : records) {
        if (r.fieldCount != 2 && r.fieldCount != 5 && r.fieldCount != fields) continue;
        const auto inTree = tree.find(r.rowid);
        if (r.fieldCount == fields && r.whole && inTree != tree.end() && copies[r.rowid] == 1) continue;
        file.readValues(r);
        if (r.fieldCount == 2 && r.complete() && r.values[0].toString() == def.name && r.values[1].typeId() == QMetaType::LongLong) {
            h.counter = std::max<qint64>(h.counter, r.values[1].toLongLong());
            continue;
        }
        if (r.fieldCount == 5 && r.complete() && r.values[0].toString() == QLatin1String("index")
            && r.values[2].toString().compare(def.name, Qt::CaseInsensitive) == 0 && r.values[4].typeId() == QMetaType::QString) {
            h.indexStatements.emplace(r.values[1].toString(), r.values[4].toString());
            continue;
        }
        if (r.fieldCount != fields) continue;
        bool sound = false;
        Row row = rowOf(r, def, sound);
        if (!sound) {
            auto& known = h.partial[row.rowid];
            if (known.values.isEmpty() || r.values.size() > known.values.size()) known = std::move(row);
            continue;
        }
        if (inTree != tree.end()) {
            if (sameValues(inTree->second.values, row.values)) h.confirmed.insert(row.rowid);
            else h.conflicting.push_back(std::move(row));
            continue;
        }
        const auto seen = h.rows.find(row.rowid);
        if (seen == h.rows.end()) h.rows.emplace(row.rowid, std::move(row));
        else if (!sameValues(seen->second.values, row.values)) h.conflicting.push_back(std::move(row));
    }
    return h;
}

QByteArray readAll(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return QByteArray();
    QByteArray out(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype at = 0;
    while (at < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + at, std::size_t(out.size() - at), off_t(at));
        if (n <= 0) break;
        at += n;
    }
    out.truncate(at);
    return out;
}

// The stored statement of each index of the source, by name.
std::map<QString, QString> storedIndexStatements(sqlite3* db, const QString& table)
{
    std::map<QString, QString> out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL",
                           -1, &s, nullptr) == SQLITE_OK) {
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            out[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))] =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    }
    sqlite3_finalize(s);
    return out;
}

bool sameIndex(const db::IndexDef& a, const db::IndexDef& b)
{
    if (a.unique != b.unique || a.caseInsensitive != b.caseInsensitive || a.fields.size() != b.fields.size()) return false;
    for (int i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].compare(b.fields[i], Qt::CaseInsensitive) != 0) return false;
    return true;
}

// The index statements of the rebuilt table: the stored one where it says
// what the layout asks for (so that its collation stays), the one made for
// the layout otherwise; stored indexes that the layout cannot describe (a
// key that is an expression) as stored; an index whose stored statement is
// lost from a readable copy of the schema.
struct IndexPlan {
    QString name;
    QString statement;  // empty: as made for the layout
    bool unique = false;
    QStringList copies;  // for a lost statement: the copies found, to try in turn
};

std::vector<IndexPlan> planIndexes(const SourceTable& source, const TableDef& target, const std::map<QString, QString>& stored,
                                   const std::multimap<QString, QString>& copies)
{
    std::vector<IndexPlan> plan;
    for (const db::IndexDef& idx : target.indexes) {
        IndexPlan p{idx.name, QString(), idx.unique, {}};
        const db::IndexDef* had = source.def.index(idx.name);
        const auto s = stored.find(had ? had->name : QString());
        // An index of an earlier version that folds with NOCASE is made anew,
        // in German order.
        if (had && s != stored.end() && sameIndex(*had, idx) && !s->second.contains(QLatin1String("NOCASE"), Qt::CaseInsensitive))
            p.statement = s->second;
        plan.push_back(p);
    }
    for (const db::IndexDef& idx : source.def.indexes) {
        if (target.index(idx.name)) continue;
        const bool expression = idx.fields.contains(QString()) || idx.fields.isEmpty();
        const auto s = stored.find(idx.name);
        if (expression && s != stored.end()) plan.push_back({idx.name, s->second, idx.unique, {}});
    }
    for (const QString& lost : source.lostIndexes) {
        if (target.index(lost)) continue;
        IndexPlan p{lost, QString(), false, {}};
        for (auto [it, end] = copies.equal_range(lost); it != end; ++it) p.copies << it->second;
        p.unique = !p.copies.isEmpty() && p.copies.first().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive);
        plan.push_back(p);
    }
    return plan;
}

void run(sqlite3* db, const QString& sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) db::throwSqlite(db, QString());
}

// Puts the planned statements in place of the indexes the new file was made
// with; the unique ones before the rows (a row that violates one is kept
// aside), the others after them (made once, which is faster).
void resolveIndexes(sqlite3* out, std::vector<IndexPlan>& plan)
{
    for (IndexPlan& p : plan) {
        bool made = false;
        {
            db::Statement q(out, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?1"));
            q.bind(1, p.name);
            made = q.step();
            if (made && p.statement.isEmpty()) p.statement = q.column(0).toString();
        }
        if (made) run(out, QStringLiteral("DROP INDEX %1").arg(db::quoted(p.name)));
    }
}

// A lost index takes the first copy of its statement that SQLite reads;
// without one the rebuild fails rather than leave the table without it.
void createIndexes(sqlite3* out, const std::vector<IndexPlan>& plan, bool unique)
{
    for (const IndexPlan& p : plan) {
        if (p.unique != unique) continue;
        if (!p.statement.isEmpty()) {
            run(out, p.statement);
            continue;
        }
        const bool made = std::any_of(p.copies.begin(), p.copies.end(), [&](const QString& copy) {
            return sqlite3_exec(out, copy.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        });
        if (!made)
            throw EDBEngineError(db::dbiErrLayoutUnreadable, QStringLiteral("Die Definition des Index %1 ist nicht lesbar").arg(p.name));
    }
}

}  // namespace

std::vector<Finding> rebuildOpenTable(const SourceTable& source, int sourceFd, const TableDef& layout,
                                      const RebuildTargets& targets)
{
    sqlite3* src = source.db.get();
    TableDef target = layout;
    target.name = source.def.name;
    const bool keepRowId = target.autoIncField() == nullptr;

    // The rows the tree gives, then those only the pages still hold.
    const pages::PageFile file(readAll(sourceFd));
    std::vector<pages::Record> records = file.records(false);
    std::set<RowId> paged;
    for (const pages::Record& r : records)
        if (r.fieldCount == int(source.def.fields.size()) && r.whole) paged.insert(r.rowid);
    std::map<RowId, Row> rows;
    Harvest harvest(src, source.def, [&](Row&& row) { rows.emplace(row.rowid, std::move(row)); }, &paged);
    harvest.run();
    PageHarvest pages = harvestPages(file, records, source.def, rows);
    const int fromTree = int(rows.size());
    for (auto& [id, row] : pages.rows) rows.emplace(id, row);
    const int fromPages = int(rows.size()) - fromTree;

    // Rows that cannot be read whole: what the pages hold of them, else what
    // the tree and the indexes gave.
    std::vector<Row> problems;
    std::set<RowId> problemIds;
    for (Row& r : harvest.problems) {
        if (rows.count(r.rowid)) continue;
        const auto p = pages.partial.find(r.rowid);
        // SQLite reads on into a damaged overflow page; the page scan stops
        // where its chain breaks.
        problems.push_back(p != pages.partial.end() ? p->second : r);
        problemIds.insert(r.rowid);
    }
    for (auto& [id, r] : pages.partial) {
        // A row that the tree gives whole but whose page holds only a part
        // of it (a file cut short reads on in zeros) is not known whole.
        if (!pages.confirmed.count(id) && !pages.rows.count(id)) rows.erase(id);
        if (!rows.count(id) && !problemIds.count(id)) problems.push_back(r);
    }
    std::sort(problems.begin(), problems.end(), [](const Row& a, const Row& b) { return a.rowid < b.rowid; });

    const std::map<QString, QString> stored = storedIndexStatements(src, source.def.name);
    std::vector<IndexPlan> plan = planIndexes(source, target, stored, pages.indexStatements);

    std::vector<Row> violations = std::move(pages.conflicting);
    std::vector<Finding> findings = std::move(harvest.findings);
    if (fromPages > 0)
        findings.push_back({3, QStringLiteral("%1 Datensätze von Seiten übernommen, die der Baum nicht mehr erreicht").arg(fromPages)});
    int kept = 0;
    const QString temp = buildTableFile(source.hostPath, target, [&](sqlite3* out) {
        // Room for the index sorts of a large table in memory.
        run(out, QStringLiteral("PRAGMA cache_size=-65536"));
        resolveIndexes(out, plan);
        createIndexes(out, plan, true);
        Inserter inserter(out, target, source.def, keepRowId);
        for (auto& [id, row] : rows) {
            if (inserter.insert(row)) ++kept;
            else violations.push_back(row);
        }
        createIndexes(out, plan, false);
        if (target.autoIncField()) {
            // The counter stays at the highest number any source shows.
            qint64 counter = std::max(lastCounter(src, source.def.name), pages.counter);
            for (const auto* list : {&problems, &violations})
                for (const Row& r : *list) counter = std::max<qint64>(counter, r.rowid);
            if (!rows.empty()) counter = std::max<qint64>(counter, rows.rbegin()->first);
            keepCounter(out, target.name, counter);
        }

        // The work tables, written now so that the table is replaced only
        // once everything that was kept aside is safe.
        TableDef keyViol;
        keyViol.name = db::tableNameOfFile(targets.keyViolations);
        keyViol.fields = target.fields;
        for (FieldDef& f : keyViol.fields)
            if (f.type == FieldType::AutoInc) f.type = FieldType::Number;
        writeWorkTable(targets.keyViolations, keyViol, [&](sqlite3* db) {
            Inserter ins(db, keyViol, source.def, false);
            for (const Row& r : violations) ins.insert(r);
        });
        TableDef problem;
        problem.name = db::tableNameOfFile(targets.problems);
        for (const FieldDef& f : source.def.fields)
            problem.fields.push_back({f.name, FieldType::Memo, f.size > 0 ? f.size : 20});
        writeWorkTable(targets.problems, problem, [&](sqlite3* db) {
            Inserter ins(db, problem, source.def, false);
            for (const Row& r : problems) ins.insert(r, asText);
        });
    });
    try {
        copyFile(sourceFd, targets.backup, [&](const QString& copy) {
            renameTable(copy, source.def.name, db::tableNameOfFile(targets.backup));
            markWorkTable(copy);
        });
        // A journal of the damaged file belongs with its backup: beside the
        // new table it would be played back into it.
        const QString journal = source.hostPath + QStringLiteral("-journal");
        if (QFileInfo::exists(journal)
            && std::rename(journal.toLocal8Bit().constData(), (targets.backup + QStringLiteral("-journal")).toLocal8Bit().constData()) != 0)
            throw EDBEngineError(db::dbiErrCannotWrite, QStringLiteral("%1: %2").arg(db::dbiErrorText(db::dbiErrCannotWrite), journal));
        QFile::setPermissions(temp, QFile::permissions(source.hostPath));
        replaceFile(temp, source.hostPath);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    for (const Row& r : violations)
        findings.push_back({1, QStringLiteral("Datensatz %1 verletzt einen Schlüssel; in der Schlüsselverletzungstabelle").arg(r.rowid)});
    findings.push_back({0, QStringLiteral("%1 Datensätze übernommen, %2 in der Schlüsselverletzungstabelle, %3 in der Problemtabelle")
                               .arg(kept)
                               .arg(violations.size())
                               .arg(problems.size())});
    return findings;
}

}  // namespace platform::tableutil::detail
