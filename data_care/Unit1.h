#pragma once
// The companion's start menu, its main window: the three jobs, help and
// closing, and the guard that keeps a second copy from running.
#include "platform/instance/oneinstance.h"
#include "platform/ui/form.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
class TLMDButton;
class TLMDLabel;
}  // namespace platform

namespace data_care {

class TForm1 : public platform::TForm {
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    platform::TLMDButton* LMDButton1;
    platform::TLMDButton* LMDButton2;
    platform::TLMDButton* LMDButton3;
    platform::TLMDButton* LMDButton6;
    platform::TLMDButton* LMDButton5;
    platform::TLMDLabel* LMDLabel1;
    platform::TLMDLabel* LMDLabel2;
    std::unique_ptr<platform::TabfOneInstance> abfOneInstance1;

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

// Version information of the program file, compiled in.
inline const std::vector<std::pair<QString, QString>>& versionInfo()
{
    static const std::vector<std::pair<QString, QString>> info{
        {QStringLiteral("FileDescription"), QStringLiteral("Programm zum Datensichern")},
        {QStringLiteral("FileVersion"), QStringLiteral("1.0.0.1")},
        {QStringLiteral("InternalName"), QString()},
        {QStringLiteral("LegalTrademarks"), QString()},
        {QStringLiteral("ProductName"), QStringLiteral("Bonzette_Zidavav")},
        {QStringLiteral("ProductVersion"), QStringLiteral("1.0.0.0")},
        {QStringLiteral("OriginalFilename"), QStringLiteral("Bonzette_Zidavav.exe")},
        {QStringLiteral("Comments"), QStringLiteral("Zusatzprogramm zu Bonzette")},
    };
    return info;
}
// Numeric versions: the product's differs from its text.
inline constexpr unsigned kFileVersion[4] = {1, 0, 0, 1};
inline constexpr unsigned kProductVersion[4] = {1, 0, 0, 1};
// Language German (Germany), code page 1252.
inline constexpr unsigned kVersionLanguage = 0x0407;
inline constexpr unsigned kVersionCodePage = 1252;

}  // namespace data_care
