#pragma once
// Text and number conversions of the run-time, with its German messages.
// Amount texts use the process's decimal separator (formatsettings.h).
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// "'%s' ist kein gültiger Fließkommawert"
QString invalidFloatMessage(const QString& text);
// "'%s' ist kein gültiger Integerwert"
QString invalidIntegerMessage(const QString& text);
// "'%s' ist kein gültiges Datum"
QString invalidDateMessage(const QString& text);

// Text to number: optional blanks, sign, digits, decimal separator, digits,
// exponent (E/e, optional sign, digits that may be missing), trailing blanks.
// No group separators. Result in extended precision.
std::optional<long double> TryStrToFloat(const QString& text);
long double StrToFloat(const QString& text);  // EConvertError on failure

// Text to 32-bit integer: leading blanks, optional sign, digits to the end.
std::optional<std::int32_t> TryStrToInt(const QString& text);
std::int32_t StrToInt(const QString& text);   // EConvertError on failure

// General format: at most `precision` (<= 18) significant digits, fixed
// notation for magnitudes from 0.0001 with at most `precision` integer digits,
// scientific otherwise; the decimal separator of the format settings.
QString FloatToStr(long double value, int precision = 15);

// Picture formats of digits ("0", "#"), one decimal point and literal text,
// e.g. "0.00": rounded half away from zero, no thousands separator.
QString FormatFloat(const QString& format, long double value);

// Dates in the short date format of the format settings, Delphi notation
// (d, dd, m, mm, yy, yyyy; "/" stands for the date separator).
QString FormatDate(const QString& format, const QDate& date);
QString DateToStr(const QDate& date);
// Reads day, month and year in the order of the short date format, separated
// by the date separator; a year of one or two digits lies in the current
// century, a missing year is the current one.
std::optional<QDate> TryStrToDate(const QString& text);
QDate StrToDate(const QString& text);         // EConvertError on failure

}  // namespace platform
