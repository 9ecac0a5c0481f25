// The receipt prints: the calls on the print control for the screen states
// that matter, the second print while a preview is open, and the page.
#include "receipt_book/Unit1Print.h"

#include "platform/print/vpe.h"
#include "platform/print/vpengine.h"
#include "platform/print/vpepreview.h"
#include "platform/print/vperender.h"
#include "tests/receipt_book/window_fixture.h"
#include "tests/support/dialog_recorder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace receipt_book;
using platform::TVPEngine;
using platform::VpeCall;
using platform::VpeCallRecorder;
using testing_support::DialogRecorder;

namespace {

// Ties each print control to the name used in braces in the layout table and as a key in the
// screen states, and to the ReceiptScreenTexts member that holds its text. kControls is the one
// list that nameOf, fill and the reader tests all walk.
struct ControlName {
    PrintControl control;
    const char* name;
    // A member pointer, so a test can write every member of a ReceiptScreenTexts by control and
    // then check that its reader returns that member's text for that control.
    QString ReceiptScreenTexts::*field;
};

// Holds 26 entries, one per control the layouts read, and every lookup searches it in order. A
// control missing here is never filled: fill leaves its "{Name}" in the text, and nameOf gives an
// empty key, so readerOf returns an empty text for it.
const ControlName kControls[] = {
    {PrintControl::Label1, "Label1", &ReceiptScreenTexts::Label1},
    {PrintControl::PDJDataRichEdit1, "PDJDataRichEdit1", &ReceiptScreenTexts::PDJDataRichEdit1},
    {PrintControl::Label24, "Label24", &ReceiptScreenTexts::Label24},
    {PrintControl::PDJDataEdit15, "PDJDataEdit15", &ReceiptScreenTexts::PDJDataEdit15},
    {PrintControl::PDJDataEdit2, "PDJDataEdit2", &ReceiptScreenTexts::PDJDataEdit2},
    {PrintControl::Label22, "Label22", &ReceiptScreenTexts::Label22},
    {PrintControl::Label23, "Label23", &ReceiptScreenTexts::Label23},
    {PrintControl::PDJDataEdit3, "PDJDataEdit3", &ReceiptScreenTexts::PDJDataEdit3},
    {PrintControl::Label17, "Label17", &ReceiptScreenTexts::Label17},
    {PrintControl::PDJDataEdit10, "PDJDataEdit10", &ReceiptScreenTexts::PDJDataEdit10},
    {PrintControl::PDJDataEdit18, "PDJDataEdit18", &ReceiptScreenTexts::PDJDataEdit18},
    {PrintControl::Label3, "Label3", &ReceiptScreenTexts::Label3},
    {PrintControl::PDJDataEdit4, "PDJDataEdit4", &ReceiptScreenTexts::PDJDataEdit4},
    {PrintControl::Label7, "Label7", &ReceiptScreenTexts::Label7},
    {PrintControl::PDJDataEdit5, "PDJDataEdit5", &ReceiptScreenTexts::PDJDataEdit5},
    {PrintControl::Label8, "Label8", &ReceiptScreenTexts::Label8},
    {PrintControl::PDJDataEdit6, "PDJDataEdit6", &ReceiptScreenTexts::PDJDataEdit6},
    {PrintControl::PDJDataEditDate1, "PDJDataEditDate1", &ReceiptScreenTexts::PDJDataEditDate1},
    {PrintControl::Label6, "Label6", &ReceiptScreenTexts::Label6},
    {PrintControl::PDJDataEdit7, "PDJDataEdit7", &ReceiptScreenTexts::PDJDataEdit7},
    {PrintControl::PDJDataEdit8, "PDJDataEdit8", &ReceiptScreenTexts::PDJDataEdit8},
    {PrintControl::PDJDataEdit9, "PDJDataEdit9", &ReceiptScreenTexts::PDJDataEdit9},
    {PrintControl::PDJDataEdit11, "PDJDataEdit11", &ReceiptScreenTexts::PDJDataEdit11},
    {PrintControl::PDJDataEdit12, "PDJDataEdit12", &ReceiptScreenTexts::PDJDataEdit12},
    {PrintControl::PDJDataEdit13, "PDJDataEdit13", &ReceiptScreenTexts::PDJDataEdit13},
    {PrintControl::PDJDataEdit14, "PDJDataEdit14", &ReceiptScreenTexts::PDJDataEdit14},
};

// A linear search. An unknown control yields an empty string, and looking that key up in a
// ScreenState returns an empty text.
QString nameOf(PrintControl control)
{
    for (const ControlName& c : kControls)
        if (c.control == control) return QString::fromLatin1(c.name);
    return QString();
}

using ScreenState = QMap<QString, QString>;

// The labels' captions, the same in every state.
ScreenState labels()
{
    // The trailing spaces in "%MwSt  " and the run of spaces inside Label6's caption are part of
    // the expected output. SingleLayoutKeepsItsBlanksLinesAndEmptyParts checks that they reach the
    // page unchanged.
    return {
        {"Label1", "Bonzette"},
        {"Label24", "Gesamtbetrag"},
        {"Label22", "%MwSt  "},
        {"Label23", "MwSt EUR"},
        {"Label17", "Netto"},
        {"Label3", "Gesamtbetrag EUR in Worten (Cent wie oben)"},
        {"Label7", "von"},
        {"Label8", QString::fromUtf8("für")},
        {"Label6", "dankend erhalten       Ort, Datum"},
    };
}

// Takes the state by value and returns the copy with the two firm fields set, so the map passed in
// is left as it was. noFirmRecord later blanks these same two keys.
ScreenState withFirm(ScreenState s)
{
    s.insert("PDJDataEdit4", "Morwenkel Vantorik Handel");
    s.insert("PDJDataEdit6", QString::fromUtf8("Lübeck"));
    return s;
}

// A saved receipt, browsed.
ScreenState browsedReceipt()
{
    // Every control in kControls has a non-empty text here, so each brace in the table is replaced
    // by visible text. This is the state whose exact texts the blank-and-line checks compare
    // against.
    ScreenState s = withFirm(labels());
    s.insert("PDJDataRichEdit1", "119,00");
    s.insert("PDJDataEdit15", "19");
    s.insert("PDJDataEdit2", "19,00");
    s.insert("PDJDataEdit3", "100,00");
    s.insert("PDJDataEdit10", "17");
    s.insert("PDJDataEdit18", "einhundertneunzehn");
    s.insert("PDJDataEdit5", QString::fromUtf8("Büromaterial"));
    s.insert("PDJDataEditDate1", "03.05.24");
    s.insert("PDJDataEdit7", "Erika");
    s.insert("PDJDataEdit8", QString::fromUtf8("Müller"));
    s.insert("PDJDataEdit9", QString::fromUtf8("Hauptstraße 5"));
    s.insert("PDJDataEdit11", "23552");
    s.insert("PDJDataEdit12", QString::fromUtf8("Lübeck"));
    s.insert("PDJDataEdit13", "22/815/08154");
    s.insert("PDJDataEdit14", QString::fromUtf8("Lübeck"));
    return s;
}

// A new receipt being typed, before its first save: no number, amounts or words.
ScreenState typedReceipt()
{
    // Keys left out, such as PDJDataRichEdit1, PDJDataEdit10 and PDJDataEdit18, read back as empty
    // strings through QMap::value, so their braces print as nothing. The trailing space in the
    // purpose text is kept as typed.
    ScreenState s = withFirm(labels());
    s.insert("PDJDataEdit15", "7");
    s.insert("PDJDataEdit5", "Fahrkarte ");
    s.insert("PDJDataEditDate1", "12.06.24");
    s.insert("PDJDataEdit7", "Jo");
    s.insert("PDJDataEdit12", QString::fromUtf8("Köln"));
    return s;
}

// Only the captions and the firm, so every receipt field reads empty. "Nr.: {PDJDataEdit10}"
// becomes "Nr.: ", and "--{PDJDataEdit18}--" becomes "----".
ScreenState emptyTable() { return withFirm(labels()); }

// Inserts empty strings rather than removing the keys; either way the firm braces fill with
// nothing. The firm row becomes just its style prefix, and row 20 becomes " den " followed by the
// date.
ScreenState noFirmRecord()
{
    ScreenState s = browsedReceipt();
    s.insert("PDJDataEdit4", QString());
    s.insert("PDJDataEdit6", QString());
    return s;
}

// The single layout: position and text with the controls in braces.
struct Expected {
    // In document units on a page opened as 2100 wide and 2970 high. The copy keeps x and moves
    // only y.
    int x;
    int y;
    // A bracketed style prefix, which platform::parseVpeText separates from the visible text,
    // followed by literal text with control names in braces.
    QString text;
};

// Rules printed as text. The 50-underscore line goes under the full-width fields, the
// 27-underscore line under the address and tax rows, and the 37-underscore line under the
// signature caption.
const QString kLine50 = QString(50, QLatin1Char('_'));
const QString kLine27 = QString(27, QLatin1Char('_'));
const QString kLine37 = QString(37, QLatin1Char('_'));

// Returns 32 rows in print order, which is not height order: the number at y 300 comes after the
// caption at y 420. Index i is both the i-th VpePrint call and texts[i] of the document, and the
// tests index it directly (9 is the number, 10 the amount in words, 16 the purpose).
std::vector<Expected> singleTable()
{
    // The shared style prefix of the seven underscore rows.
    const QString blueLine = QStringLiteral("[B,S11,R,RGB 000 000 255]");
    return {
        {250, 200, "[B,S20,R,RGB 000 000 255]{Label1}"},
        {1600, 210, "[B,U,S12,RGB 000 000 000]{PDJDataRichEdit1} EUR"},
        {1600, 260, "[B,UO,S8,R,RGB 000 000 255]{Label24}"},
        {1480, 300, "[B,S12,RGB 000 000 000]{PDJDataEdit15} %"},
        {1610, 300, "[B,S12,RGB 000 000 000]{PDJDataEdit2} EUR"},
        {1450, 340, "[B,S8,R,RGB 000 000 255]{Label22}"},
        {1600, 340, "[B,S8,R,RGB 000 000 255]{Label23}"},
        {1600, 380, "[B,S12,RGB 000 000 000]{PDJDataEdit3} EUR"},
        {1600, 420, "[B,S8,R,RGB 000 000 255]{Label17}"},
        {250, 300, "[B,S12,RGB 000 000 000]Nr.: {PDJDataEdit10}"},
        {250, 400, "[B,S11,RGB 000 000 000]--{PDJDataEdit18}--"},
        {250, 405, blueLine + kLine50},
        {250, 450, "[B,S8,R,RGB 000 000 255]{Label3}"},
        {250, 550, "[B,S11,RGB 000 000 000]{PDJDataEdit4}"},
        {250, 555, blueLine + kLine50},
        {250, 605, "[B,S8,R,RGB 000 000 255]{Label7}"},
        {250, 680, "[B,S11,RGB 000 000 000]{PDJDataEdit5}"},
        {250, 685, blueLine + kLine50},
        {250, 735, "[B,S8,R,RGB 000 000 255]{Label8}"},
        {250, 810, "[B,S11,RGB 000 000 000]{PDJDataEdit6} den {PDJDataEditDate1}"},
        {250, 815, blueLine + kLine50},
        {250, 865, "[B,S8,R,RGB 000 000 255]{Label6}"},
        {250, 950, "[B,S10,RGB 000 000 000]{PDJDataEdit7} {PDJDataEdit8}"},
        {250, 1000, "[B,S10,RGB 000 000 000]{PDJDataEdit9}"},
        {250, 1050, "[B,S10,RGB 000 000 000]{PDJDataEdit11} {PDJDataEdit12}"},
        {250, 1055, blueLine + kLine27},
        {250, 1105, "[B,S8,R,RGB 000 000 255]Anschrift"},
        {250, 1200, "[B,S10,RGB 000 000 000]{PDJDataEdit13} {PDJDataEdit14}"},
        {250, 1205, blueLine + kLine27},
        {250, 1255, "[B,S8,R,RGB 000 000 255]Steuer-Nr. / Finanzamt "},
        {1100, 1205, blueLine + kLine37},
        {1100, 1255, QString::fromUtf8("[B,S8,R,RGB 000 000 255]Stempel / Unterschrift des Empfängers ")},
    };
}

// The copy's heights, texts 33 to 64.
const int kCopyY[32] = {1700, 1710, 1760, 1800, 1800, 1840, 1840, 1880, 1920, 1800, 1900, 1905, 1950, 2050, 2055, 2105,
                        2180, 2185, 2235, 2310, 2315, 2365, 2450, 2500, 2550, 2555, 2605, 2650, 2655, 2705, 2655, 2705};

// Replaces each "{Name}" from kControls with the state's text for that name, and an absent key
// gives an empty string. For example, "{PDJDataEdit7} {PDJDataEdit8}" with typedReceipt gives "Jo
// " because PDJDataEdit8 is not in that state.
QString fill(QString text, const ScreenState& state)
{
    for (const ControlName& c : kControls)
        text.replace(QLatin1Char('{') + QLatin1String(c.name) + QLatin1Char('}'), state.value(QLatin1String(c.name)));
    return text;
}

// The one string form of a print call, used for both expected and recorded calls so that they
// compare as whole strings. For example, (250, 300, "…Nr.: 17") becomes Print(250, 300, "…Nr.:
// 17").
QString printCall(int x, int y, const QString& text)
{
    return QStringLiteral("Print(%1, %2, \"%3\")").arg(x).arg(y).arg(text);
}

// OpenDoc, the 32 filled rows and PreviewDoc make 34 entries, the count the single-layout tests
// assert.
std::vector<QString> expectedSingle(const ScreenState& state)
{
    std::vector<QString> calls{QStringLiteral("OpenDoc")};
    for (const Expected& row : singleTable()) calls.push_back(printCall(row.x, row.y, fill(row.text, state)));
    calls.push_back(QStringLiteral("PreviewDoc"));
    return calls;
}

// 1 opening + 32 upper rows + 32 copy rows + 2 extra texts + 1 preview = 68 entries, the count the
// copy tests assert.
std::vector<QString> expectedWithCopy(const ScreenState& state)
{
    std::vector<QString> calls = expectedSingle(state);
    // The copy goes into the same document before the preview, so the single layout's closing
    // PreviewDoc must not stay in the middle of the list.
    calls.pop_back();
    const auto table = singleTable();
    // Each copy row keeps its x and takes its height from kCopyY at the same index; only row 0,
    // the heading, gets " (Kopie)" appended.
    for (std::size_t i = 0; i < table.size(); ++i)
        calls.push_back(printCall(table[i].x, kCopyY[i],
                                  fill(table[i].text, state) + (i == 0 ? QStringLiteral(" (Kopie)") : QString())));
    // After the copy come the rotated mark at (1800, 2200) and a one-character text at (1700,
    // 2700), ahead of the preview.
    calls.push_back(printCall(1800, 2200, "[BO,U,S22,RGB 000 000 255,ROT2700]K  o  p  i  e "));
    calls.push_back(printCall(1700, 2700, "[BO,UO,S6,RGB 000 000 000,ROT00]."));
    calls.push_back(QStringLiteral("PreviewDoc"));
    return calls;
}

// The engine calls as calls on the print control: the opening with its ruler
// and scale calls is one OpenDoc.
std::vector<QString> controlCalls(const std::vector<VpeCall>& calls)
{
    std::vector<QString> out;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const VpeCall& c = calls[i];
        // The opening is checked in place rather than listed. Its arguments from the third on must
        // be 2100, 2970 and the style word, and the next two recorded calls must set rulers to 0
        // and the scale to 1.0. calls.at throws if the opening is one of the last two calls.
        if (c.function == QLatin1String("VpeOpenDoc")) {
            EXPECT_EQ(c.args.mid(2), (QVariantList{2100, 2970, QVariant(0x20004u)}));
            EXPECT_EQ(calls.at(i + 1).toString(), QStringLiteral("VpeSetRulersMeasure(0)"));
            EXPECT_EQ(calls.at(i + 2).toString(), QStringLiteral("VpeSetScale(1.0)"));
            // Skips the two calls just checked so they do not appear again as raw entries.
            i += 2;
            out.push_back(QStringLiteral("OpenDoc"));
        } else if (c.function == QLatin1String("VpePrint")) {
            // Only position and text enter the compared form.
            out.push_back(printCall(c.args[0].toInt(), c.args[1].toInt(), c.args[2].toString()));
        } else if (c.function == QLatin1String("VpePreviewDoc")) {
            // The preview's arguments are checked here, but the call is still listed as
            // PreviewDoc, so a wrong argument fails once without also shifting the sequence
            // comparison.
            EXPECT_EQ(c.toString(), QStringLiteral("VpePreviewDoc(null, 2)"));
            out.push_back(QStringLiteral("PreviewDoc"));
        } else {
            // Any other engine call keeps its raw string form, so an unexpected call shows up as a
            // mismatch against the expected lists.
            out.push_back(c.toString());
        }
    }
    return out;
}

// Members are built in declaration order, so both recorders exist before SetUp creates the engine
// and see every call and message box that the test causes.
class ReceiptPrint : public ::testing::Test {
protected:
    // Each test gets its own config directory through BONZETTE_CONFIG_DIR, and a fresh engine with
    // the caption that TheControlHasTheFormsSettings finds on the form's control.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("BONZETTE_CONFIG_DIR", dir.path().toLocal8Bit());
        doc = std::make_unique<TVPEngine>();
        doc->Caption = QStringLiteral(
            "Klicken Sie auf das Druckersymbol um den Druck zu starten. Klicken Sie auf Stop um den Vorgang "
            "abzubrechen.");
    }
    // Destroying the engine must close its document. Posted deferred deletes are delivered before
    // the count is checked, so an open document or preview left by a test is released here, and a
    // leak fails the test.
    void TearDown() override
    {
        doc.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(platform::VpeOpenDocumentCount(), 0);
    }
    // Stores the state in the fixture and returns a reader that looks it up at call time through
    // this. A later readerOf call therefore changes what earlier readers return, and the fixture
    // must outlive every reader.
    PrintControlReader readerOf(const ScreenState& state)
    {
        current = state;
        return [this](PrintControl c) { return current.value(nameOf(c)); };
    }
    // Triggers the preview's own Close action as a user would, then delivers posted events so that
    // the close takes effect. The engine must then report no open document; only then will the
    // next print open a new one instead of being refused.
    void closePreviewAsUser()
    {
        platform::VpePreviewWindow* preview = platform::VpePreviewWindowOf(doc->DocHandle());
        ASSERT_NE(preview, nullptr);
        preview->action(platform::VpePreviewAction::Close)->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(doc->IsOpen());
    }

    // Removed with the fixture, taking the config written under BONZETTE_CONFIG_DIR with it.
    QTemporaryDir dir;
    // Collects message-box requests so tests can count them instead of showing them.
    DialogRecorder dialogs;
    // Records the engine calls made while the fixture lives; tests clear it between prints.
    VpeCallRecorder calls;
    // The state that readers from readerOf answer from.
    ScreenState current;
    std::unique_ptr<TVPEngine> doc;
};

// The four screen states every layout test runs through, each with a label for SCOPED_TRACE.
const std::pair<const char*, ScreenState (*)()> kStates[] = {
    {"browsed receipt", browsedReceipt},
    {"receipt typed, not saved", typedReceipt},
    {"empty table", emptyTable},
    {"no firm record", noFirmRecord},
};

}  // namespace

TEST(ReceiptScreenTexts, GiveEachControlItsOwnText)
{
    ReceiptScreenTexts texts;
    // Each member is set to its own control's name, so a reader that mixes up two controls returns
    // the wrong name and fails.
    for (const ControlName& c : kControls) texts.*c.field = QString::fromLatin1(c.name);
    const PrintControlReader read = texts.reader();
    for (const ControlName& c : kControls) EXPECT_EQ(read(c.control), QString::fromLatin1(c.name));
}

TEST_F(ReceiptPrint, SingleLayoutMakesTheCallsOfItsTableInEveryScreenState)
{
    for (const auto& [name, state] : kStates) {
        SCOPED_TRACE(name);
        // The fixture's single engine is reused, which works only because the previous pass closed
        // its preview before this print.
        printSingleReceipt(*doc, readerOf(state()));
        const std::vector<QString> seen = controlCalls(calls.calls());
        // 34 = OpenDoc + 32 prints + PreviewDoc.
        EXPECT_EQ(seen.size(), 34u);
        EXPECT_EQ(seen, expectedSingle(state()));
        EXPECT_TRUE(dialogs.requests().empty());
        // Without this close the next state's print would be refused, as the second-print test
        // shows.
        closePreviewAsUser();
        calls.clear();
    }
}

TEST_F(ReceiptPrint, SingleLayoutKeepsItsBlanksLinesAndEmptyParts)
{
    printSingleReceipt(*doc, readerOf(browsedReceipt()));
    // The texts as the document holds them after markup, in print order, so indices match
    // singleTable.
    const auto& texts = platform::VpeDocument(doc->DocHandle())->texts;
    ASSERT_EQ(texts.size(), 32u);
    EXPECT_EQ(texts[5].text, QStringLiteral("[B,S8,R,RGB 000 000 255]%MwSt  "));
    EXPECT_EQ(texts[9].text, QStringLiteral("[B,S12,RGB 000 000 000]Nr.: 17"));
    EXPECT_EQ(texts[2].text, QStringLiteral("[B,UO,S8,R,RGB 000 000 255]Gesamtbetrag"));
    EXPECT_EQ(texts[21].text, QStringLiteral("[B,S8,R,RGB 000 000 255]dankend erhalten       Ort, Datum"));
    EXPECT_TRUE(texts[29].text.endsWith(QStringLiteral("Finanzamt ")));
    EXPECT_TRUE(texts[31].text.endsWith(QString::fromUtf8("Empfängers ")));
    // Rows are counted from 1 here, hence texts[row - 1]. Rows 12 to 21 hold 50 underscores, rows
    // 26 and 29 hold 27, and row 31 holds 37.
    for (int row : {12, 15, 18, 21, 26, 29, 31}) {
        const QString line = platform::parseVpeText(texts[row - 1].text).visible;
        EXPECT_EQ(line, QString(row == 31 ? 37 : row >= 26 ? 27 : 50, QLatin1Char('_'))) << row;
    }
    // Underline is switched on in row 2, off in row 3, and named nowhere else.
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(platform::parseVpeText(texts[i].text).style.underline, i == 1) << i;
    // The upper half spans from the heading at y 200 down to the last captions at y 1255.
    for (const auto& t : texts) {
        EXPECT_GE(t.y, 200);
        EXPECT_LE(t.y, 1255);
    }
    closePreviewAsUser();

    // The earlier preview was closed, so this print opens a new document on the same engine.
    printSingleReceipt(*doc, readerOf(emptyTable()));
    const auto& empty = platform::VpeDocument(doc->DocHandle())->texts;
    EXPECT_EQ(empty[9].text, QStringLiteral("[B,S12,RGB 000 000 000]Nr.: "));
    EXPECT_EQ(empty[10].text, QStringLiteral("[B,S11,RGB 000 000 000]----"));
    EXPECT_EQ(empty[1].text, QStringLiteral("[B,U,S12,RGB 000 000 000] EUR"));
    // Row 22 joins two empty names with a space, leaving that single space.
    EXPECT_EQ(empty[22].text, QStringLiteral("[B,S10,RGB 000 000 000] "));
    closePreviewAsUser();

    printSingleReceipt(*doc, readerOf(noFirmRecord()));
    const auto& noFirm = platform::VpeDocument(doc->DocHandle())->texts;
    // With no firm, the firm row is only its style prefix.
    EXPECT_EQ(noFirm[13].text, QStringLiteral("[B,S11,RGB 000 000 000]"));
    EXPECT_EQ(noFirm[19].text, QStringLiteral("[B,S11,RGB 000 000 000] den 03.05.24"));
}

TEST_F(ReceiptPrint, CopyLayoutMakesTheCallsOfItsTableInEveryScreenState)
{
    for (const auto& [name, state] : kStates) {
        SCOPED_TRACE(name);
        printReceiptWithCopy(*doc, readerOf(state()));
        const std::vector<QString> seen = controlCalls(calls.calls());
        // 68 = OpenDoc + 66 prints + PreviewDoc.
        EXPECT_EQ(seen.size(), 68u);
        EXPECT_EQ(seen, expectedWithCopy(state()));
        EXPECT_TRUE(dialogs.requests().empty());

        // The upper half is the single layout, text for text.
        const auto& texts = platform::VpeDocument(doc->DocHandle())->texts;
        // 66 texts: the 32 upper rows, the 32 copy rows, the mark and the dot.
        ASSERT_EQ(texts.size(), 66u);
        VpeCallRecorder single;
        // A second engine of its own, so the single layout can be printed for comparison while the
        // copy's document stays open on the fixture's engine, which would refuse a second opening.
        TVPEngine other;
        printSingleReceipt(other, readerOf(state()));
        const auto& alone = platform::VpeDocument(other.DocHandle())->texts;
        for (std::size_t i = 0; i < 32; ++i) {
            EXPECT_EQ(texts[i].text, alone[i].text);
            EXPECT_EQ(texts[i].y, alone[i].y);
            // Each copy text repeats its row 1500 or 1450 lower, the heading marked.
            EXPECT_EQ(texts[32 + i].x, alone[i].x);
            // Row 27 is the first of the bottom rows whose copy sits 1450 lower: 1200 + 1450 =
            // 2650, while row 26 moves 1500, from 1105 to 2605.
            EXPECT_EQ(texts[32 + i].y - alone[i].y, i < 27 ? 1500 : 1450) << i;
            EXPECT_EQ(texts[32 + i].text, alone[i].text + (i == 0 ? QStringLiteral(" (Kopie)") : QString()));
        }
        const QString mark = platform::parseVpeText(texts[64].text).visible;
        // The mark's visible text is 14 characters long, spaces included.
        EXPECT_EQ(mark.size(), 14);
        EXPECT_EQ(mark, QStringLiteral("K  o  p  i  e "));
        EXPECT_EQ(platform::parseVpeText(texts[65].text).visible, QStringLiteral("."));
        int lowest = 0;
        // The largest y is 2705, from the copy's last captions; the dot at 2700 sits above them.
        for (const auto& t : texts) lowest = std::max(lowest, t.y);
        EXPECT_EQ(lowest, 2705);
        closePreviewAsUser();
        calls.clear();
    }
}

TEST_F(ReceiptPrint, EachTextReadsItsControlsWhenItIsBuilt)
{
    // Every read notes how many texts were placed before it.
    std::vector<std::pair<QString, int>> reads;
    const ScreenState state = browsedReceipt();
    // Each read counts the VpePrint calls recorded so far. So a read must come after the previous
    // row is printed and before its own row is, and a layout that read all controls up front or
    // after printing would fail.
    const PrintControlReader reader = [&](PrintControl c) {
        int placed = 0;
        for (const VpeCall& call : calls.calls()) placed += call.function == QLatin1String("VpePrint");
        reads.emplace_back(nameOf(c), placed);
        return state.value(nameOf(c));
    };
    printReceiptWithCopy(*doc, reader);
    std::vector<std::pair<QString, int>> expected;
    const auto table = singleTable();
    // The expected reads: each brace of each row, left to right, counted at the row's index plus
    // 32 for the copy half. Rows with two braces expect two reads with the same count, and rows
    // without braces expect none.
    for (int half = 0; half < 2; ++half)
        for (std::size_t i = 0; i < table.size(); ++i) {
            QString rest = table[i].text;
            for (qsizetype open; (open = rest.indexOf(QLatin1Char('{'))) >= 0;) {
                const qsizetype close = rest.indexOf(QLatin1Char('}'), open);
                // The name between the braces is recorded, and rest restarts after the closing
                // brace. For the copy's row 0 the count is 32, meaning all the upper half is
                // already placed.
                expected.emplace_back(rest.mid(open + 1, close - open - 1), int(half * 32 + i));
                rest = rest.mid(close + 1);
            }
        }
    EXPECT_EQ(reads, expected);
}

TEST_F(ReceiptPrint, ASecondPrintWhileThePreviewIsOpenLeavesTheOpenDocumentAsItWas)
{
    printSingleReceipt(*doc, readerOf(browsedReceipt()));
    const platform::VpeHandle first = doc->DocHandle();
    platform::VpePreviewWindow* preview = platform::VpePreviewWindowOf(first);
    const std::vector<platform::VpePlacedText> opened = platform::VpeDocument(first)->texts;
    calls.clear();

    // A different state and a different layout, so any opening or text reaching the open document
    // would change what is checked below.
    printReceiptWithCopy(*doc, readerOf(typedReceipt()));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].caption, QStringLiteral("VPENGINE"));
    // The engine's refusal comes up as exactly one message box with this caption and text,
    // including the carriage return.
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("TVPEngine.OpenDoc: Document is already open!\r"
                                                         "Please close the current document first."));
    // No opening and no text reaches the open document; its preview comes
    // to the front as it was.
    EXPECT_EQ(controlCalls(calls.calls()), std::vector<QString>{QStringLiteral("PreviewDoc")});
    // Still one open document on the same handle, with the same texts at the same places, shown in
    // the same preview window object.
    EXPECT_EQ(platform::VpeOpenDocumentCount(), 1);
    EXPECT_EQ(doc->DocHandle(), first);
    const auto& texts = platform::VpeDocument(first)->texts;
    ASSERT_EQ(texts.size(), opened.size());
    // Compared in printCall form so that a mismatch prints position and text together.
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(printCall(texts[i].x, texts[i].y, texts[i].text),
                                                            printCall(opened[i].x, opened[i].y, opened[i].text));
    EXPECT_EQ(platform::VpePreviewWindowOf(first), preview);

    // Once the user has closed the preview, the next print opens a new document.
    closePreviewAsUser();
    dialogs.clear();
    calls.clear();
    // With the preview closed, the same command now opens a new document, makes the full copy
    // layout's calls and shows no message box.
    printReceiptWithCopy(*doc, readerOf(typedReceipt()));
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_EQ(controlCalls(calls.calls()), expectedWithCopy(typedReceipt()));
    EXPECT_NE(doc->DocHandle(), first);
    EXPECT_EQ(platform::VpeDocument(doc->DocHandle())->texts.size(), 66u);
}

TEST_F(ReceiptPrint, ThePageHoldsTheReceiptAboveAndItsCopyBelow)
{
    printReceiptWithCopy(*doc, readerOf(browsedReceipt()));
    const auto& texts = platform::VpeDocument(doc->DocHandle())->texts;
    // Nothing leaves the page; the halves do not meet; the mark stands
    // beside the copy, right of its texts.
    const QRectF mark = platform::vpeTextBounds(texts[64], 2100);
    // lowerTop starts at the page height, so any lower text brings it down.
    double upperBottom = 0, lowerTop = 2970, copyRight = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QRectF box = platform::vpeTextBounds(texts[i], 2100);
        // Every text, the mark and dot included, must keep 100 units from each page edge.
        EXPECT_GE(box.left(), 100) << i;
        EXPECT_LE(box.right(), 2000) << i;
        EXPECT_GE(box.top(), 100) << i;
        EXPECT_LE(box.bottom(), 2870) << i;
        // The first 32 texts are the upper half; the copy, the mark and the dot count as the lower
        // half.
        if (i < 32) upperBottom = std::max(upperBottom, box.bottom());
        else lowerTop = std::min(lowerTop, box.top());
        if (i >= 32 && i < 64 && box.bottom() > mark.top() && box.top() < mark.bottom())
            copyRight = std::max(copyRight, box.right());
    }
    // 1485 is half the page height, so each half stays on its own side of the middle.
    EXPECT_LT(upperBottom, 1485);
    EXPECT_GT(lowerTop, 1485);
    // Taller than three times its width: the mark stands upright beside the copy.
    EXPECT_GT(mark.height(), 3 * mark.width());
    EXPECT_GT(mark.left(), copyRight);
    EXPECT_GE(mark.top(), 2199);

    // The page as an image and as a PDF file; BONZETTE_PRINT_SAMPLES keeps them.
    QString out = dir.path();
    // BONZETTE_PRINT_SAMPLES redirects the outputs to a kept directory, created if needed;
    // otherwise they go to the fixture's temporary directory.
    if (const QByteArray keep = qgetenv("BONZETTE_PRINT_SAMPLES"); !keep.isEmpty()) {
        out = QString::fromLocal8Bit(keep);
        QDir().mkpath(out);
    }
    const QImage page = platform::VpeRenderPage(doc->DocHandle(), 150);
    ASSERT_TRUE(page.save(out + QStringLiteral("/receipt_with_copy.png")));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out + QStringLiteral("/receipt_with_copy.pdf"));
    // Printing goes through a QPrinter set to PDF output, and the file must exist afterwards.
    ASSERT_TRUE(platform::VpePrintTo(doc->DocHandle(), printer));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/receipt_with_copy.pdf")));
    platform::VpePreviewWindowOf(doc->DocHandle())->grab().save(out + QStringLiteral("/preview.png"));
    closePreviewAsUser();

    // The single-layout page after the copy's preview is closed. Its document stays open for
    // TearDown to close.
    printSingleReceipt(*doc, readerOf(browsedReceipt()));
    ASSERT_TRUE(platform::VpeRenderPage(doc->DocHandle(), 150).save(out + QStringLiteral("/receipt_single.png")));
}

// ------------------------------------------------------- the main window

namespace {

using testing_support::MainWindowFixture;
using testing_support::TestEnvironment;

void addFirm(TestEnvironment& env)
{
    // One firm row, which fills PDJDataEdit4 and PDJDataEdit6 in the window's print texts.
    testing_support::execSql(env, QStringLiteral("Name.db"),
                             QString::fromUtf8("INSERT INTO Name (Name, Ort) VALUES ('Morwenkel Vantorik Handel', 'Lübeck')"));
}

void addFullReceipt(TestEnvironment& env)
{
    // One complete receipt, number 5. shownTexts lists what the window should show of it.
    testing_support::execSql(
        env, QStringLiteral("bonzette.db"),
        QString::fromUtf8("INSERT INTO bonzette (Nr, Euro, Cent, Netto, MwSt, Datum, Vorname, Name, Stasse, PLZ, Ort, "
                          "Zweck, Worte, \"Steuer-Nr\", Finanzamt, Mwst_Euro, Brutto) VALUES (5, 119, 0, 100, 19, "
                          "'2024-05-03', 'Erika', 'Müller', 'Hauptstraße 5', '23552', 'Lübeck', 'Büromaterial', "
                          "'einhundertneunzehn', '22/815/08154', 'Lübeck', 19, 119)"));
}

// What the window shows of that receipt; the amounts in the window's own
// formats, read from their controls.
ReceiptScreenTexts shownTexts(const TForm1& form, bool withFirm)
{
    // The amounts are read from the window's controls rather than written here, so the expectation
    // follows the window's own number format. The firm fields stay empty when withFirm is false.
    ReceiptScreenTexts t;
    t.Label1 = "Bonzette";
    t.Label24 = "Gesamtbetrag";
    t.Label22 = "%MwSt  ";
    t.Label23 = "MwSt EUR";
    t.Label17 = "Netto";
    t.Label3 = "Gesamtbetrag EUR in Worten (Cent wie oben)";
    t.Label7 = "von";
    t.Label8 = QString::fromUtf8("für");
    t.Label6 = "dankend erhalten       Ort, Datum";
    t.PDJDataRichEdit1 = form.PDJDataRichEdit1->Text();
    t.PDJDataEdit15 = form.PDJDataEdit15->Text();
    t.PDJDataEdit2 = form.PDJDataEdit2->Text();
    t.PDJDataEdit3 = form.PDJDataEdit3->Text();
    t.PDJDataEdit10 = "5";
    t.PDJDataEdit18 = "einhundertneunzehn";
    if (withFirm) {
        t.PDJDataEdit4 = "Morwenkel Vantorik Handel";
        t.PDJDataEdit6 = QString::fromUtf8("Lübeck");
    }
    t.PDJDataEdit5 = QString::fromUtf8("Büromaterial");
    t.PDJDataEditDate1 = "03.05.24";
    t.PDJDataEdit7 = "Erika";
    t.PDJDataEdit8 = QString::fromUtf8("Müller");
    t.PDJDataEdit9 = QString::fromUtf8("Hauptstraße 5");
    t.PDJDataEdit11 = "23552";
    t.PDJDataEdit12 = QString::fromUtf8("Lübeck");
    t.PDJDataEdit13 = "22/815/08154";
    t.PDJDataEdit14 = QString::fromUtf8("Lübeck");
    return t;
}

// The calls that a layout makes for these texts, on a control of its own.
std::vector<QString> layoutCalls(void (*layout)(TVPEngine&, const PrintControlReader&), const ReceiptScreenTexts& t)
{
    // The recorder is created before the engine so that it sees the opening. The separate engine
    // leaves the window's own document untouched.
    VpeCallRecorder rec;
    TVPEngine other;
    layout(other, t.reader());
    std::vector<VpeCall> calls = rec.calls();
    return controlCalls(calls);
}

// Reuses MainWindowFixture's constructors, including the one taking a setup function that fills
// the databases before the window opens.
struct PrintWindow : MainWindowFixture {
    using MainWindowFixture::MainWindowFixture;
    VpeCallRecorder calls;
    void closePreview()
    {
        // Unlike ReceiptPrint's close, this also delivers deferred deletes, so objects that the
        // close scheduled for deletion are gone before the next command.
        platform::VpePreviewWindow* preview = platform::VpePreviewWindowOf(form->Doc->DocHandle());
        ASSERT_NE(preview, nullptr);
        preview->action(platform::VpePreviewAction::Close)->trigger();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(form->Doc->IsOpen());
    }
    std::vector<QString> take()
    {
        std::vector<QString> out = controlCalls(calls.calls());
        calls.clear();
        return out;
    }
};

}  // namespace

TEST(ReceiptPrintWindow, TheControlHasTheFormsSettings)
{
    PrintWindow w;
    // The same style word that controlCalls requires in every opening.
    EXPECT_EQ(w.form->Doc->StyleWord(), 0x20004u);
    EXPECT_FALSE(w.form->Doc->isVisible());
    EXPECT_EQ(w.form->Doc->Caption,
              QStringLiteral("Klicken Sie auf das Druckersymbol um den Druck zu starten. Klicken Sie auf Stop um den "
                             "Vorgang abzubrechen."));
}

TEST(ReceiptPrintWindow, ButtonAndMenuMakeTheSameCallsOnlyTheButtonHidesThePanel)
{
    // A new window per pass, once with a firm record and once without.
    for (const bool firm : {true, false}) {
        SCOPED_TRACE(firm ? "with firm record" : "no firm record");
        PrintWindow w([&](TestEnvironment& env) {
            addFullReceipt(env);
            if (firm) addFirm(env);
        });
        // The expected calls come from running each layout on its own engine with the texts the
        // window shows, so the window must hand the layouts exactly these texts.
        const ReceiptScreenTexts shown = shownTexts(*w.form, firm);
        EXPECT_FALSE(shown.PDJDataRichEdit1.isEmpty());
        EXPECT_FALSE(shown.PDJDataEdit3.isEmpty());
        const std::vector<QString> single = layoutCalls(printSingleReceipt, shown);
        const std::vector<QString> withCopy = layoutCalls(printReceiptWithCopy, shown);
        ASSERT_EQ(single.size(), 34u);
        ASSERT_EQ(withCopy.size(), 68u);

        struct Command {
            void (TForm1::*handler)();
            const std::vector<QString>* expected;
            bool hidesPanel;
        };
        // Two buttons and two menu items, a pair for each layout; only the buttons hide the print
        // panel.
        for (const Command& c : {Command{&TForm1::EncartaButton11Click, &single, true},
                                 Command{&TForm1::Drucken1Click, &single, false},
                                 Command{&TForm1::EncartaButton13Click, &withCopy, true},
                                 Command{&TForm1::DruckenmitKopie1Click, &withCopy, false}}) {
            // The panel is shown before each command, so whether the command hides it can be
            // observed.
            w.form->EncartaButton7Click();  // the print panel shows
            ASSERT_TRUE(w.form->Panel4->isVisibleTo(w.form.get()));
            (w.form.get()->*c.handler)();
            EXPECT_EQ(w.take(), *c.expected);
            EXPECT_EQ(w.form->Panel4->isVisibleTo(w.form.get()), !c.hidesPanel);
            EXPECT_TRUE(w.dialogs.requests().empty());
            // The preview must be closed before the next command, or that command would be
            // refused.
            w.closePreview();
        }
        // Printing does not change the table's state.
        EXPECT_EQ(w.form->Table1->State(), platform::db::dsBrowse);
    }
}

TEST(ReceiptPrintWindow, AReceiptBeingTypedPrintsAsTypedAndStaysPending)
{
    PrintWindow w([](TestEnvironment& env) {
        addFullReceipt(env);
        addFirm(env);
    });
    w.show();
    // The new receipt puts the table into insert; it stays unsaved through the print.
    w.form->EncartaButton1Click();  // "+Neu"
    ASSERT_EQ(w.form->Table1->State(), platform::db::dsInsert);
    w.focus(w.form->PDJDataEdit5);
    QTest::keyClicks(w.form->PDJDataEdit5, QStringLiteral("Fahrkarte"));
    w.focus(w.form->PDJDataEdit8);
    QTest::keyClicks(w.form->PDJDataEdit8, QStringLiteral("Jo"));
    w.calls.clear();
    w.form->DruckenmitKopie1Click();
    const auto& texts = platform::VpeDocument(w.form->Doc->DocHandle())->texts;
    ASSERT_EQ(texts.size(), 66u);
    // Both halves show the typed purpose and name, an empty number and amount in words, and the
    // firm read from its record.
    for (int half : {0, 32}) {
        EXPECT_EQ(texts[half + 16].text, QStringLiteral("[B,S11,RGB 000 000 000]Fahrkarte"));
        EXPECT_EQ(texts[half + 22].text, QStringLiteral("[B,S10,RGB 000 000 000] Jo"));
        EXPECT_EQ(texts[half + 9].text, QStringLiteral("[B,S12,RGB 000 000 000]Nr.: "));
        EXPECT_EQ(texts[half + 10].text, QStringLiteral("[B,S11,RGB 000 000 000]----"));
        EXPECT_EQ(texts[half + 13].text, QStringLiteral("[B,S11,RGB 000 000 000]Morwenkel Vantorik Handel"));
    }
    // Printing neither saves nor cancels the typed receipt.
    EXPECT_EQ(w.form->Table1->State(), platform::db::dsInsert);
    EXPECT_EQ(w.form->PDJDataEdit5->text(), QStringLiteral("Fahrkarte"));
    w.closePreview();
}

TEST(ReceiptPrintWindow, AnEmptyTablePrintsTheLiteralPartsOnly)
{
    PrintWindow w;
    w.form->Drucken1Click();
    const auto& texts = platform::VpeDocument(w.form->Doc->DocHandle())->texts;
    ASSERT_EQ(texts.size(), 32u);
    EXPECT_EQ(texts[0].text, QStringLiteral("[B,S20,R,RGB 000 000 255]Bonzette"));
    EXPECT_EQ(texts[1].text, QStringLiteral("[B,U,S12,RGB 000 000 000] EUR"));
    EXPECT_EQ(texts[2].text, QStringLiteral("[B,UO,S8,R,RGB 000 000 255]Gesamtbetrag"));
    EXPECT_EQ(texts[9].text, QStringLiteral("[B,S12,RGB 000 000 000]Nr.: "));
    EXPECT_EQ(texts[10].text, QStringLiteral("[B,S11,RGB 000 000 000]----"));
    EXPECT_EQ(texts[13].text, QStringLiteral("[B,S11,RGB 000 000 000]"));
    // With no firm and no date, only the literal " den " remains.
    EXPECT_EQ(texts[19].text, QStringLiteral("[B,S11,RGB 000 000 000] den "));
    EXPECT_EQ(texts[21].text, QStringLiteral("[B,S8,R,RGB 000 000 255]dankend erhalten       Ort, Datum"));
    EXPECT_TRUE(w.dialogs.requests().empty());
    w.closePreview();
}

TEST(ReceiptPrintWindow, ASecondPrintWhileThePreviewIsOpenNeverPutsTwoReceiptsOnOnePage)
{
    // Nr 3 comes last in name order, so the window opens on it.
    PrintWindow w([](TestEnvironment& env) {
        testing_support::addReceipts(env, {QStringLiteral("1, 'Abel', 10, '2024-01-02', 11.9"),
                                           QString::fromUtf8("3, 'Zöllner', 30, '2024-01-03', 35.7")});
    });
    ASSERT_EQ(w.form->PDJDataEdit10->text(), QStringLiteral("3"));
    using Command = void (TForm1::*)();
    const Command prints[] = {&TForm1::EncartaButton11Click, &TForm1::Drucken1Click, &TForm1::EncartaButton13Click,
                              &TForm1::DruckenmitKopie1Click};
    // Opens with each layout in turn; Last returns to Nr 3 first.
    for (const Command opening : {&TForm1::Drucken1Click, &TForm1::DruckenmitKopie1Click}) {
        w.form->Table1->Last();
        (w.form.get()->*opening)();
        const platform::VpeHandle first = w.form->Doc->DocHandle();
        const std::vector<platform::VpePlacedText> opened = platform::VpeDocument(first)->texts;
        // Discards the opening's calls so each later command is checked on its own.
        w.take();
        // Moved to Nr 1, every print command meets the open document.
        w.form->Table1->First();
        ASSERT_EQ(w.form->PDJDataEdit10->text(), QStringLiteral("1"));
        // Each of the four print commands, buttons and menu items alike.
        for (const Command again : prints) {
            w.dialogs.clear();
            (w.form.get()->*again)();
            ASSERT_EQ(w.dialogs.requests().size(), 1u);
            EXPECT_EQ(w.dialogs.requests()[0].caption, QStringLiteral("VPENGINE"));
            EXPECT_EQ(w.take(), std::vector<QString>{QStringLiteral("PreviewDoc")});
            EXPECT_EQ(platform::VpeOpenDocumentCount(), 1);
            const auto& texts = platform::VpeDocument(first)->texts;
            ASSERT_EQ(texts.size(), opened.size());
            for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].text, opened[i].text);
            // The open document still shows Nr 3, although the window now shows Nr 1.
            EXPECT_EQ(texts[9].text, QStringLiteral("[B,S12,RGB 000 000 000]Nr.: 3"));
        }
        w.closePreview();
    }
    // After the preview has closed, the next print is the current receipt's.
    w.dialogs.clear();
    // With every preview closed, this opens a new document and prints the receipt currently shown.
    w.form->EncartaButton13Click();
    EXPECT_TRUE(w.dialogs.requests().empty());
    EXPECT_EQ(w.take().front(), QStringLiteral("OpenDoc"));
    const auto& texts = platform::VpeDocument(w.form->Doc->DocHandle())->texts;
    ASSERT_EQ(texts.size(), 66u);
    EXPECT_EQ(texts[9].text, QStringLiteral("[B,S12,RGB 000 000 000]Nr.: 1"));
}

TEST(ReceiptPrintWindow, ClosingTheWindowClosesAnOpenDocument)
{
    PrintWindow w([](TestEnvironment& env) { addFullReceipt(env); });
    w.form->Drucken1Click();
    const platform::VpeHandle open = w.form->Doc->DocHandle();
    w.calls.clear();
    // Destroying the form must end with VpeCloseDoc on the open handle and leave no document open.
    w.form.reset();
    ASSERT_FALSE(w.calls.calls().empty());
    EXPECT_EQ(w.calls.calls().back().function, QStringLiteral("VpeCloseDoc"));
    EXPECT_EQ(w.calls.calls().back().doc, open);
    EXPECT_EQ(platform::VpeOpenDocumentCount(), 0);
    // Deletes the preview window the close scheduled, within the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ReceiptPrintWindow, APurposeOfTwoLinesPrintsBothLinesOnThePage)
{
    PrintWindow w([](TestEnvironment& env) {
        addFullReceipt(env);
        // char(10) puts a newline between the two words of the purpose.
        testing_support::execSql(env, QStringLiteral("bonzette.db"),
                                 QStringLiteral("UPDATE bonzette SET Zweck = 'Reparatur' || char(10) || 'Ersatzteile'"));
    });
    w.form->Drucken1Click();
    const platform::VpeHandle h = w.form->Doc->DocHandle();
    const auto& texts = platform::VpeDocument(h)->texts;
    ASSERT_EQ(texts.size(), 32u);
    EXPECT_EQ(texts[16].text, QStringLiteral("[B,S11,RGB 000 000 000]Reparatur\nErsatzteile"));  // handed on unchanged

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("zweck.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(platform::VpePrintTo(h, printer));
    // The page as the printer gets it, at 254 dots per inch: a pixel is a
    // tenth of a millimetre.
    QProcess render;
    // pdftoppm renders the PDF to one PNG at 254 dots per inch.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    // Skipped when the tool is missing, fails or takes longer than 30 seconds.
    if (!render.waitForFinished(30000) || render.exitCode() != 0) GTEST_SKIP() << "pdftoppm is missing";
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    const QRectF box = platform::vpeTextBounds(texts[16], 2100);
    // Bands of ink rows below one another, each with its leftmost ink: the
    // two lines, both from the text's x.
    std::vector<int> bandLefts;
    bool previous = false;
    // Scans from the text box's top to 5 pixels below its bottom, and each row up to 5 pixels
    // beyond the box on either side. A run of rows with ink forms a band, and the band's left is
    // its smallest leftmost ink. For example, a first inked row starting at x 252 opens a band at
    // 252, and a next row starting at 250 lowers it to 250.
    for (int y = int(box.top()); y < int(box.bottom()) + 5; ++y) {
        int left = -1;
        for (int x = int(box.left()) - 5; x < int(box.right()) + 5 && left < 0; ++x)
            if (qGray(page.pixel(x, y)) < 128) left = x;
        if (left >= 0 && !previous) bandLefts.push_back(left);
        else if (left >= 0) bandLefts.back() = std::min(bandLefts.back(), left);
        previous = left >= 0;
    }
    // Exactly two bands means two separate lines, each starting within 8 pixels of the text's x.
    ASSERT_EQ(bandLefts.size(), 2u);
    EXPECT_NEAR(bandLefts[0], texts[16].x, 8);
    EXPECT_NEAR(bandLefts[1], texts[16].x, 8);
    EXPECT_GT(box.height(), 80);  // two 11-point lines
    w.closePreview();
}

namespace {

// A word of a PDF page as poppler reads it back, its box in the document's
// tenths of a millimetre from the page's top left corner.
struct PdfWord {
    QString text;
    QRectF box;
};

// Prints the document to a PDF file and reads its words back; nothing when
// poppler's pdftotext is missing.
std::vector<PdfWord> printedWords(platform::VpeHandle doc, const QString& pdf)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(platform::VpePrintTo(doc, printer));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // Returns nothing if pdftotext fails or takes longer than 30 seconds; callers take an empty
    // result to mean the tool is missing.
    if (!text.waitForFinished(30000) || text.exitCode() != 0) return {};
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    // The file's page is in whole points: the document's page spans it.
    static const QRegularExpression pageSize(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    const auto size = pageSize.match(out);
    EXPECT_TRUE(size.hasMatch());
    // pdftotext reports the page and word boxes in points. Document units per point scale every
    // box. For example, a document 2100 wide on a page reported as 600 points wide gives sx 3.5.
    const double sx = platform::VpeDocument(doc)->width / size.captured(1).toDouble();
    const double sy = platform::VpeDocument(doc)->height / size.captured(2).toDouble();
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    // Collects words in pdftotext's output order, which the caller compares index by index with
    // another print.
    for (auto m = word.globalMatch(out); m.hasNext();) {
        const auto w = m.next();
        words.push_back({w.captured(5), QRectF(QPointF(w.captured(1).toDouble() * sx, w.captured(2).toDouble() * sy),
                                               QPointF(w.captured(3).toDouble() * sx, w.captured(4).toDouble() * sy))});
    }
    return words;
}

// The same texts on a page so wide that none of them reaches its edge.
platform::VpeHandle onAWidePage(const std::vector<platform::VpePlacedText>& texts)
{
    // The same height as the receipt page but 4000 wide, with every text printed at its same
    // place. The caller must close the handle.
    const platform::VpeHandle wide = platform::VpeOpenDoc(nullptr, QString(), 4000, 2970, 0);
    for (const auto& t : texts) platform::VpePrint(wide, t.x, t.y, t.text);
    return wide;
}

}  // namespace

TEST(ReceiptPrintWindow, TheLongestAmountsInWordsPrintWholeWithinThePrintableArea)
{
    // The printable area of a page 2100 by 2970.
    const QRectF printable = platform::vpePrintableArea(2100, 2970);
    // Both signs are tried, each in a fresh window with a firm record.
    for (const char* euro : {"1737737737", "-1737737737"}) {
        SCOPED_TRACE(euro);
        PrintWindow w([](TestEnvironment& env) { addFirm(env); });
        w.show();
        w.form->EncartaButton1->Click();  // "+Neu"
        QTest::keyClicks(w.form->PDJDataMemo1, QString::fromLatin1(euro));
        w.focus(w.form->PDJDataEdit1);
        QTest::keyClicks(w.form->PDJDataEdit1, QStringLiteral("99"));
        w.focus(w.form->PDJDataEdit15);
        QTest::keyClicks(w.form->PDJDataEdit15, QStringLiteral("19"));
        w.form->EncartaButton3->Click();  // "Speichern"
        ASSERT_EQ(w.form->Table1->State(), platform::db::dsBrowse);
        const QString words = w.form->PDJDataEdit18->text();
        // Fixes the length of the saved amount in words, so the test keeps checking a text this
        // long.
        ASSERT_EQ(words.size(), euro[0] == '-' ? 122 : 116);

        // The single layout has the words once (row 11), the copy twice (texts 11 and 43).
        for (const auto& [command, rows] : {std::pair{&TForm1::Drucken1Click, 1}, std::pair{&TForm1::DruckenmitKopie1Click, 2}}) {
            SCOPED_TRACE(rows);
            (w.form.get()->*command)();
            const platform::VpeHandle h = w.form->Doc->DocHandle();
            QTemporaryDir dir;
            QString out = dir.path();
            if (const QByteArray keep = qgetenv("BONZETTE_PRINT_SAMPLES"); !keep.isEmpty())
                out = QString::fromLocal8Bit(keep);
            const QString name = QStringLiteral("/words_%1_%2").arg(QString::fromLatin1(euro)).arg(rows);
            const std::vector<PdfWord> page = printedWords(h, out + name + QStringLiteral(".pdf"));
            // The same texts on the wide page show where each word would sit if nothing were
            // narrowed.
            const platform::VpeHandle wide = onAWidePage(platform::VpeDocument(h)->texts);
            const std::vector<PdfWord> uncut = printedWords(wide, out + name + QStringLiteral("_wide.pdf"));
            // Both documents are closed before the possible skip, so nothing stays open.
            platform::VpeCloseDoc(wide);
            w.closePreview();
            if (page.empty()) GTEST_SKIP() << "pdftotext is missing";
            // The same number of words: nothing is lost, and no word is split differently.
            ASSERT_EQ(page.size(), uncut.size());

            // The words between their dashes, whole, from x 250 to the printable
            // area's right edge, as high as their size makes them; every other
            // text stands as the layout gives it.
            int found = 0;
            for (std::size_t i = 0; i < page.size(); ++i) {
                ASSERT_EQ(page[i].text, uncut[i].text);
                // Every word outside the dashed row must keep its x extent from the wide page.
                if (!page[i].text.startsWith(QStringLiteral("--"))) {
                    EXPECT_NEAR(page[i].box.left(), uncut[i].box.left(), 0.5) << page[i].text.toStdString();
                    EXPECT_NEAR(page[i].box.right(), uncut[i].box.right(), 0.5) << page[i].text.toStdString();
                    continue;
                }
                ++found;
                QStringList row;
                QRectF box;
                // Gathers words up to the one ending in "--", the whole row of words; i stops on
                // that word, so the outer loop goes on after it.
                for (;; ++i) {
                    ASSERT_LT(i, page.size());
                    row << page[i].text;
                    box |= page[i].box;
                    EXPECT_NEAR(page[i].box.top(), uncut[i].box.top(), 0.5);
                    EXPECT_NEAR(page[i].box.bottom(), uncut[i].box.bottom(), 0.5);
                    if (page[i].text.endsWith(QStringLiteral("--"))) break;
                }
                // On the wide page the row ends right of the printable area, so narrowing was
                // needed.
                EXPECT_GT(uncut[i].box.right(), printable.right());  // it would not have fitted
                // Joined with single spaces, the row equals the full text between dashes, so
                // nothing was cut.
                EXPECT_EQ(row.join(QLatin1Char(' ')), QStringLiteral("--") + words + QStringLiteral("--"));
                // Within a hundredth of a millimetre: the file's page is in whole points.
                EXPECT_TRUE(printable.adjusted(-0.1, -0.1, 0.1, 0.1).contains(box)) << box.left() << " " << box.right();
                // The row still starts at its x of 250 and reaches within 10 units of the
                // printable right edge.
                EXPECT_NEAR(box.left(), 250, 5);
                EXPECT_GT(box.right(), printable.right() - 10);  // narrowed no more than needed
            }
            // One row of words per half printed.
            EXPECT_EQ(found, rows);
        }
    }
}
