// The check-and-repair window on real table files.
#include "data_care/Dfcopy.h"
#include "data_care/KPdxRpr.h"
#include "data_care/main.h"
#include "platform/controls/lmd.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/fs/drives.h"
#include "platform/fs/files.h"
#include "platform/help/help.h"
#include "platform/runtime/exceptions.h"
#include "platform/runtime/inifile.h"
#include "platform/db/dataset.h"
#include "platform/tableutil/pagescan.h"
#include "platform/tableutil/tableutil.h"
#include "platform/ui/application.h"
#include "tests/platform/tableutil/damage.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/test_env.h"
#include "tools/setup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace data_care;
using platform::db::Connection;
using testing_support::DialogRecorder;
using testing_support::TestEnvironment;

namespace {

// Fixture for the repair window. For each test it makes a fresh temporary directory the current
// one, because check and repair runs place their work tables there (check.db, backup.db,
// problem.db, keyviol.db), and afterwards it restores the old current directory. env_ provides the
// alias's data directory with its tables, and dialogs_ records the dialogs shown.
class RepairWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldCwd_ = QDir::currentPath();
        // Every relative path the repair uses later resolves against work_.
        ASSERT_TRUE(QDir::setCurrent(work_.path()));
    }
    void TearDown() override { QDir::setCurrent(oldCwd_); }

    QString data(const QString& name) const { return env_.dataFile(name); }
    // A table file with the receipts' layout under another name.
    void table(const QString& file, int rows)
    {
        // Takes the receipts table definition and gives it the table name derived from the file;
        // for example, B.db gives table B, as the UPDATE below uses.
        auto def = setup::receiptTable();
        def.name = platform::db::tableNameOfFile(file);
        platform::db::createTableFile(data(file), def);
        Connection c(data(file), false);
        // Each row sets only Name and Euro, so the other columns keep their defaults.
        for (int i = 0; i < rows; ++i) c.exec(QStringLiteral("INSERT INTO \"%1\" (Name, Euro) VALUES ('N', 1)").arg(def.name));
    }
    void removeTables()
    {
        // Deletes every file of the data directory, the fixture's own tables included, so that
        // only tables made by the test remain.
        for (const QString& f : QDir(env_.dataDir()).entryList(QDir::Files)) QFile::remove(data(f));
    }
    void setAlias(const QString& alias, const QString& path)
    {
        platform::IniFile ini;
        ini.load(platform::engineIniPath());
        ini.setValue(QStringLiteral("Aliases"), alias, path);
        ini.save(platform::engineIniPath());
    }
    void dropAliases()
    {
        // Renames the alias key in the engine's ini text itself, so the alias name is no longer
        // known. The file is rewritten with Truncate so that no old bytes remain behind the
        // shorter text.
        QFile ini(platform::engineIniPath());
        ini.open(QIODevice::ReadOnly);
        QByteArray text = ini.readAll();
        ini.close();
        text.replace("Zv-Bonzette=", "Zv-Alt=");
        ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
        ini.write(text);
    }

    TestEnvironment env_;
    DialogRecorder dialogs_;
    QTemporaryDir work_;
    QString oldCwd_;
};

// Clicks the check-and-repair button, whose run ends before click returns, and returns the
// report's lines.
QStringList run(TMainForm& form)
{
    form.pbCheckRepair->click();
    return form.Lines();
}

TEST_F(RepairWindowTest, OpensWithTheAliasSelectedAndAnEmptyReport)
{
    TMainForm form;
    EXPECT_EQ(form.objectName(), QStringLiteral("MainForm"));
    EXPECT_EQ(form.Caption(), QStringLiteral("  Datenbanken reparieren"));
    EXPECT_EQ(form.Client()->size(), QSize(529, 341));
    EXPECT_EQ(form.cbAlias->count(), 1);
    EXPECT_EQ(form.cbAlias->currentText(), QStringLiteral("Zv-Bonzette"));
    EXPECT_FALSE(form.cbAlias->isEditable());
    EXPECT_TRUE(form.Lines().isEmpty());
    EXPECT_EQ(form.pnlTop->geometry(), QRect(0, 0, 529, 30));
    // The report fills the client area below the 30-pixel top panel: 341 - 30 gives 311.
    EXPECT_EQ(form.memOut->geometry(), QRect(0, 30, 529, 311));
    EXPECT_EQ(form.KPdxRepair1->DatabaseName(), QStringLiteral("Zv-Bonzette"));
    EXPECT_TRUE(form.KPdxRepair1->TempDir().isEmpty());
    // Help context 102 belongs to the report, as the help test below uses.
    EXPECT_EQ(platform::TForm::helpContextOf(form.memOut), 102);

    // The report grows with the window.
    form.show();
    form.resize(700, 500);
    // After resizing to 700 x 500, the report is 500 - 30 = 470 high and the panel is as wide as
    // the window.
    EXPECT_EQ(form.memOut->geometry(), QRect(0, 30, 700, 470));
    EXPECT_EQ(form.pnlTop->width(), 700);
}

TEST_F(RepairWindowTest, ReportOfTheWorkedExampleLineForLine)
{
    removeTables();
    table(QStringLiteral("A.db"), 3);
    table(QStringLiteral("B.db"), 3);
    table(QStringLiteral("C.db"), 3);
    table(QStringLiteral("D.db"), 3);
    {
        Connection c(data(QStringLiteral("B.db")), false);
        // An impossible date in row 2 is what makes B count as damaged.
        c.exec(QStringLiteral("UPDATE B SET Datum = '31.02.2024' WHERE Nr = 2"));
    }
    Connection writer(data(QStringLiteral("C.db")), false);
    // An open write transaction with an uncommitted delete keeps C busy for the run.
    writer.exec(QStringLiteral("BEGIN IMMEDIATE"));
    writer.exec(QStringLiteral("DELETE FROM C"));

    TMainForm form;
    // A busy table ends the run: D is not reached, and Finish checking follows directly.
    EXPECT_EQ(run(form), (QStringList{
                             "Checking database: Zv-Bonzette",
                             "Checkin table: A.db ...",
                             "Table A.db is OK",
                             "",
                             "Checkin table: B.db ...",
                             "Table B.db is damaged. Trying to repair ...",
                             "Table repaired",
                             "",
                             "Checkin table: C.db ...",
                             "Cann't check C.db. Probably it's busy",
                             "Finish checking",
                         }));
    EXPECT_TRUE(dialogs_.requests().empty());
    // The work tables lie in the current directory; B is whole again.
    EXPECT_TRUE(QFile::exists(work_.filePath(QStringLiteral("backup.db"))));
    // B keeps its two sound rows, and the row with the bad date goes to the problem table.
    EXPECT_EQ(damage::rowCount(data(QStringLiteral("B.db")), QStringLiteral("B")), 2);
    EXPECT_EQ(damage::rowCount(work_.filePath(QStringLiteral("problem.db")), QStringLiteral("problem")), 1);

    // Once C is free, a second run replaces the report and reaches D.
    writer.exec(QStringLiteral("ROLLBACK"));
    // Text typed into the report does not survive the next run.
    form.memOut->appendPlainText(QStringLiteral("vom Benutzer getippt"));
    const QStringList second = run(form);
    EXPECT_EQ(second.first(), QStringLiteral("Checking database: Zv-Bonzette"));
    EXPECT_FALSE(second.contains(QStringLiteral("vom Benutzer getippt")));
    EXPECT_EQ(second.mid(second.size() - 4),
              (QStringList{"Checkin table: D.db ...", "Table D.db is OK", "", "Finish checking"}));
    // The heading, three lines for each of the four tables and the closing line: 1 + 12 + 1 = 14.
    EXPECT_EQ(second.size(), 1 + 4 * 3 + 1);
}

TEST_F(RepairWindowTest, AliasWithoutTables)
{
    removeTables();
    TMainForm form;
    // With no tables, only the heading and the closing line appear.
    EXPECT_EQ(run(form), (QStringList{"Checking database: Zv-Bonzette", "Finish checking"}));
}

TEST_F(RepairWindowTest, FailedRebuildIsReportedAndTheNextTableIsChecked)
{
    // A layout damage that the rebuild cannot mend; the run reports it and goes on with Mwst.DB
    // and Name.db.
    damage::fillReceipts(data(QStringLiteral("bonzette.db")), 10);
    damage::damageLayout(data(QStringLiteral("bonzette.db")));
    TMainForm form;
    EXPECT_EQ(run(form), (QStringList{
                             "Checking database: Zv-Bonzette",
                             "Checkin table: bonzette.db ...",
                             "Table bonzette.db is damaged. Trying to repair ...",
                             "Repair fault. Try again later",
                             "",
                             "Checkin table: Mwst.DB ...",
                             "Table Mwst.DB is OK",
                             "",
                             "Checkin table: Name.db ...",
                             "Table Name.db is OK",
                             "",
                             "Finish checking",
                         }));
}

TEST_F(RepairWindowTest, RebuiltReceiptsAreWholeAgain)
{
    damage::fillReceipts(data(QStringLiteral("bonzette.db")), 300);
    // A damaged page among 300 receipts is mended by the rebuild.
    damage::damagePage(data(QStringLiteral("bonzette.db")));
    TMainForm form;
    const QStringList lines = run(form);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[2], QStringLiteral("Table bonzette.db is damaged. Trying to repair ..."));
    EXPECT_EQ(lines[3], QStringLiteral("Table repaired"));
    // The next run finds every table sound.
    EXPECT_FALSE(run(form).join(QLatin1Char('|')).contains(QLatin1String("damaged")));
}

TEST_F(RepairWindowTest, TwoRunsOverTwoDamagedTablesInTheDataDirectoryKeepBothOriginals)
{
    // The directory lists of the backup window leave the data directory as
    // the current one; the work tables then lie among the alias's tables.
    ASSERT_TRUE(QDir::setCurrent(env_.dataDir()));
    damage::fillReceipts(data(QStringLiteral("bonzette.db")), 10);
    damage::badValue(data(QStringLiteral("bonzette.db")));
    // A second damaged table with four rows, one of which holds an invalid date.
    table(QStringLiteral("Kasse.db"), 4);
    {
        Connection c(data(QStringLiteral("Kasse.db")), false);
        c.exec(QStringLiteral("UPDATE Kasse SET Datum = 'kein Datum' WHERE Nr = 2"));
    }
    TMainForm form;
    const QStringList first = run(form);
    // Both damaged tables are repaired in one run.
    EXPECT_EQ(first.count(QStringLiteral("Table repaired")), 2);
    EXPECT_EQ(first.filter(QStringLiteral("Checkin table:")),
              (QStringList{"Checkin table: bonzette.db ...", "Checkin table: Kasse.db ...", "Checkin table: Mwst.DB ...",
                           "Checkin table: Name.db ..."}));

    // The work tables are no tables of the alias: the second run checks
    // the four tables again, all sound.
    const QStringList second = run(form);
    // Work tables written to the data directory are not checked as tables of the alias.
    EXPECT_EQ(second.filter(QStringLiteral("Checkin table:")), first.filter(QStringLiteral("Checkin table:")));
    EXPECT_TRUE(second.contains(QStringLiteral("Table bonzette.db is OK")));
    EXPECT_EQ(second.last(), QStringLiteral("Finish checking"));

    // Each original is still on disk: the first backup moved aside before
    // the second was written, the problem tables likewise, each renamed
    // inside after its new file.
    QStringList backups;
    for (const QString& f : QDir(env_.dataDir()).entryList({QStringLiteral("backup*")}, QDir::Files)) backups << f;
    // The second run moved the first backup aside as backup-1.db before it wrote backup.db.
    EXPECT_EQ(backups, (QStringList{"backup-1.db", "backup.db"}));
    // Each damaged table gave one problem row, two in all, split over the two problem files.
    EXPECT_EQ(damage::rowCount(data(QStringLiteral("problem-1.db")), QStringLiteral("problem-1")) +
                  damage::rowCount(data(QStringLiteral("problem.db")), QStringLiteral("problem")),
              2);
    // bonzette.db keeps 9 of its 10 receipts, and Kasse keeps 3 of its 4 rows.
    EXPECT_EQ(damage::rowCount(data(QStringLiteral("bonzette.db"))), 9);
    EXPECT_EQ(damage::rowCount(data(QStringLiteral("Kasse.db")), QStringLiteral("Kasse")), 3);
    // The backups hold the damaged tables' rows under their new names.
    EXPECT_EQ(damage::rowCount(data(QStringLiteral("backup-1.db")), QStringLiteral("backup-1")) +
                  damage::rowCount(data(QStringLiteral("backup.db")), QStringLiteral("backup")),
              14);
}

// The receipts of a table file as SQLite reads them, by number.
std::map<qint64, QVariantList> receiptsOf(const QString& path, const QString& table = QStringLiteral("bonzette"))
{
    // Keyed by the first column, the receipt number, so that two reads compare row by row
    // regardless of order.
    std::map<qint64, QVariantList> rows;
    Connection c(path, true);
    platform::db::Statement s(c.handle(), QStringLiteral("SELECT * FROM \"%1\"").arg(table));
    while (s.step()) {
        QVariantList v;
        for (int i = 0; i < s.columnCount(); ++i) v << s.column(i);
        rows[v[0].toLongLong()] = v;
    }
    return rows;
}

// Runs a single-value query on the file and returns the value as a page number.
qint64 pageOf(const QString& path, const QString& sql) { return damage::scalar(path, sql); }

// A check-and-repair run of the alias in a child process, killed the moment
// its rebuild's new table file appears beside the table. The file that it
// leaves.
QString killedRepair(const QString& table)
{
    const QString dir = QFileInfo(table).absolutePath();
    // The watch is set before the fork, so no file the child creates can be missed.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    EXPECT_GE(::inotify_add_watch(watch, QFile::encodeName(dir).constData(), IN_CREATE), 0);
    // The child writes one byte to this pipe before each table it repairs.
    int rebuilding[2];
    EXPECT_EQ(::pipe(rebuilding), 0);
    const pid_t child = ::fork();
    // Child side: runs a full check-and-repair of the alias, and if it is not killed first, leaves
    // through _exit without running the parent's destructors or exit handlers.
    if (child == 0) {
        // Behind the test on a busy machine, so that the kill meets it midway.
        ::setpriority(PRIO_PROCESS, 0, 19);
        TKPdxRepair repair(nullptr);
        repair.SetBeforeTableRepair([&](const QString&) { (void)!::write(rebuilding[1], "r", 1); });
        repair.SetDatabaseName(QStringLiteral("Zv-Bonzette"));
        repair.CheckAndRepair();
        ::_exit(0);
    }
    ::close(rebuilding[1]);
    char c = 0;
    // Blocks until the child is about to repair its first table.
    EXPECT_EQ(::read(rebuilding[0], &c, 1), 1) << "the run rebuilt nothing";
    ::close(rebuilding[0]);
    // The verification's report written through a temporary file of its own
    // is in place by now: the first temporary file still there is the rebuild's.
    QString left;
    alignas(inotify_event) char events[4096];
    pollfd p{watch, POLLIN, 0};
    // Each wait for inotify events gives up after 30 seconds; the loop ends at the first temporary
    // file that is still present.
    while (left.isEmpty() && ::poll(&p, 1, 30000) == 1) {
        const ssize_t n = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < n && left.isEmpty();) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            const QString name = e->len ? QFile::decodeName(e->name) : QString();
            // A temporary name that has already vanished belonged to a short-lived file of the
            // run, not to the rebuild.
            if (platform::fs::IsTemporaryName(name) && QFileInfo::exists(dir + QLatin1Char('/') + name)) left = dir + QLatin1Char('/') + name;
            // Events have variable length: the fixed header plus len bytes of name.
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(watch);
    // The status must show death by signal; a normal exit means the repair finished before the
    // kill.
    EXPECT_TRUE(WIFSIGNALED(status)) << "the repair ended before it was killed";
    EXPECT_TRUE(QFileInfo::exists(left)) << "no new table file appeared";
    return left;
}

// What killed writers and SQLite leave in a directory: temporary files and
// journals.
QStringList leftoversIn(const QString& dir)
{
    QStringList left;
    // Hidden files are listed too, since temporary names can start with a dot.
    for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (platform::fs::IsTemporaryName(f) || f.endsWith(QLatin1String("-journal"))) left << f;
    return left;
}

// A damage made to a file of varied receipts; the pages whose rows it may
// take with it.
struct Damage {
    const char* name;
    // Makes the damage in the file at path and returns the pages whose receipts may be lost; an
    // empty set means that no receipt's page was named.
    std::function<std::set<qint64>(const QString& path)> make;
    // The damage level that the verification must report for this file.
    int level;
    // Whether the run must end with Table repaired rather than Repair fault.
    bool repaired;
    int lost;        // receipts that leave the table; -1: those of the pages named
    int problems;    // rows in the problem table; -1: any of the receipts lost
    const char* finding;  // part of a line of the error table
    qint64 next = 2001;   // the number of the next receipt after the repair
    // A receipt whose number the damage changed: its number before.
    std::pair<qint64, qint64> renumbered = {0, 0};
};

// The receipt program issues receipts and the user deletes them again.
void issueAndDelete(int count)
{
    // Opens the receipts through the alias's table engine.
    platform::db::TTable t(QStringLiteral("Table1"));
    t.SetDatabaseName(QStringLiteral("Zv-Bonzette"));
    t.SetTableName(QStringLiteral("bonzette.db"));
    t.Open();
    for (int i = 0; i < count; ++i) {
        t.Insert();
        t.FieldByName(QStringLiteral("Name"))->SetText(QStringLiteral("Gelöscht"));
        t.Post();
        // Each insert takes the next number and the delete removes that receipt again, so the
        // counter ends above every kept receipt; three rounds move the next number from 2001 to
        // 2004.
        t.Delete();
    }
}

// Holds count pages from first on; for example, pagesFrom(301, 400) holds pages 301 to 700, which
// covers every page past a cut after page 300.
std::set<qint64> pagesFrom(qint64 first, qint64 count)
{
    std::set<qint64> pages;
    for (qint64 p = first; p < first + count; ++p) pages.insert(p);
    return pages;
}

const Damage kDamages[] = {
    {"root page", [](const QString& p) {
         // Overwrites the table's root page; no receipt may be lost and no problem row made.
         damage::overwritePage(p, pageOf(p, QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'bonzette'")));
         return std::set<qint64>{};
     }, 3, true, 0, 0, "Seitenstruktur"},
    {"interior page", [](const QString& p) {
         // Picks, by page number, the third interior page other than the root; losing it loses no
         // receipt.
         damage::overwritePage(p, pageOf(p, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'bonzette' AND pagetype = 'internal' "
                                                           "AND pageno <> (SELECT rootpage FROM sqlite_schema WHERE name = 'bonzette') "
                                                           "ORDER BY pageno LIMIT 1 OFFSET 2")));
         return std::set<qint64>{};
     }, 3, true, 0, 0, "Seitenstruktur"},
    {"leaf page", [](const QString& p) {
         // The 41st leaf page by number; its receipts may be lost, so its page number is returned.
         const qint64 page = pageOf(p, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'bonzette' AND pagetype = 'leaf' "
                                                      "ORDER BY pageno LIMIT 1 OFFSET 40"));
         damage::overwritePage(p, page);
         return std::set<qint64>{page};
     }, 3, true, -1, -1, "Seitenstruktur"},
    {"overflow page", [](const QString& p) {
         // The fourth overflow page; exactly one receipt leaves the table, and it appears in the
         // problem table.
         damage::overwritePage(p, pageOf(p, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'bonzette' AND pagetype = 'overflow' "
                                                           "ORDER BY pageno LIMIT 1 OFFSET 3")));
         return std::set<qint64>{};
     }, 3, true, 1, 1, "Seitenstruktur"},
    {"truncated at a page boundary", [](const QString& p) {
         // Cuts at three quarters of the whole pages: with 400 pages, the file keeps 300 pages'
         // bytes, and pages 301 on count as lost.
         const qint64 pages = damage::bytes(p).size() / 1024;
         damage::truncate(p, pages * 1024 * 3 / 4);
         return pagesFrom(pages * 3 / 4 + 1, pages);
     }, 3, true, -1, -1, "abgeschnitten"},
    {"truncated inside a page", [](const QString& p) {
         const qint64 pages = damage::bytes(p).size() / 1024;
         // Cuts in the middle of a page: with 400 pages, the file keeps 204800 + 700 bytes, so
         // page 201 is partial and pages 201 on count as lost.
         damage::truncate(p, pages * 1024 / 2 + 700);
         return pagesFrom(pages / 2 + 1, pages);
     }, 3, true, -1, -1, "abgeschnitten"},
    {"page-size field", [](const QString& p) {
         damage::overwrite(p, 16, QByteArray("\x10\x00", 2));
         return std::set<qint64>{};
     }, 4, true, 0, 0, "Dateikopf"},
    {"index schema cut off", [](const QString& p) {
         // writable_schema lets the schema text of Name_ind be cut to its first 30 characters;
         // this case is not repaired, and the file must stay byte for byte as damaged.
         Connection c(p, false);
         c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
         c.exec(QStringLiteral("UPDATE sqlite_schema SET sql = substr(sql, 1, 30) WHERE name = 'Name_ind'"));
         return std::set<qint64>{};
     }, 4, false, 0, 0, "Tabellenstruktur"},
    {"index schema cut off, a copy on a page past the end", [](const QString& p) {
         // An earlier page 1's schema row of Name_ind, left on a page that
         // the file's header no longer counts.
         const QByteArray file = damage::bytes(p);
         // Searches page 1 for the five-field schema row whose name column is Name_ind.
         for (const auto& r : platform::tableutil::pages::PageFile(file).records())
             if (r.page == 1 && r.fieldCount == 5 && r.values[1].toString() == QLatin1String("Name_ind")) {
                 QByteArray page(1024, '\0');
                 // Parse the cell's length: payload size, row id, payload.
                 const auto* c = reinterpret_cast<const unsigned char*>(file.constData()) + r.cell;
                 std::uint64_t payload = 0, rowid = 0;
                 // Reads the cell's payload-size and row-id varints; the cell's length is the two
                 // varint lengths plus the payload.
                 const int a = platform::tableutil::pages::readVarint(c, c + 9, payload);
                 const int b = platform::tableutil::pages::readVarint(c + a, c + a + 9, rowid);
                 const int length = a + b + int(payload);
                 // The cell is placed at the end of a 1024-byte page: a 100-byte cell starts at
                 // 924, which is stored big-endian as 3 and 156.
                 const int at = 1024 - length;
                 // Sets the table-leaf page type, a cell count of one, the cell-content start and
                 // the single cell pointer, both of the last pointing at the copied cell.
                 page[0] = 0x0D;
                 page[4] = 1;
                 page[5] = char(at >> 8);
                 page[6] = char(at & 0xFF);
                 page[8] = char(at >> 8);
                 page[9] = char(at & 0xFF);
                 page.replace(at, length, file.mid(r.cell, length));
                 QFile f(p);
                 // The page is written after the file's last page.
                 f.open(QIODevice::Append);
                 f.write(page);
             }
         Connection c(p, false);
         c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
         c.exec(QStringLiteral("UPDATE sqlite_schema SET sql = substr(sql, 1, 30) WHERE name = 'Name_ind'"));
         return std::set<qint64>{};
     }, 4, true, 0, 0, "Tabellenstruktur"},
    {"counter page, the highest receipts deleted", [](const QString& p) {
         // Three receipts are issued and deleted before the counter's page is destroyed, so the
         // rebuilt counter must still start at 2004, above the deleted numbers.
         issueAndDelete(3);
         damage::overwritePage(p, pageOf(p, QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'sqlite_sequence'")));
         return std::set<qint64>{};
     }, 3, true, 0, 0, "Seitenstruktur", 2004},
    {"counter beyond the range", [](const QString& p) {
         // Receipt 20 gets a number beyond the range, so it leaves the table and appears in the
         // problem table under 3000000000.
         Connection(p, false).exec(QStringLiteral("UPDATE bonzette SET Nr = 3000000000 WHERE Nr = 20"));
         return std::set<qint64>{};
     }, 2, true, 1, 1, "Bereichs", 2001, {3000000000, 20}},
    {"a repair killed midway, the counter beyond the range", [](const QString& p) {
         Connection(p, false).exec(QStringLiteral("UPDATE bonzette SET Nr = 3000000000 WHERE Nr = 20"));
         const QByteArray damaged = damage::bytes(p);
         const auto rows = receiptsOf(p);
         // A repair killed midway must leave the table's bytes and rows untouched and exactly one
         // leftover beside it, which the later run must remove.
         killedRepair(p);
         // The table as it was, beside what the repair left.
         EXPECT_EQ(damage::bytes(p), damaged);
         EXPECT_EQ(receiptsOf(p), rows);
         EXPECT_EQ(leftoversIn(QFileInfo(p).absolutePath()).size(), 1);
         return std::set<qint64>{};
     }, 2, true, 1, 1, "Bereichs", 2001, {3000000000, 20}},
    {"reserved-bytes field", [](const QString& p) {
         // Sets the reserved-bytes field; the case expects level 4 and a repair without any lost
         // receipt.
         damage::overwrite(p, 20, QByteArray(1, char(32)));
         return std::set<qint64>{};
     }, 4, true, 0, 0, "Reserve je Seite"},
    {"text-encoding field", [](const QString& p) {
         damage::overwrite(p, 56, QByteArray("\x00\x00\x00\x02", 4));
         return std::set<qint64>{};
     }, 4, true, 0, 0, "Textkodierung"},
    {"identifying string", [](const QString& p) {
         damage::overwrite(p, 14, QByteArray("2"));
         return std::set<qint64>{};
     }, 4, true, 0, 0, "Kennung"},
    {"one broken record", [](const QString& p) {
         // The record header of receipt 777 claims more bytes than the record has.
         for (const auto& r : platform::tableutil::pages::PageFile(damage::bytes(p)).records())
             if (r.rowid == 777 && r.fieldCount == 21)
                 damage::overwrite(p, (r.page - 1) * 1024 + r.cell + 2 + 2, QByteArray("\x7F", 1));
         return std::set<qint64>{};
     }, 2, true, 1, 1, "Datensatz"},
};

TEST_F(RepairWindowTest, EachDamageKeepsEveryReadableReceipt)
{
    const QString path = data(QStringLiteral("bonzette.db"));
    // The table file as the fixture made it, restored before each case so that every damage starts
    // from the same bytes.
    const QByteArray fresh = damage::bytes(path);
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        // Clears the previous case's work tables and verification report.
        for (const QString& f : QDir(work_.path()).entryList(QDir::Files)) QFile::remove(work_.filePath(f));
        QFile::remove(path);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(fresh);
        }
        damage::fillVaried(path, 2000);
        const auto before = receiptsOf(path);
        // fillVaried with 2000 yields 1990 receipts, and the cases' expectations rely on that
        // count.
        ASSERT_EQ(before.size(), 1990u);
        std::map<qint64, qint64> pageOfReceipt;
        // Maps each receipt number to its page, taken from records with the receipts' 21 fields,
        // before the damage changes the pages.
        for (const auto& r : platform::tableutil::pages::PageFile(damage::bytes(path)).records())
            if (r.fieldCount == 21) pageOfReceipt[r.rowid] = r.page;
        const std::set<qint64> lostPages = d.make(path);
        const QByteArray damaged = damage::bytes(path);

        std::int32_t level = -1;
        platform::tableutil::hTUses h;
        platform::tableutil::TUInit(&h);
        // TUVerifyTable writes its findings to check.db in the current directory, here work_, and
        // sets level; it returns 0 even for a damaged table.
        EXPECT_EQ(platform::tableutil::TUVerifyTable(h, path.toUtf8().constData(), "PARADOX", "check.db", nullptr, 0, &level), 0);
        platform::tableutil::TUExit(h);
        EXPECT_EQ(level, d.level);
        // On a wrong level every finding is listed, to show what the verification saw.
        if (level != d.level) {
            Connection c(work_.filePath(QStringLiteral("check.db")), true);
            platform::db::Statement q(c.handle(), QStringLiteral("SELECT * FROM \"check\""));
            while (q.step()) ADD_FAILURE() << q.column(0).toInt() << " " << q.column(1).toString().toStdString();
        }
        // At least one finding must mention the case's text.
        EXPECT_GT(damage::scalar(work_.filePath(QStringLiteral("check.db")),
                                 QStringLiteral("SELECT count(*) FROM \"check\" WHERE Meldung LIKE '%%1%'").arg(QLatin1String(d.finding))),
                  0);

        TMainForm form;
        // The run's first five lines: the heading, the check line, the damage line, the outcome
        // and a blank line.
        EXPECT_EQ(run(form).mid(0, 5),
                  (QStringList{"Checking database: Zv-Bonzette", "Checkin table: bonzette.db ...",
                               "Table bonzette.db is damaged. Trying to repair ...",
                               d.repaired ? "Table repaired" : "Repair fault. Try again later", ""}));
        // No WAL or shared-memory file of SQLite stays beside the table.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));
        // Nothing of this run or of one killed before it is left.
        EXPECT_EQ(leftoversIn(env_.dataDir()), QStringList());
        EXPECT_EQ(leftoversIn(work_.path()), QStringList());
        if (!d.repaired) {
            // An unrepaired table keeps its damaged bytes exactly.
            EXPECT_EQ(damage::bytes(path), damaged);
            continue;
        }
        EXPECT_TRUE(QFile::exists(work_.filePath(QStringLiteral("backup.db"))));
        // The backup holds the damaged table under its own name where SQLite
        // can read and write its schema; a damaged header keeps its bytes.
        if (d.level < 4) {
            try {
                EXPECT_EQ(damage::scalar(work_.filePath(QStringLiteral("backup.db")),
                                         QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'backup'")),
                          1);
            } catch (const platform::Exception&) {
                // A file cut short that SQLite does not read.
            }
        }

        // Every receipt kept is whole and as it was; every one of an intact
        // page is kept; the others are in the problem table.
        const auto after = receiptsOf(path);
        const auto problems = receiptsOf(work_.filePath(QStringLiteral("problem.db")), QStringLiteral("problem"));
        int lost = 0;
        for (const auto& [nr, row] : before) {
            const auto kept = after.find(nr);
            if (kept == after.end()) {
                ++lost;
                // For damages with pages named, a lost receipt from a page outside that set must
                // have landed in the problem table.
                if (d.lost < 0 && !lostPages.count(pageOfReceipt[nr])) {
                    EXPECT_TRUE(problems.count(nr)) << "receipt " << nr << " of an intact page";
                }
                continue;
            }
            // A kept receipt equals its value before the damage in every column.
            EXPECT_EQ(kept->second, row) << "receipt " << nr;
        }
        // No receipt appears that was not there before.
        for (const auto& [nr, row] : after) EXPECT_TRUE(before.count(nr)) << "receipt " << nr << " came back";
        // A problem row holds what can be read of a receipt lost, as it was:
        // whole fields, and of a field cut off its start.
        for (const auto& [key, row] : problems) {
            // A renumbered receipt's problem row carries its damaged number, which is mapped back
            // to the old one; for example, 3000000000 maps back to 20.
            const qint64 nr = key == d.renumbered.first ? d.renumbered.second : key;
            ASSERT_TRUE(before.count(nr) && !after.count(nr)) << "problem row " << nr;
            const QVariantList& was = before.at(nr);
            // Each of columns 6 to 18 must be a prefix of the old value; a null field, which could
            // not be read, is skipped.
            for (int i = 6; i < 19; ++i)
                if (!row[i].isNull()) {
                    EXPECT_TRUE(was[i].toString().startsWith(row[i].toString())) << "problem row " << nr << " field " << i;
                }
        }
        // A lost count of -1 demands only that some receipt was lost.
        if (d.lost >= 0) {
            EXPECT_EQ(lost, d.lost);
        } else {
            EXPECT_GT(lost, 0);
        }
        if (d.problems >= 0) {
            EXPECT_EQ(int(problems.size()), d.problems);
        }
        // The rebuild created no key violations.
        EXPECT_EQ(damage::rowCount(work_.filePath(QStringLiteral("keyviol.db")), QStringLiteral("keyviol")), 0);

        // The text indexes in German order, as the setup made them.
        {
            Connection c(path, true);
            platform::db::Statement q(c.handle(), QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'Name_ind'"));
            ASSERT_TRUE(q.step());
            // The rebuilt index definition keeps the GERMAN collation.
            EXPECT_TRUE(q.column(0).toString().contains(QLatin1String("GERMAN"))) << q.column(0).toString().toStdString();
        }
        // The next receipt takes a number that no receipt ever had.
        platform::db::TTable t(QStringLiteral("Table1"));
        t.SetDatabaseName(QStringLiteral("Zv-Bonzette"));
        t.SetTableName(QStringLiteral("bonzette.db"));
        // Opening through Name_ind needs the rebuilt index to be usable.
        t.SetIndexName(QStringLiteral("Name_ind"));
        t.Open();
        t.Insert();
        t.FieldByName(QStringLiteral("Name"))->SetText(QStringLiteral("Neu"));
        t.Post();
        // The new receipt's number is d.next: 2001 in most cases, 2004 after the deleted ones.
        EXPECT_EQ(t.FieldByName(QStringLiteral("Nr"))->AsString(), QString::number(d.next));
    }
}

TEST_F(RepairWindowTest, AKilledRepairLeavesNothingThatABackupCopiesOrTheNextRunKeeps)
{
    // The work tables among the tables, as after the backup window.
    ASSERT_TRUE(QDir::setCurrent(env_.dataDir()));
    const QString path = data(QStringLiteral("bonzette.db"));
    damage::fillVaried(path, 2000);
    damage::badValue(path);
    // A user's files named like the rebuild's old temporary files and like
    // this system's temporary ones.
    const QStringList users = {QStringLiteral("bonzette.db.tmp-123-2"), QStringLiteral(".~kopie-notizen12345.tmp")};
    for (const QString& name : users) {
        QFile f(data(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("vom Benutzer");
    }
    const QString left = killedRepair(path);
    // Only the killed repair's file counts as a leftover; the user's files do not.
    ASSERT_EQ(leftoversIn(env_.dataDir()), QStringList({QFileInfo(left).fileName()}));

    // A backup of every file copies the tables and the user's files, none of
    // what the repair left.
    TDFCopy copy;
    copy.SetOverWrite(true);
    copy.SetOverWriteMsg(false);
    // Copies every file of the data directory to the backup directory, without questions.
    copy.WriteSource(setup::kDataDir + QStringLiteral("\\*.*"));
    copy.WriteDest(setup::kBackupDir + QStringLiteral("\\"));
    ASSERT_TRUE(copy.Run());
    const auto backup = platform::fs::hostPath(setup::kBackupDir);
    ASSERT_TRUE(backup);
    const QStringList copied = QDir(*backup).entryList(QDir::Files | QDir::Hidden);
    // The copy holds the tables, the user's files and check.db, which a verification wrote into
    // the current directory, here the data directory, but not the repair's leftover.
    EXPECT_EQ(std::set<QString>(copied.begin(), copied.end()),
              (std::set<QString>{".~kopie-notizen12345.tmp", "bonzette.db", "bonzette.db.tmp-123-2", "check.db", "Mwst.DB", "Name.db"}));

    // The next run repairs the table and leaves nothing of the killed one.
    TMainForm form;
    EXPECT_TRUE(run(form).contains(QStringLiteral("Table repaired")));
    // The next run removes the killed repair's leftover and leaves the user's files untouched.
    EXPECT_EQ(leftoversIn(env_.dataDir()), QStringList());
    for (const QString& name : users) EXPECT_EQ(damage::bytes(data(name)), "vom Benutzer") << name.toStdString();
    // 1990 receipts minus the one with the bad value gives 1989.
    EXPECT_EQ(damage::rowCount(path), 1989);
}

TEST_F(RepairWindowTest, AHalfDoneWriteOnAReadOnlyTableIsNeverMadePermanent)
{
    const QString path = data(QStringLiteral("bonzette.db"));
    damage::fillVaried(path, 3000);
    const auto committed = receiptsOf(path);
    // Leaves an uncommitted update and delete in a journal, as if the writer had died.
    damage::killedWriter(path, "UPDATE bonzette SET Zweck = 'HALB GESCHRIEBEN' WHERE Nr < 1500; "
                               "DELETE FROM bonzette WHERE Nr BETWEEN 2000 AND 2600");
    const QString journal = path + QStringLiteral("-journal");
    // The bytes of the table and the journal before the run, kept to show that the run changes
    // neither.
    const QByteArray file = damage::bytes(path), pages = damage::bytes(journal);
    // Without its owner's write bit the file is read-only for root too:
    // nobody can roll the journal back now.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    TMainForm form;
    // A table whose journal cannot be rolled back counts as busy.
    EXPECT_EQ(run(form), (QStringList{"Checking database: Zv-Bonzette", "Checkin table: bonzette.db ...",
                                      "Cann't check bonzette.db. Probably it's busy", "Finish checking"}));
    EXPECT_EQ(damage::bytes(path), file);
    EXPECT_EQ(damage::bytes(journal), pages);
    // No repair was tried, so no backup was written.
    EXPECT_FALSE(QFile::exists(work_.filePath(QStringLiteral("backup.db"))));

    // Writable again, the table is rolled back to its last committed state.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner));
    EXPECT_TRUE(run(form).contains(QStringLiteral("Table bonzette.db is OK")));
    // The run rolled the journal back and removed it.
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(receiptsOf(path), committed);
}

TEST_F(RepairWindowTest, ADirectoryInATablesPlaceIsATableThatCannotBeChecked)
{
    ASSERT_TRUE(QFile::remove(data(QStringLiteral("bonzette.db"))));
    // A directory under the table's name counts as busy and is left in place.
    ASSERT_TRUE(QDir().mkdir(data(QStringLiteral("bonzette.db"))));
    TMainForm form;
    EXPECT_EQ(run(form), (QStringList{"Checking database: Zv-Bonzette", "Checkin table: bonzette.db ...",
                                      "Cann't check bonzette.db. Probably it's busy", "Finish checking"}));
    EXPECT_TRUE(QFileInfo(data(QStringLiteral("bonzette.db"))).isDir());
}

TEST_F(RepairWindowTest, HeaderFieldsThatEveryTableHoldsTheSameAreTakenFromThePages)
{
    damage::fillReceipts(data(QStringLiteral("bonzette.db")), 200);
    {
        Connection c(data(QStringLiteral("Name.db")), false);
        c.exec(QStringLiteral("INSERT INTO Name VALUES ('Müller & Söhne', 'Köln')"));
    }
    const auto receipts = receiptsOf(data(QStringLiteral("bonzette.db")));
    // Three header damages: the identifying string of the receipts, and the reserved bytes and the
    // text encoding of Name.db; the run repairs both tables from their pages.
    damage::overwrite(data(QStringLiteral("bonzette.db")), 14, QByteArray("2"));
    damage::overwrite(data(QStringLiteral("Name.db")), 20, QByteArray(1, char(200)));
    damage::overwrite(data(QStringLiteral("Name.db")), 56, QByteArray("\x00\x00\x00\x03", 4));
    TMainForm form;
    EXPECT_EQ(run(form), (QStringList{"Checking database: Zv-Bonzette",
                                      "Checkin table: bonzette.db ...",
                                      "Table bonzette.db is damaged. Trying to repair ...",
                                      "Table repaired",
                                      "",
                                      "Checkin table: Mwst.DB ...",
                                      "Table Mwst.DB is OK",
                                      "",
                                      "Checkin table: Name.db ...",
                                      "Table Name.db is damaged. Trying to repair ...",
                                      "Table repaired",
                                      "",
                                      "Finish checking"}));
    // The receipts come back unchanged.
    EXPECT_EQ(receiptsOf(data(QStringLiteral("bonzette.db"))), receipts);
    // The receipt program opens both again.
    platform::db::TTable firms(QStringLiteral("Table2"));
    firms.SetDatabaseName(QStringLiteral("Zv-Bonzette"));
    firms.SetTableName(QStringLiteral("Name.db"));
    firms.Open();
    // The umlauts read back as written, so the rebuilt text encoding matches the stored text.
    EXPECT_EQ(firms.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Müller & Söhne"));
    EXPECT_EQ(firms.FieldByName(QStringLiteral("Ort"))->AsString(), QStringLiteral("Köln"));
}

TEST_F(RepairWindowTest, StoredAliasMissingEndsTheWindowsCreation)
{
    // Renaming the stored alias before creation makes the window's creation throw EReadError,
    // whose message names the property.
    dropAliases();
    try {
        TMainForm form;
        FAIL() << "window created";
    } catch (const platform::EReadError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Fehler beim Lesen von KPdxRepair1.DatabaseName: Unbekannter Alias: Zv-Bonzette"));
    }
}

TEST_F(RepairWindowTest, ChosenAliasMissingAtTheRunShowsTheEngineError)
{
    TMainForm form;
    // When the alias is dropped after creation, the run shows the engine's error in a dialog,
    // stops after its heading and leaves the window enabled.
    dropAliases();
    EXPECT_EQ(run(form), (QStringList{"Checking database: Zv-Bonzette"}));
    ASSERT_EQ(dialogs_.errors().size(), 1u);
    EXPECT_EQ(dialogs_.errors()[0], QStringLiteral("Unbekannter Alias: Zv-Bonzette."));
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(RepairWindowTest, HelpOpensContext102AndCloseEndsTheModalRun)
{
    // A help file in the current directory with sections 100 and 102; SetHelpFile names it
    // relative to that directory.
    QFile help(work_.filePath(QStringLiteral("Bonzette_Zidavav.hlp")));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("[100] Startmenü\nText\n[102] Datenbanken reparieren\nText\n");
    help.close();
    platform::Application().SetHelpFile(QStringLiteral("Bonzette_Zidavav.hlp"));

    TMainForm form;
    int shown = 0;
    // The hook stands in for the modal loop; setModalHook returns the hook it replaced, which is
    // restored after ShowModal.
    auto previous = platform::TForm::setModalHook([&](platform::TForm* f) {
        auto* m = static_cast<TMainForm*>(f);
        // LMDButton1 opens help at context 102.
        m->LMDButton1->click();
        ASSERT_TRUE(platform::help::helpWindow());
        EXPECT_EQ(platform::help::helpWindow()->windowTitle(), QStringLiteral("Datenbanken reparieren"));
        // The title is cleared so that the next check shows F1 set it again.
        platform::help::helpWindow()->setWindowTitle(QString());
        m->cbAlias->setFocus();
        // F1 with the focus on the alias box still opens context 102.
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(m, &f1);
        EXPECT_EQ(platform::help::helpWindow()->windowTitle(), QStringLiteral("Datenbanken reparieren"));
        EXPECT_TRUE(m->isVisible());
        ++shown;
        // LMDButton2 closes the window and ends ShowModal.
        m->LMDButton2->click();
    });
    form.ShowModal();
    platform::TForm::setModalHook(previous);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(form.isVisible());
    // Unsets the help file and closes any help window, so that later tests start without one.
    platform::Application().SetHelpFile(QString());
    if (platform::help::helpWindow()) platform::help::helpWindow()->close();
}

}  // namespace
