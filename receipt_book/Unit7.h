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
    platform::TPanel* Panel1;
    QLabel* Image1;
    platform::TLabel* ProductName;
    platform::TLabel* Version;
    QPlainTextEdit* Memo1;
    platform::TBFC_EmailLabel* BFC_EmailLabel1;
    platform::TBFC_HttpLabel* BFC_HttpLabel1;
    platform::TEncartaButton* EncartaButton1;

    void EncartaButton1Click();
};

// Holds the box while it is shown.
extern TAboutBox5* AboutBox5;

}  // namespace receipt_book
