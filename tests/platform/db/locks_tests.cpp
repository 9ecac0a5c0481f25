// Two programs on one data directory: the open table's share mode, record
// locks, a row changed by a program that takes no locks, a replaced table
// file, and the causes named when the configuration or the directory cannot
// be read. The other program is a process of its own (table_user).
#include "platform/db/config.h"
#include "platform/db/dataset.h"
#include "platform/db/locks.h"
#include "platform/runtime/exceptions.h"
#include "platform/runtime/inifile.h"
#include "tests/support/table_user.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace platform::db;
using testing_support::TableUser;
using testing_support::TestEnvironment;

namespace {

const QString kDataDir = QStringLiteral("C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten");

struct Receipts {
    TTable table{QStringLiteral("Table1")};

    Receipts()
    {
        table.SetDatabaseName(QStringLiteral("Zv-Bonzette"));
        table.SetTableName(QStringLiteral("bonzette.db"));
    }
    TField* field(const char* name) const { return table.FieldByName(QString::fromLatin1(name)); }
    void add(const QString& name, double euro)
    {
        table.Insert();
        field("Name")->SetText(name);
        field("Euro")->SetAsFloat(euro);
        table.Post();
    }
    // Opens the table with one receipt and types a name into it in edit state.
    void typeIntoOne(const QString& typed, double euro)
    {
        table.Open();
        add(QStringLiteral("Adler"), euro);
        table.Edit();
        field("Name")->SetText(typed);
    }
};

// The message of what an action raises; empty when it raises nothing.
template <class Action>
QString raised(Action action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

QString storedName(int nr)
{
    TableUser reader(QStringLiteral("bonzette.db"));
    reader.run(QStringLiteral("goto %1").arg(nr));
    return reader.run(QStringLiteral("get Name"));
}

// Whether this process can take a lock of the type on the whole file.
bool wholeFileLockFree(const QString& path, short type)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    const bool free = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    ::close(fd);
    return free;
}

}  // namespace

TEST(RecordLocks, TheSecondEditOfOneRecordWaitsForTheFirstPost)
{
    TestEnvironment env;
    Receipts r;
    r.table.Open();
    r.add(QStringLiteral("Adler"), 10);

    TableUser other(QStringLiteral("bonzette.db"));
    ASSERT_EQ(other.run(QStringLiteral("goto 1")), QStringLiteral("ok"));
    ASSERT_EQ(other.run(QStringLiteral("edit")), QStringLiteral("ok"));

    EXPECT_EQ(raised([&] { r.table.Edit(); }), lockedRecordMessage());
    EXPECT_EQ(r.table.State(), dsBrowse);
    EXPECT_EQ(raised([&] { r.table.Delete(); }), lockedRecordMessage());
    EXPECT_EQ(r.table.RecordCount(), 1);

    EXPECT_EQ(other.run(QStringLiteral("set Euro 777")), QStringLiteral("ok"));
    EXPECT_EQ(other.run(QStringLiteral("post")), QStringLiteral("ok"));
    // Our record still shows the old amount until the edit reads it again.
    EXPECT_EQ(r.field("Euro")->AsFloat(), 10);
    r.table.Edit();
    EXPECT_EQ(r.field("Euro")->AsFloat(), 777);
    r.field("Name")->SetText(QStringLiteral("Zweiter"));
    // Now the other program waits for us, and a cancel frees the record.
    EXPECT_EQ(other.run(QStringLiteral("edit")), QStringLiteral("err ") + lockedRecordMessage());
    EXPECT_EQ(other.run(QStringLiteral("delete")), QStringLiteral("err ") + lockedRecordMessage());
    r.table.Post();
    EXPECT_EQ(other.run(QStringLiteral("edit")), QStringLiteral("ok"));
    EXPECT_EQ(other.run(QStringLiteral("get Name")), QStringLiteral("ok Zweiter"));
    EXPECT_EQ(other.run(QStringLiteral("get Euro")), QStringLiteral("ok 777"));
    EXPECT_EQ(other.run(QStringLiteral("cancel")), QStringLiteral("ok"));
    r.table.Edit();
    r.table.Cancel();
}

TEST(RecordLocks, OtherRecordsStayFreeAndAKilledEditorsLockIsGone)
{
    TestEnvironment env;
    Receipts r;
    r.table.Open();
    r.add(QStringLiteral("Adler"), 1);
    r.add(QStringLiteral("Bauer"), 2);
    TableUser other(QStringLiteral("bonzette.db"));
    other.run(QStringLiteral("goto 1"));
    ASSERT_EQ(other.run(QStringLiteral("edit")), QStringLiteral("ok"));
    r.table.GotoBookmark(2);
    r.table.Edit();  // another record: free
    r.table.Cancel();
    r.table.GotoBookmark(1);
    EXPECT_EQ(raised([&] { r.table.Edit(); }), lockedRecordMessage());
    other.kill();
    r.table.Edit();
    EXPECT_EQ(r.table.State(), dsEdit);
    r.table.Cancel();
}

TEST(RecordLocks, APostAfterAnUnlockedWriteIsRefusedAndStoresNothing)
{
    TestEnvironment env;
    Receipts r;
    r.typeIntoOne(QStringLiteral("Meins"), 100);
    // A tool that takes no record locks changes the amount meanwhile.
    TableUser tool;
    ASSERT_EQ(tool.run(QStringLiteral("sql UPDATE bonzette SET Euro = 5 WHERE Nr = 1")), QStringLiteral("ok"));
    EXPECT_EQ(raised([&] { r.table.Post(); }), changedRecordMessage());
    EXPECT_EQ(r.table.State(), dsEdit);
    EXPECT_EQ(r.field("Name")->AsString(), QStringLiteral("Meins"));
    EXPECT_EQ(storedName(1), QStringLiteral("ok Adler"));
    // A move that asks for the post does not happen either.
    EXPECT_EQ(raised([&] { r.table.First(); }), changedRecordMessage());
    EXPECT_EQ(r.table.State(), dsEdit);
    r.table.Cancel();
    EXPECT_EQ(r.field("Euro")->AsFloat(), 5);
    r.table.Edit();  // starts from the stored row: the post goes through
    r.field("Name")->SetText(QStringLiteral("Meins"));
    r.table.Post();
    EXPECT_EQ(storedName(1), QStringLiteral("ok Meins"));
}

TEST(RecordLocks, NewRecordsFromTwoProgramsGetDistinctNumbers)
{
    TestEnvironment env;
    Receipts r;
    r.table.Open();
    TableUser other(QStringLiteral("bonzette.db"));
    other.send(QStringLiteral("add 80 B"));
    QSet<qint64> numbers;
    for (int i = 0; i < 80; ++i) {
        r.add(QStringLiteral("A"), i);
        numbers << r.field("Nr")->AsInteger();
    }
    const QString theirs = other.answer();
    ASSERT_TRUE(theirs.startsWith(QLatin1String("ok "))) << theirs.toStdString();
    for (const QString& n : theirs.mid(3).split(QLatin1Char(','))) numbers << n.toLongLong();
    EXPECT_EQ(numbers.size(), 160);
    EXPECT_EQ(r.table.RecordCount(), 160);
}

TEST(OpenTables, HoldASharedLockThatRefusesAnExclusiveOne)
{
    TestEnvironment env;
    const QString file = env.dataFile(QStringLiteral("bonzette.db"));
    {
        Receipts r;
        r.table.Open();
        EXPECT_FALSE(wholeFileLockFree(file, F_WRLCK));  // a create shared with nobody
        EXPECT_TRUE(wholeFileLockFree(file, F_RDLCK));   // a backup's read
        r.add(QStringLiteral("Adler"), 1);
        EXPECT_TRUE(wholeFileLockFree(file, F_RDLCK));   // between writes
        r.table.Close();
        EXPECT_TRUE(wholeFileLockFree(file, F_WRLCK));
    }
    // A table held exclusively by another program does not open.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    Receipts r;
    EXPECT_EQ(raised([&] { r.table.Open(); }),
              QStringLiteral("Die Tabelle wird von einem anderen Programm beschrieben: %1\\bonzette.db").arg(kDataDir));
    EXPECT_FALSE(r.table.Active());
    ::close(fd);
    r.table.Open();
    EXPECT_TRUE(r.table.Active());
}

TEST(OpenTables, AReplacedOrDeletedTableFileIsNamedAndTheEditKept)
{
    const QString winPath = kDataDir + QStringLiteral("\\bonzette.db");
    EXPECT_EQ(replacedTableMessage(winPath), QStringLiteral("Die Tabelle C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten\\"
                                                            "bonzette.db wurde von einem anderen Programm ersetzt. Bitte das "
                                                            "Programm neu starten."));
    EXPECT_EQ(deletedTableMessage(winPath), QStringLiteral("Die Tabelle C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten\\"
                                                           "bonzette.db wurde von einem anderen Programm gelöscht. Bitte das "
                                                           "Programm neu starten."));
    // A restore by another tool swaps the file under the open table; a user
    // deletes it.
    const auto replace = [](const QString& file) {
        return QFile::copy(file, file + QStringLiteral(".neu")) &&
               ::rename(QFile::encodeName(file + QStringLiteral(".neu")).constData(), QFile::encodeName(file).constData()) == 0;
    };
    const auto remove = [](const QString& file) { return QFile::remove(file); };
    const std::tuple<const char*, std::function<bool(const QString&)>, QString> cases[] = {
        {"replaced", replace, replacedTableMessage(winPath)},
        {"deleted", remove, deletedTableMessage(winPath)},
    };
    for (const auto& [what, change, message] : cases) {
        SCOPED_TRACE(what);
        TestEnvironment env;
        Receipts r;
        r.typeIntoOne(QStringLiteral("Getippt"), 1);
        ASSERT_TRUE(change(env.dataFile(QStringLiteral("bonzette.db"))));
        EXPECT_EQ(raised([&] { r.table.Post(); }), message);
        EXPECT_EQ(r.table.State(), dsEdit);
        EXPECT_EQ(r.field("Name")->AsString(), QStringLiteral("Getippt"));
        r.table.Cancel();
        EXPECT_EQ(raised([&] { r.table.Edit(); }), message);
        EXPECT_EQ(raised([&] { r.table.Insert(); }), message);
        EXPECT_EQ(raised([&] { r.table.Delete(); }), message);
        EXPECT_EQ(r.table.State(), dsBrowse);
    }
}

TEST(OpenTables, ATableAnotherProgramWritesInIsNamedAsSuchNotAsDamaged)
{
    TestEnvironment env;
    TableUser other;
    ASSERT_EQ(other.run(QStringLiteral("exclusive")), QStringLiteral("ok"));
    Receipts r;
    EXPECT_EQ(raised([&] { r.table.Open(); }),
              QStringLiteral("Die Tabelle wird von einem anderen Programm beschrieben: %1\\bonzette.db").arg(kDataDir));
    EXPECT_FALSE(r.table.Active());
    ASSERT_EQ(other.run(QStringLiteral("rollback")), QStringLiteral("ok"));
    r.table.Open();
    EXPECT_TRUE(r.table.Active());
}

TEST(ErrorCauses, AnUnreadableConfigurationIsNamed)
{
    TestEnvironment env;
    const QString expected = QStringLiteral("Konfiguration nicht lesbar: ") + engineIniPath();
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i) binary[i] = char((i * 7919 + 13) % 256);
    // Files that hold no readable section; a missing alias is another cause.
    const std::pair<const char*, QByteArray> files[] = {
        {"binary", binary},
        {"a drive line without a section", "C=/media/usb\n"},
        {"comments only", "; Laufwerke\n# und Aliase\n"},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        QFile f(engineIniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        Receipts r;
        EXPECT_EQ(raised([&] { r.table.Open(); }), expected);
        EXPECT_EQ(raised([] { aliasNames(); }), expected);
    }
    // A name that exists but cannot be read as a file, even by root.
    QFile::remove(engineIniPath());
    ASSERT_TRUE(QDir().mkpath(engineIniPath()));
    Receipts r;
    EXPECT_EQ(raised([&] { r.table.Open(); }), expected);
    EXPECT_EQ(raised([] { aliasNames(); }), expected);
}

TEST(ErrorCauses, AReadableConfigurationWithoutTheAliasNamesTheAlias)
{
    TestEnvironment env;
    QFile f(engineIniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Drives]\nC=/media/usb\n");
    f.close();
    Receipts r;
    EXPECT_EQ(raised([&] { r.table.Open(); }), QStringLiteral("Unbekannter Alias: Zv-Bonzette"));
}

TEST(ErrorCauses, PermissionsAreNamedInAnotherProgram)
{
    TestEnvironment env;
    // The other program runs as nobody when the tests run as root, so that
    // permissions count; the temporary tree lets it in as far as the data.
    for (QString d = env.dataDir(); d.startsWith(env.root()); d = QFileInfo(d).path())
        ::chmod(QFile::encodeName(d).constData(), 0755);
    ::chmod(QFile::encodeName(env.configDir()).constData(), 0755);
    const QByteArray ini = QFile::encodeName(engineIniPath());
    const QByteArray data = QFile::encodeName(env.dataDir());
    const QByteArray table = QFile::encodeName(env.dataFile(QStringLiteral("bonzette.db")));

    ::chmod(ini, 0644);
    auto openAsNobody = [] {
        TableUser other;
        other.run(QStringLiteral("nobody"));
        return other.run(QStringLiteral("open bonzette.db"));
    };
    ::chmod(table, 0644);
    EXPECT_EQ(openAsNobody(), QStringLiteral("ok"));
    ::chmod(table, 0);
    EXPECT_EQ(openAsNobody(), QStringLiteral("err Zugriff verweigert: %1\\bonzette.db").arg(kDataDir));
    ::chmod(table, 0644);
    ::chmod(data, 0);
    EXPECT_EQ(openAsNobody(), QStringLiteral("err Zugriff verweigert: %1").arg(kDataDir));
    ::chmod(data, 0755);
    ::chmod(ini, 0);
    EXPECT_EQ(openAsNobody(), QStringLiteral("err Konfiguration nicht lesbar: ") + engineIniPath());
    ::chmod(ini, 0644);
}
