// Browsing, search, sort, filter, the list print, the calculator and the
// firm-name panel on the real main window.
#include "tests/receipt_book/window_fixture.h"
#include "tests/support/user_input.h"

#include "platform/controls/calculator.h"
#include "platform/controls/filterdialog.h"
#include "platform/db/dataset.h"
#include "platform/print/gridprinter.h"
#include "platform/print/vpe.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::db;
using testing_support::addReceipts;
using testing_support::execSql;
using testing_support::MainWindowFixture;

namespace {

// Three receipts whose name order differs from their number order.
void threeReceipts(testing_support::TestEnvironment& env)
{
    // Name order is Adler (2), Bauer (3), Meier (1). Meier and Bauer share 31.12.03, and only
    // Adler has 02.01.04. The last value of each row is what the list prints as Brutto, so Adler's
    // 10 shows as 10,00.
    addReceipts(env, {QStringLiteral("1, 'Meier', NULL, '2003-12-31', 30"), QStringLiteral("2, 'Adler', NULL, '2004-01-02', 10"),
                      QStringLiteral("3, 'Bauer', NULL, '2003-12-31', 20")});
}

// Answers the next modal form with `user` and records that it ran.
struct ModalAnswer {
    // The new hook counts each run and then hands the form to `user`. The earlier hook is kept so
    // that it can be put back.
    explicit ModalAnswer(std::function<void(TForm*)> user)
    {
        // The hook captures `this`, so it points at this object for as long as it is installed.
        previous = TForm::setModalHook([this, user](TForm* f) {
            ++runs;
            user(f);
        });
    }
    // The previous hook is put back when the object goes out of scope, so each answer covers only
    // the modal runs in its own block.
    ~ModalAnswer() { TForm::setModalHook(previous); }
    TForm::ModalHook previous;
    int runs = 0;
};

QStringList listedNames(const TPrintDBGridEh& printer)
{
    // Column 4 of the list is the name.
    QStringList out;
    // All pages are walked, so a list that spills over pages comes back as one sequence. value(3)
    // gives an empty text for a row shorter than four cells.
    for (int i = 0; i < printer.PageCount(); ++i)
        for (const QStringList& row : printer.Page(i).rows) out << row.value(3);
    return out;
}

}  // namespace

// ---- search and sort order ------------------------------------------------------

TEST(Search, EmptyTextFirstBeyondEveryKeyLastOtherwiseNearest)
{
    MainWindowFixture w(threeReceipts);
    struct Case {
        QString text;
        QString name;
    };
    // Each search moves to the first key at or after the text. "b" finds Bauer. "Bb" sorts after
    // Bauer, so it finds Meier. "Zz" is past every key and stays on the last one, Meier. The empty
    // text finds the first key, Adler. "adler" finds Adler, so the match ignores case.
    for (const Case& c : {Case{QStringLiteral("b"), QStringLiteral("Bauer")}, Case{QStringLiteral("Zz"), QStringLiteral("Meier")},
                          Case{QStringLiteral("Bb"), QStringLiteral("Meier")}, Case{QString(), QStringLiteral("Adler")},
                          Case{QStringLiteral("adler"), QStringLiteral("Adler")}}) {
        w.form->PDJEdit3->setText(c.text);
        EXPECT_EQ(w.form->Table1Name->AsString(), c.name) << c.text.toStdString();
        EXPECT_EQ(w.form->PDJEdit3->text(), c.text);  // the box keeps its text
    }
}

TEST(Search, TypingWhileANewReceiptIsPendingPostsItWithoutTheSaveSteps)
{
    MainWindowFixture w(threeReceipts);
    w.show();
    w.form->EncartaButton1->Click();
    // Only the euro text and the name are filled in, and none of the save steps run.
    QTest::keyClicks(w.form->PDJDataMemo1, QStringLiteral("12"));
    w.focus(w.form->PDJDataEdit8);
    QTest::keyClicks(w.form->PDJDataEdit8, QStringLiteral("Neu"));
    w.focus(w.form->PDJEdit3);
    // "N" finds the nearest name, which is the new receipt Neu itself once it is posted.
    QTest::keyClicks(w.form->PDJEdit3, QStringLiteral("N"));
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    ASSERT_EQ(w.form->Table1->RecordCount(), 4);
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Neu"));
    EXPECT_DOUBLE_EQ(w.form->Table1Euro->AsFloat(), 12);
    // The derived amounts and words stay null, because typing in the search posts the receipt
    // without running the save steps.
    EXPECT_TRUE(w.form->Table1Brutto->IsNull());
    EXPECT_TRUE(w.form->Table1Netto->IsNull());
    EXPECT_TRUE(w.form->Table1Mwst_Euro->IsNull());
    EXPECT_TRUE(w.form->Table1Worte->IsNull());
    // An untouched new receipt is dropped.
    w.form->EncartaButton1->Click();
    // The new receipt is left unchanged when the search moves away from it, so no fourth row is
    // added.
    w.form->PDJEdit3->setText(QStringLiteral("A"));
    EXPECT_EQ(w.form->Table1->RecordCount(), 4);
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Adler"));
}

TEST(Sort, ChangingTheOrderKeepsTheReceiptAndTheSearchFollowsIt)
{
    MainWindowFixture w(threeReceipts);
    // The window starts in name order.
    EXPECT_EQ(w.form->DBIndexCombo1->currentText(), QStringLiteral("Name"));
    w.form->PDJEdit3->setText(QStringLiteral("Bauer"));
    w.form->DBIndexCombo1->Choose(QStringLiteral("Nr"));
    EXPECT_EQ(w.form->DBIndexCombo1->currentText(), QStringLiteral("Nr"));
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Bauer"));
    // In number order the search text is taken as a number, so "2" finds Adler.
    w.form->PDJEdit3->setText(QStringLiteral("2"));
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Adler"));
    // "9" is past every number, so the search lands on the last receipt, number 3.
    w.form->PDJEdit3->setText(QStringLiteral("9"));
    EXPECT_EQ(w.form->Table1Nr->AsInteger(), 3);
    // Letters or a fraction on the whole-number key: the conversion error, the receipt stays.
    w.form->PDJEdit3->setText(QStringLiteral("2"));
    w.dialogs.clear();
    w.form->PDJEdit3->setText(QStringLiteral("x"));
    w.form->PDJEdit3->setText(QStringLiteral("1,5"));
    ASSERT_EQ(w.dialogs.errors().size(), 2u);
    EXPECT_EQ(w.dialogs.errors()[0], QStringLiteral("'x' ist kein gültiger Integerwert."));
    EXPECT_EQ(w.dialogs.errors()[1], QStringLiteral("'1,5' ist kein gültiger Integerwert."));
    EXPECT_EQ(w.form->Table1Nr->AsInteger(), 2);
    // The date order searches dates.
    w.form->DBIndexCombo1->Choose(QStringLiteral("Datum"));
    // 01.01.04 falls between 31.12.03 and 02.01.04, so the nearest date at or after it is Adler's.
    w.form->PDJEdit3->setText(QStringLiteral("01.01.04"));
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Adler"));
}

// ---- filter -----------------------------------------------------------------------

TEST(Filter, TheFormOffersTheFieldsAndSettings)
{
    MainWindowFixture w(threeReceipts);
    ModalAnswer user([](TForm* f) {
        auto* form = dynamic_cast<TDBFilterForm*>(f);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Caption(), QStringLiteral("Filter"));
        // "Stasse" is the input's name exactly as the form offers it. The check is that these
        // inputs exist and that "Zusatz" does not.
        for (const char* field : {"Datum", "Vorname", "Name", "Stasse", "PLZ", "Ort", "Land", "Zweck", "Steuer-Nr",
                                  "Finanzamt", "Brutto"})
            EXPECT_NE(form->Input(QString::fromLatin1(field)), nullptr) << field;
        EXPECT_EQ(form->Input(QStringLiteral("Zusatz")), nullptr);
        ASSERT_NE(form->FilterCheck(), nullptr);
        EXPECT_TRUE(form->FilterCheck()->isChecked());
        EXPECT_EQ(form->FilterCheck()->text(), QStringLiteral("Filtern"));
        EXPECT_EQ(form->ClearButton()->text(), QStringLiteral("Alles löschen"));
        EXPECT_EQ(form->OkButton()->text(), QStringLiteral("OK"));
        EXPECT_EQ(form->CancelButton()->text(), QStringLiteral("Abbruch"));
        EXPECT_EQ(form->HelpButton()->text(), QStringLiteral("Hilfe"));
        EXPECT_EQ(TForm::helpContextOf(form->Input(QStringLiteral("Name"))), 100);
        EXPECT_EQ(form->Client()->palette().color(QPalette::Window), QColor(214, 214, 214));
        EXPECT_TRUE(form->Input(QStringLiteral("Name"))->font().bold());
        // "Alles löschen" empties every input.
        form->Input(QStringLiteral("Name"))->setText(QStringLiteral("x"));
        form->Input(QStringLiteral("Ort"))->setText(QStringLiteral("y"));
        form->ClearButton()->click();
        // All input texts joined together give an empty string, so every input is empty after
        // "Alles löschen".
        EXPECT_TRUE(form->Values().join(QString()).isEmpty());
        // "Abbruch" ends the modal run without any effect, so the table still shows all three
        // receipts.
        form->CancelButton()->click();
    });
    w.form->EncartaButton6->Click();
    EXPECT_EQ(user.runs, 1);
    EXPECT_EQ(w.form->Table1->RecordCount(), 3);
}

// The help window that the filter form opens ("Hilfe" or F1) takes input
// while the form still runs and opens beside it, belonging to the main window.
TEST(Filter, HelpWindowIsUsableWhileTheFormRuns)
{
    MainWindowFixture w(threeReceipts);
    Application().SetHelpFile(QStringLiteral("Zv-Bonzette.hlp"));
    w.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    // The first pass opens help with the button and the second with F1. Both are checked against
    // the same three conditions.
    for (bool byKey : {false, true}) {
        bool closed = false, formStays = false, owned = false;
        ModalAnswer user([&](TForm* f) {
            auto* form = static_cast<TDBFilterForm*>(f);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
            if (byKey) QTest::keyClick(form->Input(QStringLiteral("Name")), Qt::Key_F1);
            else form->HelpButton()->click();
            // If no help window is found, the three flags stay false and the expectations below
            // fail. The run still ends through "Abbruch".
            QPushButton* close = testing_support::helpCloseButton();
            if (close && QTest::qWaitForWindowExposed(close->window())) {
                // The help window's parent is the main window and not the filter form.
                owned = close->window()->parentWidget() == w.form.get();
                testing_support::userClick(close);
                // After the close click no close button can be found, so the help window is gone.
                closed = testing_support::helpCloseButton() == nullptr;
                formStays = form->isVisible();
            }
            // "Abbruch" ends the modal run, which is what lets Click() return below.
            form->CancelButton()->click();
        });
        w.form->EncartaButton6->Click();
        EXPECT_TRUE(closed) << byKey;
        EXPECT_TRUE(formStays) << byKey;
        EXPECT_TRUE(owned) << byKey;
    }
}

TEST(Filter, OkFiltersByTheValuesAbbruchKeepsTheFilterInForce)
{
    MainWindowFixture w([](auto& env) {
        threeReceipts(env);
        // The towns are Meier Köln, Adler Kiel and Bauer Bonn.
        execSql(env, QStringLiteral("bonzette.db"),
                QStringLiteral("UPDATE bonzette SET Ort = CASE Nr WHEN 1 THEN 'Köln' WHEN 2 THEN 'Kiel' ELSE 'Bonn' END"));
    });
    auto filterWith = [&](std::map<QString, QString> values, bool filtering, bool ok = true) {
        ModalAnswer user([&](TForm* f) {
            auto* form = static_cast<TDBFilterForm*>(f);
            // Every input is cleared first, so values from an earlier run do not carry into this
            // case.
            form->ClearButton()->click();
            for (const auto& [field, value] : values) form->Input(field)->setText(value);
            form->FilterCheck()->setChecked(filtering);
            (ok ? form->OkButton() : form->CancelButton())->click();
        });
        w.form->EncartaButton6->Click();
    };
    struct Case {
        std::map<QString, QString> values;
        int count;
        QString first;  // in name order
    };
    // "K" passes Köln and Kiel, so Meier and Adler pass, with Adler first by name. "k%" passes
    // nothing. 31.12.03 passes Meier and Bauer. Brutto 10,00 passes only Adler. Date and "kö"
    // together pass only Meier, so the two conditions must both hold. No values passes all three
    // receipts.
    const Case cases[] = {
        {{{QStringLiteral("Name"), QStringLiteral("ba")}}, 1, QStringLiteral("Bauer")},
        {{{QStringLiteral("Ort"), QStringLiteral("K")}}, 2, QStringLiteral("Adler")},
        {{{QStringLiteral("Ort"), QStringLiteral("k%")}}, 0, QString()},  // a typed % is no wildcard
        {{{QStringLiteral("Datum"), QStringLiteral("31.12.03")}}, 2, QStringLiteral("Bauer")},
        {{{QStringLiteral("Brutto"), QStringLiteral("10,00")}}, 1, QStringLiteral("Adler")},
        {{{QStringLiteral("Datum"), QStringLiteral("31.12.03")}, {QStringLiteral("Ort"), QStringLiteral("kö")}}, 1,
         QStringLiteral("Meier")},
        {{}, 3, QStringLiteral("Adler")},
    };
    for (const Case& c : cases) {
        // The cursor is moved to the last receipt first. The expected first name then shows that
        // applying the filter goes to the first passing receipt.
        w.form->Table1->Last();
        filterWith(c.values, true);
        EXPECT_EQ(w.form->Table1->RecordCount(), c.count) << c.values.size();
        EXPECT_EQ(w.form->Table1Name->AsString(), c.first);
    }
    // "Abbruch" takes nothing; the filter in force stays.
    filterWith({{QStringLiteral("Name"), QStringLiteral("ba")}}, true);
    // This run types "m" but ends with "Abbruch", so the earlier "ba" filter still holds and only
    // Bauer passes.
    filterWith({{QStringLiteral("Name"), QStringLiteral("m")}}, true, false);
    EXPECT_EQ(w.form->Table1->RecordCount(), 1);
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Bauer"));
    // Esc closes the form as "Abbruch" does.
    {
        ModalAnswer esc([](TForm* f) {
            auto* form = static_cast<TDBFilterForm*>(f);
            form->Input(QStringLiteral("Name"))->setText(QStringLiteral("m"));
            QTest::keyClick(form->Input(QStringLiteral("Name")), Qt::Key_Escape);
            EXPECT_FALSE(form->isVisible());
        });
        // Esc is used here in place of a button. It ends the run after "m" is typed, and the count
        // stays 1.
        w.form->EncartaButton6->Click();
        EXPECT_EQ(esc.runs, 1);
    }
    EXPECT_EQ(w.form->Table1->RecordCount(), 1);
    // The next run shows the values in force; the check box switches filtering.
    ModalAnswer look([](TForm* f) {
        auto* form = static_cast<TDBFilterForm*>(f);
        EXPECT_EQ(form->Input(QStringLiteral("Name"))->text(), QStringLiteral("ba"));
        form->FilterCheck()->setChecked(false);
        form->OkButton()->click();
    });
    w.form->EncartaButton6->Click();
    // Clearing the check box and confirming with OK turns filtering off. All three receipts
    // return, and the cursor is on the first by name.
    EXPECT_FALSE(w.form->Table1->Filtered());
    EXPECT_EQ(w.form->Table1->RecordCount(), 3);
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Adler"));
}

TEST(Filter, AValueThatDoesNotFitItsFieldIsReportedAndTheFormStaysOpen)
{
    MainWindowFixture w(threeReceipts);
    ModalAnswer user([&](TForm* f) {
        auto* form = static_cast<TDBFilterForm*>(f);
        form->Input(QStringLiteral("Brutto"))->setText(QStringLiteral("zehn"));
        form->Input(QStringLiteral("Name"))->setText(QStringLiteral("A"));
        // 'zehn' cannot be read as a number. The OK is refused, the form stays open, and the other
        // inputs keep their text.
        form->OkButton()->click();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->Input(QStringLiteral("Name"))->text(), QStringLiteral("A"));
        // Brutto is cleared again so that the second OK fails only on the date.
        form->Input(QStringLiteral("Brutto"))->setText(QStringLiteral("31.12.03"));
        form->Input(QStringLiteral("Brutto"))->clear();
        form->Input(QStringLiteral("Datum"))->setText(QStringLiteral("32.13.03"));
        form->OkButton()->click();
        EXPECT_TRUE(form->isVisible());
        form->CancelButton()->click();
    });
    w.form->EncartaButton6->Click();
    // One error box appears for each refused OK. Only the first message is compared.
    ASSERT_EQ(w.dialogs.errors().size(), 2u);
    EXPECT_EQ(w.dialogs.errors()[0], QStringLiteral("'zehn' ist kein gültiger Fließkommawert."));
    // The run ends with "Abbruch", so the refused values never filter the table.
    EXPECT_EQ(w.form->Table1->RecordCount(), 3);
}

// ---- list print ---------------------------------------------------------------------

TEST(ListPrint, ListsThePassingReceiptsInTheCurrentOrderAndKeepsTheCurrentOne)
{
    MainWindowFixture w([](auto& env) {
        threeReceipts(env);
        addReceipts(env, {QStringLiteral("4, 'Zander', NULL, NULL, 5")});
    });
    // Bauer is made current so the test can check that the print leaves the cursor where it was.
    w.form->PDJEdit3->setText(QStringLiteral("Bauer"));
    // The list runs in name order, not number order. The first row is Adler, number 2.
    w.form->PrintDBGridEh1->Preview();
    EXPECT_EQ(listedNames(*w.form->PrintDBGridEh1),
              (QStringList{QStringLiteral("Adler"), QStringLiteral("Bauer"), QStringLiteral("Meier"), QStringLiteral("Zander")}));
    EXPECT_EQ(w.form->PrintDBGridEh1->Titles(),
              (QStringList{QStringLiteral("Nr"), QStringLiteral("Datum"), QStringLiteral("Vorname"), QStringLiteral("Name"),
                           QStringLiteral("Brutto"), QStringLiteral("Zweck"), QStringLiteral("PLZ"), QStringLiteral("Ort")}));
    const QStringList first = w.form->PrintDBGridEh1->Page(0).rows[0];
    EXPECT_EQ(first.value(0), QStringLiteral("2"));
    EXPECT_EQ(first.value(1), QStringLiteral("02.01.04"));
    EXPECT_EQ(first.value(4), QStringLiteral("10,00"));
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Bauer"));

    // Filter "Datum = 31.12.03" in number order: Meier (1), Bauer (3).
    w.form->DBIndexCombo1->Choose(QStringLiteral("Nr"));
    ModalAnswer user([](TForm* f) {
        auto* form = static_cast<TDBFilterForm*>(f);
        form->Input(QStringLiteral("Datum"))->setText(QStringLiteral("31.12.03"));
        form->OkButton()->click();
    });
    w.form->EncartaButton6->Click();
    // In number order the filtered receipts are Meier (1) and Bauer (3), so Last() lands on Bauer.
    w.form->Table1->Last();
    // The menu handler is called directly. The list follows the current number order and the
    // filter.
    w.form->ListeDrucken1Click();
    EXPECT_EQ(listedNames(*w.form->PrintDBGridEh1), (QStringList{QStringLiteral("Meier"), QStringLiteral("Bauer")}));
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Bauer"));
}

TEST(ListPrint, ASecondPrintShowsTheNewListInTheSameWindow)
{
    MainWindowFixture w(threeReceipts);
    w.show();
    EXPECT_EQ(w.form->PrintDBGridEh1->PreviewWindow(), nullptr);
    w.form->ListeDrucken1->trigger();
    // The first print creates the preview window. Before that there is none.
    TPrintPreviewEh* preview = w.form->PrintDBGridEh1->PreviewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(preview->PageCount(), 1);
    // A receipt is added behind the open window. It shows up only because the second print reads
    // the table again.
    addReceipts(w.env, {QStringLiteral("9, 'Neu', NULL, NULL, NULL")});
    preview->close();
    w.form->ListeDrucken1->trigger();
    // The second print shows the same window object again instead of opening a new one.
    EXPECT_EQ(w.form->PrintDBGridEh1->PreviewWindow(), preview);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(listedNames(*w.form->PrintDBGridEh1).size(), 4);
}

// The list is what the table held at the call; meanwhile nothing holds the
// table, so saves go on while the preview stays open.
TEST(ListPrint, ThePreviewShowsTheListAsItWasAndKeepsNoReadOpen)
{
    MainWindowFixture w(threeReceipts);
    TPrintDBGridEh& printer = *w.form->PrintDBGridEh1;
    // The list is taken once, at this call.
    printer.Preview();
    addReceipts(w.env, {QStringLiteral("9, 'Neu', NULL, NULL, NULL")});
    w.form->EncartaButton1->Click();
    w.form->PDJDataEdit8->setText(QStringLiteral("Zorn"));
    // Both the receipt added through the environment and the one posted here go in without an
    // error while the preview is open.
    w.form->Table1->Post();
    EXPECT_EQ(w.form->Table1->RecordCount(), 5);
    EXPECT_TRUE(w.dialogs.errors().empty());
    // Drawing the page view does not read the table again, so the three names from the call are
    // still there.
    printer.PreviewWindow()->PageView()->grab();
    EXPECT_EQ(listedNames(printer), (QStringList{QStringLiteral("Adler"), QStringLiteral("Bauer"), QStringLiteral("Meier")}));
    // A new Preview() reads the table again and now lists five receipts.
    printer.Preview();
    EXPECT_EQ(listedNames(printer).size(), 5);
}

TEST(ListPrint, TheMenuLeavesThePrintPanelShownThePanelsButtonHidesIt)
{
    MainWindowFixture w(threeReceipts);
    w.show();
    // EncartaButton7 shows the print panel (Panel4).
    w.form->EncartaButton7->Click();
    EXPECT_TRUE(w.form->Panel4->isVisible());
    w.form->ListeDrucken1->trigger();
    EXPECT_TRUE(w.form->Panel4->isVisible());
    // EncartaButton8 prints the list and hides the panel. The three listed names show that it
    // printed.
    w.form->EncartaButton8->Click();
    EXPECT_FALSE(w.form->Panel4->isVisible());
    EXPECT_EQ(listedNames(*w.form->PrintDBGridEh1).size(), 3);
    w.form->EncartaButton7->Click();
    // EncartaButton12 hides the panel too. This test does not check whether it prints.
    w.form->EncartaButton12->Click();
    EXPECT_FALSE(w.form->Panel4->isVisible());
}

TEST(ListPrint, ALongListRunsOverPagesWithinTheMarginsAndPrintsToPdf)
{
    MainWindowFixture w([](auto& env) {
        QStringList rows;
        // The numbers are padded to three digits, so 7 gives N007. This makes name order match
        // number order, so N010 comes after N009.
        for (int i = 1; i <= 130; ++i) rows << QStringLiteral("%1, 'N%2', NULL, NULL, %1").arg(i).arg(i, 3, 10, QLatin1Char('0'));
        addReceipts(env, rows);
    });
    // N077 sits in the middle of the list. The check at the end shows the print does not move the
    // cursor.
    w.form->PDJEdit3->setText(QStringLiteral("N077"));
    TPrintDBGridEh& printer = *w.form->PrintDBGridEh1;
    printer.Preview();
    const QStringList names = listedNames(printer);
    ASSERT_EQ(names.size(), 130);
    EXPECT_EQ(names.first(), QStringLiteral("N001"));
    EXPECT_EQ(names.last(), QStringLiteral("N130"));
    ASSERT_GE(printer.PageCount(), 2);
    EXPECT_EQ(printer.PreviewWindow()->PageCount(), printer.PageCount());
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("N077"));

    const QString pdf = w.env.root() + QStringLiteral("/liste.pdf");
    // The hook stands in for the printer dialog. It sends the output to a PDF file and returns
    // true as an accepted dialog would. The hook in force before it is put back right after the
    // print.
    const auto previous = setVpePrinterDialogHook([&](QPrinter& p, VpePrinterDialog which) {
        EXPECT_EQ(which, VpePrinterDialog::Print);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    printer.PreviewWindow()->PrintAction()->trigger();
    setVpePrinterDialogHook(previous);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // "/Type /Page" is counted only when a newline, ">>" or a space follows it, so the "/Type
    // /Pages" entry is never counted. The number of page objects must equal the preview's page
    // count.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>>") + bytes.count("/Type /Page "),
              qsizetype(printer.PageCount()));
}

// Stretched rows are measured page by page in steps; every row is listed once.
TEST(ListPrint, StretchedRowsAreLaidOutInStepsAndListedOnce)
{
    MainWindowFixture w([](auto& env) {
        QStringList rows;
        for (int i = 1; i <= 300; ++i) rows << QStringLiteral("%1, 'N%2', NULL, NULL, %1").arg(i).arg(i, 3, 10, QLatin1Char('0'));
        addReceipts(env, rows);
        // Every even-numbered receipt gets a purpose long enough to wrap in its column.
        execSql(env, QStringLiteral("bonzette.db"),
                QStringLiteral("UPDATE bonzette SET Zweck = 'ein sehr langer Zweck, der in seiner Spalte umbricht' WHERE Nr % 2 = 0"));
    });
    TPrintDBGridEh& printer = *w.form->PrintDBGridEh1;
    printer.Preview();
    // This is the page count without stretched rows, kept for comparison.
    const int plain = printer.PageCount();
    printer.Options.StretchRows = true;
    printer.Preview();
    // With stretched rows, Preview() can return before the layout has run over every row, so only
    // one page is certain at this point.
    EXPECT_GE(printer.PageCount(), 1);
    // FinishLayout() runs the remaining layout steps. After it the progress bar is hidden, and the
    // wrapped rows have made more pages than before.
    printer.FinishLayout();
    EXPECT_TRUE(printer.LaidOut());
    EXPECT_FALSE(printer.PreviewWindow()->Progress()->isVisible());
    EXPECT_GT(printer.PageCount(), plain);
    const QStringList names = listedNames(printer);
    ASSERT_EQ(names.size(), 300);
    EXPECT_EQ(names.first(), QStringLiteral("N001"));
    EXPECT_EQ(names.last(), QStringLiteral("N300"));
    // The status line reports the final page count, not a count from partway through the layout.
    EXPECT_EQ(printer.PreviewWindow()->StatusText(), QStringLiteral("Seite 1 von %1").arg(printer.PageCount()));
}

TEST(ListPrint, ThePrinterSetupIsKeptForTheRun)
{
    MainWindowFixture w(threeReceipts);
    TPrintDBGridEh& printer = *w.form->PrintDBGridEh1;
    printer.Preview();
    // These are the defaults before any setup is run: a top margin of 2 and the font Arial.
    EXPECT_DOUBLE_EQ(printer.PageMargins.Top, 2);
    EXPECT_EQ(printer.PrintFontName, QStringLiteral("Arial"));
    ModalAnswer user([](TForm* f) {
        EXPECT_EQ(f->Caption(), QStringLiteral("Druckereinrichtung"));
        // The setup form has four spin boxes and four check boxes. The first spin box is the top
        // margin. The second check box switches colored printing.
        const auto spins = f->findChildren<QDoubleSpinBox*>();
        ASSERT_EQ(spins.size(), 4);
        EXPECT_DOUBLE_EQ(spins[0]->value(), 2);
        EXPECT_DOUBLE_EQ(spins[3]->value(), 0.5);
        spins[0]->setValue(5);
        const auto checks = f->findChildren<QCheckBox*>();
        ASSERT_EQ(checks.size(), 4);
        for (QCheckBox* c : checks) EXPECT_FALSE(c->isChecked());
        checks[1]->setChecked(true);
        // Confirming with mrOk takes the changed values into the printer.
        f->SetModalResult(mrOk);
    });
    printer.PreviewWindow()->SetupAction()->trigger();
    EXPECT_EQ(user.runs, 1);
    EXPECT_DOUBLE_EQ(printer.PageMargins.Top, 5);
    EXPECT_TRUE(printer.Options.Colored);
    printer.PreviewWindow()->close();
    // A fresh print from the menu keeps the margin and color set earlier, so the setup lasts for
    // the whole run.
    w.form->ListeDrucken1Click();
    EXPECT_DOUBLE_EQ(printer.PageMargins.Top, 5);
    EXPECT_TRUE(printer.Options.Colored);
}

// ---- copy, calculator -------------------------------------------------------------

TEST(Copy, LeavesAnUnsavedCopyThatAbbrechenDrops)
{
    MainWindowFixture w(threeReceipts);
    w.form->PDJEdit3->setText(QStringLiteral("Bauer"));
    // The copy puts a new receipt into insert mode with Bauer's name and date. Its number stays
    // null, and the table still counts three until a post.
    w.form->SMDBNavigator1->click();
    EXPECT_EQ(w.form->Table1->State(), dsInsert);
    EXPECT_EQ(w.form->PDJDataEdit8->text(), QStringLiteral("Bauer"));
    EXPECT_EQ(w.form->PDJDataEditDate1->Text(), QStringLiteral("31.12.03"));
    EXPECT_TRUE(w.form->Table1Nr->IsNull());
    EXPECT_EQ(w.form->Table1->RecordCount(), 3);
    // "Abbrechen" drops the unsaved copy.
    w.form->EncartaButton4->Click();
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    EXPECT_EQ(w.form->Table1->RecordCount(), 3);
}

// With no current receipt (a filter nothing passes) "Kopieren" does nothing,
// so that the next move stores no empty receipt; a real copy still posts.
TEST(Copy, WithoutACurrentReceiptDoesNothing)
{
    MainWindowFixture w(threeReceipts);
    ModalAnswer user([](TForm* f) {
        auto* form = static_cast<TDBFilterForm*>(f);
        form->Input(QStringLiteral("Name"))->setText(QStringLiteral("Niemand"));
        form->OkButton()->click();
    });
    w.form->EncartaButton6->Click();
    ASSERT_TRUE(w.form->Table1->IsEmpty());
    // With nothing current, the click leaves the table in browse mode.
    w.form->SMDBNavigator1->click();
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    // This move would post any pending insert. The unfiltered count of three shows that no empty
    // receipt was stored.
    w.form->PDJDataNavigator1->Click(nbFirst);
    w.form->Table1->SetFiltered(false);
    EXPECT_EQ(w.form->Table1->RecordCount(), 3);
    w.form->PDJEdit3->setText(QStringLiteral("Bauer"));
    w.form->SMDBNavigator1->click();
    // Moving away from a real copy posts it, so a fourth receipt appears.
    w.form->PDJDataNavigator1->Click(nbFirst);
    EXPECT_EQ(w.form->Table1->RecordCount(), 4);
    // The copy button is flat, the navigator silver.
    EXPECT_TRUE(w.form->SMDBNavigator1->autoRaise());
    EXPECT_EQ(w.form->PDJDataNavigator1->Button(nbNext)->palette().color(QPalette::Button), QColor(192, 192, 192));
}

TEST(Calculator, RunsModallyUnderItsTitleAndItsResultReachesNoField)
{
    MainWindowFixture w(threeReceipts);
    const QString before = w.form->PDJDataMemo1->Text();
    ModalAnswer user([](TForm* f) {
        auto* calc = dynamic_cast<TCalculatorForm*>(f);
        ASSERT_NE(calc, nullptr);
        EXPECT_EQ(calc->Caption(), QStringLiteral("Taschenrechner"));
        EXPECT_TRUE(calc->isModal());
        // The keys "12,5*2=" work out to 12,5 × 2 = 25, with a comma as the decimal sign.
        for (QChar k : QStringLiteral("12,5*2=")) calc->Button(k)->click();
        EXPECT_EQ(calc->DisplayEdit()->text(), QStringLiteral("25"));
        calc->OkButton()->click();
    });
    w.form->Taschenrechner1->trigger();
    EXPECT_EQ(user.runs, 1);
    // The result stays in the calculator component. The memo, the table state and the record count
    // are all unchanged.
    EXPECT_DOUBLE_EQ(w.form->RxCalculator1->Value, 25);
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    EXPECT_EQ(w.form->PDJDataMemo1->Text(), before);
    EXPECT_EQ(w.form->Table1->RecordCount(), 3);
}

TEST(Tools, TheCalculatorAndTheFilterFormOpenOverTheMainWindow)
{
    MainWindowFixture w(threeReceipts);
    w.show();
    // The main window is moved away from its first place so that centering over it is a real
    // check. processEvents lets the move take effect first.
    w.form->move(180, 90);
    QApplication::processEvents();
    const struct {
        const char* what;
        std::function<void()> run;
    } commands[] = {
        {"Taschenrechner", [&] { w.form->Taschenrechner1->trigger(); }},
        {"Filtern", [&] { w.form->EncartaButton6->Click(); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        ModalAnswer user([&](TForm* f) {
            // Owned by the main window, so that a window manager keeps it above.
            EXPECT_EQ(f->parentWidget(), w.form.get());
            ASSERT_NE(f->windowHandle(), nullptr);
            EXPECT_EQ(f->windowHandle()->transientParent(), w.form->windowHandle());
            // The form's centre may be off by at most one pixel in total, which allows for halving
            // odd sizes.
            const QPoint offset = f->frameGeometry().center() - w.form->frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << ", " << offset.y();
            // Close() ends the modal run so that the command returns.
            f->Close();
        });
        c.run();
        EXPECT_EQ(user.runs, 1);
    }
}

// ---- firm-name panel ----------------------------------------------------------------

TEST(FirmPanel, CommandsFollowTheirVisibilityTable)
{
    MainWindowFixture w;
    w.show();
    auto state = [&] {
        // The three flags are the firm panel (Panel3), Panel2 and the receipt navigator.
        return std::tuple(w.form->Panel3->isVisible(), w.form->Panel2->isVisible(), w.form->PDJDataNavigator1->isVisible());
    };
    EXPECT_EQ(state(), std::tuple(false, true, true));
    w.form->Nameeintragen1->trigger();
    // The menu command shows the firm panel and leaves Panel2 and the navigator visible.
    EXPECT_EQ(state(), std::tuple(true, true, true));
    w.form->EncartaButton9->Click();
    EXPECT_EQ(state(), std::tuple(false, true, true));
    QTest::mouseClick(w.form->PDJDataEdit4, Qt::LeftButton);
    // A click in the firm name edit opens the firm panel and hides Panel2 and the receipt
    // navigator.
    EXPECT_EQ(state(), std::tuple(true, false, false));
    // The open panel covers the firm name and town.
    for (QWidget* covered : {static_cast<QWidget*>(w.form->PDJDataEdit4), static_cast<QWidget*>(w.form->PDJDataEdit6)}) {
        const QPoint centre = covered->geometry().center();
        // Whatever widget lies at each covered edit's centre must be the firm panel or one of its
        // children, so the panel is on top.
        QWidget* top = w.form->Panel1->childAt(centre);
        EXPECT_TRUE(top == w.form->Panel3 || w.form->Panel3->isAncestorOf(top));
    }
    w.form->EncartaButton9->Click();
    EXPECT_EQ(state(), std::tuple(false, true, true));
    QTest::mouseClick(w.form->PDJDataEdit6, Qt::LeftButton);
    EXPECT_EQ(state(), std::tuple(true, false, false));
    // Independent of the print panel.
    w.form->EncartaButton7->Click();
    EXPECT_TRUE(w.form->Panel4->isVisible());
    EXPECT_TRUE(w.form->Panel3->isVisible());
}

TEST(FirmPanel, HoldsItsComponentsWithTheirTexts)
{
    MainWindowFixture w;
    auto* p = w.form->Panel3;
    EXPECT_EQ(p->geometry(), QRect(0, 0, 545, 321));
    EXPECT_EQ(TForm::helpContextOf(w.form->PDJDataEdit16), 100);
    EXPECT_EQ(w.form->Label28->text(),
              QStringLiteral("Klicken Sie auf \"Neu\", tragen Sie Ihren Firmennamen und Ihren Ort ein. Klicken Sie auf speichern."));
    EXPECT_EQ(w.form->Label28->pos(), QPoint(8, 16));
    EXPECT_EQ(w.form->PDJDataNavigator2->geometry(), QRect(16, 40, 400, 41));
    const std::pair<TDataButtonType, const char*> buttons[] = {
        {nbInsert, "neu"}, {nbDelete, "löschen"}, {nbEdit, "ändern"}, {nbPost, "speichern"}, {nbCancel, "rückg."}};
    for (const auto& [type, text] : buttons) {
        QToolButton* b = w.form->PDJDataNavigator2->Button(type);
        ASSERT_NE(b, nullptr) << text;
        EXPECT_EQ(b->text(), QString::fromUtf8(text));
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(text));
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    // The navigator does not create these buttons at all, so Button() returns null for each one.
    for (TDataButtonType hidden : {nbFirst, nbPrior, nbNext, nbLast, nbRefresh})
        EXPECT_EQ(w.form->PDJDataNavigator2->Button(hidden), nullptr);
    EXPECT_EQ(w.form->EncartaButton9->text(), QStringLiteral("Schließen"));
    EXPECT_EQ(w.form->EncartaButton9->geometry(), QRect(448, 40, 86, 25));
    EXPECT_EQ(w.form->Label26->text(), QStringLiteral("Name (Firmenname)"));
    EXPECT_EQ(w.form->Label27->pos(), QPoint(328, 104));
    EXPECT_EQ(w.form->PDJDataEdit16->geometry().topLeft(), QPoint(16, 120));
    EXPECT_EQ(w.form->PDJDataEdit17->width(), 209);
    EXPECT_EQ(w.form->PDJDataGrid1->geometry(), QRect(16, 160, 521, 153));
    EXPECT_EQ(w.form->PDJDataGrid1->Color, 33023u);
    ASSERT_EQ(w.form->PDJDataGrid1->Columns.size(), 2u);
    // The display widths: the name's column is wider than the town's by 46 : 31.
    EXPECT_NEAR(double(w.form->PDJDataGrid1->Columns[0].Width - 4) / (w.form->PDJDataGrid1->Columns[1].Width - 4), 46.0 / 31, 0.01);
}

TEST(FirmPanel, TheNavigatorEditsNameDbAndAsksBeforeDeleting)
{
    MainWindowFixture w;
    w.show();
    w.form->Nameeintragen1Click();
    // A new firm record goes into Name.db through Table2, not into the receipts.
    w.form->PDJDataNavigator2->Button(nbInsert)->click();
    EXPECT_EQ(w.form->Table2->State(), dsInsert);
    w.focus(w.form->PDJDataEdit16);
    QTest::keyClicks(w.form->PDJDataEdit16, QStringLiteral("Vantorik GmbH"));
    w.focus(w.form->PDJDataEdit17);
    QTest::keyClicks(w.form->PDJDataEdit17, QStringLiteral("Bonn"));
    w.form->PDJDataNavigator2->Button(nbPost)->click();
    EXPECT_EQ(w.form->Table2->State(), dsBrowse);
    EXPECT_EQ(w.form->Table2->RecordCount(), 1);
    // The posted firm shows in the main window's name and town edits as well as in the grid.
    EXPECT_EQ(w.form->PDJDataEdit4->text(), QStringLiteral("Vantorik GmbH"));
    EXPECT_EQ(w.form->PDJDataEdit6->text(), QStringLiteral("Bonn"));
    EXPECT_EQ(w.form->PDJDataGrid1->RowTexts(0), (QStringList{QStringLiteral("Vantorik GmbH"), QStringLiteral("Bonn")}));

    // "ändern", then "rückg." drops the change.
    w.form->PDJDataNavigator2->Button(nbEdit)->click();
    EXPECT_EQ(w.form->Table2->State(), dsEdit);
    w.form->PDJDataNavigator2->Button(nbCancel)->click();
    EXPECT_EQ(w.form->Table2->State(), dsBrowse);

    // "löschen": "Abbrechen" (or Esc, or closing) keeps, "OK" deletes.
    w.dialogs.answer(mrCancel);
    w.form->PDJDataNavigator2->Button(nbDelete)->click();
    EXPECT_EQ(w.form->Table2->RecordCount(), 1);
    ASSERT_EQ(w.dialogs.requests().size(), 1u);
    const DialogRequest q = w.dialogs.requests()[0];
    // The confirmation box has its own text and caption, is a confirmation type, and offers OK and
    // Cancel.
    EXPECT_EQ(q.text, QStringLiteral("Delete record ?"));
    EXPECT_EQ(q.caption, QStringLiteral("Bestätigen"));
    EXPECT_EQ(q.type, MsgDlgType::Confirmation);
    EXPECT_EQ(q.buttons, unsigned(mbOK | mbCancel));
    w.dialogs.answer(mrOk);
    w.form->PDJDataNavigator2->Button(nbDelete)->click();
    EXPECT_EQ(w.form->Table2->RecordCount(), 0);
    // After the only firm is deleted, the main window's name edit is empty.
    EXPECT_EQ(w.form->PDJDataEdit4->text(), QString());

    // Closing the panel leaves a pending firm record pending.
    w.form->PDJDataNavigator2->Button(nbInsert)->click();
    // Closing the panel does not cancel or post the pending insert.
    w.form->EncartaButton9Click();
    EXPECT_EQ(w.form->Table2->State(), dsInsert);
}

TEST(FirmPanel, AClickOnAGridRowMakesThatFirmCurrent)
{
    MainWindowFixture w([](auto& env) {
        execSql(env, QStringLiteral("Name.db"), QStringLiteral("INSERT INTO Name (Name, Ort) VALUES ('Erste', 'Bonn'), ('Zweite', 'Kiel')"));
    });
    w.show();
    w.form->Nameeintragen1Click();
    // The first firm is current when the panel opens.
    EXPECT_EQ(w.form->PDJDataEdit4->text(), QStringLiteral("Erste"));
    const int rh = w.form->PDJDataGrid1->RowHeight();
    // A y of 2,5 row heights (50 for 20-pixel rows) hits the middle of the third row from the top.
    // Below the title row that is the second firm.
    QTest::mouseClick(w.form->PDJDataGrid1, Qt::LeftButton, {}, QPoint(40, rh * 2 + rh / 2));
    EXPECT_EQ(w.form->PDJDataEdit4->text(), QStringLiteral("Zweite"));
    EXPECT_EQ(w.form->PDJDataEdit6->text(), QStringLiteral("Kiel"));
}

// ---- in-place editing in the grids ---------------------------------------------------

TEST(GridEditing, ACellEditsTheReceiptLikeItsFieldAndTheMovePostsIt)
{
    MainWindowFixture w(threeReceipts);
    w.show();
    w.form->PDJEdit3->setText(QStringLiteral("Adler"));
    TDBGridEh* grid = w.form->DBGridEh1;
    w.focus(grid);
    // Column 0 is the number, which never opens an editor.
    grid->SetSelectedIndex(0);
    QTest::keyClicks(grid, QStringLiteral("7"));  // Nr never edits
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    // The first key opens the editor and puts the table into edit mode. The letter also becomes
    // the start of the text, so "A" plus "hrens" gives Ahrens.
    QTest::keyClicks(grid, QStringLiteral("A"));
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(w.form->Table1->State(), dsEdit);
    QTest::keyClicks(grid->InplaceEditor(), QStringLiteral("hrens"));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(w.form->PDJDataEdit8->text(), QStringLiteral("Ahrens"));
    // Esc drops the editor's text.
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("Ahrens"));
    QTest::keyClicks(grid->InplaceEditor(), QStringLiteral("Xy"));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Escape);
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Ahrens"));
    // A number cell takes its text through the field's conversion.
    grid->SetSelectedIndex(4);
    QTest::keyClicks(grid, QStringLiteral("x"));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    ASSERT_EQ(w.dialogs.errors().size(), 1u);
    // The editor's text goes through the field's conversion. On failure an error box appears and
    // the editor stays open for a new value.
    EXPECT_EQ(w.dialogs.errors()[0], QStringLiteral("'x' ist kein gültiger Fließkommawert für Feld 'Brutto'"));
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    grid->InplaceEditor()->setText(QStringLiteral("12,5"));
    // The move posts the receipt as it stands, without the save steps.
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Down);
    EXPECT_EQ(w.form->Table1->State(), dsBrowse);
    // Ahrens is searched again because Down moved the cursor to the next receipt.
    w.form->PDJEdit3->setText(QStringLiteral("Ahrens"));
    EXPECT_DOUBLE_EQ(w.form->Table1Brutto->AsFloat(), 12.5);
    // The words stay null because the grid's post skips the save steps. The count stays three, so
    // the edit changed the receipt and added none.
    EXPECT_TRUE(w.form->Table1Worte->IsNull());
    EXPECT_EQ(w.form->Table1->RecordCount(), 3);
}

TEST(GridEditing, CtrlDelDeletesAfterTheGridsConfirmation)
{
    MainWindowFixture w(threeReceipts);
    w.show();
    w.form->PDJEdit3->setText(QStringLiteral("Bauer"));
    w.focus(w.form->DBGridEh1);
    // The first Ctrl+Del is answered Cancel, so Bauer is kept.
    w.dialogs.answer(mrCancel);
    QTest::keyClick(w.form->DBGridEh1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(w.form->Table1->RecordCount(), 3);
    ASSERT_EQ(w.dialogs.requests().size(), 1u);
    EXPECT_EQ(w.dialogs.requests()[0].buttons, unsigned(mbOK | mbCancel));
    w.dialogs.answer(mrOk);
    QTest::keyClick(w.form->DBGridEh1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(w.form->Table1->RecordCount(), 2);
}

TEST(GridEditing, TheFirmGridEditsNameDb)
{
    MainWindowFixture w([](auto& env) {
        execSql(env, QStringLiteral("Name.db"), QStringLiteral("INSERT INTO Name (Name, Ort) VALUES ('Erste', 'Bonn')"));
    });
    w.show();
    w.form->Nameeintragen1Click();
    TDBGridEh* grid = w.form->PDJDataGrid1;
    w.focus(grid);
    // Column 1 of the firm grid is the town.
    grid->SetSelectedIndex(1);
    QTest::keyClicks(grid, QStringLiteral("Kiel"));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    // Return takes the text into the field but leaves Table2 in edit mode. Only the navigator's
    // "speichern" posts it.
    EXPECT_EQ(w.form->Table2->State(), dsEdit);
    w.form->PDJDataNavigator2->Button(nbPost)->click();
    EXPECT_EQ(w.form->PDJDataEdit6->text(), QStringLiteral("Kiel"));
    EXPECT_EQ(w.form->Table2->RecordCount(), 1);
}
