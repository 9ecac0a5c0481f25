/*
 * Implements a record-oriented data set over one SQLite table file, together with the sources and
 * links that connect controls to it. Open resolves alias and table name to a host file, takes a
 * TableLock, opens a Connection, reads the table definition, and either creates fields from that
 * definition or checks the fields defined beforehand against it. Navigation holds no open result
 * set: the current row is a Cursor of rowid and index key values, and each move runs fresh keyset
 * queries in the current index order with the filter added. Edits go into buffer_, while original_
 * and changed_ record what Post must check and write; notify sends every change to the links of
 * each enabled source.
 */
#include "platform/db/dataset.h"

#include "platform/db/config.h"
#include "platform/db/engine.h"
#include "platform/fs/drives.h"
#include "platform/fs/files.h"
#include "platform/runtime/exceptions.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace platform::db {

QString notEditingMessage() { return QStringLiteral("Datenmenge weder im Editier- noch im Einfügemodus"); }
QString emptyDataSetMessage() { return QStringLiteral("Operation bei leerer Datenmenge nicht ausführbar"); }
QString readOnlyDataSetMessage()
{
    return QStringLiteral("Eine Datenmenge, die nur zum Lesen ist, kann nicht geändert werden");
}

// ---- links and sources -------------------------------------------------

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source)
{
    // Setting the same source again is a no-op and sends no notification.
    if (dataSource_ == source) return;
    if (dataSource_) {
        auto& l = dataSource_->links_;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
    dataSource_ = source;
    if (dataSource_) dataSource_->links_.push_back(this);
    // ActiveChanged follows every real change, including detaching to nullptr.
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

bool TDataLink::Active() const { return DataSet() && DataSet()->Active(); }

bool TDataLink::Editing() const
{
    return Active() && (DataSet()->State() == dsEdit || DataSet()->State() == dsInsert);
}

bool TDataLink::Edit()
{
    if (!Active()) return false;
    // Edit mode starts only when the source allows automatic editing and is enabled; the result is
    // whether the data set is editing afterwards.
    if (!Editing() && dataSource_->AutoEdit() && dataSource_->Enabled()) DataSet()->Edit();
    return Editing();
}

TDataSource::~TDataSource()
{
    SetDataSet(nullptr);
    // Iterates a copy, because each SetDataSource(nullptr) removes that link from links_.
    for (TDataLink* l : std::vector<TDataLink*>(links_)) l->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet_ == dataSet) return;
    if (dataSet_) {
        auto& s = dataSet_->sources_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->sources_.push_back(this);
    // Iterates a copy, so a handler that detaches its link does not disturb the loop.
    for (TDataLink* l : std::vector<TDataLink*>(links_)) l->ActiveChanged();
}

// ---- data set ------------------------------------------------------------

TDataSet::TDataSet(QString name) : name_(std::move(name)) {}

TDataSet::~TDataSet()
{
    // Iterates a copy, because SetDataSet(nullptr) removes each source from sources_.
    for (TDataSource* s : std::vector<TDataSource*>(sources_)) s->SetDataSet(nullptr);
    conn_.close();
}

void TDataSet::notify(Event e, TField* field)
{
    // Sources and their links are iterated as copies; a disabled source's links receive nothing.
    for (TDataSource* s : std::vector<TDataSource*>(sources_)) {
        if (!s->Enabled()) continue;
        for (TDataLink* l : std::vector<TDataLink*>(s->links_)) {
            switch (e) {
            case Event::Active: l->ActiveChanged(); break;
            case Event::DataSet: l->DataSetChanged(); break;
            case Event::Record: l->RecordChanged(field); break;
            case Event::State: l->StateChanged(); break;
            case Event::UpdateData: l->UpdateData(); break;
            }
        }
    }
}

TField* TDataSet::FindField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    if (TField* f = FindField(name)) return f;
    throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden").arg(name_, name));
}

void TDataSet::checkActive() const
{
    if (!Active()) throw EDatabaseError(QStringLiteral("%1: Operation bei geschlossener Datenmenge nicht ausführbar").arg(name_));
}

void TDataSet::checkCanModify() const
{
    if (!canModify_) throw EDatabaseError(readOnlyDataSetMessage());
}

void TDataSet::Open()
{
    if (Active()) return;
    // Throws for an unknown alias or a missing or denied directory, so past this line the alias is
    // configured and the value_or below only guards the type.
    const QString dir = aliasHostDirectory(databaseName_);
    const QString winDir = aliasPath(databaseName_).value_or(QString());
    // Joins with a single backslash: "C:\daten" and "C:\daten\" with table "kunden" both give
    // "C:\daten\kunden".
    const QString winPath = winDir.endsWith(QLatin1Char('\\')) ? winDir + tableName_ : winDir + QLatin1Char('\\') + tableName_;
    const auto host = fs::hostPath(winPath);
    if (host && accessDenied(*host, false)) throw EDBEngineError(accessDeniedMessage(winPath));
    if (!host || !QFileInfo(*host).isFile())
        throw EDBEngineError(QStringLiteral("Tabelle nicht gefunden: %1").arg(winPath));
    hostPath_ = *host;
    // A read-only file is read-only for every user, root included.
    canModify_ = !readOnly_ && !(fs::FileGetAttr(winPath) & fs::faReadOnly) && QFileInfo(hostPath_).isWritable();
    // Lock and connection stay local until every check below passes, and are moved into lock_ and
    // conn_ only at the end, so a throw leaves the members as they were.
    TableLock lock;
    lock.open(hostPath_, winPath, canModify_);
    // The connection is read-only when the table may not be modified.
    Connection conn(hostPath_, !canModify_);
    sqlTable_ = tableNameOfFile(tableName_);
    std::optional<TableDef> def;
    try {
        def = readTableDef(conn.handle(), sqlTable_);
    } catch (const EDBEngineError& e) {
        // A writer that holds the file past the wait is no damage.
        const int code = e.ErrorCode() & 0xFF;
        // The low byte of SQLite's extended result code is its primary code; busy or locked
        // becomes the table-busy error, and any other failure is reported as a damaged table with
        // its cause.
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw EDBEngineError(dbiErrTableBusy, busyTableMessage(winPath));
        throw EDBEngineError(e.ErrorCode(), QStringLiteral("Tabelle ist beschädigt: %1 (%2)").arg(winPath, e.Message()));
    }
    if (!def) throw EDBEngineError(QStringLiteral("Tabelle nicht gefunden: %1").arg(winPath));

    // With no fields defined beforehand, the fields are built from the table's definition and
    // dropped again by Close; fields defined beforehand are kept and must match the file.
    if (fields_.empty()) {
        persistent_ = false;
        for (const FieldDef& fd : def->fields) {
            switch (fd.type) {
            case FieldType::Alpha: AddField<TStringField>(fd.name, fd.size); break;
            case FieldType::Memo: AddField<TMemoField>(fd.name, fd.size); break;
            case FieldType::Number: AddField<TFloatField>(fd.name); break;
            case FieldType::Date: AddField<TDateField>(fd.name); break;
            case FieldType::AutoInc: AddField<TAutoIncField>(fd.name); break;
            }
        }
    } else {
        persistent_ = true;
    }
    for (const auto& f : fields_) {
        const FieldDef* fd = def->field(f->FieldName());
        if (!fd) throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden").arg(name_, f->FieldName()));
        // Size is compared only for Alpha and Memo fields.
        const bool sizeMatters = f->DataType() == FieldType::Alpha || f->DataType() == FieldType::Memo;
        if (fd->type != f->DataType() || (sizeMatters && fd->size != f->Size())) {
            FieldDef expected{f->FieldName(), f->DataType(), f->Size()};
            throw EDatabaseError(QStringLiteral("%1: Typ für Feld '%2' stimmt nicht überein. Erwartet: %3 Tatsächlich: %4")
                                     .arg(name_, f->FieldName(), typeNotation(expected), typeNotation(*fd)));
        }
    }
    if (!indexName_.isEmpty() && !def->index(indexName_))
        throw EDBEngineError(QStringLiteral("Index nicht gefunden: %1").arg(indexName_));
    // index_ is the field's slot in buffer_ and in every row that readRow fills.
    for (int i = 0; i < int(fields_.size()); ++i) fields_[i]->index_ = i;
    lock_ = std::move(lock);
    def_ = *def;
    conn_ = std::move(conn);
    buildOrder();
    state_ = dsBrowse;
    // One null value per field until First loads a row.
    buffer_ = QVariantList(int(fields_.size()));
    original_ = buffer_;
    changed_.assign(fields_.size(), false);
    notify(Event::Active);
    // Listeners hear Active first, then First positions the set and sends DataSet.
    First();
}

void TDataSet::Close()
{
    if (!Active()) return;
    // A pending insert or edit is discarded.
    state_ = dsInactive;
    cursor_.reset();
    savedCursor_.reset();
    modified_ = false;
    conn_.close();
    lock_.close();
    // Fields built by Open are dropped; fields defined beforehand survive for the next Open.
    if (!persistent_) fields_.clear();
    notify(Event::Active);
}

void TDataSet::buildOrder()
{
    order_.clear();
    keyColumns_.clear();
    QStringList keys;
    bool nocase = true;
    if (!indexName_.isEmpty()) {
        if (const IndexDef* idx = def_.index(indexName_)) {
            keys = idx->fields;
            nocase = idx->caseInsensitive;
        }
    } else if (const FieldDef* ai = def_.autoIncField()) {
        // Without an index name, order_ stays empty and rows go by rowid alone.
        Q_UNUSED(ai);  // the primary index is the rowid itself
    }
    for (const QString& k : keys) {
        const FieldDef* fd = def_.field(k);
        const bool text = fd && (fd->type == FieldType::Alpha || fd->type == FieldType::Memo);
        OrderKey o;
        // A text key of a case-insensitive index sorts with the German collation, like the stored
        // index; an index on Name gives the expression "Name" with germanCollate() appended, while
        // keyColumns_ gets the plain "Name".
        o.expr = quoted(fd ? fd->name : k) + (text && nocase ? germanCollate() : QString());
        o.column = int(keyColumns_.size());
        // The plain column is read into Cursor::keys, so a cursor holds the stored key values that
        // stepFrom compares against expr.
        keyColumns_ << quoted(fd ? fd->name : k);
        order_.push_back(o);
    }
}

QString TDataSet::selectList() const
{
    // Column layout that readRow relies on: rowid, then the key columns, then every field; with
    // one key and three fields that is columns 0, 1 and 2 to 4.
    QStringList cols{QStringLiteral("rowid")};
    cols << keyColumns_;
    for (const auto& f : fields_) cols << quoted(f->FieldName());
    return cols.join(QStringLiteral(", "));
}

QString TDataSet::filterClause(QVariantList& params) const
{
    // The filter applies only when switched on and non-empty; its parameters go after the
    // caller's, matching the order of the WHERE terms.
    if (!filtered_ || filterSql_.isEmpty()) return QString();
    params << filterParams_;
    return QStringLiteral("(") + filterSql_ + QStringLiteral(")");
}

bool TDataSet::readRow(Statement& s, Cursor& cursor, QVariantList& values) const
{
    if (!s.step()) return false;
    cursor.rowid = s.columnInt64(0);
    cursor.keys.clear();
    for (int i = 0; i < int(keyColumns_.size()); ++i) cursor.keys << s.column(1 + i);
    values.clear();
    // Field values start after rowid and the key columns.
    const int base = 1 + int(keyColumns_.size());
    for (int i = 0; i < int(fields_.size()); ++i) values << fromSql(fields_[i].get(), s.column(base + i));
    return true;
}

std::vector<TDataSet::Found> TDataSet::seekRows(const QString& where, const QVariantList& whereParams, bool descending,
                                                int limit) const
{
    std::vector<Found> rows;
    // A limit of zero or less returns no rows without running a query.
    if (limit <= 0) return rows;
    QVariantList params = whereParams;
    QStringList conds;
    if (!where.isEmpty()) conds << where;
    const QString filter = filterClause(params);
    if (!filter.isEmpty()) conds << filter;
    QStringList orderBy;
    const QString dir = descending ? QStringLiteral(" DESC") : QString();
    for (const OrderKey& o : order_) orderBy << o.expr + dir;
    // rowid as the last sort key makes the order total, so every row has a definite successor for
    // stepFrom.
    orderBy << QStringLiteral("rowid") + dir;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(selectList(), quoted(sqlTable_));
    if (!conds.isEmpty()) sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    // The limit is bound as the last parameter, after the where and filter parameters.
    sql += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ?");
    params << limit;
    Statement s(conn_.handle(), sql);
    s.bindAll(params);
    Found row;
    while (readRow(s, row.first, row.second)) rows.push_back(row);
    return rows;
}

bool TDataSet::seek(const QString& where, const QVariantList& whereParams, bool descending, Cursor& c,
                    QVariantList& v) const
{
    auto rows = seekRows(where, whereParams, descending, 1);
    if (rows.empty()) return false;
    c = rows.front().first;
    v = rows.front().second;
    return true;
}

// A keyset step: the rows after (or before) a position in index order. For
// each key from the last (the rowid) to the first, the rows that share the
// keys before it and lie beyond it on this key form one range of the index,
// read in the step's direction; together they are the rows in order, so a
// step never scans the table (with a filter no index covers, the index walk
// until the next passing row is the only scan). NULL keys sort first.
std::vector<TDataSet::Found> TDataSet::stepFrom(const Cursor& from, bool forward, int limit) const
{
    const int n = int(order_.size());
    auto keyExpr = [&](int i) { return i < n ? order_[i].expr : QStringLiteral("rowid"); };
    auto keyVal = [&](int i) { return i < n ? from.keys.value(i) : QVariant(from.rowid); };
    std::vector<Found> rows;
    auto take = [&](const QStringList& conds, const QVariantList& params) {
        // Stepping back reads the ranges in descending order; each range is asked only for the
        // rows still missing.
        auto more = seekRows(conds.join(QStringLiteral(" AND ")), params, !forward, limit - int(rows.size()));
        rows.insert(rows.end(), more.begin(), more.end());
    };
    // With a single key Name and a cursor at Name 'B', rowid 7, a forward step reads Name = 'B'
    // AND rowid > 7, then Name > 'B'; a step back reads Name = 'B' AND rowid < 7, then Name < 'B',
    // then Name IS NULL.
    for (int i = n; i >= 0 && int(rows.size()) < limit; --i) {
        QStringList prefix;
        QVariantList params;
        for (int j = 0; j < i; ++j) {
            // A NULL key is matched with IS NULL, because "= ?" never matches NULL.
            if (keyVal(j).isNull()) prefix << keyExpr(j) + QStringLiteral(" IS NULL");
            else {
                prefix << keyExpr(j) + QStringLiteral(" = ?");
                params << keyVal(j);
            }
        }
        const QVariant v = keyVal(i);
        if (forward) {
            // Forward from a NULL key, every non-null value on this key comes after it.
            take(prefix + QStringList{keyExpr(i) + (v.isNull() ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" > ?"))},
                 v.isNull() ? params : params + QVariantList{v});
        } else if (!v.isNull()) {  // nothing sorts before NULL
            take(prefix + QStringList{keyExpr(i) + QStringLiteral(" < ?")}, params + QVariantList{v});
            // NULLs sort before every value, so going back they follow the "< ?" range; the rowid
            // (i == n) is never NULL.
            if (i < n && int(rows.size()) < limit) take(prefix + QStringList{keyExpr(i) + QStringLiteral(" IS NULL")}, params);
        }
    }
    return rows;
}

void TDataSet::setCurrent(const std::optional<Found>& row, TMove move)
{
    // Every positioning resets the modified flags and sends DataSet to the links.
    lastMove_ = move;
    if (row) {
        cursor_ = row->first;
        buffer_ = row->second;
    } else {
        cursor_.reset();
        buffer_ = QVariantList(int(fields_.size()));
    }
    resetModified();
    notify(Event::DataSet);
}

void TDataSet::resetModified()
{
    original_ = buffer_;
    changed_.assign(fields_.size(), false);
    modified_ = false;
}

void TDataSet::First()
{
    checkActive();
    CheckBrowseMode();
    Cursor c;
    QVariantList v;
    const bool found = seek(QString(), {}, false, c, v);
    // First always sets bof; eof is set only when no row passes.
    bof_ = true;
    eof_ = !found;
    setCurrent(found ? std::optional(std::pair(c, v)) : std::nullopt, {TMove::First});
}

void TDataSet::Last()
{
    checkActive();
    CheckBrowseMode();
    Cursor c;
    QVariantList v;
    const bool found = seek(QString(), {}, true, c, v);
    eof_ = true;
    bof_ = !found;
    setCurrent(found ? std::optional(std::pair(c, v)) : std::nullopt, {TMove::Last});
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    int moved = 0;
    bof_ = eof_ = false;
    // Without a current row both flags are set and nothing moves.
    if (!cursor_) {
        bof_ = eof_ = true;
        return 0;
    }
    const bool forward = distance > 0;
    const auto rows = stepFrom(*cursor_, forward, std::abs(distance));
    // Fewer rows than asked means the end in that direction was reached: MoveBy(5) with three rows
    // left moves 3 and sets eof.
    if (int(rows.size()) < std::abs(distance)) (forward ? eof_ : bof_) = true;
    if (rows.empty()) return 0;
    moved = forward ? int(rows.size()) : -int(rows.size());
    setCurrent(rows.back(), {TMove::By, moved});
    return moved;
}

bool TDataSet::IsEmpty() const
{
    if (!Active()) return true;
    // During an insert the new record counts, so the set is not empty.
    if (state_ == dsInsert) return false;
    Cursor c;
    QVariantList v;
    return !const_cast<TDataSet*>(this)->seek(QString(), {}, false, c, v);
}

int TDataSet::RecordCount() const
{
    if (!Active()) return 0;
    QVariantList params;
    // The count respects the active filter.
    const QString filter = filterClause(params);
    Statement s(conn_.handle(), QStringLiteral("SELECT count(*) FROM %1%2")
                                    .arg(quoted(sqlTable_), filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + filter));
    s.bindAll(params);
    return s.step() ? int(s.columnInt64(0)) : 0;
}

QVariant TDataSet::fieldValue(const TField* f) const
{
    // An inactive set or an unmapped field gives an invalid QVariant.
    if (!Active() || f->index_ < 0 || f->index_ >= buffer_.size()) return QVariant();
    return buffer_[f->index_];
}

void TDataSet::setFieldValue(TField* f, const QVariant& v)
{
    checkActive();
    if (state_ != dsEdit && state_ != dsInsert) throw EDatabaseError(notEditingMessage());
    QVariant value = v;
    // Values are converted to the field's type; null and invalid values are stored as they are.
    if (value.isValid() && !value.isNull()) {
        switch (f->DataType()) {
        case FieldType::Number: value = value.toDouble(); break;
        case FieldType::AutoInc: value = value.toLongLong(); break;
        case FieldType::Date: value = value.toDate(); break;
        default: value = value.toString(); break;
        }
    }
    buffer_[f->index_] = value;
    // changed_ decides which columns Post's UPDATE writes.
    changed_[f->index_] = true;
    modified_ = true;
    notify(Event::Record, f);
}

QVariant TDataSet::toSql(const TField* f, const QVariant& v) const
{
    if (!v.isValid() || v.isNull()) return QVariant();
    switch (f->DataType()) {
    case FieldType::Date: return v.toDate().toString(Qt::ISODate);
    case FieldType::Number: return v.toDouble();
    case FieldType::AutoInc: return v.toLongLong();
    default: {
        const QString s = v.toString();
        // Empty text is stored as NULL.
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    }
}

QVariant fromSqlValue(FieldType type, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QVariant();
    switch (type) {
    case FieldType::Date: {
        const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
        // Dates are stored as ISO text; text that does not parse reads as null.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::Number: return v.toDouble();
    case FieldType::AutoInc: return v.toLongLong();
    default: return v.toString();
    }
}

QVariant TDataSet::fromSql(const TField* f, const QVariant& v) const { return fromSqlValue(f->DataType(), v); }

void TDataSet::Insert()
{
    checkActive();
    CheckBrowseMode();
    checkCanModify();
    lock_.checkNotReplaced();
    // savedCursor_ is the row Cancel returns to and the place where RowsAround shows the new
    // record.
    savedCursor_ = cursor_;
    buffer_ = QVariantList(int(fields_.size()));
    resetModified();
    state_ = dsInsert;
    bof_ = eof_ = false;
    lastMove_ = {};
    notify(Event::State);
    notify(Event::DataSet);
}

void TDataSet::Edit()
{
    checkActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    checkCanModify();
    // Editing an empty set starts an insert instead.
    if (!cursor_) {
        Insert();
        return;
    }
    // Another program's edit of the record keeps it in browse state; ours
    // starts from the row as it stands now in the file.
    lock_.checkNotReplaced();
    // The record lock is taken before the row is reread, and released again if the reread fails or
    // throws.
    lock_.lockRecord(cursor_->rowid);
    try {
        // Reloading refreshes buffer_ and original_ from the file, so Post's change check compares
        // against this version of the row.
        if (!loadRowid(cursor_->rowid)) throw EDBEngineError(QStringLiteral("Datensatz wurde von einem anderen Benutzer gelöscht"));
    } catch (...) {
        lock_.unlockRecord();
        throw;
    }
    state_ = dsEdit;
    notify(Event::State);
    notify(Event::DataSet);
}

void TDataSet::UpdateRecord()
{
    checkActive();
    if (state_ != dsEdit && state_ != dsInsert) throw EDatabaseError(notEditingMessage());
    notify(Event::UpdateData);
}

void TDataSet::Post()
{
    // UpdateRecord lets links write pending control values into buffer_ before the required fields
    // are checked.
    UpdateRecord();
    for (const auto& f : fields_)
        if (f->Required() && f->DataType() != FieldType::AutoInc && buffer_[f->index_].isNull())
            throw EDatabaseError(QStringLiteral("Feld '%1' muß einen Wert haben").arg(f->FieldName()));
    lock_.checkNotReplaced();
    qint64 rowid = 0;
    // IMMEDIATE takes the write lock at once, so the check and the write below see the same file
    // state.
    conn_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (state_ == dsInsert) {
            QStringList cols, marks;
            QVariantList params;
            for (const auto& f : fields_) {
                // A null AutoInc column is left out, so SQLite assigns the rowid.
                if (f->DataType() == FieldType::AutoInc && buffer_[f->index_].isNull()) continue;
                cols << quoted(f->FieldName());
                marks << QStringLiteral("?");
                params << toSql(f.get(), buffer_[f->index_]);
            }
            const QString sql = cols.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(sqlTable_))
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(sqlTable_), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            Statement s(conn_.handle(), sql);
            s.bindAll(params);
            s.step();
            rowid = sqlite3_last_insert_rowid(conn_.handle());
            // 2147483647 is the largest 32-bit signed value; the throw is caught below, which
            // rolls the insert back.
            if (def_.autoIncField() && rowid > 2147483647LL)
                throw EDBEngineError(QStringLiteral("Der Wert des Autoinkrement-Feldes ist zu groß"));
            if (def_.autoIncField()) noteIssuedNumber(conn_.handle(), rowid);
        } else {
            rowid = cursor_->rowid;
            // A program that takes no record locks may have written the row.
            if (!rowUnchanged(rowid)) throw EDBEngineError(changedRecordMessage());
            QStringList sets;
            QVariantList params;
            for (const auto& f : fields_) {
                if (!changed_[f->index_]) continue;
                sets << quoted(f->FieldName()) + QStringLiteral(" = ?");
                params << toSql(f.get(), buffer_[f->index_]);
            }
            // An edit with no changed field writes nothing, yet still commits and leaves edit
            // mode.
            if (!sets.isEmpty()) {
                params << rowid;
                Statement s(conn_.handle(), QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                                .arg(quoted(sqlTable_), sets.join(QStringLiteral(", "))));
                s.bindAll(params);
                s.step();
                // No changed row means the row is gone.
                if (sqlite3_changes(conn_.handle()) == 0)
                    throw EDBEngineError(QStringLiteral("Datensatz wurde von einem anderen Benutzer gelöscht"));
            }
        }
        conn_.exec(QStringLiteral("COMMIT"));
    } catch (const EDBEngineError& e) {
        sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        const int primary = e.ErrorCode() & 0xFF;
        // A constraint failure keeps its code but gets the key-violation text; other engine errors
        // pass on unchanged after the rollback.
        if (primary == SQLITE_CONSTRAINT) throw EDBEngineError(e.ErrorCode(), QStringLiteral("Schlüsselverletzung"));
        throw;
    }
    state_ = dsBrowse;
    savedCursor_.reset();
    lock_.unlockRecord();
    notify(Event::State);
    // The posted row becomes current by rowid; if it cannot be read, the set goes to its first
    // row.
    if (!loadRowid(rowid)) First();
}

bool TDataSet::rowUnchanged(qint64 rowid) const
{
    Statement s(conn_.handle(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectList(), quoted(sqlTable_)));
    s.bind(1, rowid);
    Cursor c;
    QVariantList now;
    // A row that is gone is the update's to report.
    return !readRow(s, c, now) || now == original_;
}

bool TDataSet::loadRowid(qint64 rowid, TMove move)
{
    Statement s(conn_.handle(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectList(), quoted(sqlTable_)));
    s.bind(1, rowid);
    Cursor c;
    QVariantList v;
    if (!readRow(s, c, v)) return false;
    setCurrent(std::pair(c, v), move);
    // A row loaded by rowid is current whatever the order or the filter, and both flags are
    // cleared.
    bof_ = eof_ = false;
    return true;
}

void TDataSet::Cancel()
{
    checkActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    // A cancelled insert returns to the row saved by Insert; a cancelled edit rereads its row,
    // which discards the buffer's changes.
    const bool wasInsert = state_ == dsInsert;
    state_ = dsBrowse;
    lock_.unlockRecord();
    notify(Event::State);
    if (wasInsert) {
        const auto back = savedCursor_;
        savedCursor_.reset();
        if (!back || !loadRowid(back->rowid)) First();
    } else if (!cursor_ || !loadRowid(cursor_->rowid)) {
        First();
    }
}

void TDataSet::Delete()
{
    checkActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    // Deleting from an empty set throws.
    if (!cursor_) throw EDatabaseError(emptyDataSetMessage());
    checkCanModify();
    lock_.checkNotReplaced();
    const Cursor gone = *cursor_;
    // A record that another program edits is not deleted under it.
    lock_.lockRecord(gone.rowid);
    try {
        Statement s(conn_.handle(), QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(sqlTable_)));
        s.bind(1, gone.rowid);
        s.step();
    } catch (...) {
        // In edit mode the record lock taken by Edit is left as it was when the delete fails.
        if (state_ != dsEdit) lock_.unlockRecord();
        throw;
    }
    lock_.unlockRecord();
    if (state_ == dsEdit) {
        state_ = dsBrowse;
        notify(Event::State);
    }
    // The record after the deleted one becomes current, else the one before.
    auto next = stepFrom(gone, true, 1);
    if (next.empty()) next = stepFrom(gone, false, 1);
    if (!next.empty()) {
        setCurrent(next.front());
        bof_ = eof_ = false;
    } else {
        setCurrent(std::nullopt);
        bof_ = eof_ = true;
    }
}

void TDataSet::CheckBrowseMode()
{
    if (!Active()) return;
    if (state_ != dsEdit && state_ != dsInsert) return;
    UpdateRecord();
    // Leaving edit or insert posts when anything was changed and cancels otherwise, so navigation
    // saves pending changes.
    if (modified_) Post();
    else Cancel();
}

void TDataSet::Refresh()
{
    checkActive();
    CheckBrowseMode();
    if (!cursor_ || !loadRowid(cursor_->rowid)) First();
}

bool TDataSet::GotoBookmark(TBookmark bookmark)
{
    checkActive();
    CheckBrowseMode();
    // The bookmark is a rowid; false when that row no longer exists.
    return loadRowid(bookmark, {TMove::Jump});
}

void TDataSet::SetIndexName(const QString& name)
{
    // An unknown index name throws before any pending edit is posted.
    if (Active() && !name.isEmpty() && !def_.index(name))
        throw EDBEngineError(QStringLiteral("Index nicht gefunden: %1").arg(name));
    if (Active()) CheckBrowseMode();
    indexName_ = name;
    if (!Active()) return;
    buildOrder();
    // The current record stays current in the new order.
    if (cursor_) loadRowid(cursor_->rowid, {TMove::Jump});
    else {
        lastMove_ = {};
        notify(Event::DataSet);
    }
}

void TDataSet::SetIndexFieldNames(const QString& fieldsText)
{
    // "Name;Ort" matches an index whose fields are Name and Ort in that order, compared
    // case-insensitively after trimming.
    const QStringList wanted = fieldsText.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (wanted.isEmpty()) {
        SetIndexName(QString());
        return;
    }
    for (const IndexDef& idx : def_.indexes) {
        if (idx.fields.size() != wanted.size()) continue;
        bool same = true;
        for (int i = 0; i < wanted.size(); ++i)
            same = same && idx.fields[i].compare(wanted[i].trimmed(), Qt::CaseInsensitive) == 0;
        if (same) {
            SetIndexName(idx.name);
            return;
        }
    }
    // A single AutoInc field means rowid order, which needs no index name.
    if (const FieldDef* ai = def_.autoIncField())
        if (wanted.size() == 1 && ai->name.compare(wanted[0].trimmed(), Qt::CaseInsensitive) == 0) {
            SetIndexName(QString());
            return;
        }
    throw EDBEngineError(QStringLiteral("Kein Index für die Felder: %1").arg(fieldsText));
}

QString TDataSet::IndexFieldNames() const
{
    // Without an index name, the AutoInc field's name is reported, or an empty string when there
    // is none.
    if (indexName_.isEmpty()) {
        const FieldDef* ai = def_.autoIncField();
        return ai ? ai->name : QString();
    }
    const IndexDef* idx = def_.index(indexName_);
    return idx ? idx->fields.join(QLatin1Char(';')) : QString();
}

void TDataSet::FindNearest(const QVariantList& keyValues)
{
    checkActive();
    CheckBrowseMode();
    const QVariant key = keyValues.value(0);
    // With no order key and no AutoInc field there is nothing to search on, so the set goes to its
    // first row.
    if (order_.empty() && !def_.autoIncField()) {
        First();
        return;
    }
    // A missing, null or empty key also goes to the first row.
    if (!key.isValid() || key.isNull() || (key.typeId() == QMetaType::QString && key.toString().isEmpty())) {
        First();
        return;
    }
    const QString expr = order_.empty() ? QStringLiteral("rowid") : order_[0].expr;
    Cursor c;
    QVariantList v;
    // Only the first key is used, compared with the same expression and collation as the order:
    // "Mü" finds the first Name at or after "Mü" in German order.
    if (seek(expr + QStringLiteral(" >= ?"), {key}, false, c, v)) {
        setCurrent(std::pair(c, v), {TMove::Jump});
        bof_ = eof_ = false;
    } else {
        // Nothing at or beyond the key leaves the set on its last row.
        Last();
    }
}

void TDataSet::SetFiltered(bool on)
{
    if (filtered_ == on) return;
    filtered_ = on;
    // Switching filtering moves an active set to its first passing row.
    if (Active()) First();
}

void TDataSet::SetFilterCondition(const QString& sqlCondition, const QVariantList& params)
{
    filterSql_ = sqlCondition;
    filterParams_ = params;
    // A new condition takes effect immediately only while filtering is on.
    if (Active() && filtered_) First();
}

std::vector<TRow> TDataSet::RowsAround(int before, int after) const
{
    std::vector<TRow> rows;
    if (!Active()) return rows;
    // A new record stands where the record current before it stood; that
    // record and the ones after it follow.
    const bool inserting = state_ == dsInsert;
    // During an insert, the row saved by Insert anchors the window.
    const std::optional<Cursor>& at = inserting ? savedCursor_ : cursor_;
    if (at)
        for (const Found& r : stepFrom(*at, false, before)) rows.insert(rows.begin(), TRow{r.first.rowid, r.second});
    if (inserting) {
        // The new record has no rowid yet and appears as 0.
        rows.push_back({0, buffer_});
        if (!at || after <= 0) return rows;
        Statement s(conn_.handle(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectList(), quoted(sqlTable_)));
        s.bind(1, at->rowid);
        Found r;
        if (!readRow(s, r.first, r.second)) return rows;
        rows.push_back({r.first.rowid, r.second});
        // The saved row takes one of the slots after the new record.
        --after;
    } else if (cursor_) {
        rows.push_back({cursor_->rowid, buffer_});
    } else {
        return rows;
    }
    // During an insert the following rows continue after the saved row, which was already added.
    for (const Found& r : stepFrom(*at, true, after)) rows.push_back({r.first.rowid, r.second});
    return rows;
}

namespace {
// Each stored value starts with one tag byte naming the kind of value that follows.
enum SnapshotTag : char { tagNull, tagText, tagReal, tagInteger };

template <class T>
void appendRaw(QByteArray& out, T value)
{
    // Raw bytes in the machine's own order; the snapshot exists only in memory.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T readRaw(const char*& p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}
}  // namespace

std::shared_ptr<const TRowSnapshot> TDataSet::Snapshot(const QStringList& fieldNames) const
{
    checkActive();
    auto snap = std::make_shared<TRowSnapshot>();
    QStringList cols;
    std::vector<const TField*> fields;
    for (const QString& n : fieldNames) {
        const TField* f = FieldByName(n);
        fields.push_back(f);
        snap->types_.push_back(f->DataType());
        cols << quoted(f->FieldName());
    }
    // With no fields, NULL is selected so every row still produces a step and RowCount stays
    // right; each row then decodes to an empty list.
    if (cols.isEmpty()) cols << QStringLiteral("NULL");
    QVariantList params;
    const QString filter = filterClause(params);
    QStringList orderBy;
    for (const OrderKey& o : order_) orderBy << o.expr;
    orderBy << QStringLiteral("rowid");
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                            .arg(cols.join(QStringLiteral(", ")), quoted(sqlTable_),
                                 filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + filter,
                                 orderBy.join(QStringLiteral(", ")));
    // One statement: the rows as they stand at this moment.
    Statement s(conn_.handle(), sql);
    s.bindAll(params);
    sqlite3_stmt* st = s.handle();
    while (s.step()) {
        // offsets_[i] is where row i starts in data_.
        snap->offsets_.push_back(quint32(snap->data_.size()));
        for (int i = 0; i < int(fields.size()); ++i) {
            // The tag follows SQLite's stored type, not the field type; Row converts back with
            // fromSqlValue.
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL: snap->data_.append(char(tagNull)); break;
            case SQLITE_INTEGER:
                snap->data_.append(char(tagInteger));
                appendRaw<qint64>(snap->data_, sqlite3_column_int64(st, i));
                break;
            case SQLITE_FLOAT:
                snap->data_.append(char(tagReal));
                appendRaw<double>(snap->data_, sqlite3_column_double(st, i));
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                const quint32 n = quint32(sqlite3_column_bytes(st, i));
                snap->data_.append(char(tagText));
                appendRaw<quint32>(snap->data_, n);
                // Text is stored as a 32-bit byte count followed by the UTF-8 bytes.
                snap->data_.append(text, qsizetype(n));
            }
            }
        }
    }
    // Frees spare capacity, since the snapshot is read-only from here on.
    snap->data_.squeeze();
    snap->offsets_.shrink_to_fit();
    return snap;
}

QVariantList TRowSnapshot::Row(int i) const
{
    QVariantList out;
    // An index out of range gives an empty list.
    if (i < 0 || i >= RowCount()) return out;
    const char* p = data_.constData() + offsets_[i];
    for (FieldType type : types_) {
        QVariant raw;
        switch (*p++) {
        case tagInteger: raw = readRaw<qint64>(p); break;
        case tagReal: raw = readRaw<double>(p); break;
        case tagText: {
            const quint32 n = readRaw<quint32>(p);
            raw = QString::fromUtf8(p, qsizetype(n));
            p += n;
            break;
        }
        // tagNull leaves raw invalid, which fromSqlValue turns into a null value.
        default: break;
        }
        out << fromSqlValue(type, raw);
    }
    return out;
}

QVariant TDataSet::RowValue(const TRow& row, const TField* field) const
{
    // Row values use the same index_ slots as buffer_.
    if (!field || field->index_ < 0 || field->index_ >= row.values.size()) return QVariant();
    return row.values[field->index_];
}

}  // namespace platform::db
