/*
 * Checks the German comparison used for names: which strings compare equal after case and accent
 * folding, which order strings take (byte sequences that stop partway through a character
 * included), how prefix matching folds, and that a SQLite index built with the collation answers
 * ORDER BY and nearest-key queries without a sort. Two further tests reach the collation from
 * outside the program's own classes. The sqlite3 shell must load the extension before it can
 * insert into a table whose index uses GERMAN. A connection opened directly with sqlite3_open must
 * already know GERMAN and german_prefix.
 */
#include "platform/db/collation.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "tests/support/test_env.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::db;

namespace {

// Keeps every case a pair of C strings, so the tables below can hold raw bytes as well as text.
int compare(const char* a, const char* b) { return germanCompare(a, b); }

// Two operands of one comparison; in the ordered table, a must sort before b.
struct Pair {
    const char* a;
    const char* b;
};

}  // namespace

TEST(GermanCollation, EqualAfterFolding)
{
    // Each pair must fold to the same key: case, ß against ss, accents, ligatures, a spelling
    // given as raw bytes, and Greek, Cyrillic and Romanian letters; the empty pair checks the
    // zero-length edge.
    const Pair equal[] = {
        {"Übel", "übel"},     {"ÜBEL", "übel"},         {"STRASSE", "Straße"}, {"straße", "STRAẞE"},
        {"Müller", "Muller"}, {"Öztürk", "OZTURK"},     {"José", "JOSE"},      {"François", "francois"},
        {"Łódź", "lodz"},     {"Ærø", "aero"},          {"Œuvre", "oeuvre"},   {"u\xCC\x88" "bel", "Übel"},
        {"ΣΟΦΊΑ", "σοφία"},   {"ПЕТРОВ", "петров"},     {"Ștefan", "stefan"},  {"ҐАНЖА", "ґанжа"},
        {"", ""},
    };
    // Both directions are asserted, so a comparison that is zero only one way round fails.
    for (const Pair& p : equal) {
        EXPECT_EQ(compare(p.a, p.b), 0) << p.a << " / " << p.b;
        EXPECT_EQ(compare(p.b, p.a), 0) << p.b << " / " << p.a;
    }
}

TEST(GermanCollation, DictionaryOrder)
{
    // Each pair: a before b, and so b after a.
    const Pair ordered[] = {
        {"Ärger", "Bauer"},   {"Öztürk", "Zeller"}, {"Müller", "Mulzer"}, {"Groß", "Grosz"},
        {"Zeller", "Zöllner"}, {"Meier", "Meier Hans"}, {"", "a"},       {"Übel", "Ulm"},
        {"Zoe", "Zöllner"},   {"Straße", "Strasser"}, {"z", "\xFF"},     {"Ärger", "Zander"},
        // Bytes alike up to the middle of a character, or of a broken one.
        {"Mä", "Mé"},         {"Mäx", "M\xC3"},       {"€", "\xE2\x82x"},  {"M\xC3x", "M\xC3\xC3"},
    };
    // The reversed call must give the opposite sign. For example, "Groß" folds to "gross", which
    // differs from "grosz" at the fifth letter, s before z; and "Meier" sorts before "Meier Hans"
    // because a prefix comes first.
    for (const Pair& p : ordered) {
        EXPECT_LT(compare(p.a, p.b), 0) << p.a << " < " << p.b;
        EXPECT_GT(compare(p.b, p.a), 0) << p.b << " > " << p.a;
    }
}

// The prefix test folds both sides the same way as the comparison: "Strasse" starts with "Straß"
// because ß matches ss, and a prefix longer than the value never matches.
TEST(GermanCollation, PrefixMatchFoldsLikeTheKeys)
{
    EXPECT_TRUE(germanStartsWith("Überlingen", "über"));
    EXPECT_TRUE(germanStartsWith("Überlingen", "UBER"));
    EXPECT_TRUE(germanStartsWith("Straße", "STRAS"));
    EXPECT_TRUE(germanStartsWith("Strasse", "Straß"));
    EXPECT_TRUE(germanStartsWith("Übel", ""));
    EXPECT_FALSE(germanStartsWith("Übel", "Übels"));
    EXPECT_FALSE(germanStartsWith("Obel", "ü"));
    EXPECT_FALSE(germanStartsWith("50%", "5_"));  // no wildcards
}

// Builds a one-table file with a case-insensitive Name_ind, fills it, and checks the collated
// order, the query plan, nearest-key lookups and the prefix clause against that index.
TEST(GermanCollation, IndexGivesTheOrderAndTheNearestKey)
{
    QTemporaryDir dir;
    TableDef def;
    def.name = QStringLiteral("t");
    def.fields = {{QStringLiteral("Name"), FieldType::Alpha, 40}};
    def.indexes = {IndexDef{QStringLiteral("Name_ind"), {QStringLiteral("Name")}, true, false}};
    const QString file = dir.filePath(QStringLiteral("t.db"));
    createTableFile(file, def);
    Connection c(file, false);
    for (const char* n : {"Zeller", "übel", "Öztürk", "Bauer", "Übel", "Ärger", "Mulzer", "Müller", "Oz"}) {
        Statement in(c.handle(), QStringLiteral("INSERT INTO t (Name) VALUES (?)"));
        in.bind(1, QString::fromUtf8(n));
        in.step();
    }
    // germanCollate() supplies the clause placed after the column name; rowid breaks ties, so
    // "übel" (inserted second) comes before "Übel" (inserted fifth).
    const QString order = QStringLiteral("SELECT Name FROM t ORDER BY Name%1, rowid").arg(germanCollate());
    {
        Statement plan(c.handle(), QStringLiteral("EXPLAIN QUERY PLAN ") + order);
        QString steps;
        while (plan.step()) steps += plan.column(3).toString() + QLatin1Char(';');
        EXPECT_TRUE(steps.contains(QStringLiteral("Name_ind"))) << steps.toStdString();
        EXPECT_FALSE(steps.contains(QStringLiteral("TEMP B-TREE"))) << steps.toStdString();
    }
    Statement s(c.handle(), order);
    QStringList names;
    while (s.step()) names << s.column(0).toString();
    EXPECT_EQ(names, QStringList({"Ärger", "Bauer", "Müller", "Mulzer", "Oz", "Öztürk", "übel", "Übel", "Zeller"}));
    // The nearest key is the first row at or after the key in collated order: "öz" folds equal to
    // "Oz" and so lands on it, while "Ozt" passes "Oz" and lands on "Öztürk".
    const Pair nearest[] = {{"öz", "Oz"}, {"ÖZ", "Oz"}, {"Ozt", "Öztürk"}, {"UBEL", "übel"}};
    for (const Pair& p : nearest) {
        Statement n(c.handle(), QStringLiteral("SELECT Name FROM t WHERE Name%1 >= ? ORDER BY Name%1, rowid LIMIT 1")
                                    .arg(germanCollate()));
        n.bind(1, QString::fromUtf8(p.a));
        ASSERT_TRUE(n.step());
        EXPECT_EQ(n.column(0).toString(), QString::fromUtf8(p.b)) << p.a;
    }
    // germanPrefixMatch builds a condition with one parameter; "ÜBEL" matches both "übel" and
    // "Übel", hence the count of 2.
    Statement m(c.handle(), QStringLiteral("SELECT count(*) FROM t WHERE ") + germanPrefixMatch(QStringLiteral("Name")));
    m.bind(1, QStringLiteral("ÜBEL"));
    ASSERT_TRUE(m.step());
    EXPECT_EQ(m.column(0).toInt(), 2);
}

// The prepared data file has an index that names GERMAN, so the shell refuses the insert until
// .load brings in the collation; the rows then sort Adler (Nr 2), Übel (1), übel (3).
TEST(GermanCollation, TheSqliteShellWritesAndChecksTablesWithTheExtension)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) GTEST_SKIP() << "no sqlite3 shell";
    testing_support::TestEnvironment env;
    const QString file = env.dataFile(QStringLiteral("bonzette.db"));
    auto shell = [&](const QString& script) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
        p.write(script.toUtf8());
        p.closeWriteChannel();
        // Waits up to 20 seconds for the shell; the output is read whether or not it finished.
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    };
    const QString insert = QStringLiteral("INSERT INTO bonzette (Name) VALUES ('Übel'), ('Adler'), ('übel');\n");
    EXPECT_TRUE(shell(insert).contains(QStringLiteral("no such collation sequence: GERMAN")));
    const QString out = shell(QStringLiteral(".load %1\n").arg(QStringLiteral(GERMAN_EXTENSION)) + insert
                              + QStringLiteral("PRAGMA integrity_check;\n"
                                               "SELECT group_concat(Nr, ' ') FROM (SELECT Nr FROM bonzette ORDER BY Name COLLATE GERMAN, Nr);\n"));
    EXPECT_EQ(out, QStringLiteral("ok\n2 1 3\n"));
    // Reopens the file through the program's own Connection, so its integrity check also covers
    // the rows the shell wrote.
    Connection c(file, true);
    Statement check(c.handle(), QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.column(0).toString(), QStringLiteral("ok"));
}

TEST(GermanCollation, AConnectionOpenedThroughSqlitesOwnApiHasItToo)
{
    // The statement is prepared right after sqlite3_open with no setup call, so it compiles only
    // if GERMAN and german_prefix are already present on a fresh in-memory connection.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT 'Übel' = 'übel' COLLATE GERMAN, german_prefix('Straße', 'STRAS')", -1, &s, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);
    EXPECT_EQ(sqlite3_column_int(s, 1), 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
}
