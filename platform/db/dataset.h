#pragma once
// Data sets over table files: a cursor in the order of the current index,
// the record buffer, the three states browse, edit and insert, and the data
// sources and links through which data-aware controls follow the record.
//
// The cursor never holds more than the current record: every move asks the
// table file for the next rows in index order after (or before) the current
// key, reading the index in the move's direction, so a table of any size
// opens and browses at once.
#include "platform/db/fields.h"
#include "platform/db/locks.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

namespace platform::db {

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet;
class TDataSource;

// What a data set tells the controls bound to it.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const;
    bool Editing() const;
    // Starts editing when the data source allows it (automatic edit);
    // returns whether the data set is now in edit or insert state.
    bool Edit();

    virtual void ActiveChanged() {}
    // The record moved, was reloaded, or the data set changed as a whole.
    virtual void DataSetChanged() {}
    // A field's value changed in the buffer (nullptr: every field).
    virtual void RecordChanged(TField*) {}
    virtual void StateChanged() {}
    // Before a post or a move: write a changed text into the field.
    virtual void UpdateData() {}

private:
    TDataSource* dataSource_ = nullptr;
};

class TDataSource {
public:
    TDataSource() = default;
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool on) { autoEdit_ = on; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }

private:
    friend class TDataLink;
    friend class TDataSet;
    TDataSet* dataSet_ = nullptr;
    bool autoEdit_ = true;
    bool enabled_ = true;
    std::vector<TDataLink*> links_;
};

// A position in the data set: the row's id.
using TBookmark = qint64;

// How the current record last came to be current, for a grid that keeps a
// window of rows around it: moved by a number of rows, to the first or the
// last row, by a jump to a row (bookmark, nearest key, new order), or it
// stayed in its place (edit, post, cancel, delete, insert).
struct TMove {
    enum Kind { Stay, By, First, Last, Jump };
    Kind kind = Stay;
    int distance = 0;  // rows, for By
};

// One row read for a grid.
struct TRow {
    qint64 rowid = 0;
    QVariantList values;  // by field index
};

// The values of some fields of every row that passed the filter, in the
// order of the index, as one statement read them at the call: nothing stays
// open on the table afterwards. Kept packed, so that a list of any length
// fits in memory; a row's values come out in the fields' types.
class TRowSnapshot {
public:
    int RowCount() const { return int(offsets_.size()); }
    // Values of row i, by the fields the snapshot was taken of.
    QVariantList Row(int i) const;

private:
    friend class TDataSet;
    std::vector<FieldType> types_;
    QByteArray data_;                // per value: a tag, then its bytes
    std::vector<quint32> offsets_;   // where each row begins in data_
};

class TDataSet {
public:
    explicit TDataSet(QString name = QString());
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    const QString& Name() const { return name_; }

    // Design settings.
    const QString& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const QString& alias) { databaseName_ = alias; }
    const QString& TableName() const { return tableName_; }
    void SetTableName(const QString& file) { tableName_ = file; }
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool on);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }

    // Persistent fields, declared before opening; opening checks that each
    // exists with its type. Without persistent fields every field of the
    // table gets one.
    template <class F, class... Args>
    F* AddField(const QString& name, Args&&... args)
    {
        auto f = std::make_unique<F>(this, name, std::forward<Args>(args)...);
        F* raw = f.get();
        fields_.push_back(std::move(f));
        return raw;
    }
    const std::vector<std::unique_ptr<TField>>& Fields() const { return fields_; }
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const;  // EDatabaseError when missing

    // Opening and closing; a pending insert or edit is discarded at the close.
    void Open();
    void Close();
    bool Active() const { return state_ != dsInactive; }
    TDataSetState State() const { return state_; }
    bool CanModify() const { return canModify_; }

    // Moves in the order of the current index; each first leaves insert or
    // edit state by CheckBrowseMode.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const;
    int RecordCount() const;

    // Editing. An edit locks its record against other programs and reads it
    // again; a post stores it only while the row in the file is still the
    // one the edit started from. Both refuse a table file that another
    // program has replaced, as do insert and delete.
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Leaves insert or edit state: writes the controls' texts into the
    // record, posts it when a field was changed, cancels it otherwise.
    void CheckBrowseMode();
    // Lets every bound control write a changed text into its field.
    void UpdateRecord();
    bool Modified() const { return modified_; }
    // Reads the current record again from the table file.
    void Refresh();

    // Bookmarks.
    TBookmark GetBookmark() const { return cursor_ ? cursor_->rowid : 0; }
    bool GotoBookmark(TBookmark bookmark);

    // Indexes. An empty name is the primary order.
    const QString& IndexName() const { return indexName_; }
    void SetIndexName(const QString& name);
    // Sets the order by key fields, separated by ";".
    void SetIndexFieldNames(const QString& fields);
    QString IndexFieldNames() const;
    const TableDef& Def() const { return def_; }

    // Nearest key: the first record whose key is equal to or greater than the
    // value of the current index's first key field; the last record when no
    // key is that large, the first for an empty value.
    void FindNearest(const QVariantList& keyValues);

    // A record filter in SQL over the table's columns with bound parameters;
    // applies while Filtered is on. An empty condition lets every row pass.
    void SetFilterCondition(const QString& sqlCondition, const QVariantList& params);

    // Up to `before` rows before and `after` rows after the current one, in
    // order, the current row included when there is one (for grids). While
    // inserting, the new record stands before the record that was current.
    std::vector<TRow> RowsAround(int before, int after) const;
    // A snapshot of the named fields over every row that passes, in order.
    std::shared_ptr<const TRowSnapshot> Snapshot(const QStringList& fieldNames) const;
    // Field value of a grid row.
    QVariant RowValue(const TRow& row, const TField* field) const;

    const TMove& LastMove() const { return lastMove_; }

    // The data sources bound to this data set.
    const std::vector<TDataSource*>& DataSources() const { return sources_; }

protected:
    friend class TField;
    friend class TDataSource;
    QVariant fieldValue(const TField* f) const;
    void setFieldValue(TField* f, const QVariant& v);

private:
    struct OrderKey {
        QString expr;  // quoted column with its collation
        int column;    // index into the selected key columns
    };
    struct Cursor {
        qint64 rowid = 0;
        QVariantList keys;  // raw key values of the index order
    };
    using Found = std::pair<Cursor, QVariantList>;

    enum class Event { Active, DataSet, Record, State, UpdateData };
    void notify(Event e, TField* field = nullptr);

    void checkActive() const;
    void checkCanModify() const;
    void buildOrder();
    QString selectList() const;
    QString filterClause(QVariantList& params) const;
    // Reads the first row of a query in the selection's layout into the
    // cursor and the buffer; false when there is none.
    bool readRow(Statement& s, Cursor& cursor, QVariantList& values) const;
    bool seek(const QString& where, const QVariantList& whereParams, bool descending, Cursor& c, QVariantList& v) const;
    std::vector<Found> seekRows(const QString& where, const QVariantList& whereParams, bool descending, int limit) const;
    std::vector<Found> stepFrom(const Cursor& from, bool forward, int limit) const;
    void setCurrent(const std::optional<Found>& row, TMove move = {});
    bool loadRowid(qint64 rowid, TMove move = {});
    QVariant toSql(const TField* f, const QVariant& v) const;
    QVariant fromSql(const TField* f, const QVariant& v) const;
    void resetModified();
    // Whether the current row in the file still holds the values it had when
    // the edit started.
    bool rowUnchanged(qint64 rowid) const;

    QString name_;
    QString databaseName_;
    QString tableName_;
    QString hostPath_;
    bool filtered_ = false;
    bool readOnly_ = false;
    bool canModify_ = true;
    QString filterSql_;
    QVariantList filterParams_;

    Connection conn_;
    TableLock lock_;  // share mode of the open table, lock of the record in edit
    TableDef def_;
    QString sqlTable_;
    QString indexName_;
    std::vector<OrderKey> order_;
    QStringList keyColumns_;  // quoted key columns in the selection

    std::vector<std::unique_ptr<TField>> fields_;
    bool persistent_ = false;
    std::vector<TDataSource*> sources_;

    TDataSetState state_ = dsInactive;
    std::optional<Cursor> cursor_;        // the current row, none when empty
    std::optional<Cursor> savedCursor_;   // the row before an insert
    QVariantList buffer_;                 // current values by field index
    QVariantList original_;               // the values as loaded
    std::vector<bool> changed_;           // fields assigned since loading
    bool modified_ = false;
    bool bof_ = true;
    bool eof_ = true;
    TMove lastMove_;
};

// The table component: a data set on a table file of an alias.
class TTable : public TDataSet {
public:
    using TDataSet::TDataSet;
};

// A value as the table file holds it, in a field type's value.
QVariant fromSqlValue(FieldType type, const QVariant& v);

// Engine texts of the data sets.
QString notEditingMessage();      // "Datenmenge weder im Editier- noch im Einfügemodus"
QString emptyDataSetMessage();    // "Operation bei leerer Datenmenge nicht ausführbar"
QString readOnlyDataSetMessage(); // "Eine Datenmenge, die nur zum Lesen ist, kann nicht geändert werden"

}  // namespace platform::db
