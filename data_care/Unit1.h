#pragma once
// The companion's start menu, its main window: the three jobs, help and
// closing, and the guard that keeps a second copy from running.
#include "platform/instance/oneinstance.h"
#include "platform/ui/form.h"

#include <QString>
#include <memory>

namespace platform {
class TLMDButton;
class TLMDLabel;
}  // namespace platform

namespace data_care {

class TForm1 : public platform::TForm {
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    platform::TLMDButton* LMDButton1;  // "Daten sichern": the backup window
    platform::TLMDButton* LMDButton2;  // "Daten laden": the restore confirmation, then the restore window
    platform::TLMDButton* LMDButton3;  // "Daten reparieren": the check-and-repair window
    platform::TLMDButton* LMDButton6;  // " Hilfe": help context 100
    platform::TLMDButton* LMDButton5;  // "Schließen": ends the program
    platform::TLMDLabel* LMDLabel1;    // "Achtung !", red
    platform::TLMDLabel* LMDLabel2;    // "Das Programm Bonzette muß geschlossen sein." (nothing checks it)
    std::unique_ptr<platform::TabfOneInstance> abfOneInstance1;  // one running copy, keyed on the title

    void LMDButton1Click(QObject* Sender);
    void LMDButton2Click(QObject* Sender);
    void LMDButton3Click(QObject* Sender);
    void LMDButton6Click(QObject* Sender);
    void LMDButton5Click(QObject* Sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

extern TForm1* Form1;

// Opens a window of the program: created with the application object as
// owner, kept in its module's reference while it runs modally, freed at once.
// An error while it is created leaves the reference empty and runs nothing.
template <class F>
void runModalWindow(F*& reference)
{
    F* form = new F(nullptr);
    reference = form;
    struct Free {
        F*& reference;
        F* form;
        ~Free()
        {
            if (reference == form) reference = nullptr;
            delete form;
        }
    } free{reference, form};
    form->ShowModal();
}

}  // namespace data_care
