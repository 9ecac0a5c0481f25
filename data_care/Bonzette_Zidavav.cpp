// The companion's main body.
#include "data_care/Unit1.h"
#include "platform/instance/oneinstance.h"
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
