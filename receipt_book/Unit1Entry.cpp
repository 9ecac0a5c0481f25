// Entry and save of a receipt: the button bar's commands, the save steps and
// the information boxes.
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "receipt_book/Unit1.h"
#include "receipt_book/Unit1Save.h"

#include "platform/runtime/conversions.h"

#include <cmath>

namespace receipt_book {

void TForm1::EncartaButton1Click()
{
    SetActiveControl(PDJDataMemo1);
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

// A stored receipt whose cents were typed with a leading zero (07) shows them
// as one digit (7), and composing its gross text anew would give 12,7. The
// stored gross amount stands exactly while the euro and cent inputs show what
// was loaded and that amount is the one their texts give with the zero.
bool TForm1::keepsStoredGross() const
{
    if (Table1Brutto->IsNull() || Table1Euro->IsNull() || Table1Cent->IsNull()) return false;
    if (PDJDataMemo1->Text() != Table1Euro->Text() || PDJDataEdit1->Text() != Table1Cent->Text()) return false;
    const double cent = Table1Cent->AsFloat();
    if (cent != std::floor(cent) || cent < 1 || cent > 9) return false;
    const auto stored = TryStrToFloat(composeGrossText(Table1Euro->Text(), QLatin1Char('0') + Table1Cent->Text()));
    return stored && double(*stored) == Table1Brutto->AsFloat();
}

void TForm1::SpeedButton1Click()
{
    PDJDataRichEdit1->SetText(keepsStoredGross() ? Table1Brutto->Text()
                                                 : composeGrossText(PDJDataMemo1->Text(), PDJDataEdit1->Text()));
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
