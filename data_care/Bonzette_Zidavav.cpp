// The companion's main body.
#include "data_care/Unit1.h"
#include "platform/instance/oneinstance.h"
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"

#include <QApplication>

// The version resource of the program file: a section of its own that
// `readelf -p .bonzette_version Bonzette_Zidavav` lists; language 0407, code
// page 1252. FILEVERSION and PRODUCTVERSION are the numeric versions; the
// product's reads otherwise as text.
[[gnu::used, gnu::section(".bonzette_version")]] static const char kVersionResource[] =
    "Translation=040704E4\0"
    "FILEVERSION=1,0,0,1\0"
    "PRODUCTVERSION=1,0,0,1\0"
    "FileDescription=Programm zum Datensichern\0"
    "FileVersion=1.0.0.1\0"
    "InternalName=\0"
    "LegalTrademarks=\0"
    "ProductName=Bonzette_Zidavav\0"
    "ProductVersion=1.0.0.0\0"
    "OriginalFilename=Bonzette_Zidavav.exe\0"
    "Comments=Zusatzprogramm zu Bonzette\0";

int main(int argc, char** argv)
{
    // The copy repaints its file line at once for every file.
    platform::preferImmediateRepaints();
    platform::QtApplication app(argc, argv);
    platform::initFormatSettingsFromLocale();
    platform::installGermanTranslations();
    // The title keys the single-instance guard, which checks while the start
    // menu loads: it is set before the start menu is created.
    platform::Application().SetHelpFile(QStringLiteral("Bonzette_Zidavav.hlp"));
    platform::Application().SetTitle(QStringLiteral("Bonzette_Zidavav"));
    data_care::Form1 = new data_care::TForm1;
    const int rc = platform::Application().Run();
    delete data_care::Form1;
    platform::TabfOneInstance::release();
    return rc;
}
