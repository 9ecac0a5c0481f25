/*
 * Builds the receipt program's main window. It creates two tables, receipts and a list of names,
 * each behind a data source. It then builds the grid, the receipt panel of data-bound edits, the
 * button bar with its navigator, the sort, search and copy column, the print panel, the menu and
 * windowless action carriers. Each widget binds to DataSource1 or DataSource2, so tables and data
 * sources come first, and the tables open only after everything is bound. The destructor stops
 * handlers, closes the tables and releases the data sources before the tables.
 */
#include "receipt_book/Unit1.h"

#include "platform/runtime/formatsettings.h"
#include "platform/shell/shell.h"
#include "platform/ui/application.h"
#include "platform/ui/style.h"
#include "receipt_book/Unit7.h"

#include <QMenuBar>
#include <QStyle>

namespace receipt_book {

// Set by main, and cleared by the destructor only while it still points at the window being
// destroyed.
TForm1* Form1 = nullptr;

namespace {

// Colour values are 0x00BBGGRR. 10485760 is 0xA00000: blue 160 with no red or green. kRed, 202, is
// red 202 alone.
constexpr std::uint32_t kDarkBlue = 10485760;    // window background, button face under the mouse
// 14079702 is 0xD6D6D6 and 14869218 is 0xE2E2E2, so both are greys with equal red, green and blue;
// the input fields get the lighter one.
constexpr std::uint32_t kBarGrey = 14079702;     // button bar
constexpr std::uint32_t kInputGrey = 14869218;   // fields the user fills in
constexpr std::uint32_t kRed = 202;              // print panel, "Speichern"
constexpr std::uint32_t kBorder = 8556441;
constexpr std::uint32_t kPressed = 704216;

// Both helpers go through tfont, which maps these family names to Liberation fonts; heights are in
// pixels.
QFont sans(int px, bool bold = false) { return tfont(QStringLiteral("MS Sans Serif"), px, bold); }
QFont arial(int px, bool bold = false) { return tfont(QStringLiteral("Arial"), px, bold); }

// Every button shares the same border, the dark blue under the mouse and the pressed colour. Only
// the face, caption and hot caption differ from call to call.
TEncartaButton::Colors buttonColors(std::uint32_t face, std::uint32_t caption, std::uint32_t hotCaption)
{
    return {face, kBorder, kDarkBlue, kPressed, caption, hotCaption};
}

}  // namespace

// ExeName is set in createPrintPanel. The menu item that closes the window together with the other
// program calls this before closing.
void TForm1::TExeSpeedButton::Click() const
{
    // The shell's result is not looked at.
    platform::shell::execute(ExeName, Parameter);
}

TForm1::TForm1(QWidget* owner) : TForm(owner)
{
    setObjectName(QStringLiteral("Form1"));
    SetCaption(QStringLiteral("Bonzette"));
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    setFont(sans(11));
    SetHelpContext(100);
    // The menu bar exists before the bounds are converted. Under the form's frame constants, the
    // 734 by 571 outer size becomes a client area 726 wide and 571 − 8 − 19 − 19 = 525 high. That
    // is room for the panels ending at 521 and at 725.
    createMenu();
    SetOuterBounds(37, -2, 734, 571);
    SetColor(kDarkBlue);

    // Stored order: the tables open first, the guards check last.
    createTables();
    createReceiptPanel();
    createButtonBar();
    createRightColumn();
    createPrintPanel();
    // createCarriers sets the tab order, so it must follow every step that creates a listed field,
    // including the search box from createRightColumn.
    createCarriers();
    createTools();
    createPrintControl();
    // The tables open only once all fields and widgets are bound. An exception from Open leaves
    // the constructor, and main then reports it and exits.
    Table1->Open();
    Table2->Open();
    // A window whose creation failed never becomes the main window.
    Application().SetMainForm(this);
    // Filled only after the tables are open, so the data source it is bound to has an open table
    // behind it.
    DBIndexCombo1->Fill();
    abfOneInstance1 = std::make_unique<TabfOneInstance>();
    abfOneInstance2 = std::make_unique<TabfOneInstance>();

    // FormCreate handles the start-up date settings, hides the two overlay panels and moves to the
    // last receipt. It goes through dispatch, as the menu handlers do.
    dispatch([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // Called first, so the focus moves Qt makes while deleting the controls no longer reach this
    // window's handlers.
    SetDestroying();
    // Pending changes are discarded with the tables.
    Table1->Close();
    Table2->Close();
    if (Form1 == this) Form1 = nullptr;
    // Explicit resets fix the order whatever the members' declaration order is: the data sources
    // go before the tables they were set to.
    dataSource1_.reset();
    dataSource2_.reset();
    table1_.reset();
    table2_.reset();
}

void TForm1::createTables()
{
    // Each table is owned through a unique_ptr, while Table1 and Table2 are the plain pointers the
    // rest of the form uses.
    table1_ = std::make_unique<TTable>(QStringLiteral("Table1"));
    Table1 = table1_.get();
    Table1->SetDatabaseName(QStringLiteral("Zv-Bonzette"));
    Table1->SetTableName(QStringLiteral("bonzette.db"));
    Table1->SetIndexName(QStringLiteral("Name_ind"));
    Table1->SetFiltered(true);
    Table1Nr = Table1->AddField<TAutoIncField>(QStringLiteral("Nr"));
    Table1Euro = Table1->AddField<TFloatField>(QStringLiteral("Euro"));
    Table1Cent = Table1->AddField<TFloatField>(QStringLiteral("Cent"));
    Table1Netto = Table1->AddField<TFloatField>(QStringLiteral("Netto"));
    // Netto, Mwst_Euro and Brutto always display two decimals, so a stored 19 shows two zero
    // decimals. Euro and Cent keep the default format.
    Table1Netto->SetDisplayFormat(QStringLiteral("0.00"));
    Table1MwSt = Table1->AddField<TFloatField>(QStringLiteral("MwSt"));
    Table1Datum = Table1->AddField<TDateField>(QStringLiteral("Datum"));
    Table1Vorname = Table1->AddField<TStringField>(QStringLiteral("Vorname"), 40);
    Table1Name = Table1->AddField<TStringField>(QStringLiteral("Name"), 40);
    Table1Zusatz = Table1->AddField<TStringField>(QStringLiteral("Zusatz"), 40);
    Table1Stasse = Table1->AddField<TStringField>(QStringLiteral("Stasse"), 40);
    Table1PLZ = Table1->AddField<TStringField>(QStringLiteral("PLZ"), 10);
    Table1Ort = Table1->AddField<TStringField>(QStringLiteral("Ort"), 40);
    Table1Land = Table1->AddField<TStringField>(QStringLiteral("Land"), 30);
    Table1Zweck = Table1->AddField<TStringField>(QStringLiteral("Zweck"), 50);
    Table1Reserve_1 = Table1->AddField<TStringField>(QStringLiteral("Reserve_1"), 40);
    Table1Reserve_2 = Table1->AddField<TStringField>(QStringLiteral("Reserve_2"), 40);
    Table1Worte = Table1->AddField<TStringField>(QStringLiteral("Worte"), 150);
    Table1SteuerNr = Table1->AddField<TStringField>(QStringLiteral("Steuer-Nr"), 30);
    Table1Finanzamt = Table1->AddField<TStringField>(QStringLiteral("Finanzamt"), 40);
    Table1Mwst_Euro = Table1->AddField<TFloatField>(QStringLiteral("Mwst_Euro"));
    Table1Mwst_Euro->SetDisplayFormat(QStringLiteral("0.00"));
    Table1Brutto = Table1->AddField<TFloatField>(QStringLiteral("Brutto"));
    Table1Brutto->SetDisplayFormat(QStringLiteral("0.00"));

    table2_ = std::make_unique<TTable>(QStringLiteral("Table2"));
    Table2 = table2_.get();
    Table2->SetDatabaseName(QStringLiteral("Zv-Bonzette"));
    // The names table has no index or filter set. Its two fields feed the name and place edits of
    // the receipt panel.
    Table2->SetTableName(QStringLiteral("Name.db"));
    Table2Name = Table2->AddField<TStringField>(QStringLiteral("Name"), 70);
    Table2Name->SetDisplayWidth(46);
    Table2Ort = Table2->AddField<TStringField>(QStringLiteral("Ort"), 40);
    Table2Ort->SetDisplayWidth(31);

    // Each data source is tied to one table. Every widget binding in this file goes through these
    // data sources, not through the tables.
    dataSource1_ = std::make_unique<TDataSource>();
    DataSource1 = dataSource1_.get();
    DataSource1->SetDataSet(Table1);
    dataSource2_ = std::make_unique<TDataSource>();
    DataSource2 = dataSource2_.get();
    DataSource2->SetDataSet(Table2);
}

void TForm1::createReceiptPanel()
{
    QWidget* c = Client();
    // The receipts grid fills the band above the button bar: top 8 plus height 97 ends at 105, and
    // the bar starts at 112.
    DBGridEh1 = new TDBGridEh(c, 24, 8, 681, 97);
    DBGridEh1->setFont(sans(11, true));
    // Each column gives its field, an optional title and a width; Stasse is shown with the title
    // Straße.
    DBGridEh1->Columns = {
        {QStringLiteral("Nr"), {}, 42},          {QStringLiteral("Name"), {}, 0},
        {QStringLiteral("Vorname"), {}, 84},     {QStringLiteral("Zweck"), {}, 171},
        {QStringLiteral("Brutto"), {}, 68},      {QStringLiteral("Datum"), {}, 0},
        {QStringLiteral("Stasse"), QStringLiteral("Straße"), 104},
        {QStringLiteral("PLZ"), {}, 48},         {QStringLiteral("Ort"), {}, 133},
        {QStringLiteral("Steuer-Nr"), {}, 150},  {QStringLiteral("Finanzamt"), {}, 135},
    };
    DBGridEh1->SetDataSource(DataSource1);

    // The white receipt panel is the parent of every edit and label below. Its top of 144 and
    // height of 377 match the print panel's.
    Panel1 = new TPanel(c, 24, 144, 545, 377, clWhite);
    QWidget* p = Panel1;
    const QFont caption = sans(11);
    const QFont captionArial = arial(11);
    const QFont data = sans(11, true);
    // Every edit is 20 high and starts bound to DataSource1. arialFont picks bold Arial; otherwise
    // the shared bold sans font is used.
    auto edit = [&](int l, int t, int w, const QString& field, std::uint32_t color, bool arialFont = false) {
        auto* e = new TPDJDataEdit(p, l, t, w, 20);
        e->setFont(arialFont ? arial(11, true) : data);
        e->SetColor(color);
        e->SetDataSource(DataSource1);
        e->SetDataField(field);
        return e;
    };
    // Labels default to clBlue, 0xFF0000, which tcolor reads as pure blue.
    auto label = [&](const QString& text, int l, int t, const QFont& f, std::uint32_t color = clBlue) {
        return new TLabel(p, text, l, t, f, color);
    };

    Label1 = label(QStringLiteral("Bonzette"), 32, 8, arial(24, true));
    PDJDataEdit10 = edit(32, 40, 73, QStringLiteral("Nr"), clWindow);
    PDJDataEdit10->SetReadOnly(true);
    Label13 = label(QStringLiteral("Nr."), 32, 62, caption);
    PDJDataEdit18 = edit(32, 80, 385, QStringLiteral("Worte"), clWindow);
    PDJDataEdit18->SetReadOnly(true);
    Label3 = label(QStringLiteral("Gesamtbetrag EUR in Worten (Cent wie oben)"), 32, 100, captionArial);
    PDJDataEdit4 = edit(32, 120, 385, QStringLiteral("Name"), clWindow);
    // Rebound after edit() set DataSource1, so this field shows Name from the names table, not the
    // receipt's own Name.
    PDJDataEdit4->SetDataSource(DataSource2);
    Label7 = label(QStringLiteral("von"), 32, 140, caption);
    PDJDataEdit5 = edit(32, 156, 489, QStringLiteral("Zweck"), kInputGrey);
    Label8 = label(QStringLiteral("für"), 32, 176, caption);
    PDJDataEdit6 = edit(32, 192, 121, QStringLiteral("Ort"), clWindow);
    // Rebound the same way: Ort here comes from the names table.
    PDJDataEdit6->SetDataSource(DataSource2);
    Label16 = label(QStringLiteral("den"), 158, 196, arial(12), clWindowText);
    PDJDataEditDate1 = new TPDJDataEditDate(p, 184, 192, 89, 20, QStringLiteral("&Heute"));
    PDJDataEditDate1->Edit()->setFont(data);
    PDJDataEditDate1->SetColor(kInputGrey);
    PDJDataEditDate1->SetDataSource(DataSource1);
    PDJDataEditDate1->SetDataField(QStringLiteral("Datum"));
    Label6 = label(QStringLiteral("dankend erhalten       Ort, Datum"), 32, 212, captionArial);
    PDJDataEdit7 = edit(32, 232, 97, QStringLiteral("Vorname"), kInputGrey, true);
    PDJDataEdit8 = edit(128, 232, 121, QStringLiteral("Name"), kInputGrey, true);
    // Eighteen spaces push the word Name toward its edit at left 128, since the label starts at
    // 32.
    Label11 = label(QStringLiteral("Vorname") + QString(18, QLatin1Char(' ')) + QStringLiteral("Name"), 32, 252, captionArial);
    PDJDataEdit9 = edit(32, 268, 217, QStringLiteral("Stasse"), kInputGrey, true);
    Label12 = label(QStringLiteral("Straße"), 32, 288, caption);
    PDJDataEdit11 = edit(32, 304, 49, QStringLiteral("PLZ"), kInputGrey, true);
    PDJDataEdit12 = edit(88, 304, 161, QStringLiteral("Ort"), kInputGrey, true);
    Label14 = label(QStringLiteral("PLZ"), 32, 324, caption);
    Label15 = label(QStringLiteral("Ort"), 88, 324, caption);
    PDJDataEdit13 = edit(32, 340, 169, QStringLiteral("Steuer-Nr"), kInputGrey, true);
    PDJDataEdit14 = edit(216, 340, 121, QStringLiteral("Finanzamt"), kInputGrey, true);
    Label20 = label(QStringLiteral("Steuer-Nr.:"), 32, 360, caption);
    Label21 = label(QStringLiteral("Finanzamt"), 216, 360, caption);

    PDJDataMemo1 = new TPDJDataMemo(p, 432, 16, 57, 20);
    PDJDataMemo1->setFont(data);
    PDJDataMemo1->SetColor(kInputGrey);
    PDJDataMemo1->SetAlignment(Qt::AlignRight);
    PDJDataMemo1->SetDataSource(DataSource1);
    PDJDataMemo1->SetDataField(QStringLiteral("Euro"));
    PDJDataMemo1->setToolTip(QStringLiteral("Bruttobetrag eintragen"));
    Label5 = label(QStringLiteral(","), 488, 16, arial(19, true), clWindowText);
    PDJDataEdit1 = edit(496, 16, 33, QStringLiteral("Cent"), kInputGrey);
    PDJDataEdit1->SetMaxLength(2);
    PDJDataEdit1->setToolTip(QStringLiteral("Bruttobetrag eintragen"));
    Label2 = label(QStringLiteral("EUR"), 432, 38, caption);
    Label4 = label(QStringLiteral("Cent"), 496, 38, caption);
    PDJDataEdit15 = edit(432, 56, 33, QStringLiteral("MwSt"), kInputGrey);
    PDJDataEdit15->SetMaxLength(2);
    PDJDataEdit2 = edit(472, 56, 65, QStringLiteral("Mwst_Euro"), clWindow);
    PDJDataEdit2->SetReadOnly(true);
    Label22 = label(QStringLiteral("%MwSt  "), 432, 78, caption);
    Label23 = label(QStringLiteral("MwSt EUR"), 472, 78, caption);
    PDJDataEdit3 = edit(432, 96, 105, QStringLiteral("Netto"), clWindow);
    PDJDataEdit3->SetReadOnly(true);
    Label17 = label(QStringLiteral("Netto"), 432, 118, caption);
    // Thirty-one underscores draw the signature line just above its caption at top 312.
    Label10 = label(QString(31, QLatin1Char('_')), 344, 300, caption);
    Label9 = label(QStringLiteral("Stempel / Unterschrift des Empfängers"), 344, 312, captionArial);
    Label24 = label(QStringLiteral("Gesamtbetrag"), 432, 140, caption);
    // The gross-amount caption and its rich edit are created and bound but start hidden.
    Label24->hide();
    PDJDataRichEdit1 = new TPDJDataRichEdit(p, 432, 160, 105, 20);
    PDJDataRichEdit1->SetDataSource(DataSource1);
    PDJDataRichEdit1->SetDataField(QStringLiteral("Brutto"));
    PDJDataRichEdit1->hide();

    const QString filled = QStringLiteral("Feld wird vom Programm ausgefüllt");
    // The program fills these three fields. ClickFocus keeps Tab from stopping on them, while a
    // click still focuses them and so reaches the handlers below.
    for (TPDJDataEdit* e : {PDJDataEdit2, PDJDataEdit3, PDJDataEdit10}) {
        e->setToolTip(filled);
        e->setFocusPolicy(Qt::ClickFocus);  // no tab stops
    }
    // Entering either computed amount, or clicking the number, runs SpeedButton5Click; clicking
    // the amount in words runs SpeedButton8Click.
    PDJDataEdit2->OnEnter = [this] { SpeedButton5Click(); };
    PDJDataEdit3->OnEnter = [this] { SpeedButton5Click(); };
    PDJDataEdit10->OnClick = [this] { SpeedButton5Click(); };
    PDJDataEdit18->OnClick = [this] { SpeedButton8Click(); };
    // Leaving the cents field, the second half of the gross amount, runs SpeedButton1Click.
    PDJDataEdit1->OnExit = [this] { SpeedButton1Click(); };
    // Clicking either field bound to the names table runs SpeedButton6Click.
    PDJDataEdit4->OnClick = [this] { SpeedButton6Click(); };
    PDJDataEdit6->OnClick = [this] { SpeedButton6Click(); };

    // The firm-name panel covers the upper part of the receipt.
    Panel3 = new TPanel(p, 0, 0, 545, 321, clBtnFace);
    // Panel3 is created after the receipt's fields as a child of the same panel, so it is drawn
    // over them. FormCreate hides it at start.
    TForm::setHelpContext(Panel3, 100);
    // The firm panel's contents go into Panel3, so Panel3 must exist first.
    createFirmPanel();
}

void TForm1::createButtonBar()
{
    QWidget* c = Client();
    // The bar sits between the grid and the receipt panel: top 112 and 25 high, ending at 137,
    // above the panel's top of 144.
    Panel2 = new TPanel(c, 24, 112, 681, 25, kBarGrey);
    auto button = [&](const QString& text, int left, int width, std::uint32_t face, std::uint32_t caption, int px,
                      std::uint32_t hot) {
        // Every bar button is 22 high at top 1 inside the 25-pixel bar, in bold Arial at the given
        // size.
        return new TEncartaButton(Panel2, text, left, 1, width, 22, buttonColors(face, caption, hot), arial(px, true));
    };
    // The first five buttons are packed one pixel apart: 104 + 65 + 1 = 170, 170 + 65 + 1 = 236,
    // 236 + 70 + 1 = 307 and 307 + 65 + 1 = 373.
    EncartaButton1 = button(QStringLiteral("+Neu"), 104, 65, clBlue, clWhite, 13, clYellow);
    EncartaButton2 = button(QStringLiteral("Ändern"), 170, 65, clBtnFace, clBlack, 12, clWhite);
    EncartaButton5 = button(QStringLiteral("- Löschen"), 236, 70, clBtnFace, clBlack, 12, clWhite);
    EncartaButton4 = button(QStringLiteral("Abbrechen"), 307, 65, clBtnFace, clBlack, 12, clWhite);
    EncartaButton3 = button(QStringLiteral("Speichern"), 373, 73, kRed, clWhite, 13, clYellow);
    EncartaButton6 = button(QStringLiteral("Filtern"), 448, 70, clBtnFace, clBlack, 11, clWhite);
    EncartaButton7 = button(QStringLiteral("Drucken"), 520, 65, clBtnFace, clBlack, 11, clWhite);
    EncartaButton10 = button(QStringLiteral("Hilfe"), 592, 85, clBtnFace, clBlack, 11, clWhite);
    // The help glyph is the style's question-mark picture at 14 by 14.
    EncartaButton10->SetGlyph(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(14, 14));
    EncartaButton1->OnClick = [this] { EncartaButton1Click(); };
    EncartaButton2->OnClick = [this] { EncartaButton2Click(); };
    EncartaButton5->OnClick = [this] { EncartaButton5Click(); };
    EncartaButton4->OnClick = [this] { EncartaButton4Click(); };
    EncartaButton3->OnClick = [this] { EncartaButton3Click(); };
    EncartaButton6->OnClick = [this] { EncartaButton6Click(); };
    EncartaButton7->OnClick = [this] { EncartaButton7Click(); };
    EncartaButton10->OnClick = [this] { EncartaButton10Click(); };

    // The record navigator lies over the left end of the bar.
    PDJDataNavigator1 = new TPDJDataNavigator(c, 26, 112, 100, 22, {nbFirst, nbPrior, nbNext, nbLast});
    setColor(PDJDataNavigator1, clSilver);
    PDJDataNavigator1->SetDataSource(DataSource1);
    // raise puts the navigator above Panel2, its earlier sibling. It ends at 126, two pixels
    // before the first bar button at 24 + 104 = 128.
    PDJDataNavigator1->raise();
}

void TForm1::createRightColumn()
{
    QWidget* c = Client();
    const QFont labelFont = sans(13, true);
    // The column stacks combo, caption, search box, caption, copy navigator and caption in
    // 24-pixel steps from top 144.
    DBIndexCombo1 = new TDBIndexCombo(c, 576, 144, 121, 21);
    DBIndexCombo1->setFont(sans(11, true));
    DBIndexCombo1->SetDataSource(DataSource1);
    Label35 = new TLabel(c, QStringLiteral("Sortierung"), 576, 168, labelFont, clWhite);
    PDJEdit3 = new TPDJEdit(c, 576, 192, 121, 21);
    PDJEdit3->setFont(sans(11, true));
    // Every change to the search text calls PDJEdit3Change.
    PDJEdit3->OnChange = [this] { PDJEdit3Change(); };
    Label18 = new TLabel(c, QStringLiteral("Suchen (Name)"), 576, 216, labelFont, clWhite);
    SMDBNavigator1 = new TSMDBNavigator(c, 576, 240, 121, 22, QStringLiteral("Kopieren"), QStringLiteral("Datensatz kopieren"));
    SMDBNavigator1->SetDataSource(DataSource1);
    Label19 = new TLabel(c, QStringLiteral("Kopieren"), 576, 264, labelFont, clWhite);
}

void TForm1::createPrintPanel()
{
    // At left 572, with the receipt panel's top and height, the print panel covers the right
    // column at 576. FormCreate hides it at start.
    Panel4 = new TPanel(Client(), 572, 144, 153, 377, kRed);
    TForm::setHelpContext(Panel4, 100);
    QWidget* p = Panel4;
    // All print buttons are 137 wide at left 8, which leaves 8 pixels to the panel's 153-pixel
    // width.
    auto button = [&](const QString& text, int top) {
        return new TEncartaButton(p, text, 8, top, 137, 22, buttonColors(clBtnFace, clBlack, clWhite), arial(16, true));
    };
    Label29 = new TLabel(p, QStringLiteral("Drucken"), 29, 24, arial(24, true), clWhite);
    EncartaButton11 = button(QStringLiteral("Drucken"), 72);
    Label30 = new TLabel(p, QStringLiteral("Drucken 1 Exemplar"), 6, 96, arial(15, true), clWhite);
    EncartaButton13 = button(QStringLiteral("Drucken"), 128);
    Label31 = new TLabel(p, QStringLiteral("Drucken mit Kopie"), 11, 152, arial(15, true), clWhite);
    EncartaButton8 = button(QStringLiteral("Drucken"), 185);
    Label32 = new TLabel(p, QStringLiteral("Liste drucken"), 27, 208, arial(15, true), clWhite);
    EncartaButton12 = button(QStringLiteral("Abbrechen"), 240);
    EncartaButton11->OnClick = [this] { EncartaButton11Click(); };
    EncartaButton13->OnClick = [this] { EncartaButton13Click(); };
    EncartaButton8->OnClick = [this] { EncartaButton8Click(); };
    EncartaButton12->OnClick = [this] { EncartaButton12Click(); };
    // Sets the program that SchlieenZidavav1Click starts; no Parameter is set here.
    ExeSpeedButton1.ExeName = QStringLiteral("Bonzette_Zidavav.exe");
}

void TForm1::createMenu()
{
    QMenuBar* bar = MenuBar();
    // Each item binds a member-function pointer, and a trigger hands the call to dispatch rather
    // than running the handler inside the signal.
    auto item = [this](QMenu* menu, const QString& text, void (TForm1::*handler)()) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, this, [this, handler] { dispatch([this, handler] { (this->*handler)(); }); });
        return a;
    };
    Datei1 = bar->addMenu(QStringLiteral("Datei"));
    Drucken1 = item(Datei1, QStringLiteral("Drucken 1 Exemplar"), &TForm1::Drucken1Click);
    DruckenmitKopie1 = item(Datei1, QStringLiteral("Drucken mit Kopie"), &TForm1::DruckenmitKopie1Click);
    ListeDrucken1 = item(Datei1, QStringLiteral("Liste Drucken"), &TForm1::ListeDrucken1Click);
    SchlieenZidavav1 = item(Datei1, QStringLiteral("Schließen + Zidavav"), &TForm1::SchlieenZidavav1Click);
    Schlieen1 = item(Datei1, QStringLiteral("Schließen"), &TForm1::Schlieen1Click);
    Name1 = bar->addMenu(QStringLiteral("Name"));
    Nameeintragen1 = item(Name1, QStringLiteral("Name eintragen"), &TForm1::Nameeintragen1Click);
    Extras1 = bar->addMenu(QStringLiteral("Extras"));
    Taschenrechner1 = item(Extras1, QStringLiteral("Taschenrechner"), &TForm1::Taschenrechner1Click);
    Hilfe1 = bar->addMenu(QStringLiteral("Hilfe"));
    Hilfeanzeigen1 = item(Hilfe1, QStringLiteral("Hilfe anzeigen"), &TForm1::Hilfeanzeigen1Click);
    Info1 = item(Hilfe1, QStringLiteral("Info"), &TForm1::Info1Click);
}

void TForm1::createCarriers()
{
    // These carriers are not widgets. Each pairs DataSource1 with one navigator action: insert,
    // edit, post, delete or cancel.
    dbSBtnNew = std::make_unique<TDBSpeedButton>(DataSource1, nbInsert);
    dbSBtnEdit = std::make_unique<TDBSpeedButton>(DataSource1, nbEdit);
    dbSBtnSave = std::make_unique<TDBSpeedButton>(DataSource1, nbPost);
    dbSBtnDelete = std::make_unique<TDBSpeedButton>(DataSource1, nbDelete, true);
    dbSBtnCancel = std::make_unique<TDBSpeedButton>(DataSource1, nbCancel);
    // The SpeedButton objects are windowless; the receipt fields call the same handlers directly.
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
    SpeedButton2.OnClick = [this] { SpeedButton2Click(); };
    SpeedButton3.OnClick = [this] { SpeedButton3Click(); };
    SpeedButton5.OnClick = [this] { SpeedButton5Click(); };
    SpeedButton6.OnClick = [this] { SpeedButton6Click(); };
    SpeedButton7.OnClick = [this] { SpeedButton7Click(); };
    SpeedButton8.OnClick = [this] { SpeedButton8Click(); };

    // A second receipts grid with fewer columns is bound to DataSource1 but kept hidden.
    DBGridEh2 = new TDBGridEh(Client(), 0, 0, 400, 100);
    DBGridEh2->setFont(sans(11, true));
    DBGridEh2->Columns = {
        {QStringLiteral("Nr"), {}, 46},       {QStringLiteral("Datum"), {}, 0}, {QStringLiteral("Vorname"), {}, 83},
        {QStringLiteral("Name"), {}, 0},      {QStringLiteral("Brutto"), {}, 72}, {QStringLiteral("Zweck"), {}, 146},
        {QStringLiteral("PLZ"), {}, 49},      {QStringLiteral("Ort"), {}, 95},
    };
    DBGridEh2->SetDataSource(DataSource1);
    DBGridEh2->hide();

    // Tab order: the receipt's fields (the firm-name panel's edits while it
    // is open), then the search box.
    SetTabOrder({PDJDataMemo1, PDJDataEdit1, PDJDataEdit15, PDJDataEdit5, PDJDataEditDate1, PDJDataEdit7, PDJDataEdit8,
                 PDJDataEdit9, PDJDataEdit11, PDJDataEdit12, PDJDataEdit13, PDJDataEdit14, PDJDataEdit4, PDJDataEdit6,
                 PDJDataEdit16, PDJDataEdit17, PDJDataEdit18, PDJEdit3});
}

// ---- start, help, closing ------------------------------------------------------

void TForm1::FormCreate()
{
    // These settings override those main loaded from the locale: dates use day, month and a
    // two-digit year joined by dots.
    formatSettings().DateSeparator = QLatin1Char('.');
    formatSettings().ShortDateFormat = QStringLiteral("dd.mm.yy");
    // Both overlay panels start hidden, so the receipt fields and the right column show.
    Panel3->hide();
    Panel4->hide();
    // Opens on the last record in the table's current order.
    Table1->Last();
}

void TForm1::Schlieen1Click() { Close(); }

void TForm1::SchlieenZidavav1Click()
{
    // Starts the configured program, then closes the window whatever the outcome of the start.
    ExeSpeedButton1.Click();
    Close();
}

// Both help entries open context 100, the context the form and its two overlay panels carry.
void TForm1::EncartaButton10Click() { Application().HelpContext(100); }

void TForm1::Hilfeanzeigen1Click() { Application().HelpContext(100); }

void TForm1::Info1Click()
{
    // The about box has no owner and lives only for its modal run. AboutBox5 is reset after the
    // delete so no stale pointer remains.
    AboutBox5 = new TAboutBox5(nullptr);
    AboutBox5->ShowModal();
    delete AboutBox5;
    AboutBox5 = nullptr;
}

}  // namespace receipt_book
