/*
 * Holds the single process-wide FormatSettings in a function-local static and copies the system
 * locale's decimal separator into it.
 */
#include "platform/runtime/formatsettings.h"

#include <QLocale>

namespace platform {

FormatSettings& formatSettings()
{
    static FormatSettings settings;
    return settings;
}

void initFormatSettingsFromLocale()
{
    const QString dp = QLocale::system().decimalPoint();
    if (!dp.isEmpty())
        formatSettings().DecimalSeparator = dp.at(0);
}

}  // namespace platform
