#pragma once
// The installer's setup: the engine configuration, the data and backup
// directories and the empty tables, leaving whatever exists untouched.
#include "platform/db/tablefile.h"

#include <QString>
#include <QStringList>

namespace setup {

inline const QString kAlias = QStringLiteral("Zv-Bonzette");
inline const QString kDataDir = QStringLiteral("C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten");
inline const QString kBackupDir = QStringLiteral("C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Zidavav");

// Layouts of the three tables.
platform::db::TableDef receiptTable();  // bonzette.db
platform::db::TableDef firmTable();     // Name.db
platform::db::TableDef rateTable();     // Mwst.DB

struct Options {
    QString driveC;  // host root of C:; empty: $XDG_DATA_HOME/bonzette/drive_c
    QString driveZ = QStringLiteral("/");
};

// Runs the setup; returns one line per thing done or found. Throws
// platform::Exception when something cannot be made.
QStringList run(const Options& options = {});

// Rebuilds the text indexes of an existing table file that an earlier
// version made with NOCASE in the German collation, in one transaction;
// returns their names (none once the file is migrated).
QStringList migrateTextIndexes(const QString& hostPath);

// Default host root of C: ($XDG_DATA_HOME/bonzette/drive_c).
QString defaultDriveC();

}  // namespace setup
