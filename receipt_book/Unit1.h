#pragma once
// The receipt program's main window: one receipt at a time as a paper-like
// form, the list of receipts above it, the button bar between, and the tools
// at the right.
#include "platform/controls/dbctrls.h"
#include "platform/controls/calculator.h"
#include "platform/controls/dbgrids.h"
#include "platform/controls/filterdialog.h"
#include "platform/controls/stdctrls.h"
#include "platform/db/dataset.h"
#include "platform/instance/oneinstance.h"
#include "platform/print/gridprinter.h"
#include "platform/print/vpengine.h"
#include "platform/ui/form.h"
#include "receipt_book/Unit1Print.h"

#include <QAction>
#include <QMenu>
#include <memory>

namespace receipt_book {

using namespace platform;
using namespace platform::db;

// The program's window class; the main body keeps the instance in Form1.
class TForm1 : public TForm {
public:
    // Loads the window's components in their stored order (the tables open,
    // then the single-instance guards check), then runs FormCreate. An error
    // while the components load leaves the constructor.
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    // Tables and data sources.
    TTable* Table1;            // bonzette.db, the receipts, in the order of Name_ind
    TTable* Table2;            // Name.db, the user's own firm name and town
    TDataSource* DataSource1;  // Table1 to the receipt's controls and the grids
    TDataSource* DataSource2;  // Table2 to the firm's controls
    // Table1's and Table2's fields, one per column under its own name.
    TAutoIncField* Table1Nr;
    TFloatField* Table1Euro;
    TFloatField* Table1Cent;
    TFloatField* Table1Netto;
    TFloatField* Table1MwSt;
    TDateField* Table1Datum;
    TStringField* Table1Vorname;
    TStringField* Table1Name;
    TStringField* Table1Zusatz;
    TStringField* Table1Stasse;
    TStringField* Table1PLZ;
    TStringField* Table1Ort;
    TStringField* Table1Land;
    TStringField* Table1Zweck;
    TStringField* Table1Reserve_1;
    TStringField* Table1Reserve_2;
    TStringField* Table1Worte;
    TStringField* Table1SteuerNr;
    TStringField* Table1Finanzamt;
    TFloatField* Table1Mwst_Euro;
    TFloatField* Table1Brutto;
    TStringField* Table2Name;
    TStringField* Table2Ort;

    // Regions.
    TDBGridEh* DBGridEh1;                  // the list of receipts above the receipt
    TPDJDataNavigator* PDJDataNavigator1;  // first, prior, next, last receipt, over the bar's left end
    TPanel* Panel2;                        // the button bar
    TPanel* Panel1;                        // the white receipt panel
    TPanel* Panel3;                        // the firm-name panel over the receipt's upper part; hidden at start
    TDBIndexCombo* DBIndexCombo1;          // sort-order chooser: the index of Table1
    TLabel* Label35;                       // "Sortierung"
    TPDJEdit* PDJEdit3;                    // search box: each change moves to the nearest key
    TLabel* Label18;                       // "Suchen (Name)"
    TSMDBNavigator* SMDBNavigator1;        // "Kopieren": a new receipt filled from the current one
    TLabel* Label19;                       // "Kopieren"
    TPanel* Panel4;                        // the red print panel over the right column; hidden at start

    // Button bar.
    TEncartaButton* EncartaButton1;   // "+Neu": focus to the euro input, then insert
    TEncartaButton* EncartaButton2;   // "Ändern": edit the current receipt
    TEncartaButton* EncartaButton5;   // "- Löschen": question, then delete
    TEncartaButton* EncartaButton4;   // "Abbrechen": cancels the insert or edit
    TEncartaButton* EncartaButton3;   // "Speichern": the five save steps
    TEncartaButton* EncartaButton6;   // "Filtern": the filter dialog
    TEncartaButton* EncartaButton7;   // "Drucken": opens the print panel
    TEncartaButton* EncartaButton10;  // "Hilfe": help context 100

    // Print panel.
    TLabel* Label29;                  // "Drucken", the panel's title
    TEncartaButton* EncartaButton11;  // prints the receipt alone
    TLabel* Label30;                  // "Drucken 1 Exemplar"
    TEncartaButton* EncartaButton13;  // prints the receipt with its copy
    TLabel* Label31;                  // "Drucken mit Kopie"
    TEncartaButton* EncartaButton8;   // prints the list of receipts
    TLabel* Label32;                  // "Liste drucken"
    TEncartaButton* EncartaButton12;  // "Abbrechen": hides the print panel
    // Invisible: starts the companion by bare name; "Schließen + Zidavav" clicks it.
    struct TExeSpeedButton {
        QString ExeName;
        QString Parameter;
        void Click() const;
    } ExeSpeedButton1;

    // Receipt panel. Inputs the user fills are grey; fields the program
    // fills are white.
    TLabel* Label1;                      // "Bonzette", the receipt's heading
    TPDJDataEdit* PDJDataEdit10;         // receipt number Nr, read-only; a click shows information box 1
    TLabel* Label13;                     // "Nr."
    TPDJDataEdit* PDJDataEdit18;         // euro amount in words, read-only; a click shows information box 2
    TLabel* Label3;                      // "Gesamtbetrag EUR in Worten (Cent wie oben)"
    TPDJDataEdit* PDJDataEdit4;          // the user's firm name (Name.db); a click opens the firm-name panel
    TLabel* Label7;                      // "von"
    TPDJDataEdit* PDJDataEdit5;          // purpose Zweck
    TLabel* Label8;                      // "für"
    TPDJDataEdit* PDJDataEdit6;          // the user's town (Name.db); a click opens the firm-name panel
    TLabel* Label16;                     // "den"
    TPDJDataEditDate* PDJDataEditDate1;  // receipt date Datum, with its calendar button "&Heute"
    TLabel* Label6;                      // "dankend erhalten       Ort, Datum"
    TPDJDataEdit* PDJDataEdit7;          // recipient's first name Vorname
    TPDJDataEdit* PDJDataEdit8;          // recipient's name Name
    TLabel* Label11;                     // "Vorname", 18 blanks, "Name"
    TPDJDataEdit* PDJDataEdit9;          // recipient's street Stasse
    TLabel* Label12;                     // "Straße"
    TPDJDataEdit* PDJDataEdit11;         // recipient's postcode PLZ
    TPDJDataEdit* PDJDataEdit12;         // recipient's town Ort
    TLabel* Label14;                     // "PLZ"
    TLabel* Label15;                     // "Ort"
    TPDJDataEdit* PDJDataEdit13;         // recipient's tax number Steuer-Nr
    TPDJDataEdit* PDJDataEdit14;         // recipient's tax office Finanzamt
    TLabel* Label20;                     // "Steuer-Nr.:"
    TLabel* Label21;                     // "Finanzamt"
    TPDJDataMemo* PDJDataMemo1;          // whole euros of the gross amount, right-aligned, no length limit
    TLabel* Label5;                      // "," between euros and cents
    TPDJDataEdit* PDJDataEdit1;          // cents of the gross amount, 2 characters; leaving it composes the gross text
    TLabel* Label2;                      // "EUR"
    TLabel* Label4;                      // "Cent"
    TPDJDataEdit* PDJDataEdit15;         // VAT rate in percent, 2 characters
    TPDJDataEdit* PDJDataEdit2;          // VAT amount Mwst_Euro, read-only; entering it shows information box 1
    TLabel* Label22;                     // "%MwSt  "
    TLabel* Label23;                     // "MwSt EUR"
    TPDJDataEdit* PDJDataEdit3;          // net amount Netto, read-only; entering it shows information box 1
    TLabel* Label17;                     // "Netto"
    TLabel* Label10;                     // the signature line, 31 underscores
    TLabel* Label9;                      // "Stempel / Unterschrift des Empfängers"
    TLabel* Label24;                     // invisible: "Gesamtbetrag", a caption only the prints use
    TPDJDataRichEdit* PDJDataRichEdit1;  // invisible: the gross text Brutto that the save composes

    // Firm-name panel.
    TLabel* Label28;                      // how to enter the firm name and town
    TPDJDataNavigator* PDJDataNavigator2;  // new, delete, edit, save, cancel on Name.db
    TEncartaButton* EncartaButton9;       // "Schließen": back to the receipt
    TLabel* Label26;                      // "Name (Firmenname)"
    TLabel* Label27;                      // "Ort"
    TPDJDataEdit* PDJDataEdit16;          // the user's firm name
    TPDJDataEdit* PDJDataEdit17;          // the user's town
    TPDJDataGrid* PDJDataGrid1;           // the rows of Name.db, editable in place

    // Tools.
    std::unique_ptr<TDBFilterDialog> DBFilterDialog1;  // "Filtern": a filter over eleven receipt fields
    std::unique_ptr<TRxCalculator> RxCalculator1;      // "Taschenrechner"; its result is not used
    std::unique_ptr<TPrintDBGridEh> PrintDBGridEh1;    // prints DBGridEh2's columns under "Bonzetten"

    // Invisible carriers: other handlers click them in a fixed order.
    // dbSBtn*: insert, edit, post (save step 5), delete after the question, cancel on DataSource1.
    std::unique_ptr<TDBSpeedButton> dbSBtnNew, dbSBtnEdit, dbSBtnSave, dbSBtnDelete, dbSBtnCancel;
    // SpeedButton3, 1, 2, 7: save steps 1 to 4, clicked by "Speichern";
    // SpeedButton5 and 8: information boxes 1 and 2; SpeedButton6: opens the
    // firm-name panel. Nothing clicks 5, 6 and 8: the edits' events run their
    // handlers.
    TSpeedButton SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton5, SpeedButton6, SpeedButton7, SpeedButton8;
    TDBGridEh* DBGridEh2;  // invisible: the column set of the list print
    std::unique_ptr<TabfOneInstance> abfOneInstance1, abfOneInstance2;  // one running copy, checked twice
    TVPEngine* Doc;  // the receipt print control

    // Main menu.
    QMenu* Datei1;               // "Datei"
    QAction* Drucken1;           // "Drucken 1 Exemplar": the receipt alone
    QAction* DruckenmitKopie1;   // "Drucken mit Kopie": the receipt with its copy
    QAction* ListeDrucken1;      // "Liste Drucken": the list of receipts
    QAction* SchlieenZidavav1;   // "Schließen + Zidavav": starts the companion, then closes
    QAction* Schlieen1;          // "Schließen"
    QMenu* Name1;                // "Name"
    QAction* Nameeintragen1;     // "Name eintragen": opens the firm-name panel
    QMenu* Extras1;              // "Extras"
    QAction* Taschenrechner1;    // "Taschenrechner": the calculator
    QMenu* Hilfe1;               // "Hilfe"
    QAction* Hilfeanzeigen1;     // "Hilfe anzeigen": help context 100
    QAction* Info1;              // "Info": the about box

    // Handlers.
    void FormCreate();
    void Schlieen1Click();
    void SchlieenZidavav1Click();
    void EncartaButton10Click();
    void Hilfeanzeigen1Click();
    void Info1Click();
    // Entry and save.
    void EncartaButton1Click();
    void EncartaButton2Click();
    void EncartaButton5Click();
    void EncartaButton4Click();
    void EncartaButton3Click();
    // The invisible buttons' handlers.
    void SpeedButton3Click();  // save step 1: an empty rate, euro or cent text becomes "0"
    void SpeedButton1Click();  // save step 2: the gross text, euros "," cents; also when the focus leaves the cents
    void SpeedButton2Click();  // save step 3: computes net and VAT from the gross text and the rate
    void SpeedButton7Click();  // save step 4: the euros in words
    void SpeedButton5Click();  // information box 1: "Nr", "MwSt EUR" and "Netto" are filled by the program
    void SpeedButton8Click();  // information box 2: the words are filled by the program
    // Browsing and tools.
    void PDJEdit3Change();
    void EncartaButton6Click();
    void EncartaButton7Click();
    void EncartaButton12Click();
    void EncartaButton8Click();
    void ListeDrucken1Click();
    void Taschenrechner1Click();
    void Nameeintragen1Click();
    void SpeedButton6Click();  // opens the firm-name panel: also a click on the firm's name or town
    void EncartaButton9Click();
    // Receipt prints.
    void EncartaButton11Click();
    void Drucken1Click();
    void EncartaButton13Click();
    void DruckenmitKopie1Click();

private:
    // Own Table1, Table2 and their data sources, so that an error while the
    // window loads frees them with the rest.
    std::unique_ptr<TTable> table1_, table2_;
    std::unique_ptr<TDataSource> dataSource1_, dataSource2_;
    // Whether step 2 keeps the stored gross amount instead of composing it.
    bool keepsStoredGross() const;

    void createTables();
    void createButtonBar();
    void createReceiptPanel();
    void createFirmPanel();
    void createTools();
    void createRightColumn();
    void createPrintPanel();
    void createMenu();
    void createCarriers();
    void createPrintControl();
    // The on-screen text of a control that the receipt prints read.
    QString printText(PrintControl control) const;
};

// The main body's reference to the main window.
extern TForm1* Form1;

}  // namespace receipt_book
