/*
 * Checks and repairs the Paradox tables of one database through a replaceable table-utility
 * interface, whose default forwards every call to the platform's table-utility functions.
 * WriteDatabaseName must run first: it resolves the database to its directory, which TablePath
 * puts before every table name. CheckAndRepair lists the tables and verifies each one into a
 * temporary error table. It maps the resulting error level to a status and a proposed action, and
 * rebuilds the tables that are damaged and still marked for repair. Each verify or rebuild runs
 * inside its own TUInit/TUExit pair, under an hourglass cursor, with user callbacks before and
 * after each step.
 */
#include "data_care/KPdxRpr.h"

#include "platform/db/session.h"

#include <QCursor>
#include <QGuiApplication>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <new>

namespace data_care {

using namespace platform::db;
namespace tu = platform::tableutil;

namespace {

// Forwards each call unchanged to the same-named platform function; it is the utility in use until
// setTableUtility installs another.
class LibraryUtility : public TTableUtility {
public:
    DBIResult TUInit(hTUses* h) override { return tu::TUInit(h); }
    DBIResult TUExit(hTUses h) override { return tu::TUExit(h); }
    DBIResult TUVerifyTable(hTUses h, const char* table, const char* driver, const char* errorTable, const char* password,
                            int options, std::int32_t* level) override
    {
        return tu::TUVerifyTable(h, table, driver, errorTable, password, options, level);
    }
    DBIResult TUGetCRTblDescCount(hTUses h, const char* table, std::uint16_t* c1, std::uint16_t* c2, std::uint16_t* c3,
                                  std::uint16_t* c4, std::uint16_t* c5, std::uint16_t* c6, std::uint16_t* c7) override
    {
        return tu::TUGetCRTblDescCount(h, table, c1, c2, c3, c4, c5, c6, c7);
    }
    DBIResult TUFillCRTblDesc(hTUses h, CRTblDesc* desc, const char* table, const char* password) override
    {
        return tu::TUFillCRTblDesc(h, desc, table, password);
    }
    DBIResult TURebuildTable(hTUses h, const char* table, const char* driver, const char* backup, const char* keyViol,
                             const char* problem, CRTblDesc* desc) override
    {
        return tu::TURebuildTable(h, table, driver, backup, keyViol, problem, desc);
    }
};

// A function-local static, so the default utility lives for the whole program and its address
// never changes.
TTableUtility* libraryUtility()
{
    static LibraryUtility library;
    return &library;
}

// The slot holding the utility in use, first the library one; it is returned by reference so
// setTableUtility can overwrite it.
TTableUtility*& current()
{
    static TTableUtility* utility = libraryUtility();
    return utility;
}

// The application-wide screen cursor: the hourglass, or the default cursor
// (not whatever was shown before).
void screenCursor(bool hourglass)
{
    // Without a GUI application, for example in a console run, the cursor is left alone.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (hourglass) {
        // Changing the top override instead of pushing another keeps nested hourglass calls at one
        // stack entry; the else branch pops every override, including ones set elsewhere.
        if (QGuiApplication::overrideCursor()) QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        else QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    }
}

// Sets the default cursor when it goes, however the scope is left.
struct HourglassScope {
    HourglassScope() { screenCursor(true); }
    ~HourglassScope() { screenCursor(false); }
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;
};

// The seven descriptor blocks of one rebuild, released when it ends.
struct DescriptorBlocks {
    // Zero-initialised, so the destructor's free on unused slots is harmless, since free of a null
    // pointer does nothing.
    void* block[7] = {};
    ~DescriptorBlocks()
    {
        for (void* b : block) std::free(b);
    }
    // A block of count times the item size, not initialised; none for 0.
    template <class T>
    T* allocate(int slot, std::uint16_t count, std::size_t itemSize = sizeof(T))
    {
        if (count == 0) return nullptr;
        // The multiplication is done in size_t so a 16-bit count times the item size cannot wrap.
        block[slot] = std::malloc(std::size_t(count) * itemSize);
        if (!block[slot]) throw std::bad_alloc();
        return static_cast<T*>(block[slot]);
    }
};

// Copies a text into a fixed zero-terminated field of the descriptor.
void setName(char* field, std::size_t width, const QByteArray& text)
{
    // One byte must stay free for the terminator, so a text of width bytes or more is refused; the
    // terminator itself comes from the caller having zeroed the field beforehand.
    if (std::size_t(text.size()) >= width)
        Check(dbiFail(dbiErrNameTooLong, QStringLiteral("%1: %2").arg(dbiErrorText(dbiErrNameTooLong), QString::fromUtf8(text))));
    std::memcpy(field, text.constData(), std::size_t(text.size()));
}

// Runs the work between TUInit and TUExit; TUExit runs however the work
// ends, its result through the engine's result check.
template <class Work>
auto withUtility(TTableUtility& utility, tu::hTUses& handle, Work work)
{
    Check(utility.TUInit(&handle));
    // The result is default-constructed first, so the work must return a default-constructible
    // type.
    decltype(work()) result;
    try {
        result = work();
    } catch (...) {
        Check(utility.TUExit(handle));
        throw;
    }
    Check(utility.TUExit(handle));
    return result;
}

}  // namespace

TTableUtility& tableUtility() { return *current(); }

TTableUtility* setTableUtility(TTableUtility* utility)
{
    TTableUtility* before = current();
    // Null restores the library utility; the previous one is returned so a caller can put it back
    // later.
    current() = utility ? utility : libraryUtility();
    return before;
}

TKPdxRepair::TKPdxRepair(QObject* owner) : QObject(owner)
{
    Session().Open();
}

void TKPdxRepair::WriteDatabaseName(const QString& name)
{
    databaseName_ = name;
    DatabaseDesc desc;
    Check(GetDatabaseDesc(name, desc));
    // strnlen bounds the read to the field, so a path filling it without a terminator is still
    // read safely.
    aliasDirectory_ = QString::fromUtf8(desc.physicalPath, int(strnlen(desc.physicalPath, sizeof desc.physicalPath)));
}

QString TKPdxRepair::TablePath(const QString& tableName) const
{
    // For example "C:\data" and "kunden.db" give "C:\data\kunden.db"; an empty directory gives
    // "\kunden.db".
    return aliasDirectory_ + QLatin1Char('\\') + tableName;
}

QString TKPdxRepair::TempPath(const QString& name) const
{
    // With no temp directory the bare name is used, relative to the current directory.
    return tempDir_.isEmpty() ? name : tempDir_ + QLatin1Char('\\') + name;
}

void TKPdxRepair::VerifyTable(const QString& tableName)
{
    const QByteArray errorTable = TempPath(QStringLiteral("check.db")).toUtf8();
    HourglassScope hourglass;
    TTableUtility& utility = tableUtility();
    withUtility(utility, utilityHandle_, [&] {
        const QByteArray path = TablePath(tableName).toUtf8();
        // A failing call overrides whatever level it wrote with 5, which CheckAndRepair treats as
        // not verifiable.
        if (utility.TUVerifyTable(utilityHandle_, path.constData(), "PARADOX", errorTable.constData(), nullptr, 0,
                                  &errorLevel_)
            != 0)
            errorLevel_ = 5;
        // A dummy value, because withUtility needs a result type.
        return 0;
    });
}

bool TKPdxRepair::RebuildTable(const QString& tableName)
{
    HourglassScope hourglass;
    const QByteArray backup = TempPath(QStringLiteral("backup.db")).toUtf8();
    const QByteArray rebuild = TempPath(QStringLiteral("Rebuild.db")).toUtf8();
    const QByteArray keyViol = TempPath(QStringLiteral("keyviol.db")).toUtf8();
    const QByteArray problem = TempPath(QStringLiteral("problem.db")).toUtf8();
    TTableUtility& utility = tableUtility();
    return withUtility(utility, utilityHandle_, [&] {
        const QByteArray path = TablePath(tableName).toUtf8();
        std::uint16_t fields, indexes, security, validity, refInt, optParams, optData;
        // If the counts cannot be read the rebuild is reported as failed; TUExit still runs.
        if (utility.TUGetCRTblDescCount(utilityHandle_, path.constData(), &fields, &indexes, &security, &validity, &refInt,
                                        &optParams, &optData)
            != 0)
            return false;

        tu::CRTblDesc desc;
        // Zeroing supplies the terminators that the copies below leave out: "TABLE" is copied as
        // five bytes without one.
        std::memset(&desc, 0, sizeof desc);
        std::memcpy(desc.tableName, "TABLE", 5);
        static const char driver[32] = "PARADOX";
        // All 32 bytes of the array are copied, so the driver name arrives zero-padded.
        std::memcpy(desc.driverType, driver, sizeof driver);
        setName(desc.errorTableName, sizeof desc.errorTableName, rebuild);
        // The blocks are freed when the lambda returns or throws, after TURebuildTable has used
        // the descriptor.
        DescriptorBlocks blocks;
        desc.fieldCount = fields;
        desc.fields = blocks.allocate<tu::TUFieldDesc>(0, fields);
        desc.indexCount = indexes;
        desc.indexes = blocks.allocate<tu::TUIndexDesc>(1, indexes);
        desc.securityCount = security;
        desc.security = blocks.allocate<tu::TUSecurityDesc>(2, security);
        desc.validityCount = validity;
        desc.validityChecks = blocks.allocate<tu::TUValidityDesc>(3, validity);
        desc.refIntCount = refInt;
        desc.refInts = blocks.allocate<tu::TURefIntDesc>(4, refInt);
        desc.optionalParamCount = optParams;
        desc.optionalParams = blocks.allocate<tu::TUFieldDesc>(5, optParams);
        desc.optionalData = blocks.allocate<tu::TUOptionalData>(6, optData);

        if (utility.TUFillCRTblDesc(utilityHandle_, &desc, path.constData(), nullptr) != 0) return false;
        return utility.TURebuildTable(utilityHandle_, path.constData(), "PARADOX", backup.constData(), keyViol.constData(),
                                      problem.constData(), &desc)
               == 0;
    });
}

void TKPdxRepair::CheckAndRepair()
{
    QStringList tables;
    Session().GetTableNames(databaseName_, QStringLiteral("*.db"), true, false, tables);
    // The list of *.db tables is fetched once; tables added during the run are not seen.
    const int count = int(tables.size());
    for (int i = 0; i < count; ++i) {
        const QString name = tables[i];
        if (beforeTableCheck_) beforeTableCheck_(name);
        VerifyTable(name);
        TPRCheckStatus status;
        TPRCheckAction action;
        // Level 0 is sound, levels 1 to 4 are damaged and proposed for repair.
        if (errorLevel_ == 0) {
            status = CheckOK;
            action = ActionContinue;
        } else if (errorLevel_ >= 1 && errorLevel_ <= 4) {
            status = CheckDamaged;
            action = ActionRepair;
        } else {
            // 5, and any level the utility should never give: the table
            // counts as not verifiable rather than taking the last table's
            // verdict.
            status = CheckImpossible;
            action = ActionStop;
        }
        // The action is read again after this call, so a handler that takes it by reference can
        // change what happens next.
        if (onCheckTable_) onCheckTable_(name, status, action);
        // A repaired table always moves on to the next one, whether or not the rebuild succeeded.
        if (status == CheckDamaged && action == ActionRepair) {
            if (beforeTableRepair_) beforeTableRepair_(name);
            const TPRRepairStatus repaired = RebuildTable(name) ? RepairDone : RepairFailed;
            if (onRepairTable_) onRepairTable_(name, repaired);
            continue;
        }
        // Stop ends the whole run; any other action on a sound or unverifiable table moves on to
        // the next.
        if (action == ActionStop) return;
    }
}

}  // namespace data_care
