#pragma once
// The table utility: verifies table files and rebuilds damaged ones.
//
// Every call returns an engine result code (0: success; the engine's result
// check raises the engine error for any other) and takes its texts as
// zero-terminated UTF-8 strings. A table path is a Windows path or a host
// path beginning with "/"; a work table named without a drive lies where the
// name points from the current directory.
//
// Error levels of a verification, of growing weight:
//   0  no damage
//   1  an index disagrees with the rows; the rows themselves are intact
//   2  a damaged row: a record that cannot be decoded, or a value that its
//      field cannot hold (text in a number, an alpha value longer than its
//      field, a date that is none, a number outside the auto-increment range)
//   3  damaged pages: the file's page structure is broken; rows may be lost
//   4  a damaged header: the file header or the table's stored layout cannot
//      be read as stored
// A verification fails where there is nothing to verify: no table file
// (dbiErrTableNotFound), a file that is no table of the engine
// (dbiErrNotATable), or a table that another connection is writing or that
// holds a writer's unfinished change this process may not roll back, as on a
// file without its owner's write bit (dbiErrTableBusy): a table is only ever
// read in its last committed state. A header field that every table of the
// engine holds the same (the identifying string, the page size, the reserved
// bytes, the text encoding) and that the pages deny is a damaged header. The
// error table receives one row per finding.
//
// A rebuild reads every row that can still be read, through the tree and page
// by page, writes a fresh table file with the layout of the descriptor and
// the indexes as stored, keeps the damaged file as the backup table, puts
// rows that violate a key into the key-violation table and rows that cannot
// be read whole into the problem table, and replaces the table only when the
// new file is complete. The counter continues from the highest number within
// the field's range that the counter, its copy in the header or any row
// shows. An earlier backup, key-violation or problem table is moved aside to
// a numbered name first ("backup-1.db"), never overwritten, and renamed
// inside after it. Work tables carry a mark in their header, so that no table
// listing takes them for tables of an alias. A table that another program
// holds open (dbiErrTableBusy) is not rebuilt.
//
// Each session (TUInit to TUExit) opens its table once, at the first call
// that needs it, and closes it by its end. The new table and every work
// table are written through the file system layer's replacement, beside
// their place under a temporary name that no search yields; the temporary
// files that killed writers left in the directories a verification or a
// rebuild works in are removed there, by the layer's mark and lock.
#include "platform/db/engine.h"

#include <cstdint>

namespace platform::tableutil {

using db::DBIResult;
using hTUses = std::uint16_t;

#pragma pack(push, 1)
// A field of the layout.
struct TUFieldDesc {
    std::uint16_t number;   // 1-based position
    char name[32];          // zero-terminated
    std::uint16_t type;     // platform::db::FieldType
    std::uint16_t size;     // characters of an alpha field, of a memo in the record
    std::uint8_t reserved[24];
};
// A secondary index.
struct TUIndexDesc {
    char name[261];
    std::uint16_t keyCount;
    std::uint16_t keyFields[16];  // field numbers
    std::uint8_t unique;
    std::uint8_t caseInsensitive;
    std::uint8_t reserved[596];
};
// Kinds the engine keeps none of; their items have a fixed size.
struct TUSecurityDesc {
    std::uint8_t data[1064];
};
struct TUValidityDesc {
    std::uint8_t data[1219];
};
struct TURefIntDesc {
    std::uint8_t data[373];
};
// One counted unit of optional data.
struct TUOptionalData {
    std::uint8_t data[128];
};
#pragma pack(pop)

static_assert(sizeof(TUFieldDesc) == 62);
static_assert(sizeof(TUIndexDesc) == 893);
static_assert(sizeof(TUSecurityDesc) == 1064);
static_assert(sizeof(TUValidityDesc) == 1219);
static_assert(sizeof(TURefIntDesc) == 373);
static_assert(sizeof(TUOptionalData) == 128);

// A table descriptor: the caller sets the names, the counts and blocks of
// the right size; TUFillCRTblDesc fills the blocks from a table.
struct CRTblDesc {
    char tableName[261];       // not used: the table is passed as a path
    char driverType[32];       // "PARADOX" (or empty)
    char errorTableName[261];  // error table of a rebuild; empty: none
    std::uint16_t fieldCount;
    TUFieldDesc* fields;
    std::uint16_t indexCount;
    TUIndexDesc* indexes;
    std::uint16_t securityCount;
    TUSecurityDesc* security;
    std::uint16_t validityCount;
    TUValidityDesc* validityChecks;
    std::uint16_t refIntCount;
    TURefIntDesc* refInts;
    std::uint16_t optionalParamCount;
    TUFieldDesc* optionalParams;
    TUOptionalData* optionalData;
};

// Opens a utility session; the handle goes to every other call.
DBIResult TUInit(hTUses* handle);
DBIResult TUExit(hTUses handle);

// Verifies a table and writes the error table; `errorLevel` receives 0 to 4
// when the result is 0. `password` and `options` are not used.
DBIResult TUVerifyTable(hTUses handle, const char* tablePath, const char* driverType, const char* errorTable,
                        const char* password, int options, std::int32_t* errorLevel);

// Counts of the descriptor items a table needs.
DBIResult TUGetCRTblDescCount(hTUses handle, const char* tablePath, std::uint16_t* fieldCount,
                              std::uint16_t* indexCount, std::uint16_t* securityCount, std::uint16_t* validityCount,
                              std::uint16_t* refIntCount, std::uint16_t* optionalParamCount,
                              std::uint16_t* optionalDataCount);

// Fills the descriptor's blocks from the table; its counts must be those of
// TUGetCRTblDescCount. The names stay as the caller set them.
DBIResult TUFillCRTblDesc(hTUses handle, CRTblDesc* desc, const char* tablePath, const char* password);

// Rebuilds a table with the descriptor's layout.
DBIResult TURebuildTable(hTUses handle, const char* tablePath, const char* driverType, const char* backupTable,
                         const char* keyViolTable, const char* problemTable, CRTblDesc* desc);

}  // namespace platform::tableutil
