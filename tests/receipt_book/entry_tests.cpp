/*
 * Drives the receipt entry window through MainWindowFixture. The fixture builds the form over a
 * data environment, can seed it with receipts through addReceipts, and records every dialog in
 * w.dialogs. Tests press the form's buttons, move focus with w.focus and type with QTest, then
 * read the table's state, record count and field values. Questions are answered ahead of time with
 * w.dialogs.answer. Calls that raise errors are wrapped in dispatch, so the error box is recorded
 * instead of ending the test. EncartaButton1 starts a new receipt, EncartaButton2 edits,
 * EncartaButton3 saves, EncartaButton4 cancels and EncartaButton5 deletes.
 */
#include "tests/receipt_book/window_fixture.h"

#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using namespace platform::db;
using testing_support::addReceipts;
using testing_support::MainWindowFixture;

namespace {
// The caption every information box carries.
const QString kInfoCaption = QStringLiteral("Weitere Infos, klicken Sie auf Hilfe oder F1");
}

TEST(Entry, NewMovesFocusThenInserts)
{
    // One stored receipt, so the window opens in browse state on it.
    MainWindowFixture w([](auto& env) { addReceipts(env, {QStringLiteral("1, 'Adler', NULL, NULL, NULL")}); });
    w.show();
    // Focus starts in another input, so the test shows that the new command moves it.
    w.focus(w.form->PDJDataEdit5);
    w.form->EncartaButton1->Click();
    EXPECT_EQ(w.form->Table1->State(), dsInsert);
    // A new receipt puts the focus in PDJDataMemo1.
    EXPECT_EQ(QApplication::focusWidget(), w.form->PDJDataMemo1);
    // The input that showed Adler is blank, because the pending receipt is empty.
    EXPECT_EQ(w.form->PDJDataEdit8->text(), QString());
}

TEST(Entry, StateTableOfTheCommands)
{
    MainWindowFixture w([](auto& env) { addReceipts(env, {QStringLiteral("1, 'Adler', NULL, NULL, NULL")}); });
    w.form->EncartaButton4->Click();  // cancel while browsing: nothing
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    w.form->EncartaButton2->Click();
    EXPECT_EQ(w.form->Table1->State(), dsEdit);
    w.form->EncartaButton2->Click();  // edit while editing: unchanged
    EXPECT_EQ(w.form->Table1->State(), dsEdit);
    w.form->EncartaButton4->Click();
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    // "+Neu" on a pending receipt without changes drops it.
    w.form->EncartaButton1->Click();
    // A second new command before any change drops the first pending receipt and starts another,
    // so the state stays insert.
    w.form->EncartaButton1->Click();
    EXPECT_EQ(w.form->Table1->State(), dsInsert);
    w.form->EncartaButton4->Click();
    // Cancelling leaves only the stored receipt, which becomes current again.
    EXPECT_EQ(w.form->Table1->RecordCount(), 1);
    EXPECT_EQ(w.form->PDJDataEdit8->text(), QStringLiteral("Adler"));
}

TEST(Entry, NewStoresAPendingChangedReceiptWithoutTheSaveSteps)
{
    MainWindowFixture w;
    w.show();
    w.form->EncartaButton1->Click();
    // PDJDataMemo1 takes the euro part, stored below as Euro 12.
    QTest::keyClicks(w.form->PDJDataMemo1, QStringLiteral("12"));
    w.focus(w.form->PDJDataEdit1);
    // PDJDataEdit1 takes the cent part.
    QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("5"));
    w.focus(w.form->PDJDataEdit15);  // leaving the cent input composes the gross text
    EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QStringLiteral("12,5"));
    // Stores the changed pending receipt first, then starts another.
    w.form->EncartaButton1->Click();
    EXPECT_EQ(w.form->Table1->State(), dsInsert);
    // Cancels only the second, empty receipt.
    w.form->EncartaButton4->Click();
    ASSERT_EQ(w.form->Table1->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(w.form->Table1Euro->AsFloat(), 12);
    EXPECT_DOUBLE_EQ(w.form->Table1Brutto->AsFloat(), 12.5);
    // Netto and Worte stay null, which shows that the save steps that fill them did not run.
    EXPECT_TRUE(w.form->Table1Netto->IsNull());
    EXPECT_TRUE(w.form->Table1Worte->IsNull());
    EXPECT_EQ(w.form->PDJDataEdit10->text(), QStringLiteral("1"));
}

TEST(Entry, DeleteAsksAndOnlyAbbrechenKeeps)
{
    MainWindowFixture w([](auto& env) {
        addReceipts(env, {QStringLiteral("1, 'Adler', NULL, NULL, NULL"), QStringLiteral("2, 'Bauer', NULL, NULL, NULL")});
    });
    // The delete question will be answered Abbrechen.
    w.dialogs.answer(mrCancel);
    w.form->EncartaButton5->Click();
    // Abbrechen keeps both receipts.
    EXPECT_EQ(w.form->Table1->RecordCount(), 2);
    ASSERT_EQ(w.dialogs.requests().size(), 1u);
    const DialogRequest& q = w.dialogs.requests()[0];
    EXPECT_EQ(q.caption, QStringLiteral("Bestätigen"));
    EXPECT_EQ(q.text, QStringLiteral("Datensatz löschen?"));
    EXPECT_EQ(q.type, MsgDlgType::Confirmation);
    EXPECT_EQ(q.buttons, unsigned(mbOK | mbCancel));
    w.dialogs.answer(mrOk);
    // The answer is now OK.
    w.form->EncartaButton5->Click();  // deletes the current, the last in name order
    EXPECT_EQ(w.form->Table1->RecordCount(), 1);
    EXPECT_EQ(w.form->PDJDataEdit8->text(), QStringLiteral("Adler"));
    // A pending new receipt: "OK" drops it, nothing stored is deleted.
    w.form->EncartaButton1->Click();
    w.dialogs.answer(mrOk);
    // On a pending receipt, delete cancels the insert and removes no stored row.
    w.form->EncartaButton5->Click();
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    EXPECT_EQ(w.form->Table1->RecordCount(), 1);
}

TEST(Entry, DeleteOnEmptyTableAsksThenRefuses)
{
    MainWindowFixture w;
    // OK to the question, so the delete runs and fails on the empty table.
    w.dialogs.answer(mrOk);
    // The click throws, and dispatch catches the error and shows it through the recorder.
    dispatch([&] { w.form->EncartaButton5->Click(); });
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_EQ(w.dialogs.errors()[0], QStringLiteral("Operation bei leerer Datenmenge nicht ausführbar."));
    // The question was still asked before the refusal.
    EXPECT_EQ(w.dialogs.requests()[0].text, QStringLiteral("Datensatz löschen?"));
}

TEST(Entry, InformationBoxesOpenOnlyByTheirEvents)
{
    MainWindowFixture w([](auto& env) { addReceipts(env, {QStringLiteral("1, 'Adler', 1, NULL, NULL")}); });
    w.show();
    // Focusing PDJDataEdit3 and the two clicks give exactly three boxes. The first two carry the
    // long note and the last the short one.
    w.focus(w.form->PDJDataEdit3);
    QTest::mouseClick(w.form->PDJDataEdit10, Qt::LeftButton);
    QTest::mouseClick(w.form->PDJDataEdit18, Qt::LeftButton);
    const auto boxes = w.dialogs.texts(DialogRequest::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], QStringLiteral("Die Felder \"Nr\" + \"MwSt EUR\" + \"Netto\" werden beim Speichern automatisch "
                                       "vom Programm ausgefüllt. "));
    EXPECT_EQ(boxes[1], boxes[0]);
    EXPECT_EQ(boxes[2], QStringLiteral("Das Feld wird automatisch vom Programm ausgefüllt. "));
    for (const auto& r : w.dialogs.requests()) {
        EXPECT_EQ(r.caption, kInfoCaption);
        // Every box is information only, with an OK button.
        EXPECT_EQ(r.flags, unsigned(MB_ICONINFORMATION | MB_OK));
    }
}

TEST(Entry, TypingStartsEditingAndNumberInputsRefuseOtherKeys)
{
    MainWindowFixture w([](auto& env) { addReceipts(env, {QStringLiteral("1, 'Adler', NULL, NULL, NULL")}); });
    w.show();
    w.focus(w.form->PDJDataEdit1);
    // PDJDataEdit1 takes digits only and at most two, so "a7x9" leaves "79".
    QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("a7x9"));
    EXPECT_EQ(w.form->PDJDataEdit1->text(), QStringLiteral("79"));  // letters refused, 2 characters at most
    EXPECT_EQ(w.form->Table1->State(), dsEdit);
    QTest::keyClick(w.form->PDJDataEdit1, Qt::Key_Escape);  // back to the field's text, state stays
    EXPECT_EQ(w.form->PDJDataEdit1->text(), QString());
    EXPECT_EQ(w.form->Table1->State(), dsEdit);
    w.focus(w.form->PDJDataMemo1);
    // The memo accepts a comma, 'e' and '-'.
    QTest::keyClicks(w.form->PDJDataMemo1, QStringLiteral("1,5e-"));
    QTest::keyClick(w.form->PDJDataMemo1, Qt::Key_Return);
    EXPECT_EQ(w.form->PDJDataMemo1->Text(), QStringLiteral("1,5e-\n"));  // Enter is a line break
    w.focus(w.form->PDJDataEdit5);
    // PDJDataEdit5 is free text and keeps any character.
    QTest::keyClicks(w.form->PDJDataEdit5, QStringLiteral("Porto!"));
    EXPECT_EQ(w.form->PDJDataEdit5->text(), QStringLiteral("Porto!"));
}

TEST(Entry, LeavingAnInputWithAnUnfitTextShowsTheFieldsMessage)
{
    MainWindowFixture w([](auto& env) { addReceipts(env, {QStringLiteral("1, 'Adler', NULL, NULL, NULL")}); });
    w.show();
    w.focus(w.form->PDJDataEdit1);
    // '+' gets past the key filter but does not convert to a number.
    QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("+"));
    w.focus(w.form->PDJDataEdit15);
    // Lets queued events run, so the error raised on leaving the input reaches the recorder.
    QApplication::processEvents();
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_EQ(w.dialogs.errors()[0], QStringLiteral("'+' ist kein gültiger Fließkommawert für Feld 'Cent'"));
    // Focus returns to the input holding the bad text.
    EXPECT_EQ(QApplication::focusWidget(), w.form->PDJDataEdit1);
    EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QString());  // no gross text composed
}

TEST(Entry, GrossTextComposedOnLeavingCentInEveryState)
{
    MainWindowFixture w([](auto& env) { addReceipts(env, {QStringLiteral("1, 'Adler', NULL, NULL, NULL")}); });
    w.show();
    // Enters and leaves the cent input without typing.
    w.focus(w.form->PDJDataEdit1);
    w.focus(w.form->PDJDataEdit5);
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    // Empty euro and cent parts compose to a lone comma, even while browsing and without starting
    // an edit.
    EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QStringLiteral(","));
}

TEST(Entry, CentTypedWithLeadingZeroKeepsItsGrossAmountOnASecondSave)
{
    MainWindowFixture w;
    w.show();
    w.form->EncartaButton1->Click();
    QTest::keyClicks(w.form->PDJDataMemo1, QStringLiteral("12"));
    w.focus(w.form->PDJDataEdit1);
    // The cent part is typed with a leading zero.
    QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("07"));
    w.focus(w.form->PDJDataEdit15);
    w.form->EncartaButton3->Click();
    ASSERT_EQ(w.form->Table1->State(), dsBrowse) << w.dialogs.errors().size();
    // 12 euros and "07" cents are stored as 12.07.
    EXPECT_DOUBLE_EQ(w.form->Table1Brutto->AsFloat(), 12.07);
    // After saving, the cent input shows the stored value as "7", without its zero.
    EXPECT_EQ(w.form->PDJDataEdit1->text(), QStringLiteral("7"));
    // An unrelated change, then saved again: still 12.07, never 12.70.
    w.focus(w.form->PDJDataEdit5);
    QTest::keyClicks(w.form->PDJDataEdit5, QStringLiteral("Porto"));
    w.focus(w.form->PDJDataEdit1);
    w.focus(w.form->PDJDataEdit15);  // leaving the cent input does not change it either
    // Saves again without a new cent text, so the gross amount is not composed from the "7" shown.
    w.form->EncartaButton3->Click();
    EXPECT_DOUBLE_EQ(w.form->Table1Brutto->AsFloat(), 12.07);
    EXPECT_EQ(w.form->Table1Zweck->AsString(), QStringLiteral("Porto"));
    // Changing the cent text composes anew.
    w.focus(w.form->PDJDataEdit1);
    // Selects all, so the typed "5" replaces the "7" instead of being added to it.
    w.form->PDJDataEdit1->selectAll();
    QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("5"));
    w.form->EncartaButton3->Click();
    // The new cent text composes 12 and "5" into 12.5.
    EXPECT_DOUBLE_EQ(w.form->Table1Brutto->AsFloat(), 12.5);
}

TEST(Entry, TabLeadsThroughTheReceiptThenToTheSearchBox)
{
    MainWindowFixture w;
    w.show();
    // A new receipt puts the focus in PDJDataMemo1, where the tab walk starts.
    w.form->EncartaButton1->Click();
    // The expected focus after each Tab, ending in the search box PDJEdit3.
    const std::vector<QWidget*> order{w.form->PDJDataEdit1, w.form->PDJDataEdit15, w.form->PDJDataEdit5,
                                      w.form->PDJDataEditDate1->Edit(), w.form->PDJDataEdit7, w.form->PDJDataEdit8,
                                      w.form->PDJDataEdit9, w.form->PDJDataEdit11, w.form->PDJDataEdit12,
                                      w.form->PDJDataEdit13, w.form->PDJDataEdit14, w.form->PDJDataEdit4,
                                      w.form->PDJDataEdit6, w.form->PDJDataEdit18, w.form->PDJEdit3};
    for (QWidget* next : order) {
        // Each Tab goes to whichever widget holds the focus at that moment.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    EXPECT_EQ(w.form->PDJDataMemo1->Text(), QString());  // Tab is no character of the memo
}

TEST(Entry, AReadOnlyTableFileRefusesChangesForRootToo)
{
    // The suite runs as root, whom the missing write bit alone would not stop.
    MainWindowFixture w([](auto& env) {
        addReceipts(env, {QStringLiteral("1, 'Adler', NULL, NULL, NULL")});
        // Runs before the window opens the table file, and must succeed or the checks below prove
        // nothing.
        ASSERT_EQ(::chmod(QFile::encodeName(env.dataFile(QStringLiteral("bonzette.db"))).constData(), 0444), 0);
    });
    w.show();
    QFile file(w.env.dataFile(QStringLiteral("bonzette.db")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file's bytes before any attempt, to compare with at the end.
    const QByteArray before = file.readAll();
    const QString refused = QStringLiteral("Eine Datenmenge, die nur zum Lesen ist, kann nicht geändert werden.");

    // The edit is refused with the read-only message, and the state stays browse.
    dispatch([&] { w.form->EncartaButton2->Click(); });  // "Ändern"
    EXPECT_EQ(w.dialogs.errors(), std::vector<QString>{refused});
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    // Typing into a field is refused the same way and changes nothing.
    w.focus(w.form->PDJDataEdit5);
    QTest::keyClicks(w.form->PDJDataEdit5, QStringLiteral("x"));
    EXPECT_EQ(w.dialogs.errors(), (std::vector<QString>{refused, refused}));
    // The typed character is not kept.
    EXPECT_EQ(w.form->PDJDataEdit5->text(), QString());
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    // Destroys the form first, so anything written on its way out is in the file when the bytes
    // are compared.
    w.form.reset();
    // Reads again from the start through the handle that is still open.
    file.seek(0);
    EXPECT_EQ(file.readAll(), before);
}
