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
#include <QTimer>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace data_care;
using namespace platform;
using testing_support::DialogRecorder;
using testing_support::LockHolder;

namespace {

struct Change {
    int files;
    QString source, dest;
    bool operator==(const Change&) const = default;
};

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
            if (++asked_ > 200) throw std::runtime_error("endless questions");
            return recorder(r);
        });
        engine = std::make_unique<TDFCopy>();
        engine->WriteBufferSize(8192);
        engine->SetOverWrite(true);
        engine->SetOverWriteMsg(false);
        engine->WriteCopyProgressGauge(&total);
        engine->WriteFileProgressGauge(&file);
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
    std::vector<QString> questions() const { return dialogs.texts(DialogRequest::Kind::MessageDlg); }
    // Names in a host directory, hidden ones included.
    QStringList entries(const QString& relative) const
    {
        return QDir(host(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Name);
    }
    void readOnly(const QString& relative) { ::chmod(QFile::encodeName(host(relative)).constData(), 0444); }

    DialogRecorder dialogs;
    int asked_ = 0;
    TDFGauge total, file;
    std::unique_ptr<TDFCopy> engine;
    QStringList events;
    std::vector<Change> changes;
    std::function<void(int)> onChange;
};

}  // namespace

TEST(CopyEngine, PropertiesAndTheirWriters)
{
    TDFCopy e;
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

    const std::pair<int, int> sizes[] = {{100, 1024}, {20000, 16384}, {4096, 4096}, {1023, 1024}, {1024, 1024}, {16384, 16384}, {16385, 16384}, {0, 1024}};
    for (auto [in, out] : sizes) {
        e.WriteBufferSize(std::uint16_t(in));
        EXPECT_EQ(e.BufferSize(), out) << in;
    }

    e.WriteSource("c:\\daten\\Müll\\*.*");
    EXPECT_EQ(e.Source(), "C:\\DATEN\\MüLL\\*.*");
    const std::pair<const char*, const char*> dests[] = {
        {"", ""}, {"c:\\a", "C:\\A\\"}, {"C:\\A\\", "C:\\A\\"}, {"c:\\a.b", "C:\\A.B"}, {"c:", "C:\\"},
    };
    for (auto [in, out] : dests) {
        e.WriteDest(QString::fromLatin1(in));
        EXPECT_EQ(e.Dest(), QString::fromLatin1(out)) << in;
    }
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
    e.WriteCopyProgressGauge(a);
    e.WriteFileProgressGauge(a);
    EXPECT_EQ(a->Progress(), 0);
    auto* b = new TDFGauge;
    delete a;
    EXPECT_EQ(e.CopyProgressGauge(), nullptr);
    EXPECT_EQ(e.FileProgressGauge(), nullptr);
    e.WriteFileProgressGauge(b);
    e.ForgetRemovedGauge(&e);
    EXPECT_EQ(e.FileProgressGauge(), b);
    delete b;
    EXPECT_EQ(e.FileProgressGauge(), nullptr);
}

TEST(Gauge, HoldsItsProgressWithinItsRange)
{
    TDFGauge g;
    EXPECT_EQ(g.MaxValue(), 100);
    g.SetMaxValue(-5);
    g.SetMaxValue(0);
    EXPECT_EQ(g.MaxValue(), 100);
    g.SetMaxValue(1000);
    g.SetProgress(2000);
    EXPECT_EQ(g.Progress(), 1000);
    g.SetProgress(-1);
    EXPECT_EQ(g.Progress(), 0);
    g.AddProgress(250);
    g.AddProgress(-1);
    EXPECT_EQ(g.Progress(), 249);
    g.AddProgress(1LL << 40);
    EXPECT_EQ(g.Progress(), 1000);
    EXPECT_EQ(g.LitBoxes(), 20);
    g.SetMaxValue(500);
    EXPECT_EQ(g.Progress(), 500);
    g.SetProgress(249);
    EXPECT_EQ(g.LitBoxes(), 9);
}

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
    EXPECT_EQ(total.MaxValue(), 20000 + 8192 + 10);
    EXPECT_EQ(total.Progress(), total.MaxValue());
    EXPECT_EQ(file.MaxValue(), 8192);
    EXPECT_EQ(file.Progress(), 8192);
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
        EXPECT_FALSE(run(QString::fromLatin1(c.source), QString::fromLatin1(c.dest))) << c.source << " " << c.dest;
        EXPECT_EQ(events, QStringList({"start", "end"})) << c.source;
    }
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(QFileInfo::exists(host("c/ZIEL")));
}

TEST_F(Copy, DriveThatCannotBeQueriedIsAskedForUntilAbbrechen)
{
    writeHost("c/Daten/a.db", "a");
    dialogs.answer(mrRetry);
    dialogs.answer(mrCancel);  // closed by its title bar: ask again
    dialogs.answer(mrAbort);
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
    fs::setDiskFreeHook([&](int drive) -> std::optional<qint64> {
        if (drive == 4) return free;
        return std::nullopt;
    });

    dialogs.answer(mrRetry);
    dialogs.answer(mrAbort);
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
    EXPECT_EQ(dialogs.requests()[1].buttons, MsgDlgButtons(mbAbort | mbRetry));
    EXPECT_EQ(events, QStringList({"start", "end"}));

    // A replaced target needs only what it grows by.
    writeHost("d/Ziel/a.db", bytes(2500, 9));
    dialogs.clear();
    dialogs.answer(mrIgnore);
    free = 600;
    EXPECT_TRUE(run("C:\\DATEN\\A.DB", "D:\\ZIEL\\"));
    EXPECT_EQ(questions().size(), 1u);
    EXPECT_EQ(readHost("d/Ziel/a.db"), bytes(3000, 1));

    // A drive that reports no free bytes is not checked.
    dialogs.clear();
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
    EXPECT_EQ(box.flags, 0x2010u);
    EXPECT_EQ(events, QStringList({"start", "end"}));
}

TEST_F(Copy, DriveRootIsNeverOfferedForCreation)
{
    writeHost("c/Daten/a.db", "a");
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
    EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\SICHER\\"));
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(readHost("c/Sicher/a.db"), "alt");
    EXPECT_EQ(readHost("c/Sicher/b.db"), bytes(3000, 2));
    EXPECT_EQ(changes.size(), 2u);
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
    EXPECT_EQ(questions(), std::vector<QString>({"Datei C:\\SICHER\\B.DB schon vorhanden. Soll sie überschrieben werden ?",
                                                 "Datei C:\\SICHER\\B.DB Schreibgeschützt. Soll sie überschrieben werden ?"}));
}

TEST_F(Copy, ReadOnlyThatCannotBeClearedIsAskedAboutAgain)
{
    // Even root may not change the kernel's own files.
    mapDrives({{'C', QStringLiteral("c")}, {'P', QStringLiteral("/proc/self")}});
    writeHost("c/Daten/status", "neu");
    const QString question = "Datei P:\\STATUS Schreibgeschützt. Soll sie überschrieben werden ?";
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
    EXPECT_EQ(dialogs.requests()[0].buttons, MsgDlgButtons(mbAbort | mbRetry | mbIgnore));
    EXPECT_EQ(events, QStringList({"start", "end"}));

    // Wiederholen looks again and finds the file.
    dialogs.clear();
    dialogs.answer(mrRetry);
    dialogs.answer(mrRetry);
    int asked = 0;
    auto recorder = setDialogAnswerer({});
    setDialogAnswerer([&](const DialogRequest& r) {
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
    EXPECT_FALSE(run("C:\\DATEN", "C:\\ZIEL\\X.DB"));
    EXPECT_EQ(questions(), std::vector<QString>({"Datei >C:\\DATEN< nicht gefunden"}));

    // A mask match that disappears before its turn.
    writeHost("c/Daten/b.db", "b");
    dialogs.clear();
    dialogs.answer(mrAbort);
    onChange = [&](int n) {
        if (n == 1) QFile::remove(host("c/Daten/b.db"));
    };
    events.clear();
    EXPECT_FALSE(run("C:\\DATEN\\*.DB", "C:\\ZIEL\\"));
    EXPECT_EQ(questions(), std::vector<QString>({"Datei >C:\\DATEN\\b.db< nicht gefunden"}));
    EXPECT_EQ(events, QStringList({"start", "change", "end"}));
}

TEST_F(Copy, FailedReadIsAnErrorAndNeverTheEndOfTheFile)
{
    QDir().mkpath(host("c/Daten/Ordner"));
    writeHost("c/Ziel/ORDNER", "alt");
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

TEST_F(Copy, FullDriveLeavesTheTargetAsItWas)
{
    writeHost("c/Daten/a.db", bytes(200000, 1));
    writeHost("c/Ziel/A.DB", "alte Sicherung");
    // A file-size limit stands in for a full drive: writes past it fail.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit tiny = old;
    tiny.rlim_cur = 65536;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    QString message;
    try {
        run("C:\\DATEN\\A.DB", "C:\\ZIEL\\");
    } catch (const EWriteError& e) {
        message = e.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "Fehler beim schreiben von C:\\ZIEL\\A.DB. Ziel-Datenträger voll ?");
    EXPECT_EQ(readHost("c/Ziel/A.DB"), "alte Sicherung");
    EXPECT_EQ(entries("c/Ziel"), QStringList({"A.DB"}));
    EXPECT_EQ(events, QStringList({"start", "change"}));
}

TEST_F(Copy, TargetNamesAFileOrADirectory)
{
    writeHost("c/Daten/a.db", "a");
    writeHost("c/Daten/b.db", "b");
    QDir().mkpath(host("c/Ziel"));
    EXPECT_TRUE(run("C:\\DATEN\\A.DB", "C:\\ZIEL\\KOPIE.DB"));
    EXPECT_EQ(readHost("c/Ziel/KOPIE.DB"), "a");

    // An existing directory with a dot in its name is still a directory.
    QDir().mkpath(host("c/Sich.er"));
    EXPECT_TRUE(run("C:\\DATEN\\A.DB", "C:\\SICH.ER"));
    EXPECT_TRUE(run("C:\\DATEN\\*.*", "C:\\SICH.ER"));
    EXPECT_EQ(entries("c/Sich.er"), QStringList({"A.DB", "b.db"}));  // a.db is A.DB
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
    EXPECT_NE(QFileInfo(host("c/Ziel/A.DB")).lastModified(), when);
    EXPECT_EQ(fs::FileGetAttr("C:\\ZIEL\\A.DB"), fs::faArchive);

    engine->SetCopyDate(true);
    engine->SetCopyAttrib(true);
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
    onChange = [](int) { Cancelled = true; };
    EXPECT_FALSE(run("C:\\DATEN\\*.*", "C:\\ZIEL\\"));
    EXPECT_EQ(engine->Tag, 9999);
    EXPECT_EQ(events, QStringList({"start", "change"}));
    EXPECT_EQ(readHost("c/Ziel/a.db"), "alt");  // the stopped copy never replaced it
    EXPECT_EQ(entries("c/Ziel"), QStringList({"a.db"}));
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
    onChange = [&](int n) {
        ASSERT_NE(frmDFCopy, nullptr);
        seen.visible = frmDFCopy->isVisible();
        seen.fileBar = frmDFCopy->panFile->isVisibleTo(frmDFCopy);
        seen.caption = frmDFCopy->Caption();
        seen.source = frmDFCopy->panSource->text();
        seen.dest = frmDFCopy->panDest->text();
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
    EXPECT_EQ(seen.totalMax, 40001);
    EXPECT_EQ(seen.source, "C:\\DATEN\\b.db");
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
    EXPECT_EQ(frmDFCopy, nullptr);
}
