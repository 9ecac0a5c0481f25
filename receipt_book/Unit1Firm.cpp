// The firm-name panel: the user's own firm name and town in Name.db, edited
// with its navigator, two edits and a grid over the upper part of the receipt.
#include "receipt_book/Unit1.h"

#include "platform/ui/style.h"

#include <QFontMetrics>

namespace receipt_book {

namespace {

// One caption (and hint) per navigator button, in the order of the button
// types: first, prior, next, last, insert, delete, edit, post, cancel, refresh.
const QStringList kNavigatorTexts{
    QStringLiteral("Anfang"), QStringLiteral("vor"),       QStringLiteral("zurück"),    QStringLiteral("Ende"),
    QStringLiteral("neu"),    QStringLiteral("löschen"),   QStringLiteral("ändern"),    QStringLiteral("speichern"),
    QStringLiteral("rückg."), QStringLiteral("aktual."),
};

}  // namespace

void TForm1::createFirmPanel()
{
    QWidget* p = Panel3;
    const QFont bold = tfont(QStringLiteral("MS Sans Serif"), 11, true);
    const QFont arialBold = tfont(QStringLiteral("Arial"), 11, true);

    Label28 = new TLabel(p,
                         QStringLiteral("Klicken Sie auf \"Neu\", tragen Sie Ihren Firmennamen und Ihren Ort ein. "
                                        "Klicken Sie auf speichern."),
                         8, 16, arialBold, clWindowText);

    const std::vector<TDataButtonType> buttons{nbInsert, nbDelete, nbEdit, nbPost, nbCancel};
    QStringList texts;
    for (TDataButtonType b : buttons) texts << kNavigatorTexts[b];
    PDJDataNavigator2 = new TPDJDataNavigator(p, 16, 40, 400, 41, buttons, texts, texts);
    PDJDataNavigator2->setFont(bold);
    setColor(PDJDataNavigator2, clBtnFace);
    PDJDataNavigator2->SetDataSource(DataSource2);
    PDJDataNavigator2->DeleteQuestion = QStringLiteral("Delete record ?");
    PDJDataNavigator2->ConfirmDelete = true;

    // The button style of the main window's buttons.
    const TEncartaButton::Colors colors{clBtnFace, 8556441, 10485760, 704216, clBlack, clWhite};
    EncartaButton9 = new TEncartaButton(p, QStringLiteral("Schließen"), 448, 40, 86, 25, colors, arialBold);
    EncartaButton9->OnClick = [this] { EncartaButton9Click(); };

    Label26 = new TLabel(p, QStringLiteral("Name (Firmenname)"), 16, 104, bold, clWindowText);
    Label27 = new TLabel(p, QStringLiteral("Ort"), 328, 104, bold, clWindowText);
    PDJDataEdit16 = new TPDJDataEdit(p, 16, 120, 305);
    PDJDataEdit16->SetDataSource(DataSource2);
    PDJDataEdit16->SetDataField(QStringLiteral("Name"));
    PDJDataEdit17 = new TPDJDataEdit(p, 328, 120, 209);
    PDJDataEdit17->SetDataSource(DataSource2);
    PDJDataEdit17->SetDataField(QStringLiteral("Ort"));

    PDJDataGrid1 = new TPDJDataGrid(p, 16, 160, 521, 153);
    PDJDataGrid1->setFont(bold);
    PDJDataGrid1->Color = 33023;
    // Both fields at their display widths, in characters of the grid's font.
    const int digit = QFontMetrics(PDJDataGrid1->font()).horizontalAdvance(QLatin1Char('0'));
    PDJDataGrid1->Columns = {
        {QStringLiteral("Name"), {}, digit * Table2Name->DisplayWidth() + 4},
        {QStringLiteral("Ort"), {}, digit * Table2Ort->DisplayWidth() + 4},
    };
    PDJDataGrid1->SetDataSource(DataSource2);
}

}  // namespace receipt_book
