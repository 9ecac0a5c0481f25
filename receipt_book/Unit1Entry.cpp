// Entry and save of a receipt: the button bar's commands, the save steps and
// the information boxes.
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "receipt_book/Unit1.h"

namespace receipt_book {

void TForm1::EncartaButton1Click()
{
    PDJDataMemo1->setFocus();
    dbSBtnNew->Click();
}

void TForm1::EncartaButton2Click() { dbSBtnEdit->Click(); }

void TForm1::EncartaButton5Click() { dbSBtnDelete->Click(); }

void TForm1::EncartaButton4Click() { dbSBtnCancel->Click(); }

void TForm1::EncartaButton3Click()
{
    SpeedButton3.Click();
    SpeedButton1.Click();
    SpeedButton2.Click();
    SpeedButton7.Click();
    dbSBtnSave->Click();
}

void TForm1::SpeedButton3Click()
{
    // Only the empty text counts as empty.
    if (PDJDataEdit15->Text().isEmpty()) PDJDataEdit15->SetText(QStringLiteral("0"));
    if (PDJDataMemo1->Text().isEmpty()) PDJDataMemo1->SetText(QStringLiteral("0"));
    if (PDJDataEdit1->Text().isEmpty()) PDJDataEdit1->SetText(QStringLiteral("0"));
}

void TForm1::SpeedButton1Click()
{
    PDJDataRichEdit1->SetText(PDJDataMemo1->Text() + QStringLiteral(",") + PDJDataEdit1->Text());
}

void TForm1::SpeedButton2Click() {}

void TForm1::SpeedButton7Click() {}

void TForm1::SpeedButton5Click()
{
    Application().MessageBox(
        QStringLiteral("Die Felder \"Nr\" + \"MwSt EUR\" + \"Netto\" werden beim Speichern automatisch vom Programm ausgefüllt. "),
        QStringLiteral("Weitere Infos, klicken Sie auf Hilfe oder F1"), MB_ICONINFORMATION | MB_OK);
}

void TForm1::SpeedButton8Click()
{
    Application().MessageBox(QStringLiteral("Das Feld wird automatisch vom Programm ausgefüllt. "),
                             QStringLiteral("Weitere Infos, klicken Sie auf Hilfe oder F1"), MB_ICONINFORMATION | MB_OK);
}

}  // namespace receipt_book
