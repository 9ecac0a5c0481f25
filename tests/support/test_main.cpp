// Test entry: a QApplication on the offscreen platform, a fixed decimal comma
// Qt's German translations and no real dialog windows.
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    platform::QtApplication app(argc, argv);
    platform::installGermanTranslations();  // as every program does at start
    platform::formatSettings().DecimalSeparator = QLatin1Char(',');
    return RUN_ALL_TESTS();
}
