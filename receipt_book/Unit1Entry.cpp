// Entry and save of a receipt: the button bar's commands, the save steps and
// the information boxes.
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "receipt_book/Unit1.h"
#include "receipt_book/Unit1Save.h"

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
    PDJDataEdit15->SetText(zeroIfEmpty(PDJDataEdit15->Text()));
    PDJDataMemo1->SetText(zeroIfEmpty(PDJDataMemo1->Text()));
    PDJDataEdit1->SetText(zeroIfEmpty(PDJDataEdit1->Text()));
}

void TForm1::GrossLink::DataSetChanged() { form_->grossFromRecord_ = !form_->Table1Brutto->IsNull(); }

void TForm1::GrossLink::RecordChanged(TField* field)
{
    if (field == form_->Table1Brutto) form_->grossFromRecord_ = !form_->Table1Brutto->IsNull();
}

void TForm1::SpeedButton1Click()
{
    if (grossFromRecord_) return;
    PDJDataRichEdit1->SetText(composeGrossText(PDJDataMemo1->Text(), PDJDataEdit1->Text()));
}

void TForm1::SpeedButton2Click()
{
    const QString gross = PDJDataRichEdit1->Text();
    const QString rate = PDJDataEdit15->Text();
    PDJDataEdit3->SetText(netText(gross, rate));
    PDJDataEdit2->SetText(vatText(gross, rate));
}

void TForm1::SpeedButton7Click() { PDJDataEdit18->SetText(euroTextInWords(PDJDataMemo1->Text())); }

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
