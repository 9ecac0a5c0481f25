#pragma once
// The question before a restore: "OK" opens the restore window over it.
#include "platform/ui/form.h"

class QFrame;
class QPushButton;

namespace platform {
class TLMDButton;
class TLMDLabel;
}  // namespace platform

namespace data_care {

class TOKBottomDlg : public platform::TForm {
public:
    explicit TOKBottomDlg(QWidget* owner = nullptr);

    QFrame* Bevel1;                    // the frame around the question
    platform::TLMDLabel* LMDLabel1;    // "Wollen Sie wirklich" / "Daten laden ?", red
    QPushButton* OKBtn;                // "OK", Enter: the restore window over this one
    QPushButton* CancelBtn;            // "Abbrechen", Esc: closes without a restore
    platform::TLMDButton* LMDButton1;  // "Hilfe": help context 101

    void OKBtnClick(QObject* Sender);
    void CancelBtnClick(QObject* Sender);
    void LMDButton1Click(QObject* Sender);

protected:
    // Enter is the default button's, Esc the cancel button's.
    void keyPressEvent(QKeyEvent* event) override;
};

extern TOKBottomDlg* OKBottomDlg;

}  // namespace data_care
