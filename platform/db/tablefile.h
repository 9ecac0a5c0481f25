#pragma once
// Table files: one SQLite database holding one table, named like the file
// without its extension, with one column per field under the field's own
// name, and its indexes. The column's declared type keeps the field's type
// and size, so that any SQLite tool reads the file and opening can tell a
// missing field or one of another type:
//
//   A n  alpha of n characters   VARCHAR(n)   text of at most n characters
//   N    number                  DOUBLE       8-byte float
//   D    date                    DATE         ISO text YYYY-MM-DD
//   +    auto-increment          INTEGER PRIMARY KEY AUTOINCREMENT
//   M n  memo, n in the record   TEXT(n)      text
//
// The auto-increment field is the rowid, so the primary index of a table with
// one is its order; a table without one has the rowid order as its primary
// order. Secondary indexes are SQLite indexes under their own names; a text
// key compares in German order without case (collation.h). Files keep the rollback journal
// (journal mode DELETE), so that a closed table file holds the whole table.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct sqlite3;

namespace platform::db {

enum class FieldType { Alpha, Number, Date, AutoInc, Memo };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Alpha;
    int size = 0;  // characters of an alpha field, of a memo in the record
};

struct IndexDef {
    QString name;         // empty for the primary index
    QStringList fields;   // key fields in order
    bool caseInsensitive = true;
    bool unique = false;
};

struct TableDef {
    QString name;  // the table inside the file: the file's base name
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;  // secondary indexes

    const FieldDef* field(const QString& name) const;
    const IndexDef* index(const QString& name) const;
    // The auto-increment field, if the table has one.
    const FieldDef* autoIncField() const;
};

// "bonzette" for ".../bonzette.db"
QString tableNameOfFile(const QString& path);

// The declared column type of a field, and back.
QString declaredType(const FieldDef& field);
std::optional<FieldDef> fieldFromDeclaredType(const QString& name, const QString& declared, bool primaryKey);
// "A 40", "N", "D", "+", "M 100": the field type in the engine's notation.
QString typeNotation(const FieldDef& field);

// An SQL identifier in double quotes.
QString quoted(const QString& identifier);

// " COLLATE GERMAN": what makes a text key compare in German order.
QString germanCollate();
// A case-free prefix match on a text column in the same folding, with the
// prefix bound as one parameter.
QString germanPrefixMatch(const QString& quotedColumn);
// The CREATE INDEX statement of a secondary index of the layout.
QString createIndexSql(const TableDef& def, const IndexDef& index);

// Reads a table file's layout from an open connection; nullopt when the file
// holds no table of its name.
std::optional<TableDef> readTableDef(sqlite3* db, const QString& tableName);

// Creates a new table file with the layout and its indexes; throws
// EDBEngineError when the file exists or cannot be written.
void createTableFile(const QString& hostPath, const TableDef& def);
// Creates the layout's table and its indexes on an open connection.
void createTable(sqlite3* db, const TableDef& def);

// The highest number a table's auto-increment field ever issued is kept
// twice: in SQLite's sequence and in the file header's user-version field,
// raised in the transaction of each insert, so that a rebuild never issues a
// number again when the page of either is lost. Other SQLite tools leave the
// copy behind; it only ever errs low.
qint64 issuedNumber(sqlite3* db);
void noteIssuedNumber(sqlite3* db, qint64 number);

}  // namespace platform::db
