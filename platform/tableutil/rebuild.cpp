// Rebuilding a table: every row that can still be read goes into a fresh
// table file. The tree is read first; where its pages are damaged, the
// reading resumes after the damage. Besides it, every table leaf page of the
// file is read on its own (pagescan.h), which finds the rows below a damaged
// interior or root page. The tree's row wins on its key, and SQLite copies
// the tree's rows into the new file itself; rows that cannot be read whole
// go to the problem table with what can be read of them, or with what the
// indexes still know.
#include "platform/tableutil/tablesource.h"

#include "platform/tableutil/pagescan.h"

#include "platform/db/engine.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/runtime/exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <sqlite3.h>

namespace platform::tableutil::detail {

using db::FieldDef;
using db::FieldType;
using db::TableDef;

namespace {

using RowId = sqlite3_int64;

struct Row {
    RowId rowid = 0;
    QVariantList values;  // by field of the source layout
    // A row the tree gave sound keeps its values in the file: the scan that
    // gave it, and its place in the order of everything the tree gave.
    int segment = -1;
    qint64 ordinal = -1;
    bool fromTree() const { return segment >= 0; }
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

void run(sqlite3* db, const QString& sql) { db::Statement(db, sql).step(); }

// The values of a result row's columns from `first` on, one per field.
QVariantList valuesOf(sqlite3_stmt* s, int first, int count)
{
    QVariantList values;
    values.reserve(count);
    for (int i = first; i < first + count; ++i) values << columnValue(s, i);
    return values;
}

// Reads the rows of a table in row-id order and goes on past damage. The
// rows it reads sound are only counted: a rebuild copies them from the file.
class Harvest {
public:
    // `highest`: the highest key a record of the file holds.
    Harvest(sqlite3* db, const TableDef& def, std::function<void(Row&&)> sound, const std::set<RowId>* paged,
            RowId highest)
        : db_(db), def_(def), sound_(std::move(sound)), paged_(paged), highest_(highest),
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

    // The values of a row the tree gave sound.
    QVariantList values(RowId id)
    {
        bool found = false;
        if (!stepAt(single_, id, found) || !found) return QVariantList(int(def_.fields.size()));
        return valuesOf(single_.handle(), 1, int(def_.fields.size()));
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
        const RowId id = sqlite3_column_int64(s, 0);
        const qint64 ordinal = ordinal_++;
        // A counter is never below 1: such a row is read from zeros, where
        // a file cut short ends.
        if (def_.autoIncField() && id < 1) return;
        QStringList bad;
        for (int i = 0; i < int(def_.fields.size()); ++i) {
            const QString problem = valueProblem(def_.fields[i], s, i + 1);
            if (!problem.isEmpty()) bad << QStringLiteral("Feld '%1' %2").arg(def_.fields[i].name, problem);
        }
        if (bad.isEmpty()) {
            ++soundRows;
            sound_(Row{id, {}, segment_, ordinal});
            return;
        }
        note(2, QStringLiteral("Datensatz %1 in der Problemtabelle: %2").arg(id).arg(bad.join(QStringLiteral(", "))));
        problems.push_back(Row{id, valuesOf(s, 1, int(def_.fields.size()))});
    }

    // Steps a statement of one row id; false where the tree fails on it.
    static bool stepAt(db::Statement& s, RowId id, bool& row)
    {
        s.reset();
        s.bind(1, qint64(id));
        try {
            row = s.step();
            return true;
        } catch (const EDBEngineError&) {
            return false;
        }
    }

    // Reads on from `last`; true when the table's end was reached.
    bool scanFrom(RowId& last)
    {
        ++segment_;
        db::Statement s(db_, scan_);
        s.bind(1, qint64(last));
        try {
            while (s.step()) {
                last = sqlite3_column_int64(s.handle(), 0);
                take(s.handle());
            }
            return true;
        } catch (const EDBEngineError&) {
            return false;
        }
    }

    Seek seek(RowId after, RowId& found)
    {
        bool row = false;
        if (!stepAt(seek_, after, row)) return Seek::Error;
        if (!row) return Seek::End;
        found = seek_.columnInt64(0);
        return Seek::Found;
    }

    // The next row after `last` that the table or an index still knows.
    std::optional<RowId> nextAfter(RowId last)
    {
        std::optional<RowId> next;
        RowId found = 0;
        Seek r = seek(last, found);
        if (r == Seek::Error) {
            // The way to the next row crosses a damaged page: look further on,
            // as far as a row of the file can be.
            const RowId base = std::max<RowId>(last, 0);
            for (int k = 0; k < 62 && r == Seek::Error && base + (RowId(1) << k) <= highest_; ++k)
                r = seek(base + (RowId(1) << k), found);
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
            try {
                db::Statement s(db_, QStringLiteral("SELECT rowid, %1 FROM %2 INDEXED BY %3")
                                         .arg(keys.join(QStringLiteral(", ")), table_, db::quoted(idx.name)));
                while (s.step()) {
                    const RowId id = s.columnInt64(0);
                    // A counter is never below 1: such an entry is read from a
                    // damaged index page.
                    if (def_.autoIncField() && id < 1) continue;
                    if (paged_ && paged_->count(id)) continue;
                    QVariantList& values = indexed_[id];
                    if (values.isEmpty()) values = QVariantList(int(def_.fields.size()));
                    for (int k = 0; k < int(pos.size()); ++k)
                        if (pos[k] >= 0) values[pos[k]] = columnValue(s.handle(), k + 1);
                }
            } catch (const EDBEngineError&) {
                // An index that does not read to its end gave what it could.
            }
        }
    }

    void readSingle(RowId id)
    {
        ++segment_;
        bool found = false;
        const bool read = stepAt(single_, id, found);
        if (read && found) {
            take(single_.handle());
            return;
        }
        loadIndexes();
        const auto known = indexed_.find(id);
        Row row;
        row.rowid = id;
        row.values = known != indexed_.end() ? known->second : QVariantList(int(def_.fields.size()));
        if (read) {
            if (known == indexed_.end()) return;
            note(3, QStringLiteral("Datensatz %1 ist verloren; die Problemtabelle hat seine Indexwerte").arg(id));
        } else {
            // The record is damaged: each field that can be read on its own.
            QStringList unreadable;
            for (int i = 0; i < int(def_.fields.size()); ++i) {
                bool got = false;
                db::Statement one(db_, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(db::quoted(def_.fields[i].name), table_));
                if (stepAt(one, id, got) && got) {
                    row.values[i] = columnValue(one.handle(), 0);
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
    RowId highest_;
    QString table_;
    QString scan_;
    db::Statement seek_;
    db::Statement single_;
    bool damaged_ = false;
    bool indexesLoaded_ = false;
    std::map<RowId, QVariantList> indexed_;
    int segment_ = -1;
    qint64 ordinal_ = 0;
};

// Inserts rows in the layout of a table.
class Inserter {
public:
    using Convert = std::function<QVariant(const QVariant&)>;

    Inserter(sqlite3* db, const TableDef& target, const TableDef& source, bool keepRowId)
        : db_(db), head_(insertHead(target, source, keepRowId, from_)), stmt_(db, head_ + valuesSql(1))
    {
    }

    // One row; false when it violates a key.
    bool insert(const Row& row, const Convert& convert = nullptr)
    {
        const Row* one = &row;
        return insertInto(stmt_, &one, 1, convert);
    }

    // Rows in batches, one statement each: a table with a counter updates it
    // once per statement, not once per row. A batch in which a row violates
    // a key inserts none of its rows and goes again row by row; the rows
    // that violate one join `violations`. Returns how many went in.
    int insertAll(const std::vector<const Row*>& rows, std::vector<Row>& violations, const Convert& convert = nullptr)
    {
        int kept = 0;
        std::size_t at = 0;
        for (; rows.size() - at >= kBatch; at += kBatch) {
            if (!batch_) batch_.emplace(db_, head_ + valuesSql(kBatch));
            if (insertInto(*batch_, rows.data() + at, kBatch, convert)) {
                kept += int(kBatch);
                continue;
            }
            for (std::size_t k = at; k < at + kBatch; ++k) kept += insertOrSetAside(*rows[k], violations, convert);
        }
        for (; at < rows.size(); ++at) kept += insertOrSetAside(*rows[at], violations, convert);
        return kept;
    }

private:
    static constexpr std::size_t kBatch = 64;

    int insertOrSetAside(const Row& row, std::vector<Row>& violations, const Convert& convert)
    {
        if (insert(row, convert)) return 1;
        violations.push_back(row);
        return 0;
    }

    // Binds `count` rows to a statement of as many and runs it; false when a
    // row violates a key, which leaves none of them inserted.
    bool insertInto(db::Statement& stmt, const Row* const* rows, std::size_t count, const Convert& convert)
    {
        sqlite3_stmt* s = stmt.handle();
        // Every parameter is bound anew for each run.
        sqlite3_reset(s);
        const int width = int(from_.size());
        texts_.resize(count * from_.size());
        QVariant converted;
        for (std::size_t r = 0; r < count; ++r) {
            const Row& row = *rows[r];
            for (int i = 0; i < width; ++i) {
                const int at = int(r) * width + i;
                const int p = from_[i];
                if (p < 0) {
                    bindChecked(p == -1 ? sqlite3_bind_int64(s, at + 1, row.rowid) : sqlite3_bind_null(s, at + 1));
                    continue;
                }
                const QVariant& v = convert ? (converted = convert(row.values[p])) : row.values[p];
                switch (v.typeId()) {
                case QMetaType::QString: {
                    // Held as UTF-8 until the next run, which the file
                    // stores: SQLite takes it as it stands.
                    QByteArray& text = texts_[std::size_t(at)];
                    text = static_cast<const QString*>(v.constData())->toUtf8();
                    bindChecked(sqlite3_bind_text(s, at + 1, text.constData(), int(text.size()), SQLITE_STATIC));
                    break;
                }
                case QMetaType::Double: bindChecked(sqlite3_bind_double(s, at + 1, *static_cast<const double*>(v.constData()))); break;
                case QMetaType::LongLong: bindChecked(sqlite3_bind_int64(s, at + 1, *static_cast<const qint64*>(v.constData()))); break;
                default: stmt.bind(at + 1, v);
                }
            }
        }
        try {
            stmt.step();
            return true;
        } catch (const EDBEngineError& e) {
            if ((e.ErrorCode() & 0xFF) == SQLITE_CONSTRAINT) return false;
            throw;
        }
    }

    // The statement up to its values, and the source field of each value
    // (-1: the row id).
    static QString insertHead(const TableDef& target, const TableDef& source, bool keepRowId, std::vector<int>& from)
    {
        QStringList cols;
        if (keepRowId) {
            cols << QStringLiteral("rowid");
            from.push_back(-1);
        }
        for (const FieldDef& f : target.fields) {
            cols << db::quoted(f.name);
            int p = -2;
            for (int i = 0; i < int(source.fields.size()); ++i)
                if (source.fields[i].name.compare(f.name, Qt::CaseInsensitive) == 0) p = i;
            // A counter the source lacks keeps the row id.
            if (p == -2 && f.type == FieldType::AutoInc) p = -1;
            from.push_back(p);
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(db::quoted(target.name), cols.join(QStringLiteral(", ")));
    }

    // The parameters of `rows` rows.
    QString valuesSql(std::size_t rows) const
    {
        QStringList params;
        for (std::size_t i = 0; i < from_.size(); ++i) params << QStringLiteral("?");
        const QString one = QLatin1Char('(') + params.join(QStringLiteral(", ")) + QLatin1Char(')');
        QStringList all;
        for (std::size_t r = 0; r < rows; ++r) all << one;
        return all.join(QStringLiteral(", "));
    }

    void bindChecked(int rc)
    {
        if (rc != SQLITE_OK) db::throwSqlite(db_, QString());
    }

    sqlite3* db_;
    std::vector<int> from_;
    QString head_;
    db::Statement stmt_;
    std::optional<db::Statement> batch_;
    std::vector<QByteArray> texts_;
};

// The source's rows that the tree gave sound, copied in runs by SQLite
// itself from the source attached to the new file: no value passes through
// this program. Where the source cannot be attached (its schema reads only
// with the entries SQLite skips), the rows are read and bound one by one.
class TreeCopy {
public:
    TreeCopy(sqlite3* out, const TableDef& target, const SourceTable& source, bool keepRowId, bool attached,
             Inserter& inserter, Harvest& tree)
        : out_(out), inserter_(inserter), tree_(tree)
    {
        const QString table = db::quoted(source.def.name);
        if (attached) {
            QStringList cols, exprs;
            if (keepRowId) {
                cols << QStringLiteral("rowid");
                exprs << QStringLiteral("rowid");
            }
            for (const FieldDef& f : target.fields) {
                cols << db::quoted(f.name);
                const FieldDef* from = source.def.field(f.name);
                exprs << (from ? db::quoted(from->name) : f.type == FieldType::AutoInc ? QStringLiteral("rowid") : QStringLiteral("NULL"));
            }
            // The limit ends each run at its last row, before a step past it
            // that may meet the damage where the scan ended.
            direct_.emplace(out, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM src.%4 WHERE rowid BETWEEN ?1 AND ?2 "
                                                "ORDER BY rowid LIMIT ?3")
                                     .arg(db::quoted(target.name), cols.join(QStringLiteral(", ")), exprs.join(QStringLiteral(", ")), table));
            keys_.emplace(out, QStringLiteral("SELECT rowid FROM src.%1 WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid LIMIT ?3").arg(table));
        } else {
            read_.emplace(source.db.get(), QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid LIMIT ?3")
                                               .arg(columnList(source.def), table));
        }
        fields_ = int(source.def.fields.size());
    }

    // Copies the `count` rows from one key to another; those that violate a
    // key go to `violations`. Returns how many it copied.
    int copy(RowId first, RowId last, qint64 count, std::vector<Row>& violations)
    {
        if (!direct_) {
            int copied = 0;
            bindRange(*read_, first, last, count);
            while (read_->step()) {
                Row row{read_->columnInt64(0), valuesOf(read_->handle(), 1, fields_)};
                if (inserter_.insert(row)) ++copied;
                else violations.push_back(std::move(row));
            }
            return copied;
        }
        if (copyRange(first, last, count)) return sqlite3_changes(out_);
        // A key is violated: one by one.
        std::vector<RowId> ids;
        bindRange(*keys_, first, last, count);
        while (keys_->step()) ids.push_back(keys_->columnInt64(0));
        int copied = 0;
        for (const RowId id : ids) {
            if (copyRange(id, id, 1)) ++copied;
            else violations.push_back(Row{id, tree_.values(id)});
        }
        return copied;
    }

private:
    static void bindRange(db::Statement& s, RowId first, RowId last, qint64 count)
    {
        s.reset();
        s.bindAll({qint64(first), qint64(last), count});
    }

    // False when a row violates a key: then the statement copied none.
    bool copyRange(RowId first, RowId last, qint64 count)
    {
        bindRange(*direct_, first, last, count);
        try {
            direct_->step();
            return true;
        } catch (const EDBEngineError& e) {
            if ((e.ErrorCode() & 0xFF) == SQLITE_CONSTRAINT) return false;
            throw;
        }
    }

    sqlite3* out_;
    Inserter& inserter_;
    Harvest& tree_;
    int fields_ = 0;
    std::optional<db::Statement> direct_, keys_, read_;
};

// Attaches the source to the new file's connection as "src", before its
// transaction; false where its schema does not read there.
bool attachSource(sqlite3* out, const SourceTable& source)
{
    try {
        if (source.repairedImage) {
            sqlite3_int64 size = 0;
            unsigned char* image = sqlite3_serialize(source.db.get(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
            if (!image) return false;
            run(out, QStringLiteral("ATTACH ':memory:' AS src"));
            if (sqlite3_deserialize(out, "src", image, size, size, SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) return false;
        } else {
            db::Statement attach(out, QStringLiteral("ATTACH ?1 AS src"));
            attach.bind(1, source.hostPath);
            attach.step();
            run(out, QStringLiteral("PRAGMA src.mmap_size=%1").arg(std::max<qint64>(source.size(), 1)));
        }
        db::Statement(out, QStringLiteral("SELECT rowid FROM src.%1 LIMIT 0").arg(db::quoted(source.def.name))).step();
        return true;
    } catch (const EDBEngineError&) {
        return false;
    }
}

// The receipt number's range: a counter outside it was never issued.
constexpr qint64 kHighestNumber = 2147483647;
bool inRange(qint64 n) { return n >= 1 && n <= kHighestNumber; }

// The counter's last value as the tree gives it; 0 where it cannot.
qint64 lastCounter(sqlite3* db, const QString& table)
{
    try {
        db::Statement s(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?1"));
        s.bind(1, table);
        return s.step() ? s.columnInt64(0) : 0;
    } catch (const EDBEngineError&) {
        return 0;
    }
}

void keepCounter(sqlite3* db, const QString& table, qint64 seq)
{
    if (seq <= 0) return;
    db::Statement up(db, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1"));
    up.bindAll({table, seq});
    up.step();
    if (sqlite3_changes(db) == 0) {
        db::Statement in(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"));
        in.bindAll({table, seq});
        in.step();
    }
    db::noteIssuedNumber(db, seq);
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
    // Rows with fields that cannot be read or hold wrong values, with the
    // fields read whole of each.
    std::map<RowId, std::pair<Row, int>> partial;
    std::vector<Row> conflicting;    // a second, different row of a key
    qint64 counter = 0;              // the highest counter row of the table within the range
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
// as numbers, the counter as the row id. Takes the record's values.
Row rowOf(pages::Record& r, const TableDef& def, bool& sound)
{
    Row row;
    row.rowid = r.rowid;
    const int read = int(r.values.size());
    sound = r.complete();
    row.values = std::move(r.values);
    r.values.clear();
    for (int i = 0; i < int(def.fields.size()); ++i) {
        if (i >= row.values.size()) {
            // The readable start of a field cut off, then nothing.
            row.values << (i == read ? r.cut : QVariant());
            continue;
        }
        QVariant& v = row.values[i];
        if (def.fields[i].type == FieldType::AutoInc && (!v.isValid() || v.isNull())) v = QVariant(qint64(r.rowid));
        if (def.fields[i].type == FieldType::Number && v.typeId() == QMetaType::LongLong) v = QVariant(v.toDouble());
        if (sound && !valueProblem(def.fields[i], v).isEmpty()) sound = false;
    }
    if (read < int(def.fields.size()) && def.autoIncField()) {
        for (int i = 0; i < int(def.fields.size()); ++i)
            if (def.fields[i].type == FieldType::AutoInc) row.values[i] = qint64(r.rowid);
    }
    return row;
}

// The rows of the pages, beside the tree's. A record whose key the tree gave
// and that no other record of the pages shares is the one the tree read: its
// values are not decoded again.
PageHarvest harvestPages(const pages::PageFile& file, std::vector<pages::Record>& records, const TableDef& def,
                         const std::map<RowId, Row>& tree, Harvest& treeValues)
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
            if (inRange(r.values[1].toLongLong())) h.counter = std::max<qint64>(h.counter, r.values[1].toLongLong());
            continue;
        }
        if (r.fieldCount == 5 && r.complete() && r.values[0].toString() == QLatin1String("index")
            && r.values[2].toString().compare(def.name, Qt::CaseInsensitive) == 0 && r.values[4].typeId() == QMetaType::QString) {
            h.indexStatements.emplace(r.values[1].toString(), r.values[4].toString());
            continue;
        }
        if (r.fieldCount != fields) continue;
        bool sound = false;
        const int read = int(r.values.size());
        Row row = rowOf(r, def, sound);
        if (!sound) {
            auto& [known, knownRead] = h.partial[row.rowid];
            if (known.values.isEmpty() || read > knownRead) {
                known = std::move(row);
                knownRead = read;
            }
            continue;
        }
        if (inTree != tree.end()) {
            if (sameValues(treeValues.values(row.rowid), row.values)) h.confirmed.insert(row.rowid);
            else h.conflicting.push_back(std::move(row));
            continue;
        }
        const auto seen = h.rows.find(row.rowid);
        if (seen == h.rows.end()) h.rows.emplace(row.rowid, std::move(row));
        else if (!sameValues(seen->second.values, row.values)) h.conflicting.push_back(std::move(row));
    }
    return h;
}

// The stored statement of each index of the source, by name.
std::map<QString, QString> storedIndexStatements(sqlite3* db, const QString& table)
{
    std::map<QString, QString> out;
    try {
        db::Statement s(db, QStringLiteral("SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL"));
        s.bind(1, table);
        while (s.step()) out[s.column(0).toString()] = s.column(1).toString();
    } catch (const EDBEngineError&) {
        // The statements that read are kept as stored.
    }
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

// The statement of each planned index of the layout that keeps none of its
// own: the one made for the layout. The new file is made without indexes;
// the unique ones are made before the rows (a row that violates one is kept
// aside), the others after them (made once, which is faster).
void resolveIndexes(const TableDef& target, std::vector<IndexPlan>& plan)
{
    for (IndexPlan& p : plan)
        if (const db::IndexDef* idx = target.index(p.name); idx && p.statement.isEmpty()) p.statement = db::createIndexSql(target, *idx);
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
            try {
                run(out, copy);
                return true;
            } catch (const EDBEngineError&) {
                return false;
            }
        });
        if (!made)
            throw EDBEngineError(db::dbiErrLayoutUnreadable, QStringLiteral("Die Definition des Index %1 ist nicht lesbar").arg(p.name));
    }
}

}  // namespace

namespace {

// What a rebuild reads of the damaged table.
struct Harvested {
    std::unique_ptr<Harvest> tree;  // the reading of the tree, for the values of its rows
    std::map<RowId, Row> rows;     // whole and sound, by key
    std::vector<Row> problems;     // what can be read of the others
    std::vector<Row> violations;   // a second, different row of a key
    std::vector<Finding> findings;
    std::map<QString, QString> storedIndexes;       // the statements of the source's indexes
    std::multimap<QString, QString> indexCopies;    // copies of them on the pages
    qint64 counter = 0;            // the highest counter row on the pages, within the range
};

// The rows the tree gives, then those only the pages still hold.
void readRows(const SourceTable& source, Harvested& out)
{
    const pages::PageFile file(source.bytes());
    std::vector<pages::Record> records = file.records(false);
    std::set<RowId> paged;
    RowId highest = 0;
    for (const pages::Record& r : records) {
        // A record of any layout: rows written before a field was added
        // hold fewer.
        highest = std::max<RowId>(highest, r.rowid);
        if (r.fieldCount == int(source.def.fields.size()) && r.whole) paged.insert(r.rowid);
    }
    std::map<RowId, Row>& rows = out.rows;
    out.tree = std::make_unique<Harvest>(source.db.get(), source.def,
                                         [&](Row&& row) { rows.emplace_hint(rows.end(), row.rowid, std::move(row)); }, &paged,
                                         highest);
    Harvest& harvest = *out.tree;
    harvest.run();
    PageHarvest pages = harvestPages(file, records, source.def, rows, harvest);
    const int fromTree = int(rows.size());
    std::set<RowId> wholeOnPages;
    for (const auto& [id, r] : pages.partial)
        if (pages.rows.count(id)) wholeOnPages.insert(id);
    rows.merge(pages.rows);
    const int fromPages = int(rows.size()) - fromTree;

    // Rows that cannot be read whole: what the pages hold of them, else what
    // the tree and the indexes gave.
    std::set<RowId> problemIds;
    for (Row& r : harvest.problems) {
        if (rows.count(r.rowid)) continue;
        const auto p = pages.partial.find(r.rowid);
        // SQLite reads on into a damaged overflow page; the page scan stops
        // where its chain breaks.
        out.problems.push_back(p != pages.partial.end() ? p->second.first : r);
        problemIds.insert(r.rowid);
    }
    for (auto& [id, partial] : pages.partial) {
        const Row& r = partial.first;
        // A row that the tree gives whole but whose page holds only a part
        // of it (a file cut short reads on in zeros) is not known whole.
        if (!pages.confirmed.count(id) && !wholeOnPages.count(id)) rows.erase(id);
        if (!rows.count(id) && !problemIds.count(id)) out.problems.push_back(r);
    }
    std::sort(out.problems.begin(), out.problems.end(), [](const Row& a, const Row& b) { return a.rowid < b.rowid; });

    out.storedIndexes = storedIndexStatements(source.db.get(), source.def.name);
    out.indexCopies = std::move(pages.indexStatements);
    out.violations = std::move(pages.conflicting);
    out.findings = std::move(harvest.findings);
    if (fromPages > 0)
        out.findings.push_back({3, QStringLiteral("%1 Datensätze von Seiten übernommen, die der Baum nicht mehr erreicht").arg(fromPages)});
    out.counter = pages.counter;
}

// The highest number the counter ever issued, within the range: of the
// counter as the tree and the pages keep it, of its copy in the header, and
// of every row read.
qint64 highestIssued(const SourceTable& source, const Harvested& h)
{
    qint64 counter = h.counter;
    for (const qint64 n : {lastCounter(source.db.get(), source.def.name), db::issuedNumber(source.db.get())})
        if (inRange(n)) counter = std::max(counter, n);
    for (const auto* list : {&h.problems, &h.violations})
        for (const Row& r : *list)
            if (inRange(r.rowid)) counter = std::max<qint64>(counter, r.rowid);
    for (auto it = h.rows.rbegin(); it != h.rows.rend(); ++it)
        if (inRange(it->first)) return std::max<qint64>(counter, it->first);
    return counter;
}

// Inserts the rows kept: the tree's in the runs one scan gave them, the
// pages' one by one. A row that violates a key joins the violations.
// Returns how many went in.
int insertRows(sqlite3* out, const TableDef& target, const SourceTable& source, bool attached, Harvested& h)
{
    const bool keepRowId = target.autoIncField() == nullptr;
    Inserter inserter(out, target, source.def, keepRowId);
    TreeCopy tree(out, target, source, keepRowId, attached, inserter, *h.tree);
    int kept = 0;
    // The pages' rows wait for the next run of the tree's, in their order.
    std::vector<const Row*> paged;
    for (auto it = h.rows.begin(); it != h.rows.end();) {
        if (!it->second.fromTree()) {
            paged.push_back(&it->second);
            ++it;
            continue;
        }
        kept += inserter.insertAll(paged, h.violations);
        paged.clear();
        auto last = it;
        for (auto next = std::next(it); next != h.rows.end() && next->second.segment == it->second.segment
                                        && next->second.ordinal == last->second.ordinal + 1;
             ++next)
            last = next;
        kept += tree.copy(it->first, last->first, last->second.ordinal - it->second.ordinal + 1, h.violations);
        it = std::next(last);
    }
    return kept + inserter.insertAll(paged, h.violations);
}

// The key-violation and the problem table. One without rows keeps nothing
// that a crash could lose, and is not synced.
void writeSetAside(const TableDef& target, const SourceTable& source, const RebuildTargets& targets, const Harvested& h)
{
    TableDef keyViol;
    keyViol.name = db::tableNameOfFile(targets.keyViolations);
    keyViol.fields = target.fields;
    for (FieldDef& f : keyViol.fields)
        if (f.type == FieldType::AutoInc) f.type = FieldType::Number;
    writeWorkTable(targets.keyViolations, keyViol, [&](sqlite3* db) {
        Inserter ins(db, keyViol, source.def, false);
        for (const Row& r : h.violations) ins.insert(r);
    }, !h.violations.empty());
    TableDef problem;
    problem.name = db::tableNameOfFile(targets.problems);
    for (const FieldDef& f : source.def.fields) problem.fields.push_back({f.name, FieldType::Memo, f.size > 0 ? f.size : 20});
    writeWorkTable(targets.problems, problem, [&](sqlite3* db) {
        Inserter ins(db, problem, source.def, false);
        for (const Row& r : h.problems) ins.insert(r, asText);
    }, !h.problems.empty());
}

// The new table file beside the damaged one, with the rows, the indexes and
// the counter, and the work tables of what it keeps aside, written before
// the table is replaced so that everything kept aside is safe by then.
void writeNewTable(fs::FileReplacement& out, const SourceTable& source, const TableDef& layout, const RebuildTargets& targets,
                   Harvested& h, int& kept)
{
    TableDef target = layout;
    target.name = source.def.name;
    std::vector<IndexPlan> plan = planIndexes(source, target, h.storedIndexes, h.indexCopies);
    const qint64 counter = target.autoIncField() ? highestIssued(source, h) : 0;
    resolveIndexes(target, plan);
    TableDef bare = target;
    bare.indexes.clear();
    bool attached = false;
    buildTableFile(out, source.hostPath, bare, [&](sqlite3* out) {
        // Room for the index sorts of a large table in memory.
        run(out, QStringLiteral("PRAGMA cache_size=-65536"));
        createIndexes(out, plan, true);
        kept = insertRows(out, target, source, attached, h);
        createIndexes(out, plan, false);
        if (counter > 0) keepCounter(out, target.name, counter);
        writeSetAside(target, source, targets, h);
    }, [&](sqlite3* out) { attached = attachSource(out, source); }, source.file.get());
}

// The damaged file becomes the backup, renamed inside after it and marked as
// a work table; the new file takes the table's place.
void replaceDamaged(const SourceTable& source, fs::FileReplacement& out, const RebuildTargets& targets)
{
    writeBackup(source.bytes(), targets.backup);
    // A journal of the damaged file belongs with its backup: beside the
    // new table it would be played back into it. One SQLite could play
    // back has been by now; a hot one stays with its table.
    const QString journal = source.hostPath + QStringLiteral("-journal");
    if (hotJournal(source.hostPath))
        throw EDBEngineError(db::dbiErrTableBusy, QStringLiteral("Die Tabelle hat eine unvollendete Änderung: %1").arg(source.hostPath));
    if (QFileInfo::exists(journal)
        && std::rename(journal.toLocal8Bit().constData(), (targets.backup + QStringLiteral("-journal")).toLocal8Bit().constData()) != 0)
        throw EDBEngineError(db::dbiErrCannotWrite, QStringLiteral("%1: %2").arg(db::dbiErrorText(db::dbiErrCannotWrite), journal));
    commitReplacement(out, source.hostPath, true);
}

}  // namespace

std::vector<Finding> rebuildOpenTable(const SourceTable& source, const TableDef& layout, const RebuildTargets& targets)
{
    Harvested h;
    readRows(source, h);
    int kept = 0;
    // Whatever is not committed goes with it.
    fs::FileReplacement out;
    writeNewTable(out, source, layout, targets, h, kept);
    replaceDamaged(source, out, targets);

    std::vector<Finding> findings = std::move(h.findings);
    for (const Row& r : h.violations)
        findings.push_back({1, QStringLiteral("Datensatz %1 verletzt einen Schlüssel; in der Schlüsselverletzungstabelle").arg(r.rowid)});
    findings.push_back({0, QStringLiteral("%1 Datensätze übernommen, %2 in der Schlüsselverletzungstabelle, %3 in der Problemtabelle")
                               .arg(kept)
                               .arg(h.violations.size())
                               .arg(h.problems.size())});
    return findings;
}

}  // namespace platform::tableutil::detail
