#include "platform/db/tablefile.h"

#include "platform/db/collation.h"
#include "platform/db/sqlite.h"
#include "platform/runtime/exceptions.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace platform::db {

// The lookup ignores case, scans in order and returns the first match. The pointer stays valid
// only while fields is left unchanged.
const FieldDef* TableDef::field(const QString& n) const
{
    for (const FieldDef& f : fields)
        if (f.name.compare(n, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

const IndexDef* TableDef::index(const QString& n) const
{
    for (const IndexDef& i : indexes)
        if (i.name.compare(n, Qt::CaseInsensitive) == 0) return &i;
    return nullptr;
}

const FieldDef* TableDef::autoIncField() const
{
    for (const FieldDef& f : fields)
        if (f.type == FieldType::AutoInc) return &f;
    return nullptr;
}

// completeBaseName drops only the last extension: "a.b.db" gives "a.b".
QString tableNameOfFile(const QString& path) { return QFileInfo(path).completeBaseName(); }

QString quoted(const QString& identifier)
{
    QString s = identifier;
    // An embedded quote is doubled: my"col becomes "my""col".
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString germanCollate() { return QStringLiteral(" COLLATE ") + QLatin1String(kGermanCollation); }

QString germanPrefixMatch(const QString& quotedColumn)
{
    // Gives the function named by kGermanPrefixFunction, called on the column and one "?". The
    // caller binds the prefix to that parameter.
    return QLatin1String(kGermanPrefixFunction) + QLatin1Char('(') + quotedColumn + QStringLiteral(", ?)");
}

QString createIndexSql(const TableDef& def, const IndexDef& idx)
{
    QStringList keys;
    for (const QString& k : idx.fields) {
        const FieldDef* f = def.field(k);
        // Only Alpha and Memo keys take the collation. A key naming no field of the layout gets
        // none.
        const bool text = f && (f->type == FieldType::Alpha || f->type == FieldType::Memo);
        keys << quoted(k) + (text && idx.caseInsensitive ? germanCollate() : QString());
    }
    // For example, a unique case-free index "ByName" on the Alpha field Name of table kunden gives
    // CREATE UNIQUE INDEX "ByName" ON "kunden" ("Name" COLLATE followed by kGermanCollation).
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(idx.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(idx.name), quoted(def.name),
             keys.join(QStringLiteral(", ")));
}

QString declaredType(const FieldDef& f)
{
    switch (f.type) {
    // An Alpha field of size 40 gives VARCHAR(40).
    case FieldType::Alpha: return QStringLiteral("VARCHAR(%1)").arg(f.size);
    case FieldType::Number: return QStringLiteral("DOUBLE");
    case FieldType::Date: return QStringLiteral("DATE");
    // The column becomes the rowid. AUTOINCREMENT keeps sqlite_sequence, so a deleted row's number
    // is not issued again.
    case FieldType::AutoInc: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case FieldType::Memo: return QStringLiteral("TEXT(%1)").arg(f.size);
    }
    return QString();
}

QString typeNotation(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::Alpha: return QStringLiteral("A %1").arg(f.size);
    case FieldType::Number: return QStringLiteral("N");
    case FieldType::Date: return QStringLiteral("D");
    case FieldType::AutoInc: return QStringLiteral("+");
    case FieldType::Memo: return QStringLiteral("M %1").arg(f.size);
    }
    return QString();
}

std::optional<FieldDef> fieldFromDeclaredType(const QString& name, const QString& declared, bool primaryKey)
{
    // Built once; capture 1 is the keyword and capture 2 the size.
    static const QRegularExpression sized(QStringLiteral("^\\s*(VARCHAR|TEXT)\\s*\\(\\s*(\\d+)\\s*\\)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    FieldDef f;
    f.name = name;
    // Trimmed and upper-cased, so " varchar(40) " matches as well.
    const QString t = declared.trimmed().toUpper();
    // INTEGER counts as AutoInc only on a primary-key column; an INTEGER column outside the key
    // falls through to nullopt.
    if (primaryKey && t == QLatin1String("INTEGER")) {
        f.type = FieldType::AutoInc;
        return f;
    }
    if (t == QLatin1String("DOUBLE")) {
        f.type = FieldType::Number;
        return f;
    }
    if (t == QLatin1String("DATE")) {
        f.type = FieldType::Date;
        return f;
    }
    const auto m = sized.match(t);
    if (m.hasMatch()) {
        // "TEXT(100)" gives a Memo field of size 100.
        f.type = m.captured(1) == QLatin1String("VARCHAR") ? FieldType::Alpha : FieldType::Memo;
        f.size = m.captured(2).toInt();
        return f;
    }
    return std::nullopt;
}

std::optional<TableDef> readTableDef(sqlite3* db, const QString& tableName)
{
    TableDef def;
    def.name = tableName;
    {
        Statement s(db, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"));
        s.bind(1, tableName);
        while (s.step()) {
            const QString name = s.column(0).toString();
            auto f = fieldFromDeclaredType(name, s.column(1).toString(), s.column(2).toInt() > 0);
            if (!f) {
                // A column of a type we do not know stays visible as such.
                f = FieldDef{name, FieldType::Alpha, -1};
            }
            def.fields.push_back(*f);
        }
    }
    // No columns means the file holds no table of that name.
    if (def.fields.empty()) return std::nullopt;
    {
        Statement s(db, QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?1) ORDER BY seq DESC"));
        s.bind(1, tableName);
        while (s.step()) {
            // Indexes made for the primary key are skipped; the layout keeps only secondary ones.
            if (s.column(2).toString() == QLatin1String("pk")) continue;
            IndexDef idx;
            idx.name = s.column(0).toString();
            idx.unique = s.column(1).toInt() != 0;
            // key = 1 drops the trailing rowid entry of xinfo, and seqno keeps the key fields in
            // order.
            Statement cols(db, QStringLiteral("SELECT name, coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno"));
            cols.bind(1, idx.name);
            // A single key column with the German or NOCASE collation makes the whole index
            // case-free.
            idx.caseInsensitive = false;
            while (cols.step()) {
                idx.fields << cols.column(0).toString();
                // An index of an earlier version folds with NOCASE; the
                // programs query it in German order all the same.
                const QString coll = cols.column(1).toString();
                if (coll.compare(QLatin1String(kGermanCollation), Qt::CaseInsensitive) == 0
                    || coll.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0)
                    idx.caseInsensitive = true;
            }
            def.indexes.push_back(idx);
        }
    }
    return def;
}

void createTable(sqlite3* db, const TableDef& def)
{
    QStringList cols;
    for (const FieldDef& f : def.fields) cols << quoted(f.name) + QLatin1Char(' ') + declaredType(f);
    // Each temporary statement is prepared, stepped once and finalized within its own expression;
    // a failure throws. The indexes are created after the table.
    Statement(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(def.name), cols.join(QStringLiteral(", ")))).step();
    for (const IndexDef& idx : def.indexes) Statement(db, createIndexSql(def, idx)).step();
}

qint64 issuedNumber(sqlite3* db)
{
    Statement s(db, QStringLiteral("PRAGMA user_version"));
    return s.step() ? s.columnInt64(0) : 0;
}

void noteIssuedNumber(sqlite3* db, qint64 number)
{
    // A pragma takes no parameters; the number is one of ours, in the
    // field's 32-bit range.
    if (number < 1 || number > 2147483647 || number <= issuedNumber(db)) return;
    // Only raises: with 41 stored, 42 is written, while 41 or 40 leaves the value as it is.
    Statement(db, QStringLiteral("PRAGMA user_version = %1").arg(number)).step();
}

void createTableFile(const QString& hostPath, const TableDef& def)
{
    // Checking first means an existing file is never opened with the create flag and altered.
    if (QFileInfo::exists(hostPath))
        throw EDBEngineError(QStringLiteral("Tabelle existiert bereits: %1").arg(hostPath));
    Connection c(hostPath, false, true);
    // The journal mode is set outside the transaction, before BEGIN.
    c.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // If createTable throws, COMMIT never runs and the open transaction ends when the Connection
    // closes.
    c.exec(QStringLiteral("BEGIN"));
    createTable(c.handle(), def);
    c.exec(QStringLiteral("COMMIT"));
}

}  // namespace platform::db
