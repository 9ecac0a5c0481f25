// The print engine, its flag notation, rendering, preview and print control.
#include "platform/print/vpe.h"
#include "platform/print/vpeflags.h"
#include "platform/print/vpengine.h"
#include "platform/print/vpepreview.h"
#include "platform/print/vperender.h"
#include "platform/ui/application.h"
#include "tests/support/dialog_recorder.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPrintDialog>
#include <QPushButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

using namespace platform;
using testing_support::DialogRecorder;

namespace {

// Caption that SetUp gives every fixture engine; OpenDoc passes it to VpeOpenDoc as the document
// title, and the preview shows it as its window title.
const QString kCaption = QStringLiteral(
    "Klicken Sie auf das Druckersymbol um den Druck zu starten. Klicken Sie auf Stop um den Vorgang abzubrechen.");

// Each test gets a fresh temporary config directory, an engine with kCaption set, and two
// recorders: dialogs lists the message boxes requested, and calls lists the Vpe functions called
// with their arguments.
class PrintEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set before the engine is constructed, so anything that reads this variable while the
        // engine is built already sees the per-test temporary directory.
        qputenv("BONZETTE_CONFIG_DIR", dir.path().toLocal8Bit());
        doc = std::make_unique<TVPEngine>();
        doc->Caption = kCaption;
    }
    void TearDown() override
    {
        // Destroying the engine closes a document that is still open. Flushing deferred deletions
        // then removes windows scheduled with deleteLater, so the final count checks that no test
        // leaves a document behind.
        doc.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(VpeOpenDocumentCount(), 0);
    }
    // The user closes the preview with its "Stop" button; the notification
    // arrives through the message queue.
    static void closePreviewAsUser(VpeHandle handle)
    {
        // Only a document whose preview is currently shown has a window here; a null pointer means
        // the preview is gone or was never opened.
        VpePreviewWindow* preview = VpePreviewWindowOf(handle);
        ASSERT_NE(preview, nullptr);
        // Triggering Stop only posts the notification. The first flush delivers it, which closes
        // the document, and the second runs the deferred deletion of the window, so the order of
        // these three calls matters.
        preview->action(VpePreviewAction::Close)->trigger();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Leaves the engine with an open document holding one blue heading at x 250, y 200 and a
    // visible preview, which is the starting state most preview tests need.
    void openWithTexts()
    {
        doc->OpenDoc();
        doc->Print(250, 200, QStringLiteral("[B,S20,R,RGB 000 000 255]Bonzette"));
        doc->PreviewDoc();
    }

    // The temporary directory lives as long as the fixture, so the config path set in SetUp stays
    // valid for the whole test.
    QTemporaryDir dir;
    DialogRecorder dialogs;
    VpeCallRecorder calls;
    std::unique_ptr<TVPEngine> doc;
};

// Ink of an image: the bounding box of its non-white pixels, and whether a
// colour occurs.
QRect inkBox(const QImage& image)
{
    // Every pixel of the image is visited and each non-white one is united into the box. An
    // all-white image leaves a null QRect. A full A4 page at 254 dpi is about 6.2 million pixels
    // per call.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
    return box;
}

// Sends only a press, with no release, synchronously through sendEvent; the global position is
// mapped from the widget-local point, and the pressed and held buttons are both the one given.
void click(QWidget* widget, Qt::MouseButton button, const QPoint& at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), button, button, {});
    QCoreApplication::sendEvent(widget, &press);
}

// Both bounds are inclusive. A null QRect, as inkBox returns for a blank image, has bottom above
// top, so no pixel is tested and the result is false.
bool hasColour(const QImage& image, const QRect& area, bool (*test)(QRgb))
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y))) return true;
    return false;
}

}  // namespace

// ------------------------------------------------------------ flag notation

TEST(VpeFlags, ReadsTheLayoutsFlagGroups)
{
    // B sets bold, S20 sets the point size, the RGB group gives three three-digit components, and
    // R is what sets formText: the heading carries it and the mark below does not.
    const VpeText heading = parseVpeText(QStringLiteral("[B,S20,R,RGB 000 000 255]Bonzette"));
    EXPECT_TRUE(heading.flagsRead);
    EXPECT_EQ(heading.visible, QStringLiteral("Bonzette"));
    EXPECT_TRUE(heading.style.bold);
    EXPECT_FALSE(heading.style.underline);
    EXPECT_EQ(heading.style.pointSize, 20);
    EXPECT_EQ(heading.style.color, QColor(0, 0, 255));
    EXPECT_TRUE(heading.style.formText);
    EXPECT_EQ(heading.style.rotation, 0);

    // BO turns bold off and U turns underline on. ROT stores the number exactly as written.
    const VpeText mark = parseVpeText(QStringLiteral("[BO,U,S22,RGB 000 000 255,ROT2700]K  o  p  i  e "));
    EXPECT_TRUE(mark.flagsRead);
    EXPECT_EQ(mark.visible, QStringLiteral("K  o  p  i  e "));
    EXPECT_FALSE(mark.style.bold);
    EXPECT_TRUE(mark.style.underline);
    EXPECT_EQ(mark.style.pointSize, 22);
    EXPECT_FALSE(mark.style.formText);
    EXPECT_EQ(mark.style.rotation, 2700);

    // UO turns underline off, and ROT00 reads as rotation 0.
    const VpeText last = parseVpeText(QStringLiteral("[BO,UO,S6,RGB 000 000 000,ROT00]."));
    EXPECT_EQ(last.visible, QStringLiteral("."));
    EXPECT_FALSE(last.style.underline);
    EXPECT_EQ(last.style.pointSize, 6);
    EXPECT_EQ(last.style.rotation, 0);

    // Later flags of a group win; the visible text keeps its blanks and may be empty.
    const VpeText mixed = parseVpeText(QStringLiteral("[B,BO,U,UO,S8,S12,RGB 010 020 030]  a  "));
    // B then BO leaves bold off, U then UO leaves underline off, and S8 then S12 gives 12, so
    // within a group the last flag decides.
    EXPECT_FALSE(mixed.style.bold);
    EXPECT_FALSE(mixed.style.underline);
    EXPECT_EQ(mixed.style.pointSize, 12);
    EXPECT_EQ(mixed.style.color, QColor(10, 20, 30));
    EXPECT_EQ(mixed.visible, QStringLiteral("  a  "));
    // The trailing blank after the colon stays part of the visible text.
    EXPECT_EQ(parseVpeText(QStringLiteral("[B,S12,RGB 000 000 000]Nr.: ")).visible, QStringLiteral("Nr.: "));
    EXPECT_EQ(parseVpeText(QStringLiteral("[B,S12,RGB 000 000 000]")).visible, QString());
    // A "]" in the visible text belongs to it.
    EXPECT_EQ(parseVpeText(QStringLiteral("[B]a]b")).visible, QStringLiteral("a]b"));
}

TEST(VpeFlags, AnUnreadableGroupIsPrintedAsItStands)
{
    // Rejected forms: an unclosed group, an empty group, an empty flag, a trailing comma, an
    // unknown flag, a lower-case flag, a blank before a comma, S with no number, and S0 and S1000
    // out of range. RGB is rejected with short components, a component above 255, a trailing blank
    // or commas; ROT with no number or a negative one also fails.
    for (const char* raw : {"[B,S12", "[]x", "[B,,S12]x", "[B,]x", "[X]x", "[b]x", "[B ,S12]x", "[S]x", "[S0]x",
                            "[S1000]x", "[RGB 0 0 255]x", "[RGB 256 000 000]x", "[RGB 000 000 000 ]x",
                            "[RGB 000,000,000]x", "[ROT]x", "[ROT-10]x", "[B,S12,RGB 000 000 255"}) {
        const QString text = QString::fromLatin1(raw);
        const VpeText parsed = parseVpeText(text);
        // A rejected group is not dropped: the whole raw string, brackets included, becomes the
        // visible text, and the style stays at its defaults.
        EXPECT_FALSE(parsed.flagsRead) << raw;
        EXPECT_EQ(parsed.visible, text) << raw;
        EXPECT_EQ(parsed.style, VpeTextStyle()) << raw;
    }
    // No group at all: the text as it stands, with the defaults.
    const VpeText plain = parseVpeText(QStringLiteral("Gesamtbetrag [EUR]"));
    // A text that does not begin with "[" counts as read, and brackets later in it are plain text.
    EXPECT_TRUE(plain.flagsRead);
    EXPECT_EQ(plain.visible, QStringLiteral("Gesamtbetrag [EUR]"));
    EXPECT_EQ(plain.style, VpeTextStyle());
}

// ------------------------------------------------------------- print control

TEST_F(PrintEngine, StyleWordIsTheSumOfTheSettingsValues)
{
    // With every setting at its default the word is 0x20004. Each case changes one setting, and
    // the word moves by one bit. Some settings add a bit when switched off, for example Rulers
    // false gives 0x20004 + 0x10 = 0x20014. Others remove one: tbAbout true drops 0x20000 and
    // tbGrid false drops 0x4.
    EXPECT_EQ(doc->StyleWord(), 0x20004u);
    struct Case {
        void (*set)(TVPEngine&);
        unsigned style;
    };
    const Case cases[] = {
        {[](TVPEngine& d) { d.ExternalWindow = false; }, 0x21004},
        {[](TVPEngine& d) { d.Orientation = TVPEngine::Landscape; }, 0x22004},
        {[](TVPEngine& d) { d.GridMode = TVPEngine::In_Foreground; }, 0x20006},
        {[](TVPEngine& d) { d.GridVisible = true; }, 0x2000C},
        {[](TVPEngine& d) { d.Rulers = false; }, 0x20014},
        {[](TVPEngine& d) { d.MouseScaling = false; }, 0x20104},
        {[](TVPEngine& d) { d.RouteHelp = true; }, 0x30004},
        {[](TVPEngine& d) { d.StatusBar = false; }, 0x20404},
        {[](TVPEngine& d) { d.ToolBar = false; }, 0x20024},
        {[](TVPEngine& d) { d.tbAbout = true; }, 0x00004},
        {[](TVPEngine& d) { d.tbClose = false; }, 0x20044},
        {[](TVPEngine& d) { d.tbGrid = false; }, 0x20000},
        {[](TVPEngine& d) { d.tbHelp = false; }, 0x28004},
        {[](TVPEngine& d) { d.tbNavigate = false; }, 0x20084},
        {[](TVPEngine& d) { d.tbPrint = false; }, 0x20804},
        {[](TVPEngine& d) { d.tbPrintSetup = false; }, 0x20005},
        {[](TVPEngine& d) { d.tbScale = false; }, 0x20204},
        {[](TVPEngine& d) { d.PaperView = false; }, 0x60004},
    };
    // A fresh engine per case keeps every other setting at its default. These engines never open a
    // document, so they leave nothing to close.
    for (const Case& c : cases) {
        TVPEngine d;
        c.set(d);
        EXPECT_EQ(d.StyleWord(), c.style) << std::hex << c.style;
    }
}

TEST_F(PrintEngine, OpenDocOpensAnA4DocumentWithRulersInCentimetresAndScaleOne)
{
    doc->OpenDoc();
    EXPECT_TRUE(doc->IsOpen());
    // The first argument is the engine itself, seen as a QWidget. The page is A4 in tenths of a
    // millimetre, 2100 by 2970. Ruler measure 0 is centimetres and the scale is 1.0.
    const std::vector<QString> expected = {
        QStringLiteral("VpeOpenDoc(%1, \"%2\", 2100, 2970, 0x20004)")
            .arg(reinterpret_cast<quintptr>(static_cast<QWidget*>(doc.get())))
            .arg(kCaption),
        QStringLiteral("VpeSetRulersMeasure(0)"),
        QStringLiteral("VpeSetScale(1.0)"),
    };
    EXPECT_EQ(calls.strings(), expected);
    // Every recorded call is tagged with the handle of the document just opened.
    for (const VpeCall& c : calls.calls()) EXPECT_EQ(c.doc, doc->DocHandle());
    const VpeDocumentInfo* info = VpeDocument(doc->DocHandle());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->title, kCaption);
    EXPECT_EQ(info->width, 2100);
    EXPECT_EQ(info->height, 2970);
    EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(PrintEngine, OpenDocFollowsThePageAndRulerSettings)
{
    struct Case {
        void (*set)(TVPEngine&);
        std::vector<QString> calls;
    };
    const Case cases[] = {
        {[](TVPEngine& d) { d.PageDimension = TVPEngine::US_Letter; },
         {"VpeOpenDoc(2159, 2794, 0x20004)", "VpeSetRulersMeasure(0)", "VpeSetScale(1.0)"}},
        {[](TVPEngine& d) {
             d.PageDimension = TVPEngine::User_Defined;
             d.PageWidth = 1480;
             d.PageHeight = 2100;
         },
         {"VpeOpenDoc(1480, 2100, 0x20004)", "VpeSetRulersMeasure(0)", "VpeSetScale(1.0)"}},
        {[](TVPEngine& d) { d.RulersMeasure = TVPEngine::inch; },
         {"VpeOpenDoc(2100, 2970, 0x20004)", "VpeSetRulersMeasure(1)", "VpeSetScale(1.0)"}},
        {[](TVPEngine& d) {
             d.Rulers = false;
             d.Scale = 0.5;
         },
         {"VpeOpenDoc(2100, 2970, 0x20014)", "VpeSetScale(0.5)"}},
        {[](TVPEngine& d) { d.SwapFileName = QStringLiteral("beleg.swp"); },
         {"VpeOpenDocFile(\"beleg.swp\", 2100, 2970, 0x20004)", "VpeSetRulersMeasure(0)", "VpeSetScale(1.0)"}},
    };
    for (const Case& c : cases) {
        // The engine lives only inside the inner block, so its destructor runs before the calls
        // are read. The VpeCloseDoc that destruction sends is skipped below.
        VpeCallRecorder rec;
        {
            TVPEngine d;
            c.set(d);
            d.OpenDoc();
        }
        std::vector<QString> seen;
        for (const VpeCall& call : rec.calls()) {
            if (call.function == QLatin1String("VpeCloseDoc")) continue;
            VpeCall shown = call;
            // After the window is dropped, the title is the fourth argument from the end in both
            // open calls. For VpeOpenDoc, [title, 2100, 2970, style] has size 4, so it is removed
            // at index 0. For VpeOpenDocFile the file name comes first, so it is removed at index
            // 1.
            if (call.function.startsWith(QLatin1String("VpeOpenDoc"))) {
                shown.args.removeFirst();                        // the window
                shown.args.removeAt(shown.args.size() - 4);      // the title
            }
            seen.push_back(shown.toString());
        }
        EXPECT_EQ(seen, c.calls);
    }
}

TEST_F(PrintEngine, PrintHandsTheTextUnchangedAndPassesTheResultBack)
{
    doc->OpenDoc();
    calls.clear();
    // Print forwards the string verbatim, even one whose group cannot be read, and returns
    // whatever the library returns.
    const int bottom = doc->Print(250, 300, QStringLiteral("[B,S12,RGB 000 000 000]Nr.: "));
    const int unreadable = doc->Print(10, 20, QStringLiteral("[B,S12"));
    EXPECT_EQ(calls.strings(), (std::vector<QString>{"VpePrint(250, 300, \"[B,S12,RGB 000 000 000]Nr.: \")",
                                                      "VpePrint(10, 20, \"[B,S12\")"}));
    // The result is the text's bottom: a 12-point line is about 4.8 mm high.
    EXPECT_GT(bottom, 340);
    EXPECT_LT(bottom, 360);
    // Even the unreadable text is placed, so its bottom lies below its own y of 20.
    EXPECT_GT(unreadable, 20);
    const VpeDocumentInfo* info = VpeDocument(doc->DocHandle());
    // The document stores the raw strings, so the second text keeps its unclosed group.
    ASSERT_EQ(info->texts.size(), 2u);
    EXPECT_EQ(info->texts[1].text, QStringLiteral("[B,S12"));
}

TEST_F(PrintEngine, ASecondOpenShowsTheBoxAndKeepsTheOpenDocument)
{
    openWithTexts();
    const VpeHandle first = doc->DocHandle();
    calls.clear();
    doc->OpenDoc();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    const DialogRequest& box = dialogs.requests()[0];
    EXPECT_EQ(box.kind, DialogRequest::Kind::MessageBox);
    EXPECT_EQ(box.caption, QStringLiteral("VPENGINE"));
    // A carriage return, character 13, joins the two lines of the box text.
    EXPECT_EQ(box.text, QStringLiteral("TVPEngine.OpenDoc: Document is already open!") + QChar(13)
                            + QStringLiteral("Please close the current document first."));
    EXPECT_EQ(box.flags, unsigned(MB_OK | MB_ICONERROR));
    // The refused open reaches the library with no call at all, and the handle and document count
    // stay unchanged.
    EXPECT_TRUE(calls.calls().empty());
    EXPECT_EQ(doc->DocHandle(), first);
    EXPECT_EQ(VpeOpenDocumentCount(), 1);

    // The texts that follow belong to the refused print: the open document
    // stays as it was opened, and its preview comes to the front unchanged.
    VpePreviewWindow* preview = VpePreviewWindowOf(first);
    // A Print that belongs to the refused open returns 0 and does not add its text to the open
    // document.
    EXPECT_EQ(doc->Print(250, 1700, QStringLiteral("[B,S20,R,RGB 000 000 255]Bonzette (Kopie)")), 0);
    doc->PreviewDoc();
    // PreviewDoc still forwards to the library, which brings the existing preview window forward
    // instead of making a new one, and shows no box.
    EXPECT_EQ(calls.strings(), std::vector<QString>{QStringLiteral("VpePreviewDoc(null, 2)")});
    EXPECT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(VpePreviewWindowOf(first), preview);
    ASSERT_EQ(VpeDocument(first)->texts.size(), 1u);
    EXPECT_EQ(VpeDocument(first)->texts[0].text, QStringLiteral("[B,S20,R,RGB 000 000 255]Bonzette"));
    EXPECT_EQ(VpeOpenDocumentCount(), 1);

    // Once the preview has closed, the next document takes texts again.
    closePreviewAsUser(first);
    doc->OpenDoc();
    EXPECT_GT(doc->Print(250, 200, QStringLiteral("[B,S20]Bonzette")), 200);
    EXPECT_EQ(VpeDocument(doc->DocHandle())->texts.size(), 1u);
}

TEST_F(PrintEngine, PrintAndPreviewWithoutADocumentShowTheirBoxes)
{
    // Without an open document, Print returns 0 and PreviewDoc returns nothing; each shows its own
    // error box and makes no library call.
    EXPECT_EQ(doc->Print(1, 2, QStringLiteral("x")), 0);
    doc->PreviewDoc();
    EXPECT_TRUE(calls.calls().empty());
    const auto& r = dialogs.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].text, QStringLiteral("TVPEngine.Print: The document is NOT open."));
    EXPECT_EQ(r[1].text, QStringLiteral("TVPEngine.PreviewDoc: The document is NOT open."));
    for (const auto& box : r) {
        EXPECT_EQ(box.caption, QStringLiteral("VPENGINE"));
        EXPECT_EQ(box.flags, unsigned(MB_OK | MB_ICONERROR));
    }
}

TEST_F(PrintEngine, ClosingThePreviewNotifiesTheControlAndTheNextOpenIsNew)
{
    int notified = 0;
    // The callback runs when the preview is destroyed and receives the engine that owns it.
    doc->OnDestroyWindow = [&](TVPEngine* sender) {
        EXPECT_EQ(sender, doc.get());
        ++notified;
    };
    openWithTexts();
    const VpeHandle first = doc->DocHandle();
    EXPECT_EQ(calls.strings().back(), QStringLiteral("VpePreviewDoc(null, 2)"));
    closePreviewAsUser(first);
    EXPECT_FALSE(doc->IsOpen());
    EXPECT_EQ(notified, 1);
    // Once the preview closes, the handle no longer resolves to a document and the open count
    // drops to zero.
    EXPECT_EQ(VpeDocument(first), nullptr);
    EXPECT_EQ(VpeOpenDocumentCount(), 0);

    calls.clear();
    doc->OpenDoc();
    EXPECT_TRUE(dialogs.requests().empty());
    // Reopening yields a new handle and an empty document, not the old texts.
    EXPECT_NE(doc->DocHandle(), first);
    EXPECT_EQ(calls.calls().front().function, QStringLiteral("VpeOpenDoc"));
    EXPECT_TRUE(VpeDocument(doc->DocHandle())->texts.empty());
}

TEST_F(PrintEngine, DestructionClosesAnOpenDocumentOnly)
{
    openWithTexts();
    const VpeHandle open = doc->DocHandle();
    // Destroying the engine while a document is open sends VpeCloseDoc for that handle and removes
    // its preview.
    doc.reset();
    EXPECT_EQ(calls.strings().back(), QStringLiteral("VpeCloseDoc()"));
    EXPECT_EQ(calls.calls().back().doc, open);
    EXPECT_EQ(VpeOpenDocumentCount(), 0);
    EXPECT_EQ(VpePreviewWindowOf(open), nullptr);

    doc = std::make_unique<TVPEngine>();
    openWithTexts();
    // Once the user has closed the preview, the engine holds no open document, so destroying it
    // makes no library call.
    closePreviewAsUser(doc->DocHandle());
    calls.clear();
    doc.reset();
    EXPECT_TRUE(calls.calls().empty());
}

// ------------------------------------------------------------------ preview

TEST_F(PrintEngine, PreviewShowsTheTitleAndTheButtonsTheStyleAsksFor)
{
    // With default settings the toolbar offers every action except About, which tbAbout turns on
    // and which defaults to off.
    openWithTexts();
    VpePreviewWindow* preview = VpePreviewWindowOf(doc->DocHandle());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->isWindow());
    EXPECT_EQ(preview->windowTitle(), kCaption);
    for (auto a : {VpePreviewAction::Close, VpePreviewAction::Grid, VpePreviewAction::Help,
                   VpePreviewAction::FirstPage, VpePreviewAction::PriorPage, VpePreviewAction::NextPage,
                   VpePreviewAction::LastPage, VpePreviewAction::Print, VpePreviewAction::PrintSetup,
                   VpePreviewAction::ZoomIn, VpePreviewAction::ZoomOut, VpePreviewAction::FullPage,
                   VpePreviewAction::PageWidth})
        EXPECT_NE(preview->action(a), nullptr) << int(a);
    EXPECT_EQ(preview->action(VpePreviewAction::About), nullptr);
    EXPECT_EQ(preview->action(VpePreviewAction::Close)->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(preview->statusBar()->isVisible());
    // The status bar reads page 1 of 1 at 100 % zoom. With a single page, NextPage is disabled.
    EXPECT_EQ(preview->statusText(), QStringLiteral("Seite 1 von 1 | Zoom 100 %"));
    EXPECT_FALSE(preview->action(VpePreviewAction::NextPage)->isEnabled());
    ASSERT_NE(preview->horizontalRuler(), nullptr);
    // The ruler follows RulersMeasure, which defaults to centimetres; the grid, mouse scaling,
    // paper view and scale match the engine's defaults.
    EXPECT_EQ(preview->horizontalRuler()->measure(), kVpeCentimetre);
    EXPECT_FALSE(preview->gridVisible());
    EXPECT_TRUE(preview->mouseScaling());
    EXPECT_TRUE(preview->paperView());
    EXPECT_DOUBLE_EQ(preview->scale(), 1.0);

    // The grid button shows the grid behind the page and hides it again.
    preview->action(VpePreviewAction::Grid)->trigger();
    EXPECT_TRUE(preview->gridVisible());
    preview->action(VpePreviewAction::Grid)->trigger();
    EXPECT_FALSE(preview->gridVisible());

    // Help shows its text as a message box, so the dialog recorder catches it.
    preview->action(VpePreviewAction::Help)->trigger();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_TRUE(dialogs.requests()[0].text.contains(QStringLiteral("Drucken")));
}

TEST_F(PrintEngine, PreviewLeavesOutWhatTheStyleTurnsOff)
{
    // Turning off the toolbar removes its actions, including Close, and turning off the rulers
    // removes the ruler.
    doc->ToolBar = false;
    doc->StatusBar = false;
    doc->Rulers = false;
    doc->PaperView = false;
    doc->MouseScaling = false;
    openWithTexts();
    VpePreviewWindow* preview = VpePreviewWindowOf(doc->DocHandle());
    EXPECT_EQ(preview->action(VpePreviewAction::Print), nullptr);
    EXPECT_EQ(preview->action(VpePreviewAction::Close), nullptr);
    EXPECT_EQ(preview->horizontalRuler(), nullptr);
    EXPECT_FALSE(preview->paperView());
    EXPECT_FALSE(preview->mouseScaling());
    const double before = preview->scale();
    // With MouseScaling off, a left click on the page leaves the scale where it was.
    click(preview->pageView(), Qt::LeftButton, QPoint(50, 50));
    EXPECT_DOUBLE_EQ(preview->scale(), before);
    // Without its buttons the window still closes as a window does.
    preview->close();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(doc->IsOpen());
}

TEST_F(PrintEngine, PreviewScalesByButtonAndMouseAndKeepsTheRulersOnThePaper)
{
    openWithTexts();
    VpePreviewWindow* preview = VpePreviewWindowOf(doc->DocHandle());
    // A fixed size gives FullPage a known viewport to fit into. processEvents lets the resize and
    // layout take effect first.
    preview->resize(900, 700);
    QCoreApplication::processEvents();
    preview->action(VpePreviewAction::ZoomIn)->trigger();
    // ZoomIn from 1.0 gives 1.25, and ZoomOut returns to exactly 1.0.
    EXPECT_DOUBLE_EQ(preview->scale(), 1.25);
    preview->action(VpePreviewAction::ZoomOut)->trigger();
    EXPECT_DOUBLE_EQ(preview->scale(), 1.0);
    // With MouseScaling on, a left click zooms in and a right click zooms out by the same step as
    // the buttons.
    click(preview->pageView(), Qt::LeftButton, QPoint(200, 200));
    EXPECT_DOUBLE_EQ(preview->scale(), 1.25);
    click(preview->pageView(), Qt::RightButton, QPoint(200, 200));
    EXPECT_DOUBLE_EQ(preview->scale(), 1.0);
    // FullPage fits the whole paper height into the viewport; for A4 at this window size that
    // needs a scale below 1.
    preview->action(VpePreviewAction::FullPage)->trigger();
    EXPECT_LT(preview->scale(), 1.0);
    EXPECT_LE(preview->pageView()->paperRect().height(), preview->scrollArea()->viewport()->height());
    // Pending geometry updates after the scale change are applied before positions are compared.
    QCoreApplication::processEvents();

    // One centimetre on the ruler is one centimetre on the paper, from its edge.
    const VpeRuler* ruler = preview->horizontalRuler();
    const QRectF paper = preview->pageView()->paperRect();
    const QPoint paperLeft = preview->pageView()->mapTo(preview, QPoint(qRound(paper.left()), 0));
    // The ruler's 0 lies on the paper's left edge, and its 2100 lies a full paper width further
    // on, each within one pixel.
    EXPECT_NEAR(ruler->pixelOf(0), paperLeft.x() - ruler->mapTo(preview, QPoint(0, 0)).x(), 1.0);
    EXPECT_NEAR(ruler->pixelOf(2100) - ruler->pixelOf(0), paper.width(), 1.0);
}

TEST_F(PrintEngine, PrintingFromThePreviewWritesThePageToAPdfFile)
{
    openWithTexts();
    VpePreviewWindow* preview = VpePreviewWindowOf(doc->DocHandle());
    const QString pdf = dir.filePath(QStringLiteral("beleg.pdf"));
    std::vector<VpePrinterDialog> asked;
    // The hook stands in for the printer dialogs and returns the previous hook, which is restored
    // afterwards. Returning true accepts each dialog, and only the Print dialog redirects output
    // to a PDF file.
    const auto previous = setVpePrinterDialogHook([&](QPrinter& printer, VpePrinterDialog which) {
        asked.push_back(which);
        if (which == VpePrinterDialog::Print) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        }
        return true;
    });
    preview->action(VpePreviewAction::PrintSetup)->trigger();
    // Print setup alone must not produce any output.
    EXPECT_FALSE(QFile::exists(pdf));
    preview->action(VpePreviewAction::Print)->trigger();
    setVpePrinterDialogHook(previous);
    EXPECT_EQ(asked, (std::vector<VpePrinterDialog>{VpePrinterDialog::PrintSetup, VpePrinterDialog::Print}));
    EXPECT_TRUE(dialogs.requests().empty());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));

    // pdfinfo is optional: if it is missing, fails or takes longer than 10 seconds, the page count
    // and size checks are skipped.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (info.waitForFinished(10000) && info.exitCode() == 0) {
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("(A4)"))) << out.toStdString();
    }
    // Printing leaves the document and its preview open.
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_EQ(VpePreviewWindowOf(doc->DocHandle()), preview);
}

TEST_F(PrintEngine, APrintThatCannotStartShowsABox)
{
    openWithTexts();
    // The output path lies in a directory that does not exist, so printing cannot start. The hook
    // applies the same settings for either dialog.
    const auto previous = setVpePrinterDialogHook([&](QPrinter& printer, VpePrinterDialog) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("missing/dir/beleg.pdf")));
        return true;
    });
    VpePreviewWindowOf(doc->DocHandle())->action(VpePreviewAction::Print)->trigger();
    setVpePrinterDialogHook(previous);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].caption, QStringLiteral("VPENGINE"));
}

// ---------------------------------------------------------------- rendering

TEST_F(PrintEngine, TextsAreDrawnAtTheirPlaceWithTheirFlags)
{
    // At 254 dots per inch one pixel is a tenth of a millimetre.
    doc->OpenDoc();
    const VpeHandle h = doc->DocHandle();
    doc->Print(300, 400, QStringLiteral("[B,S20,R,RGB 000 000 255]HHH"));
    // At 254 dpi the image has one pixel per tenth of a millimetre, so its size equals the page
    // size, 2100 by 2970.
    QImage image = VpeRenderPage(h, 254);
    ASSERT_EQ(image.size(), QSize(2100, 2970));
    QRect ink = inkBox(image);
    // The left bearing and the room above the capitals are a few tenths.
    EXPECT_NEAR(ink.left(), 300, 12);
    EXPECT_GE(ink.top(), 400);
    EXPECT_LE(ink.top(), 420);
    EXPECT_TRUE(hasColour(image, ink, [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }));
    // The bold width is kept to compare with the plain text below.
    const int boldWidth = ink.width();

    // Flags belong to their own text: the next text is black, upright, plain.
    doc->Print(300, 1000, QStringLiteral("[S20]HHH"));
    image = VpeRenderPage(h, 254);
    // The band from y 900 to 1200 holds only the second text. Translating by 900 puts the box back
    // in page coordinates for hasColour.
    const QRect plain = inkBox(image.copy(0, 900, 2100, 300)).translated(0, 900);
    EXPECT_LT(plain.width(), boldWidth);
    EXPECT_FALSE(hasColour(image, plain, [](QRgb c) { return qBlue(c) > qRed(c) + 40; }));

    // Underline draws below the letters.
    const VpeHandle second = VpeOpenDoc(nullptr, QString(), 2100, 2970, 0);
    VpePrint(second, 300, 400, QStringLiteral("[S20]HHH"));
    const QRect noLine = inkBox(VpeRenderPage(second, 254));
    VpeCloseDoc(second);
    const VpeHandle third = VpeOpenDoc(nullptr, QString(), 2100, 2970, 0);
    VpePrint(third, 300, 400, QStringLiteral("[S20,U]HHH"));
    const QRect withLine = inkBox(VpeRenderPage(third, 254));
    VpeCloseDoc(third);
    // The underline adds at least three pixels, 0.3 mm, below the letters' lowest ink.
    EXPECT_GE(withLine.bottom(), noLine.bottom() + 3);
}

TEST_F(PrintEngine, ALineBreakStartsANewLineBelowAtTheSameX)
{
    // Each call opens, prints, renders and closes its own document, so no document outlives the
    // call.
    auto render = [](const QString& text, int* bottom = nullptr) {
        const VpeHandle h = VpeOpenDoc(nullptr, QString(), 2100, 2970, 0);
        const int b = VpePrint(h, 300, 400, text);
        if (bottom) *bottom = b;
        QImage image = VpeRenderPage(h, 254);
        VpeCloseDoc(h);
        return image;
    };
    int oneBottom = 0, twoBottom = 0;
    const QRect one = inkBox(render(QStringLiteral("[S20]Reparatur"), &oneBottom));
    const QImage lf = render(QStringLiteral("[S20]Reparatur\nErsatzteile"), &twoBottom);
    const QRect two = inkBox(lf);
    // The second line lies below the first and starts where it starts.
    EXPECT_NEAR(two.left(), one.left(), 3);
    // A second line adds more than 50 pixels, 5 mm, of height. The width stays under twice one
    // line, so the two words are not drawn side by side.
    EXPECT_GT(two.height(), one.height() + 50);
    EXPECT_LT(two.width(), 2 * one.width());  // not glued onto one line
    EXPECT_GT(twoBottom, oneBottom + 50);
    // The crop starts 5 pixels below the first line's ink, so only the second line is measured.
    const QRect secondLine = inkBox(lf.copy(0, one.bottom() + 5, 2100, 400));
    EXPECT_NEAR(secondLine.left(), one.left(), 3);
    // Carriage return, and carriage return with line feed, break once each.
    EXPECT_EQ(render(QStringLiteral("[S20]Reparatur\rErsatzteile")), lf);
    EXPECT_EQ(render(QStringLiteral("[S20]Reparatur\r\nErsatzteile")), lf);
    EXPECT_NE(render(QStringLiteral("[S20]Reparatur\n\nErsatzteile")), lf);
    // Each of CR LF, CR and LF ends a line, and a break at the very end yields a final empty line.
    EXPECT_EQ(vpeLines(QStringLiteral("a\r\nb\rc\nd\n")), QStringList({"a", "b", "c", "d", ""}));
}

TEST_F(PrintEngine, ATurnedTextReadsDownwardFromItsPlace)
{
    doc->OpenDoc();
    doc->Print(1800, 2200, QStringLiteral("[BO,U,S22,RGB 000 000 255,ROT2700]K  o  p  i  e "));
    doc->Print(1700, 2700, QStringLiteral("[BO,UO,S6,RGB 000 000 000,ROT00]."));
    const QImage image = VpeRenderPage(doc->DocHandle(), 254);
    // The crop stops at y 2690 so the full stop printed at 2700 is left out of the turned text's
    // box.
    const QRect mark = inkBox(image.copy(0, 0, 2100, 2690));
    // Downward from y 2200, the letters' tops towards the right, left of x 1800.
    EXPECT_NEAR(mark.top(), 2200, 15);
    // The turned text is tall and narrow, and it lies between x 1700 and 1800.
    EXPECT_GT(mark.height(), 300);
    EXPECT_LT(mark.width(), 110);
    EXPECT_LE(mark.right(), 1800);
    EXPECT_GT(mark.left(), 1700);
    // The small full stop is measured on its own in the band below 2690.
    const QRect stop = inkBox(image.copy(0, 2690, 2100, 280)).translated(0, 2690);
    EXPECT_NEAR(stop.left(), 1700, 10);
    EXPECT_LT(stop.width(), 20);
}

TEST_F(PrintEngine, AnUnreadableTextIsDrawnWithItsGroup)
{
    doc->OpenDoc();
    // Neither text has a readable group, so both are drawn with the brackets as visible
    // characters.
    doc->Print(300, 400, QStringLiteral("[S12"));
    doc->Print(300, 800, QStringLiteral("[XY]ab"));
    const QImage image = VpeRenderPage(doc->DocHandle(), 254);
    // Each band holds exactly one of the two texts.
    const QRect first = inkBox(image.copy(0, 300, 2100, 300));
    const QRect second = inkBox(image.copy(0, 700, 2100, 300));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(second.isEmpty());
    // "[XY]ab" at 10 points is wider than "ab" would be.
    EXPECT_GT(second.width(), 100);
}

TEST_F(PrintEngine, ATextThatWouldPassThePrintableEdgeIsNarrowedToEndThere)
{
    // The printable area keeps 50 tenths, 5 mm, clear on every side: x runs from 50 to 2050 and y
    // from 50 to 2920.
    const QRectF printable = vpePrintableArea(2100, 2970);
    EXPECT_EQ(printable, QRectF(50, 50, 2000, 2870));
    // 130 letters m at 11 points, bold, run well past x 2050 from a start at 250, while the short
    // line fits easily.
    const QString longLine = QStringLiteral("[B,S11]--") + QString(130, QLatin1Char('m')) + QStringLiteral("--");
    const QString shortLine = QStringLiteral("[B,S11]--mm--");
    // The natural box: on a page wide enough for it.
    auto natural = [](const VpePlacedText& t) { return vpeTextBounds(t, 100000); };
    struct Case {
        const char* what;
        VpePlacedText text;
        bool narrowed;
    };
    const Case cases[] = {
        {"long line", {250, 400, longLine}, true},
        {"short line", {250, 400, shortLine}, false},
        {"a text that ends at the edge", {2050 - qCeil(natural({0, 0, shortLine}).width()), 400, shortLine}, false},
        {"turned, reading downward", {1800, 200, QStringLiteral("[S11,ROT2700]") + QString(130, QLatin1Char('m'))}, false},
        {"starting beyond the edge", {2060, 400, shortLine}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF box = vpeTextBounds(c.text, 2100);
        const QRectF wide = natural(c.text);
        // The height and the start stay; only a narrowed text changes its width.
        EXPECT_DOUBLE_EQ(box.top(), wide.top());
        EXPECT_DOUBLE_EQ(box.bottom(), wide.bottom());
        EXPECT_DOUBLE_EQ(box.left(), wide.left());
        if (c.narrowed) {
            EXPECT_GT(wide.right(), printable.right());
            // A narrowed box ends exactly at the printable right edge of 2050.
            EXPECT_NEAR(box.right(), printable.right(), 0.01);
        } else {
            EXPECT_DOUBLE_EQ(box.right(), wide.right());
        }
    }

    // On the page: the long line's ink ends at the edge, as high as a short
    // line's; a second line of the same text keeps its own width.
    doc->OpenDoc();
    // A second line, "mm", follows each text, so the later bands can check that narrowing touches
    // only the line that crosses the edge.
    doc->Print(250, 400, longLine + QStringLiteral("\nmm"));
    doc->Print(250, 800, shortLine + QStringLiteral("\nmm"));
    const QImage image = VpeRenderPage(doc->DocHandle(), 254);
    const QRect first = inkBox(image.copy(0, 380, 2100, 40)).translated(0, 380);
    const QRect reference = inkBox(image.copy(0, 780, 2100, 40)).translated(0, 780);
    EXPECT_LE(first.right(), 2050);
    // The dashes at the end carry a small margin of their own, so the ink stops a little short of
    // 2050.
    EXPECT_GE(first.right(), 2030);  // the dashes' own margin
    // Narrowing keeps the line's ink height equal to the short line's.
    EXPECT_EQ(first.height(), reference.height());
    // The band from 450 to 490 holds the long text's second line, and the band from 850 to 890
    // holds the short text's.
    const QRect second = inkBox(image.copy(0, 450, 2100, 40));
    const QRect secondReference = inkBox(image.copy(0, 850, 2100, 40));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second.width(), secondReference.width());
}

// ----------------------------------------------------------- Qt's dialogs

TEST(QtDialogs, SpeakGermanAndTheLocaleStays)
{
    // The locale captured before installing shows that the translations change button texts but
    // not number formatting.
    const QLocale before;
    EXPECT_TRUE(installGermanTranslations());
    EXPECT_EQ(QLocale(), before);  // the decimal separator stays the system's
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(box.button(QDialogButtonBox::Help)->text(), QStringLiteral("Hilfe"));

    QPrinter printer;
    QPrintDialog dialog(&printer);
    QStringList texts;
    // Mnemonic ampersands are stripped before the button texts are compared.
    for (const QPushButton* b : dialog.findChildren<QPushButton*>()) texts << b->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Drucken"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Abbrechen"))) << texts.join('|').toStdString();
    // No button is left with its English "Cancel".
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel")));
}
