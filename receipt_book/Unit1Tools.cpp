// Browsing, search, the panels and the tools around the receipt.
#include "receipt_book/Unit1.h"

#include "platform/runtime/conversions.h"

namespace receipt_book {

void TForm1::PDJEdit3Change()
{
    const QString text = PDJEdit3->text();
    Table1->CheckBrowseMode();
    const QStringList keys = Table1->IndexFieldNames().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    TField* key = keys.isEmpty() ? nullptr : Table1->FindField(keys.first());
    if (!key || text.isEmpty()) {
        Table1->FindNearest({text});
        return;
    }
    // The text goes through the key field's own conversion.
    QVariant value = text;
    if (key->DataType() == FieldType::Number || key->DataType() == FieldType::AutoInc) value = double(StrToFloat(text));
    else if (key->DataType() == FieldType::Date) value = StrToDate(text).toString(Qt::ISODate);
    Table1->FindNearest({value});
}

void TForm1::EncartaButton6Click() {}

void TForm1::EncartaButton7Click() { Panel4->show(); }

void TForm1::EncartaButton12Click() { Panel4->hide(); }

void TForm1::EncartaButton8Click()
{
    ListeDrucken1Click();
    Panel4->hide();
}

void TForm1::ListeDrucken1Click() {}

void TForm1::Taschenrechner1Click() {}

void TForm1::Nameeintragen1Click() { Panel3->show(); }

void TForm1::SpeedButton6Click()
{
    Panel3->show();
    Panel2->hide();
    PDJDataNavigator1->hide();
}

void TForm1::EncartaButton9Click()
{
    Panel3->hide();
    Panel2->show();
    PDJDataNavigator1->show();
}

}  // namespace receipt_book
