/*
 * Tests for the receipt-book main window, its about box and the single-instance start, each run
 * against a fresh TestEnvironment of data files. Most tests build a TForm1 through the Window
 * helper, drive it by calling its click handlers or sending keys and mouse events, and then check
 * field texts, table state and the dialogs the DialogRecorder caught. The single-instance tests
 * start the built program as a separate process beside the test process, which holds the title.
 * The last test damages the receipts table on disk, rebuilds it with the table utility and then
 * opens the window on it.
 */
#include "platform/db/collation.h"
#include "platform/db/tablefile.h"
#include "platform/help/help.h"
#include "platform/instance/oneinstance.h"
#include "platform/runtime/exceptions.h"
#include "platform/runtime/formatsettings.h"
#include "platform/db/sqlite.h"
#include "platform/tableutil/tableutil.h"
#include "platform/ui/application.h"
#include "receipt_book/Unit1.h"
#include "receipt_book/Unit7.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/test_env.h"
#include "tests/receipt_book/window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <QEnterEvent>
#include <gtest/gtest.h>

#include "tests/support/program_runs.h"
#include <sqlite3.h>

using namespace receipt_book;
using testing_support::DialogRecorder;
using testing_support::TestEnvironment;
using testing_support::addReceipts;

namespace {

// Builds one main window on a reset application so that each test starts from the same global
// state, and records every dialog the window asks for.
struct Window {
    DialogRecorder dialogs;
    std::unique_ptr<TForm1> form;
    Window()
    {
        // The application is reset and titled before the form is built, so the form is created
        // with the title already set.
        platform::Application().Reset();
        platform::Application().SetTitle(QStringLiteral("Bonzette"));
        form = std::make_unique<TForm1>();
    }
    ~Window()
    {
        // The form is destroyed first, then the single-instance hold is released and the
        // application reset, so the next test can claim the title again.
        form.reset();
        platform::TabfOneInstance::release();
        platform::Application().Reset();
    }
};

// Builds a TForm1 and returns the platform exception's message if construction throws, or "opened"
// if it finishes, so that open failures can be compared as plain strings.
QString openError()
{
    platform::Application().Reset();
    try {
        TForm1 f;
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return QStringLiteral("opened");
}

}  // namespace

TEST(MainWindow, EmptyTablesOpenWithEmptyFields)
{
    TestEnvironment env;
    Window w;
    EXPECT_TRUE(w.form->Table1->IsEmpty());
    EXPECT_EQ(w.form->PDJDataEdit10->text(), QString());
    EXPECT_EQ(w.form->PDJDataEdit4->text(), QString());  // no firm record
    EXPECT_EQ(w.form->DBGridEh1->RowTexts(0), QStringList());
    EXPECT_FALSE(w.form->Panel3->isVisibleTo(w.form.get()));
    EXPECT_FALSE(w.form->Panel4->isVisibleTo(w.form.get()));
    EXPECT_TRUE(w.dialogs.requests().empty());
    EXPECT_EQ(w.form->Client()->size(), QSize(726, 525));
}

TEST(MainWindow, OpensOnLastReceiptOfNameOrder)
{
    TestEnvironment env;
    // Rows are inserted in id order, but the form starts on the last receipt in name order:
    // Zander, then Meier one step back, then Adler at the start.
    addReceipts(env, {QStringLiteral("1, 'Zander', NULL, NULL, NULL"), QStringLiteral("2, 'Adler', NULL, NULL, NULL"),
                      QStringLiteral("3, 'Meier', NULL, NULL, NULL")});
    Window w;
    EXPECT_EQ(w.form->PDJDataEdit10->text(), QStringLiteral("1"));
    EXPECT_EQ(w.form->PDJDataEdit8->text(), QStringLiteral("Zander"));
    w.form->PDJDataNavigator1->Click(platform::nbPrior);
    EXPECT_EQ(w.form->PDJDataEdit8->text(), QStringLiteral("Meier"));
    w.form->PDJDataNavigator1->Click(platform::nbFirst);
    EXPECT_EQ(w.form->PDJDataEdit8->text(), QStringLiteral("Adler"));
}

TEST(MainWindow, AmountsAndDatesInTheirFormats)
{
    TestEnvironment env;
    // The net amount has many decimals; the edit shows it with a comma and two decimals, and the
    // date 2003-12-31 is shown as day.month with a two-digit year.
    addReceipts(env, {QStringLiteral("1, 'A', 84.0336134453782, '2003-12-31', 100.0")});
    Window w;
    EXPECT_EQ(w.form->PDJDataEdit3->text(), QStringLiteral("84,03"));
    EXPECT_EQ(w.form->PDJDataEditDate1->Text(), QStringLiteral("31.12.03"));
    EXPECT_EQ(w.form->DBGridEh1->RowTexts(0).value(4), QStringLiteral("100,00"));
    EXPECT_EQ(w.form->DBGridEh1->RowTexts(0).value(5), QStringLiteral("31.12.03"));
    w.form->EncartaButton2Click();  // edit: still two decimals, stored value unrounded
    EXPECT_EQ(w.form->PDJDataEdit3->text(), QStringLiteral("84,03"));
    // Editing keeps the displayed text at two decimals, while the field's value keeps every digit.
    EXPECT_DOUBLE_EQ(w.form->Table1Netto->AsFloat(), 84.0336134453782);
}

TEST(MainWindow, TwoDigitYearTypedLiesInCurrentCentury)
{
    TestEnvironment env;
    addReceipts(env, {QStringLiteral("1, 'A', NULL, NULL, NULL")});
    Window w;
    w.form->show();
    QApplication::setActiveWindow(w.form.get());
    platform::TPDJDataEdit* date = w.form->PDJDataEditDate1->Edit();
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, QStringLiteral("05.06.07"));
    EXPECT_EQ(w.form->Table1->State(), platform::db::dsEdit);
    w.form->PDJDataEdit5->setFocus();  // leaving writes the text into the field
    QApplication::processEvents();
    // A two-digit year is placed in the current century; in 2024, for example, 2024 / 100 * 100 +
    // 7 gives 2007, so 05.06.07 becomes 5 June 2007.
    EXPECT_EQ(w.form->Table1Datum->AsDate(), QDate(QDate::currentDate().year() / 100 * 100 + 7, 6, 5));
}

TEST(MainWindow, TablesThatCannotOpenEndCreation)
{
    {
        // With false, the environment gives no alias for the data, so opening fails with an
        // unknown-alias message.
        TestEnvironment env(false);
        EXPECT_EQ(openError(), QStringLiteral("Unbekannter Alias: Zv-Bonzette"));
    }
    {
        TestEnvironment env;
        QFile::remove(env.dataFile(QStringLiteral("Name.db")));
        EXPECT_TRUE(openError().startsWith(QStringLiteral("Tabelle nicht gefunden: ")));
    }
    {
        TestEnvironment env;
        sqlite3* db = nullptr;
        sqlite3_open(env.dataFile(QStringLiteral("bonzette.db")).toUtf8(), &db);
        // Dropping the name index makes opening fail on that index, even though the table itself
        // is still there.
        sqlite3_exec(db, "DROP INDEX Name_ind", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        EXPECT_EQ(openError(), QStringLiteral("Index nicht gefunden: Name_ind"));
    }
    {
        TestEnvironment env;
        sqlite3* db = nullptr;
        sqlite3_open(env.dataFile(QStringLiteral("bonzette.db")).toUtf8(), &db);
        platform::db::registerGerman(db);
        sqlite3_exec(db, "ALTER TABLE bonzette DROP COLUMN Zweck", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        EXPECT_EQ(openError(), QStringLiteral("Table1: Feld 'Zweck' nicht gefunden"));
    }
    {
        TestEnvironment env;
        // Removing this file still lets the window open.
        QFile::remove(env.dataFile(QStringLiteral("Mwst.DB")));  // no effect
        EXPECT_EQ(openError(), QStringLiteral("opened"));
    }
}

TEST(MainWindow, HelpFromButtonMenuAndF1)
{
    TestEnvironment env;
    Window w;
    // The help file is copied next to the data, and the working directory is switched there so
    // that the bare file name given to SetHelpFile resolves.
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Zv-Bonzette.hlp"),
                env.root() + QStringLiteral("/Zv-Bonzette.hlp"));
    const QString old = QDir::currentPath();
    QDir::setCurrent(env.root());
    platform::Application().SetHelpFile(QStringLiteral("Zv-Bonzette.hlp"));
    w.form->show();
    w.form->PDJEdit3->setFocus();
    QTest::keyClick(w.form->PDJEdit3, Qt::Key_F1);
    ASSERT_TRUE(platform::help::helpWindow());
    EXPECT_TRUE(platform::help::helpWindow()->windowTitle().startsWith(QStringLiteral("Bonzette")));
    platform::help::helpWindow()->close();
    QDir::setCurrent(old);
    // Without the file the help system says so; the program goes on.
    platform::Application().SetHelpFile(QStringLiteral("Fehlt.hlp"));
    w.form->EncartaButton10Click();
    w.form->Hilfeanzeigen1Click();
    // With a help file that is missing, the button and the menu item each produce one help
    // message, and neither ends the program.
    EXPECT_EQ(w.dialogs.texts(platform::DialogRequest::Kind::HelpMessage).size(), 2u);
    platform::Application().SetHelpFile(QStringLiteral("Zv-Bonzette.hlp"));
}

TEST(MainWindow, InfoShowsAFreshBoxEachTime)
{
    TestEnvironment env;
    Window w;
    int shown = 0;
    // The hook takes the place of the modal loop: it checks the box and closes it with its button,
    // so Info1Click returns without user input.
    auto old = platform::TForm::setModalHook([&](platform::TForm* f) {
        ++shown;
        EXPECT_EQ(f, AboutBox5);
        EXPECT_EQ(f->Caption(), QStringLiteral("Info"));
        EXPECT_EQ(f->Client()->size(), QSize(390, 292));
        AboutBox5->EncartaButton1->Click();
    });
    w.form->Info1Click();
    // After closing, the global box pointer is null again, so the second click has to build and
    // show a new box.
    EXPECT_EQ(AboutBox5, nullptr);
    w.form->Info1Click();
    EXPECT_EQ(shown, 2);
    platform::TForm::setModalHook(old);
}

TEST(AboutBox, TheLinksAreUnderlinedOnlyWhileTheMouseIsOverThem)
{
    TAboutBox5 box(nullptr);
    box.show();
    for (platform::TLinkLabel* link : {static_cast<platform::TLinkLabel*>(box.BFC_EmailLabel1),
                                       static_cast<platform::TLinkLabel*>(box.BFC_HttpLabel1)}) {
        SCOPED_TRACE(link->text().toStdString());
        const QSize size = link->size();
        EXPECT_FALSE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        // A synthetic enter event at a point inside the label turns the underline on; the leave
        // event turns it off again, and the label's size must stay the same both times.
        QEnterEvent enter(QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)), link->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(link, &enter);
        EXPECT_TRUE(link->font().underline());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(link, &leave);
        EXPECT_FALSE(link->font().underline());
        EXPECT_EQ(link->size(), size);
        EXPECT_TRUE(link->font().bold());
    }
}

TEST(MainWindow, ResizingMovesNothing)
{
    TestEnvironment env;
    Window w;
    const QRect before = w.form->Panel1->geometry();
    const QRect grid = w.form->DBGridEh1->geometry();
    // Growing the window leaves the panel and the grid where they are, so no layout stretches
    // them.
    w.form->resize(1000, 800);
    EXPECT_EQ(w.form->Panel1->geometry(), before);
    EXPECT_EQ(w.form->DBGridEh1->geometry(), grid);
    EXPECT_EQ(before, QRect(24, 144, 545, 377));
    // The new area shows the window's dark blue.
    w.form->show();
    const QImage shot = w.form->grab().toImage();
    // The corner pixel lies in the area that was added by the resize.
    EXPECT_EQ(shot.pixelColor(990, 790), QColor(0, 0, 160));
}

TEST(MainWindow, CloseWithCompanionMissingClosesAllTheSame)
{
    TestEnvironment env;
    Window w;
    w.form->show();
    // Pointing the companion at a program that does not exist shows that closing still ends
    // everything without a dialog.
    w.form->ExeSpeedButton1.ExeName = QStringLiteral("Fehlt_Zidavav.exe");
    w.form->EncartaButton1Click();  // a receipt being entered is discarded without a question
    QTest::keyClicks(w.form->PDJDataMemo1, QStringLiteral("12"));
    w.form->SchlieenZidavav1Click();
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_TRUE(platform::Application().Terminated());
    EXPECT_TRUE(w.dialogs.requests().empty());
    w.form.reset();
    // A separate table object, opened after the form is gone, confirms that the half-typed receipt
    // was not saved.
    TTable check(QStringLiteral("check"));
    check.SetDatabaseName(QStringLiteral("Zv-Bonzette"));
    check.SetTableName(QStringLiteral("bonzette.db"));
    check.Open();
    EXPECT_TRUE(check.IsEmpty());
}

TEST(MainWindow, CloseAndStartCompanionWhileItRuns)
{
    TestEnvironment env;
    Window w;
    w.form->show();
    // This process plays the running companion: the copy that the menu item
    // starts finds its title held, asks this process to the front and ends.
    platform::TabfOneInstance::anotherCopyRuns(QStringLiteral("Bonzette_Zidavav"), false);
    w.form->SchlieenZidavav1Click();
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_TRUE(platform::Application().Terminated());
    QElapsedTimer started;
    started.start();
    while (!w.form->isVisible() && started.elapsed() < 10000) QTest::qWait(20);
    EXPECT_TRUE(w.form->isVisible());  // the started copy asked the running one to the front
}

namespace {
QString programPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Bonzette"); }
}  // namespace

TEST(SingleInstance, SecondStartActivatesFirstAndEnds)
{
    TestEnvironment env;
    Window w;  // this process is the first copy: it holds the title
    // The first copy is minimized, so its restoration by the second start can be observed.
    w.form->showMinimized();
    QApplication::processEvents();
    QProcess second;
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.start(programPath(), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    // Events are processed while waiting, so that this process can answer the second copy's
    // activation request; if it did not, the second copy could wait for an answer that never
    // comes.
    while (second.state() != QProcess::NotRunning && t.elapsed() < 15000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        second.waitForFinished(50);
    }
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitCode(), 0);
    // The restore may arrive after the second copy has exited, so events are processed for roughly
    // another 400 ms before the check.
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(w.form->isMinimized());  // the first copy was restored
    platform::TabfOneInstance::release();
}

TEST(SingleInstance, CopyAfterACrashedOneStartsNormally)
{
    TestEnvironment env;
    testing_support::expectRestartAfterCrashRuns(programPath(), QStringLiteral("Bonzette"));
}

TEST(SingleInstance, OfTwoCopiesStartedTogetherAfterACrashExactlyOneRuns)
{
    TestEnvironment env;
    testing_support::expectOneOfTwoStartedTogetherRuns(programPath(), QStringLiteral("Bonzette"));
}

TEST(SingleInstance, AnotherUsersFilesInSharedPlacesNeverStopTheStart)
{
    TestEnvironment env;
    testing_support::expectStartsBesideAnotherUsersFiles(programPath(), QStringLiteral("Bonzette"));
}

TEST(SingleInstance, OtherTitlesDoNotInterfere)
{
    EXPECT_FALSE(platform::TabfOneInstance::anotherCopyRuns(QStringLiteral("Bonzette_Zidavav"), false));
    // The second call also reports no other copy, because the hold on this title belongs to this
    // process.
    EXPECT_FALSE(platform::TabfOneInstance::anotherCopyRuns(QStringLiteral("Bonzette_Zidavav"), false));  // our own hold
    platform::TabfOneInstance::release();
}

TEST(MainWindowRebuilt, RebuiltReceiptsOpenWithTheirReceipts)
{
    // The root page of the receipts overwritten, then the table rebuilt.
    TestEnvironment env;
    QStringList rows;
    // Two hundred rows give a table big enough that wiping its root page is a real loss.
    for (int n = 1; n <= 200; ++n) rows << QStringLiteral("%1, 'Name%1', NULL, NULL, NULL").arg(n);
    addReceipts(env, rows);
    const QString path = env.dataFile(QStringLiteral("bonzette.db"));
    qint64 root = 0;
    {
        platform::db::Connection c(path, true);
        platform::db::Statement s(c.handle(), QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'bonzette'"));
        ASSERT_TRUE(s.step());
        root = s.columnInt64(0);
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, so page root begins at (root - 1) * 4096 with 4096-byte
        // pages; root 2, for example, begins at byte 4096.
        f.seek((root - 1) * 4096);
        f.write(QByteArray(4096, char(0x6B)));
    }
    QTemporaryDir work;
    const QString cwd = QDir::currentPath();
    // The rebuild is given relative names for its backup, key-violation and problem tables, so the
    // working directory is moved into a temporary directory for the duration.
    QDir::setCurrent(work.path());
    namespace tu = platform::tableutil;
    const QByteArray p = path.toUtf8();
    tu::hTUses h;
    tu::TUInit(&h);
    std::uint16_t n[7] = {};
    // The call fills seven counts; only the first two, for fields and indexes, size the arrays of
    // the description.
    ASSERT_EQ(tu::TUGetCRTblDescCount(h, p.constData(), &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6]), 0);
    std::vector<tu::TUFieldDesc> fields(n[0]);
    std::vector<tu::TUIndexDesc> indexes(n[1]);
    tu::CRTblDesc desc{};
    desc.fieldCount = n[0];
    desc.fields = fields.data();
    desc.indexCount = n[1];
    desc.indexes = indexes.data();
    ASSERT_EQ(tu::TUFillCRTblDesc(h, &desc, p.constData(), nullptr), 0);
    EXPECT_EQ(tu::TURebuildTable(h, p.constData(), "PARADOX", "backup.db", "keyviol.db", "problem.db", &desc), 0);
    tu::TUExit(h);
    QDir::setCurrent(cwd);

    Window w;
    EXPECT_EQ(w.form->Table1->RecordCount(), 200);
    // Name order compares character by character, so Name99 sorts after Name200 and every other
    // name and is the last receipt, where the window opens.
    EXPECT_EQ(w.form->PDJDataEdit8->text(), QStringLiteral("Name99"));  // the last in name order
}
