// Browsing, search, the panels and the tools around the receipt.
#include "receipt_book/Unit1.h"

#include "platform/runtime/conversions.h"
#include "platform/ui/style.h"

namespace receipt_book {

// Builds the tools that the menu and buttons use: a filter dialog over DataSource1 that offers
// eleven field names, a calculator, and a grid print of DBGridEh2 with its page header. It must
// run before any of the click handlers below, because they dereference these pointers without a
// check.
void TForm1::createTools()
{
    DBFilterDialog1 = std::make_unique<TDBFilterDialog>(this);
    DBFilterDialog1->SetDataSource(DataSource1);
    DBFilterDialog1->Fields = {QStringLiteral("Datum"),  QStringLiteral("Vorname"),   QStringLiteral("Name"),
                               QStringLiteral("Stasse"), QStringLiteral("PLZ"),       QStringLiteral("Ort"),
                               QStringLiteral("Land"),   QStringLiteral("Zweck"),     QStringLiteral("Steuer-Nr"),
                               QStringLiteral("Finanzamt"), QStringLiteral("Brutto")};
    DBFilterDialog1->DialogOptions = {true, true, true, true, false};
    DBFilterDialog1->Color = 14079702;
    const QFont bold = tfont(QStringLiteral("MS Sans Serif"), 11, true);
    DBFilterDialog1->CaptionFont = bold;
    DBFilterDialog1->InputFont = bold;
    DBFilterDialog1->FormFont = bold;
    DBFilterDialog1->HelpContext = 100;

    RxCalculator1 = std::make_unique<TRxCalculator>(this);
    RxCalculator1->Title = QStringLiteral("Taschenrechner");

    PrintDBGridEh1 = std::make_unique<TPrintDBGridEh>();
    PrintDBGridEh1->DBGridEh = DBGridEh2;
    PrintDBGridEh1->PageMargins = {2, 2, 1, 0.5};
    PrintDBGridEh1->Options = {};
    PrintDBGridEh1->PageHeaderCenterText = QStringLiteral("Bonzetten");
    PrintDBGridEh1->PageHeaderFont = tfont(QStringLiteral("Arial"), 16, true);
    PrintDBGridEh1->PrintFontName = QStringLiteral("Arial");
}

// Incremental search: moves Table1 to the record nearest to the text typed so far, compared on the
// table's first index field.
void TForm1::PDJEdit3Change()
{
    const QString text = PDJEdit3->text();
    // Settles any pending edit of the current record before the table moves.
    Table1->CheckBrowseMode();
    // Only the first of the semicolon-separated index fields is used. With no index field name, or
    // with an empty search text, the raw text is searched as it stands.
    const QStringList keys = Table1->IndexFieldNames().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    TField* key = keys.isEmpty() ? nullptr : Table1->FindField(keys.first());
    if (!key || text.isEmpty()) {
        Table1->FindNearest({text});
        return;
    }
    // The text goes through the key field's own conversion.
    QVariant value = text;
    // The key's type decides the form of the value. For an AutoInc key "5" becomes the integer 5,
    // a Number key gets a double, a Date key gets the date as ISO text, and any other type keeps
    // the text.
    if (key->DataType() == FieldType::AutoInc) value = StrToInt(text);
    else if (key->DataType() == FieldType::Number) value = double(StrToFloat(text));
    else if (key->DataType() == FieldType::Date) value = StrToDate(text).toString(Qt::ISODate);
    Table1->FindNearest({value});
}

void TForm1::EncartaButton6Click() { DBFilterDialog1->Execute(); }

void TForm1::EncartaButton7Click() { Panel4->show(); }

void TForm1::EncartaButton12Click() { Panel4->hide(); }

// Shows the grid's print preview first, then hides the panel the button sits on.
void TForm1::EncartaButton8Click()
{
    ListeDrucken1Click();
    Panel4->hide();
}

void TForm1::ListeDrucken1Click() { PrintDBGridEh1->Preview(); }

// The calculator's result is not used.
void TForm1::Taschenrechner1Click() { RxCalculator1->Execute(); }

void TForm1::Nameeintragen1Click() { Panel3->show(); }

// Puts Panel3 in place of Panel2 and the navigator; EncartaButton9Click undoes exactly these three
// steps.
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
