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
    TTable* Table1;
    TTable* Table2;
    TDataSource* DataSource1;
    TDataSource* DataSource2;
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
    TDBGridEh* DBGridEh1;
    TPDJDataNavigator* PDJDataNavigator1;
    TPanel* Panel2;
    TPanel* Panel1;
    TPanel* Panel3;
    TDBIndexCombo* DBIndexCombo1;
    TLabel* Label35;
    TPDJEdit* PDJEdit3;
    TLabel* Label18;
    TSMDBNavigator* SMDBNavigator1;
    TLabel* Label19;
    TPanel* Panel4;

    // Button bar.
    TEncartaButton* EncartaButton1;
    TEncartaButton* EncartaButton2;
    TEncartaButton* EncartaButton5;
    TEncartaButton* EncartaButton4;
    TEncartaButton* EncartaButton3;
    TEncartaButton* EncartaButton6;
    TEncartaButton* EncartaButton7;
    TEncartaButton* EncartaButton10;

    // Print panel.
    TLabel* Label29;
    TEncartaButton* EncartaButton11;
    TLabel* Label30;
    TEncartaButton* EncartaButton13;
    TLabel* Label31;
    TEncartaButton* EncartaButton8;
    TLabel* Label32;
    TEncartaButton* EncartaButton12;
    struct TExeSpeedButton {
        QString ExeName;
        QString Parameter;
        void Click() const;
    } ExeSpeedButton1;

    // Receipt panel.
    TLabel* Label1;
    TPDJDataEdit* PDJDataEdit10;
    TLabel* Label13;
    TPDJDataEdit* PDJDataEdit18;
    TLabel* Label3;
    TPDJDataEdit* PDJDataEdit4;
    TLabel* Label7;
    TPDJDataEdit* PDJDataEdit5;
    TLabel* Label8;
    TPDJDataEdit* PDJDataEdit6;
    TLabel* Label16;
    TPDJDataEditDate* PDJDataEditDate1;
    TLabel* Label6;
    TPDJDataEdit* PDJDataEdit7;
    TPDJDataEdit* PDJDataEdit8;
    TLabel* Label11;
    TPDJDataEdit* PDJDataEdit9;
    TLabel* Label12;
    TPDJDataEdit* PDJDataEdit11;
    TPDJDataEdit* PDJDataEdit12;
    TLabel* Label14;
    TLabel* Label15;
    TPDJDataEdit* PDJDataEdit13;
    TPDJDataEdit* PDJDataEdit14;
    TLabel* Label20;
    TLabel* Label21;
    TPDJDataMemo* PDJDataMemo1;
    TLabel* Label5;
    TPDJDataEdit* PDJDataEdit1;
    TLabel* Label2;
    TLabel* Label4;
    TPDJDataEdit* PDJDataEdit15;
    TPDJDataEdit* PDJDataEdit2;
    TLabel* Label22;
    TLabel* Label23;
    TPDJDataEdit* PDJDataEdit3;
    TLabel* Label17;
    TLabel* Label10;
    TLabel* Label9;
    TLabel* Label24;
    TPDJDataRichEdit* PDJDataRichEdit1;

    // Firm-name panel.
    TLabel* Label28;
    TPDJDataNavigator* PDJDataNavigator2;
    TEncartaButton* EncartaButton9;
    TLabel* Label26;
    TLabel* Label27;
    TPDJDataEdit* PDJDataEdit16;
    TPDJDataEdit* PDJDataEdit17;
    TPDJDataGrid* PDJDataGrid1;

    // Tools.
    std::unique_ptr<TDBFilterDialog> DBFilterDialog1;
    std::unique_ptr<TRxCalculator> RxCalculator1;
    std::unique_ptr<TPrintDBGridEh> PrintDBGridEh1;

    // Invisible carriers.
    std::unique_ptr<TDBSpeedButton> dbSBtnNew, dbSBtnEdit, dbSBtnSave, dbSBtnDelete, dbSBtnCancel;
    TSpeedButton SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton5, SpeedButton6, SpeedButton7, SpeedButton8;
    TDBGridEh* DBGridEh2;
    std::unique_ptr<TabfOneInstance> abfOneInstance1, abfOneInstance2;
    TVPEngine* Doc;  // the receipt print control

    // Main menu.
    QMenu* Datei1;
    QAction* Drucken1;
    QAction* DruckenmitKopie1;
    QAction* ListeDrucken1;
    QAction* SchlieenZidavav1;
    QAction* Schlieen1;
    QMenu* Name1;
    QAction* Nameeintragen1;
    QMenu* Extras1;
    QAction* Taschenrechner1;
    QMenu* Hilfe1;
    QAction* Hilfeanzeigen1;
    QAction* Info1;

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
    void SpeedButton3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton7Click();
    void SpeedButton5Click();
    void SpeedButton8Click();
    // Browsing and tools.
    void PDJEdit3Change();
    void EncartaButton6Click();
    void EncartaButton7Click();
    void EncartaButton12Click();
    void EncartaButton8Click();
    void ListeDrucken1Click();
    void Taschenrechner1Click();
    void Nameeintragen1Click();
    void SpeedButton6Click();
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
