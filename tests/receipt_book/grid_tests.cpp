// The receipt grid on the real main window: the rows around the current
// receipt in the current order, and every column within reach.
#include "tests/receipt_book/window_fixture.h"

#include "platform/db/dataset.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::addReceipts;
using testing_support::MainWindowFixture;

namespace {

// A dozen receipts whose numbers run against the name order: Nr 12 is
// "Abel", Nr 1 is "Mayer"; one has no name, one an umlaut.
const QStringList kNames = {QString(), QStringLiteral("Abel"), QStringLiteral("Bäcker"), QStringLiteral("Cordes"),
                            QStringLiteral("Dietz"), QStringLiteral("Ebert"), QStringLiteral("Fuchs"), QStringLiteral("Graf"),
                            QStringLiteral("Hahn"), QStringLiteral("Illig"), QStringLiteral("Jansen"), QStringLiteral("Mayer")};

void dozenAgainstNames(testing_support::TestEnvironment& env)
{
    QStringList rows;
    for (int i = 0; i < kNames.size(); ++i) {
        const QString name = kNames[i].isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + kNames[i] + QLatin1Char('\'');
        rows << QStringLiteral("%1, %2, NULL, '2004-01-02', %3").arg(kNames.size() - i).arg(name).arg(10 + i);
    }
    addReceipts(env, rows);
}

struct GridWindow : MainWindowFixture {
    GridWindow() : MainWindowFixture(dozenAgainstNames) { show(); }
    TDBGridEh* grid() const { return form->DBGridEh1; }
    // The names of the rows in view, the current one marked with "*".
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < grid()->VisibleRowCount(); ++r) {
            const QStringList texts = grid()->RowTexts(r);
            if (texts.isEmpty()) break;
            out << texts.value(1) + (r == grid()->CurrentRowIndex() ? QStringLiteral("*") : QString());
        }
        return out;
    }
    // The names from `first` on, `count` of them, with the current one marked.
    QStringList names(int first, int count, int current) const
    {
        QStringList out;
        for (int i = first; i < first + count; ++i) out << kNames[i] + (i == current ? QStringLiteral("*") : QString());
        return out;
    }
};

}  // namespace

TEST(ReceiptGrid, RowsAroundTheCurrentReceiptAtStartAndWhileMoving)
{
    GridWindow w;
    const int v = w.grid()->VisibleRowCount();
    ASSERT_GE(v, 3);
    ASSERT_LT(v, kNames.size() - 2);
    const int last = kNames.size() - 1;
    // The window opens on the last receipt in name order, the rows before it above.
    EXPECT_EQ(w.form->Table1Nr->AsInteger(), 1);
    EXPECT_EQ(w.rows(), w.names(last - v + 1, v, last));
    EXPECT_EQ(w.grid()->VerticalScrollBar()->value(), w.grid()->VerticalScrollBar()->maximum());
    // Moving within the rows moves the mark; the rows stay.
    w.form->PDJDataNavigator1->Click(nbPrior);
    EXPECT_EQ(w.rows(), w.names(last - v + 1, v, last - 1));
    w.form->PDJDataNavigator1->Click(nbNext);
    EXPECT_EQ(w.rows(), w.names(last - v + 1, v, last));
    w.form->PDJDataNavigator1->Click(nbFirst);
    EXPECT_EQ(w.rows(), w.names(0, v, 0));
    EXPECT_EQ(w.grid()->VerticalScrollBar()->value(), 0);
    for (int i = 1; i < v; ++i) w.form->PDJDataNavigator1->Click(nbNext);
    EXPECT_EQ(w.rows(), w.names(0, v, v - 1));
    // Past the last row in view the rows scroll by one.
    w.form->PDJDataNavigator1->Click(nbNext);
    EXPECT_EQ(w.rows(), w.names(1, v, v));
    // Back past the top likewise.
    for (int i = 0; i < v; ++i) w.form->PDJDataNavigator1->Click(nbPrior);
    EXPECT_EQ(w.rows(), w.names(0, v, 0));
    w.form->PDJDataNavigator1->Click(nbLast);
    EXPECT_EQ(w.rows(), w.names(last - v + 1, v, last));
    // A click on a row makes it current where it stands.
    QTest::mouseClick(w.grid(), Qt::LeftButton, {}, QPoint(60, w.grid()->RowHeight() * 2 + 3));
    EXPECT_EQ(w.rows(), w.names(last - v + 1, v, last - v + 2));
    // A search far off puts the found receipt in the middle.
    w.form->PDJEdit3->setText(QStringLiteral("E"));
    EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Ebert"));
    EXPECT_EQ(w.rows(), w.names(5 - v / 2, v, 5));
}

TEST(ReceiptGrid, ANewReceiptTakesTheCurrentRowsPlace)
{
    GridWindow w;
    const int v = w.grid()->VisibleRowCount();
    const int last = kNames.size() - 1;
    w.form->PDJDataNavigator1->Click(nbPrior);
    w.form->EncartaButton1->Click();  // "+Neu"
    ASSERT_EQ(w.form->Table1->State(), db::dsInsert);
    QStringList expected = w.names(last - v + 1, v - 2, -1);
    expected << QStringLiteral("*") << kNames[last - 1];
    EXPECT_EQ(w.rows(), expected);
    w.form->EncartaButton4->Click();  // "Abbrechen"
    EXPECT_EQ(w.rows(), w.names(last - v + 1, v, last - 1));
}

TEST(ReceiptGrid, EveryColumnTabReachesLiesInView)
{
    GridWindow w;
    TDBGridEh* grid = w.grid();
    ASSERT_TRUE(grid->HorizontalScrollBar()->isVisible());
    EXPECT_TRUE(grid->VerticalScrollBar()->isVisible());
    w.focus(grid);
    grid->SetSelectedIndex(0);
    const QRect view = grid->DataRect();
    for (int c = 0; c < int(grid->Columns.size()); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(grid->SelectedIndex(), c);
        EXPECT_TRUE(view.contains(grid->CellRect(c))) << grid->CellRect(c).x() << " " << grid->CellRect(c).right();
        QTest::keyClick(grid, Qt::Key_Tab);
    }
    EXPECT_GT(grid->HorizontalScrollBar()->value(), 0);
    // Typing edits the cell in view.
    QTest::keyClicks(grid, QStringLiteral("Ulm"));
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(view.contains(grid->InplaceEditor()->geometry()));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Escape);
    // Back with the arrow keys to the first column.
    for (int c = int(grid->Columns.size()) - 1; c > 0; --c) QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    EXPECT_TRUE(view.contains(grid->CellRect(0)));
    EXPECT_EQ(grid->HorizontalScrollBar()->value(), 0);
}

TEST(ReceiptGrid, TabAndShiftTabRunThroughTheCellsRowAfterRow)
{
    GridWindow w;
    TDBGridEh* grid = w.grid();
    const int lastColumn = int(grid->Columns.size()) - 1;
    const int lastReceipt = kNames.size() - 1;
    // Receipts by their place in name order; "Ort" typed into the last cell
    // before the key, when given.
    const struct {
        int receipt, column;
        bool back;
        const char* typed;
        int reachedReceipt, reachedColumn;
    } cases[] = {
        {5, 3, false, nullptr, 5, 4},
        {5, 3, true, nullptr, 5, 2},
        {5, lastColumn, false, nullptr, 6, 0},
        {5, 0, true, nullptr, 4, lastColumn},
        {0, lastColumn, false, nullptr, 1, 0},
        {lastReceipt, 0, true, nullptr, lastReceipt - 1, lastColumn},
        {lastReceipt, lastColumn, false, nullptr, lastReceipt, lastColumn},  // the last receipt stops it
        {0, 0, true, nullptr, 0, 0},                                        // the first likewise
        {5, lastColumn, false, "Kiel", 6, 0},                               // the typed text is stored first
        {lastReceipt, lastColumn, false, "Ulm", lastReceipt, lastColumn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "receipt " << c.receipt << ", column " << c.column << (c.back ? ", Shift+Tab" : ", Tab")
                                        << (c.typed ? ", typed" : ""));
        w.form->Table1->First();
        w.form->Table1->MoveBy(c.receipt);
        w.focus(grid);
        grid->SetSelectedIndex(c.column);
        QWidget* target = grid;
        if (c.typed) {
            QTest::keyClicks(grid, QString::fromLatin1(c.typed));
            ASSERT_NE(grid->InplaceEditor(), nullptr);
            target = grid->InplaceEditor();
        }
        if (c.back) QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
        else QTest::keyClick(target, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(w.form->Table1Name->AsString(), kNames[c.reachedReceipt]);
        EXPECT_EQ(grid->SelectedIndex(), c.reachedColumn);
        EXPECT_TRUE(grid->DataRect().contains(grid->CellRect(c.reachedColumn)));
        // The grid keeps the focus: no other control was left or entered.
        EXPECT_EQ(w.form->ActiveControl(), grid);
        EXPECT_EQ(QApplication::focusWidget(), grid);
        if (c.typed) {
            EXPECT_EQ(w.form->Table1->State(), db::dsBrowse);
            w.form->Table1->First();
            w.form->Table1->MoveBy(c.receipt);
            EXPECT_EQ(w.form->Table1Finanzamt->AsString(), QString::fromLatin1(c.typed));
        }
    }
    EXPECT_TRUE(w.dialogs.errors().empty());
}

TEST(ReceiptGrid, TheRowIndicatorMarksABrowsedAnEditedAndANewReceipt)
{
    GridWindow w;
    TDBGridEh* grid = w.grid();
    auto mark = [grid] {
        QApplication::processEvents();
        const int rh = grid->RowHeight();
        return grid->grab(QRect(0, rh * (grid->CurrentRowIndex() + 1), grid->DataRect().left(), rh)).toImage();
    };
    const QImage browsed = mark();
    w.focus(grid);
    grid->SetSelectedIndex(1);
    QTest::keyClicks(grid, QStringLiteral("B"));  // the cell edits the receipt
    ASSERT_EQ(w.form->Table1->State(), db::dsEdit);
    const QImage edited = mark();
    EXPECT_NE(edited, browsed);
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Escape);
    w.form->EncartaButton4->Click();  // "Abbrechen"
    ASSERT_EQ(w.form->Table1->State(), db::dsBrowse);
    EXPECT_EQ(mark(), browsed);
    w.form->EncartaButton2->Click();  // "Ändern"
    EXPECT_EQ(mark(), edited);
    w.form->EncartaButton4->Click();
    w.form->EncartaButton1->Click();  // "+Neu"
    ASSERT_EQ(w.form->Table1->State(), db::dsInsert);
    const QImage inserted = mark();
    EXPECT_NE(inserted, browsed);
    EXPECT_NE(inserted, edited);
}
