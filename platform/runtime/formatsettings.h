#pragma once
// Process-wide format settings, as the regional settings give them at start-up.
// The decimal separator is read from the user's locale and never set by the
// programs; date separator and short date format are set by the programs.
#include <QChar>
#include <QString>

namespace platform {

struct FormatSettings {
    QChar DecimalSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('.');
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
};

// The one set of settings of the process.
FormatSettings& formatSettings();

// Reads the decimal separator from QLocale::system(); the run-time calls it once.
void initFormatSettingsFromLocale();

}  // namespace platform
