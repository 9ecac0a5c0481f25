// German text on the real windows: search, filter and sort order fold
// umlauts and case alike; a table file of an earlier version is migrated by
// the setup tool.
#include "tests/receipt_book/window_fixture.h"

#include "data_care/main.h"
#include "platform/controls/dbgrids.h"
#include "platform/controls/filterdialog.h"
#include "platform/db/dataset.h"
#include "platform/ui/form.h"
#include "tests/support/earlier_tables.h"
#include "tools/setup.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::addReceipts;
using testing_support::execSql;
using testing_support::MainWindowFixture;
using testing_support::TestEnvironment;

namespace {

// Seven receipts whose names mix upper and lower case, umlauts and plain letters; Nr 2 and 5 are
// in Überlingen, the rest in Ulm.
void germanReceipts(TestEnvironment& env)
{
    addReceipts(env, {QStringLiteral("1, 'Zeller', NULL, NULL, 10"), QStringLiteral("2, 'übel', NULL, NULL, 20"),
                      QStringLiteral("3, 'Öztürk', NULL, NULL, 30"), QStringLiteral("4, 'Übel', NULL, NULL, 40"),
                      QStringLiteral("5, 'Ärger', NULL, NULL, 50"), QStringLiteral("6, 'Obermann', NULL, NULL, 60"),
                      QStringLiteral("7, 'ÜBELACKER', NULL, NULL, 70")});
    execSql(env, QStringLiteral("bonzette.db"),
            QStringLiteral("UPDATE bonzette SET Ort = CASE WHEN Nr IN (2, 5) THEN 'Überlingen' ELSE 'Ulm' END"));
}

// Walks the table from First to Eof, leaving the cursor past the last record, so a caller that
// needs a current receipt has to move it again.
QStringList numbersInOrder(receipt_book::TForm1& form)
{
    QStringList out;
    for (form.Table1->First(); !form.Table1->Eof(); form.Table1->Next()) out << form.Table1Nr->AsString();
    return out;
}

// Runs the filter dialog with one value and returns the receipts that pass.
QStringList filtered(MainWindowFixture& w, const QString& field, const QString& value)
{
    // The hook answers the filter dialog: it clears earlier values first so filters don't add up,
    // sets the one field, and presses OK; the previous hook is restored after the run.
    const auto previous = TForm::setModalHook([&](TForm* f) {
        auto* form = static_cast<TDBFilterForm*>(f);
        form->ClearButton()->click();
        form->Input(field)->setText(value);
        form->OkButton()->click();
    });
    w.form->EncartaButton6->Click();
    TForm::setModalHook(previous);
    return numbersInOrder(*w.form);
}

}  // namespace

TEST(GermanText, SearchAndSortFoldUmlautsAndCase)
{
    MainWindowFixture w(germanReceipts);
    // Umlauts sort as their base letters, equal names in number order.
    EXPECT_EQ(numbersInOrder(*w.form), QStringList({"5", "6", "3", "2", "4", "7", "1"}));
    // Each spelling, with or without umlaut and in any case, must find Öztürk.
    for (const char* text : {"öz", "ÖZ", "Öz", "oz"}) {
        w.form->PDJEdit3->setText(QString::fromUtf8(text));
        EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Öztürk")) << text;
    }
    // Three names start with "Übel"; the search lands on Nr 2, the first of them in the sort
    // order.
    w.form->PDJEdit3->setText(QStringLiteral("UBEL"));
    EXPECT_EQ(w.form->Table1Nr->AsInteger(), 2);
}

TEST(GermanText, FilterMatchesAPrefixWhateverItsCase)
{
    MainWindowFixture w(germanReceipts);
    const QStringList lower = filtered(w, QStringLiteral("Name"), QStringLiteral("übel"));
    // "übel" matches "übel", "Übel" and "ÜBELACKER", in the same sort order as the unfiltered
    // table.
    EXPECT_EQ(lower, QStringList({"2", "4", "7"}));
    EXPECT_EQ(filtered(w, QStringLiteral("Name"), QStringLiteral("ÜBEL")), lower);
    EXPECT_EQ(filtered(w, QStringLiteral("Name"), QStringLiteral("Übel")), lower);
    EXPECT_EQ(filtered(w, QStringLiteral("Ort"), QStringLiteral("überlingen")), QStringList({"5", "2"}));
    // "o" matches Obermann and Öztürk, the umlaut counting as its base letter.
    EXPECT_EQ(filtered(w, QStringLiteral("Name"), QStringLiteral("o")), QStringList({"6", "3"}));
}

TEST(GermanText, ATableFileOfAnEarlierVersionIsMigratedOpensAndPassesTheCheck)
{
    QStringList report;
    MainWindowFixture w([&](TestEnvironment& env) {
        germanReceipts(env);
        // A purpose of the field's full 50 characters, one of them outside the BMP.
        execSql(env, QStringLiteral("bonzette.db"),
                QStringLiteral("UPDATE bonzette SET Zweck = printf('%.49c', 'a') || char(128512) WHERE Nr = 1"));
        // Gives the data file the indexes of the earlier version before the setup tool runs over
        // drive C, whose report is kept.
        testing_support::makeEarlierVersionIndexes(env.dataFile(QStringLiteral("bonzette.db")));
        setup::Options o;
        o.driveC = env.driveC();
        report = setup::run(o);
    });
    EXPECT_TRUE(report.contains(QStringLiteral("Index Name_ind in %1\\bonzette.db auf die deutsche Sortierung umgestellt")
                                    .arg(setup::kDataDir)))
        << report.join('\n').toStdString();
    EXPECT_FALSE(testing_support::indexCollations(w.env.dataFile(QStringLiteral("bonzette.db"))).contains("NOCASE"));
    EXPECT_EQ(numbersInOrder(*w.form), QStringList({"5", "6", "3", "2", "4", "7", "1"}));
    // The window is destroyed before the companion's check runs on the same tables.
    w.form.reset();

    // The companion's check, with its work tables in a directory of their own.
    QTemporaryDir work;
    const QString oldCwd = QDir::currentPath();
    // The check runs with the temporary directory as the current one, and the old one is set again
    // afterwards.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    QStringList lines;
    {
        data_care::TMainForm check;
        check.pbCheckRepair->click();
        lines = check.Lines();
    }
    QDir::setCurrent(oldCwd);
    EXPECT_TRUE(lines.contains(QStringLiteral("Table bonzette.db is OK"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(w.dialogs.requests().empty());
}

// The purpose holds 49 "a" and one character outside the BMP, 50 characters that take 51 UTF-16
// units; the cell editor must show it whole and take no 51st character.
TEST(GermanText, AGridCellKeepsAFullFieldWithACharacterOutsideTheBmpWhole)
{
    MainWindowFixture w([](TestEnvironment& env) {
        germanReceipts(env);
        execSql(env, QStringLiteral("bonzette.db"),
                QStringLiteral("UPDATE bonzette SET Zweck = printf('%.49c', 'a') || char(128512) WHERE Nr = 1"));
    });
    const QString full = QString(49, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600");
    w.show();
    w.form->PDJEdit3->setText(QStringLiteral("Zeller"));
    ASSERT_EQ(w.form->Table1Zweck->AsString(), full);
    TDBGridEh* grid = w.form->DBGridEh1;
    w.focus(grid);
    grid->SetSelectedIndex(3);  // Zweck
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(grid->InplaceEditor()->text(), full);
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_End);
    QTest::keyClicks(grid->InplaceEditor(), QStringLiteral("b"));  // the 51st character is refused
    EXPECT_EQ(grid->InplaceEditor()->text(), full);
    // Backspace removes the whole character outside the BMP, leaving 49; of "bc", "b" makes 50 and
    // "c" is refused.
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Backspace);
    QTest::keyClicks(grid->InplaceEditor(), QStringLiteral("bc"));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(w.form->Table1Zweck->AsString(), QString(49, QLatin1Char('a')) + QLatin1Char('b'));
}
