/*
 * Tests the table utility's verify and rebuild calls, and the engine's alias and table listing,
 * against SQLite files. The fixture makes a temporary directory the process's current directory,
 * so the work tables that the calls are given by bare name (check.db, backup.db, keyviol.db,
 * problem.db, Rebuild.db) are written there. It also fills the receipts table with 500 rows. The
 * damage helpers then corrupt the file in known ways; verify must report a level from 0 to 4 with
 * findings, and rebuild must repair the table and sort the lost rows into the side tables. A
 * rebuild is the sequence TUInit, TUGetCRTblDescCount, TUFillCRTblDesc, TURebuildTable, TUExit,
 * and several cases check that the table stays locked, and is left alone, while it runs.
 */
#include "platform/db/collation.h"
#include "platform/db/config.h"
#include "platform/db/dataset.h"
#include "platform/db/engine.h"
#include "platform/db/session.h"
#include "platform/runtime/exceptions.h"
#include "platform/tableutil/tableutil.h"
#include "tests/platform/tableutil/damage.h"
#include "platform/runtime/inifile.h"
#include "tests/support/test_env.h"
#include "tools/setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace platform::db;
using namespace platform::tableutil;
using testing_support::TestEnvironment;

namespace {

// A test environment with the work tables' current directory of its own.
class TableUtilTest : public ::testing::Test {
protected:
    // The current directory is changed before anything runs, so the relative work table names used
    // by every call below resolve inside work_.
    void SetUp() override
    {
        // TearDown puts this back before work_ is destroyed, so later tests do not run in a
        // removed directory.
        oldCwd_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work_.path()));
        // The counts asserted below rest on these 500 rows: 499 after a bad row is dropped, and
        // 500 as the sum of rows and problems.
        damage::fillReceipts(receipts(), 500);
    }
    void TearDown() override { QDir::setCurrent(oldCwd_); }

    // The file is bonzette.db in the environment's data directory; the table inside it is named
    // bonzette, as the SQL below shows.
    QString receipts() const { return env_.dataFile(QStringLiteral("bonzette.db")); }
    // This is where the work tables written under relative names end up, because SetUp made this
    // directory current.
    QString work(const QString& name) const { return work_.path() + QLatin1Char('/') + name; }
    // The receipts as they were before a case changed them.
    static void putBack(const QString& path, const QByteArray& bytes)
    {
        // The file is truncated and rewritten so that a restored file compares equal byte for
        // byte. A failing ASSERT only returns from this helper, not from the calling test.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // Each check opens and closes a session of its own, so no handle outlives it. The check writes
    // its findings to check.db in the current directory and stores the level in `level`.
    DBIResult verify(const QString& path, std::int32_t& level)
    {
        hTUses h = 0;
        EXPECT_EQ(TUInit(&h), dbiOk);
        // The level is preset to -1 so that a call which never writes it can be seen.
        level = -1;
        const DBIResult r = TUVerifyTable(h, path.toUtf8().constData(), "PARADOX", "check.db", nullptr, 0, &level);
        EXPECT_EQ(TUExit(h), dbiOk);
        return r;
    }
    // If the verify fails, the expectation records it and the returned level may still be -1.
    int levelOf(const QString& path)
    {
        std::int32_t level = -1;
        EXPECT_EQ(verify(path, level), dbiOk);
        return level;
    }

    // The calls of a rebuild in their order; `adjust` may change the filled
    // descriptor.
    DBIResult rebuild(const QString& path, const char* backup = "backup.db",
                      const std::function<void(CRTblDesc&)>& adjust = nullptr)
    {
        hTUses h = 0;
        EXPECT_EQ(TUInit(&h), dbiOk);
        const QByteArray p = path.toUtf8();
        // This array receives seven counts. Only the first two, the field count and the index
        // count, size the arrays below.
        std::uint16_t n[7] = {};
        DBIResult r = TUGetCRTblDescCount(h, p.constData(), &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6]);
        if (r == dbiOk) {
            CRTblDesc desc{};
            std::strcpy(desc.tableName, "TABLE");
            // Seven bytes copy the name without its terminator; because desc{} zeroed every byte,
            // the bytes after the copied letters stay zero.
            std::memcpy(desc.driverType, "PARADOX", 7);
            std::strcpy(desc.errorTableName, "Rebuild.db");
            std::vector<TUFieldDesc> fields(n[0]);
            std::vector<TUIndexDesc> indexes(n[1]);
            desc.fieldCount = n[0];
            // When a count is zero, a null pointer is passed instead of an empty vector's data.
            // Name.db, which has no indexes, takes this path.
            desc.fields = n[0] ? fields.data() : nullptr;
            desc.indexCount = n[1];
            desc.indexes = n[1] ? indexes.data() : nullptr;
            r = TUFillCRTblDesc(h, &desc, p.constData(), nullptr);
            if (r == dbiOk) {
                // The hook runs after the descriptor is filled and before the rebuild, so a test
                // can change the layout, for example make an index unique.
                if (adjust) adjust(desc);
                // The backup, key-violation and problem tables are named relative to the current
                // directory unless the caller passes a full path.
                r = TURebuildTable(h, p.constData(), "PARADOX", backup, "keyviol.db", "problem.db", &desc);
            }
        }
        // The session is ended even after a failed step, and r keeps the first result that was not
        // dbiOk.
        EXPECT_EQ(TUExit(h), dbiOk);
        return r;
    }

    // env_ supplies the data directory and its tables; work_ is the scratch directory that
    // receives the work tables.
    TestEnvironment env_;
    QTemporaryDir work_;
    QString oldCwd_;
};

// Damaging the file first leaves findings in check.db. After the sound file is restored, an empty
// check table proves that a clean verify rewrites the report instead of keeping old rows.
TEST_F(TableUtilTest, UndamagedTableIsLevelZeroAndItsErrorTableEmpty)
{
    // The report of a damaged table before it is replaced.
    const QByteArray original = damage::bytes(receipts());
    damage::badValue(receipts());
    EXPECT_EQ(levelOf(receipts()), 2);
    const QString check = work(QStringLiteral("check.db"));
    ASSERT_GT(damage::rowCount(check, QStringLiteral("check")), 0);
    // The original bytes are restored before the second verify, so only the previous report can
    // fill check.db.
    putBack(receipts(), original);

    EXPECT_EQ(levelOf(receipts()), 0);
    EXPECT_EQ(damage::rowCount(check, QStringLiteral("check")), 0);
    // A sound work table with the report's fields, as one that has findings.
    EXPECT_TRUE(isWorkTable(check));
    {
        Connection c(check, true);
        Statement s(c.handle(), QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.column(0).toString(), QStringLiteral("ok"));
        // Even an empty report keeps its layout: a number field first and a text field of size
        // 255.
        const auto def = readTableDef(c.handle(), QStringLiteral("check"));
        ASSERT_TRUE(def);
        ASSERT_EQ(def->fields.size(), 2u);
        EXPECT_EQ(def->fields[0].type, FieldType::Number);
        EXPECT_EQ(def->fields[1].size, 255);
    }
    // The empty tables of the setup, by their Windows paths.
    for (const char* name : {"Name.db", "Mwst.DB"})
        EXPECT_EQ(levelOf(QStringLiteral("C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten\\") + QLatin1String(name)), 0)
            << name;
}

// Each case has a name for the trace, a function that corrupts the file in place, and the level
// that verify must report for it.
struct DamageCase {
    const char* name;
    void (*make)(const QString&);
    int level;
};

// The cases are ordered by level. The unreadable layout is the one case that the rebuild test
// skips, because its fields cannot even be counted.
const DamageCase kDamage[] = {
    {"stale index", damage::staleIndex, 1},
    {"text in a number field", damage::badValue, 2},
    {"garbage page", damage::damagePage, 3},
    {"broken file header", damage::damageHeader, 4},
    {"unreadable layout", damage::damageLayout, 4},
};

TEST_F(TableUtilTest, EachKindOfDamageHasItsLevelAndFindings)
{
    for (const DamageCase& d : kDamage) {
        SCOPED_TRACE(d.name);
        // The file is recreated from the setup layout on each round, so one case's damage never
        // carries into the next.
        QFile::remove(receipts());
        createTableFile(receipts(), setup::receiptTable());
        damage::fillReceipts(receipts(), 500);
        d.make(receipts());
        EXPECT_EQ(levelOf(receipts()), d.level);
        const QString check = work(QStringLiteral("check.db"));
        EXPECT_GT(damage::rowCount(check, QStringLiteral("check")), 0);
        // Every case must yield findings, and the highest Stufe among them must equal the level
        // that verify returned.
        EXPECT_EQ(damage::scalar(check, QStringLiteral("SELECT max(Stufe) FROM \"check\"")), d.level);
    }
}

// Values at the edge of what their fields hold: a field's size counts
// characters, not the bytes of its umlauts.
TEST_F(TableUtilTest, EachValueIsCheckedAgainstItsField)
{
    // Each case names a field, a literal in SQL, and the German finding expected for row 3, or an
    // empty string when the value is sound.
    const struct {
        const char* field;
        QString value;        // as SQL
        const char* finding;  // empty: sound
    } cases[] = {
        {"Name", QStringLiteral("'%1'").arg(QString(40, QChar(u'ä'))), ""},
        {"Name", QStringLiteral("'%1ßa'").arg(QString(39, QChar(u'Ä'))), "länger als 40 Zeichen"},
        {"Name", QStringLiteral("'%1'").arg(QString(41, QChar(u'a'))), "länger als 40 Zeichen"},
        {"Name", QStringLiteral("NULL"), ""},
        {"Ort", QStringLiteral("x'0001'"), "kein Text"},
        {"Euro", QStringLiteral("'kaputt'"), "keine Zahl"},
        {"Euro", QStringLiteral("12"), ""},
        {"Datum", QStringLiteral("'2024-02-30'"), "kein Datum"},
        {"Datum", QStringLiteral("'2024-02-29'"), ""},
    };
    const QByteArray original = damage::bytes(receipts());
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(QLatin1String(c.field), c.value).toStdString());
        // The original is restored on each round, so exactly one value is off at a time.
        putBack(receipts(), original);
        // The temporary connection closes at the end of this statement, before verify opens the
        // file.
        Connection(receipts(), false)
            .exec(QStringLiteral("UPDATE bonzette SET %1 = %2 WHERE Nr = 3").arg(quoted(QLatin1String(c.field)), c.value));
        const bool sound = QByteArray(c.finding).isEmpty();
        EXPECT_EQ(levelOf(receipts()), sound ? 0 : 2);
        Connection report(work(QStringLiteral("check.db")), true);
        // Both counts must be 1: the only finding is the one whose message matches exactly.
        Statement s(report.handle(), QStringLiteral("SELECT count(*), count(*) FILTER (WHERE Meldung = ?1) FROM \"check\""));
        // Messages take the form "Datensatz <Nr>: Feld '<field>' <finding>".
        s.bind(1, QStringLiteral("Datensatz 3: Feld '%1' %2").arg(QLatin1String(c.field), QString::fromUtf8(c.finding)));
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.columnInt64(0), sound ? 0 : 1);
        EXPECT_EQ(s.columnInt64(1), sound ? 0 : 1);
    }
}

TEST_F(TableUtilTest, VerificationFailsWhereThereIsNoTableToVerify)
{
    std::int32_t level;
    // A missing file is reported as not found, not as a broken table.
    EXPECT_EQ(verify(env_.dataFile(QStringLiteral("fehlt.db")), level), dbiErrTableNotFound);
    // A Windows path that leads to no file gives the same result.
    EXPECT_EQ(verify(QStringLiteral("Q:\\nirgends\\x.db"), level), dbiErrTableNotFound);

    QFile text(env_.dataFile(QStringLiteral("notiz.db")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("keine Tabelle\n");
    text.close();
    // A file that exists but is no database is reported as not a table.
    EXPECT_EQ(verify(text.fileName(), level), dbiErrNotATable);

    // An SQLite file whose table is not named like the file.
    const QString other = env_.dataFile(QStringLiteral("andere.db"));
    // The file is a sound SQLite database, but its only table is named "fremd", not after the
    // file.
    Connection(other, false, true).exec(QStringLiteral("CREATE TABLE fremd (x)"));
    EXPECT_EQ(verify(other, level), dbiErrNotATable);

    // The result check raises the engine error with the details.
    try {
        // Check turns the result into an EDBEngineError; its message must name the file.
        Check(verify(other, level));
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), dbiErrNotATable);
        EXPECT_TRUE(e.Message().contains(QLatin1String("andere"))) << e.Message().toStdString();
    }
}

TEST_F(TableUtilTest, TableThatAnotherConnectionWritesIsBusy)
{
    Connection writer(receipts(), false);
    // BEGIN IMMEDIATE takes the write lock, and the uncommitted update keeps it. Verify and
    // rebuild must then report busy instead of waiting or reading half-written data.
    writer.exec(QStringLiteral("BEGIN IMMEDIATE"));
    writer.exec(QStringLiteral("UPDATE bonzette SET Name = 'x' WHERE Nr = 1"));
    std::int32_t level;
    EXPECT_EQ(verify(receipts(), level), dbiErrTableBusy);
    EXPECT_EQ(rebuild(receipts()), dbiErrTableBusy);
    // Once the commit releases the lock, the same file verifies at level 0, so the committed Name
    // change is no damage.
    writer.exec(QStringLiteral("COMMIT"));
    EXPECT_EQ(levelOf(receipts()), 0);
}

TEST_F(TableUtilTest, TableThatAnotherProcessWritesIsBusy)
{
    // The writer runs in another process, so the lock is held outside this process's SQLite
    // connections.
    damage::Writer writer(receipts(), "UPDATE bonzette SET Name = 'y' WHERE Nr = 1");
    // The writer must hold its lock before the check, or a busy result would prove nothing.
    ASSERT_TRUE(writer.writing());
    std::int32_t level;
    EXPECT_EQ(verify(receipts(), level), dbiErrTableBusy);
    writer.release();
    EXPECT_EQ(levelOf(receipts()), 0);
}

TEST_F(TableUtilTest, RebuildRepairsEachRepairableDamage)
{
    for (const DamageCase& d : kDamage) {
        // The unreadable layout cannot be counted, so it has no rebuild; it is covered by the
        // failed-rebuild test.
        if (d.make == damage::damageLayout) continue;
        SCOPED_TRACE(d.name);
        QFile::remove(receipts());
        createTableFile(receipts(), setup::receiptTable());
        damage::fillReceipts(receipts(), 500);
        d.make(receipts());
        // The damaged bytes are kept to compare with the backup that the rebuild leaves.
        const QByteArray damaged = damage::bytes(receipts());

        ASSERT_EQ(rebuild(receipts()), dbiOk);
        EXPECT_EQ(levelOf(receipts()), 0);
        // The damaged file is the backup: a table named after it, still
        // damaged, or byte for byte where its header keeps it from the engine.
        const QString backup = work(QStringLiteral("backup.db"));
        // For levels below 4, the backup still opens as a table and shows the same level.
        if (d.level < 4) EXPECT_EQ(levelOf(backup), d.level);
        else EXPECT_EQ(damage::bytes(backup).replace(68, 4, damaged.mid(68, 4)), damaged);  // but for its mark
        const int rows = damage::rowCount(receipts());
        const int problems = damage::rowCount(work(QStringLiteral("problem.db")), QStringLiteral("problem"));
        // No case has duplicate keys, so the key-violation table must exist and be empty.
        EXPECT_EQ(damage::rowCount(work(QStringLiteral("keyviol.db")), QStringLiteral("keyviol")), 0);
        // The rebuild writes entries to its error table, Rebuild.db, in every repairable case.
        EXPECT_GT(damage::rowCount(work(QStringLiteral("Rebuild.db")), QStringLiteral("Rebuild")), 0);
        if (d.make == damage::damagePage) {
            // The rows of the garbage page are gone from the table; what the
            // indexes know of them is in the problem table.
            EXPECT_GT(problems, 0);
            // No row is lost or counted twice: each of the 500 rows is either in the table or in
            // the problem table.
            EXPECT_EQ(rows + problems, 500);
            // fillReceipts names each row 'Name' followed by its Nr, so every problem row must
            // carry the real values of a lost row.
            EXPECT_EQ(damage::scalar(work(QStringLiteral("problem.db")),
                                     QStringLiteral("SELECT count(*) FROM problem WHERE Name = 'Name' || Nr")),
                      problems);
        } else if (d.make == damage::badValue) {
            // Only row 3, with the text 'kaputt' in its Euro field, leaves the table, and it
            // arrives in the problem table with that value.
            EXPECT_EQ(rows, 499);
            EXPECT_EQ(problems, 1);
            EXPECT_EQ(damage::scalar(work(QStringLiteral("problem.db")),
                                     QStringLiteral("SELECT count(*) FROM problem WHERE Nr = '3' AND Euro = 'kaputt'")),
                      1);
        } else {
            // A stale index or a broken header loses no row.
            EXPECT_EQ(rows, 500);
            EXPECT_EQ(problems, 0);
        }
        // Layout and indexes as before.
        Connection c(receipts(), true);
        // The rebuilt file must keep the setup's field count and its three indexes, among them
        // Name_ind.
        const auto def = readTableDef(c.handle(), QStringLiteral("bonzette"));
        ASSERT_TRUE(def);
        EXPECT_EQ(def->fields.size(), setup::receiptTable().fields.size());
        ASSERT_EQ(def->indexes.size(), 3u);
        EXPECT_TRUE(def->index(QStringLiteral("Name_ind")));
    }
}

TEST_F(TableUtilTest, ARebuildHoldsItsTableFromItsFirstCallToItsEnd)
{
    damage::badValue(receipts());
    const QByteArray path = receipts().toUtf8();
    // Another program that would write: it waits for nobody.
    const auto otherCanWrite = [&] {
        // A raw connection with no busy timeout makes BEGIN IMMEDIATE fail at once while any other
        // lock is held.
        sqlite3* db = nullptr;
        sqlite3_open(path.constData(), &db);
        const bool began = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return began;
    };
    hTUses h = 0;
    ASSERT_EQ(TUInit(&h), dbiOk);
    std::uint16_t n[7] = {};
    // The counting call is the first call that names the table; from here on another writer must
    // be shut out.
    ASSERT_EQ(TUGetCRTblDescCount(h, path.constData(), &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6]), dbiOk);
    EXPECT_FALSE(otherCanWrite());
    std::vector<TUFieldDesc> fields(n[0]);
    std::vector<TUIndexDesc> indexes(n[1]);
    CRTblDesc desc{};
    desc.fieldCount = n[0];
    desc.fields = fields.data();
    desc.indexCount = n[1];
    desc.indexes = indexes.data();
    ASSERT_EQ(TUFillCRTblDesc(h, &desc, path.constData(), nullptr), dbiOk);
    // The lock is still held between filling the descriptor and the rebuild, so the layout read
    // cannot go stale.
    EXPECT_FALSE(otherCanWrite());
    ASSERT_EQ(TURebuildTable(h, path.constData(), "PARADOX", "backup.db", "keyviol.db", "problem.db", &desc), dbiOk);
    EXPECT_EQ(TUExit(h), dbiOk);
    // Only after the session ends can another program write again.
    EXPECT_TRUE(otherCanWrite());
    // The rebuild in this sequence removed the row with the bad value.
    EXPECT_EQ(damage::rowCount(receipts()), 499);
}

TEST_F(TableUtilTest, RebuildOfATableThatAProgramHoldsOpenFails)
{
    damage::badValue(receipts());
    const QByteArray before = damage::bytes(receipts());
    // An open table holds a shared lock far beyond SQLite's lock bytes.
    const int fd = ::open(receipts().toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An open-file-description lock belongs to this descriptor, so it conflicts with locks taken
    // through any other open of the file, even from the same process.
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0x100000000LL;
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    // The rebuild must detect the foreign lock and stop before it touches the file.
    EXPECT_EQ(rebuild(receipts()), dbiErrTableBusy);
    EXPECT_EQ(damage::bytes(receipts()), before);
    // No backup exists, so the lock is checked before anything is copied.
    EXPECT_FALSE(QFile::exists(work(QStringLiteral("backup.db"))));
    ::close(fd);
    // After close() drops the lock, the same rebuild succeeds.
    EXPECT_EQ(rebuild(receipts()), dbiOk);
    EXPECT_EQ(levelOf(receipts()), 0);
}

TEST_F(TableUtilTest, IndexOnAnExpressionIsVerifiedAndKeptByTheRebuild)
{
    {
        Connection c(receipts(), false);
        // This index is on an expression, not on a column name, so it cannot be described by field
        // names alone.
        c.exec(QStringLiteral("CREATE INDEX Zweck_ind ON bonzette (lower(Zweck))"));
    }
    EXPECT_EQ(levelOf(receipts()), 0);
    damage::badValue(receipts());
    EXPECT_EQ(levelOf(receipts()), 2);
    ASSERT_EQ(rebuild(receipts()), dbiOk);
    EXPECT_EQ(levelOf(receipts()), 0);
    // The rebuilt schema must recreate the index from its expression, lower(Zweck).
    EXPECT_EQ(damage::scalar(receipts(), QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'Zweck_ind' "
                                                        "AND sql LIKE '%lower(Zweck)%'")),
              1);
    EXPECT_EQ(damage::rowCount(receipts()), 499);
}

TEST_F(TableUtilTest, RebuiltTableOfAWriteAheadLogFileLeavesNoLogBesideIt)
{
    {
        Connection c(receipts(), false);
        // The file is switched to write-ahead logging before it is damaged.
        c.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    damage::damagePage(receipts());
    ASSERT_EQ(rebuild(receipts()), dbiOk);
    // No -wal or -shm file may remain beside the rebuilt table.
    EXPECT_FALSE(QFile::exists(receipts() + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(receipts() + QStringLiteral("-shm")));
    // As with the garbage page in the rebuild test, every row is either kept or in the problem
    // table.
    EXPECT_EQ(damage::rowCount(receipts()) + damage::rowCount(work(QStringLiteral("problem.db")), QStringLiteral("problem")), 500);
    Connection c(receipts(), true);
    Statement mode(c.handle(), QStringLiteral("PRAGMA journal_mode"));
    ASSERT_TRUE(mode.step());
    // The rebuilt file uses the default rollback journal mode, "delete", not WAL.
    EXPECT_EQ(mode.column(0).toString(), QStringLiteral("delete"));
}

TEST_F(TableUtilTest, RebuiltReceiptsOpenInTheTableWithTheirRowsAndCounter)
{
    {
        Connection c(receipts(), false);
        // Deleting Nr 500 leaves 499 as the highest number, while the counter has already handed
        // out 500.
        c.exec(QStringLiteral("DELETE FROM bonzette WHERE Nr = 500"));
    }
    damage::staleIndex(receipts());
    // The table is named by its Windows path, which the environment must map to the receipts file.
    ASSERT_EQ(rebuild(QStringLiteral("C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten\\bonzette.db")), dbiOk);

    // The rebuilt file is opened through the alias and Name_ind, as the application's table would
    // open it.
    TTable table(QStringLiteral("Table1"));
    table.SetDatabaseName(QStringLiteral("Zv-Bonzette"));
    table.SetTableName(QStringLiteral("bonzette.db"));
    table.SetIndexName(QStringLiteral("Name_ind"));
    table.Open();
    EXPECT_EQ(table.RecordCount(), 499);
    // The lookup through the rebuilt Name_ind must land on receipt 2.
    table.FindNearest({QStringLiteral("Umbenannt")});
    EXPECT_EQ(table.FieldByName(QStringLiteral("Nr"))->AsString(), QStringLiteral("2"));
    // The deleted receipt's number is not handed out again.
    table.Insert();
    table.FieldByName(QStringLiteral("Name"))->SetText(QStringLiteral("Neu"));
    table.Post();
    // The new row gets 501, not 500, so the rebuild kept the counter and did not derive it from
    // the highest row left.
    EXPECT_EQ(table.FieldByName(QStringLiteral("Nr"))->AsString(), QStringLiteral("501"));
}

TEST_F(TableUtilTest, RowsThatViolateAKeyGoToTheKeyViolationTable)
{
    // The rows as the tree gives them, and as the pages alone hold them.
    for (const bool rootLost : {false, true}) {
        // With the root page overwritten, the rows can only be found by reading the table's pages
        // one by one.
        SCOPED_TRACE(rootLost ? "root page lost" : "tree whole");
        QFile::remove(receipts());
        QFile::remove(work(QStringLiteral("keyviol.db")));
        createTableFile(receipts(), setup::receiptTable());
        damage::fillReceipts(receipts(), 500);
        {
            Connection c(receipts(), false);
            // 'name7' and 'NAME300' differ from the names of rows 7 and 300 only in case, so a
            // unique index that ignores case sees them as duplicates.
            c.exec(QStringLiteral("UPDATE bonzette SET Name = 'name7' WHERE Nr = 8"));
            c.exec(QStringLiteral("UPDATE bonzette SET Name = 'NAME300' WHERE Nr = 301"));
        }
        if (rootLost)
            damage::overwritePage(receipts(), damage::scalar(receipts(), QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'bonzette'")));
        // The first index is made unique only in the descriptor, so the duplicates appear during
        // the rebuild.
        ASSERT_EQ(rebuild(receipts(), "backup.db", [](CRTblDesc& d) { d.indexes[0].unique = 1; }), dbiOk);
        EXPECT_EQ(damage::rowCount(receipts()), 498);
        // The earlier rows, 7 and 300, stay in the table.
        EXPECT_EQ(damage::scalar(receipts(), QStringLiteral("SELECT count(*) FROM bonzette WHERE Nr IN (7, 300)")), 2);
        const QString kv = work(QStringLiteral("keyviol.db"));
        EXPECT_EQ(damage::rowCount(kv, QStringLiteral("keyviol")), 2);
        // The later rows, 8 and 301, move to keyviol. In both rounds this gives 500 − 2 = 498 rows
        // in the table.
        EXPECT_EQ(damage::scalar(kv, QStringLiteral("SELECT count(*) FROM keyviol WHERE Nr IN (8, 301)")), 2);
    }
}

TEST_F(TableUtilTest, TableWithoutIndexesRebuilds)
{
    // Name.db has no indexes, so the rebuild runs with an index count of zero and no index array.
    const QString firms = env_.dataFile(QStringLiteral("Name.db"));
    {
        Connection c(firms, false);
        c.exec(QStringLiteral("INSERT INTO Name VALUES ('Morwenkel Vantorik', 'Kassel')"));
    }
    // The inserted row must survive a rebuild that has no index to read from.
    ASSERT_EQ(rebuild(firms), dbiOk);
    EXPECT_EQ(damage::scalar(firms, QStringLiteral("SELECT count(*) FROM Name WHERE Ort = 'Kassel'")), 1);
}

TEST_F(TableUtilTest, FailedRebuildLeavesTheTableAsItWas)
{
    damage::badValue(receipts());
    const QByteArray before = damage::bytes(receipts());
    // A backup path that cannot be written fails the rebuild with dbiErrCannotWrite.
    EXPECT_EQ(rebuild(receipts(), "Q:\\nirgends\\backup.db"), dbiErrCannotWrite);
    // The table is left byte for byte as it was.
    EXPECT_EQ(damage::bytes(receipts()), before);
    // The data directory still holds only its three tables: no backup, temporary file or journal
    // is left behind.
    EXPECT_EQ(QDir(env_.dataDir()).entryList(QDir::Files).size(), 3);

    // A layout that cannot be read cannot be counted: the rebuild fails at once.
    damage::damageLayout(receipts());
    hTUses h;
    ASSERT_EQ(TUInit(&h), dbiOk);
    std::uint16_t n[7];
    // The count fails with dbiErrLayoutUnreadable, so no descriptor can be built and the rebuild
    // cannot start.
    EXPECT_EQ(TUGetCRTblDescCount(h, receipts().toUtf8().constData(), &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6]),
              dbiErrLayoutUnreadable);
    EXPECT_EQ(TUExit(h), dbiOk);
}

TEST_F(TableUtilTest, ALongFieldWhoseOverflowPageIsLostKeepsItsReadableStart)
{
    const QString rates = env_.dataFile(QStringLiteral("Mwst.DB"));
    // Nearly 4 KB of it stand on the row's own page, the rest on one
    // overflow page.
    const QString memo = QString(1000, QChar(u'ä')) + QString(6070, QChar(u'x'));
    {
        Connection c(rates, false);
        Statement s(c.handle(), QStringLiteral("INSERT INTO Mwst VALUES (?1, ?2)"));
        s.bindAll({QStringLiteral("kurz"), 0.93});
        s.step();
        s.reset();
        s.bindAll({memo, 0.81});
        s.step();
    }
    // The first overflow page of the long row is overwritten.
    damage::overwritePage(rates, damage::scalar(rates, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Mwst' AND "
                                                                      "pagetype = 'overflow' ORDER BY pageno LIMIT 1")));
    // A lost overflow page counts as level 3, like a garbage page.
    EXPECT_EQ(levelOf(rates), 3);
    ASSERT_EQ(rebuild(rates), dbiOk);
    // Only the short row stays in the table; the long one goes to the problem table.
    EXPECT_EQ(damage::rowCount(rates, QStringLiteral("Mwst")), 1);
    Connection c(work(QStringLiteral("problem.db")), true);
    Statement s(c.handle(), QStringLiteral("SELECT MwSt, \"1-MwSt\" FROM problem"));
    ASSERT_TRUE(s.step());
    // What stands on the row's own page, up to its last whole character.
    const QString kept = s.column(0).toString();
    // Of the nearly 4 KB on the row's own page, the umlauts take 2000 bytes, leaving about 2000
    // 'x'. That gives about 3000 characters, so more than 2500 survive.
    EXPECT_GT(kept.size(), 2500);
    EXPECT_TRUE(memo.startsWith(kept));
    // The second value, 0.81, stood after the broken text, so it is lost and left NULL.
    EXPECT_TRUE(s.column(1).isNull());
    EXPECT_FALSE(s.step());
}

TEST_F(TableUtilTest, AHotJournalThatCannotBeRolledBackLeavesTableAndJournalAlone)
{
    // The writer is killed in the middle of this transaction, so a hot journal stays beside the
    // table.
    damage::killedWriter(receipts(), "UPDATE bonzette SET Zweck = 'HALB GESCHRIEBEN' WHERE Nr < 250; "
                                     "DELETE FROM bonzette WHERE Nr BETWEEN 300 AND 400");
    const QString journal = receipts() + QStringLiteral("-journal");
    // Table and journal are saved to prove below that the other user changes neither of them.
    const QByteArray file = damage::bytes(receipts()), pages = damage::bytes(journal);
    // Another user, who may read the table and write the directory, checks
    // and rebuilds it.
    for (QString d = env_.dataDir(); d.startsWith(env_.root()); d = QFileInfo(d).path())
        ::chmod(QFile::encodeName(d).constData(), 0755);
    ::chmod(QFile::encodeName(env_.dataDir()).constData(), 0777);
    ::chmod(QFile::encodeName(work_.path()).constData(), 0777);
    // The child verifies and rebuilds as another user; only its exit code reaches the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // When run as root, the child drops to uid and gid 65534 and exits with 10 if it cannot.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(10);
        std::int32_t level = -1;
        hTUses h = 0;
        TUInit(&h);
        const DBIResult verified = TUVerifyTable(h, receipts().toUtf8().constData(), "PARADOX", "check.db", nullptr, 0, &level);
        TUExit(h);
        // Exit code 11 means verify was not busy and 12 means the rebuild was not busy; 0 means
        // both refused the hot journal.
        _exit(verified != dbiErrTableBusy ? 11 : rebuild(receipts()) != dbiErrTableBusy ? 12 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The table, the journal and the missing backup show that the child changed nothing.
    EXPECT_EQ(damage::bytes(receipts()), file);
    EXPECT_EQ(damage::bytes(journal), pages);
    EXPECT_FALSE(QFile::exists(work(QStringLiteral("backup.db"))));

    // The owner's check rolls it back: every committed row, none half written.
    EXPECT_EQ(levelOf(receipts()), 0);
    EXPECT_FALSE(QFile::exists(journal));
    // The 101 deleted rows are back.
    EXPECT_EQ(damage::rowCount(receipts()), 500);
    // Every row again has 'Büromaterial' in Zweck, so the half-written update is undone.
    EXPECT_EQ(damage::scalar(receipts(), QStringLiteral("SELECT count(*) FROM bonzette WHERE Zweck = 'Büromaterial'")), 500);
}

TEST_F(TableUtilTest, CallsCheckTheirHandleAndDriver)
{
    std::int32_t level;
    // 0xFFFF is a handle that TUInit never returned, and every call rejects it.
    EXPECT_EQ(TUExit(0xFFFF), dbiErrInvalidHandle);
    EXPECT_EQ(TUVerifyTable(0xFFFF, "x.db", "PARADOX", "check.db", nullptr, 0, &level), dbiErrInvalidHandle);
    hTUses h;
    ASSERT_EQ(TUInit(&h), dbiOk);
    // The driver is checked: only "PARADOX" is accepted.
    EXPECT_EQ(TUVerifyTable(h, receipts().toUtf8().constData(), "DBASE", "check.db", nullptr, 0, &level),
              dbiErrUnknownDriver);
    EXPECT_EQ(TUExit(h), dbiOk);
    // After TUExit the handle is dead, so a second exit is rejected.
    EXPECT_EQ(TUExit(h), dbiErrInvalidHandle);
}

TEST(EngineTest, AliasDescriptionAndTableListing)
{
    TestEnvironment env;
    DatabaseDesc desc;
    ASSERT_EQ(GetDatabaseDesc(QStringLiteral("Zv-Bonzette"), desc), dbiOk);
    // The alias gives its directory in Windows form, as the engine configuration holds it.
    EXPECT_STREQ(desc.physicalPath, "C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten");
    EXPECT_EQ(GetDatabaseDesc(QStringLiteral("Zv-Kontaktel3"), desc), dbiErrUnknownAlias);
    try {
        Check(GetDatabaseDesc(QStringLiteral("Zv-Kontaktel3"), desc));
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        // The thrown message must equal the text built by unknownAliasMessage.
        EXPECT_EQ(e.Message(), unknownAliasMessage(QStringLiteral("Zv-Kontaktel3")));
    }

    QStringList names;
    // With the third argument true, names keep their extensions as written on disk; with it false,
    // the extension is dropped.
    Session().GetTableNames(QStringLiteral("Zv-Bonzette"), QStringLiteral("*.db"), true, false, names);
    // The list is sorted without regard to case: bonzette, Mwst, Name.
    EXPECT_EQ(names, (QStringList{"bonzette.db", "Mwst.DB", "Name.db"}));
    Session().GetTableNames(QStringLiteral("Zv-Bonzette"), QStringLiteral("*.db"), false, false, names);
    EXPECT_EQ(names, (QStringList{"bonzette", "Mwst", "Name"}));

    // A work table of the table utility among them is a system table.
    const QString cwd = QDir::currentPath();
    // The data directory becomes current so that this verify writes check.db beside the real
    // tables.
    QDir::setCurrent(env.dataDir());
    hTUses h;
    std::int32_t level;
    TUInit(&h);
    TUVerifyTable(h, env.dataFile(QStringLiteral("Name.db")).toUtf8().constData(), "PARADOX", "check.db", nullptr, 0, &level);
    TUExit(h);
    QDir::setCurrent(cwd);
    ASSERT_TRUE(QFile::exists(env.dataFile(QStringLiteral("check.db"))));
    // Without the fourth argument, check.db is hidden as a system table.
    Session().GetTableNames(QStringLiteral("Zv-Bonzette"), QStringLiteral("*.db"), true, false, names);
    EXPECT_EQ(names, (QStringList{"bonzette.db", "Mwst.DB", "Name.db"}));
    // With the fourth argument true, it is listed in sorted order.
    Session().GetTableNames(QStringLiteral("Zv-Bonzette"), QStringLiteral("*.db"), true, true, names);
    EXPECT_EQ(names, (QStringList{"bonzette.db", "check.db", "Mwst.DB", "Name.db"}));
    QFile::remove(env.dataFile(QStringLiteral("check.db")));

    // An alias whose directory holds no table.
    const QString empty = env.driveC() + QStringLiteral("/Leer");
    // The new directory holds only a text file and no table.
    QDir().mkpath(empty);
    QFile(empty + QStringLiteral("/liesmich.txt")).open(QIODevice::WriteOnly);
    IniFile ini;
    ini.load(engineIniPath());
    // The alias is added to the engine configuration file, which is read again when the names are
    // listed.
    ini.setValue(QStringLiteral("Aliases"), QStringLiteral("Leer"), QStringLiteral("C:\\Leer"));
    ini.save(engineIniPath());
    Session().GetTableNames(QStringLiteral("Leer"), QStringLiteral("*.db"), true, false, names);
    // An alias without tables yields an empty list, not an error.
    EXPECT_TRUE(names.isEmpty());
    // An unknown alias throws instead of returning an empty list.
    EXPECT_THROW(Session().GetTableNames(QStringLiteral("Zv-Kontaktel3"), QStringLiteral("*.db"), true, false, names),
                 EDBEngineError);
}

}  // namespace
