/*
 * Prints the receipt through the print engine Doc as a fixed table of rows, each placed at its own
 * x and y and made of literal flag groups, literals and references to receipt controls. rowText
 * joins a row's pieces and gets each control's text from a PrintControlReader at print time.
 * printSingleReceipt prints the table once; printReceiptWithCopy prints it again lower down, adds
 * " (Kopie)" to the heading and puts a turned mark beside the copy. Both call OpenDoc, then Print
 * for each row, then PreviewDoc, and nothing may be printed outside that bracket. TForm1 builds
 * and sets up Doc and reads the live controls, while ReceiptScreenTexts serves the same lookup
 * from strings it holds.
 */
#include "receipt_book/Unit1Print.h"

#include "platform/print/vpengine.h"
#include "receipt_book/Unit1.h"

#include <optional>
#include <string_view>
#include <vector>

namespace receipt_book {

namespace {

using C = PrintControl;

// A piece of a row's text: a literal or a control's text.
struct Piece {
    // Exactly one of literal and control is set. The literal views a string literal from the row
    // table, so it stays valid for the whole run.
    std::u16string_view literal;
    std::optional<PrintControl> control;
    // Both constructors are implicit, so a row's initializer list can mix string literals and
    // PrintControl values freely.
    Piece(const char16_t* text) : literal(text) {}
    Piece(PrintControl c) : control(c) {}
};

// Each row is a single Doc.Print call: its pieces are joined into one text that starts at x and y
// in the page units set on Doc.
struct Row {
    int x;
    int y;
    std::vector<Piece> pieces;
};

// Flag groups of the receipt: blue for the pre-printed form, black for data.
constexpr const char16_t* kBlue8 = u"[B,S8,R,RGB 000 000 255]";
constexpr const char16_t* kBlue11 = u"[B,S11,R,RGB 000 000 255]";
constexpr const char16_t* kBlack10 = u"[B,S10,RGB 000 000 000]";
constexpr const char16_t* kBlack11 = u"[B,S11,RGB 000 000 000]";
constexpr const char16_t* kBlack12 = u"[B,S12,RGB 000 000 000]";
// Writing lines.
constexpr const char16_t* kLine50 = u"__________________________________________________";
constexpr const char16_t* kLine27 = u"___________________________";
constexpr const char16_t* kLine37 = u"_____________________________________";

// The receipt, in print order.
const std::vector<Row>& receiptRows()
{
    // Built once, on the first call. Row order matters: index 0 is the heading that gets "
    // (Kopie)" in the copy, and the copy's offset changes at index 27.
    static const std::vector<Row> rows = {
        {250, 200, {u"[B,S20,R,RGB 000 000 255]", C::Label1}},
        {1600, 210, {u"[B,U,S12,RGB 000 000 000]", C::PDJDataRichEdit1, u" EUR"}},
        {1600, 260, {u"[B,UO,S8,R,RGB 000 000 255]", C::Label24}},
        {1480, 300, {kBlack12, C::PDJDataEdit15, u" %"}},
        {1610, 300, {kBlack12, C::PDJDataEdit2, u" EUR"}},
        {1450, 340, {kBlue8, C::Label22}},
        {1600, 340, {kBlue8, C::Label23}},
        {1600, 380, {kBlack12, C::PDJDataEdit3, u" EUR"}},
        {1600, 420, {kBlue8, C::Label17}},
        {250, 300, {u"[B,S12,RGB 000 000 000]Nr.: ", C::PDJDataEdit10}},
        {250, 400, {u"[B,S11,RGB 000 000 000]--", C::PDJDataEdit18, u"--"}},
        {250, 405, {kBlue11, kLine50}},
        {250, 450, {kBlue8, C::Label3}},
        {250, 550, {kBlack11, C::PDJDataEdit4}},
        {250, 555, {kBlue11, kLine50}},
        {250, 605, {kBlue8, C::Label7}},
        {250, 680, {kBlack11, C::PDJDataEdit5}},
        {250, 685, {kBlue11, kLine50}},
        {250, 735, {kBlue8, C::Label8}},
        {250, 810, {kBlack11, C::PDJDataEdit6, u" den ", C::PDJDataEditDate1}},
        {250, 815, {kBlue11, kLine50}},
        {250, 865, {kBlue8, C::Label6}},
        {250, 950, {kBlack10, C::PDJDataEdit7, u" ", C::PDJDataEdit8}},
        {250, 1000, {kBlack10, C::PDJDataEdit9}},
        {250, 1050, {kBlack10, C::PDJDataEdit11, u" ", C::PDJDataEdit12}},
        {250, 1055, {kBlue11, kLine27}},
        {250, 1105, {u"[B,S8,R,RGB 000 000 255]Anschrift"}},
        {250, 1200, {kBlack10, C::PDJDataEdit13, u" ", C::PDJDataEdit14}},
        {250, 1205, {kBlue11, kLine27}},
        {250, 1255, {u"[B,S8,R,RGB 000 000 255]Steuer-Nr. / Finanzamt "}},
        {1100, 1205, {kBlue11, kLine37}},
        {1100, 1255, {u"[B,S8,R,RGB 000 000 255]Stempel / Unterschrift des Empfängers "}},
    };
    return rows;
}

// The copy lies 1500 further down; from row 28 on only 1450.
constexpr std::size_t kFirstCloserRow = 27;
constexpr int kCopyOffset = 1500;
constexpr int kCloserCopyOffset = 1450;

// Builds a row's text, reading its controls in their order now.
QString rowText(const Row& row, const PrintControlReader& read)
{
    // Controls are read when the row is built. The copy print builds every row a second time, so
    // any control that changed in between would print differently.
    QString text;
    for (const Piece& piece : row.pieces)
        text += piece.control ? read(*piece.control)
                              : QString::fromUtf16(piece.literal.data(), qsizetype(piece.literal.size()));
    return text;
}

void printRows(platform::TVPEngine& Doc, const PrintControlReader& read)
{
    // Rows print in table order, not sorted by y. Doc must already be open.
    for (const Row& row : receiptRows()) Doc.Print(row.x, row.y, rowText(row, read));
}

}  // namespace

// Maps each control to the string held under its name. Any value the switch does not list falls
// through to an empty string, which prints as nothing.
QString ReceiptScreenTexts::text(PrintControl control) const
{
    switch (control) {
    case C::Label1: return Label1;
    case C::PDJDataRichEdit1: return PDJDataRichEdit1;
    case C::Label24: return Label24;
    case C::PDJDataEdit15: return PDJDataEdit15;
    case C::PDJDataEdit2: return PDJDataEdit2;
    case C::Label22: return Label22;
    case C::Label23: return Label23;
    case C::PDJDataEdit3: return PDJDataEdit3;
    case C::Label17: return Label17;
    case C::PDJDataEdit10: return PDJDataEdit10;
    case C::PDJDataEdit18: return PDJDataEdit18;
    case C::Label3: return Label3;
    case C::PDJDataEdit4: return PDJDataEdit4;
    case C::Label7: return Label7;
    case C::PDJDataEdit5: return PDJDataEdit5;
    case C::Label8: return Label8;
    case C::PDJDataEdit6: return PDJDataEdit6;
    case C::PDJDataEditDate1: return PDJDataEditDate1;
    case C::Label6: return Label6;
    case C::PDJDataEdit7: return PDJDataEdit7;
    case C::PDJDataEdit8: return PDJDataEdit8;
    case C::PDJDataEdit9: return PDJDataEdit9;
    case C::PDJDataEdit11: return PDJDataEdit11;
    case C::PDJDataEdit12: return PDJDataEdit12;
    case C::PDJDataEdit13: return PDJDataEdit13;
    case C::PDJDataEdit14: return PDJDataEdit14;
    }
    return QString();
}

PrintControlReader ReceiptScreenTexts::reader() const
{
    // Captures this by pointer, so the returned reader must not be used after this
    // ReceiptScreenTexts is gone.
    return [this](PrintControl control) { return text(control); };
}

void printSingleReceipt(platform::TVPEngine& Doc, const PrintControlReader& read)
{
    Doc.OpenDoc();
    printRows(Doc, read);
    Doc.PreviewDoc();
}

void printReceiptWithCopy(platform::TVPEngine& Doc, const PrintControlReader& read)
{
    Doc.OpenDoc();
    printRows(Doc, read);
    const auto& rows = receiptRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row 0 at y 200 prints again at 1700, and row 31 at 1255 prints at 2705. Both stay within
        // the page height of 2970 set on Doc.
        const int y = rows[i].y + (i < kFirstCloserRow ? kCopyOffset : kCloserCopyOffset);
        QString text = rowText(rows[i], read);
        // Only the heading row is marked, so the copy's heading reads as the Label1 caption
        // followed by " (Kopie)".
        if (i == 0) text += QStringLiteral(" (Kopie)");
        Doc.Print(rows[i].x, y, text);
    }
    // The turned mark beside the copy, then a text that turns underline and
    // rotation off again.
    Doc.Print(1800, 2200, QStringLiteral("[BO,U,S22,RGB 000 000 255,ROT2700]K  o  p  i  e "));
    Doc.Print(1700, 2700, QStringLiteral("[BO,UO,S6,RGB 000 000 000,ROT00]."));
    Doc.PreviewDoc();
}

// ---- the main window's receipt prints ---------------------------------------

void TForm1::createPrintControl()
{
    // The engine gets the window's client area as its parent. The settings below must be in place
    // before any print method runs.
    Doc = new TVPEngine(Client());
    Doc->Caption = QStringLiteral(
        "Klicken Sie auf das Druckersymbol um den Druck zu starten. Klicken Sie auf Stop um den Vorgang abzubrechen.");
    Doc->PageDimension = TVPEngine::DIN_A_4;
    // The row coordinates address this 2100 by 2970 page. The widest start is x 1610, and the
    // lowest text is the copy's last row at 2705.
    Doc->PageWidth = 2100;
    Doc->PageHeight = 2970;
    Doc->SwapFileName = QString();
    Doc->ExternalWindow = true;
    Doc->Orientation = TVPEngine::Portrait;
    Doc->GridMode = TVPEngine::In_Background;
    Doc->GridVisible = false;
    Doc->Rulers = true;
    Doc->RulersMeasure = TVPEngine::cm;
    Doc->Scale = 1.0;
    Doc->MouseScaling = true;
    Doc->RouteHelp = false;
    Doc->StatusBar = true;
    Doc->ToolBar = true;
    Doc->tbAbout = false;
    Doc->tbClose = true;
    Doc->tbGrid = true;
    Doc->tbHelp = true;
    Doc->tbNavigate = true;
    Doc->tbPrint = true;
    Doc->tbPrintSetup = true;
    Doc->tbScale = true;
    Doc->PaperView = true;
}

// Labels give their caption and edits their on-screen text, read from the live controls. A print
// therefore shows unsaved input exactly as the window shows it. A value the switch does not list
// gives an empty string.
QString TForm1::printText(PrintControl control) const
{
    switch (control) {
    case C::Label1: return Label1->Caption();
    case C::PDJDataRichEdit1: return PDJDataRichEdit1->Text();
    case C::Label24: return Label24->Caption();
    case C::PDJDataEdit15: return PDJDataEdit15->Text();
    case C::PDJDataEdit2: return PDJDataEdit2->Text();
    case C::Label22: return Label22->Caption();
    case C::Label23: return Label23->Caption();
    case C::PDJDataEdit3: return PDJDataEdit3->Text();
    case C::Label17: return Label17->Caption();
    case C::PDJDataEdit10: return PDJDataEdit10->Text();
    case C::PDJDataEdit18: return PDJDataEdit18->Text();
    case C::Label3: return Label3->Caption();
    case C::PDJDataEdit4: return PDJDataEdit4->Text();
    case C::Label7: return Label7->Caption();
    case C::PDJDataEdit5: return PDJDataEdit5->Text();
    case C::Label8: return Label8->Caption();
    case C::PDJDataEdit6: return PDJDataEdit6->Text();
    case C::PDJDataEditDate1: return PDJDataEditDate1->Text();
    case C::Label6: return Label6->Caption();
    case C::PDJDataEdit7: return PDJDataEdit7->Text();
    case C::PDJDataEdit8: return PDJDataEdit8->Text();
    case C::PDJDataEdit9: return PDJDataEdit9->Text();
    case C::PDJDataEdit11: return PDJDataEdit11->Text();
    case C::PDJDataEdit12: return PDJDataEdit12->Text();
    case C::PDJDataEdit13: return PDJDataEdit13->Text();
    case C::PDJDataEdit14: return PDJDataEdit14->Text();
    }
    return QString();
}

void TForm1::EncartaButton11Click()
{
    // Passes printText as the reader. The print panel hides only after the print call returns. The
    // menu's Drucken1Click leaves Panel4 as it is.
    printSingleReceipt(*Doc, [this](PrintControl c) { return printText(c); });
    Panel4->hide();
}

void TForm1::Drucken1Click() { printSingleReceipt(*Doc, [this](PrintControl c) { return printText(c); }); }

void TForm1::EncartaButton13Click()
{
    // Same pattern as the single print: print with the copy first, then hide the print panel.
    printReceiptWithCopy(*Doc, [this](PrintControl c) { return printText(c); });
    Panel4->hide();
}

void TForm1::DruckenmitKopie1Click() { printReceiptWithCopy(*Doc, [this](PrintControl c) { return printText(c); }); }

}  // namespace receipt_book
