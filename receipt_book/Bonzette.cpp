// The receipt program's main body.
#include "platform/instance/oneinstance.h"
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"
#include "receipt_book/Unit1.h"

#include <QApplication>

// The version resource of the program file: a section of its own that
// `readelf -p .bonzette_version Bonzette` lists; language 0407, code page 1252.
[[gnu::used, gnu::section(".bonzette_version")]] static const char kVersionResource[] =
    "Translation=040704E4\0"
    "FileDescription=Bonzette\0"
    "FileVersion=1.0.0.0\0"
    "InternalName=Bonzette\0"
    "ProductName=Bonzette\0"
    "ProductVersion=1.0.0.0\0"
    "OriginalFilename=Bonzette.exe\0"
    "Comments=\0";

int main(int argc, char** argv)
{
    platform::QtApplication app(argc, argv);
    platform::initFormatSettingsFromLocale();
    platform::installGermanTranslations();
    platform::Application().SetTitle(QStringLiteral("Bonzette"));
    platform::Application().SetHelpFile(QStringLiteral("Zv-Bonzette.hlp"));
    int rc = 0;
    try {
        receipt_book::Form1 = new receipt_book::TForm1;
    } catch (const std::exception& e) {
        // Tables that cannot be opened end the program before its window shows.
        platform::ShowRuntimeError(e);
        return 1;
    }
    rc = platform::Application().Run();
    delete receipt_book::Form1;
    platform::TabfOneInstance::release();
    return rc;
}
