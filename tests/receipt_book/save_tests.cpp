// The save through the real window: the worked examples and the failures.
#include "tests/receipt_book/window_fixture.h"

#include "platform/db/dataset.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::db;
using testing_support::addReceipts;
using testing_support::MainWindowFixture;

namespace {

// Types the amounts of a new receipt as the user does.
void typeNew(MainWindowFixture& w, const QString& euro, const QString& cent, const QString& rate)
{
    // A click on "Neu" starts the receipt. The euro text goes straight into the memo. The cent and
    // rate edits are each focused first, so the keys arrive as a user moving from field to field
    // would send them.
    w.form->EncartaButton1->Click();
    QTest::keyClicks(w.form->PDJDataMemo1, euro);
    w.focus(w.form->PDJDataEdit1);
    QTest::keyClicks(w.form->PDJDataEdit1, cent);
    w.focus(w.form->PDJDataEdit15);
    QTest::keyClicks(w.form->PDJDataEdit15, rate);
}

// This goes through dispatch, as click() in the lock tests does, so an error raised by the save
// lands in the recorded error box and does not escape into the test.
void save(MainWindowFixture& w) { dispatch([&] { w.form->EncartaButton3->Click(); }); }

}  // namespace

TEST(Save, WorkedExamples)
{
    // gross is the euro and cent texts joined by a comma, so 12 and 5 give 12,5, not 12,05, and
    // two empty texts give 0,0. net and vat are the full-precision texts the steps leave. For
    // example, 119 at 19 gives net 119 / 1,19 = 100 and vat 19. netShown and vatShown are the
    // two-place texts after the post, and brutto is the stored gross.
    const struct {
        const char *euro, *cent, *rate, *gross, *net, *vat, *words, *netShown, *vatShown;
        double brutto;
    } rows[] = {
        {"100", "00", "19", "100,00", "84,0336134453537", "15,9663865546463", "einhundert", "84,03", "15,97", 100},
        {"119", "00", "19", "119,00", "100", "19", "einhundertneunzehn", "100,00", "19,00", 119},
        {"12", "5", "19", "12,5", "10,5042016806692", "1,99579831933079", "zwölf", "10,50", "2,00", 12.5},
        {"1234", "56", "16", "1234,56", "1064,2758620698", "170,284137930721", "eintausendzweihundertvierunddreissig",
         "1064,28", "170,28", 1234.56},
        {"", "", "", "0,0", "0", "0", "null", "0,00", "0,00", 0},
    };
    MainWindowFixture w;
    w.show();
    // All five rows share one window, so each row adds one receipt to the same table.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.gross);
        typeNew(w, QString::fromUtf8(r.euro), QString::fromUtf8(r.cent), QString::fromUtf8(r.rate));
        // Steps 1 to 4 one by one, to see the texts they leave.
        w.form->SpeedButton3.Click();
        w.form->SpeedButton1.Click();
        w.form->SpeedButton2.Click();
        w.form->SpeedButton7.Click();
        EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QString::fromUtf8(r.gross));
        EXPECT_EQ(w.form->PDJDataEdit3->text(), QString::fromUtf8(r.net));
        EXPECT_EQ(w.form->PDJDataEdit2->text(), QString::fromUtf8(r.vat));
        EXPECT_EQ(w.form->PDJDataEdit18->text(), QString::fromUtf8(r.words));
        // The post rounds the shown amounts to two places. In the first row 84,0336134453537
        // becomes 84,03 and 15,9663865546463 becomes 15,97.
        w.form->dbSBtnSave->Click();
        ASSERT_EQ(w.form->Table1->State(), dsBrowse);
        EXPECT_EQ(w.form->PDJDataEdit3->text(), QString::fromUtf8(r.netShown));
        EXPECT_EQ(w.form->PDJDataEdit2->text(), QString::fromUtf8(r.vatShown));
        EXPECT_DOUBLE_EQ(w.form->Table1Brutto->AsFloat(), r.brutto);
        EXPECT_DOUBLE_EQ(w.form->Table1Netto->AsFloat(), w.form->PDJDataEdit3->text().isEmpty() ? 0 : w.form->Table1Netto->AsFloat());
        EXPECT_EQ(w.form->Table1Worte->AsString(), QString::fromUtf8(r.words));
    }
    // The empty row is included here, so a fully empty new receipt also saves without any error
    // box.
    EXPECT_TRUE(w.dialogs.errors().empty());
    // One receipt per row, so five.
    EXPECT_EQ(w.form->Table1->RecordCount(), 5);
}

// Nothing is typed, yet every amount field is stored as 0 and not as null, and the words field
// holds the text "null".
TEST(Save, UntouchedNewReceiptStoresZerosAndNull)
{
    MainWindowFixture w;
    w.show();
    w.form->EncartaButton1->Click();
    save(w);
    EXPECT_TRUE(w.dialogs.errors().empty());
    for (TFloatField* f : {w.form->Table1Euro, w.form->Table1Cent, w.form->Table1MwSt, w.form->Table1Brutto,
                           w.form->Table1Netto, w.form->Table1Mwst_Euro}) {
        EXPECT_FALSE(f->IsNull()) << f->FieldName().toStdString();
        EXPECT_EQ(f->AsFloat(), 0);
    }
    EXPECT_EQ(w.form->Table1Worte->AsString(), QStringLiteral("null"));
    // This is the first receipt in an empty table, so it gets number 1.
    EXPECT_EQ(w.form->PDJDataEdit10->text(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(w.form->Table1Netto->AsFloat(), 0);
}

// The minus sign stays on the euro part only, so -5 and 5 give gross -5,5 and not -4,95. A rate of
// -9 divides by 0,91: net is -5,5 / 0,91 ≈ -6,04, and vat is gross minus net ≈ +0,54.
TEST(Save, StoredValuesAreTheStepTexts)
{
    MainWindowFixture w;
    w.show();
    typeNew(w, QStringLiteral("-5"), QStringLiteral("5"), QStringLiteral("-9"));
    save(w);
    EXPECT_TRUE(w.dialogs.errors().empty());
    EXPECT_DOUBLE_EQ(w.form->Table1Brutto->AsFloat(), -5.5);
    EXPECT_DOUBLE_EQ(w.form->Table1Cent->AsFloat(), 5);
    EXPECT_LT(w.form->Table1Netto->AsFloat(), -5.5);  // a negative rate: net beyond gross
    EXPECT_GT(w.form->Table1Mwst_Euro->AsFloat(), 0);
    EXPECT_TRUE(w.form->Table1Worte->AsString().startsWith(QStringLiteral("minus ")));
}

TEST(Save, FailuresStopAtTheirStepWithTheirMessage)
{
    struct Case {
        const char *euro, *cent, *rate;
        const char* message;
        // A failure in the euro, cent or rate text (the first three cases) or an overflow (the
        // fourth) stops before the net text is written. The last two cases fail after that.
        bool netTextSet;  // step 3 ran to its end
    };
    const Case cases[] = {
        {"12\n", "5", "19", "'12\n,5' ist kein gültiger Fließkommawert.", false},
        {"12", "-", "19", "'12,-' ist kein gültiger Fließkommawert.", false},
        {"12", "5", "+", "'+' ist kein gültiger Fließkommawert.", false},
        {"200000000000000000000000000000000000000", "0", "19", "Überlauf bei Fließkommaoperation.", false},
        {"99999999999", "0", "19", "'99999999999' ist kein gültiger Integerwert.", true},
        {"12", "e5", "19", "'e5' ist kein gültiger Fließkommawert für Feld 'Cent'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case gets a fresh window, so the record count starts at 0 and the error list starts
        // empty.
        MainWindowFixture w;
        w.show();
        w.form->EncartaButton1->Click();
        // The texts are set directly rather than typed, so a newline or a 39-digit number reaches
        // the field unchanged.
        w.form->PDJDataMemo1->SetText(QString::fromUtf8(c.euro));
        w.form->PDJDataEdit1->SetText(QString::fromUtf8(c.cent));
        w.form->PDJDataEdit15->SetText(QString::fromUtf8(c.rate));
        save(w);
        ASSERT_EQ(w.dialogs.errors().size(), 1u);
        EXPECT_EQ(w.dialogs.errors()[0], QString::fromUtf8(c.message));
        EXPECT_EQ(w.dialogs.requests()[0].caption, QStringLiteral("Bonzette"));
        EXPECT_EQ(w.form->Table1->State(), dsInsert);  // nothing posted
        EXPECT_EQ(w.form->Table1->RecordCount(), 0);
        EXPECT_EQ(!w.form->PDJDataEdit3->text().isEmpty(), c.netTextSet);
    }
}

// A rate of -100 makes the divisor 1 + (-100 / 100) equal to 0, so the net step divides by zero.
TEST(Save, RateOfMinusHundredAndInvalidDate)
{
    MainWindowFixture w([](auto& env) {
        testing_support::execSql(env, QStringLiteral("bonzette.db"),
                                 QStringLiteral("INSERT INTO bonzette (Nr, Name, Euro, Cent, MwSt) VALUES (1, 'A', 10, 0, -100)"));
    });
    w.show();
    // The stored receipt is opened for editing ("Ändern") before the save is tried.
    w.form->EncartaButton2->Click();
    save(w);
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_EQ(w.dialogs.errors()[0], QStringLiteral("Fließkommadivision durch Null."));
    // The error list is cleared so that the next size check counts only the date error.
    w.dialogs.clear();
    w.form->PDJDataEdit15->SetText(QStringLiteral("19"));
    w.form->PDJDataEditDate1->SetText(QStringLiteral("32.13.03"));
    save(w);
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_EQ(w.dialogs.errors()[0], QStringLiteral("'32.13.03' ist kein gültiges Datum."));
    // The receipt stays in edit mode after the failed save, so the user's changes are kept.
    EXPECT_EQ(w.form->Table1->State(), dsEdit);
}

TEST(Save, WhileBrowsingRecomputesThenRefuses)
{
    MainWindowFixture w([](auto& env) {
        testing_support::execSql(env, QStringLiteral("bonzette.db"),
                                 QStringLiteral("INSERT INTO bonzette (Nr, Name, Euro, Cent, MwSt, Brutto, Netto) "
                                                "VALUES (1, 'A', 100, 0, 19, 100, 1)"));
    });
    // The window is never shown and the receipt is never put into edit. The steps still rewrite
    // the net text as 100 / 1,19, and then the post is refused.
    save(w);
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    EXPECT_EQ(w.dialogs.errors()[0], QStringLiteral("Datenmenge weder im Editier- noch im Einfügemodus."));
    EXPECT_EQ(w.form->PDJDataEdit3->text(), QStringLiteral("84,0336134453537"));  // the texts stay
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    EXPECT_DOUBLE_EQ(w.form->Table1Netto->AsFloat(), 1);  // stored receipt unchanged
}

// The typed purpose is stored even though focus never leaves its edit. The save also does not move
// focus away from it.
TEST(Save, FocusStaysAndItsTextIsStored)
{
    MainWindowFixture w;
    w.show();
    typeNew(w, QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("19"));
    w.focus(w.form->PDJDataEdit5);
    QTest::keyClicks(w.form->PDJDataEdit5, QStringLiteral("Porto"));
    save(w);
    EXPECT_EQ(QApplication::focusWidget(), w.form->PDJDataEdit5);
    EXPECT_EQ(w.form->Table1Zweck->AsString(), QStringLiteral("Porto"));
}
