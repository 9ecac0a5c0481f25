// The receipt program's main body.
#include "platform/instance/oneinstance.h"
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"
#include "receipt_book/Unit1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::initFormatSettingsFromLocale();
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
