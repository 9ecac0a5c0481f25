/*
 * Drives the start menu and its job windows through a Companion fixture, which records the object
 * name of each modal run in modalRuns and hands every modal window to the callback set with
 * onModal, so each test decides how a window ends. The tests check the designed layout, that each
 * job window runs modally and is freed with its global pointer reset to null, the help contexts,
 * and how the program behaves when a second copy of the built program is started as a process.
 * They also check the version texts stored in a section of the program file. The global pointers
 * Datensicher, OKBottomDlg and Datenladen are shared state that several tests expect to be null
 * again after a run.
 */
#include "data_care/TDFCopyUNIT1.h"
#include "data_care/TDFCopyUNIT1L.h"
#include "data_care/Unit28.h"
#include "data_care/main.h"
#include "platform/controls/filectrl.h"
#include "platform/controls/lmd.h"
#include "platform/controls/lmdlabel.h"
#include "platform/help/help.h"
#include "platform/instance/oneinstance.h"
#include "tests/data_care/companion_fixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/program_runs.h"
#include "tests/support/user_input.h"

#include <cstring>
#include <elf.h>

using namespace data_care;
using platform::DialogRequest;
using platform::TForm;
using testing_support::Companion;
using testing_support::helpCloseButton;
using testing_support::userClick;

namespace {

// Gives the help window's title only while that window is shown and an empty string otherwise, so
// a test can tell which help context opened from the title text alone.
QString helpTitle()
{
    QWidget* w = platform::help::helpWindow();
    return w && w->isVisible() ? w->windowTitle() : QString();
}

// Hides the help window if one exists, so no help window from one test is still shown in the next;
// with no window it does nothing.
void closeHelp()
{
    if (QWidget* w = platform::help::helpWindow()) w->hide();
}

}  // namespace

TEST(StartMenu, WindowAndButtonsAsDesigned)
{
    Companion c;
    TForm1& f = *c.form;
    EXPECT_EQ(f.Caption(), QStringLiteral("Bonzette sichern"));
    // The client area is compared rather than the frame, so the frame the window system adds does
    // not change the result.
    EXPECT_EQ(f.Client()->size(), QSize(536, 348));
    EXPECT_EQ(f.pos(), QPoint(166, 131));
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(TForm::helpContextOf(&f), 100);
    EXPECT_EQ(platform::Application().MainForm(), &f);

    // Each pair holds a button and its expected caption; all five buttons must also share one
    // size, 137 by 25.
    const std::vector<std::pair<platform::TLMDButton*, QString>> buttons{
        {f.LMDButton1, QStringLiteral("Daten sichern")}, {f.LMDButton2, QStringLiteral("Daten laden")},
        {f.LMDButton3, QStringLiteral("Daten reparieren")}, {f.LMDButton5, QStringLiteral("Schließen")},
        {f.LMDButton6, QStringLiteral(" Hilfe")}};
    for (const auto& [b, caption] : buttons) {
        EXPECT_EQ(b->Caption(), caption);
        EXPECT_EQ(b->size(), QSize(137, 25)) << caption.toStdString();
    }
    EXPECT_EQ(f.LMDLabel1->text(), QStringLiteral("Achtung !"));
    EXPECT_EQ(f.LMDLabel2->text(), QStringLiteral("Das Programm Bonzette muß geschlossen sein."));

    // Tab order: sichern, laden, reparieren, Schließen, Hilfe.
    QStringList order;
    // Walks the focus chain from the first button and collects five names, skipping widgets
    // without tab focus; the do-while always steps at least once, so the starting button is not
    // listed twice.
    QWidget* w = f.LMDButton1;
    for (int i = 0; i < 5; ++i) {
        order << w->objectName();
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(order, (QStringList{"LMDButton1", "LMDButton2", "LMDButton3", "LMDButton5", "LMDButton6"}));
}

TEST(StartMenu, EachJobRunsItsWindowModallyAndFreesIt)
{
    Companion c;
    // Closes every modal window at once, which counts as not confirming; the identity checks make
    // sure the global pointer is the window that is actually running.
    c.onModal([](TForm* f) {
        EXPECT_TRUE(f->isModal());
        EXPECT_EQ(f->parentWidget(), nullptr);
        if (f->objectName() == QLatin1String("Datensicher")) {
            EXPECT_EQ(Datensicher, f);
        }
        if (f->objectName() == QLatin1String("OKBottomDlg")) {
            EXPECT_EQ(OKBottomDlg, f);
        }
        f->Close();
    });
    c.form->LMDButton1->click();
    c.form->LMDButton2->click();
    c.form->LMDButton3->click();
    // Button 2 records only the confirmation, because closing it does not confirm and so the
    // restore window never runs; button 3's window runs under the name MainForm.
    EXPECT_EQ(c.modalRuns, (QStringList{"Datensicher", "OKBottomDlg", "MainForm"}));
    EXPECT_EQ(Datensicher, nullptr);
    EXPECT_EQ(OKBottomDlg, nullptr);
    EXPECT_EQ(Datenladen, nullptr);
    // After its run, no job window is left behind as a child of the menu.
    EXPECT_TRUE(c.form->findChildren<TForm*>().isEmpty());
    EXPECT_TRUE(c.dialogs.requests().empty());
}

TEST(StartMenu, AJobWindowThatCannotBeCreatedShowsTheErrorAndRunsNothing)
{
    Companion c(false);  // no alias: the check-and-repair window cannot load
    c.onModal([](TForm* f) { f->Close(); });
    c.form->LMDButton3->click();
    EXPECT_TRUE(c.modalRuns.isEmpty());
    // Exactly one error dialog must come up, and no modal window may run before it.
    ASSERT_EQ(c.dialogs.errors().size(), 1u);
    EXPECT_EQ(c.dialogs.requests()[0].caption, QStringLiteral("Bonzette_Zidavav"));
    c.form->LMDButton1->click();  // the menu stays usable
    EXPECT_EQ(c.modalRuns, QStringList{"Datensicher"});
}

TEST(StartMenu, HelpOpensContext100AndClosingEndsTheProgram)
{
    Companion c;
    c.form->LMDButton6->click();
    EXPECT_TRUE(helpTitle().contains(QStringLiteral("Daten sichern")));
    closeHelp();
    EXPECT_TRUE(c.dialogs.requests().empty());

    // The form is shown first, so that isVisible being false afterwards proves the button hid it.
    c.form->show();
    c.form->LMDButton5->click();
    EXPECT_TRUE(platform::Application().Terminated());
    EXPECT_FALSE(c.form->isVisible());
}

TEST(StartMenu, CloseBoxEndsTheProgramLikeSchliessen)
{
    Companion c;
    c.form->show();
    // Closing through the window's close box must end the program in the same way as the Schließen
    // button.
    c.form->close();
    EXPECT_TRUE(platform::Application().Terminated());
}

TEST(RestoreConfirmation, LayoutAndQuestion)
{
    Companion c;
    TOKBottomDlg d;
    EXPECT_EQ(d.Caption(), QStringLiteral("Daten laden"));
    EXPECT_EQ(d.Client()->size(), QSize(313, 144));
    // Centred by its outer size: the client area in its frame.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // 321 by 171 is the outer size this test expects for a 313 by 144 client area. With a screen
    // 1920 pixels wide, x becomes left + (1920 - 321) / 2 = left + 799.
    EXPECT_EQ(d.pos(), screen.topLeft() + QPoint((screen.width() - 321) / 2, (screen.height() - 171) / 2));
    EXPECT_EQ(TForm::helpContextOf(&d), 101);
    EXPECT_EQ(d.LMDLabel1->text(), QStringLiteral("Wollen Sie wirklich\nDaten laden ?"));
    EXPECT_EQ(d.OKBtn->text(), QStringLiteral("OK"));
    EXPECT_EQ(d.CancelBtn->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(d.LMDButton1->Caption(), QStringLiteral("Hilfe"));
    EXPECT_EQ(d.Bevel1->size(), QSize(297, 73));
}

// "OK" and Enter open the restore window over the confirmation, which
// disappears on its own once the restore window is closed.
TEST(RestoreConfirmation, OkOrEnterRunsTheRestoreWindowOverIt)
{
    // Runs the whole case twice, first clicking OK and then pressing Return, each time with a
    // fresh Companion.
    for (bool byKey : {false, true}) {
        Companion c;
        bool confirmationOpenBehind = false;
        c.onModal([&](TForm* f) {
            // The confirmation is the first modal run: the callback accepts it and returns,
            // leaving it open while the restore window runs nested inside it.
            if (f->objectName() == QLatin1String("OKBottomDlg")) {
                auto* d = static_cast<TOKBottomDlg*>(f);
                if (byKey) QTest::keyClick(d, Qt::Key_Return);
                else d->OKBtn->click();
                return;
            }
            // Checked inside the nested run, while the restore window is the active modal widget
            // and the confirmation is still visible behind it.
            confirmationOpenBehind = OKBottomDlg && OKBottomDlg->isVisible() &&
                                     QApplication::activeModalWidget() == f;
            EXPECT_EQ(Datenladen, f);
            f->Close();
        });
        c.form->LMDButton2->click();
        EXPECT_EQ(c.modalRuns, (QStringList{"OKBottomDlg", "Datenladen"})) << byKey;
        EXPECT_TRUE(confirmationOpenBehind);
        EXPECT_EQ(OKBottomDlg, nullptr);
        EXPECT_EQ(Datenladen, nullptr);
    }
}

TEST(RestoreConfirmation, CancelEscAndCloseBoxCopyNothing)
{
    // Three ways of ending the confirmation; each one must give mrCancel and must not start a
    // restore.
    const std::vector<std::function<void(TOKBottomDlg*)>> endings{
        [](TOKBottomDlg* d) { d->CancelBtn->click(); },
        [](TOKBottomDlg* d) { QTest::keyClick(d, Qt::Key_Escape); },
        [](TOKBottomDlg* d) { d->close(); },
    };
    for (const auto& end : endings) {
        Companion c;
        // Puts a file into the backup directory; if a restore ran, a copy of it would show up in
        // the data directory.
        const QString backupFile = c.backupDir() + QStringLiteral("/x.txt");
        c.write(backupFile, "backup");
        int result = -1;
        c.onModal([&](TForm* f) { end(static_cast<TOKBottomDlg*>(f)); });
        // Creates the confirmation through the global pointer and frees it again as the menu
        // would, so that the test can read ShowModal's result directly.
        OKBottomDlg = new TOKBottomDlg;
        result = OKBottomDlg->ShowModal();
        delete OKBottomDlg;
        OKBottomDlg = nullptr;
        EXPECT_EQ(result, platform::mrCancel);
        EXPECT_EQ(c.modalRuns, QStringList{"OKBottomDlg"});
        EXPECT_FALSE(QFile::exists(c.env.dataFile(QStringLiteral("x.txt"))));
    }
}

TEST(RestoreConfirmation, HelpOpensContext101AndLeavesItOpen)
{
    Companion c;
    bool stillOpen = false;
    QString title;
    c.onModal([&](TForm* f) {
        // Asks for help from inside the modal run and records the title and the visibility before
        // closing, because both have to be seen while the confirmation still runs.
        static_cast<TOKBottomDlg*>(f)->LMDButton1->click();
        title = helpTitle();
        stillOpen = f->isVisible();
        f->Close();
    });
    c.form->LMDButton2->click();
    // The help window is closed only after the modal run has ended, so it survived the end of the
    // confirmation.
    closeHelp();
    EXPECT_TRUE(title.contains(QStringLiteral("Daten laden")));
    EXPECT_TRUE(stillOpen);
}

TEST(StartMenu, ReopenedBackupWindowShowsTheDefaultsAgain)
{
    Companion c;
    QStringList paths;
    c.onModal([&](TForm* f) {
        auto* w = static_cast<TDatensicher*>(f);
        // Records both fields, then changes the directory and the target and clicks the window's
        // second button, which ends the run here; the second opening must show the first opening's
        // values again.
        paths << w->Edit1->text() + QLatin1Char('|') + w->Edit2->text();
        w->DirectoryListBox1->SetDirectory(QStringLiteral("C:\\"));
        w->Edit2->setText(QStringLiteral("C:\\anders"));
        w->LMDButton2->click();
    });
    c.form->LMDButton1->click();
    c.form->LMDButton1->click();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[1], paths[0]);
    EXPECT_EQ(paths[0], QStringLiteral("C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten\\*.*|"
                                       "C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Zidavav"));
}

// --- One running copy ------------------------------------------------------

namespace {

// Path of the built program, expected in the same directory as the test binary.
QString programPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Bonzette_Zidavav"); }

// Runs a second copy of the program and handles this copy's messages until it
// has ended; false when it did not end in time.
bool runSecondCopy(int& exitCode)
{
    // The child takes this process's environment, so it sees the same settings as the running
    // first copy.
    QProcess second;
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.start(programPath(), {});
    if (!second.waitForStarted(5000)) return false;
    QElapsedTimer t;
    t.start();
    // Keeps handling this process's events while it waits, because the second copy's messages are
    // handled by this copy's event loop; blocking in waitForFinished alone would never let them
    // through. The wait is limited to 15 seconds.
    while (second.state() != QProcess::NotRunning && t.elapsed() < 15000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        second.waitForFinished(50);
    }
    // A second copy still running after the limit is killed, and the caller gets false.
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished(5000);
        return false;
    }
    // A further twenty rounds of events, so that what the second copy's messages set off has taken
    // effect before the test looks at it.
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    exitCode = second.exitCode();
    return true;
}

}  // namespace

TEST(SingleInstance, SecondStartRestoresTheMinimisedFirstAndEnds)
{
    Companion c;  // this process is the first copy: it holds the title
    // Minimised first, so that the later isMinimized check shows that the second start brought
    // this window back.
    c.form->showMinimized();
    QApplication::processEvents();
    int rc = -1;
    ASSERT_TRUE(runSecondCopy(rc));
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(c.form->isMinimized());
    EXPECT_TRUE(c.dialogs.requests().empty());
}

TEST(SingleInstance, SecondStartDuringARestoreLeavesTheModalWindowOpen)
{
    Companion c;
    c.form->show();
    bool ended = false;
    int rc = -1;
    bool stillOpen = false;
    c.onModal([&](TForm* f) {
        if (f->objectName() == QLatin1String("OKBottomDlg")) {
            static_cast<TOKBottomDlg*>(f)->OKBtn->click();
            return;
        }
        // Starts the second copy while the restore window is running; that window must still be
        // the one shown once the second copy has ended.
        ended = runSecondCopy(rc);
        stillOpen = f->isVisible() && Datenladen == f;
        f->Close();
    });
    c.form->LMDButton2->click();
    EXPECT_TRUE(ended);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(stillOpen);
}

TEST(SingleInstance, TheReceiptProgramsTitleIsAnotherKey)
{
    Companion c;
    // Asking under a different title finds no other copy, so only the exact title counts as the
    // key.
    EXPECT_FALSE(platform::TabfOneInstance::anotherCopyRuns(QStringLiteral("Bonzette"), false));
    EXPECT_FALSE(c.form->abfOneInstance1->FoundOther());
}

TEST(SingleInstance, StartAfterTheFirstCopyHasEndedRunsNormally)
{
    testing_support::TestEnvironment env;
    // The shared helpers start the built program under the given title and check the start after a
    // crash, two simultaneous starts and other users' files.
    testing_support::expectRestartAfterCrashRuns(programPath(), QStringLiteral("Bonzette_Zidavav"));
}

TEST(SingleInstance, OfTwoCopiesStartedTogetherAfterACrashExactlyOneRuns)
{
    testing_support::TestEnvironment env;
    testing_support::expectOneOfTwoStartedTogetherRuns(programPath(), QStringLiteral("Bonzette_Zidavav"));
}

TEST(SingleInstance, AnotherUsersFilesInSharedPlacesNeverStopTheStart)
{
    testing_support::TestEnvironment env;
    testing_support::expectStartsBesideAnotherUsersFiles(programPath(), QStringLiteral("Bonzette_Zidavav"));
}

// The second start brings up the window that holds the input: the modal
// window, not the start menu disabled below it.
TEST(SingleInstance, SecondStartActivatesTheModalWindow)
{
    Companion c;
    c.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.form.get()));
    QWidget* modal = nullptr;
    QWidget* activeAfter = nullptr;
    bool ended = false;
    int rc = -1;
    c.onModal([&](TForm* f) {
        modal = f;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        c.form->activateWindow();  // the user went to the start menu's window
        QTest::qWait(50);
        ended = runSecondCopy(rc);
        // Recorded right after the second copy has ended, before the modal window is closed.
        activeAfter = QApplication::activeWindow();
        f->Close();
    });
    c.form->LMDButton1->click();
    EXPECT_TRUE(ended);
    EXPECT_EQ(rc, 0);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(activeAfter, modal);
}

// --- Help over modal windows ---------------------------------------------

// A help window opened while a modal window runs takes the user's input at
// once, opens beside or over that window, belongs to the start menu, and
// stays open after the modal window has ended.
TEST(HelpWindow, UsableWhileAModalWindowRunsAndAfterIt)
{
    // One case for each window: its object name, how to open it from the menu, and how to ask for
    // help inside it.
    struct Case {
        const char* window;
        std::function<void(TForm1&)> open;
        std::function<void(TForm*)> help;
    };
    // The two copy windows are asked for help by pressing F1 on their Button1.
    auto f1 = [](TForm* f) { QTest::keyClick(static_cast<TCopyWindow*>(f)->Button1, Qt::Key_F1); };
    const std::vector<Case> cases{
        {"OKBottomDlg", [](TForm1& m) { m.LMDButton2->click(); },
         [](TForm* f) { static_cast<TOKBottomDlg*>(f)->LMDButton1->click(); }},
        {"Datensicher", [](TForm1& m) { m.LMDButton1->click(); }, f1},
        {"Datenladen", [](TForm1& m) { m.LMDButton2->click(); }, f1},
    };
    for (const Case& k : cases) {
        // Each window is tried twice: once with the help closed while the window still runs, and
        // once with the help left open until after the run has ended.
        for (bool closeWhileModal : {true, false}) {
            SCOPED_TRACE(std::string(k.window) + (closeWhileModal ? " closed while it runs" : " left open"));
            Companion c;
            c.form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(c.form.get()));
            bool shown = false, beside = false, owned = false, closed = false, modalStays = false;
            c.onModal([&](TForm* f) {
                // In the restore cases the confirmation comes first; OK moves on to the restore
                // window.
                if (f->objectName() != QLatin1String(k.window)) {
                    static_cast<TOKBottomDlg*>(f)->OKBtn->click();  // on to the restore window
                    return;
                }
                EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
                k.help(f);
                // The help window deletes itself when it closes.
                QPointer<QWidget> h = platform::help::helpWindow();
                // If no help window came up, the modal window is closed at once, so the run ends
                // and ASSERT_TRUE(shown) reports the failure.
                shown = h && h->isVisible() && QTest::qWaitForWindowExposed(h);
                if (!shown) {
                    f->Close();
                    return;
                }
                const QRect from = f->frameGeometry(), at = h->frameGeometry();
                // Beside means the same top edge, and either touching on the right or the left or
                // overlapping. With the modal frame's right edge at x 499, a help window starting
                // at x 500 counts.
                beside = at.top() == from.top() && (at.left() == from.right() + 1 || at.right() + 1 == from.left() ||
                                                    at.intersects(from));
                // The help window must have the start menu as its parent, not the modal window.
                owned = h->parentWidget() == c.form.get();
                if (closeWhileModal) {
                    ASSERT_NE(helpCloseButton(), nullptr);
                    userClick(helpCloseButton());
                    // A null pointer means the help window has deleted itself; a hidden one counts
                    // as closed too.
                    closed = !h || !h->isVisible();
                    modalStays = f->isVisible();
                }
                f->Close();
            });
            k.open(*c.form);
            ASSERT_TRUE(shown);
            EXPECT_TRUE(beside);
            EXPECT_TRUE(owned);
            if (closeWhileModal) {
                EXPECT_TRUE(closed);
                EXPECT_TRUE(modalStays);
            } else {
                // The modal window has ended; the help window is still there
                // and still takes input.
                QApplication::processEvents();
                QPushButton* close = helpCloseButton();
                ASSERT_NE(close, nullptr);
                userClick(close);
                // After the user's click no close button is left, so the help window really went
                // away.
                EXPECT_EQ(helpCloseButton(), nullptr);
            }
            closeHelp();
        }
    }
}

// --- The program file ----------------------------------------------------

namespace {

// The texts of a section of an ELF program file, split at their NULs.
QStringList sectionTexts(const QString& program, const char* name)
{
    // Reads the whole file and copies the 64-bit ELF header out of it; an unreadable file or one
    // shorter than that header gives an empty list.
    QFile f(program);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray file = f.readAll();
    if (file.size() < qsizetype(sizeof(Elf64_Ehdr))) return {};
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.constData(), sizeof eh);
    // Reads section header i at e_shoff + i * e_shentsize; a header that would reach past the end
    // of the file comes back zeroed.
    auto header = [&](int i) {
        Elf64_Shdr sh{};
        const qsizetype at = qsizetype(eh.e_shoff) + qsizetype(i) * eh.e_shentsize;
        if (at + qsizetype(sizeof sh) <= file.size()) std::memcpy(&sh, file.constData() + at, sizeof sh);
        return sh;
    };
    // e_shstrndx points to the section that holds every section's name; a section's sh_name is an
    // offset into it.
    const Elf64_Shdr names = header(eh.e_shstrndx);
    for (int i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = header(i);
        if (qstrcmp(file.constData() + names.sh_offset + sh.sh_name, name) != 0) continue;
        QStringList texts;
        // Splits the section's bytes at NULs and drops empty pieces, so padding and runs of NULs
        // add no entries; each piece is read as Latin-1.
        for (const QByteArray& t : file.mid(qsizetype(sh.sh_offset), qsizetype(sh.sh_size)).split('\0'))
            if (!t.isEmpty()) texts << QString::fromLatin1(t);
        return texts;
    }
    return {};
}

}  // namespace

TEST(Program, VersionInformationOfTheProgramFile)
{
    // The section must hold exactly these texts, in this order, one key=value per entry.
    EXPECT_EQ(sectionTexts(programPath(), ".bonzette_version"),
              (QStringList{"Translation=040704E4", "FILEVERSION=1,0,0,1", "PRODUCTVERSION=1,0,0,1",
                           "FileDescription=Programm zum Datensichern", "FileVersion=1.0.0.1", "InternalName=",
                           "LegalTrademarks=", "ProductName=Bonzette_Zidavav", "ProductVersion=1.0.0.0",
                           "OriginalFilename=Bonzette_Zidavav.exe", "Comments=Zusatzprogramm zu Bonzette"}));
}

// --- Looks ---------------------------------------------------------------

// The focused button of the start menu carries the focus mark, a dotted
// frame in its caption's colour; the others do not.
TEST(StartMenu, FocusedButtonShowsTheFocusMark)
{
    Companion c;
    c.form->show();
    c.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.form.get()));
    // Counts white pixels along row 3 of the button's image, from x 3 to the width minus 3; on a
    // button 137 wide that is 131 pixels, and more than 20 white ones count as the mark.
    auto markPixels = [](QWidget* b) {
        const QImage img = b->grab().toImage();
        int white = 0;
        for (int x = 3; x < img.width() - 3; ++x)
            if (img.pixelColor(x, 3) == QColor(Qt::white)) ++white;
        return white;
    };
    for (platform::TLMDButton* b : {c.form->LMDButton1, c.form->LMDButton3, c.form->LMDButton5}) {
        b->setFocus();
        ASSERT_TRUE(b->hasFocus());
        EXPECT_GT(markPixels(b), 20) << b->objectName().toStdString();
        // The help button, which never has the focus here, must show no white pixels on that row.
        EXPECT_EQ(markPixels(c.form->LMDButton6), 0);
    }
}
