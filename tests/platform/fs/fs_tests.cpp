/*
 * Tests of the drive-letter file layer: how Windows-style paths are mapped onto host directories,
 * attributes, searches and masks, current directories, free space, plain file handles and share
 * modes, and FileReplacement with its temporary files. Each TEST_F runs on DriveFixture, which
 * writes an engine.ini mapping drives C and D to fresh directories in a temporary tree; a test may
 * remap drives with mapDrives. Host files are created and read with writeHost and readHost, so
 * expectations are checked against the real host tree, not only through the layer under test.
 * Child processes and kept locks stand in for other programs that hold the same files.
 */
#include "platform/fs/drives.h"
#include "platform/fs/files.h"
#include "tests/platform/fs/drive_fixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::fs;
using testing_support::LockHolder;
using testing_support::OfdLock;

namespace {

// An empty subclass that gives the TEST_F cases below a fixture name of their own, with
// DriveFixture's setup and teardown.
class Fs : public testing_support::DriveFixture {};

// Runs a whole search the Windows way: FindFirst, or FindFirstName when namesOnly is set, then
// FindNext until either returns nonzero. Names come back in the order the search yields them, and
// sizes are collected only when a list is passed.
QStringList search(const QString& pattern, int attr, QList<qint64>* sizes = nullptr, bool namesOnly = false)
{
    QStringList names;
    TSearchRec rec;
    for (int r = namesOnly ? FindFirstName(pattern, attr, rec) : FindFirst(pattern, attr, rec); r == 0; r = FindNext(rec)) {
        names << rec.Name;
        if (sizes) *sizes << rec.Size;
    }
    // Called even when the first find fails, so a record from a failed search is closed too.
    FindClose(rec);
    return names;
}

}  // namespace

// Attributes are derived from the host file: a leading dot gives faHidden, mode 0444 gives
// faReadOnly, a directory gives faDirectory, and a missing file or an unmapped drive gives -1.
TEST_F(Fs, AttributesFollowPermissionsAndNames)
{
    writeHost("c/Daten/Plain.db", "x");
    writeHost("c/Daten/.versteckt", "x");
    writeHost("c/Daten/fest.db", "x");
    ::chmod(QFile::encodeName(host("c/Daten/fest.db")).constData(), 0444);
    const struct { const char* path; int attr; } cases[] = {
        {"C:\\Daten\\Plain.db", faArchive},
        {"c:\\DATEN\\PLAIN.DB", faArchive},
        {"C:\\Daten\\.versteckt", faArchive | faHidden},
        {"C:\\Daten\\fest.db", faArchive | faReadOnly},
        {"C:\\Daten", faDirectory},
        {"C:\\daten\\", faDirectory},
        {"C:\\Daten\\fehlt.db", -1},
        {"Q:\\Daten", -1},
    };
    // Case does not matter: "c:\DATEN\PLAIN.DB" finds Plain.db, and "C:\daten\" finds the
    // directory despite its trailing backslash.
    for (const auto& c : cases) EXPECT_EQ(FileGetAttr(QString::fromLatin1(c.path)), c.attr) << c.path;

    // FileExists holds only for files and DirectoryExists only for directories, whatever the case
    // of the name.
    EXPECT_TRUE(FileExists("C:\\DATEN\\plain.db"));
    EXPECT_FALSE(FileExists("C:\\DATEN"));
    EXPECT_TRUE(DirectoryExists("C:\\DATEN\\"));
    EXPECT_FALSE(DirectoryExists("C:\\DATEN\\plain.db"));

    // Setting faArchive alone clears the read-only mark set by chmod, and setting faReadOnly sets
    // it on a writable file.
    EXPECT_EQ(FileSetAttr("C:\\Daten\\fest.db", faArchive), 0);
    EXPECT_EQ(FileGetAttr("C:\\Daten\\fest.db"), faArchive);
    EXPECT_EQ(FileSetAttr("C:\\Daten\\Plain.db", faArchive | faReadOnly), 0);
    EXPECT_EQ(FileGetAttr("C:\\Daten\\Plain.db"), faArchive | faReadOnly);
    EXPECT_NE(FileSetAttr("C:\\Daten\\fehlt.db", 0), 0);
}

// /proc/self is mapped as drive P, so STATUS is a kernel file whose permissions cannot be changed.
TEST_F(Fs, ReadOnlyThatCannotBeClearedReportsTheRefusal)
{
    // Even root may not change the permissions of the kernel's own files.
    mapDrives({{'P', QStringLiteral("/proc/self")}});
    ASSERT_EQ(FileGetAttr("P:\\STATUS"), faArchive | faReadOnly);
    // The refusal shows up as a nonzero result, and the attribute reads back unchanged.
    EXPECT_NE(FileSetAttr("P:\\STATUS", faArchive), 0);
    EXPECT_EQ(FileGetAttr("P:\\STATUS"), faArchive | faReadOnly);
}

// Existing parts are found whatever their case, and only the missing parts are created as written,
// so NEU\UNTEN lands below the existing Daten and no second DATEN directory appears.
TEST_F(Fs, ForceDirectoriesCreatesMissingPartsAsWritten)
{
    QDir().mkpath(host("c/Daten"));
    EXPECT_TRUE(ForceDirectories("C:\\DATEN\\NEU\\UNTEN\\"));
    EXPECT_TRUE(QFileInfo(host("c/Daten/NEU/UNTEN")).isDir());
    EXPECT_FALSE(QFileInfo::exists(host("c/DATEN")));
    EXPECT_TRUE(ForceDirectories("C:\\Daten"));
    // An unmapped drive, or a file lying where a directory is needed, makes ForceDirectories fail.
    EXPECT_FALSE(ForceDirectories("Q:\\X"));
    writeHost("c/datei", "x");
    EXPECT_FALSE(ForceDirectories("C:\\DATEI\\X"));
}

// Five entries: a hidden file, a read-only file, a file without an extension and a directory named
// like a table.
TEST_F(Fs, SearchByPatternAndAttributeMask)
{
    writeHost("c/d/a.db", "12345");
    writeHost("c/d/B.DB", "123");
    writeHost("c/d/.hidden", "");
    writeHost("c/d/noext", "1");
    writeHost("c/d/sub.db/inner.db", "1");
    ::chmod(QFile::encodeName(host("c/d/B.DB")).constData(), 0444);

    QList<qint64> sizes;
    // The result is sorted without regard to case (.hidden, a.db, B.DB, noext), and the sizes
    // follow that order: 0, 5, 3 and 1 bytes.
    EXPECT_EQ(search("C:\\D\\*.*", 0x27, &sizes), QStringList({".hidden", "a.db", "B.DB", "noext"}));
    EXPECT_EQ(sizes, QList<qint64>({0, 5, 3, 1}));
    // Each case gives the names that a pattern and attribute mask must yield; under the mask 0x27
    // the directory sub.db is left out, under 0x3F it is found, and under 0 the hidden file is
    // left out as well.
    const struct { const char* pattern; int attr; QStringList names; } cases[] = {
        {"C:\\D\\*.db", 0x27, {"a.db", "B.DB"}},
        {"C:\\D\\*.*", 0, {"a.db", "B.DB", "noext"}},
        {"C:\\D\\*.*", 0x3F, {".hidden", "a.db", "B.DB", "noext", "sub.db"}},
        {"C:\\D\\?.DB", 0x27, {"a.db", "B.DB"}},
        {"c:\\d\\NOEXT", 0x27, {"noext"}},
        {"C:\\D\\SUB.DB", 0x3F, {"sub.db"}},
        {"C:\\D\\SUB.DB", 0x27, {}},
        {"C:\\D\\x*", 0x3F, {}},
        {"C:\\FEHLT\\*.*", 0x3F, {}},
        {"Q:\\*.*", 0x3F, {}},
        {"C:\\D\\", 0x3F, {}},
    };
    for (const auto& c : cases) {
        QList<qint64> found;
        // Both forms of the search have to give the same names for every case.
        EXPECT_EQ(search(QString::fromLatin1(c.pattern), c.attr, &found), c.names) << c.pattern;
        EXPECT_EQ(search(QString::fromLatin1(c.pattern), c.attr, nullptr, true), c.names) << c.pattern;
        // Counted without their order: the same entries.
        std::uint32_t sum = 0;
        // CountMatches returns how many entries match and adds up their sizes in a 32-bit sum. The
        // sum is compared with the sizes from FindFirst cut to 32 bits, so any wrap-around happens
        // the same way on both sides.
        EXPECT_EQ(CountMatches(QString::fromLatin1(c.pattern), c.attr, sum), c.names.size()) << c.pattern;
        EXPECT_EQ(sum, std::uint32_t(std::accumulate(found.cbegin(), found.cend(), qint64(0)))) << c.pattern;
    }
    // A link's kind is that of what it points at.
    writeHost("c/l/f.db", "1");
    // dir.db points at a directory and file.db points at a file, so under 0x27 only file.db and
    // the real file f.db come back.
    ASSERT_EQ(::symlink(QFile::encodeName(host("c/d")).constData(), QFile::encodeName(host("c/l/dir.db")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(host("c/d/a.db")).constData(), QFile::encodeName(host("c/l/file.db")).constData()), 0);
    for (bool namesOnly : {false, true})
        EXPECT_EQ(search("C:\\L\\*.*", 0x27, nullptr, namesOnly), QStringList({"f.db", "file.db"})) << namesOnly;

    TSearchRec rec;
    // The lower-case b.db finds B.DB, and its chmod 0444 shows up as faReadOnly. A name without
    // wildcards yields one entry, so FindNext then fails.
    ASSERT_EQ(FindFirst("C:\\D\\b.db", 0x3F, rec), 0);
    EXPECT_EQ(rec.Attr, faArchive | faReadOnly);
    EXPECT_NE(FindNext(rec), 0);
    FindClose(rec);
}

// Names that differ only in case, accents, sharp s, digits, an underscore and a character outside
// the 16-bit range.
TEST_F(Fs, SearchOrdersNamesWithoutCaseThenByCase)
{
    QStringList names = {"Äpfel.db", "äpfel.db", "apfel.db", "Zebra.db", "ß.db", "ss.db", "Été.db", "éte.db", "Öl.db",
                         "ol.db", "10.db", "9.db", "_x.db", "Ünter.db", "über.db", "\U0001D400.db"};
    for (const QString& name : names) writeHost("c/o/" + name, "x");
    // The expected order compares without case first, and breaks ties between names that differ
    // only in case by plain QString order, so "Äpfel.db" and "äpfel.db" keep a fixed order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int r = a.compare(b, Qt::CaseInsensitive);
        return r != 0 ? r < 0 : a < b;
    });
    EXPECT_EQ(search("C:\\O\\*.*", faAnyFile), names);
}

// A FIFO, a link to it and a character device sit beside one ordinary file. mknod needs
// privileges, so the device checks are skipped when it could not be made.
TEST_F(Fs, FifosSocketsAndDevicesAreNoFiles)
{
    writeHost("c/d/a.db", "a");
    ASSERT_EQ(::mkfifo(QFile::encodeName(host("c/d/m.db")).constData(), 0644), 0);
    ASSERT_EQ(::symlink("m.db", QFile::encodeName(host("c/d/zu-m.db")).constData()), 0);
    const bool device = ::mknod(QFile::encodeName(host("c/d/zero.db")).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    for (bool namesOnly : {false, true}) {
        // Searches with any mask yield only a.db, and naming the FIFO directly yields nothing.
        EXPECT_EQ(search("C:\\D\\*.*", faAnyFile, nullptr, namesOnly), QStringList({"a.db"})) << namesOnly;
        EXPECT_EQ(search("C:\\D\\M.DB", faAnyFile, nullptr, namesOnly), QStringList()) << namesOnly;
    }
    for (const char* name : {"C:\\D\\M.DB", "C:\\D\\ZU-M.DB", "C:\\D\\ZERO.DB"}) {
        if (!device && QString::fromLatin1(name).contains("ZERO")) continue;
        EXPECT_EQ(FileGetAttr(name), -1) << name;
        EXPECT_FALSE(FileExists(name)) << name;
        // Never waits for the FIFO's other end.
        EXPECT_EQ(FileOpen(name, fmOpenRead | fmShareDenyWrite), -1) << name;
        FileReplacement out;
        // FileReplacement also refuses these names as targets.
        EXPECT_FALSE(out.Open(name)) << name;
    }
}

// Each case pairs a name and a pattern with the expected result of MatchesMask: matching ignores
// case, and an empty name matches "*" while an empty pattern does not match "a".
TEST(Mask, WildcardsAsOnWindows)
{
    const struct { const char* name; const char* pattern; bool match; } cases[] = {
        {"bonzette.db", "*.*", true}, {"noext", "*.*", true}, {".hidden", "*.*", true},
        {"Bonzette.DB", "*.db", true}, {"bonzette.dbx", "*.db", false}, {"a.db", "?.db", true},
        {"ab.db", "?.db", false}, {"abc", "a*.*", true}, {"abc", "a?c", true}, {"ab", "a?c", false},
        {"Name.db", "N*E.D?", true}, {"x", "*", true}, {"", "*", true}, {"a", "", false},
        {"Mwst.DB", "mwst.db", true}, {"Mwst.DB", "mwst", false},
        // "*." takes the names without an extension; "?" may match nothing at
        // the end or before a dot.
        {"noext", "*.", true}, {"a.db", "*.", false}, {".hidden", "*.", false},
        {"x.d", "*.d?", true}, {"x.db", "*.d?", true}, {"x.dbx", "*.d?", false}, {"x", "*.d?", false},
        {"a.b.db", "*.db", true}, {"a", "??", true}, {"abc", "??", false}, {"a.c", "a?c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern)), c.match)
            << c.name << " " << c.pattern;
}

// ExtractFilePath keeps the trailing backslash and a bare drive ("C:b.db" gives "C:"); a name that
// ends in a backslash has an empty file name.
TEST_F(Fs, PathPartsAndFullPaths)
{
    EXPECT_EQ(ExtractFilePath("C:\\A\\b.db"), "C:\\A\\");
    EXPECT_EQ(ExtractFileName("C:\\A\\b.db"), "b.db");
    EXPECT_EQ(ExtractFilePath("C:b.db"), "C:");
    EXPECT_EQ(ExtractFileName("C:\\A\\"), "");
    EXPECT_EQ(ExtractFilePath("b.db"), "");

    QDir().mkpath(host("d/Work/Sub"));
    // With D:\WORK current, a relative name expands there, and "\x.db" takes the root of the
    // current drive D. "C:x.db" uses C's own current directory, its root in this test. ".." at a
    // root stays at the root, and slashes become backslashes.
    ASSERT_TRUE(SetCurrentDir("D:\\WORK"));
    const struct { const char* name; const char* full; } cases[] = {
        {"C:\\A\\B\\..\\c.db", "C:\\A\\c.db"}, {"C:\\A\\.\\B\\", "C:\\A\\B\\"}, {"C:\\", "C:\\"},
        {"C:", "C:\\"}, {"c.db", "D:\\WORK\\c.db"}, {"Sub\\..\\x", "D:\\WORK\\x"},
        {"\\x.db", "D:\\x.db"}, {"C:x.db", "C:\\x.db"}, {"C:\\..\\x", "C:\\x"}, {"C:/A/b", "C:\\A\\b"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandFileName(QString::fromLatin1(c.name)), QString::fromLatin1(c.full)) << c.name;
}

// Each drive remembers its own current directory, and switching drives also moves the host working
// directory of the process.
TEST_F(Fs, CurrentDirectoryPerDriveMovesTheWorkingDirectory)
{
    QDir().mkpath(host("c/Daten"));
    QDir().mkpath(host("d/Work"));
    ASSERT_TRUE(SetCurrentDir("C:\\DATEN\\"));
    // The trailing backslash is dropped but the spelling is kept, so "d:\work" later comes back in
    // lower case.
    EXPECT_EQ(GetCurrentDir(), "C:\\DATEN");
    EXPECT_EQ(QDir::currentPath(), QDir(host("c/Daten")).canonicalPath());
    ASSERT_TRUE(SetCurrentDir("d:\\work"));
    EXPECT_EQ(GetCurrentDir(), "d:\\work");
    EXPECT_EQ(GetCurrentDirOf('c'), "C:\\DATEN");
    EXPECT_EQ(QDir::currentPath(), QDir(host("d/Work")).canonicalPath());
    // A missing directory or an unmapped drive fails and leaves the current drive and directory as
    // they were.
    EXPECT_FALSE(SetCurrentDir("C:\\FEHLT"));
    EXPECT_FALSE(SetCurrentDir("Q:\\"));
    EXPECT_EQ(GetCurrentDir(), "d:\\work");
    // "C:" alone switches back to C's remembered directory, and relative names then expand there.
    ASSERT_TRUE(SetCurrentDir("C:"));
    EXPECT_EQ(GetCurrentDir(), "C:\\DATEN");
    EXPECT_EQ(ExpandFileName("x.db"), "C:\\DATEN\\x.db");
}

// Drives are numbered from A as 1, so C is 3, D is 4 and E is 5, with 0 standing for the current
// drive. Only C and E are mapped here, and E's root is removed.
TEST_F(Fs, FreeSpaceByDriveNumber)
{
    mapDrives({{'C', QStringLiteral("c")}, {'E', QStringLiteral("gone")}});
    QDir(host("gone")).removeRecursively();
    EXPECT_GT(DiskFree(3), 0);
    EXPECT_EQ(DiskFree(5), -1);   // root missing
    EXPECT_EQ(DiskFree(4), -1);   // not mapped
    EXPECT_EQ(DiskFree(27), -1);
    EXPECT_EQ(DiskFree(-3), -1);
    ASSERT_TRUE(SetCurrentDir("C:\\"));
    // Other processes write to the same disk meanwhile.
    EXPECT_NEAR(double(DiskFree(0)), double(DiskFree(3)), 256.0 * 1024 * 1024);
    // The hook answers only for drive 3; drive 4 gets nullopt and still reports -1 as an unmapped
    // drive. TearDown clears the hook again.
    setDiskFreeHook([](int drive) -> std::optional<qint64> {
        if (drive == 3) return 1000;
        return std::nullopt;
    });
    EXPECT_EQ(DiskFree(3), 1000);
    EXPECT_EQ(DiskFree(4), -1);
}

TEST_F(Fs, BlocksAndDateOfOpenFiles)
{
    QDir().mkpath(host("c/D"));
    const int out = FileCreate("C:\\D\\NEU.DB");
    ASSERT_GE(out, 0);
    EXPECT_EQ(FileWrite(out, "abcdef", 6), 6);
    // The low digits 123456789 make the check fail if any part of the date is dropped between
    // FileSetDate and FileGetDate.
    const qint64 when = 1000000000LL * 946684800 + 123456789;
    EXPECT_EQ(FileSetDate(out, when), 0);
    FileClose(out);

    const int in = FileOpen("c:\\d\\neu.db", fmOpenRead | fmShareDenyWrite);
    ASSERT_GE(in, 0);
    EXPECT_EQ(FileGetDate(in), when);
    char buf[4];
    // The 6-byte file is read as 4 bytes, then the remaining 2, then 0 at its end.
    EXPECT_EQ(FileRead(in, buf, 4), 4);
    EXPECT_EQ(FileRead(in, buf, 4), 2);
    EXPECT_EQ(FileRead(in, buf, 4), 0);
    FileClose(in);
    // An invalid handle gives -1 for both reading and writing, and so do a missing file and a
    // missing directory.
    EXPECT_EQ(FileRead(-1, buf, 4), -1);
    EXPECT_EQ(FileWrite(-1, buf, 4), -1);
    EXPECT_EQ(FileOpen("C:\\D\\FEHLT", fmOpenRead), -1);
    EXPECT_EQ(FileCreate("C:\\FEHLT\\X"), -1);

    EXPECT_TRUE(DeleteFile("C:\\D\\NEU.DB"));
    EXPECT_FALSE(FileExists("C:\\D\\NEU.DB"));
}

// The share modes must hold against a classic lock taken by another process, not only against this
// process's own handles.
TEST_F(Fs, ShareModesHoldAgainstOtherWriters)
{
    writeHost("c/bonzette.db", "inhalt");
    {
        LockHolder writer(host("c/bonzette.db"));
        // While a writer holds its lock, opening with deny-write fails, but deny-none still opens.
        EXPECT_EQ(FileOpen("C:\\BONZETTE.DB", fmOpenRead | fmShareDenyWrite), -1);
        const int plain = FileOpen("C:\\BONZETTE.DB", fmOpenRead | fmShareDenyNone);
        EXPECT_GE(plain, 0);
        FileClose(plain);
    }
    // Two readers that both deny writing can hold the file at the same time.
    const int a = FileOpen("C:\\BONZETTE.DB", fmOpenRead | fmShareDenyWrite);
    const int b = FileOpen("C:\\BONZETTE.DB", fmOpenRead | fmShareDenyWrite);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    // Readers that deny writing keep a creator out, and the file stays whole.
    EXPECT_EQ(FileCreate("C:\\BONZETTE.DB"), -1);
    EXPECT_EQ(FileOpen("C:\\BONZETTE.DB", fmOpenReadWrite | fmShareExclusive), -1);
    EXPECT_EQ(readHost("c/bonzette.db"), QByteArray("inhalt"));
    FileClose(a);
    FileClose(b);
    // Once the readers are gone the create succeeds and empties the file, and while the creator
    // holds it, a deny-write reader is refused.
    const int c = FileCreate("C:\\BONZETTE.DB");
    ASSERT_GE(c, 0);
    EXPECT_EQ(FileOpen("C:\\BONZETTE.DB", fmOpenRead | fmShareDenyWrite), -1);
    FileClose(c);
    EXPECT_EQ(readHost("c/bonzette.db"), QByteArray());
}

// FileCopyRange returns the bytes read and stores the bytes written. From a 10000-byte source,
// 4096 bytes are copied first, then the remaining 5904 although 100000 were asked for, then 0 at
// the end.
TEST_F(Fs, CopyRangeReportsWhatWasReadAndWritten)
{
    writeHost("c/D/quelle", QByteArray(10000, 'q'));
    QDir().mkpath(host("c/D/Ordner"));
    const int in = FileOpen("C:\\D\\QUELLE", fmOpenRead | fmShareDenyWrite);
    const int out = FileCreate("C:\\D\\ZIEL");
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    qint64 written = -1;
    EXPECT_EQ(FileCopyRange(in, out, 4096, written), 4096);
    EXPECT_EQ(written, 4096);
    EXPECT_EQ(FileCopyRange(in, out, 100000, written), 10000 - 4096);
    EXPECT_EQ(written, 10000 - 4096);
    EXPECT_EQ(FileCopyRange(in, out, 100, written), 0);
    FileClose(in);
    FileClose(out);
    EXPECT_EQ(readHost("c/D/ZIEL"), QByteArray(10000, 'q'));

    // A directory opens, but cannot be read.
    const int dir = FileOpen("C:\\D\\ORDNER", fmOpenRead);
    const int out2 = FileCreate("C:\\D\\ZIEL2");
    ASSERT_GE(dir, 0);
    // The directory handle opens, but a copy from it fails with -1.
    EXPECT_EQ(FileCopyRange(dir, out2, 100, written), -1);
    FileClose(dir);
    FileClose(out2);
}

// Three host directories differ only in case. A spelling that matches one of them exactly picks
// that one; "dAtEn" matches none exactly and picks DATEN, which comes first in sorted order.
TEST_F(Fs, ExactNameWinsOtherwiseTheFirstInSortedOrder)
{
    writeHost("c/daten/x", "klein");
    writeHost("c/Daten/x", "gemischt");
    writeHost("c/DATEN/x", "gross");
    const struct { const char* path; const char* read; } cases[] = {
        {"C:\\daten\\x", "klein"}, {"C:\\Daten\\x", "gemischt"}, {"C:\\DATEN\\X", "gross"}, {"C:\\dAtEn\\x", "gross"},
    };
    // The same lookups must give the same files with and without a RunDirectories that keeps C:\.
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass resolves through a run's kept directories.
        RunDirectories targets;
        if (pass) targets.addTarget("C:\\");
        for (const auto& c : cases) {
            const auto host = hostPath(QString::fromLatin1(c.path));
            ASSERT_TRUE(host);
            QFile f(*host);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.path;
            EXPECT_EQ(f.readAll(), QByteArray(c.read)) << c.path << " pass " << pass;
        }
    }
}

// The stale file is the named temporary file of a writer killed while it replaced ALT.DB.
TEST_F(Fs, KeptDirectoryLearnsItsNewNamesAndDropsOnlyItsOwnLeftovers)
{
    writeHost("c/Ziel/Alt.db", "alt");
    const QString stale = QFileInfo(testing_support::leftoverOfKilledWriter("C:\\ZIEL\\ALT.DB", "halb")).fileName();
    ASSERT_TRUE(IsTemporaryName(stale)) << stale.toStdString();
    // Users' files of the same shape, one with a check of another name.
    QString forged = stale;
    // The character at index 8 is set to whichever of 'a' and 'b' it is not, so it surely changes,
    // and IsTemporaryName must then reject the name.
    forged[8] = forged[8] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    const QStringList users = {".~kopie-notizen12345.tmp", forged, ".~lock.bonzette.db#"};
    for (const QString& name : users) {
        EXPECT_FALSE(IsTemporaryName(name)) << name.toStdString();
        writeHost("c/Ziel/" + name, "vom Benutzer");
    }
    // Searches list the users' files but never the stale temporary file, neither by pattern nor by
    // its exact name.
    EXPECT_EQ(search("C:\\ZIEL\\*.*", faAnyFile), QStringList({forged, ".~kopie-notizen12345.tmp", ".~lock.bonzette.db#", "Alt.db"}));
    EXPECT_EQ(search("C:\\ZIEL\\" + stale, faAnyFile), QStringList());
    {
        // Another writer, still writing.
        FileReplacement live;
        ASSERT_TRUE(live.Open("C:\\ZIEL\\Zweit.db", FileReplacement::Form::Named));
        // Adding the directory as a target removes the stale file of the killed writer but keeps
        // the live writer's file and every user file.
        RunDirectories targets;
        targets.addTarget("C:\\ZIEL\\");
        EXPECT_EQ(hostPath("C:\\ZIEL\\ALT.DB"), host("c/Ziel/Alt.db"));
        EXPECT_FALSE(QFileInfo::exists(host("c/Ziel/" + stale)));
        EXPECT_TRUE(QFileInfo::exists(live.TemporaryHostPath()));
        for (const QString& name : users) EXPECT_EQ(readHost("c/Ziel/" + name), "vom Benutzer") << name.toStdString();

        FileReplacement out;
        ASSERT_TRUE(out.Open("C:\\ZIEL\\Neu.db"));
        EXPECT_EQ(FileWrite(out.Handle(), "neu", 3), 3);
        ASSERT_TRUE(out.Commit());
        // The kept map knows the new name at once.
        EXPECT_EQ(hostPath("C:\\ZIEL\\NEU.DB"), host("c/Ziel/Neu.db"));
        EXPECT_TRUE(DeleteFile("C:\\ZIEL\\NEU.DB"));
        // Once the file is deleted, the name resolves as written, with no entry left to match.
        EXPECT_EQ(hostPath("C:\\ZIEL\\NEU.DB"), host("c/Ziel/NEU.DB"));
    }
    EXPECT_EQ(readHost("c/Ziel/Alt.db"), "alt");
    // After the live writer is gone, only the user files and Alt.db remain.
    EXPECT_EQ(QDir(host("c/Ziel")).entryList(QDir::Files | QDir::Hidden).size(), users.size() + 1);
}

// Runs for both forms: until Commit, the target keeps its content and its inode, and a replacement
// dropped without Commit leaves nothing behind.
TEST_F(Fs, ReplacementAppearsOnlyWhenCommitted)
{
    const auto inode = [this] {
        struct stat st {};
        ::stat(QFile::encodeName(host("c/D/ziel.db")).constData(), &st);
        return st.st_ino;
    };
    const auto entries = [this] { return QDir(host("c/D")).entryList(QDir::Files | QDir::Hidden); };
    // writeHost rewrites ziel.db in place at the start of each pass, so before holds the inode
    // that each pass starts from.
    for (auto form : {FileReplacement::Form::Unnamed, FileReplacement::Form::Named}) {
        const bool named = form == FileReplacement::Form::Named;
        SCOPED_TRACE(named ? "named" : "unnamed");
        writeHost("c/D/ziel.db", "alt");
        const auto before = inode();
        {
            FileReplacement out;
            ASSERT_TRUE(out.Open("C:\\D\\ZIEL.DB", form));
            EXPECT_EQ(FileWrite(out.Handle(), "halb", 4), 4);
            EXPECT_EQ(readHost("c/D/ziel.db"), "alt");
            // Held shared with nobody meanwhile.
            EXPECT_EQ(FileOpen("C:\\D\\ZIEL.DB", fmOpenRead | fmShareDenyWrite), -1);
            // A file with a name only where asked for, one that searches never yield.
            EXPECT_EQ(entries().size(), named ? 2 : 1);
            EXPECT_EQ(out.TemporaryHostPath().isEmpty(), !named);
            // Only the named form has a host path, and that name is one that IsTemporaryName
            // recognises.
            EXPECT_EQ(IsTemporaryName(QFileInfo(out.TemporaryHostPath()).fileName()), named);
            EXPECT_EQ(search("C:\\D\\*.*", faAnyFile), QStringList({"ziel.db"}));
        }
        EXPECT_EQ(readHost("c/D/ziel.db"), "alt");
        EXPECT_EQ(entries(), QStringList({"ziel.db"}));
        EXPECT_EQ(inode(), before);
        {
            FileReplacement out;
            ASSERT_TRUE(out.Open("C:\\D\\ZIEL.DB", form));
            // In the named form another writer may fill the temporary file by its path; Commit
            // then puts that content in place.
            if (named) {
                // A writer that opens the file by its name.
                QFile byName(out.TemporaryHostPath());
                ASSERT_TRUE(byName.open(QIODevice::WriteOnly));
                byName.write("neu mit Namen");
            } else {
                EXPECT_EQ(FileWrite(out.Handle(), "neu", 3), 3);
            }
            ASSERT_TRUE(out.Commit());
        }
        EXPECT_EQ(readHost("c/D/ziel.db"), named ? "neu mit Namen" : "neu");
        // A new inode shows that Commit put another file in place rather than writing the old one
        // over.
        EXPECT_NE(inode(), before);
        EXPECT_EQ(entries(), QStringList({"ziel.db"}));
    }
    // A new target appears only when complete.
    {
        FileReplacement out;
        ASSERT_TRUE(out.Open("C:\\D\\NEU.DB"));
        EXPECT_EQ(FileWrite(out.Handle(), "frisch", 6), 6);
        EXPECT_EQ(entries(), QStringList({"ziel.db"}));
        ASSERT_TRUE(out.Commit());
    }
    EXPECT_EQ(readHost("c/D/NEU.DB"), "frisch");
}

// Without a loop device the test is skipped. Each check searches the ext4 image for part of the
// pattern and for the file name, to see what reached the disk.
TEST_F(Fs, CommittedReplacementReachesTheDiskWhenAskedTo)
{
    testing_support::OwnFileSystem disk;
    if (!imageDrive(disk)) GTEST_SKIP() << "no loop device to mount an image on";
    const auto pattern = testing_support::recognisable;
    // At once, and with the flush of its file system.
    {
        FileReplacement out;
        ASSERT_TRUE(out.Open("P:\\SOFORT.DB"));
        ASSERT_EQ(FileWrite(out.Handle(), pattern(1).constData(), 65536), 65536);
        // Commit(true) has to bring data and name into the image without any further flush.
        ASSERT_TRUE(out.Commit(true));
    }
    EXPECT_TRUE(disk.imageHolds(pattern(1).mid(4096, 4096)));
    EXPECT_TRUE(disk.imageHolds("SOFORT.DB"));
    {
        FileReplacement out;
        ASSERT_TRUE(out.Open("P:\\SPAETER.DB"));
        ASSERT_EQ(FileWrite(out.Handle(), pattern(2).constData(), 65536), 65536);
        ASSERT_TRUE(out.Commit());
    }
    // A plain Commit followed by FlushFileSystem on the drive gets there too, and flushing a
    // missing directory fails.
    EXPECT_TRUE(FlushFileSystem("P:\\"));
    EXPECT_TRUE(disk.imageHolds(pattern(2).mid(4096, 4096)));
    EXPECT_TRUE(disk.imageHolds("SPAETER.DB"));
    EXPECT_FALSE(FlushFileSystem("P:\\FEHLT"));
}

TEST_F(Fs, LockOnAnyByteOfATargetKeepsItFromBeingReplacedButNotFromBeingRead)
{
    // An open table holds a shared lock far beyond the end of its file.
    writeHost("c/D/bonzette.db", "Tabelle");
    // A shared lock on one byte past 4 GiB, which no file write would reach.
    const OfdLock table(host("c/D/bonzette.db"), F_RDLCK, 0x100000000LL, 1);
    for (auto form : {FileReplacement::Form::Unnamed, FileReplacement::Form::Named}) {
        FileReplacement out;
        // Both forms refuse the target while any byte of it is locked, and they leave no temporary
        // file behind.
        EXPECT_FALSE(out.Open("C:\\D\\BONZETTE.DB", form));
    }
    EXPECT_EQ(readHost("c/D/bonzette.db"), "Tabelle");
    EXPECT_EQ(QDir(host("c/D")).entryList(QDir::Files | QDir::Hidden), QStringList({"bonzette.db"}));
    // Readers are not kept out: deny-write opens still succeed.
    const int in = FileOpen("C:\\D\\BONZETTE.DB", fmOpenRead | fmShareDenyWrite);
    EXPECT_GE(in, 0);
    FileClose(in);
}

namespace {

// Whether another process could take a classic write lock on bytes of a file.
bool othersCanLock(const QString& hostFile, off_t start, off_t length)
{
    // A separate process is needed because the classic locks of this process never conflict with
    // themselves. _exit ends the child without running the parent's test cleanup, and its exit
    // code tells whether the lock was taken.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(hostFile).constData(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        ::_exit(fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_F(Fs, ATargetTheCallerHoldsIsReplacedAndKeepsTheCallersLocks)
{
    writeHost("c/D/tabelle.db", "alt");
    writeHost("c/D/andere.db", "andere");
    const QString target = host("c/D/tabelle.db");
    ::chmod(QFile::encodeName(target).constData(), 0640);
    // The caller's own descriptor with an open-file-description lock, and a
    // classic lock of this process on other bytes, as SQLite holds them.
    const OfdLock caller(target, F_WRLCK, 0, 0x40000000);
    const int classic = ::open(QFile::encodeName(target).constData(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0x40000000;
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(classic, F_SETLK, &fl), 0);
    const int other = ::open(QFile::encodeName(host("c/D/andere.db")).constData(), O_RDONLY);
    {
        FileReplacement wrong;
        // A descriptor of another file is refused with EINVAL.
        EXPECT_FALSE(wrong.OpenHost(target, FileReplacement::Form::Named, other));
        EXPECT_EQ(wrong.Error(), EINVAL);
    }
    {
        FileReplacement dropped;
        // The file is mode 0640 rather than a default mode, so the temporary file can only match
        // that mode by copying it from the target.
        ASSERT_TRUE(dropped.OpenHost(target, FileReplacement::Form::Named, caller.fd));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dropped.TemporaryHostPath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    // Dropping an uncommitted replacement has released neither lock.
    EXPECT_FALSE(othersCanLock(target, 0x40000000, 1));
    EXPECT_FALSE(othersCanLock(target, 0, 1));
    FileReplacement out;
    ASSERT_TRUE(out.OpenHost(target, FileReplacement::Form::Named, caller.fd));
    EXPECT_EQ(FileWrite(out.Handle(), "neu", 3), 3);
    // After Commit the target keeps its mode, and no temporary file remains beside it.
    ASSERT_TRUE(out.Commit(true));
    EXPECT_EQ(readHost("c/D/tabelle.db"), "neu");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(QDir(host("c/D")).entryList(QDir::Files | QDir::Hidden), QStringList({"andere.db", "tabelle.db"}));
    // The caller still holds the file it read.
    EXPECT_NE(::fcntl(caller.fd, F_GETFD), -1);
    ::close(other);
    ::close(classic);
}

// RemoveLeftovers is called directly on a host directory: only the killed writer's file goes,
// while the live writer's file and every look-alike made by users stay.
TEST_F(Fs, LeftoversOfAHostDirectoryGoByTheirMarkAndLockOnly)
{
    writeHost("c/D/a.db", "a");
    const QString stale = testing_support::leftoverOfKilledWriter("C:\\D\\A.DB", "halb");
    FileReplacement live;
    ASSERT_TRUE(live.Open("C:\\D\\B.DB", FileReplacement::Form::Named));
    QString forged = QFileInfo(stale).fileName();
    forged[8] = forged[8] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    const QStringList users = {".~kopie-notizen12345.tmp", forged, "a.db.tmp-123-2"};
    for (const QString& name : users) writeHost("c/D/" + name, "vom Benutzer");
    RemoveLeftovers(host("c/D"));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(live.TemporaryHostPath()));
    for (const QString& name : users) EXPECT_EQ(readHost("c/D/" + name), "vom Benutzer") << name.toStdString();
    EXPECT_EQ(readHost("c/D/a.db"), "a");
}
