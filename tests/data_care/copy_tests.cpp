/*
 * Tests the TDFCopy copy engine and its TDFGauge progress bars. The Copy fixture sets the engine
 * up with an 8192-byte buffer and replacing without asking, attaches the total and file gauges,
 * and logs OnStart, OnEnd and OnChange into events and changes. Drive letters map to host
 * directories through DriveFixture, and the questions are answered in order from the queue that
 * the DialogRecorder holds. run writes the source and the destination and then calls Run. A run
 * that ends in an error throws one of the E* errors and never reaches OnEnd, so events then stops
 * at "start" or "change".
 */
#include "data_care/Dfcopy.h"
#include "platform/fs/drives.h"
#include "platform/fs/files.h"
#include "platform/runtime/exceptions.h"
#include "tests/platform/fs/drive_fixture.h"
#include "tests/support/dialog_recorder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QKeyEvent>
#include <QPushButton>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

using namespace data_care;
using namespace platform;
using testing_support::DialogRecorder;
using testing_support::LockHolder;
using testing_support::OfdLock;

namespace {

// One OnChange call: the file's running number within the run, its source and its destination; the
// defaulted == lets whole vectors be compared.
struct Change {
    int files;
    QString source, dest;
    bool operator==(const Change&) const = default;
};

// Gives a fixed pattern in which byte i is seed + 7 * i, cut to a char; seed 1 gives 1, 8, 15 and
// so on. Different seeds give different contents, so a test can tell which file ended up where.
QByteArray bytes(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = char(seed + i * 7);
    return b;
}

// The engine as the backup window configures it, with both bars and every
// event recorded.
class Copy : public testing_support::DriveFixture {
protected:
    void SetUp() override
    {
        DriveFixture::SetUp();
        // A question answered "other" is asked again; a test that runs out of
        // answers must fail, not hang.
        auto recorder = setDialogAnswerer({});
        setDialogAnswerer([this, recorder](const DialogRequest& r) {
            // More than 200 questions throws, which ends the run in the test instead of looping
            // forever.
            if (++asked_ > 200) throw std::runtime_error("endless questions");
            return recorder(r);
        });
        engine = std::make_unique<TDFCopy>();
        // As the backup window has it: 8192-byte blocks, existing targets replaced, and no
        // question before replacing.
        engine->WriteBufferSize(8192);
        engine->SetOverWrite(true);
        engine->SetOverWriteMsg(false);
        engine->WriteCopyProgressGauge(&total);
        engine->WriteFileProgressGauge(&file);
        // Each handler first checks that the sender is this engine and then logs the event.
        engine->OnStart = [this](QObject* s) { EXPECT_EQ(s, engine.get()); events << "start"; };
        engine->OnEnd = [this](QObject* s) { EXPECT_EQ(s, engine.get()); events << "end"; };
        engine->OnChange = [this](QObject* s, int n, const QString& from, const QString& to) {
            EXPECT_EQ(s, engine.get());
            events << "change";
            changes.push_back({n, from, to});
            if (onChange) onChange(n);
        };
    }

    bool run(const QString& source, const QString& dest)
    {
        engine->WriteSource(source);
        engine->WriteDest(dest);
        return engine->Run();
    }
    // Only MessageDlg questions are listed; the plain MessageBox kind is left out.
    std::vector<QString> questions() const { return dialogs.texts(DialogRequest::Kind::MessageDlg); }
    // Names in a host directory, hidden ones included.
    QStringList entries(const QString& relative) const
    {
        // Sorted by name, hidden and system entries included, so leftover temporary files also
        // show up.
        return QDir(host(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Name);
    }
    // Mode 0444 takes away every write bit, which the engine reports as read-only.
    void readOnly(const QString& relative) { ::chmod(QFile::encodeName(host(relative)).constData(), 0444); }
    struct stat statOf(const QString& relative) const
    {
        // lstat reports a symbolic link itself rather than its target, as the link tests need.
        struct stat st {};
        ::lstat(QFile::encodeName(host(relative)).constData(), &st);
        return st;
    }
    qint64 freeBytes(const QString& relative) const
    {
        struct statvfs st {};
        // Free bytes available to a normal user, f_bavail * f_frsize; -1 if statvfs fails.
        return ::statvfs(QFile::encodeName(host(relative)).constData(), &st) == 0 ? qint64(st.f_bavail) * qint64(st.f_frsize) : -1;
    }
    // The 1 MB tmpfs as drive K:, where root may mount one.
    bool smallDrive()
    {
        // False when no tmpfs could be mounted, and the tests then skip; otherwise only C: and K:
        // are mapped.
        if (!smallDrive_.tmpfs(host("klein"), "1m")) return false;
        mapDrives({{'C', QStringLiteral("c")}, {'K', QStringLiteral("klein")}});
        return true;
    }
    // A child process copies a file slowly, a block of 1024 bytes a
    // millisecond, and is killed once it has copied 50 blocks.
    void killMidCopy(const QString& source, const QString& dest)
    {
        // The pipe tells the parent that the child is midway: the child writes one byte after 50
        // blocks, and the parent blocks in read until then.
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(progress[0]);
            engine->WriteBufferSize(1024);
            // With ProcessMessages on, the zero-interval timer fires between blocks, and each
            // firing sleeps for 1 ms, which slows the copy to about a block a millisecond.
            engine->SetProcessMessages(true);
            int blocks = 0;
            QTimer slow;
            QObject::connect(&slow, &QTimer::timeout, [&] {
                ::usleep(1000);
                if (++blocks == 50) (void)!::write(progress[1], "x", 1);
            });
            slow.start(0);
            try {
                run(source, dest);
            } catch (...) {
            }
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        ::close(progress[1]);
        char c = 0;
        // read returns 1 only if the child sent its byte; a child that ended first closes its end
        // of the pipe, and read returns 0.
        const bool midway = ::read(progress[0], &c, 1) == 1;
        ::close(progress[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Both conditions are needed: the copy was midway, and the child was killed by the signal
        // rather than ending on its own.
        ASSERT_TRUE(midway && WIFSIGNALED(status)) << "the copy ended before it was killed";
    }

    DialogRecorder dialogs;
    int asked_ = 0;
    TDFGauge total, file;
    std::unique_ptr<TDFCopy> engine;
    QStringList events;
    std::vector<Change> changes;
    std::function<void(int)> onChange;
    testing_support::OwnFileSystem smallDrive_;
};

}  // namespace

TEST(CopyEngine, PropertiesAndTheirWriters)
{
    TDFCopy e;
    // Writing AboutDFTools has no effect; the fixed text stays.
    EXPECT_EQ(e.ReadAboutDFTools(), "25.04.98");
    e.WriteAboutDFTools("01.01.00");
    EXPECT_EQ(e.ReadAboutDFTools(), "25.04.98");
    EXPECT_EQ(e.BufferSize(), 8192);
    EXPECT_FALSE(e.CopyAttrib() || e.CopyDate() || e.OverWrite() || e.ProcessMessages() || e.ShowCopyDialog());
    EXPECT_TRUE(e.OverWriteMsg());
    EXPECT_EQ(e.DialogCaption(), "Kopiere Dateien...");
    EXPECT_EQ(e.CopyProgressGauge(), nullptr);
    EXPECT_EQ(e.Source(), "");
    EXPECT_EQ(e.Dest(), "");

    // The buffer size is held between 1024 and 16384: 100 and 0 become 1024, and 20000 and 16385
    // become 16384.
    const std::pair<int, int> sizes[] = {{100, 1024}, {20000, 16384}, {4096, 4096}, {1023, 1024}, {1024, 1024}, {16384, 16384}, {16385, 16384}, {0, 1024}};
    for (auto [in, out] : sizes) {
        e.WriteBufferSize(std::uint16_t(in));
        EXPECT_EQ(e.BufferSize(), out) << in;
    }

    e.WriteSource("c:\\daten\\Müll\\*.*");
    // The source is upper-cased, but only ASCII letters: ü stays as it is.
    EXPECT_EQ(e.Source(), "C:\\DATEN\\MüLL\\*.*");
    // The destination is upper-cased, and a backslash is added unless it is empty or its last part
    // holds a dot; a bare drive c: becomes C:\.
    const std::pair<const char*, const char*> dests[] = {
        {"", ""}, {"c:\\a", "C:\\A\\"}, {"C:\\A\\", "C:\\A\\"}, {"c:\\a.b", "C:\\A.B"}, {"c:", "C:\\"},
    };
    for (auto [in, out] : dests) {
        e.WriteDest(QString::fromLatin1(in));
        EXPECT_EQ(e.Dest(), QString::fromLatin1(out)) << in;
    }
    // AppendBackslash follows the same rule without upper-casing, as c:\x shows.
    const std::pair<const char*, const char*> appended[] = {
        {"", ""}, {"C:\\A", "C:\\A\\"}, {"C:\\A\\", "C:\\A\\"}, {"C:\\A.B", "C:\\A.B"}, {"C:", "C:\\"}, {"c:\\x", "c:\\x\\"},
    };
    for (auto [in, out] : appended) EXPECT_EQ(TDFCopy::AppendBackslash(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(CopyEngine, GaugesStartAtZeroAndAreForgottenWhenRemoved)
{
    TDFCopy e;
    auto* a = new TDFGauge;
    a->SetMaxValue(1000);
    a->SetProgress(500);
    // Attaching a gauge sets its progress back to 0.
    e.WriteCopyProgressGauge(a);
    e.WriteFileProgressGauge(a);
    EXPECT_EQ(a->Progress(), 0);
    auto* b = new TDFGauge;
    // Deleting a gauge clears the engine's pointer to it, for both slots.
    delete a;
    EXPECT_EQ(e.CopyProgressGauge(), nullptr);
    EXPECT_EQ(e.FileProgressGauge(), nullptr);
    e.WriteFileProgressGauge(b);
    // Telling the engine about some other removed object leaves the attached gauge in place.
    e.ForgetRemovedGauge(&e);
    EXPECT_EQ(e.FileProgressGauge(), b);
    delete b;
    EXPECT_EQ(e.FileProgressGauge(), nullptr);
}

TEST(Gauge, HoldsItsProgressWithinItsRange)
{
    TDFGauge g;
    EXPECT_EQ(g.MaxValue(), 100);
    // Non-positive maxima are ignored, so the default of 100 stays.
    g.SetMaxValue(-5);
    g.SetMaxValue(0);
    EXPECT_EQ(g.MaxValue(), 100);
    g.SetMaxValue(1000);
    g.SetProgress(2000);
    EXPECT_EQ(g.Progress(), 1000);
    g.SetProgress(-1);
    EXPECT_EQ(g.Progress(), 0);
    // Progress stays between 0 and the maximum: 250 - 1 gives 249, and adding 2^40 stops at 1000.
    g.AddProgress(250);
    g.AddProgress(-1);
    EXPECT_EQ(g.Progress(), 249);
    g.AddProgress(1LL << 40);
    EXPECT_EQ(g.Progress(), 1000);
    EXPECT_EQ(g.LitBoxes(), 20);
    // Lowering the maximum below the progress pulls the progress down to the new maximum.
    g.SetMaxValue(500);
    EXPECT_EQ(g.Progress(), 500);
    g.SetProgress(249);
    // 249 of 500 gives 9 lit boxes: 249 / 500 * 20 = 9.96, cut down to 9, where a full bar has 20.
    EXPECT_EQ(g.LitBoxes(), 9);
}

// Only the files of the directory itself are copied, not Unter, in their case on disk and ordered
// without regard to case.
TEST_F(Copy, MaskCopiesEveryFileOfOneDirectoryInItsCaseOnDisk)
{
    writeHost("c/Daten/bonzette.db", bytes(20000, 1));
    writeHost("c/Daten/Name.DB", bytes(8192, 2));   // an exact multiple of the block
    writeHost("c/Daten/.versteckt", bytes(10, 3));
    writeHost("c/Daten/leer", QByteArray());
    writeHost("c/Daten/Unter/nicht.db", bytes(5, 4));
    QDir().mkpath(host("c/Zidavav"));

    EXPECT_TRUE(run("c:\\daten\\*.*", "c:\\zidavav"));
    const std::vector<Change> expected = {
        {1, "C:\\DATEN\\.versteckt", "C:\\ZIDAVAV\\.versteckt"},
        {2, "C:\\DATEN\\bonzette.db", "C:\\ZIDAVAV\\bonzette.db"},
        {3, "C:\\DATEN\\leer", "C:\\ZIDAVAV\\leer"},
        {4, "C:\\DATEN\\Name.DB", "C:\\ZIDAVAV\\Name.DB"},
    };
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(events, QStringList({"start", "change", "change", "change", "change", "end"}));
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(entries("c/Zidavav"), QStringList({".versteckt", "Name.DB", "bonzette.db", "leer"}));
    for (const char* name : {".versteckt", "Name.DB", "bonzette.db", "leer"})
        EXPECT_EQ(readHost(QStringLiteral("c/Zidavav/") + name), readHost(QStringLiteral("c/Daten/") + name)) << name;
    // The total is the sum of all sizes, 20000 + 8192 + 10 + 0 = 28202; the empty file adds
    // nothing. The file gauge is left at the last file, Name.DB.
    EXPECT_EQ(total.MaxValue(), 20000 + 8192 + 10);
    EXPECT_EQ(total.Progress(), total.MaxValue());
    EXPECT_EQ(file.MaxValue(), 8192);
    EXPECT_EQ(file.Progress(), 8192);
    // FileCounter equals the number of files copied; Tag stays 0 after a run that ran to its end.
    EXPECT_EQ(engine->FileCounter(), 4);
    EXPECT_EQ(engine->Tag, 0);

    // Every run numbers its files from 1 again and replaces without asking.
    changes.clear();
    EXPECT_TRUE(run("C:\\DATEN\\*.DB", "C:\\ZIDAVAV\\"));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].files, 1);
    EXPECT_TRUE(questions().empty());
}

TEST_F(Copy, RunsThatEndBeforeAnyFile)
{
    writeHost("c/Daten/a.db", "a");
    const struct { const char* source; const char* dest; } cases[] = {
        {"", "C:\\ZIEL\\"},
        {"C:\\DATEN\\*.*", ""},
        {"c:\\ziel\\", "C:\\ZIEL"},            // equal once upper-cased
        {"C:\\DATEN\\*.xyz", "C:\\ZIEL\\"},     // nothing matches
    };
    for (const auto& c : cases) {
        events.clear();
        // Each case returns false and reports only start and end, with no file announced.
        EXPECT_FALSE(run(QString::fromLatin1(c.source), QString::fromLatin1(c.dest))) << c.source << " " << c.dest;
        EXPECT_EQ(events, QStringList({"start", "end"})) << c.source;
    }
    EXPECT_TRUE(questions().empty());
    // No target directory is created when nothing is copied.
    EXPECT_FALSE(QFileInfo::exists(host("c/ZIEL")));
}

TEST_F(Copy, DriveThatCannotBeQueriedIsAskedForUntilAbbrechen)
{
    writeHost("c/Daten/a.db", "a");
    // mrCancel is neither Abort nor Retry, so the same question is asked again; only mrAbort ends
    // the run.
    dialogs.answer(mrRetry);
    dialogs.answer(mrCancel);  // closed by its title bar: ask again
    dialogs.answer(mrAbort);
    // Q: is not mapped to any directory, so its free space cannot be read.
    EXPECT_FALSE(run("C:\\DATEN\\*.*", "Q:\\SICHER\\"));
    ASSERT_EQ(dialogs.requests().size(), 3u);
    for (const auto& r : dialogs.requests()) {
        EXPECT_EQ(r.text, "Zieldatenträger nicht bereit");
        EXPECT_EQ(r.type, MsgDlgType::Warning);
        EXPECT_EQ(r.caption, "Warnung");
        EXPECT_EQ(r.buttons, MsgDlgButtons(mbAbort | mbRetry));
        EXPECT_EQ(r.helpContext, 0);
    }
    EXPECT_EQ(events, QStringList({"start", "end"}));
}

TEST_F(Copy, TooLittleSpaceForAllFilesAndForOne)
{
    writeHost("c/Daten/a.db", bytes(3000, 1));
    writeHost("c/Daten/b.db", bytes(2000, 2));
    QDir().mkpath(host("d/Ziel"));
    qint64 free = 4000;
    // The hook numbers drives from A as 1: 3 is C:, 4 is D:, 5 is E:. Every other drive gets no
    // answer from it.
    fs::setDiskFreeHook([&](int drive) -> std::optional<qint64> {
        if (drive == 4) return free;
        return std::nullopt;
    });

    dialogs.answer(mrRetry);
    dialogs.answer(mrAbort);
    // The two files need 3000 + 2000 = 5000 bytes, more than the 4000 free, so the question for
    // all files comes first; Retry asks it again.
    EXPECT_FALSE(run("C:\\DATEN\\*.*", "D:\\ZIEL\\"));
    EXPECT_EQ(questions(), std::vector<QString>(2, "Zu wenig Speicherplatz für alle Dateien"));
    EXPECT_EQ(dialogs.requests()[0].buttons, MsgDlgButtons(mbAbort | mbRetry | mbIgnore));
    EXPECT_TRUE(entries("d/Ziel").isEmpty());

    // Ignorieren goes on; the first file fits (3000 + 1 <= 4000), the second
    // is asked about until Abbrechen.
    dialogs.clear();
    dialogs.answer(mrIgnore);
    dialogs.answer(mrRetry);
    dialogs.answer(mrAbort);
    events.clear();
    free = 2000;
    EXPECT_FALSE(run("C:\\DATEN\\*.*", "D:\\ZIEL\\"));
    const std::vector<QString> expected = {"Zu wenig Speicherplatz für alle Dateien",
                                           "Zu wenig Speicherplatz für Datei >D:\\ZIEL\\a.db< auf Zieldatenträger",
                                           "Zu wenig Speicherplatz für Datei >D:\\ZIEL\\a.db< auf Zieldatenträger"};
    EXPECT_EQ(questions(), expected);
    // The question for a single file offers no Ignore, so only Abort or Retry can end it.
    EXPECT_EQ(dialogs.requests()[1].buttons, MsgDlgButtons(mbAbort | mbRetry));
    EXPECT_EQ(events, QStringList({"start", "end"}));

    // A replaced target needs only what it grows by.
    writeHost("d/Ziel/a.db", bytes(2500, 9));
    dialogs.clear();
    dialogs.answer(mrIgnore);
    free = 600;
    // The existing a.db of 2500 bytes is replaced by one of 3000, a growth of 500, which fits in
    // 600; only the question for all files is asked.
    EXPECT_TRUE(run("C:\\DATEN\\A.DB", "D:\\ZIEL\\"));
    EXPECT_EQ(questions().size(), 1u);
    EXPECT_EQ(readHost("d/Ziel/a.db"), bytes(3000, 1));

    // A drive that reports no free bytes is not checked.
    dialogs.clear();
    // A free count of 0 is taken as unknown, so no question is asked and everything is copied.
    free = 0;
    EXPECT_TRUE(run("C:\\DATEN\\*.*", "D:\\ZIEL\\"));
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(readHost("d/Ziel/b.db"), bytes(2000, 2));
}

TEST_F(Copy, MissingTargetDirectoryIsOfferedForCreation)
{
    writeHost("c/Daten/a.db", "a");
    writeHost("c/Daten/b.db", "b");
    dialogs.answer(mrNo);
    EXPECT_FALSE(run("C:\\Daten\\*.*", "c:\\neu\\unten"));
    // The missing directory is named upper-cased with its trailing backslash, and Nein ends the
    // run without copying.
    EXPECT_EQ(questions(), std::vector<QString>({"Zielverzeichnis C:\\NEU\\UNTEN\\ existiert nicht. Soll es erstellt werden ?"}));
    EXPECT_EQ(dialogs.requests()[0].buttons, MsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(events, QStringList({"start", "end"}));

    dialogs.clear();
    dialogs.answer(mrCancel);  // other: asked again
    dialogs.answer(mrYes);
    EXPECT_TRUE(run("C:\\Daten\\*.*", "c:\\neu\\unten"));
    EXPECT_EQ(questions().size(), 2u);  // the second file finds the directory
    EXPECT_EQ(entries("c/NEU/UNTEN"), QStringList({"a.db", "b.db"}));

    // A one-file run into a directory that does not exist yet.
    dialogs.clear();
    dialogs.answer(mrYes);
    EXPECT_TRUE(run("C:\\Daten\\a.db", "C:\\EINZEL\\"));
    EXPECT_EQ(questions(), std::vector<QString>({"Zielverzeichnis C:\\EINZEL\\ existiert nicht. Soll es erstellt werden ?"}));
    // A one-file run names the copy with the upper-cased source name, A.DB.
    EXPECT_EQ(readHost("c/EINZEL/A.DB"), "a");

    // A directory that cannot be created: the plain box, and the run ends.
    writeHost("c/datei", "x");
    dialogs.clear();
    dialogs.answer(mrYes);
    events.clear();
    EXPECT_FALSE(run("C:\\Daten\\*.*", "C:\\DATEI\\X\\"));
    ASSERT_EQ(dialogs.requests().size(), 2u);
    const DialogRequest& box = dialogs.requests()[1];
    EXPECT_EQ(box.kind, DialogRequest::Kind::MessageBox);
    EXPECT_EQ(box.caption, "Problem");
    EXPECT_EQ(box.text, "Verzeichnis konnte nicht erstellt werden");
    // The plain box is checked by its caption, text and flags, and the run ends with start and end
    // only.
    EXPECT_EQ(box.flags, 0x2010u);
    EXPECT_EQ(events, QStringList({"start", "end"}));
}

TEST_F(Copy, DriveRootIsNeverOfferedForCreation)
{
    writeHost("c/Daten/a.db", "a");
    // E: points to a directory that no longer exists, so its root cannot be opened for writing.
    mapDrives({{'C', QStringLiteral("c")}, {'E', QStringLiteral("weg")}});
    QDir(host("weg")).removeRecursively();
    fs::setDiskFreeHook([](int drive) -> std::optional<qint64> {
        if (drive == 5) return 0;
        return std::nullopt;
    });
    try {
        run("C:\\DATEN\\A.DB", "E:\\");
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        // No question about creating the root is asked: the open of E:\A.DB itself throws, naming
        // the target, after OnChange.
        EXPECT_EQ(e.Message(), "E:\\A.DB");
    }
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(events, QStringList({"start", "change"}));
}

TEST_F(Copy, ExistingTargetsAskedAboutUntilAlle)
{
    for (const char* name : {"a.db", "b.db", "c.db", "d.db"}) {
        writeHost(QStringLiteral("c/Sicher/") + name, QByteArray("neu ") + name);
        writeHost(QStringLiteral("c/Daten/") + name, "alt");
    }
    engine->SetOverWriteMsg(true);
    dialogs.answer(mrYes);
    dialogs.answer(mrNo);
    dialogs.answer(mrAll);
    // Ja replaces a.db, Nein skips b.db, and Alle replaces c.db and d.db without further
    // questions.
    EXPECT_TRUE(run("C:\\SICHER\\*.*", "C:\\DATEN\\"));
    const std::vector<QString> expected = {
        "Datei C:\\DATEN\\a.db schon vorhanden. Soll sie überschrieben werden ?",
        "Datei C:\\DATEN\\b.db schon vorhanden. Soll sie überschrieben werden ?",
        "Datei C:\\DATEN\\c.db schon vorhanden. Soll sie überschrieben werden ?",
    };
    EXPECT_EQ(questions(), expected);
    EXPECT_EQ(dialogs.requests()[0].buttons, MsgDlgButtons(mbYes | mbNo | mbAll));
    EXPECT_EQ(readHost("c/Daten/a.db"), "neu a.db");
    EXPECT_EQ(readHost("c/Daten/b.db"), "alt");  // skipped, yet counted and announced
    EXPECT_EQ(readHost("c/Daten/c.db"), "neu c.db");
    EXPECT_EQ(readHost("c/Daten/d.db"), "neu d.db");
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(total.Progress(), total.MaxValue());

    // The next run asks again.
    dialogs.clear();
    // Alle holds for one run only, so four Nein answers are needed for the four files.
    dialogs.answer(mrNo);
    dialogs.answer(mrNo);
    dialogs.answer(mrNo);
    dialogs.answer(mrNo);
    EXPECT_TRUE(run("C:\\SICHER\\*.*", "C:\\DATEN\\"));
    EXPECT_EQ(questions().size(), 4u);
}

TEST_F(Copy, WithoutOverWriteExistingTargetsAreSkippedSilently)
{
    writeHost("c/Daten/a.db", bytes(5000, 1));
    writeHost("c/Daten/b.db", bytes(3000, 2));
    writeHost("c/Sicher/a.db", "alt");
    engine->SetOverWrite(false);
    // Without OverWrite an existing target is neither asked about nor replaced.
    EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\SICHER\\"));
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(readHost("c/Sicher/a.db"), "alt");
    EXPECT_EQ(readHost("c/Sicher/b.db"), bytes(3000, 2));
    EXPECT_EQ(changes.size(), 2u);
    // The skipped a.db still counts toward the total: 5000 + 3000 = 8000, and it is announced as a
    // change.
    EXPECT_EQ(total.Progress(), 8000);
    EXPECT_EQ(total.MaxValue(), 8000);
}

TEST_F(Copy, ReadOnlyTargets)
{
    for (const char* name : {"a.db", "b.db", "c.db", "d.db"}) {
        writeHost(QStringLiteral("c/Daten/") + name, QByteArray("neu ") + name);
        writeHost(QStringLiteral("c/Sicher/") + name, "alt");
        readOnly(QStringLiteral("c/Sicher/") + name);
    }
    dialogs.answer(mrNo);      // a: skipped
    dialogs.answer(mrCancel);  // b: other, asked again
    dialogs.answer(mrYes);     // b: cleared and replaced
    dialogs.answer(mrAll);     // c, d: cleared without asking
    EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\SICHER\\"));
    const std::vector<QString> expected = {
        "Datei C:\\SICHER\\a.db Schreibgeschützt. Soll sie überschrieben werden ?",
        "Datei C:\\SICHER\\b.db Schreibgeschützt. Soll sie überschrieben werden ?",
        "Datei C:\\SICHER\\b.db Schreibgeschützt. Soll sie überschrieben werden ?",
        "Datei C:\\SICHER\\c.db Schreibgeschützt. Soll sie überschrieben werden ?",
    };
    EXPECT_EQ(questions(), expected);
    EXPECT_EQ(readHost("c/Sicher/a.db"), "alt");
    // The skipped target keeps both attributes; replaced ones come out with only faArchive.
    EXPECT_EQ(fs::FileGetAttr("C:\\SICHER\\A.DB"), fs::faArchive | fs::faReadOnly);
    for (const char* name : {"b.db", "c.db", "d.db"}) {
        EXPECT_EQ(readHost(QStringLiteral("c/Sicher/") + name), QByteArray("neu ") + name);
        EXPECT_EQ(fs::FileGetAttr(QStringLiteral("C:\\SICHER\\") + name), fs::faArchive) << name;
    }

    // Ja to replacing an existing target still brings the read-only question.
    readOnly("c/Sicher/b.db");
    engine->SetOverWriteMsg(true);
    dialogs.clear();
    dialogs.answer(mrYes);
    dialogs.answer(mrNo);
    EXPECT_TRUE(run("C:\\DATEN\\B.DB", "C:\\SICHER\\"));
    // The question about replacing comes first, and the read-only question follows it.
    EXPECT_EQ(questions(), std::vector<QString>({"Datei C:\\SICHER\\B.DB schon vorhanden. Soll sie überschrieben werden ?",
                                                 "Datei C:\\SICHER\\B.DB Schreibgeschützt. Soll sie überschrieben werden ?"}));
}

TEST_F(Copy, ReadOnlyThatCannotBeClearedIsAskedAboutAgain)
{
    // Even root may not change the kernel's own files.
    mapDrives({{'C', QStringLiteral("c")}, {'P', QStringLiteral("/proc/self")}});
    writeHost("c/Daten/status", "neu");
    const QString question = "Datei P:\\STATUS Schreibgeschützt. Soll sie überschrieben werden ?";
    // Both Ja and Alle fail to clear the attribute, so the same question comes again; Nein then
    // skips, and the run still counts as copied with one change.
    for (int answer : {mrYes, mrAll}) {
        dialogs.clear();
        dialogs.answer(answer);
        dialogs.answer(mrNo);
        events.clear();
        EXPECT_TRUE(run("C:\\DATEN\\STATUS", "P:\\")) << answer;
        EXPECT_EQ(questions(), std::vector<QString>(2, question)) << answer;
        EXPECT_EQ(events, QStringList({"start", "change", "end"}));
    }
}

TEST_F(Copy, MissingSource)
{
    writeHost("c/Daten/a.db", "a");
    QDir().mkpath(host("c/Ziel"));
    dialogs.answer(mrAbort);
    EXPECT_FALSE(run("C:\\DATEN\\FEHLT.DB", "C:\\ZIEL\\"));
    EXPECT_EQ(questions(), std::vector<QString>({"Datei >C:\\DATEN\\FEHLT.DB< nicht gefunden"}));
    // A missing source offers Abort, Retry and Ignore; Abort still gives OnEnd.
    EXPECT_EQ(dialogs.requests()[0].buttons, MsgDlgButtons(mbAbort | mbRetry | mbIgnore));
    EXPECT_EQ(events, QStringList({"start", "end"}));

    // Wiederholen looks again and finds the file.
    dialogs.clear();
    dialogs.answer(mrRetry);
    dialogs.answer(mrRetry);
    int asked = 0;
    auto recorder = setDialogAnswerer({});
    setDialogAnswerer([&](const DialogRequest& r) {
        // The file is created on the second question, before Retry is answered, so the second
        // Retry finds it.
        if (++asked == 2) writeHost("c/Daten/fehlt.db", "da");
        return recorder(r);
    });
    EXPECT_TRUE(run("C:\\DATEN\\FEHLT.DB", "C:\\ZIEL\\"));
    setDialogAnswerer(recorder);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(readHost("c/Ziel/FEHLT.DB"), "da");

    // Ignorieren goes on, and the open fails.
    dialogs.clear();
    dialogs.answer(mrIgnore);
    events.clear();
    try {
        run("C:\\DATEN\\NICHTDA.DB", "C:\\ZIEL\\");
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "C:\\DATEN\\NICHTDA.DB");
    }
    EXPECT_EQ(events, QStringList({"start", "change"}));

    // A source that is a directory is no file.
    dialogs.clear();
    dialogs.answer(mrAbort);
    // A directory named as the source counts as not found.
    EXPECT_FALSE(run("C:\\DATEN", "C:\\ZIEL\\X.DB"));
    EXPECT_EQ(questions(), std::vector<QString>({"Datei >C:\\DATEN< nicht gefunden"}));

    // A mask match that disappears before its turn.
    writeHost("c/Daten/b.db", "b");
    dialogs.clear();
    dialogs.answer(mrAbort);
    onChange = [&](int n) {
        // b.db is removed while a.db is being copied, so by its turn it is gone; Abort then ends
        // the run with OnEnd.
        if (n == 1) QFile::remove(host("c/Daten/b.db"));
    };
    events.clear();
    EXPECT_FALSE(run("C:\\DATEN\\*.DB", "C:\\ZIEL\\"));
    EXPECT_EQ(questions(), std::vector<QString>({"Datei >C:\\DATEN\\b.db< nicht gefunden"}));
    EXPECT_EQ(events, QStringList({"start", "change", "end"}));
}

TEST_F(Copy, FifosAndDevicesInTheSourceAreNoFiles)
{
    writeHost("c/Daten/a.db", "a");
    writeHost("c/Daten/z.db", "z");
    ASSERT_EQ(::mkfifo(QFile::encodeName(host("c/Daten/m.db")).constData(), 0644), 0);
    // Making a device can be refused to a user without rights, so the case is only checked when
    // mknod worked.
    const bool device = ::mknod(QFile::encodeName(host("c/Daten/zero.db")).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    QDir().mkpath(host("c/Ziel"));
    // The run ends by itself, with the plain files beside them copied.
    EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\ZIEL\\"));
    EXPECT_EQ(entries("c/Ziel"), QStringList({"a.db", "z.db"}));
    // The total counts only the two plain files, one byte each; the FIFO and the device are left
    // out.
    EXPECT_EQ(total.MaxValue(), 2);
    EXPECT_TRUE(questions().empty());

    // Named alone, each is a file that is not there; Ignorieren gets as far as
    // the open, which fails at once.
    for (const char* name : {"M.DB", "ZERO.DB"}) {
        if (!device && QByteArray(name) == "ZERO.DB") continue;
        const QString path = QStringLiteral("C:\\DATEN\\") + QLatin1String(name);
        dialogs.clear();
        dialogs.answer(mrAbort);
        EXPECT_FALSE(run(path, "C:\\ZIEL\\")) << name;
        EXPECT_EQ(questions(), std::vector<QString>({"Datei >" + path + "< nicht gefunden"})) << name;
        dialogs.clear();
        dialogs.answer(mrIgnore);
        EXPECT_THROW(run(path, "C:\\ZIEL\\"), EFOpenError) << name;
    }
    EXPECT_EQ(entries("c/Ziel"), QStringList({"a.db", "z.db"}));
}

TEST_F(Copy, FailedReadIsAnErrorAndNeverTheEndOfTheFile)
{
    QDir().mkpath(host("c/Daten/Ordner"));
    writeHost("c/Ziel/ORDNER", "alt");
    // With Ignore the directory named alone is opened, and reading it throws EReadError; the
    // existing target is not touched.
    dialogs.answer(mrIgnore);
    try {
        run("C:\\DATEN\\ORDNER", "C:\\ZIEL\\");
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Fehler beim lesen von C:\\DATEN\\ORDNER");
    }
    EXPECT_EQ(readHost("c/Ziel/ORDNER"), "alt");
    EXPECT_EQ(entries("c/Ziel"), QStringList({"ORDNER"}));
}

TEST_F(Copy, SourceHeldOpenForWritingCannotBeCopied)
{
    writeHost("c/Daten/a.db", "a");
    writeHost("c/Daten/bonzette.db", "in Arbeit");
    QDir().mkpath(host("c/Ziel"));
    // Holds the file open for writing, so opening it for the copy fails; a.db is copied first, and
    // the run stops without OnEnd.
    LockHolder writer(host("c/Daten/bonzette.db"));
    try {
        run("C:\\DATEN\\*.*", "C:\\ZIEL\\");
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "C:\\DATEN\\bonzette.db");
    }
    EXPECT_EQ(events, QStringList({"start", "change", "change"}));  // no end
    EXPECT_EQ(entries("c/Ziel"), QStringList({"a.db"}));
}

TEST_F(Copy, FileLargerThanTheTargetTakesLeavesTheTargetAsItWas)
{
    writeHost("c/Daten/a.db", bytes(200000, 1));
    writeHost("c/Ziel/A.DB", "alte Sicherung");
    QString message;
    {
        // A limit of the file size, as FAT's 4 GB: writes past it fail.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        });
        struct rlimit tiny = old;
        // A 64 KiB limit against a 200000-byte source makes the write fail partway through the
        // copy.
        tiny.rlim_cur = 65536;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        try {
            run("C:\\DATEN\\A.DB", "C:\\ZIEL\\");
        } catch (const EWriteError& e) {
            message = e.Message();
        }
    }
    EXPECT_EQ(message, "Fehler beim schreiben von C:\\ZIEL\\A.DB. Ziel-Datenträger voll ?");
    // The old content and the single directory entry remain, so no partial copy replaced the
    // target or was left beside it.
    EXPECT_EQ(readHost("c/Ziel/A.DB"), "alte Sicherung");
    EXPECT_EQ(entries("c/Ziel"), QStringList({"A.DB"}));
    EXPECT_EQ(events, QStringList({"start", "change"}));
}

TEST_F(Copy, TargetNamesAFileOrADirectory)
{
    writeHost("c/Daten/a.db", "a");
    writeHost("c/Daten/b.db", "b");
    QDir().mkpath(host("c/Ziel"));
    // A dotted name that does not exist is taken as the target file's name.
    EXPECT_TRUE(run("C:\\DATEN\\A.DB", "C:\\ZIEL\\KOPIE.DB"));
    EXPECT_EQ(readHost("c/Ziel/KOPIE.DB"), "a");

    // An existing directory with a dot in its name is still a directory.
    QDir().mkpath(host("c/Sich.er"));
    EXPECT_TRUE(run("C:\\DATEN\\A.DB", "C:\\SICH.ER"));
    EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\SICH.ER"));
    EXPECT_EQ(entries("c/Sich.er"), QStringList({"A.DB", "b.db"}));  // a.db is A.DB
    // The mask run keeps the on-disk case of b.db inside the dotted directory, and nothing is
    // written into its parent.
    EXPECT_EQ(changes.back().dest, "C:\\SICH.ER\\b.db");
    EXPECT_FALSE(QFileInfo::exists(host("c/a.db")));
}

TEST_F(Copy, DateAndAttributesWhenAsked)
{
    writeHost("c/Daten/a.db", "a");
    readOnly("c/Daten/a.db");
    QDir().mkpath(host("c/Ziel"));
    const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        QFile f(host("c/Daten/a.db"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(run("C:\\DATEN\\A.DB", "C:\\ZIEL\\"));
    // By default the date is not copied, and the read-only attribute is not carried over.
    EXPECT_NE(QFileInfo(host("c/Ziel/A.DB")).lastModified(), when);
    EXPECT_EQ(fs::FileGetAttr("C:\\ZIEL\\A.DB"), fs::faArchive);

    engine->SetCopyDate(true);
    engine->SetCopyAttrib(true);
    // With both options on, the modification time and faReadOnly come from the source.
    EXPECT_TRUE(run("C:\\DATEN\\A.DB", "C:\\ZIEL\\B.DB"));
    EXPECT_EQ(QFileInfo(host("c/Ziel/B.DB")).lastModified(), when);
    EXPECT_EQ(fs::FileGetAttr("C:\\ZIEL\\B.DB"), fs::faArchive | fs::faReadOnly);
}

TEST_F(Copy, CancelStopsTheFileAndEndsTheRunWithoutOnEnd)
{
    writeHost("c/Daten/a.db", bytes(30000, 1));
    writeHost("c/Daten/b.db", bytes(30000, 2));
    writeHost("c/Ziel/a.db", "alt");
    engine->WriteBufferSize(1024);
    // Cancelled is set during the first file's change event, so that file is stopped before its
    // target is replaced.
    onChange = [](int) { Cancelled = true; };
    EXPECT_FALSE(run("C:\\DATEN\\*.*", "C:\\ZIEL\\"));
    EXPECT_EQ(engine->Tag, 9999);
    EXPECT_EQ(events, QStringList({"start", "change"}));
    EXPECT_EQ(readHost("c/Ziel/a.db"), "alt");  // the stopped copy never replaced it
    EXPECT_EQ(entries("c/Ziel"), QStringList({"a.db"}));
    // Tag becomes 9999, OnEnd is not called, and the total gauge stays at 0.
    EXPECT_EQ(total.Progress(), 0);

    // The next run starts afresh.
    onChange = nullptr;
    events.clear();
    EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\ZIEL\\"));
    EXPECT_EQ(readHost("c/Ziel/a.db"), bytes(30000, 1));
    EXPECT_EQ(events.back(), "end");
}

TEST_F(Copy, ProgressWindowShowsTheRunAndCancels)
{
    writeHost("c/Daten/a.db", bytes(20000, 1));
    writeHost("c/Daten/b.db", bytes(20000, 2));
    writeHost("c/Daten/sehr_langer_name_der_nicht_in_die_zeile_passt_und_gekuerzt_werden_muss.db", "x");
    QDir().mkpath(host("c/Ziel/Tief/Tiefer/Am/Tiefsten/Ganz_unten_im_Verzeichnisbaum"));
    engine->SetShowCopyDialog(true);
    engine->SetProcessMessages(true);
    engine->WriteBufferSize(1024);

    struct Seen {
        bool visible = false, fileBar = false;
        QString caption, source, dest;
        int totalMax = 0;
    } seen;
    // Reads the window's state on each change while the run is going on; the global frmDFCopy
    // exists only during a run.
    onChange = [&](int n) {
        ASSERT_NE(frmDFCopy, nullptr);
        seen.visible = frmDFCopy->isVisible();
        seen.fileBar = frmDFCopy->panFile->isVisibleTo(frmDFCopy);
        seen.caption = frmDFCopy->Caption();
        seen.source = frmDFCopy->panSource->Caption();
        seen.dest = frmDFCopy->panDest->Caption();
        seen.totalMax = frmDFCopy->dfgCopy->MaxValue();
        if (n == 2) {
            // Nein leaves the run as it was; Esc asks too while the button has
            // the focus.
            dialogs.answer(mrNo);
            frmDFCopy->Button1->click();
            EXPECT_FALSE(Cancelled);
            dialogs.answer(mrYes);
            frmDFCopy->Button1->setFocus();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // The Esc press goes straight to Button1, which has the focus, and brings the same
            // confirmation; Ja then cancels.
            QApplication::sendEvent(frmDFCopy->Button1, &esc);
        }
    };
    EXPECT_FALSE(run("C:\\DATEN\\*.*", "C:\\ZIEL\\TIEF\\TIEFER\\AM\\TIEFSTEN\\GANZ_UNTEN_IM_VERZEICHNISBAUM\\"));
    EXPECT_TRUE(Cancelled);
    EXPECT_EQ(frmDFCopy, nullptr);
    EXPECT_EQ(engine->Tag, 9999);
    EXPECT_EQ(events, QStringList({"start", "change", "change"}));
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.fileBar);
    EXPECT_EQ(seen.caption, "Kopiere Dateien...");
    // The bar's maximum is the sum of the sizes: 20000 + 20000 + 1 = 40001.
    EXPECT_EQ(seen.totalMax, 40001);
    EXPECT_EQ(seen.source, "C:\\DATEN\\b.db");
    // The long destination is shortened, keeping the drive and the file name around "..".
    EXPECT_TRUE(seen.dest.startsWith("C:\\..\\")) << seen.dest.toStdString();
    EXPECT_TRUE(seen.dest.endsWith("\\b.db")) << seen.dest.toStdString();
    const auto asked = dialogs.requests();
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& r : asked) {
        EXPECT_EQ(r.text, "Kopiervorgang abbrechen ?");
        EXPECT_EQ(r.caption, "Bestätigung");
        EXPECT_EQ(r.type, MsgDlgType::Confirmation);
        EXPECT_EQ(r.buttons, MsgDlgButtons(mbYes | mbNo));
    }

    // A run of one file hides the file bar; its own caption shows.
    engine->SetDialogCaption("Sichere...");
    onChange = [&](int) {
        seen.fileBar = frmDFCopy->panFile->isVisibleTo(frmDFCopy);
        seen.caption = frmDFCopy->Caption();
    };
    EXPECT_TRUE(run("C:\\DATEN\\A.DB", "C:\\ZIEL\\"));
    // With a single file the file bar is hidden, and the caption set with SetDialogCaption is
    // used.
    EXPECT_FALSE(seen.fileBar);
    EXPECT_EQ(seen.caption, "Sichere...");
    EXPECT_EQ(frmDFCopy, nullptr);
}

TEST_F(Copy, ErrorFreesTheWindowAndRepaintsTheBars)
{
    writeHost("c/Daten/a.db", "a");
    QDir().mkpath(host("c/Ziel"));
    engine->SetShowCopyDialog(true);
    dialogs.answer(mrIgnore);
    EXPECT_THROW(run("C:\\DATEN\\B.DB", "C:\\ZIEL\\"), EFOpenError);
    // The window is freed even when the run ends by throwing.
    EXPECT_EQ(frmDFCopy, nullptr);
}

TEST_F(Copy, TargetIsADirectoryInMaskRunsAndNamedByTheFileNameRuleInOneFileRuns)
{
    writeHost("c/Daten/a.txt", "neu a");
    writeHost("c/Daten/b.txt", "neu b");
    const char* ask = "Zielverzeichnis C:\\SICHER\\STAND%1\\ existiert nicht. Soll es erstellt werden ?";
    const struct {
        const char *source, *dest;
        bool exists;
        std::vector<std::pair<const char*, const char*>> files;  // below c/Sicher
        bool asked;
    } cases[] = {
        {"C:\\DATEN\\*.*", "C:\\Sicher\\Stand", false, {{"STAND/a.txt", "neu a"}, {"STAND/b.txt", "neu b"}}, true},
        {"C:\\DATEN\\*.*", "C:\\Sicher\\Stand.2024", false, {{"STAND.2024/a.txt", "neu a"}, {"STAND.2024/b.txt", "neu b"}}, true},
        {"C:\\DATEN\\*.*", "C:\\Sicher\\Stand", true, {{"Stand/a.txt", "neu a"}, {"Stand/b.txt", "neu b"}}, false},
        {"C:\\DATEN\\*.*", "C:\\Sicher\\Stand.2024", true, {{"Stand.2024/a.txt", "neu a"}, {"Stand.2024/b.txt", "neu b"}}, false},
        {"C:\\DATEN\\A.TXT", "C:\\Sicher\\Stand", false, {{"STAND/A.TXT", "neu a"}}, true},
        {"C:\\DATEN\\A.TXT", "C:\\Sicher\\Stand.2024", false, {{"STAND.2024", "neu a"}}, false},
        {"C:\\DATEN\\A.TXT", "C:\\Sicher\\Stand", true, {{"Stand/A.TXT", "neu a"}}, false},
        {"C:\\DATEN\\A.TXT", "C:\\Sicher\\Stand.2024", true, {{"Stand.2024/A.TXT", "neu a"}}, false},
    };
    for (const auto& c : cases) {
        const QString dest = QString::fromLatin1(c.dest);
        QDir(host("c/Sicher")).removeRecursively();
        writeHost("c/Sicher/a.txt", "Eltern");
        // mid(10) drops the ten characters of C:\Sicher\, leaving Stand or its dotted form.
        if (c.exists) QDir().mkpath(host("c/Sicher/" + dest.mid(10)));
        dialogs.clear();
        dialogs.answer(mrYes);
        EXPECT_TRUE(run(QString::fromLatin1(c.source), dest)) << c.source << " " << c.dest;
        // The question names the directory upper-cased, with its suffix when there is one.
        const QString suffix = dest.endsWith(".2024") ? QStringLiteral(".2024") : QString();
        // Mask runs always treat the target as a directory, created after a question when it is
        // missing; a one-file run treats a missing dotted name as the file name, without a
        // question.
        EXPECT_EQ(questions(), c.asked ? std::vector<QString>{QString::fromLatin1(ask).arg(suffix)} : std::vector<QString>())
            << c.source << " " << c.dest;
        // The a.txt in the parent directory must stay as it was in every case.
        EXPECT_EQ(readHost("c/Sicher/a.txt"), "Eltern") << c.source << " " << c.dest;
        for (const auto& [file, content] : c.files)
            EXPECT_EQ(readHost(QStringLiteral("c/Sicher/") + file), content) << c.source << " " << c.dest << " " << file;
    }
}

TEST_F(Copy, NamesThatDifferOnlyInCaseAreRefusedBeforeAnyFile)
{
    for (const char* name : {"twin.txt", "TWIN.TXT", "Twin.Txt", "anders.txt"}) writeHost(QStringLiteral("c/Daten/") + name, name);
    QDir().mkpath(host("c/Ziel"));
    try {
        run("C:\\DATEN\\*.*", "C:\\ZIEL\\");
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Die Dateien >C:\\DATEN\\TWIN.TXT< und >C:\\DATEN\\Twin.Txt< hätten im Ziel denselben Namen. "
                               "Nichts wurde kopiert.");
    }
    // The run is refused before any file, once start has been reported, and nothing is copied.
    EXPECT_EQ(events, QStringList({"start"}));
    EXPECT_TRUE(entries("c/Ziel").isEmpty());
    EXPECT_TRUE(questions().empty());

    // One of them alone, named in a one-file run, is copied.
    EXPECT_TRUE(run("C:\\DATEN\\twin.txt", "C:\\ZIEL\\"));
    // The upper-cased source name finds the file spelt TWIN.TXT on disk, as its content shows.
    EXPECT_EQ(readHost("c/Ziel/TWIN.TXT"), "TWIN.TXT");
}

TEST_F(Copy, NamesThatAWindowsPathCannotHoldAreRefusedBeforeAnyFile)
{
    // Beside a file named "a\\b.db" stands a directory "a" holding another b.db.
    writeHost("c/Daten/a/b.db", "FALSCHE-DATEI");
    writeHost("c/Daten/z.db", "z");
    QDir().mkpath(host("c/Ziel"));
    // Each name holds a character that a Windows path cannot carry, so the whole run must be
    // refused before any file.
    const char* names[] = {"a\\b.db", "x:y.db", "st*r.db", "fr?ge.db", "zit\"at.db", "<.db", "a>b.db", "p|pe.db", "tab\t.db", "\x01.db"};
    for (const char* name : names) {
        writeHost(QStringLiteral("c/Daten/") + QString::fromLatin1(name), "ICH-BIN-" + QByteArray(name));
        events.clear();
        try {
            run("C:\\DATEN\\*.*", "C:\\ZIEL\\");
            ADD_FAILURE() << "no error for " << name;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), "Die Datei >C:\\DATEN\\" + QString::fromLatin1(name) +
                                       "< hat einen Namen, den ein Windows-Pfad nicht aufnehmen kann. Nichts wurde kopiert.");
        }
        EXPECT_EQ(events, QStringList({"start"})) << name;
        EXPECT_TRUE(entries("c/Ziel").isEmpty()) << name;
        EXPECT_TRUE(questions().empty()) << name;
        // Each name is removed again before the next one is tried, so only one such name is there
        // at a time.
        QFile::remove(host(QStringLiteral("c/Daten/") + QString::fromLatin1(name)));
    }
    // Nor is such a name ever a path to another file.
    writeHost("c/Daten/x:y.db", "x:y");
    dialogs.answer(mrAbort);
    EXPECT_FALSE(run("C:\\DATEN\\X:Y.DB", "C:\\ZIEL\\"));
    // Such a file cannot be reached through a drive path at all: FileGetAttr gives -1 and hostPath
    // gives nothing.
    EXPECT_EQ(fs::FileGetAttr("C:\\DATEN\\x:y.db"), -1);
    EXPECT_FALSE(fs::hostPath("C:\\DATEN\\x:y.db"));
    EXPECT_TRUE(entries("c/Ziel").isEmpty());
}

TEST_F(Copy, TargetHeldByAnOpenTableIsNotReplacedAndCanStillBeBackedUp)
{
    writeHost("c/Sicher/bonzette.db", "Sicherung");
    writeHost("c/Daten/bonzette.db", "offene Tabelle");
    // A program holding the table open keeps a shared lock far beyond its end.
    const OfdLock table(host("c/Daten/bonzette.db"), F_RDLCK, 0x100000000LL, 1);
    try {
        run("C:\\SICHER\\*.*", "C:\\DATEN\\");
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "C:\\DATEN\\bonzette.db");
    }
    // Replacing a table that is held open throws EFCreateError and keeps it whole, with no other
    // file left beside it.
    EXPECT_EQ(readHost("c/Daten/bonzette.db"), "offene Tabelle");
    EXPECT_EQ(entries("c/Daten"), QStringList({"bonzette.db"}));

    // Copying out of the locked file still works, so a backup can be taken while the table is
    // open.
    EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\SICHER\\"));
    EXPECT_EQ(readHost("c/Sicher/bonzette.db"), "offene Tabelle");
}

TEST_F(Copy, TableFileReplacedWholeAndRefusedWhileBeingRead)
{
    auto table = [this](const QString& relative, int rows) {
        QDir().mkpath(QFileInfo(host(relative)).path());
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(host(relative)).constData(), &db), SQLITE_OK);
        const QByteArray sql = "CREATE TABLE bonzette(Nr INTEGER PRIMARY KEY, Name TEXT);"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                               QByteArray::number(rows) + ") INSERT INTO bonzette SELECT i, printf('Name %d', i) FROM n;";
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        return db;
    };
    auto count = [](sqlite3* db) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM bonzette", -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    sqlite3_close(table("c/Sicher/bonzette.db", 5000));
    sqlite3* target = table("c/Daten/bonzette.db", 10);

    // A reader in the middle of a transaction holds SQLite's own shared lock.
    ASSERT_EQ(sqlite3_exec(target, "BEGIN; SELECT count(*) FROM bonzette;", nullptr, nullptr, nullptr), SQLITE_OK);
    // While SQLite's shared lock is held, the replacement is refused, and the open connection
    // still sees its 10 rows.
    EXPECT_THROW(run("C:\\SICHER\\BONZETTE.DB", "C:\\DATEN\\"), EFCreateError);
    EXPECT_EQ(count(target), 10);
    ASSERT_EQ(sqlite3_exec(target, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(target);

    // Once the transaction has ended, the whole file is replaced: 5000 rows, an integrity check
    // that returns ok, and no extra file beside it.
    EXPECT_TRUE(run("C:\\SICHER\\BONZETTE.DB", "C:\\DATEN\\"));
    sqlite3* copied = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(host("c/Daten/bonzette.db")).constData(), &copied), SQLITE_OK);
    EXPECT_EQ(count(copied), 5000);
    char** result = nullptr;
    int rows = 0, columns = 0;
    ASSERT_EQ(sqlite3_get_table(copied, "PRAGMA integrity_check", &result, &rows, &columns, nullptr), SQLITE_OK);
    ASSERT_EQ(rows, 1);
    EXPECT_STREQ(result[1], "ok");
    sqlite3_free_table(result);
    sqlite3_close(copied);
    EXPECT_EQ(entries("c/Daten"), QStringList({"bonzette.db"}));
}

TEST_F(Copy, ReplacedTargetIsAlwaysANewFile)
{
    writeHost("c/Daten/a.db", bytes(3000, 1));
    qint64 free = 1 << 30;
    fs::setDiskFreeHook([&](int drive) -> std::optional<qint64> {
        if (drive == 3) return free;
        return std::nullopt;
    });
    // For both amounts of free space the target must end up with a new inode, so it is never
    // overwritten in place.
    for (qint64 room : {qint64(1) << 30, qint64(600)}) {
        writeHost("c/Ziel/a.db", bytes(2500, 9));
        const auto before = statOf("c/Ziel/a.db").st_ino;
        free = room;
        dialogs.clear();
        dialogs.answer(mrIgnore);  // too little for all files, but the growth fits
        EXPECT_TRUE(run("C:\\DATEN\\A.DB", "C:\\ZIEL\\")) << room;
        // With only 600 bytes free, the question for all files comes once, because 3000 does not
        // fit; the growth of 500 fits.
        EXPECT_EQ(questions().size(), room == 600 ? 1u : 0u) << room;
        EXPECT_EQ(readHost("c/Ziel/a.db"), bytes(3000, 1)) << room;
        EXPECT_NE(statOf("c/Ziel/a.db").st_ino, before) << room;
        EXPECT_EQ(entries("c/Ziel"), QStringList({"a.db"})) << room;
    }
}

TEST_F(Copy, FullOrNearlyFullDriveKeepsTheOldTargetWhole)
{
    if (!smallDrive()) GTEST_SKIP() << "no file system of its own to fill";
    // The old copy is 600 KiB and the new one 700 KiB on a 1 MiB drive, so only the growth of 100
    // KiB would fit beside the old one.
    const QByteArray old = bytes(600 * 1024, 9);
    writeHost("c/Daten/a.db", bytes(700 * 1024, 1));
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "room for the growth only");
        writeHost("klein/a.db", old);
        // The second case fills the drive entirely, so no question is asked and the write itself
        // fails.
        if (full) testing_support::fillUp(host("klein/voll"));
        const qint64 free = freeBytes("klein");
        dialogs.clear();
        events.clear();
        // Too little for all files, but the growth fits; a full drive is not checked.
        if (!full) dialogs.answer(mrIgnore);
        try {
            run("C:\\DATEN\\*.*", "K:\\");
            FAIL() << "no error";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "Fehler beim schreiben von K:\\a.db. Ziel-Datenträger voll ?");
        }
        EXPECT_EQ(questions().size(), full ? 0u : 1u);
        EXPECT_EQ(readHost("klein/a.db"), old);
        // No part of the new copy is left, under a name or without one.
        EXPECT_EQ(entries("klein"), full ? QStringList({"a.db", "voll"}) : QStringList({"a.db"}));
        // The free space is the same as before the run, so the partial copy left nothing behind,
        // not even as an unnamed file.
        EXPECT_EQ(freeBytes("klein"), free);
        EXPECT_EQ(events, QStringList({"start", "change"}));
    }
}

TEST_F(Copy, RunsHoldNothingOpenOnTheirDrivesOnceEnded)
{
    // A backup stick is unmounted right after the run, also after one that
    // ended in an error or as not copied.
    if (!smallDrive()) GTEST_SKIP() << "no file system of its own to unmount";
    writeHost("klein/Quelle/a.db", bytes(3000, 1));
    writeHost("klein/Quelle/b.db", bytes(5000, 2));
    writeHost("klein/Quelle/c.db", "in Arbeit");
    writeHost("klein/Ziel/b.db", "alt");
    {
        LockHolder writer(host("klein/Quelle/c.db"));
        // The first run ends in an error, the second copies, and the third is declined, each on
        // the mounted drive.
        EXPECT_THROW(run("K:\\QUELLE\\*.*", "K:\\ZIEL\\"), EFOpenError);
    }
    EXPECT_TRUE(run("K:\\QUELLE\\*.*", "K:\\ZIEL\\"));
    EXPECT_EQ(readHost("klein/Ziel/b.db"), bytes(5000, 2));
    dialogs.answer(mrNo);
    EXPECT_FALSE(run("K:\\QUELLE\\*.*", "K:\\NEU\\"));  // question 5 declined
    // The unmount succeeds only if none of the three runs left a file open on the drive.
    EXPECT_EQ(::umount2(smallDrive_.at.constData(), 0), 0) << std::strerror(errno);
    smallDrive_.at.clear();
}

TEST_F(Copy, OnlyItsOwnLeftoversGoAndUsersFilesOfAnyNameStayAndTravel)
{
    writeHost("c/Daten/a.db", "a");
    writeHost("c/Ziel/a.db", "alt");
    // A user's notes named like temporary files, in the target and in the source.
    const QString note = QStringLiteral(".~kopie-notizen12345.tmp"), draft = QStringLiteral(".~kopie-entwurf98765.tmp");
    writeHost("c/Ziel/" + note, "Notizen");
    writeHost("c/Daten/" + draft, "Entwurf");
    // Writers killed in the target and in the source, and one still writing.
    const QString inTarget = testing_support::leftoverOfKilledWriter("C:\\ZIEL\\A.DB", "halb");
    const QString inSource = testing_support::leftoverOfKilledWriter("C:\\DATEN\\A.DB", "halb");
    fs::FileReplacement live;
    ASSERT_TRUE(live.Open("C:\\ZIEL\\B.DB", fs::FileReplacement::Form::Named));

    EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\ZIEL\\"));
    const std::vector<Change> copied = {{1, "C:\\DATEN\\" + draft, "C:\\ZIEL\\" + draft},
                                        {2, "C:\\DATEN\\a.db", "C:\\ZIEL\\a.db"}};
    EXPECT_EQ(changes, copied);
    // Only a.db and the user's draft are copied: 1 + 7 bytes. The killed writer's leftover in the
    // source is neither copied nor removed.
    EXPECT_EQ(total.MaxValue(), 1 + 7);
    // The killed writer's leftover in the target goes, while the live replacement's temporary file
    // stays.
    EXPECT_FALSE(QFileInfo::exists(inTarget));
    EXPECT_TRUE(QFileInfo::exists(inSource));
    EXPECT_TRUE(QFileInfo::exists(live.TemporaryHostPath()));
    EXPECT_EQ(readHost("c/Ziel/" + note), "Notizen");
    EXPECT_EQ(readHost("c/Ziel/" + draft), "Entwurf");
    EXPECT_EQ(readHost("c/Ziel/a.db"), "a");
    QStringList left = {QFileInfo(live.TemporaryHostPath()).fileName(), draft, note, "a.db"};
    left.sort();
    EXPECT_EQ(entries("c/Ziel"), left);
}

TEST_F(Copy, ReplacedTargetKeepsItsPermissionsAndItsLink)
{
    writeHost("c/Daten/geheim.db", "neu geheim");
    writeHost("c/Daten/link.db", "neu verlinkt");
    writeHost("c/Daten/hart.db", "neu hart");
    writeHost("c/Daten/frisch.db", "neu");
    writeHost("c/Ziel/geheim.db", "alt");
    ::chmod(QFile::encodeName(host("c/Ziel/geheim.db")).constData(), 0600);
    writeHost("c/Echt/echt.db", "alt verlinkt");
    ASSERT_EQ(::symlink("../Echt/echt.db", QFile::encodeName(host("c/Ziel/link.db")).constData()), 0);
    writeHost("c/Anders/hart.db", "alt hart");
    ASSERT_EQ(::link(QFile::encodeName(host("c/Anders/hart.db")).constData(), QFile::encodeName(host("c/Ziel/hart.db")).constData()), 0);
    // Reads the umask by setting 0 and restoring the old value at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);

    EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\ZIEL\\"));
    EXPECT_EQ(readHost("c/Ziel/geheim.db"), "neu geheim");
    EXPECT_EQ(statOf("c/Ziel/geheim.db").st_mode & 07777, 0600u);
    // A new file gets 0666 less the umask; with umask 022 that is 0644.
    EXPECT_EQ(statOf("c/Ziel/frisch.db").st_mode & 07777, 0666u & ~mask);
    EXPECT_TRUE(S_ISLNK(statOf("c/Ziel/link.db").st_mode));
    // The link itself stays a link, and the file it points to gets the new content.
    EXPECT_EQ(readHost("c/Echt/echt.db"), "neu verlinkt");
    EXPECT_EQ(entries("c/Echt"), QStringList({"echt.db"}));
    // A hard link is replaced by a file of its own, as on Windows.
    EXPECT_EQ(readHost("c/Ziel/hart.db"), "neu hart");
    EXPECT_EQ(readHost("c/Anders/hart.db"), "alt hart");

    // The attributes of the source, where asked, over the permissions kept.
    readOnly("c/Daten/geheim.db");
    ::chmod(QFile::encodeName(host("c/Ziel/geheim.db")).constData(), 0640);
    engine->SetCopyAttrib(true);
    EXPECT_TRUE(run("C:\\DATEN\\GEHEIM.DB", "C:\\ZIEL\\"));
    // 0640 with the source's read-only attribute on top gives 0440: the write bits are cleared and
    // the rest is kept.
    EXPECT_EQ(statOf("c/Ziel/geheim.db").st_mode & 07777, 0440u);
}

TEST_F(Copy, LongestNamesFitTheirTemporaryFile)
{
    for (int length : {250, 255}) {
        // A name of 255 characters is the longest a common Linux file system takes; the temporary
        // file must still fit next to it.
        const QString name = QString(length - 3, QLatin1Char('n')) + QStringLiteral(".db");
        writeHost("c/Daten/" + name, "neu");
        writeHost("c/Ziel/" + name, "alt");
        EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\ZIEL\\")) << length;
        EXPECT_EQ(readHost("c/Ziel/" + name), "neu") << length;
        QFile::remove(host("c/Daten/" + name));
    }
}

TEST_F(Copy, MasksForNamesWithoutExtensionAndShortExtensions)
{
    for (const char* name : {"ohne", "x.d", "x.db", "x.dbx", "a.b.d"}) writeHost(QStringLiteral("c/Daten/") + name, name);
    // "*." matches only names without an extension; "*.d?" matches an extension of d plus at most
    // one more character, judged by the last dot, so a.b.d matches and x.dbx does not.
    const struct { const char* mask; QStringList copied; } cases[] = {
        {"*.", {"ohne"}},
        {"*.d?", {"a.b.d", "x.d", "x.db"}},
    };
    for (const auto& c : cases) {
        QDir(host("c/Ziel")).removeRecursively();
        QDir().mkpath(host("c/Ziel"));
        EXPECT_TRUE(run(QStringLiteral("C:\\DATEN\\") + c.mask, "C:\\ZIEL\\")) << c.mask;
        EXPECT_EQ(entries("c/Ziel"), c.copied) << c.mask;
    }
}

TEST_F(Copy, KilledCopyLeavesTheOldTargetAndNothingBesideIt)
{
    const QByteArray fresh = bytes(400 * 1024, 5);
    writeHost("c/Daten/gross.db", fresh);
    // On the disk, and on a drive that holds the new copy and not a byte more.
    std::vector<std::pair<QString, QString>> drives = {{"C:\\ZIEL\\", "c/Ziel"}};
    if (smallDrive()) drives.emplace_back("K:\\", "klein");
    for (const auto& [drive, dir] : drives) {
        SCOPED_TRACE(drive.toStdString());
        writeHost(dir + "/gross.db", "alte Sicherung");
        QStringList left = {"gross.db"};
        if (dir == "klein") {
            // Fills K: until exactly the new copy's size is free.
            writeHost("klein/voll", QByteArray(int(freeBytes("klein") - fresh.size()), 'f'));
            ASSERT_EQ(freeBytes("klein"), fresh.size());
            left << "voll";
        }
        const qint64 free = freeBytes(dir);
        // The target is given as a directory, so the copy is named gross.db inside it.
        killMidCopy("C:\\DATEN\\GROSS.DB", drive);
        EXPECT_EQ(readHost(dir + "/gross.db"), "alte Sicherung");
        // The old target is whole, nothing is left beside it, and on K: the free space is back to
        // what it was.
        EXPECT_EQ(entries(dir), left);
        if (dir == "klein") {
            EXPECT_EQ(freeBytes(dir), free);
        }

        // After a killed run a normal run still goes through, on K: with only the new copy's size
        // free.
        EXPECT_TRUE(run("C:\\DATEN\\GROSS.DB", drive));
        EXPECT_EQ(readHost(dir + "/gross.db"), fresh);
        EXPECT_EQ(entries(dir), left);
    }
}

TEST_F(Copy, CopiedFilesAreOnTheDiskWhenTheRunSaysSo)
{
    testing_support::OwnFileSystem disk;
    if (!imageDrive(disk)) GTEST_SKIP() << "no loop device to mount an image on";
    const auto pattern = testing_support::recognisable;
    writeHost("c/Daten/a.db", pattern(1));
    writeHost("c/Daten/b.db", pattern(2));
    writeHost("platte/a.db", "alt");
    // Flushes the drive first, so the image holds the old a.db before the run.
    ASSERT_TRUE(fs::FlushFileSystem("P:\\"));
    // A replaced file's data are on the disk before it takes the old one's place.
    bool firstOnDisk = false;
    onChange = [&](int n) {
        // Checked while the second file is announced: the first file's bytes from 4096 to 8191
        // must already be in the disk image.
        if (n == 2) firstOnDisk = disk.imageHolds(pattern(1).mid(4096, 4096));
    };
    EXPECT_TRUE(run("C:\\DATEN\\*.*", "P:\\"));
    EXPECT_TRUE(firstOnDisk);
    EXPECT_TRUE(disk.imageHolds(pattern(2).mid(4096, 4096)));
    // After the run the second file's data and its name are on the disk as well.
    EXPECT_TRUE(disk.imageHolds("b.db"));
}
