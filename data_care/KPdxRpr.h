#pragma once
// The check-and-repair component: verifies every table of an alias, one
// after the other, through the table utility, and rebuilds those found
// damaged. It reports through its events only.
#include "platform/db/engine.h"
#include "platform/tableutil/tableutil.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace data_care {

enum TPRCheckStatus : std::uint8_t { CheckOK, CheckDamaged, CheckImpossible };
enum TPRCheckAction : std::uint8_t { ActionContinue, ActionStop, ActionRepair };
enum TPRRepairStatus : std::uint8_t { RepairDone, RepairFailed };

using TPdxRepairEvent = std::function<void(const QString& TblName)>;
using TPRCheckEvent = std::function<void(const QString& TblName, TPRCheckStatus Status, TPRCheckAction& Action)>;
using TPRRepairEvent = std::function<void(const QString& TblName, TPRRepairStatus Status)>;

// The six calls of the table utility as the component makes them; tests put
// a utility of their own in place of the library.
class TTableUtility {
public:
    using DBIResult = platform::db::DBIResult;
    using hTUses = platform::tableutil::hTUses;
    using CRTblDesc = platform::tableutil::CRTblDesc;

    virtual ~TTableUtility() = default;
    virtual DBIResult TUInit(hTUses* handle) = 0;
    virtual DBIResult TUExit(hTUses handle) = 0;
    virtual DBIResult TUVerifyTable(hTUses handle, const char* table, const char* driverType, const char* errorTable,
                                    const char* password, int options, std::int32_t* errorLevel) = 0;
    virtual DBIResult TUGetCRTblDescCount(hTUses handle, const char* table, std::uint16_t* fieldCount,
                                          std::uint16_t* indexCount, std::uint16_t* securityCount,
                                          std::uint16_t* validityCount, std::uint16_t* refIntCount,
                                          std::uint16_t* optionalParamCount, std::uint16_t* optionalDataCount) = 0;
    virtual DBIResult TUFillCRTblDesc(hTUses handle, CRTblDesc* desc, const char* table, const char* password) = 0;
    virtual DBIResult TURebuildTable(hTUses handle, const char* table, const char* driverType, const char* backupTable,
                                     const char* keyViolTable, const char* problemTable, CRTblDesc* desc) = 0;
};

// The utility in use: the library's unless a test set another.
TTableUtility& tableUtility();
// Sets the utility in use (nullptr: the library's); returns the one before.
TTableUtility* setTableUtility(TTableUtility* utility);

class TKPdxRepair : public QObject {
public:
    explicit TKPdxRepair(QObject* owner);

    // Properties.
    const QString& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const QString& name) { WriteDatabaseName(name); }
    const QString& TempDir() const { return tempDir_; }
    void SetTempDir(const QString& dir) { tempDir_ = dir; }
    const TPdxRepairEvent& BeforeTableCheck() const { return beforeTableCheck_; }
    void SetBeforeTableCheck(TPdxRepairEvent e) { beforeTableCheck_ = std::move(e); }
    const TPdxRepairEvent& BeforeTableRepair() const { return beforeTableRepair_; }
    void SetBeforeTableRepair(TPdxRepairEvent e) { beforeTableRepair_ = std::move(e); }
    const TPRCheckEvent& OnCheckTable() const { return onCheckTable_; }
    void SetOnCheckTable(TPRCheckEvent e) { onCheckTable_ = std::move(e); }
    const TPRRepairEvent& OnRepairTable() const { return onRepairTable_; }
    void SetOnRepairTable(TPRRepairEvent e) { onRepairTable_ = std::move(e); }

    // Stores the name and looks the alias's directory up at once; raises the
    // engine error for an alias the configuration does not hold.
    void WriteDatabaseName(const QString& name);
    // The table's path in the alias's directory.
    QString TablePath(const QString& tableName) const;
    // A work table's name with TempDir in front.
    QString TempPath(const QString& name) const;
    // Verifies one table and sets the error level (5: it cannot be verified).
    void VerifyTable(const QString& tableName);
    // Rebuilds one table; true when it was rebuilt.
    bool RebuildTable(const QString& tableName);
    // The run over every table of the alias.
    void CheckAndRepair();

    std::int32_t ErrorLevel() const { return errorLevel_; }
    const QString& AliasDirectory() const { return aliasDirectory_; }

private:
    platform::tableutil::hTUses utilityHandle_ = 0;
    std::int32_t errorLevel_ = 0;
    QString tempDir_;
    QString aliasDirectory_;
    QString databaseName_;
    TPdxRepairEvent beforeTableCheck_;
    TPdxRepairEvent beforeTableRepair_;
    TPRCheckEvent onCheckTable_;
    TPRRepairEvent onRepairTable_;
};

}  // namespace data_care
