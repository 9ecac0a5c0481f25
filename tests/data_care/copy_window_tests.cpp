/*
 * Drives the backup window (TDatensicher) and the restore window (TDatenladen) through their
 * shared TCopyWindow members. Drive boxes and directory lists feed the source and target edits,
 * and Button1 starts a copy run through DFCopy1, whose OnChange handler updates the file line
 * (Panel1), the status (Panel2) and the gauges. Tests wrap OnChange to record what each file step
 * left on screen. Dialogs are answered through the Companion fixture's recorder, which can also
 * run a hook on each modal window. The current directory is process-wide state: list moves set it,
 * and tests reset it where a later window depends on it.
 */
#include "data_care/TDFCopyUNIT1.h"
#include "data_care/TDFCopyUNIT1L.h"
#include "data_care/UnitLaden.h"
#include "data_care/UnitSicher.h"
#include "platform/controls/dfgauge.h"
#include "platform/controls/filectrl.h"
#include "platform/controls/lmd.h"
#include "platform/controls/stdctrls.h"
#include "platform/fs/files.h"
#include "platform/help/help.h"
#include "platform/runtime/exceptions.h"
#include "tests/data_care/companion_fixture.h"
#include "tests/platform/fs/drive_fixture.h"
#include "tests/support/user_input.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace data_care;
using platform::DialogRequest;
using platform::TForm;
using testing_support::Companion;
using testing_support::userClick;

namespace {

// Full wildcard masks of the two default directories, as the source edit shows them after a list
// move.
const QString kDataMask = kDataDirectory + QStringLiteral("\\*.*");
const QString kBackupMask = kBackupDirectory + QStringLiteral("\\*.*");

// Maps an emulated drive path to its host path; an unmapped path gives an empty string rather than
// an error.
QString hostOf(const QString& windowsPath) { return platform::fs::hostPath(windowsPath).value_or(QString()); }

QStringList& fileLines()
{
    // One list shared by every test in the process; watchFileLines clears it, so it holds only the
    // lines of runs since the last watch.
    static QStringList lines;
    return lines;
}

// Wraps DFCopy1's OnChange so that it first calls the window's own handler and then records the
// file line it left, and optionally the status text. Because the old handler runs first, the
// recorded captions are those of the file just copied. The window is captured by reference, so it
// must outlive every later run.
void watchFileLines(TCopyWindow& w, QStringList* status = nullptr)
{
    fileLines().clear();
    auto handler = w.DFCopy1->OnChange;
    w.DFCopy1->OnChange = [&w, handler, status](QObject* s, int n, const QString& from, const QString& to) {
        handler(s, n, from, to);
        fileLines() << w.Panel1->Caption();
        if (status) *status << w.Panel2->Caption();
    };
}

// Counts the texts that contain part anywhere; a text that contains it twice still counts once.
int count(const std::vector<QString>& texts, const QString& part)
{
    return int(std::count_if(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); }));
}

}  // namespace

// Opening with both default directories: drive C in both boxes, the
// defaults in the lists and paths, and the target the current directory.
TEST(CopyWindows, OpenWithTheDefaultDirectories)
{
    Companion c;
    // One row per window kind: its factory, caption, start-button text, expected source and target
    // directories, and whether it asks before replacing a file.
    struct Case {
        std::function<TCopyWindow*()> make;
        QString caption, start, source, target;
        bool asks;
    };
    const std::vector<Case> cases{
        {[] { return new TDatensicher; }, QStringLiteral(" Datensicherung"), QStringLiteral("Datensicherung starten"),
         kDataDirectory, kBackupDirectory, false},
        {[] { return new TDatenladen; }, QStringLiteral(" Daten laden"), QStringLiteral("Daten laden starten"),
         kBackupDirectory, kDataDirectory, true},
    };
    for (const Case& k : cases) {
        // Owned per iteration, so only one window exists at a time.
        std::unique_ptr<TCopyWindow> w(k.make());
        SCOPED_TRACE(k.caption.toStdString());
        EXPECT_EQ(w->Caption(), k.caption);
        EXPECT_EQ(w->Client()->size(), QSize(564, 406));
        // Centred by its outer size, 572 x 433.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // With an available area of 1920 x 1040 at the origin, the window lands at (674, 303):
        // (1920 - 572) / 2 and (1040 - 433) / 2 with integer division.
        EXPECT_EQ(w->pos(), screen.topLeft() + QPoint((screen.width() - 572) / 2, (screen.height() - 433) / 2));
        EXPECT_EQ(w->Button1->text(), k.start);
        EXPECT_EQ(w->DriveComboBox1->Drive(), QChar(u'C'));
        EXPECT_EQ(w->DriveComboBox2->Drive(), QChar(u'C'));
        EXPECT_EQ(w->DirectoryListBox1->Directory(), k.source);
        EXPECT_EQ(w->Edit1->text(), k.source + QStringLiteral("\\*.*"));
        EXPECT_EQ(w->DirectoryListBox2->Directory(), k.target);
        EXPECT_EQ(w->Edit2->text(), k.target);
        EXPECT_EQ(w->Panel2->Caption(), kStatusNotCopied);
        EXPECT_EQ(w->Panel1->Caption(), QString());
        EXPECT_EQ(w->DFGauge1->Progress(), 0);
        // Only the restore asks before replacing; both windows overwrite, and neither shows a copy
        // dialog of its own.
        EXPECT_EQ(w->DFCopy1->OverWriteMsg(), k.asks);
        EXPECT_TRUE(w->DFCopy1->OverWrite());
        EXPECT_FALSE(w->DFCopy1->ShowCopyDialog());
        // The emulated current directory is the target, and the host process directory follows it,
        // compared canonically so that symbolic links do not matter.
        EXPECT_EQ(platform::fs::GetCurrentDir(), k.target);
        EXPECT_EQ(QDir::currentPath(), QDir(hostOf(k.target)).canonicalPath());
    }
    EXPECT_TRUE(c.dialogs.requests().empty());
}

TEST(CopyWindows, MissingBackupDirectoryShowsOneErrorAndKeepsTheStoredPaths)
{
    Companion c;
    // Without the backup directory, the backup's target and the restore's source cannot be
    // entered.
    ASSERT_TRUE(QDir(c.backupDir()).removeRecursively());
    {
        TDatensicher w;
        // The failed directory move raises exactly one error dialog, and construction still
        // finishes.
        EXPECT_EQ(c.dialogs.errors().size(), 1u);
        EXPECT_EQ(w.DirectoryListBox1->Directory(), kDataDirectory);
        EXPECT_EQ(w.Edit1->text(), kDataMask);
        EXPECT_EQ(w.DirectoryListBox2->Directory(), QStringLiteral("C:\\"));  // the working directory it was made in
        // The edit keeps the stored path even though its list stayed where it was.
        EXPECT_EQ(w.Edit2->text(), kBackupDirectory);
    }
    c.dialogs.clear();
    platform::fs::SetCurrentDir(QStringLiteral("C:\\"));
    {
        TDatenladen w;
        EXPECT_EQ(c.dialogs.errors().size(), 1u);
        // Both lists of the restore stay at the root, while both edits show the stored paths.
        EXPECT_EQ(w.DirectoryListBox1->Directory(), QStringLiteral("C:\\"));
        EXPECT_EQ(w.DirectoryListBox2->Directory(), QStringLiteral("C:\\"));
        EXPECT_EQ(w.Edit1->text(), kBackupMask);
        EXPECT_EQ(w.Edit2->text(), kDataDirectory);
        EXPECT_EQ(w.Panel2->Caption(), kStatusNotCopied);
    }
}

TEST(CopyWindows, ListsWriteThePathsAndTheCurrentDirectory)
{
    Companion c;
    // Creates a directory with a dot in its name and a subdirectory for the double-click step
    // below.
    ASSERT_TRUE(QDir(c.env.driveC()).mkpath(QStringLiteral("alt.v2/unter")));
    TDatensicher w;
    w.DirectoryListBox1->SetDirectory(QStringLiteral("C:\\"));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("C:\\*.*"));
    w.DirectoryListBox1->SetDirectory(QStringLiteral("C:\\alt.v2"));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("C:\\alt.v2\\*.*"));
    w.DirectoryListBox2->SetDirectory(kDataDirectory + QStringLiteral("\\"));
    EXPECT_EQ(w.Edit2->text(), kDataDirectory);
    w.DirectoryListBox2->SetDirectory(QStringLiteral("C:\\"));
    EXPECT_EQ(w.Edit2->text(), QStringLiteral("C:\\"));

    // A double click opens a subdirectory; the last list moved sets the
    // current directory.
    auto* list = w.DirectoryListBox1;
    const auto found = list->findItems(QStringLiteral("unter"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // Emitting itemActivated on the entry stands for the user's double click.
    emit list->itemActivated(found[0]);
    EXPECT_EQ(list->Directory(), QStringLiteral("C:\\alt.v2\\unter"));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("C:\\alt.v2\\unter\\*.*"));
    // The list moved last sets the emulated current directory to its new directory.
    EXPECT_EQ(platform::fs::GetCurrentDir(), QStringLiteral("C:\\alt.v2\\unter"));

    // A directory that does not exist leaves list and path as they were.
    EXPECT_THROW(list->SetDirectory(QStringLiteral("C:\\fehlt")), platform::EInOutError);
    EXPECT_EQ(list->Directory(), QStringLiteral("C:\\alt.v2\\unter"));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("C:\\alt.v2\\unter\\*.*"));
    // Typing a path moves no list.
    w.Edit1->setText(QStringLiteral("C:\\irgendwo\\*.txt"));
    EXPECT_EQ(list->Directory(), QStringLiteral("C:\\alt.v2\\unter"));
    EXPECT_TRUE(c.dialogs.requests().empty());
}

TEST(CopyWindows, CurrentDirectoryStaysAfterTheWindowHasClosed)
{
    Companion c;
    // The hook runs while the window opened from the start menu is modal; it moves the source list
    // and then closes the window.
    c.onModal([](TForm* f) {
        static_cast<TDatensicher*>(f)->DirectoryListBox1->SetDirectory(QStringLiteral("C:\\Programme"));
        f->Close();
    });
    // LMDButton1 of the start menu opens the backup window modally.
    c.form->LMDButton1->click();
    // After the window closes, the global form pointer is cleared again.
    EXPECT_EQ(Datensicher, nullptr);
    EXPECT_EQ(platform::fs::GetCurrentDir(), QStringLiteral("C:\\Programme"));
    // Both the emulated and the host current directory stay at the directory chosen inside the
    // closed window.
    EXPECT_EQ(QDir::currentPath(), QDir(c.host(QStringLiteral("Programme"))).canonicalPath());
}

TEST(CopyWindows, DriveBoxMovesItsListOrReportsAnUnreadableDrive)
{
    Companion c;
    QTemporaryDir d;
    // Drive D maps to an existing temporary directory and drive A to a path under it that does not
    // exist, so A cannot be read.
    platform::fs::DriveMap::instance().setRoot(QLatin1Char('D'), d.path());
    platform::fs::DriveMap::instance().setRoot(QLatin1Char('A'), d.path() + QStringLiteral("/keine_diskette"));
    TDatensicher w;
    auto choose = [](platform::TDriveComboBox* box, QChar letter) {
        // findData locates the entry whose item data is the drive letter; emitting activated with
        // that index acts as the user's choice.
        emit box->activated(box->findData(letter));
    };
    choose(w.DriveComboBox1, QLatin1Char('A'));
    EXPECT_EQ(c.dialogs.errors().size(), 1u);
    // The box itself shows A after the error, while the list and the source edit keep the data
    // directory.
    EXPECT_EQ(w.DriveComboBox1->Drive(), QChar(u'A'));
    EXPECT_EQ(w.DirectoryListBox1->Directory(), kDataDirectory);
    EXPECT_EQ(w.Edit1->text(), kDataMask);

    choose(w.DriveComboBox1, QLatin1Char('D'));
    EXPECT_EQ(w.DirectoryListBox1->Directory(), QStringLiteral("D:\\"));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("D:\\*.*"));
    choose(w.DriveComboBox2, QLatin1Char('D'));
    EXPECT_EQ(w.Edit2->text(), QStringLiteral("D:\\"));
    // Still one error: choosing D in either box raised none.
    EXPECT_EQ(c.dialogs.errors().size(), 1u);
    c.dialogs.clear();
    // Restores the drive map so that later tests see the usual drives.
    platform::fs::DriveMap::instance().reload();
}

// A backup copies every file of the data directory, not its subdirectories,
// replaces existing files without a question, and numbers the files anew
// in every run.
TEST(CopyWindows, BackupCopiesTheDataDirectory)
{
    Companion c;
    // extra.txt exists on both sides with different contents, to check replacement without a
    // question; the subdirectory and its file must not be copied.
    c.write(c.env.dataFile(QStringLiteral("extra.txt")), "neu");
    QDir(c.env.dataDir()).mkpath(QStringLiteral("unter"));
    c.write(c.env.dataDir() + QStringLiteral("/unter/tief.txt"), "tief");
    c.write(c.backupDir() + QStringLiteral("/extra.txt"), "alt");
    TDatensicher w;
    QStringList status;
    // Also records the status caption at each file, to check what it reads during the run.
    watchFileLines(w, &status);
    w.Button1->click();
    EXPECT_EQ(w.Panel2->Caption(), kStatusCopied);
    EXPECT_TRUE(c.dialogs.requests().empty());
    const QStringList names = QDir(c.env.dataDir()).entryList(QDir::Files);
    // One file line per file of the data directory, none for the subdirectory.
    ASSERT_EQ(fileLines().size(), names.size());
    for (const QString& name : names) EXPECT_EQ(c.read(c.backupDir() + '/' + name), c.read(c.env.dataFile(name))) << name.toStdString();
    EXPECT_EQ(c.read(c.backupDir() + QStringLiteral("/extra.txt")), QByteArray("neu"));
    EXPECT_FALSE(QFile::exists(c.backupDir() + QStringLiteral("/unter")));
    // The status showed kStatusRunning at every file and changes to kStatusCopied only after the
    // run.
    EXPECT_EQ(status, QStringList(names.size(), kStatusRunning));

    // Each file line is a number, a dash, the source path in capitals, an arrow and the target
    // path; the back-reference \2 demands the same file name on both sides.
    const QRegularExpression line(QStringLiteral(
        R"(^(\d+) - C:\\PROGRAMME\\MORWENKEL VANTORIK\\BONZETTE\\DATEN\\(\S+) -> C:\\PROGRAMME\\MORWENKEL VANTORIK\\BONZETTE\\ZIDAVAV\\\2$)"));
    for (int i = 0; i < fileLines().size(); ++i) {
        const auto m = line.match(fileLines()[i]);
        ASSERT_TRUE(m.hasMatch()) << fileLines()[i].toStdString();
        // Numbering starts at 1 and rises by one per file.
        EXPECT_EQ(m.captured(1).toInt(), i + 1);
    }
    EXPECT_EQ(w.Panel1->Caption(), fileLines().last());
    // The total gauge ends full.
    EXPECT_EQ(w.DFGauge1->Progress(), w.DFGauge1->MaxValue());

    w.Button1->click();
    // The second run adds as many lines again, and its first line restarts at 1.
    ASSERT_EQ(fileLines().size(), 2 * names.size());
    EXPECT_TRUE(fileLines()[names.size()].startsWith(QStringLiteral("1 - ")));
}

// Shown on the screen, a run paints the file line once for every file and
// nothing else with it, and a bar only when one of its boxes changes.
TEST(CopyWindows, ARunPaintsTheFileLineAloneAndTheBarsOnlyWhenABoxChanges)
{
    Companion c;
    // Sixty data files of 4096 bytes each, named with an umlaut and a two-digit number from 00 to
    // 59, on top of the files the fixture already placed.
    constexpr int kFiles = 60;
    for (int i = 0; i < kFiles; ++i)
        c.write(c.env.dataFile(QStringLiteral("Überweisung_%1.db").arg(i, 2, 10, QLatin1Char('0'))), QByteArray(4096, 'x'));
    // Counts every file of the data directory, the fixture's included, since the run copies them
    // all.
    const int files = int(QDir(c.env.dataDir()).entryList(QDir::Files).size());
    TDatensicher w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Flushes the paints caused by showing the window so that they are not counted.
    QApplication::processEvents();

    // Counts paint events per watched widget and lets each one through, so painting itself is
    // unchanged.
    struct PaintCounter : QObject {
        QHash<QObject*, int> paints;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) ++paints[watched];
            return false;
        }
    } counter;
    const QList<QWidget*> watched = {w.Panel1, w.Panel2, w.Panel3, w.DFGauge1, w.DFGauge2, w.Label1, w.GroupBox1, w.Client()};
    for (QWidget* widget : watched) widget->installEventFilter(&counter);
    int lineOnlyRepaints = 0;
    auto handler = w.DFCopy1->OnChange;
    // Compares the paint counts before and after the window's own handler; a file step counts as
    // line-only when its sole paint is one of Panel1.
    w.DFCopy1->OnChange = [&](QObject* s, int n, const QString& from, const QString& to) {
        const auto before = counter.paints;
        handler(s, n, from, to);
        auto painted = counter.paints;
        for (auto it = before.cbegin(); it != before.cend(); ++it) painted[it.key()] -= it.value();
        // Entries with no new paints are dropped, so the comparison with the single-entry hash is
        // exact.
        painted.removeIf([](auto it) { return it.value() == 0; });
        if (painted == QHash<QObject*, int>{{w.Panel1, 1}}) ++lineOnlyRepaints;
    };
    w.Button1->click();
    ASSERT_EQ(w.Panel2->Caption(), kStatusCopied);
    EXPECT_EQ(lineOnlyRepaints, files);
    // Panel1 is painted once per file and never besides.
    EXPECT_EQ(counter.paints.value(w.Panel1), files);
    // The file bar is full after every file as it was after the first; the
    // total bar lights 20 boxes one by one; each is painted at once at the end.
    EXPECT_LE(counter.paints.value(w.DFGauge2), 2);
    EXPECT_LE(counter.paints.value(w.DFGauge1), 21);
    // watched[2], [5], [6] and [7] are Panel3, Label1, GroupBox1 and the client area; none of them
    // may repaint during the run.
    for (QWidget* widget : {watched[2], watched[5], watched[6], watched[7]})
        EXPECT_EQ(counter.paints.value(widget), 0) << widget->metaObject()->className();
    // After the queued events have run, the status still reads copied.
    QApplication::processEvents();
    EXPECT_EQ(w.Panel2->Caption(), kStatusCopied);
}

TEST(CopyWindows, RestoreAsksBeforeReplacingAnExistingFile)
{
    Companion c;
    // bonzette.db already exists in the data directory and is asked about; neu.txt does not, and
    // it is copied without a question.
    c.write(c.backupDir() + QStringLiteral("/bonzette.db"), "gesichert");
    c.write(c.backupDir() + QStringLiteral("/neu.txt"), "neu");
    TDatenladen w;
    // The recorded dialogs answer the first question with No, which keeps the data table.
    c.dialogs.answer(platform::mrNo);  // keep bonzette.db
    w.Button1->click();
    const auto asked = c.dialogs.texts(DialogRequest::Kind::MessageDlg);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QStringLiteral("Datei C:\\PROGRAMME\\MORWENKEL VANTORIK\\BONZETTE\\DATEN\\bonzette.db schon "
                                       "vorhanden. Soll sie überschrieben werden ?"));
    // The data table is still the old one, not the backup's content.
    EXPECT_NE(c.read(c.env.dataFile(QStringLiteral("bonzette.db"))), QByteArray("gesichert"));
    EXPECT_EQ(c.read(c.env.dataFile(QStringLiteral("neu.txt"))), QByteArray("neu"));
    EXPECT_EQ(w.Panel2->Caption(), kStatusCopied);

    c.dialogs.clear();
    // All answers the first question and covers every later file of the run.
    c.dialogs.answer(platform::mrAll);
    w.Button1->click();
    EXPECT_EQ(c.dialogs.requests().size(), 1u);  // Alle: no further question
    EXPECT_EQ(c.read(c.env.dataFile(QStringLiteral("bonzette.db"))), QByteArray("gesichert"));
    EXPECT_EQ(c.read(c.env.dataFile(QStringLiteral("neu.txt"))), QByteArray("neu"));
}

TEST(CopyWindows, ReadOnlyTargetIsAskedForInBothWindows)
{
    // Runs once for the backup (restore false) and once for the restore.
    for (bool restore : {false, true}) {
        Companion c;
        c.write(c.env.dataFile(QStringLiteral("a.txt")), "daten");
        c.write(c.backupDir() + QStringLiteral("/a.txt"), "sicherung");
        // The file in the target directory, which is made read-only for its owner.
        const QString target = restore ? c.env.dataFile(QStringLiteral("a.txt")) : c.backupDir() + QStringLiteral("/a.txt");
        QFile::setPermissions(target, QFile::ReadOwner);
        std::unique_ptr<TCopyWindow> w(restore ? static_cast<TCopyWindow*>(new TDatenladen) : new TDatensicher);
        // Restricts the source to a.txt so that only this file is copied.
        w->Edit1->setText((restore ? kBackupDirectory : kDataDirectory) + QStringLiteral("\\a.txt"));
        c.dialogs.setDefaultAnswer(platform::mrYes);
        w->Button1->click();
        const auto asked = c.dialogs.texts(DialogRequest::Kind::MessageDlg);
        // Both windows ask about the read-only file once; only the restore, which asks before
        // replacing, also asks whether to overwrite. Answered Yes, the target gets the source's
        // content.
        EXPECT_EQ(count(asked, QStringLiteral("Schreibgeschützt")), 1) << restore;
        EXPECT_EQ(count(asked, QStringLiteral("schon vorhanden")), restore ? 1 : 0);
        EXPECT_EQ(c.read(target), QByteArray(restore ? "sicherung" : "daten"));
        EXPECT_EQ(w->Panel2->Caption(), kStatusCopied);
    }
}

TEST(CopyWindows, ErrorDuringARunKeepsTheRunningStatusUntilTheNextRun)
{
    Companion c;
    TDatensicher w;
    {
        // While the lock is held, copying Name.db raises one error naming the file, and the status
        // is left at running.
        testing_support::LockHolder writer(c.env.dataFile(QStringLiteral("Name.db")));
        w.Button1->click();
        ASSERT_EQ(c.dialogs.errors().size(), 1u);
        EXPECT_TRUE(c.dialogs.errors()[0].contains(QStringLiteral("NAME.DB"), Qt::CaseInsensitive));
        EXPECT_EQ(w.Panel2->Caption(), kStatusRunning);
    }
    c.dialogs.clear();
    // With the lock gone, the next run completes and clears the running status.
    w.Button1->click();
    EXPECT_EQ(w.Panel2->Caption(), kStatusCopied);
    EXPECT_TRUE(c.dialogs.requests().empty());
}

TEST(CopyWindows, RunsThatCopyNothingSayNotCopied)
{
    struct Case {
        const char* what;
        QString source, target;
        int answer;
    };
    // Each case makes a run copy nothing: an empty source, an empty target, a source equal to the
    // target, a mask with no match, or a missing target whose creation the user declines with No.
    const std::vector<Case> cases{
        {"empty source", QString(), kBackupDirectory, platform::mrOk},
        {"empty target", kDataMask, QString(), platform::mrOk},
        {"source is target", kDataMask, kDataMask, platform::mrOk},
        {"nothing matches", kDataDirectory + QStringLiteral("\\*.xyz"), kBackupDirectory, platform::mrOk},
        {"missing target not made", kDataMask, QStringLiteral("C:\\Neu"), platform::mrNo},
    };
    for (const Case& k : cases) {
        Companion c;
        TDatensicher w;
        // A first, complete run sets kStatusCopied, so the later kStatusNotCopied must come from
        // the second run.
        w.Button1->click();
        ASSERT_EQ(w.Panel2->Caption(), kStatusCopied) << k.what;
        w.Edit1->setText(k.source);
        w.Edit2->setText(k.target);
        // The default answer applies to every dialog of the second run; only the last case answers
        // No.
        c.dialogs.setDefaultAnswer(k.answer);
        w.Button1->click();
        EXPECT_EQ(w.Panel2->Caption(), kStatusNotCopied) << k.what;
        EXPECT_TRUE(c.dialogs.errors().empty()) << k.what;
        // C:\Neu is never created; in the last case this is because the answer was No.
        EXPECT_FALSE(QFile::exists(c.host(QStringLiteral("Neu")))) << k.what;
    }
}

// The start button stays enabled; a click between two files starts no run
// inside the run.
TEST(CopyWindows, StartClickDuringARunIsIgnored)
{
    Companion c;
    c.write(c.backupDir() + QStringLiteral("/bonzette.db"), "gesichert");
    c.write(c.backupDir() + QStringLiteral("/zwei.txt"), "zwei");
    TDatenladen w;
    watchFileLines(w);
    // Every dialog of the run clicks the start button again from inside the question and then
    // answers Yes; setDialogAnswerer returns the answerer it replaced.
    auto recorder = platform::setDialogAnswerer([&w](const DialogRequest&) {
        w.Button1->click();
        return int(platform::mrYes);
    });
    w.Button1->click();
    // Puts the fixture's answerer back.
    platform::setDialogAnswerer(recorder);
    // A nested run would have started a second numbering at 1; only one line starts with 1.
    EXPECT_EQ(fileLines().filter(QRegularExpression(QStringLiteral("^1 - "))).size(), 1);
    // Exactly the two backup files were copied, once each.
    EXPECT_EQ(fileLines().size(), 2);
    EXPECT_EQ(w.Panel2->Caption(), kStatusCopied);
}

TEST(CopyWindows, HelpWindowsAndHelpKey)
{
    Companion c;
    QStringList texts;
    // Index 0 is the backup's help window and index 1 the restore's, whose objectName is
    // AboutLaden.
    bool readOnly[2] = {false, false};
    c.onModal([&](TForm* f) {
        auto* h = static_cast<THelpTextWindow*>(f);
        texts << h->Caption() + QLatin1Char('|') + h->RichEdit1->toPlainText();
        readOnly[f->objectName() == QLatin1String("AboutLaden")] = h->RichEdit1->isReadOnly();
        // Edits the text before closing, so that the third opening shows whether the edit
        // survived.
        h->RichEdit1->setPlainText(QStringLiteral("geändert"));
        h->BitBtn1->click();
    });
    TDatensicher backup;
    backup.LMDButton1->click();
    TDatenladen restore;
    restore.LMDButton1->click();
    restore.LMDButton1->click();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Hilfe zu Daten sichern|") + THelpTextWindow::joined(TAboutZidavav::Text()));
    EXPECT_EQ(texts[1], QStringLiteral("Hilfe zu Daten laden|") + THelpTextWindow::joined(TAboutLaden::Text()));
    // The restore's help, opened a second time, shows its first text, not the edit.
    EXPECT_EQ(texts[2], texts[1]);
    EXPECT_TRUE(readOnly[0]);
    EXPECT_FALSE(readOnly[1]);
    // The backup's help text has 14 lines and the restore's has 13.
    EXPECT_EQ(TAboutZidavav::Text().size(), 14);
    EXPECT_EQ(TAboutLaden::Text().size(), 13);
    // Both global help-window pointers are cleared after closing.
    EXPECT_EQ(AboutZidavav, nullptr);
    EXPECT_EQ(AboutLaden, nullptr);

    restore.show();
    // F1 on the start button of a shown restore window opens a help window about loading data.
    QTest::keyClick(restore.Button1, Qt::Key_F1);
    QWidget* help = platform::help::helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->windowTitle().contains(QStringLiteral("Daten laden")));
    // Hidden so that it does not stay open for later tests.
    help->hide();
}

TEST(CopyWindows, SchliessenEndsTheModalRun)
{
    Companion c;
    // LMDButton2 inside the modal run closes the window with the cancel result.
    c.onModal([](TForm* f) { static_cast<TDatensicher*>(f)->LMDButton2->click(); });
    TDatensicher w;
    EXPECT_EQ(w.ShowModal(), platform::mrCancel);
    EXPECT_FALSE(w.isVisible());
}

// Closing during a run ("Schließen" or the close box) waits for the run: the
// window stays up with its bars moving and holds the start menu off until the
// run has returned, then it closes without a question. The close is queued
// before the run starts; the run handles it before its first file.
TEST(CopyWindows, ClosingDuringARunWaitsForTheRun)
{
    // The two ways of closing under test: the Schließen button and a plain close request.
    const std::vector<std::pair<const char*, std::function<void(TCopyWindow*)>>> closings{
        {"Schliessen", [](TCopyWindow* w) { w->LMDButton2->click(); }},
        {"close box", [](TCopyWindow* w) { w->close(); }},
    };
    for (const auto& [how, closeIt] : closings) {
        SCOPED_TRACE(how);
        Companion c;
        for (int i = 0; i < 3; ++i)
            c.write(c.env.dataFile(QStringLiteral("klein%1.txt").arg(i)), QByteArray(100 + i, char('a' + i)));
        c.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.form.get()));
        // Counts of opened copy windows and of file steps, filled in by the hooks below.
        int windows = 0, files = 0;
        bool heldThroughout = true, closedAfterTheRun = false;
        QList<int> progress;
        QString statusAtTheEnd;
        c.onModal([&](TForm* f) {
            if (++windows > 1) {  // a second window must never open during the run
                f->Close();
                return;
            }
            auto* w = static_cast<TCopyWindow*>(f);
            auto handler = w->DFCopy1->OnChange;
            w->DFCopy1->OnChange = [&, w, handler](QObject* s, int n, const QString& from, const QString& to) {
                handler(s, n, from, to);
                ++files;
                progress << w->DFGauge1->Progress();
                // At every file, the copy window is visible and is still the active modal window.
                heldThroughout = heldThroughout && w->isVisible() && QApplication::activeModalWidget() == w;
                // A user-style click on the start menu's button, which must not open a second
                // window while the run goes on.
                userClick(c.form->LMDButton1);  // refused by the start menu
            };
            // Because it is queued, the close is handled only once the event loop runs, which the
            // run does before its first file.
            QMetaObject::invokeMethod(w, [w, closeIt = closeIt] { closeIt(w); }, Qt::QueuedConnection);
            w->Button1->click();
            // Button1 has returned from the run, so the window must be hidden by now.
            closedAfterTheRun = !w->isVisible();
            statusAtTheEnd = w->Panel2->Caption();
        });
        c.form->LMDButton1->click();
        EXPECT_EQ(windows, 1);
        const QStringList names = QDir(c.env.dataDir()).entryList(QDir::Files);
        // Every data file was copied despite the pending close.
        EXPECT_EQ(files, names.size());
        EXPECT_TRUE(heldThroughout);
        // The file gauge rises strictly from one file step to the next.
        for (int i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
        EXPECT_TRUE(closedAfterTheRun);
        EXPECT_EQ(statusAtTheEnd, kStatusCopied);
        EXPECT_TRUE(c.dialogs.requests().empty());
        for (const QString& name : names)
            EXPECT_EQ(c.read(c.backupDir() + '/' + name), c.read(c.env.dataFile(name))) << name.toStdString();
        // Without a run the same click opens the window.
        userClick(c.form->LMDButton1);
        // After the run, the same click opens a second window, which the hook closes at once.
        EXPECT_EQ(windows, 2);
    }
}

// The yellow drive box (the backup's target, the restore's source) is one
// flat colour, RGB 255, 255, 128, as is the white one; no shaded face.
TEST(CopyWindows, DriveBoxesAreFlat)
{
    Companion c;
    TDatensicher backup;
    TDatenladen restore;
    const struct {
        // Each case names a drive box and the single colour its face must show.
        platform::TDriveComboBox* box;
        QColor color;
    } cases[] = {{backup.DriveComboBox2, QColor(255, 255, 128)},
                 {restore.DriveComboBox1, QColor(255, 255, 128)},
                 {restore.DriveComboBox2, QColor(Qt::white)}};
    for (const auto& k : cases) {
        const QImage img = k.box->grab().toImage();
        const int x = img.width() / 2;  // right of the drive's name, left of the button
        // Leaves a four-pixel margin at the top and bottom for the frame; every pixel of the
        // middle column in between must match.
        for (int y = 4; y < img.height() - 4; ++y)
            EXPECT_EQ(img.pixelColor(x, y), k.color) << y;
    }
}
