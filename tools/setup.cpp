/*
 * Creates what the installer creates: engine.ini entries, the data and backup directories and
 * three table files, each only if missing, with one German report line for each thing made or
 * found. run loads the configuration, adds only missing keys, saves it only when something was
 * added, and reloads the drive map so that hostPath resolves C: to the configured root. Only after
 * that does it make the directories and tables. A table file that already exists is not recreated
 * but passed to migrateTextIndexes, which rebuilds its NOCASE indexes in one transaction.
 */
#include "tools/setup.h"

#include "platform/db/config.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/fs/drives.h"
#include "platform/runtime/exceptions.h"
#include "platform/runtime/inifile.h"

#include <QDir>
#include <QFileInfo>

namespace setup {

using platform::db::FieldType;
using platform::db::IndexDef;
using platform::db::TableDef;

TableDef receiptTable()
{
    TableDef t;
    t.name = QStringLiteral("bonzette");
    t.fields = {
        {QStringLiteral("Nr"), FieldType::AutoInc, 0},
        {QStringLiteral("Euro"), FieldType::Number, 0},
        {QStringLiteral("Cent"), FieldType::Number, 0},
        {QStringLiteral("Netto"), FieldType::Number, 0},
        {QStringLiteral("MwSt"), FieldType::Number, 0},
        {QStringLiteral("Datum"), FieldType::Date, 0},
        {QStringLiteral("Vorname"), FieldType::Alpha, 40},
        {QStringLiteral("Name"), FieldType::Alpha, 40},
        {QStringLiteral("Zusatz"), FieldType::Alpha, 40},
        {QStringLiteral("Stasse"), FieldType::Alpha, 40},
        {QStringLiteral("PLZ"), FieldType::Alpha, 10},
        {QStringLiteral("Ort"), FieldType::Alpha, 40},
        {QStringLiteral("Land"), FieldType::Alpha, 30},
        {QStringLiteral("Zweck"), FieldType::Alpha, 50},
        {QStringLiteral("Reserve_1"), FieldType::Alpha, 40},
        {QStringLiteral("Reserve_2"), FieldType::Alpha, 40},
        {QStringLiteral("Worte"), FieldType::Alpha, 150},
        {QStringLiteral("Steuer-Nr"), FieldType::Alpha, 30},
        {QStringLiteral("Finanzamt"), FieldType::Alpha, 40},
        {QStringLiteral("Mwst_Euro"), FieldType::Number, 0},
        {QStringLiteral("Brutto"), FieldType::Number, 0},
    };
    // Name_ind is what the program needs; the others give the sort-order
    // chooser something to offer.
    t.indexes = {
        IndexDef{QStringLiteral("Name_ind"), {QStringLiteral("Name")}, true, false},
        IndexDef{QStringLiteral("Datum_ind"), {QStringLiteral("Datum")}, true, false},
        IndexDef{QStringLiteral("Ort_ind"), {QStringLiteral("Ort")}, true, false},
    };
    return t;
}

TableDef firmTable()
{
    TableDef t;
    t.name = QStringLiteral("Name");
    t.fields = {
        {QStringLiteral("Name"), FieldType::Alpha, 70},
        {QStringLiteral("Ort"), FieldType::Alpha, 40},
    };
    return t;
}

TableDef rateTable()
{
    TableDef t;
    t.name = QStringLiteral("Mwst");
    t.fields = {
        {QStringLiteral("MwSt"), FieldType::Memo, 100},
        {QStringLiteral("1-MwSt"), FieldType::Number, 0},
    };
    return t;
}

// An empty XDG_DATA_HOME is treated like an unset one. With HOME=/home/u this gives
// /home/u/.local/share/bonzette/drive_c.
QString defaultDriveC()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    const QString base = xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : QString::fromLocal8Bit(xdg);
    return base + QStringLiteral("/bonzette/drive_c");
}

namespace {

// The Windows path is mapped through the drive map; a drive without a host root throws. An
// existing directory is only reported, and mkpath also makes missing parents.
void makeDirectory(const QString& winPath, QStringList& report)
{
    const auto host = platform::fs::hostPath(winPath);
    if (!host) throw platform::EInOutError(QStringLiteral("Laufwerk nicht zugeordnet: %1").arg(winPath));
    if (QFileInfo(*host).isDir()) {
        report << QStringLiteral("Verzeichnis vorhanden: %1").arg(winPath);
        return;
    }
    if (!QDir().mkpath(*host))
        throw platform::EInOutError(QStringLiteral("Verzeichnis kann nicht angelegt werden: %1").arg(winPath));
    report << QStringLiteral("Verzeichnis angelegt: %1 (%2)").arg(winPath, *host);
}

void makeTable(const QString& file, const TableDef& def, QStringList& report)
{
    // For example, "bonzette.db" becomes C:\Programme\Morwenkel
    // Vantorik\Bonzette\Daten\bonzette.db before it is mapped to the host.
    const QString winPath = kDataDir + QLatin1Char('\\') + file;
    const auto host = platform::fs::hostPath(winPath);
    if (!host) throw platform::EInOutError(QStringLiteral("Laufwerk nicht zugeordnet: %1").arg(winPath));
    if (QFileInfo::exists(*host)) {
        report << QStringLiteral("Tabelle vorhanden: %1").arg(winPath);
        // The programs read an unmigrated file in German order all the same,
        // so a file that cannot be migrated now (in use, read-only) stops
        // nothing; the next run tries again.
        try {
            for (const QString& index : migrateTextIndexes(*host))
                report << QStringLiteral("Index %1 in %2 auf die deutsche Sortierung umgestellt").arg(index, winPath);
        } catch (const platform::EDBEngineError& e) {
            report << QStringLiteral("Indizes in %1 nicht umgestellt: %2").arg(winPath, e.Message());
        }
        return;
    }
    // Only a missing file is created, so existing rows are never replaced.
    platform::db::createTableFile(*host, def);
    report << QStringLiteral("Tabelle angelegt: %1").arg(winPath);
}

}  // namespace

QStringList migrateTextIndexes(const QString& hostPath)
{
    using namespace platform::db;
    Connection c(hostPath, false);
    const QString table = tableNameOfFile(hostPath);
    QStringList legacy;
    {
        // Indexes of an earlier version fold text keys with NOCASE.
        Statement s(c.handle(), QStringLiteral("SELECT l.name FROM pragma_index_list(?1) AS l WHERE l.origin = 'c' "
                                               "AND EXISTS (SELECT 1 FROM pragma_index_xinfo(l.name) AS x "
                                               "WHERE x.key = 1 AND x.coll = 'NOCASE' COLLATE NOCASE) ORDER BY l.name"));
        s.bind(1, table);
        while (s.step()) legacy << s.column(0).toString();
    }
    // An already migrated file returns here without starting a transaction, so it is not written
    // to.
    if (legacy.isEmpty()) return legacy;
    // One transaction: the file keeps its old indexes or has all new ones.
    // Only the index pages change; the rows and their numbers stay.
    c.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        const auto def = readTableDef(c.handle(), table);
        for (const QString& name : legacy) {
            // An index missing from the definition read from the file is left as it is.
            const IndexDef* idx = def ? def->index(name) : nullptr;
            if (!idx) continue;
            c.exec(QStringLiteral("DROP INDEX %1").arg(quoted(name)));
            c.exec(createIndexSql(*def, *idx));
        }
        c.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // The result of the rollback is ignored, so the original exception is the one rethrown.
        sqlite3_exec(c.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return legacy;
}

QStringList run(const Options& options)
{
    QStringList report;
    const QString configDir = platform::configDirectory();
    const QString iniPath = platform::engineIniPath();
    if (!QDir().mkpath(configDir))
        throw platform::EInOutError(QStringLiteral("Verzeichnis kann nicht angelegt werden: %1").arg(configDir));

    platform::IniFile ini;
    // A file that is not our configuration is the user's: it stays as it is.
    if (!ini.load(iniPath)) throw platform::EInOutError(platform::db::unreadableConfigMessage(iniPath));
    bool changed = false;
    const QString driveC = options.driveC.isEmpty() ? defaultDriveC() : options.driveC;
    // Existing keys keep their values, even differing ones. On a second run all three keys exist,
    // nothing is written, and the report says "Konfiguration vorhanden".
    auto ensure = [&](const QString& section, const QString& key, const QString& value) {
        if (ini.contains(section, key)) return;
        ini.setValue(section, key, value);
        changed = true;
        report << QStringLiteral("Eingetragen: [%1] %2=%3").arg(section, key, value);
    };
    ensure(QStringLiteral("Drives"), QStringLiteral("C"), driveC);
    ensure(QStringLiteral("Drives"), QStringLiteral("Z"), options.driveZ);
    ensure(QStringLiteral("Aliases"), kAlias, kDataDir);
    if (changed) {
        if (!ini.save(iniPath)) throw platform::EInOutError(QStringLiteral("Konfiguration nicht schreibbar: %1").arg(iniPath));
        report << QStringLiteral("Konfiguration geschrieben: %1").arg(iniPath);
    } else {
        report << QStringLiteral("Konfiguration vorhanden: %1").arg(iniPath);
    }
    // Without this reload, the hostPath calls below would map C: by the configuration as it was
    // before the save.
    platform::fs::DriveMap::instance().reload();

    if (const auto root = platform::fs::DriveMap::instance().root(QLatin1Char('C')); root && !QFileInfo(*root).isDir())
        QDir().mkpath(*root);
    makeDirectory(kDataDir, report);
    makeDirectory(kBackupDir, report);
    // The tables come after the directories because their files live in kDataDir.
    makeTable(QStringLiteral("bonzette.db"), receiptTable(), report);
    makeTable(QStringLiteral("Name.db"), firmTable(), report);
    makeTable(QStringLiteral("Mwst.DB"), rateTable(), report);
    return report;
}

}  // namespace setup
