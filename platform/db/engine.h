#pragma once
// The engine's call interface: a call returns a result code, 0 for success.
// The result check turns any other code into EDBEngineError with the engine's
// text for it; the text of the most recent failure carries its details (the
// alias, the table), as the engine keeps an error context.
#include <QString>
#include <cstdint>

namespace platform::db {

using DBIResult = std::uint16_t;

enum DbiError : DBIResult {
    dbiOk = 0,
    dbiErrUnknownAlias = 0x2101,
    dbiErrDirectoryNotFound = 0x2102,
    dbiErrTableNotFound = 0x2103,
    dbiErrNotATable = 0x2104,
    dbiErrTableBusy = 0x2105,
    dbiErrUnknownDriver = 0x2106,
    dbiErrInvalidHandle = 0x2107,
    dbiErrInvalidParameter = 0x2108,
    dbiErrCannotWrite = 0x2109,
    dbiErrLayoutUnreadable = 0x210A,
    dbiErrNameTooLong = 0x210B,
    dbiErrConfiguration = 0x210C,
};

// The engine's text for a code.
QString dbiErrorText(unsigned result);
// Records a failure with its details and returns its code.
DBIResult dbiFail(DBIResult code, const QString& detail);

// The result check: a result whose low 16 bits are not 0 raises
// EDBEngineError with the engine's text (with the details of the most recent
// failure of that code); 0 does nothing.
void Check(unsigned result);

// Description of a database alias.
struct DatabaseDesc {
    char name[128];          // the alias, cut to the field
    char physicalPath[261];  // its directory as a Windows path, zero-terminated
    char driverType[32];
};

// The alias-description call: fills the description of a configured alias;
// dbiErrUnknownAlias when the configuration does not hold it,
// dbiErrNameTooLong when its directory does not fit the field.
DBIResult GetDatabaseDesc(const QString& alias, DatabaseDesc& desc);

}  // namespace platform::db
