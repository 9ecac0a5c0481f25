/*
 * Exercises TTable over SQLite table files: index order with ties and blank keys, German order and
 * nearest-key search, character-based field sizes, display formats, edit states with their German
 * error messages, the copy of the highest issued number, read-only files, and the messages for
 * failed opens. The setup is run both in-process through setup::run and as a separate executable;
 * the tests check that it migrates NOCASE indexes once, skips a locked file until the next run,
 * and keeps every existing configuration line. The last tests install a statement observer that
 * records each SQLite statement's VM steps, sorts, full-scan steps and query plan, and use it to
 * show that moves read only a few index entries. Each test builds its own TestEnvironment, which
 * supplies the data files the tables open.
 */
#include "platform/db/config.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/runtime/exceptions.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/inifile.h"
#include "tests/support/earlier_tables.h"
#include "tests/support/test_env.h"
#include "tools/setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace platform;
using namespace platform::db;
using testing_support::TestEnvironment;
using testing_support::indexCollations;
using testing_support::makeEarlierVersionIndexes;

namespace {

// Wraps a TTable on the receipts file with four of its columns bound; the caller opens it, and the
// index chosen at construction decides the order that every move follows.
struct Receipts {
    TTable table{QStringLiteral("Table1")};
    TAutoIncField* nr;
    TStringField* name;
    TFloatField* netto;
    TDateField* datum;

    // Name_ind is the default; an empty index name gives the primary order.
    explicit Receipts(const QString& index = QStringLiteral("Name_ind"))
    {
        table.SetDatabaseName(QStringLiteral("Zv-Bonzette"));
        table.SetTableName(QStringLiteral("bonzette.db"));
        table.SetIndexName(index);
        nr = table.AddField<TAutoIncField>(QStringLiteral("Nr"));
        name = table.AddField<TStringField>(QStringLiteral("Name"), 40);
        netto = table.AddField<TFloatField>(QStringLiteral("Netto"));
        netto->SetDisplayFormat(QStringLiteral("0.00"));
        datum = table.AddField<TDateField>(QStringLiteral("Datum"));
    }

    // An invalid QVariant leaves Name untouched, so the posted row has a null name rather than an
    // empty string; both kinds sort first, as #3 and #7 in the order test.
    void add(const QVariant& n)
    {
        table.Insert();
        if (n.isValid()) name->SetText(n.toString());
        table.Post();
    }

    // Tags each name with its number, so equal and blank names stay distinguishable (for example
    // "meier#5"); the cursor is left at Eof.
    QStringList namesForward()
    {
        QStringList out;
        for (table.First(); !table.Eof(); table.Next()) out << name->AsString() + QLatin1Char('#') + nr->AsString();
        return out;
    }
};

// Returns the message of the platform Exception thrown by Open, or "opened" on success; other
// exception types pass through to the test.
std::string openError(TTable& t)
{
    try {
        t.Open();
    } catch (const Exception& e) {
        return e.Message().toStdString();
    }
    return "opened";
}

}  // namespace

TEST(TableFile, ReadableBySqliteWithLayout)
{
    TestEnvironment env;
    sqlite3* db = nullptr;
    // The file is opened read-only with plain SQLite, so the layout must be readable without the
    // table classes.
    ASSERT_EQ(sqlite3_open_v2(env.dataFile(QStringLiteral("bonzette.db")).toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto def = readTableDef(db, QStringLiteral("bonzette"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->fields.size(), 21u);
    EXPECT_EQ(typeNotation(*def->field(QStringLiteral("Steuer-Nr"))), QStringLiteral("A 30"));
    EXPECT_EQ(typeNotation(*def->field(QStringLiteral("Nr"))), QStringLiteral("+"));
    ASSERT_TRUE(def->index(QStringLiteral("Name_ind")));
    EXPECT_TRUE(def->index(QStringLiteral("Name_ind"))->caseInsensitive);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // SQLite reports the journal mode in lower case.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "delete");
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_TRUE(QFile::exists(env.dataFile(QStringLiteral("Mwst.DB"))));
}

TEST(TTable, EmptyTableOpensWithoutRecord)
{
    TestEnvironment env;
    Receipts r;
    r.table.Open();
    EXPECT_TRUE(r.table.IsEmpty());
    EXPECT_TRUE(r.table.Eof());
    r.table.Last();
    EXPECT_TRUE(r.table.IsEmpty());
    EXPECT_TRUE(r.name->IsNull());
    EXPECT_EQ(r.netto->DisplayText(), QString());
}

TEST(TTable, OrderOfNameIndexWithTiesAndBlanks)
{
    TestEnvironment env;
    // Rows get numbers 1 to 7 in insertion order: Meier 1, adler 2, empty 3, Zander 4, meier 5,
    // Bauer 6, null 7.
    Receipts r;
    r.table.Open();
    for (const char* n : {"Meier", "adler", "", "Zander", "meier", "Bauer"}) r.add(QString::fromUtf8(n));
    r.add(QVariant());  // blank name
    // Case is ignored, so Meier#1 and meier#5 tie and stay in number order; the empty and null
    // names tie ahead of everything.
    EXPECT_EQ(r.namesForward(), QStringList({"#3", "#7", "adler#2", "Bauer#6", "Meier#1", "meier#5", "Zander#4"}));
    r.table.Last();
    // Last follows the index order, which ends at Zander, number 4.
    EXPECT_EQ(r.nr->AsInteger(), 4);  // not the highest number
    QStringList back;
    for (; !r.table.Bof(); r.table.Prior()) back << r.nr->AsString();
    // Prior walks exactly the reverse of the forward order.
    EXPECT_EQ(back, QStringList({"4", "5", "1", "6", "2", "7", "3"}));
    EXPECT_EQ(r.table.RecordCount(), 7);
}

TEST(TTable, GermanOrderAndNearestKeyAlsoOnAFileOfAnEarlierVersion)
{
    for (const bool earlier : {false, true}) {
        TestEnvironment env;
        // The second pass rewrites the file's indexes into their earlier-version form first; the
        // table must give the same order either way.
        if (earlier) makeEarlierVersionIndexes(env.dataFile(QStringLiteral("bonzette.db")));
        Receipts r;
        r.table.Open();
        for (const char* n : {"Zeller", "übel", "Öztürk", "Bauer", "Übel", "Ärger", "Mulzer", "Müller"})
            r.add(QString::fromUtf8(n));
        EXPECT_EQ(r.namesForward(), QStringList({"Ärger#6", "Bauer#4", "Müller#8", "Mulzer#7", "Öztürk#3", "übel#2",
                                                 "Übel#5", "Zeller#1"}))
            << earlier;
        for (const char* key : {"öz", "ÖZ", "Oz"}) {
            // No row is named "Oz" here, so each key lands on the first name at or after it,
            // "Öztürk", number 3.
            r.table.FindNearest({QString::fromUtf8(key)});
            EXPECT_EQ(r.nr->AsInteger(), 3) << key << earlier;
        }
        r.table.FindNearest({QStringLiteral("UBEL")});
        EXPECT_EQ(r.nr->AsInteger(), 2) << earlier;  // equal keys in row order
    }
}

TEST(TTable, FieldSizeCountsCharactersAndNeverSplitsOne)
{
    TestEnvironment env;
    Receipts r;
    r.table.Open();
    // With a field size of 40, 39 a's plus one emoji is 40 characters but 41 UTF-16 units.
    const QString a39(39, QLatin1Char('a'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    const struct {
        QString typed, stored;
    } cases[] = {
        {a39 + emoji, a39 + emoji},
        {a39 + emoji + emoji, a39 + emoji},
        {a39 + QLatin1Char('b') + emoji, a39 + QLatin1Char('b')},
        {QString(40, QChar(0x00FC)) + QLatin1Char('x'), QString(40, QChar(0x00FC))},
    };
    // Each row is cut to 40 characters without splitting a surrogate pair: a second emoji is
    // dropped, the emoji after "b" does not fit, and 40 ü plus x loses the x.
    for (const auto& c : cases) {
        r.add(c.typed);
        r.table.Last();
        // FindNearest on the stored text repositions the cursor, so the assertion reads back the
        // exact stored value.
        r.table.FindNearest({c.stored});
        EXPECT_EQ(r.name->AsString(), c.stored);
    }
    // A count of zero gives an empty string, and a count past the end gives the whole string.
    EXPECT_EQ(leftCharacters(emoji, 0), QString());
    EXPECT_EQ(leftCharacters(QStringLiteral("ab"), 5), QStringLiteral("ab"));
}

TEST(Setup, AFileInUseIsMigratedByTheNextRun)
{
    TestEnvironment env;
    const QString file = env.dataFile(QStringLiteral("bonzette.db"));
    makeEarlierVersionIndexes(file);
    setup::Options o;
    o.driveC = env.driveC();
    {
        Connection writer(file, false);
        // BEGIN IMMEDIATE takes the write lock and holds it while setup::run works, until the
        // rollback below.
        writer.exec(QStringLiteral("BEGIN IMMEDIATE"));
        const QStringList report = setup::run(o);
        EXPECT_EQ(report.filter(QStringLiteral("nicht umgestellt: Die Tabelle ist gesperrt")).size(), 1)
            << report.join('\n').toStdString();
        EXPECT_TRUE(report.last().startsWith(QStringLiteral("Tabelle vorhanden:")));  // the setup went on
        writer.exec(QStringLiteral("ROLLBACK"));
    }
    // The locked file kept its NOCASE index, so the next run still finds two indexes to migrate.
    EXPECT_TRUE(indexCollations(file).contains(QStringLiteral("NOCASE")));
    EXPECT_EQ(setup::run(o).filter(QStringLiteral("auf die deutsche Sortierung umgestellt")).size(), 2);
}

TEST(Setup, MigratesNocaseIndexesOnceAndKeepsTheRows)
{
    TestEnvironment env;
    const QString file = env.dataFile(QStringLiteral("bonzette.db"));
    {
        Receipts r;
        r.table.Open();
        for (const char* n : {"Übel", "Adler", "übel"}) r.add(QString::fromUtf8(n));
    }
    // The rows are written before the indexes are rewritten, so the migration must rebuild indexes
    // over existing data.
    makeEarlierVersionIndexes(file);
    ASSERT_TRUE(indexCollations(file).contains(QStringLiteral("Name_ind.Name=NOCASE")));
    setup::Options o;
    o.driveC = env.driveC();
    const QStringList report = setup::run(o);
    EXPECT_EQ(report.filter(QStringLiteral("auf die deutsche Sortierung umgestellt")).size(), 2)  // Name_ind, Ort_ind
        << report.join('\n').toStdString();
    // Filtering twice requires that no line mentions both the name file and a migration.
    EXPECT_TRUE(report.filter(QStringLiteral("Name.db")).filter(QStringLiteral("umgestellt")).isEmpty());
    EXPECT_EQ(indexCollations(file), QStringLiteral("Datum_ind.Datum=BINARY Name_ind.Name=GERMAN Ort_ind.Ort=GERMAN"));
    // A second run finds nothing left to migrate.
    EXPECT_TRUE(setup::run(o).filter(QStringLiteral("umgestellt")).isEmpty());
    Connection c(file, true);
    Statement check(c.handle(), QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.column(0).toString(), QStringLiteral("ok"));
    Receipts r;
    r.table.Open();
    // After migration the two spellings of Übel still tie and keep number order, 1 then 3.
    EXPECT_EQ(r.namesForward(), QStringList({"Adler#2", "Übel#1", "übel#3"}));
}

TEST(TTable, NearestKeyAndIndexChangeKeepRecord)
{
    TestEnvironment env;
    Receipts r;
    r.table.Open();
    // Numbers: Meier 1, Adler 2, Zander 3, Bauer 4.
    for (const char* n : {"Meier", "Adler", "Zander", "Bauer"}) r.add(QString::fromUtf8(n));
    r.table.FindNearest({QStringLiteral("m")});
    EXPECT_EQ(r.name->AsString(), QStringLiteral("Meier"));
    r.table.FindNearest({QStringLiteral("zz")});
    EXPECT_EQ(r.name->AsString(), QStringLiteral("Zander"));  // beyond every key: the last
    // An empty key sorts before every name, so the cursor lands on the first row.
    r.table.FindNearest({QString()});
    EXPECT_EQ(r.name->AsString(), QStringLiteral("Adler"));
    r.table.FindNearest({QStringLiteral("Bauer")});
    // Bauer is number 4, the last in primary order, so the following Next reaches Eof.
    r.table.SetIndexName(QString());  // primary order, same record
    EXPECT_EQ(r.name->AsString(), QStringLiteral("Bauer"));
    r.table.Next();
    EXPECT_TRUE(r.table.Eof());
    // Naming the field selects the index built on it.
    r.table.SetIndexFieldNames(QStringLiteral("Name"));
    EXPECT_EQ(r.table.IndexName(), QStringLiteral("Name_ind"));
}

TEST(TTable, StatesEditCancelDeleteAndMessages)
{
    TestEnvironment env;
    Receipts r;
    r.table.Open();
    try {
        r.table.Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Datenmenge weder im Editier- noch im Einfügemodus"));
    }
    try {
        r.table.Delete();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Operation bei leerer Datenmenge nicht ausführbar"));
    }
    // Edit on an empty table falls back to the insert state.
    r.table.Edit();  // on an empty table: insert
    EXPECT_EQ(r.table.State(), dsInsert);
    r.table.Cancel();
    r.add(QStringLiteral("A"));
    r.add(QStringLiteral("B"));
    r.add(QStringLiteral("C"));
    r.table.FindNearest({QStringLiteral("B")});
    r.table.Edit();
    r.name->SetText(QStringLiteral("X"));
    r.table.Cancel();
    EXPECT_EQ(r.name->AsString(), QStringLiteral("B"));
    r.table.Delete();
    EXPECT_EQ(r.name->AsString(), QStringLiteral("C"));  // the next one
    r.table.Delete();
    EXPECT_EQ(r.name->AsString(), QStringLiteral("A"));  // none after: the one before
    // CheckBrowseMode drops an unchanged insert and posts a changed one.
    r.table.Insert();
    r.table.CheckBrowseMode();
    EXPECT_EQ(r.table.RecordCount(), 1);
    r.table.Insert();
    r.name->SetText(QStringLiteral("D"));
    // Leaving a changed insert by moving posts it, so the count rises to 2.
    r.table.Next();
    EXPECT_EQ(r.table.RecordCount(), 2);
}

TEST(TTable, NumbersAndDatesShowInTheirFormats)
{
    TestEnvironment env;
    // Sets the shared date format before any field text is parsed.
    formatSettings().ShortDateFormat = QStringLiteral("dd.mm.yy");
    Receipts r;
    r.table.Open();
    r.table.Insert();
    // The text uses the decimal comma; the "0.00" display format rounds only what is shown, and
    // AsFloat keeps the full value.
    r.netto->SetText(QStringLiteral("84,0336134453537"));
    r.datum->SetText(QStringLiteral("31.12.03"));
    r.name->SetText(QString(50, QLatin1Char('x')));
    r.table.Post();
    EXPECT_EQ(r.netto->DisplayText(), QStringLiteral("84,03"));
    EXPECT_EQ(r.netto->Text(), QStringLiteral("84,03"));  // no edit format: the same while editing
    EXPECT_DOUBLE_EQ(r.netto->AsFloat(), 84.0336134453537);
    EXPECT_EQ(r.datum->Text(), QStringLiteral("31.12.03"));
    // Only the two-digit year is asserted, not the century that "03" is given.
    EXPECT_EQ(r.datum->AsDate().year() % 100, 3);
    // 50 characters typed into a 40-character field are cut to 40.
    EXPECT_EQ(r.name->AsString().size(), 40);
    r.table.Edit();
    try {
        r.netto->SetText(QStringLiteral("12a"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'12a' ist kein gültiger Fließkommawert für Feld 'Netto'"));
    }
    EXPECT_THROW(r.datum->SetText(QStringLiteral("32.13.03")), EConvertError);
}

TEST(TTable, PostIsSeenByAnotherConnectionAtOnce)
{
    TestEnvironment env;
    Receipts a;
    // Two separate TTable instances on the same file: a post by one must be visible to the other's
    // next First without a reopen.
    Receipts b;
    a.table.Open();
    b.table.Open();
    a.add(QStringLiteral("Weber"));
    b.table.First();
    EXPECT_EQ(b.name->AsString(), QStringLiteral("Weber"));
}

TEST(TTable, TheHighestNumberIssuedStandsInTheFileHeaderToo)
{
    TestEnvironment env;
    const QString file = env.dataFile(QStringLiteral("bonzette.db"));
    // Reads the stored number through a fresh connection on each call, so it shows what is on
    // disk.
    const auto copy = [&] {
        Connection c(file, true);
        return issuedNumber(c.handle());
    };
    Receipts r;
    r.table.Open();
    r.add(QStringLiteral("Özdemir"));
    r.add(QStringLiteral("ärger"));
    r.add(QStringLiteral("Zander"));
    EXPECT_EQ(copy(), 3);
    // Deleting the highest receipt leaves its number issued.
    r.table.Last();
    ASSERT_EQ(r.nr->AsString(), QStringLiteral("3"));
    r.table.Delete();
    EXPECT_EQ(copy(), 3);

    // Another SQLite tool leaves the copy behind; the next post catches up.
    Connection(file, false).exec(QStringLiteral("INSERT INTO bonzette (Nr, Name) VALUES (10, 'Fremd')"));
    EXPECT_EQ(copy(), 3);
    r.add(QStringLiteral("Weber"));
    // The next number follows the foreign row's 10, not the program's own 3.
    EXPECT_EQ(r.nr->AsString(), QStringLiteral("11"));
    EXPECT_EQ(copy(), 11);

    // A post that fails writes neither copy.
    Connection(file, false).exec(QStringLiteral("UPDATE sqlite_sequence SET seq = 2147483647 WHERE name = 'bonzette'"));
    r.table.Insert();
    r.name->SetText(QStringLiteral("Zu viel"));
    EXPECT_THROW(r.table.Post(), EDBEngineError);
    EXPECT_EQ(copy(), 11);
}

TEST(TTable, OpeningFailuresNameWhatIsMissing)
{
    {
        // An environment built with false leaves the alias unresolved, as the expected message
        // shows.
        TestEnvironment env(false);
        Receipts r;
        EXPECT_EQ(openError(r.table), "Unbekannter Alias: Zv-Bonzette");
    }
    {
        TestEnvironment env;
        QFile::remove(env.dataFile(QStringLiteral("bonzette.db")));
        Receipts r;
        EXPECT_EQ(openError(r.table),
                  "Tabelle nicht gefunden: C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten\\bonzette.db");
    }
    {
        TestEnvironment env;
        // Removing the whole directory must be reported as a missing directory, not as a missing
        // file.
        QDir(env.dataDir()).removeRecursively();
        Receipts r;
        EXPECT_EQ(openError(r.table), "Verzeichnis nicht gefunden: C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten");
    }
    {
        TestEnvironment env;
        Receipts r(QStringLiteral("Fehlt_ind"));
        EXPECT_EQ(openError(r.table), "Index nicht gefunden: Fehlt_ind");
    }
    {
        TestEnvironment env;
        Receipts r;
        // A field declared on the table but absent from the file fails the open and is named in
        // the message.
        r.table.AddField<TFloatField>(QStringLiteral("Gibtsnicht"));
        EXPECT_EQ(openError(r.table), "Table1: Feld 'Gibtsnicht' nicht gefunden");
    }
    {
        TestEnvironment env;
        Receipts r;
        r.table.AddField<TFloatField>(QStringLiteral("Ort"));
        // Ort is stored as a 40-character text field, so declaring it numeric fails with both type
        // notations.
        EXPECT_EQ(openError(r.table), "Table1: Typ für Feld 'Ort' stimmt nicht überein. Erwartet: N Tatsächlich: A 40");
    }
    {
        TestEnvironment env;
        QFile f(env.dataFile(QStringLiteral("bonzette.db")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("this is no table file at all, just some text................................................");
        f.close();
        Receipts r;
        // Only the phrase is checked, since the rest of the message may carry engine detail.
        EXPECT_NE(openError(r.table).find("Tabelle ist beschädigt"), std::string::npos);
    }
}

TEST(Setup, LeavesWhatExistsAndSaysSo)
{
    TestEnvironment env;
    Receipts r;
    r.table.Open();
    r.add(QStringLiteral("bleibt"));
    r.table.Close();
    setup::Options o;
    o.driveC = env.driveC();
    const QStringList again = setup::run(o);
    // No line of the report may say that something was created.
    EXPECT_TRUE(again.filter(QStringLiteral("angelegt")).isEmpty()) << again.join('\n').toStdString();
    r.table.Open();
    EXPECT_EQ(r.name->AsString(), QStringLiteral("bleibt"));
}

namespace {

// The setup tool as the README's run command calls it, with drive C: below
// the environment; its exit code and what it says.
struct SetupRun {
    int exitCode = -1;
    QString out, err;
};

// Points XDG_DATA_HOME below the environment root, so the tool's drive C: lands inside the test
// tree; a process that crashes or runs past 60 seconds yields the default result with exit code
// -1.
SetupRun runSetupTool(const TestEnvironment& env)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_DATA_HOME"), env.root() + QStringLiteral("/data"));
    p.setProcessEnvironment(e);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bonzette-setup"), {});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, so comparisons against it fail rather
    // than crash.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper only leaves the helper; the calling test continues.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

TEST(Setup, AConfigurationItCannotReadStaysAsItIs)
{
    TestEnvironment env(false);
    // A fixed 4096-byte block that is not a text configuration.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i) binary[i] = char((i * 7919 + 13) % 256);
    const std::pair<const char*, QByteArray> files[] = {
        {"binary", binary},
        {"a drive line without a section", "C=/media/usb\n"},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        writeFile(engineIniPath(), bytes);
        const SetupRun run = runSetupTool(env);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.err.trimmed(), QStringLiteral("bonzette-setup: Konfiguration nicht lesbar: ") + engineIniPath());
        EXPECT_EQ(run.out, QString());
        // The unreadable file must come out byte for byte as it went in.
        EXPECT_EQ(fileBytes(engineIniPath()), bytes);
        EXPECT_FALSE(QFileInfo::exists(env.root() + QStringLiteral("/data")));  // nor anything else made
    }
}

TEST(Setup, AddsOnlyWhatIsMissingAndKeepsEveryLine)
{
    TestEnvironment env(false);
    const QByteArray mine = "; meine Laufwerke\r\n[Drives]\r\nA=/media/usb   \r\n# alt: B=/mnt\r\nohne Gleichheitszeichen\r\n"
                            "\r\n[Eigenes]\r\nx = 1\r\n";
    writeFile(engineIniPath(), mine);
    const SetupRun first = runSetupTool(env);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QByteArray driveC = QFile::encodeName(env.root() + QStringLiteral("/data/bonzette/drive_c"));
    // C= and Z= go right after the existing A= line inside [Drives], ahead of the comment and the
    // malformed line; CRLF endings and trailing spaces stay, and [Aliases] is appended at the end.
    const QByteArray expected = "; meine Laufwerke\r\n[Drives]\r\nA=/media/usb   \r\nC=" + driveC +
                                "\r\nZ=/\r\n# alt: B=/mnt\r\nohne Gleichheitszeichen\r\n\r\n[Eigenes]\r\nx = 1\r\n"
                                "\r\n[Aliases]\r\nZv-Bonzette=C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten\r\n";
    EXPECT_EQ(fileBytes(engineIniPath()), expected);
    EXPECT_TRUE(first.out.contains(QStringLiteral("Konfiguration geschrieben: ") + engineIniPath()));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(driveC) + QStringLiteral("/Programme/Morwenkel Vantorik/Bonzette/Daten/bonzette.db")));
    // Run again: nothing is missing, nothing is written.
    const SetupRun again = runSetupTool(env);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("Konfiguration vorhanden: ") + engineIniPath()));
    // The second run must leave the file byte-identical.
    EXPECT_EQ(fileBytes(engineIniPath()), expected);
}

TEST(TTable, PostWhileAnotherProgramWritesFailsAndKeepsTheRecord)
{
    TestEnvironment env;
    Receipts r;
    r.table.Open();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(env.dataFile(QStringLiteral("bonzette.db")).toUtf8(), &other), SQLITE_OK);
    // The other connection holds the write lock while the post is tried.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    r.table.Insert();
    r.name->SetText(QStringLiteral("Wartet"));
    try {
        r.table.Post();
        ADD_FAILURE() << "posted";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Die Tabelle ist gesperrt: ein anderes Programm schreibt gerade darin"));
    }
    // A failed post keeps the insert state and the typed name, so the same Post can succeed once
    // the lock is gone.
    EXPECT_EQ(r.table.State(), dsInsert);
    EXPECT_EQ(r.name->AsString(), QStringLiteral("Wartet"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    r.table.Post();
    EXPECT_EQ(r.table.RecordCount(), 1);
}

TEST(TTable, ReadOnlyTableRefusesChanges)
{
    // A file without its owner's write bit is read-only for every user: the
    // suite runs as root, whom the permission bits would not stop.
    const struct {
        const char* what;
        bool readOnlySetting;
        mode_t mode;
    } cases[] = {
        {"read-only data set", true, 0644},
        {"file without any write bit", false, 0444},
        {"file writable by its group only", false, 0464},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnvironment env;
        {
            Receipts writer;
            writer.table.Open();
            writer.add(QStringLiteral("Müller"));
        }
        const QByteArray file = QFile::encodeName(env.dataFile(QStringLiteral("bonzette.db")));
        // Mode 0464 leaves the group writable but not the owner, which must still count as
        // read-only.
        ASSERT_EQ(::chmod(file.constData(), c.mode), 0);
        QFile before(QString::fromLocal8Bit(file));
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        Receipts r;
        r.table.SetReadOnly(c.readOnlySetting);
        r.table.Open();
        EXPECT_FALSE(r.table.CanModify());
        // Each change is called through a member pointer; every one must throw and leave the table
        // in browse mode.
        for (auto action : {&TDataSet::Insert, &TDataSet::Edit, &TDataSet::Delete}) {
            try {
                (r.table.*action)();
                ADD_FAILURE() << "changed";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Eine Datenmenge, die nur zum Lesen ist, kann nicht geändert werden"));
            }
            EXPECT_EQ(r.table.State(), dsBrowse);
        }
        EXPECT_EQ(r.name->AsString(), QStringLiteral("Müller"));
        r.table.Close();
        QFile after(QString::fromLocal8Bit(file));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // The file's bytes must be unchanged after Close, so nothing was written on open or on a
        // refused change.
        EXPECT_EQ(after.readAll(), bytes);
        ::chmod(file.constData(), 0644);
    }
}

namespace {

// The plan of a statement, on its own connection.
QString planOf(sqlite3_stmt* s, const char* sql)
{
    sqlite3_stmt* plan = nullptr;
    QStringList lines;
    // The plan is prepared on the statement's own connection from its expanded SQL; lines are the
    // detail column, and a failed prepare yields "no plan".
    if (sqlite3_prepare_v2(sqlite3_db_handle(s), (QByteArray("EXPLAIN QUERY PLAN ") + sql).constData(), -1, &plan, nullptr) ==
        SQLITE_OK)
        while (sqlite3_step(plan) == SQLITE_ROW) lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    else
        lines << QStringLiteral("no plan");
    // sqlite3_finalize accepts a null statement, so this is reached on both paths.
    sqlite3_finalize(plan);
    return lines.join(QStringLiteral("; "));
}

// How the statements of one data-set call ran.
struct StatementRuns {
    // One recorded statement: its expanded SQL, three SQLite counters and its query plan.
    struct Run {
        QString sql;
        int vmSteps;
        int sorts;
        int fullScanSteps;
        QString plan;
    };
    std::vector<Run> runs;
    StatementObserver before;
    StatementRuns()
    {
        // Records the counters as they stand when the observer is called; the previous observer is
        // kept and restored by the destructor, so the recording covers only this object's
        // lifetime.
        before = setStatementObserver([this](sqlite3_stmt* s) {
            char* sql = sqlite3_expanded_sql(s);
            runs.push_back({QString::fromUtf8(sql), sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0),
                            sqlite3_stmt_status(s, SQLITE_STMTSTATUS_SORT, 0),
                            sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0), planOf(s, sql)});
            // Memory from sqlite3_expanded_sql must be released with sqlite3_free.
            sqlite3_free(sql);
        });
    }
    ~StatementRuns() { setStatementObserver(before); }
    // The statements that read more than `steps` VM steps.
    int longerThan(int steps) const
    {
        // Counts the recorded statements whose VM step counter exceeds the limit.
        return int(std::count_if(runs.begin(), runs.end(), [&](const Run& r) { return r.vmSteps > steps; }));
    }
};

// Receipts whose numbers run against the name order, with empty names,
// dates and towns among them.
void fillReceipts(const TestEnvironment& env, int count)
{
    sqlite3* db = nullptr;
    // Writes directly with SQLite, so the filling runs no TTable statements.
    sqlite3_open(env.dataFile(QStringLiteral("bonzette.db")).toUtf8(), &db);
    // One transaction around all inserts avoids a commit per row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO bonzette (Name, Datum, Ort, Netto) VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr);
    for (int i = 0; i < count; ++i) {
        // Names count down while numbers count up: with 3000 rows, i = 1 gives "Nä02999".
        const QByteArray name = QStringLiteral("Nä%1").arg(count - i, 5, 10, QLatin1Char('0')).toUtf8();
        const QByteArray date = QDate(2020, 1, 1).addDays(i % 400).toString(Qt::ISODate).toUtf8();
        const char* towns[] = {"Köln", "Essen", "Ulm"};
        // Every 13th name, 7th date and 5th town is left unbound, so those columns are NULL; i = 0
        // leaves all three empty.
        if (i % 13) sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
        if (i % 7) sqlite3_bind_text(st, 2, date.constData(), -1, SQLITE_TRANSIENT);
        if (i % 5) sqlite3_bind_text(st, 3, towns[i % 3], -1, SQLITE_STATIC);
        // Netto cycles from 0 to 49, so rows with i % 50 == 49 hold 49.
        sqlite3_bind_double(st, 4, i % 50);
        sqlite3_step(st);
        sqlite3_reset(st);
        // Clearing the bindings is what makes the skipped columns NULL instead of repeating the
        // previous row's value.
        sqlite3_clear_bindings(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace

// Each move reads a few entries of the current index in its direction: no
// statement scans the table or sorts, in every order, also from receipts
// whose key is empty.
TEST(TTable, StepsReadTheIndexInBothDirectionsNeverTheTable)
{
    TestEnvironment env;
    const int count = 3000;
    // 3000 rows make a table scan or sort far larger than the per-statement limit below.
    fillReceipts(env, count);
    for (const QString& index : {QString(), QStringLiteral("Name_ind"), QStringLiteral("Datum_ind"), QStringLiteral("Ort_ind")}) {
        SCOPED_TRACE(index.toStdString());
        Receipts r(index);
        r.table.Open();
        // The cursor is moved to the middle before the observer starts, so opening and positioning
        // are not counted.
        r.table.MoveBy(count / 2);
        StatementRuns runs;
        r.table.Next();
        r.table.Prior();
        r.table.MoveBy(4);
        r.table.MoveBy(-4);
        r.table.RowsAround(3, 3);
        r.table.Last();
        r.table.Prior();
        r.table.First();  // an empty key where the index has them
        r.table.Next();
        r.table.Prior();
        // The key fits each order: a date string for Datum_ind, a number for the primary order,
        // and a name prefix otherwise.
        r.table.FindNearest({index == QStringLiteral("Datum_ind") ? QVariant(QStringLiteral("2020-05-01"))
                             : index.isEmpty()                    ? QVariant(1234)
                                                                  : QVariant(QStringLiteral("M"))});
        r.table.Next();
        ASSERT_FALSE(runs.runs.empty());
        for (const auto& run : runs.runs) {
            SCOPED_TRACE(run.sql.toStdString());
            EXPECT_EQ(run.sorts, 0);
            EXPECT_EQ(run.fullScanSteps, 0);
            // 400 VM steps is small against 3000 rows, so each statement can have read only a few
            // index entries.
            EXPECT_LT(run.vmSteps, 400);
            EXPECT_FALSE(run.plan.contains(QStringLiteral("TEMP B-TREE")) || run.plan == QStringLiteral("no plan"))
                << run.plan.toStdString();
        }
    }
}

// Steps walk the whole order the same way forward and back, across empty keys.
TEST(TTable, StepsForwardAndBackMeetEveryRowOnce)
{
    TestEnvironment env;
    fillReceipts(env, 200);
    for (const QString& index : {QString(), QStringLiteral("Name_ind"), QStringLiteral("Datum_ind"), QStringLiteral("Ort_ind")}) {
        SCOPED_TRACE(index.toStdString());
        Receipts r(index);
        r.table.Open();
        QStringList forward, back, byFour;
        for (r.table.First(); !r.table.Eof(); r.table.Next()) forward << r.nr->AsString();
        // prepend reverses the backward walk, so it can be compared directly with the forward
        // list.
        for (r.table.Last(); !r.table.Bof(); r.table.Prior()) back.prepend(r.nr->AsString());
        EXPECT_EQ(forward.size(), 200);
        EXPECT_EQ(forward, back);
        r.table.First();
        // MoveBy returns how many rows it moved; the loop stops at the first move of fewer than 4,
        // at the end.
        for (int moved = 4; moved == 4;) {
            byFour << r.nr->AsString();
            moved = r.table.MoveBy(4);
        }
        // Every fourth row of the forward walk must match the MoveBy(4) stops.
        for (int i = 0; i < byFour.size(); ++i) EXPECT_EQ(byFour[i], forward[i * 4]);
    }
}

// A filter on a field no index covers: one walk of the index at most per move.
TEST(TTable, AFilteredStepScansAtMostOnce)
{
    TestEnvironment env;
    fillReceipts(env, 3000);
    Receipts r;
    r.table.Open();
    // Netto is 49 on one row in 50, so a step may have to pass up to 49 non-matching rows.
    r.table.SetFilterCondition(QStringLiteral("\"Netto\" = ?"), {49.0});
    r.table.SetFiltered(true);
    for (int i = 0; i < 5; ++i) {
        StatementRuns runs;
        r.table.Next();
        // At most one statement may run longer than 2000 VM steps per move.
        EXPECT_LE(runs.longerThan(2000), 1);
    }
    StatementRuns runs;
    r.table.Prior();
    EXPECT_LE(runs.longerThan(2000), 1);
    // The cursor must end on a row that satisfies the filter.
    EXPECT_DOUBLE_EQ(r.netto->AsFloat(), 49.0);
}
