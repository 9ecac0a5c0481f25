#pragma once
// The about box.
#include "platform/controls/stdctrls.h"
#include "platform/ui/form.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace receipt_book {

class TAboutBox5 : public platform::TForm {
public:
    explicit TAboutBox5(QWidget* owner);
    platform::TPanel* Panel1;                    // the lowered panel that holds the rest but the button
    QLabel* Image1;                              // the product's picture
    platform::TLabel* ProductName;               // "Bonzette"
    platform::TLabel* Version;                   // "Version 1.0"
    QPlainTextEdit* Memo1;                       // six lines: the maker and how to reach it
    platform::TBFC_EmailLabel* BFC_EmailLabel1;  // the maker's mail address; a double click writes a mail
    platform::TBFC_HttpLabel* BFC_HttpLabel1;    // the maker's web address; a click opens it
    platform::TEncartaButton* EncartaButton1;    // "Schließen"

    void EncartaButton1Click();
};

// Holds the box while it is shown.
extern TAboutBox5* AboutBox5;

}  // namespace receipt_book
