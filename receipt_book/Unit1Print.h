#pragma once
// The receipt prints of the main window: the single receipt, and the receipt
// with its marked copy on the lower half of the same A4 page. Each text is
// built from the controls' on-screen texts at the moment it is built.
#include <QString>
#include <functional>

namespace platform {
class TVPEngine;
}

namespace receipt_book {

// The main window's controls whose texts the prints read: a label gives its
// caption, an edit the text it holds.
enum class PrintControl {
    Label1,            // receipt heading
    PDJDataRichEdit1,  // gross amount (hidden)
    Label24,           // "Gesamtbetrag" (hidden)
    PDJDataEdit15,     // VAT rate
    PDJDataEdit2,      // VAT amount
    Label22,
    Label23,
    PDJDataEdit3,      // net amount
    Label17,
    PDJDataEdit10,     // receipt number
    PDJDataEdit18,     // amount in words
    Label3,
    PDJDataEdit4,      // the user's firm name
    Label7,
    PDJDataEdit5,      // purpose
    Label8,
    PDJDataEdit6,      // the user's town
    PDJDataEditDate1,  // receipt date
    Label6,
    PDJDataEdit7,      // first name
    PDJDataEdit8,      // name
    PDJDataEdit9,      // street
    PDJDataEdit11,     // postcode
    PDJDataEdit12,     // town
    PDJDataEdit13,     // tax number
    PDJDataEdit14,     // tax office
};

// Reads one control's current text.
using PrintControlReader = std::function<QString(PrintControl)>;

// The same texts held still, e.g. for a print outside the window.
struct ReceiptScreenTexts {
    QString Label1, PDJDataRichEdit1, Label24, PDJDataEdit15, PDJDataEdit2, Label22, Label23, PDJDataEdit3, Label17,
        PDJDataEdit10, PDJDataEdit18, Label3, PDJDataEdit4, Label7, PDJDataEdit5, Label8, PDJDataEdit6,
        PDJDataEditDate1, Label6, PDJDataEdit7, PDJDataEdit8, PDJDataEdit9, PDJDataEdit11, PDJDataEdit12,
        PDJDataEdit13, PDJDataEdit14;

    QString text(PrintControl control) const;
    // A reader of these texts; it refers to this object.
    PrintControlReader reader() const;
};

// Opens the document on Doc, places the 32 texts of one receipt on the upper
// half of the page and shows the preview.
void printSingleReceipt(platform::TVPEngine& Doc, const PrintControlReader& read);
// The same with the receipt's copy below it and the turned mark beside the
// copy: 66 texts.
void printReceiptWithCopy(platform::TVPEngine& Doc, const PrintControlReader& read);

}  // namespace receipt_book
