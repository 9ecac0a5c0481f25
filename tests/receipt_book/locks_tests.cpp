// The receipt window beside another program on the same data directory: a
// receipt locked there, a receipt changed there without a lock, the table file
// replaced under the open window, and a window whose tables cannot open.
#include "tests/receipt_book/window_fixture.h"

#include "platform/db/dataset.h"
#include "platform/db/locks.h"
#include "platform/runtime/exceptions.h"
#include "platform/ui/dialogs.h"
#include "tests/support/table_user.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

using namespace platform;
using namespace platform::db;
using testing_support::addReceipts;
using testing_support::MainWindowFixture;
using testing_support::TableUser;
using testing_support::TestEnvironment;

namespace {

void twoReceipts(TestEnvironment& env)
{
    addReceipts(env, {QStringLiteral("1, 'Adler', NULL, NULL, NULL"), QStringLiteral("2, 'Bauer', NULL, NULL, NULL")});
}

// A click as the user makes it: an error goes to the default error box.
void click(TEncartaButton* button)
{
    dispatch([button] { button->Click(); });
}

QString storedZweck(int nr)
{
    TableUser reader(QStringLiteral("bonzette.db"));
    reader.run(QStringLiteral("goto %1").arg(nr));
    return reader.run(QStringLiteral("get Zweck"));
}

}  // namespace

TEST(TwoPrograms, AReceiptEditedElsewhereIsLockedUntilItIsPosted)
{
    MainWindowFixture w(twoReceipts);
    w.show();
    ASSERT_EQ(w.form->PDJDataEdit10->text(), QStringLiteral("2"));  // Bauer, last by name
    TableUser other(QStringLiteral("bonzette.db"));
    other.run(QStringLiteral("goto 2"));
    ASSERT_EQ(other.run(QStringLiteral("edit")), QStringLiteral("ok"));

    // A keystroke whose automatic edit fails is not applied.
    w.focus(w.form->PDJDataEdit5);
    QTest::keyClicks(w.form->PDJDataEdit5, QStringLiteral("x"));
    EXPECT_EQ(w.form->PDJDataEdit5->text(), QString());
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    click(w.form->EncartaButton2);  // "Ändern"
    w.dialogs.answer(mrOk);
    click(w.form->EncartaButton5);  // "- Löschen", answered OK
    w.dialogs.answer(mrOk);
    w.focus(w.form->DBGridEh1);
    QTest::keyClick(w.form->DBGridEh1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(w.dialogs.errors(), std::vector<QString>(4, lockedRecordMessage()));
    EXPECT_EQ(w.form->Table1->RecordCount(), 2);
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);

    other.run(QStringLiteral("set Zweck Erster"));
    ASSERT_EQ(other.run(QStringLiteral("post")), QStringLiteral("ok"));
    w.dialogs.clear();
    click(w.form->EncartaButton2);
    EXPECT_TRUE(w.dialogs.errors().empty());
    EXPECT_EQ(w.form->Table1->State(), dsEdit);
    EXPECT_EQ(w.form->PDJDataEdit5->text(), QStringLiteral("Erster"));  // the edit starts from the stored row
    EXPECT_EQ(other.run(QStringLiteral("edit")), QStringLiteral("err ") + lockedRecordMessage());
}

TEST(TwoPrograms, ASaveAfterAnotherProgramChangedTheReceiptStoresNothing)
{
    MainWindowFixture w(twoReceipts);
    w.show();
    click(w.form->EncartaButton2);
    w.focus(w.form->PDJDataEdit5);
    QTest::keyClicks(w.form->PDJDataEdit5, QStringLiteral("Neu"));
    TableUser tool;  // takes no record locks
    ASSERT_EQ(tool.run(QStringLiteral("sql UPDATE bonzette SET Euro = 777 WHERE Nr = 2")), QStringLiteral("ok"));
    click(w.form->EncartaButton3);  // "Speichern"
    EXPECT_EQ(w.dialogs.errors(), std::vector<QString>{changedRecordMessage()});
    EXPECT_EQ(w.form->Table1->State(), dsEdit);
    EXPECT_EQ(w.form->PDJDataEdit5->text(), QStringLiteral("Neu"));
    EXPECT_EQ(storedZweck(2), QStringLiteral("ok"));
    // A move that asks for the post does not happen.
    w.focus(w.form->DBGridEh1);
    QTest::keyClick(w.form->DBGridEh1, Qt::Key_Up);
    EXPECT_EQ(w.dialogs.errors().size(), 2u);
    EXPECT_EQ(w.form->PDJDataEdit10->text(), QStringLiteral("2"));
    EXPECT_EQ(w.form->Table1->State(), dsEdit);
    click(w.form->EncartaButton4);  // "Abbrechen" shows what is stored
    EXPECT_EQ(w.form->PDJDataMemo1->toPlainText(), QStringLiteral("777"));
}

TEST(TwoPrograms, ATableFileReplacedUnderTheWindowIsNamedAndTheTextsStay)
{
    MainWindowFixture w(twoReceipts);
    w.show();
    click(w.form->EncartaButton2);
    w.focus(w.form->PDJDataEdit5);
    QTest::keyClicks(w.form->PDJDataEdit5, QStringLiteral("Neu"));
    const QString file = w.env.dataFile(QStringLiteral("bonzette.db"));
    ASSERT_TRUE(QFile::copy(file, file + QStringLiteral(".neu")));
    ASSERT_EQ(std::rename(QFile::encodeName(file + QStringLiteral(".neu")).constData(), QFile::encodeName(file).constData()), 0);
    click(w.form->EncartaButton3);
    EXPECT_EQ(w.dialogs.errors(), std::vector<QString>{QStringLiteral(
                                      "Die Tabelle C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten\\bonzette.db wurde von "
                                      "einem anderen Programm ersetzt. Bitte das Programm neu starten.")});
    EXPECT_EQ(w.form->Table1->State(), dsEdit);
    EXPECT_EQ(w.form->PDJDataEdit5->text(), QStringLiteral("Neu"));
    EXPECT_EQ(w.form->PDJDataMemo1->toPlainText(), QStringLiteral("0"));  // the save's first step
}

TEST(MainWindow, AWindowWhoseTablesCannotOpenIsNeverTheMainWindow)
{
    TestEnvironment env;
    QFile::remove(env.dataFile(QStringLiteral("Name.db")));
    Application().Reset();
    EXPECT_THROW(receipt_book::TForm1{}, platform::EDBEngineError);
    EXPECT_EQ(Application().MainForm(), nullptr);
}
