// Enter and exit of the receipt's controls as the window's focus moves the way
// a desktop moves it: Tab, clicks, code, a menu, modal boxes that take the
// focus, a second window, and the window losing and regaining activation.
#include "tests/receipt_book/window_fixture.h"

#include "platform/db/dataset.h"
#include "platform/print/vpe.h"
#include "platform/print/vpepreview.h"

#include <QClipboard>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::db;
using receipt_book::TForm1;
using testing_support::execSql;
using testing_support::MainWindowFixture;
using testing_support::TestEnvironment;

namespace {

// The exact text of the information box expected when the net field, the VAT-in-euro field or the
// Nr field is clicked into, trailing blank included, since the rows compare it whole against each
// request's text.
const QString kBox1 = QStringLiteral(
    "Die Felder \"Nr\" + \"MwSt EUR\" + \"Netto\" werden beim Speichern automatisch vom Programm ausgefüllt. ");
// Expected text of the box that clicking into the words field (PDJDataEdit18) opens.
const QString kBox2 = QStringLiteral("Das Feld wird automatisch vom Programm ausgefüllt. ");

// Each pass delivers posted events and then processes pending ones, and handling them can post
// more (focus changes, the zero-delay reactivation queued by RealBoxes), so one pass can leave
// work behind that a check would then miss.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// The desktop activates a window: the window system's activation, as a
// window manager gives it.
void activate(QWidget* window)
{
    // activateWindow is only a request to the window system; setActiveWindow makes Qt treat the
    // window as active directly, so focus comes back to the window's focus widget on platforms
    // that ignore the request.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    settle();
}

// Every dialog as a real modal box that takes the focus from the window, is
// closed by the user once it has it, and after which the desktop activates
// the window below again, a moment later, as a window manager does. A loop
// of boxes stops after a few, so that a fault fails instead of hanging.
class RealBoxes {
public:
    // Installs show as the dialog answerer for the object's lifetime and keeps the previous one,
    // which the destructor puts back, so instances must end in reverse order of creation.
    RealBoxes()
    {
        previous_ = setDialogAnswerer([this](const DialogRequest& r) { return show(r); });
    }
    ~RealBoxes() { setDialogAnswerer(std::move(previous_)); }
    // Copying is refused because the installed lambda holds this, and two copies would each
    // restore previous_.
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

    // The text of every request in order, including those past the fifth that are answered without
    // a box; the rows compare it with their expected boxes.
    std::vector<QString> texts;
    // Whether each box had the focus before it closed.
    std::vector<bool> hadFocus;

private:
    // Records the text and, up to the fifth request, shows a real modal QMessageBox over the
    // active window, polled every 2 ms; the poll closes it as soon as it is the active window, so
    // hadFocus gets true, or after 1500 ticks regardless, so hadFocus gets false. Every request is
    // answered IDOK.
    int show(const DialogRequest& r)
    {
        texts.push_back(r.text);
        // From the sixth request on, no box is shown, so a fault that keeps opening boxes ends
        // here and fails on the text count instead of hanging.
        if (texts.size() > 5) return IDOK;
        // May be null when no window is active; the box then has no parent and no reactivation is
        // queued afterwards.
        QWidget* below = QApplication::activeWindow();
        QMessageBox box(below);
        box.setWindowTitle(r.caption);
        box.setText(r.text);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        int ticks = 0;
        QTimer poll;
        // Captures box and ticks by reference, which holds because poll is declared after them and
        // so is destroyed before them, when show returns.
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            if (QApplication::activeWindow() != &box && ++ticks < 1500) return;
            hadFocus.push_back(QApplication::activeWindow() == &box);
            box.done(0);
        });
        poll.start(2);
        box.exec();
        // The zero-delay timer runs only when events are next processed after exec returns, giving
        // the later activation a window manager gives; with below as context it is dropped if that
        // window is gone by then.
        if (below) QTimer::singleShot(0, below, [below] { activate(below); });
        return IDOK;
    }
    DialogAnswerer previous_;
};

// Opens a menu of the menu bar as the user does and waits until it shows.
QMenu* openMenu(TForm1& form, QMenu* menu)
{
    // Clicks the centre of the menu's title in the bar, then waits up to 100 times 2 ms for the
    // popup; the menu is returned even if it never showed, and pick and closeMenu check its
    // visibility.
    QMenuBar* bar = form.MenuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    for (int i = 0; i < 100 && !menu->isVisible(); ++i) QTest::qWait(2);
    settle();
    // The offscreen platform activates the popup; a desktop keeps the window
    // active while its menu is open.
    if (QApplication::activeWindow() != &form) activate(&form);
    return menu;
}

// Picks an item of a shown menu by keyboard.
void pick(QMenu* menu, QAction* item)
{
    EXPECT_TRUE(menu->isVisible());
    // Making the item active and pressing Return triggers it through the menu's keyboard path, not
    // by calling the action.
    menu->setActiveAction(item);
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
}

// Needs a menu that openMenu has shown; afterwards neither the menu nor the menu bar holds the
// focus.
void closeMenu(TForm1& form, QMenu* menu)
{
    EXPECT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
    if (QApplication::activeWindow() != &form) activate(&form);
    // The first Esc leaves the menu bar highlighted for the keyboard, the
    // second one leaves the menu bar.
    EXPECT_EQ(QApplication::focusWidget(), form.MenuBar());
    QTest::keyClick(form.MenuBar(), Qt::Key_Escape);
    settle();
}

void click(QWidget* w)
{
    // Clicks 4 pixels in from the left edge at half height, which lands inside the text of an edit
    // rather than on its border.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
    settle();
}

// Sends Tab to whichever widget has the focus now, then settles so the resulting exit and enter
// have run before the caller checks.
void tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab), settle(); }

// The window with every enter and exit of its data controls logged by name.
struct FocusWindow : MainWindowFixture {
    // Wraps OnEnter and OnExit of eleven data controls, the date control through its inner edit;
    // each wrapper logs first and then calls the handler it replaced, so the form's own behaviour
    // is kept. Controls not in the table, such as PDJDataEdit6 or the grid, log nothing.
    explicit FocusWindow(const std::function<void(TestEnvironment&)>& prepare = {}) : MainWindowFixture(prepare)
    {
        const std::pair<const char*, TDataControl*> controls[] = {
            {"Euro", form->PDJDataMemo1},   {"Cent", form->PDJDataEdit1},   {"MwSt", form->PDJDataEdit15},
            {"Zweck", form->PDJDataEdit5},  {"Datum", form->PDJDataEditDate1->Edit()},
            {"Vorname", form->PDJDataEdit7}, {"Netto", form->PDJDataEdit3}, {"MwStEuro", form->PDJDataEdit2},
            {"Nr", form->PDJDataEdit10},    {"Worte", form->PDJDataEdit18}, {"Finanzamt", form->PDJDataEdit14},
        };
        for (const auto& [name, control] : controls) {
            const QString n = QString::fromLatin1(name);
            // The previous handler is captured by value, so it still runs after the member is
            // replaced; an empty one is skipped.
            control->OnEnter = [this, n, old = control->OnEnter] {
                log << QStringLiteral("enter ") + n;
                if (old) old();
            };
            control->OnExit = [this, n, old = control->OnExit] {
                log << QStringLiteral("exit ") + n;
                if (old) old();
            };
        }
    }
    // Shows the window as the desktop does and clears what that logged.
    void open()
    {
        form->show();
        activate(form.get());
        // Clears what the initial activation logged and any dialogs recorded so far, so only later
        // steps are compared.
        log.clear();
        dialogs.clear();
    }
    QStringList log;
};

// One stored receipt of 12 euro and 7 cent, loaded as the texts "12" and "7"; the rows expect the
// gross text "12,07" when nothing recomposes it.
void oneReceipt(TestEnvironment& env)
{
    execSql(env, QStringLiteral("bonzette.db"),
            QStringLiteral("INSERT INTO bonzette (Nr, Euro, Cent, MwSt, Netto, Mwst_Euro, Brutto, Name, Zweck) "
                           "VALUES (1, 12, 7, 19, 10.14, 1.93, 12.07, 'Adler', 'Porto')"));
}

}  // namespace

// ---- the transitions, row by row ------------------------------------------------

TEST(FocusTransitions, RaiseEnterAndExitOnlyWhenTheActiveControlChanges)
{
    // One transition: from is made active by code and setup types into it, both before the log is
    // cleared; how is the step under test, and log, boxes and activeAfter are what it must
    // produce. check may be nullptr.
    struct Row {
        const char* name;
        // Made the active control by SetActiveControl before setup runs.
        QWidget* (*from)(TForm1&);  // made the active control first, by code
        void (*setup)(FocusWindow&);  // then typed into it
        // The step whose enter/exit entries and boxes are compared.
        void (*how)(FocusWindow&);
        QStringList log;
        std::vector<QString> boxes;  // information and error boxes, in order
        // Expected as both the form's ActiveControl and Qt's focus widget, and evaluated after how
        // has run, so it may return a widget that how creates.
        QWidget* (*activeAfter)(TForm1&);
        void (*check)(FocusWindow&);
    };
    // A captureless lambda, so it converts to the function pointer setup expects.
    auto none = [](FocusWindow&) {};
    const Row rows[] = {
        {"Tab from the euro input", [](TForm1& f) -> QWidget* { return f.PDJDataMemo1; }, none, [](FocusWindow&) { tab(); },
         {"exit Euro", "enter Cent"}, {}, [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; }, nullptr},
        {"Tab from the cent input composes the gross text",
         [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; },
         [](FocusWindow& w) {
             w.form->PDJDataEdit1->selectAll();
             QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("5"));
         },
         [](FocusWindow&) { tab(); }, {"exit Cent", "enter MwSt"}, {},
         [](TForm1& f) -> QWidget* { return f.PDJDataEdit15; },
         [](FocusWindow& w) {
             // Leaving the cent input with "5" composes the gross text from euro 12 and cent 5 as
             // "12,5".
             EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QStringLiteral("12,5"));
             EXPECT_DOUBLE_EQ(w.form->Table1Cent->AsFloat(), 5);  // written back on the way out
             EXPECT_EQ(w.form->Table1->State(), dsEdit);
         }},
        {"click into the net field", [](TForm1& f) -> QWidget* { return f.PDJDataEdit5; }, none,
         [](FocusWindow& w) { click(w.form->PDJDataEdit3); }, {"exit Zweck", "enter Netto"}, {kBox1},
         [](TForm1& f) -> QWidget* { return f.PDJDataEdit3; }, nullptr},
        {"click into the VAT field, then once more", [](TForm1& f) -> QWidget* { return f.PDJDataEdit5; }, none,
         [](FocusWindow& w) {
             click(w.form->PDJDataEdit2);
             click(w.form->PDJDataEdit2);
         },
         {"exit Zweck", "enter MwStEuro"}, {kBox1}, [](TForm1& f) -> QWidget* { return f.PDJDataEdit2; }, nullptr},
        {"click the Nr field twice", [](TForm1& f) -> QWidget* { return f.PDJDataEdit5; }, none,
         [](FocusWindow& w) {
             // A second click on the Nr field logs no second enter but opens the box again, unlike
             // the VAT field, which opens it once.
             click(w.form->PDJDataEdit10);
             click(w.form->PDJDataEdit10);
         },
         {"exit Zweck", "enter Nr"}, {kBox1, kBox1}, [](TForm1& f) -> QWidget* { return f.PDJDataEdit10; }, nullptr},
        {"click the words field twice", [](TForm1& f) -> QWidget* { return f.PDJDataEdit5; }, none,
         [](FocusWindow& w) {
             click(w.form->PDJDataEdit18);
             click(w.form->PDJDataEdit18);
         },
         {"exit Zweck", "enter Worte"}, {kBox2, kBox2}, [](TForm1& f) -> QWidget* { return f.PDJDataEdit18; },
         nullptr},
        {"Tab into the words field", [](TForm1& f) -> QWidget* { return f.PDJDataEdit6; }, none,
         [](FocusWindow&) { tab(); }, {"enter Worte"}, {}, [](TForm1& f) -> QWidget* { return f.PDJDataEdit18; },
         nullptr},
        {"a failed exit from the cent input", [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; },
         [](FocusWindow& w) {
             // The cent input refuses to be left with "-": nothing is logged, the error box is the
             // only box, and the focus and the selected text stay.
             w.form->PDJDataEdit1->selectAll();
             QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("-"));
         },
         [](FocusWindow&) { tab(); }, {}, {QStringLiteral("'-' ist kein gültiger Fließkommawert für Feld 'Cent'")},
         [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; },
         [](FocusWindow& w) {
             EXPECT_EQ(w.form->PDJDataEdit1->selectedText(), QStringLiteral("-"));
             EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QStringLiteral("12,07"));  // not composed
             EXPECT_DOUBLE_EQ(w.form->Table1Cent->AsFloat(), 7);
         }},
        {"a failed exit by a click into the net field", [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; },
         [](FocusWindow& w) {
             w.form->PDJDataEdit1->selectAll();
             QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("+"));
         },
         [](FocusWindow& w) { click(w.form->PDJDataEdit3); }, {},
         {QStringLiteral("'+' ist kein gültiger Fließkommawert für Feld 'Cent'")},
         [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; }, nullptr},
        {"code: +Neu makes the euro input active", [](TForm1& f) -> QWidget* { return f.PDJDataEdit5; }, none,
         [](FocusWindow& w) { w.form->EncartaButton1->Click(); }, {"exit Zweck", "enter Euro"}, {},
         [](TForm1& f) -> QWidget* { return f.PDJDataMemo1; },
         [](FocusWindow& w) { EXPECT_EQ(w.form->Table1->State(), dsInsert); }},
        {"a menu opened and closed", [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; },
         [](FocusWindow& w) { QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("5")); },
         [](FocusWindow& w) { closeMenu(*w.form, openMenu(*w.form, w.form->Datei1)); }, {}, {},
         [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; },
         [](FocusWindow& w) {
             EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QStringLiteral("12,07"));
             EXPECT_DOUBLE_EQ(w.form->Table1Cent->AsFloat(), 7);  // nothing written back
         }},
        {"a modal box", [](TForm1& f) -> QWidget* { return f.PDJDataEdit3; }, none,
         [](FocusWindow&) {
             // Goes through the dialog answerer, so RealBoxes shows it as a real box that takes
             // the focus; returning to the net field afterwards must not log an exit or enter.
             Application().MessageBox(QStringLiteral("Hallo"), QStringLiteral("Test"), MB_OK);
             settle();
         },
         {}, {QStringLiteral("Hallo")}, [](TForm1& f) -> QWidget* { return f.PDJDataEdit3; }, nullptr},
        {"the about box, a window of its own", [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; },
         [](FocusWindow& w) { QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("5")); },
         [](FocusWindow& w) {
             // The hook runs in place of the modal loop of a TForm: it activates the about box,
             // taking activation from the main window, and closes it; the previous hook is
             // restored before the window is activated again.
             const auto old = TForm::setModalHook([](TForm* box) {
                 activate(box);
                 box->Close();
             });
             w.form->Info1Click();
             TForm::setModalHook(old);
             activate(w.form.get());
         },
         {}, {}, [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; },
         [](FocusWindow& w) { EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QStringLiteral("12,07")); }},
        {"a second top-level window", [](TForm1& f) -> QWidget* { return f.PDJDataEdit3; }, none,
         [](FocusWindow& w) {
             // A top-level of its own, destroyed when the lambda ends, after the form has been
             // activated again; while it is active its edit has the focus, yet the form's controls
             // log nothing.
             QWidget other;
             auto* edit = new QLineEdit(&other);
             other.show();
             activate(&other);
             EXPECT_EQ(QApplication::focusWidget(), edit);
             activate(w.form.get());
         },
         {}, {}, [](TForm1& f) -> QWidget* { return f.PDJDataEdit3; }, nullptr},
        {"the window deactivated and activated again", [](TForm1& f) -> QWidget* { return f.PDJDataEdit2; }, none,
         [](FocusWindow& w) {
             // With no active window Qt has no focus widget; on reactivation the form gives the
             // focus back to PDJDataEdit2 without an exit or enter.
             QApplication::setActiveWindow(nullptr);
             settle();
             EXPECT_EQ(QApplication::focusWidget(), nullptr);
             activate(w.form.get());
         },
         {}, {}, [](TForm1& f) -> QWidget* { return f.PDJDataEdit2; }, nullptr},
        {"the grid's cell editor left for a data edit", [](TForm1& f) -> QWidget* { return f.DBGridEh1; },
         [](FocusWindow& w) {
             // Selects column 1 and types, which opens the grid's in-place editor; the click below
             // must close it and write "Bauer" into Name, and only "enter Zweck" is logged because
             // the grid is not wrapped.
             w.form->DBGridEh1->SetSelectedIndex(1);
             QTest::keyClicks(w.form->DBGridEh1, QStringLiteral("Bauer"));
             ASSERT_NE(w.form->DBGridEh1->InplaceEditor(), nullptr);
         },
         [](FocusWindow& w) { click(w.form->PDJDataEdit5); }, {"enter Zweck"}, {},
         [](TForm1& f) -> QWidget* { return f.PDJDataEdit5; },
         [](FocusWindow& w) {
             EXPECT_EQ(w.form->DBGridEh1->InplaceEditor(), nullptr);
             EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Bauer"));
         }},
        {"the grid's cell editor and a menu", [](TForm1& f) -> QWidget* { return f.DBGridEh1; },
         [](FocusWindow& w) {
             // Here the menu's round trip must leave the editor open with the focus and nothing
             // posted, so Name still holds the stored "Adler".
             w.form->DBGridEh1->SetSelectedIndex(1);
             QTest::keyClicks(w.form->DBGridEh1, QStringLiteral("Bauer"));
         },
         [](FocusWindow& w) { closeMenu(*w.form, openMenu(*w.form, w.form->Datei1)); }, {}, {},
         [](TForm1& f) -> QWidget* { return f.DBGridEh1->InplaceEditor(); },
         [](FocusWindow& w) { EXPECT_EQ(w.form->Table1Name->AsString(), QStringLiteral("Adler")); }},
    };
    // Every row gets a fresh window with the same receipt and its own RealBoxes, so no state
    // carries over; log and box texts are cleared after setup so only how is compared.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FocusWindow w(oneReceipt);
        RealBoxes boxes;
        w.open();
        w.form->SetActiveControl(row.from(*w.form));
        settle();
        row.setup(w);
        w.log.clear();
        boxes.texts.clear();
        row.how(w);
        settle();
        EXPECT_EQ(w.log, row.log);
        EXPECT_EQ(boxes.texts, row.boxes);
        // hadFocus is not cleared with texts, so boxes shown during setup must also have had the
        // focus.
        for (bool focused : boxes.hadFocus) EXPECT_TRUE(focused);
        EXPECT_EQ(w.form->ActiveControl(), row.activeAfter(*w.form));
        EXPECT_EQ(QApplication::focusWidget(), row.activeAfter(*w.form));
        if (row.check) row.check(w);
    }
}

// ---- the faults of entry, save and print ------------------------------------------

TEST(FocusFaults, InformationBoxOneOpensOncePerEntryAndClosingItReturnsWithoutAnother)
{
    // Runs once for the net field and once for the VAT-in-euro field; the five settles give the
    // queued reactivation time to run, so a second box opened by regaining the focus would show
    // up.
    for (const bool vat : {false, true}) {
        SCOPED_TRACE(vat ? "VAT field" : "net field");
        FocusWindow w(oneReceipt);
        RealBoxes boxes;
        w.open();
        QWidget* field = vat ? static_cast<QWidget*>(w.form->PDJDataEdit2) : w.form->PDJDataEdit3;
        click(field);
        for (int i = 0; i < 5; ++i) settle();
        EXPECT_EQ(boxes.texts, std::vector<QString>{kBox1});
        EXPECT_EQ(QApplication::focusWidget(), field);
        // Entering it again after another field opens it once more.
        click(w.form->PDJDataEdit5);
        // Clicking into the purpose field and back makes a new entry, which must open the box once
        // more, two in all.
        click(field);
        for (int i = 0; i < 5; ++i) settle();
        EXPECT_EQ(boxes.texts, (std::vector<QString>{kBox1, kBox1}));
        // Entering these fields must not add a record: still the one receipt of oneReceipt.
        EXPECT_EQ(w.form->Table1->RecordCount(), 1);
    }
}

// The window starts with an empty table; each case types a value its field cannot take into a new
// receipt, then clicks Save with the cursor still in the input.
TEST(FocusFaults, AFailedSaveShowsOnlyTheErrorBoxOfItsStep)
{
    const struct {
        const char* name;
        QWidget* (*widget)(TForm1&);
        const char* typed;  // a blank comes by pasting: the key is refused
        const char* message;
    } cases[] = {
        {"euro +", [](TForm1& f) -> QWidget* { return f.PDJDataMemo1; }, "+", "'+' ist kein gültiger Integerwert."},
        {"euro blank", [](TForm1& f) -> QWidget* { return f.PDJDataMemo1; }, " ", "' ' ist kein gültiger Integerwert."},
        {"euro with a line break", [](TForm1& f) -> QWidget* { return f.PDJDataMemo1; }, "12\n5", "'12\n5,0' ist kein gültiger Fließkommawert."},
        {"cent -", [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; }, "-", "'0,-' ist kein gültiger Fließkommawert."},
        {"rate +", [](TForm1& f) -> QWidget* { return f.PDJDataEdit15; }, "+", "'+' ist kein gültiger Fließkommawert."},
        {"cent E1", [](TForm1& f) -> QWidget* { return f.PDJDataEdit1; }, "E1",
         "'E1' ist kein gültiger Fließkommawert für Feld 'Cent'"},
        {"date 32.13.03", [](TForm1& f) -> QWidget* { return f.PDJDataEditDate1->Edit(); }, "32.13.03",
         "'32.13.03' ist kein gültiges Datum."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FocusWindow w;
        RealBoxes boxes;
        w.open();
        w.form->EncartaButton1->Click();  // "+Neu"
        QWidget* input = c.widget(*w.form);
        click(input);
        // A line break is typed with Return, a blank is pasted from the clipboard with Ctrl+V, and
        // every other character is typed as a key.
        for (QChar ch : QString::fromUtf8(c.typed)) {
            if (ch == QLatin1Char('\n')) {
                QTest::keyClick(input, Qt::Key_Return);
            } else if (ch == QLatin1Char(' ')) {
                QApplication::clipboard()->setText(QStringLiteral(" "));
                QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(input, QString(ch));
            }
        }
        w.log.clear();
        // A real mouse click, so the click's focus handling runs as it does on a desktop:
        // afterwards only the error box of this step may have appeared, nothing is logged, the
        // focus stays in the input, and no record is written.
        QTest::mouseClick(w.form->EncartaButton3, Qt::LeftButton);  // "Speichern", the cursor still in the input
        for (int i = 0; i < 5; ++i) settle();
        EXPECT_EQ(boxes.texts, std::vector<QString>{QString::fromUtf8(c.message)});
        EXPECT_EQ(w.log, QStringList());
        EXPECT_EQ(QApplication::focusWidget(), input);
        EXPECT_EQ(w.form->Table1->State(), dsInsert);
        EXPECT_EQ(w.form->Table1->RecordCount(), 0);
    }
}

namespace {

// Turns every recorded call into its text and empties the recorder, so each call returns only what
// came since the previous one.
std::vector<QString> takePrintCalls(VpeCallRecorder& calls)
{
    std::vector<QString> out;
    for (const VpeCall& c : calls.calls()) out.push_back(c.toString());
    calls.clear();
    return out;
}

// Closes the preview of the form's document through its Close action, then delivers pending
// deferred deletions so the window is gone before the document is checked to be closed.
void closePreview(TForm1& form)
{
    VpePreviewWindow* preview = VpePreviewWindowOf(form.Doc->DocHandle());
    ASSERT_NE(preview, nullptr);
    preview->action(VpePreviewAction::Close)->trigger();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(form.Doc->IsOpen());
}

}  // namespace

// Both ways of printing must record the same calls, and neither may leave the cent input, write it
// back or show a box.
TEST(FocusFaults, PrintButtonAndMenuPrintTheSameAndTheMenuIsNoExit)
{
    FocusWindow w;
    RealBoxes boxes;
    VpeCallRecorder calls;
    w.open();
    w.form->EncartaButton1->Click();
    QTest::keyClicks(w.form->PDJDataMemo1, QStringLiteral("50"));
    tab();
    QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("25"));  // the cursor stays in the cent input
    ASSERT_EQ(QApplication::focusWidget(), w.form->PDJDataEdit1);
    w.log.clear();

    // Opens the print panel, prints from it, takes the calls, closes the preview and activates the
    // window again, as the user's return to it would.
    auto byButton = [&] {
        QTest::mouseClick(w.form->EncartaButton7, Qt::LeftButton);  // the print panel
        QTest::mouseClick(w.form->EncartaButton11, Qt::LeftButton);
        settle();
        const std::vector<QString> seen = takePrintCalls(calls);
        closePreview(*w.form);
        activate(w.form.get());
        return seen;
    };
    auto byMenu = [&] {
        pick(openMenu(*w.form, w.form->Datei1), w.form->Drucken1);
        const std::vector<QString> seen = takePrintCalls(calls);
        closePreview(*w.form);
        activate(w.form.get());
        return seen;
    };
    // Not yet composed: the cent input was never left.
    const std::vector<QString> button = byButton();
    const std::vector<QString> menu = byMenu();
    ASSERT_EQ(button.size(), 36u);
    EXPECT_EQ(button[4], QStringLiteral("VpePrint(1600, 210, \"[B,U,S12,RGB 000 000 000] EUR\")"));
    EXPECT_EQ(menu, button);
    EXPECT_EQ(w.log, QStringList());
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(w.form->Table1->State(), dsInsert);
    EXPECT_EQ(w.form->PDJDataEdit1->text(), QStringLiteral("25"));
    EXPECT_EQ(QApplication::focusWidget(), w.form->PDJDataEdit1);

    // Once the cent input has been left, both print the composed text.
    tab();
    click(w.form->PDJDataMemo1);
    const std::vector<QString> menu2 = byMenu();
    const std::vector<QString> button2 = byButton();
    EXPECT_EQ(button2[4], QStringLiteral("VpePrint(1600, 210, \"[B,U,S12,RGB 000 000 000]50,25 EUR\")"));
    EXPECT_EQ(menu2, button2);
    EXPECT_EQ(w.form->Table1->State(), dsInsert);
    EXPECT_EQ(w.form->Table1->RecordCount(), 0);

    // A euro text that its field cannot take prints as it stands, no box.
    w.form->PDJDataMemo1->selectAll();
    QTest::keyClicks(w.form->PDJDataMemo1, QStringLiteral("12"));
    QTest::keyClick(w.form->PDJDataMemo1, Qt::Key_Return);
    QTest::keyClicks(w.form->PDJDataMemo1, QStringLiteral("3"));
    const std::vector<QString> typed = byMenu();
    ASSERT_EQ(typed.size(), 36u);
    EXPECT_EQ(typed.back(), QStringLiteral("VpePreviewDoc(null, 2)"));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(w.form->PDJDataMemo1->Text(), QStringLiteral("12\n3"));
}

// With no receipts the window opens in the euro input in insert mode, so typing edits a new
// receipt at once.
TEST(FocusFaults, TheWindowStartsInTheEuroInputAndTabRunsTheWholeCycle)
{
    FocusWindow w;
    w.open();
    EXPECT_EQ(QApplication::focusWidget(), w.form->PDJDataMemo1);
    EXPECT_EQ(w.form->ActiveControl(), w.form->PDJDataMemo1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    EXPECT_EQ(w.form->PDJDataMemo1->Text(), QStringLiteral("7"));
    EXPECT_EQ(w.form->Table1->State(), dsInsert);

    TForm1& f = *w.form;
    // The Tab order from the cent input through 16 stops, the last of which is the euro input
    // again.
    const std::vector<QWidget*> cycle{f.PDJDataEdit1,  f.PDJDataEdit15, f.PDJDataEdit5,  f.PDJDataEditDate1->Edit(),
                                      f.PDJDataEdit7,  f.PDJDataEdit8,  f.PDJDataEdit9,  f.PDJDataEdit11,
                                      f.PDJDataEdit12, f.PDJDataEdit13, f.PDJDataEdit14, f.PDJDataEdit4,
                                      f.PDJDataEdit6,  f.PDJDataEdit18, f.PDJEdit3,      f.PDJDataMemo1};
    for (QWidget* next : cycle) {
        tab();
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    // Starts at the next-to-last entry because the focus is already in the euro input; Shift+Tab
    // then walks back from PDJEdit3 down to the cent input.
    for (auto it = cycle.rbegin() + 1; it != cycle.rend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), *it) << (*it)->metaObject()->className();
    }
}

TEST(FocusFaults, ACentTextWithALeadingZeroKeepsItsGrossAmountAfterEsc)
{
    FocusWindow w(oneReceipt);
    w.open();
    ASSERT_EQ(w.form->PDJDataEdit1->text(), QStringLiteral("7"));
    click(w.form->PDJDataMemo1);
    QTest::keyClicks(w.form->PDJDataMemo1, QStringLiteral("9"));
    // Esc restores the loaded "12" in place of "129".
    QTest::keyClick(w.form->PDJDataMemo1, Qt::Key_Escape);  // the loaded text again
    EXPECT_EQ(w.form->PDJDataMemo1->Text(), QStringLiteral("12"));
    tab();
    // Two Tabs go from the euro input through the cent input to the VAT rate; leaving the cent
    // input with the unchanged "7" keeps the gross text "12,07" rather than making "12,7".
    tab();  // leaving the cent input composes the gross text
    EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QStringLiteral("12,07"));
    {
        VpeCallRecorder calls;
        w.form->Drucken1Click();
        EXPECT_EQ(takePrintCalls(calls)[4], QStringLiteral("VpePrint(1600, 210, \"[B,U,S12,RGB 000 000 000]12,07 EUR\")"));
        closePreview(*w.form);
        activate(w.form.get());
    }
    click(w.form->PDJDataEdit5);
    QTest::keyClick(w.form->PDJDataEdit5, Qt::Key_End);
    QTest::keyClicks(w.form->PDJDataEdit5, QStringLiteral(" Juni"));
    // Saving the changed purpose must store the gross amount 12.07 unchanged.
    w.form->EncartaButton3->Click();
    ASSERT_EQ(w.form->Table1->State(), dsBrowse);
    EXPECT_DOUBLE_EQ(w.form->Table1Brutto->AsFloat(), 12.07);
    EXPECT_EQ(w.form->Table1Zweck->AsString(), QStringLiteral("Porto Juni"));
}

TEST(FocusFaults, EveryOtherGrossAmountIsComposedAsWritten)
{
    // Receipts whose stored gross amount does not match the texts as "12,07" does; leaving the
    // cent input unchanged composes the gross text straight from euro and cent, as the cases show,
    // "12,7" from 12 and 7.
    const struct {
        const char* name;
        const char* values;  // Euro, Cent, Brutto of the stored receipt
        const char* gross;   // composed on leaving the cent input
    } cases[] = {
        {"no gross amount", "12, 7, NULL", "12,7"},
        {"a gross amount edited apart from the texts", "12, 7, 15", "12,7"},
        {"cents of two digits", "12, 50, 12.5", "12,50"},
        {"no leading zero", "12, 7, 12.7", "12,7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda holds c by reference, which holds because the fixture runs it during
        // construction.
        FocusWindow w([&](TestEnvironment& env) {
            execSql(env, QStringLiteral("bonzette.db"),
                    QStringLiteral("INSERT INTO bonzette (Nr, Euro, Cent, Brutto, Name) VALUES (1, %1, 'A')")
                        .arg(QString::fromUtf8(c.values)));
        });
        w.open();
        click(w.form->PDJDataEdit1);
        tab();
        EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QString::fromUtf8(c.gross));
    }
    // A cent text changed to another one of 1 to 9 is composed anew, too.
    FocusWindow w(oneReceipt);
    w.open();
    click(w.form->PDJDataEdit1);
    w.form->PDJDataEdit1->selectAll();
    // Replacing "7" by "8" gives "12,8", not "12,08".
    QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("8"));
    tab();
    EXPECT_EQ(w.form->PDJDataRichEdit1->Text(), QStringLiteral("12,8"));
}
