/*
 * Implements the table utility's entry points over a map of sessions keyed by handle. Each session
 * holds at most one SourceTable, opened by sessionTable on the first call that needs it and reused
 * while later calls name the same host path for the same purpose, so TUGetCRTblDescCount,
 * TUFillCRTblDesc and TURebuildTable on one table share one open file and its lock. Descriptors
 * are converted both ways: layoutOf reads the caller's blocks into a TableDef, and fillFrom writes
 * a table's layout into them. Verification and rebuild close the session's table before writing
 * any error table, and every failure is returned as an engine result code.
 */
#include "platform/tableutil/tableutil.h"

#include "platform/db/tablefile.h"
#include "platform/runtime/exceptions.h"
#include "platform/tableutil/tablesource.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstring>
#include <map>
#include <memory>

namespace platform::tableutil {

using namespace db;
using namespace detail;

namespace {

// A utility session holds the table of its verification or rebuild, opened
// at the first call that needs it and closed with the session, so that the
// calls of one rebuild share one open file and no table outlives its session.
struct UtilitySession {
    // Compared in sessionTable: a table opened to verify is not reused for a rebuild, which must
    // take the file from other programs first, and the reverse.
    OpenPurpose purpose = OpenPurpose::Verify;
    std::unique_ptr<SourceTable> table;
};

// std::map keeps a UtilitySession's address stable while other handles are added, so a reference
// taken by sessionTable stays valid until that handle is erased.
std::map<hTUses, UtilitySession>& sessions()
{
    static std::map<hTUses, UtilitySession> open;
    return open;
}

bool validHandle(hTUses handle) { return sessions().count(handle) != 0; }

// With a width, reads at most that many bytes and stops at the first zero, for fixed char fields
// that may fill up without a terminator: a 32-byte name with no zero yields all 32 bytes. Without
// one, reads to the terminator; null yields an empty string.
QString text(const char* s, std::size_t width = 0)
{
    if (!s) return QString();
    return QString::fromUtf8(s, width ? int(strnlen(s, width)) : -1);
}

// A null driver is never Paradox; "paradox" in any case is accepted.
bool isParadox(const char* driver) { return driver && QString::fromUtf8(driver).compare(QLatin1String("PARADOX"), Qt::CaseInsensitive) == 0; }

DBIResult badHandle() { return dbiFail(dbiErrInvalidHandle, dbiErrorText(dbiErrInvalidHandle)); }
DBIResult badParameter(const QString& what)
{
    return dbiFail(dbiErrInvalidParameter, QStringLiteral("%1: %2").arg(dbiErrorText(dbiErrInvalidParameter), what));
}
DBIResult badDriver(const char* driver)
{
    return dbiFail(dbiErrUnknownDriver, QStringLiteral("%1: %2").arg(dbiErrorText(dbiErrUnknownDriver), text(driver)));
}

// The host path of a table; fails with "table not found" where it has none.
DBIResult tablePath(const char* path, QString& host)
{
    const auto resolved = resolvePath(text(path));
    if (!resolved) return dbiFail(dbiErrTableNotFound, QStringLiteral("Tabelle nicht gefunden: %1").arg(text(path)));
    host = *resolved;
    return dbiOk;
}

// The session's table at the path, opened for the purpose where the session
// does not hold it yet.
DBIResult sessionTable(hTUses handle, const char* path, OpenPurpose purpose, SourceTable*& table)
{
    QString host;
    if (const DBIResult r = tablePath(path, host)) return r;
    // operator[] would create a session for an unknown handle; every caller checks validHandle
    // first.
    UtilitySession& session = sessions()[handle];
    // The old table is reset before the new one opens, so its descriptor closes first: a Verify
    // open followed by a Rebuild open of the same path never holds two descriptors at once, and
    // closing the old descriptor after the new SQLite handle is open would drop that handle's
    // locks.
    if (!session.table || session.table->hostPath != host || session.purpose != purpose) {
        session.table.reset();
        // A failed open is kept with its status, so later calls with the same path and purpose get
        // the same failure without a fresh attempt.
        session.table = std::make_unique<SourceTable>(openTable(host, purpose));
        session.purpose = purpose;
    }
    table = session.table.get();
    return dbiOk;
}

void closeSessionTable(hTUses handle) { sessions()[handle].table.reset(); }

DBIResult workPath(const QString& name, QString& host)
{
    const auto resolved = resolvePath(name);
    // An unresolvable work table name fails as "cannot write", not "table not found".
    if (!resolved) return dbiFail(dbiErrCannotWrite, QStringLiteral("%1: %2").arg(dbiErrorText(dbiErrCannotWrite), name));
    host = *resolved;
    return dbiOk;
}

// The result for a table that could not be opened.
DBIResult openFailure(const SourceTable& t)
{
    // A damaged header and an unreadable layout both surface as dbiErrLayoutUnreadable.
    switch (t.status) {
    case OpenStatus::Ok: return dbiOk;
    case OpenStatus::NotFound: return dbiFail(dbiErrTableNotFound, t.detail);
    case OpenStatus::NotATable: return dbiFail(dbiErrNotATable, t.detail);
    case OpenStatus::Busy: return dbiFail(dbiErrTableBusy, t.detail);
    case OpenStatus::HeaderDamaged:
    case OpenStatus::LayoutUnreadable: return dbiFail(dbiErrLayoutUnreadable, t.detail);
    }
    return dbiErrLayoutUnreadable;
}

// Error tables are a report: a verification or rebuild keeps its result
// where one cannot be written.
void reportTo(const QString& name, const std::vector<Finding>& findings)
{
    // No name means no error table; an unresolvable name or a failed write is ignored and the
    // caller still gets the verification's or rebuild's own result.
    if (name.isEmpty()) return;
    const auto host = resolvePath(name);
    if (!host) return;
    try {
        writeErrorTable(*host, findings);
    } catch (const Exception&) {
    }
}

template <class T>
bool blockMissing(std::uint16_t count, const T* block)
{
    // A count of zero with a null block is fine; only a positive count without a block is missing.
    return count > 0 && block == nullptr;
}

// The layout that a descriptor describes.
DBIResult layoutOf(const CRTblDesc& desc, TableDef& def)
{
    if (blockMissing(desc.fieldCount, desc.fields) || blockMissing(desc.indexCount, desc.indexes))
        return badParameter(QStringLiteral("Deskriptor ohne Block"));
    // Fields are read before indexes, so index keys can be turned from field numbers into field
    // names.
    if (desc.fieldCount == 0) return badParameter(QStringLiteral("Deskriptor ohne Felder"));
    for (int i = 0; i < desc.fieldCount; ++i) {
        const TUFieldDesc& f = desc.fields[i];
        FieldDef field;
        field.name = text(f.name, sizeof f.name);
        // Memo is the highest type number accepted; an empty name also rejects the field.
        if (field.name.isEmpty() || f.type > std::uint16_t(FieldType::Memo))
            return badParameter(QStringLiteral("Feld %1 im Deskriptor").arg(i + 1));
        field.type = FieldType(f.type);
        field.size = f.size;
        def.fields.push_back(field);
    }
    for (int i = 0; i < desc.indexCount; ++i) {
        const TUIndexDesc& x = desc.indexes[i];
        IndexDef idx;
        idx.name = text(x.name, sizeof x.name);
        idx.unique = x.unique != 0;
        idx.caseInsensitive = x.caseInsensitive != 0;
        // At most 16 keys, the size of keyFields; zero keys is rejected.
        if (idx.name.isEmpty() || x.keyCount == 0 || x.keyCount > 16)
            return badParameter(QStringLiteral("Index %1 im Deskriptor").arg(i + 1));
        for (int k = 0; k < x.keyCount; ++k) {
            const int number = x.keyFields[k];
            // Field numbers are 1-based: key 2 in a three-field descriptor names def.fields[1].
            if (number < 1 || number > desc.fieldCount) return badParameter(QStringLiteral("Index %1 im Deskriptor").arg(idx.name));
            idx.fields << def.fields[number - 1].name;
        }
        def.indexes.push_back(idx);
    }
    return dbiOk;
}

// Copies a name into a fixed field; false when it does not fit.
bool copyName(char* field, std::size_t width, const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    // One byte stays for the terminator, counted in UTF-8 bytes: a 32-byte field holds at most 31
    // bytes, fewer characters where they take several bytes.
    if (std::size_t(bytes.size()) >= width) return false;
    // The whole field is zeroed so no earlier bytes remain after the name.
    std::memset(field, 0, width);
    std::memcpy(field, bytes.constData(), std::size_t(bytes.size()));
    return true;
}

// The layout as a descriptor can tell it: an index whose key is not made
// of fields (an expression) is left out; a rebuild keeps it as stored.
TableDef described(TableDef def)
{
    // Drops an index with no keys, an empty key (an expression) or a key naming a field the layout
    // lacks.
    std::erase_if(def.indexes, [&](const IndexDef& idx) {
        if (idx.fields.isEmpty()) return true;
        for (const QString& k : idx.fields)
            if (k.isEmpty() || !def.field(k)) return true;
        return false;
    });
    return def;
}

DBIResult fillFrom(const TableDef& layout, CRTblDesc& desc)
{
    const TableDef def = described(layout);
    // The counts must be exactly those TUGetCRTblDescCount reports: the fields, the described
    // indexes, and zero of every other kind.
    if (desc.fieldCount != def.fields.size() || desc.indexCount != def.indexes.size() || desc.securityCount != 0
        || desc.validityCount != 0 || desc.refIntCount != 0 || desc.optionalParamCount != 0)
        return badParameter(QStringLiteral("Anzahlen im Deskriptor"));
    if (blockMissing(desc.fieldCount, desc.fields) || blockMissing(desc.indexCount, desc.indexes))
        return badParameter(QStringLiteral("Deskriptor ohne Block"));
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        TUFieldDesc& d = desc.fields[i];
        // Zeroing the item also clears its reserved bytes and, for an index, every keyFields slot.
        std::memset(&d, 0, sizeof d);
        if (!copyName(d.name, sizeof d.name, f.name))
            return dbiFail(dbiErrNameTooLong, QStringLiteral("%1: %2").arg(dbiErrorText(dbiErrNameTooLong), f.name));
        d.number = std::uint16_t(i + 1);
        d.type = std::uint16_t(f.type);
        d.size = std::uint16_t(f.size);
    }
    for (std::size_t i = 0; i < def.indexes.size(); ++i) {
        const IndexDef& idx = def.indexes[i];
        TUIndexDesc& d = desc.indexes[i];
        std::memset(&d, 0, sizeof d);
        // An index with more than 16 keys cannot fit keyFields and fails with the same code as a
        // name too long.
        if (!copyName(d.name, sizeof d.name, idx.name) || idx.fields.size() > 16)
            return dbiFail(dbiErrNameTooLong, QStringLiteral("%1: %2").arg(dbiErrorText(dbiErrNameTooLong), idx.name));
        d.keyCount = std::uint16_t(idx.fields.size());
        for (int k = 0; k < idx.fields.size(); ++k) {
            // Field names match without case; no break, so the last match wins. A slot left zero
            // after the loop means no field matched.
            for (std::size_t f = 0; f < def.fields.size(); ++f)
                if (def.fields[f].name.compare(idx.fields[k], Qt::CaseInsensitive) == 0) d.keyFields[k] = std::uint16_t(f + 1);
            if (d.keyFields[k] == 0) return badParameter(QStringLiteral("Index %1").arg(idx.name));
        }
        d.unique = idx.unique;
        d.caseInsensitive = idx.caseInsensitive;
    }
    return dbiOk;
}

// The write-ahead log and its index that opening a damaged file in that
// mode leaves: an empty one goes, one with pages goes with the backup.
void leaveNoEmptyWal(const QString& host, const QString& backup)
{
    // The shared-memory index always goes; a log with bytes is renamed beside the backup with the
    // same suffix, so "t.db-wal" becomes backup + "-wal".
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString file = host + QLatin1String(suffix);
        const QFileInfo info(file);
        if (!info.exists()) continue;
        if (info.size() == 0 || QLatin1String(suffix) == QLatin1String("-shm")) QFile::remove(file);
        else QFile::rename(file, backup + QLatin1String(suffix));
    }
}

}  // namespace

DBIResult TUInit(hTUses* handle)
{
    if (!handle) return badParameter(QStringLiteral("Handle"));
    // Handles count up from the last one given; 0 is skipped on wrap-around and a handle still in
    // use is passed over.
    static hTUses next = 0;
    do {
        ++next;
    } while (next == 0 || validHandle(next));
    // Creating the map entry is what makes the handle valid.
    sessions()[next];
    *handle = next;
    return dbiOk;
}

DBIResult TUExit(hTUses handle)
{
    // Erasing the session destroys it and closes any table it still holds.
    if (!sessions().erase(handle)) return badHandle();
    return dbiOk;
}

DBIResult TUVerifyTable(hTUses handle, const char* table, const char* driverType, const char* errorTable,
                        const char* /*password*/, int /*options*/, std::int32_t* errorLevel)
{
    if (!validHandle(handle)) return badHandle();
    if (!table || !errorLevel) return badParameter(QStringLiteral("Tabelle"));
    if (!isParadox(driverType)) return badDriver(driverType);
    SourceTable* t = nullptr;
    if (const DBIResult r = sessionTable(handle, table, OpenPurpose::Verify, t)) return r;

    std::vector<Finding> findings;
    int level = 0;
    DBIResult failure = dbiOk;
    // A file that ends before its last page reads as damaged pages, not as
    // a damaged header.
    const QString cut = truncationOf(*t);
    switch (t->status) {
    case OpenStatus::Ok:
        level = verifyOpenTable(*t, findings);
        // A truncated file raises the level to 3, and its finding goes first.
        if (!cut.isEmpty()) {
            level = std::max(level, 3);
            findings.insert(findings.begin(), {3, cut});
        }
        break;
    case OpenStatus::HeaderDamaged:
    case OpenStatus::LayoutUnreadable:
        // A cut-short file reads as damaged pages: a truncated file with an unreadable header gets
        // level 3 and the truncation text instead of the open's detail.
        level = cut.isEmpty() ? 4 : 3;
        if (const QString size = pageSizeProblem(*t); cut.isEmpty() && !size.isEmpty()) findings.push_back({4, size});
        findings.push_back({level, cut.isEmpty() ? t->detail : cut});
        break;
    // NotFound, NotATable and Busy fail the call: no error table is written and errorLevel is left
    // as it was.
    default: failure = openFailure(*t);
    }
    // The verification is over: its table is closed before the report is
    // written, which may lie in the table's place.
    closeSessionTable(handle);
    // Returned only after the table is closed, so a failed verification leaves no table open in
    // the session.
    if (failure) return failure;
    reportTo(text(errorTable), findings);
    *errorLevel = level;
    return dbiOk;
}

DBIResult TUGetCRTblDescCount(hTUses handle, const char* table, std::uint16_t* fieldCount, std::uint16_t* indexCount,
                              std::uint16_t* securityCount, std::uint16_t* validityCount, std::uint16_t* refIntCount,
                              std::uint16_t* optionalParamCount, std::uint16_t* optionalDataCount)
{
    if (!validHandle(handle)) return badHandle();
    if (!table || !fieldCount || !indexCount || !securityCount || !validityCount || !refIntCount || !optionalParamCount
        || !optionalDataCount)
        return badParameter(QStringLiteral("Anzahlen"));
    SourceTable* t = nullptr;
    // Opened for a rebuild, so the fill and rebuild calls that follow on the same path reuse this
    // open table and its lock.
    if (const DBIResult r = sessionTable(handle, table, OpenPurpose::Rebuild, t)) return r;
    if (t->status != OpenStatus::Ok) return openFailure(*t);
    *fieldCount = std::uint16_t(t->def.fields.size());
    *indexCount = std::uint16_t(described(t->def).indexes.size());
    *securityCount = *validityCount = *refIntCount = *optionalParamCount = *optionalDataCount = 0;
    return dbiOk;
}

DBIResult TUFillCRTblDesc(hTUses handle, CRTblDesc* desc, const char* table, const char* /*password*/)
{
    if (!validHandle(handle)) return badHandle();
    if (!desc || !table) return badParameter(QStringLiteral("Deskriptor"));
    SourceTable* t = nullptr;
    if (const DBIResult r = sessionTable(handle, table, OpenPurpose::Rebuild, t)) return r;
    if (t->status != OpenStatus::Ok) return openFailure(*t);
    return fillFrom(t->def, *desc);
}

DBIResult TURebuildTable(hTUses handle, const char* table, const char* driverType, const char* backupTable,
                         const char* keyViolTable, const char* problemTable, CRTblDesc* desc)
{
    if (!validHandle(handle)) return badHandle();
    if (!table || !desc) return badParameter(QStringLiteral("Tabelle"));
    if (!isParadox(driverType)) return badDriver(driverType);
    // The descriptor's driver field is a fixed 32-byte array read with a bound; an empty one is
    // accepted.
    if (desc->driverType[0] != 0 && !isParadox(QByteArray(desc->driverType, int(strnlen(desc->driverType, sizeof desc->driverType))).constData()))
        return badDriver(desc->driverType);
    if (text(backupTable).isEmpty() || text(keyViolTable).isEmpty() || text(problemTable).isEmpty())
        return badParameter(QStringLiteral("Arbeitstabellen"));
    TableDef layout;
    // The descriptor and every work path are checked before the table is opened, so a bad argument
    // never opens or locks it.
    if (const DBIResult r = layoutOf(*desc, layout)) return r;
    QString host;
    if (const DBIResult r = tablePath(table, host)) return r;
    RebuildTargets targets;
    if (const DBIResult r = workPath(text(backupTable), targets.backup)) return r;
    if (const DBIResult r = workPath(text(keyViolTable), targets.keyViolations)) return r;
    if (const DBIResult r = workPath(text(problemTable), targets.problems)) return r;
    // Read with a bound, since errorTableName is a fixed array; empty means no error table.
    const QString errorTable = text(desc->errorTableName, sizeof desc->errorTableName);

    SourceTable* source = nullptr;
    if (const DBIResult r = sessionTable(handle, table, OpenPurpose::Rebuild, source)) return r;
    if (source->status != OpenStatus::Ok) return openFailure(*source);
    std::vector<Finding> findings;
    try {
        // The backup is kept aside even when empty; earlier key-violation and problem tables
        // without rows may instead be replaced.
        keepEarlier(targets.backup, false);
        keepEarlier(targets.keyViolations, true);
        keepEarlier(targets.problems, true);
        findings = rebuildOpenTable(*source, layout, targets);
    } catch (const EDBEngineError& e) {
        closeSessionTable(handle);
        // SQLite's own codes are not the engine's.
        const bool engineCode = (e.ErrorCode() & 0xFF00) == (dbiErrCannotWrite & 0xFF00);
        const DBIResult code = engineCode ? DBIResult(e.ErrorCode()) : DBIResult(dbiErrCannotWrite);
        // The failure goes into the error table as one level-4 finding before the call fails.
        reportTo(errorTable, {{4, e.Message()}});
        return dbiFail(code, e.Message());
    } catch (const std::exception& e) {
        closeSessionTable(handle);
        return dbiFail(dbiErrCannotWrite, QString::fromUtf8(e.what()));
    }
    // The table in the file's place is the new one.
    closeSessionTable(handle);
    // Handled only after the table is closed, so no SQLite handle still uses these files.
    leaveNoEmptyWal(host, targets.backup);
    reportTo(errorTable, findings);
    return dbiOk;
}

}  // namespace platform::tableutil
