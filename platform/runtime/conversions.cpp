/*
 * Converts between text and numbers or dates under the process's format settings. Each Str*
 * wrapper throws EConvertError with a German message when its Try* counterpart returns nothing.
 * Parsing rewrites the user's notation into C notation and hands it to strtold_l under a fixed C
 * numeric locale, so the application's locale never changes how a number is read. Output goes
 * through toDecimal, which rounds a value to a chosen number of significant digits and splits it
 * into a digit string and a decimal exponent. FloatToStr and FormatFloat then place the configured
 * decimal separator themselves. Dates are written and read by walking the Delphi-style short date
 * format and the date separator.
 */
#include "platform/runtime/conversions.h"

#include "platform/runtime/exceptions.h"
#include "platform/runtime/formatsettings.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace platform {

// Each message puts the rejected text verbatim between single quotes; the Str* functions below
// pass it straight to EConvertError.
QString invalidFloatMessage(const QString& text)
{
    return QStringLiteral("'%1' ist kein gültiger Fließkommawert").arg(text);
}

QString invalidIntegerMessage(const QString& text)
{
    return QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text);
}

QString invalidDateMessage(const QString& text)
{
    return QStringLiteral("'%1' ist kein gültiges Datum").arg(text);
}

namespace {

// Only ASCII 0 to 9 pass, so that char(text[i].unicode()) below always yields the same digit in
// the C string.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The C library's number functions follow LC_NUMERIC, which QApplication sets
// from the user's locale (a German one reads and writes "12,5"). The texts
// handed to it here are always in C notation.
locale_t cNumericLocale()
{
    // The locale is created once, on first use, and shared by every later call; the function-local
    // static makes that first creation thread-safe, and the locale is never freed.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return c;
}

}  // namespace

// Builds c as sign, digits, '.', digits and 'e' plus the exponent, then lets strtold_l do the
// rounding. With ',' as separator, " -1,5e2 " gives c = "-1.5e2" and the value -150. A separator
// alone counts as a mantissa, so "," becomes "0.e0" and reads as 0, while "e5" or "-" have no
// mantissa and fail.
std::optional<long double> TryStrToFloat(const QString& text)
{
    const QChar sep = formatSettings().DecimalSeparator;
    const qsizetype n = text.size();
    qsizetype i = 0;
    std::string c;  // the number in C notation, for strtold's exact rounding
    while (i < n && text[i] == QLatin1Char(' ')) ++i;
    // A plus sign is skipped; only a minus reaches c.
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-')) c += '-';
        ++i;
    }
    bool mantissa = false;
    while (i < n && isDigit(text[i])) { c += char(text[i].unicode()); ++i; mantissa = true; }
    // Only the configured separator starts the fraction; a '.' under a ',' setting stays unread
    // and makes the text fail at the end check.
    if (i < n && text[i] == sep) {
        c += '.';
        ++i;
        mantissa = true;
        while (i < n && isDigit(text[i])) { c += char(text[i].unicode()); ++i; }
    }
    if (!mantissa)
        return std::nullopt;
    // strtold cannot read a bare ".", so only the cases with no digit at all get a zero in front;
    // ".5" and "5." are left as they are.
    if (c == ".") c = "0.";
    else if (c == "-.") c = "-0.";
    long long exponent = 0;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            negative = text[i] == QLatin1Char('-');
            ++i;
        }
        while (i < n && isDigit(text[i])) {
            // Digits past 100000 are consumed but no longer accumulated, so a long run of exponent
            // digits cannot overflow long long. An 'e' with no digits leaves the exponent 0, so
            // "2e" reads as 2.
            if (exponent < 100000) exponent = exponent * 10 + text[i].digitValue();
            ++i;
        }
        if (negative) exponent = -exponent;
    }
    while (i < n && text[i] == QLatin1Char(' ')) ++i;
    // Anything left after the trailing blanks, such as a group separator or a second sign, rejects
    // the whole text.
    if (i != n)
        return std::nullopt;
    c += 'e' + std::to_string(exponent);
    // Under the C locale strtold_l takes '.' as the decimal point whatever LC_NUMERIC the
    // application has set.
    return strtold_l(c.c_str(), nullptr, cNumericLocale());
}

long double StrToFloat(const QString& text)
{
    if (auto v = TryStrToFloat(text)) return *v;
    throw EConvertError(invalidFloatMessage(text));
}

// Accepts leading blanks, one sign and then only digits up to the end, with no trailing blanks.
// The magnitude may reach 2147483648 while reading, so "-2147483648" negates to the smallest
// int32, while "2147483648" passes the loop and is refused by the final check.
std::optional<std::int32_t> TryStrToInt(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // A sign or blanks with nothing after them fail.
    if (i == n) return std::nullopt;
    long long value = 0;
    for (; i < n; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        value = value * 10 + text[i].digitValue();
        // Stopping at the first magnitude beyond 2147483648 keeps value far inside long long
        // however many digits follow.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(const QString& text)
{
    if (auto v = TryStrToInt(text)) return *v;
    throw EConvertError(invalidIntegerMessage(text));
}

namespace {

// Decimal digits of |value| rounded to `digits` significant digits, and the
// decimal exponent of the first digit (value = 0.d1d2... * 10^(exp+1)).
struct Decimal {
    std::string digits;  // without trailing zeros; empty for zero
    int exponent = 0;    // power of ten of the first digit
    bool negative = false;
};

// With digits 15, 1234.5 comes out of to_chars as "1.23450000000000e+03" whatever the locale,
// which gives digits "12345" and exponent 3. The rounding to the chosen number of significant
// digits happens inside to_chars.
Decimal toDecimal(long double value, int digits)
{
    Decimal d;
    // Negative zero counts as not negative and leaves digits empty, which both formatters print as
    // zero.
    d.negative = std::signbit(value) && value != 0;
    if (value == 0) return d;
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, digits - 1).ptr;
    // buf: D.DDDDe+XX, whatever the locale
    std::string s(buf, end);
    const auto e = s.find('e');
    // atoi reads the exponent together with its sign, so "-05" gives -5.
    d.exponent = std::atoi(s.c_str() + e + 1);
    for (std::size_t k = 0; k < e; ++k)
        if (s[k] != '.') d.digits += s[k];
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

}  // namespace

// NaN and infinities get fixed words. Otherwise fixed notation is used when the leading digit's
// power lies in -4..precision-1, and scientific notation with an unpadded 'E' exponent otherwise.
// With ',' as separator and precision 15: 1234.5 gives "1234,5", 0.00012 gives "0,00012", 1e20
// gives "1E20" and 0.00001 gives "1E-5".
QString FloatToStr(long double value, int precision)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const Decimal d = toDecimal(value, precision);
    if (d.digits.empty()) return QStringLiteral("0");
    const QChar sep = formatSettings().DecimalSeparator;
    QString out;
    if (d.negative) out += QLatin1Char('-');
    const int len = int(d.digits.size());
    // Fixed notation from 0.0001 up to `precision` integer digits.
    if (d.exponent < precision && d.exponent >= -4) {
        if (d.exponent >= 0) {
            // The integer part is the leading exponent+1 digits, padded with zeros when the
            // rounded digits end earlier: digits "12" at exponent 3 give "1200".
            out += QString::fromLatin1(d.digits.substr(0, std::min(len, d.exponent + 1)).c_str());
            for (int k = len; k < d.exponent + 1; ++k) out += QLatin1Char('0');
            // A fraction appears only when digits remain after the integer part, since toDecimal
            // already stripped trailing zeros.
            if (len > d.exponent + 1) {
                out += sep;
                out += QString::fromLatin1(d.digits.substr(d.exponent + 1).c_str());
            }
        } else {
            // Below 1 the text is "0", the separator, -exponent-1 zeros and the digits: digits
            // "12" at exponent -4 give "0,00012".
            out += QLatin1Char('0');
            out += sep;
            for (int k = 0; k < -d.exponent - 1; ++k) out += QLatin1Char('0');
            out += QString::fromLatin1(d.digits.c_str());
        }
        return out;
    }
    out += QLatin1Char(d.digits[0]);
    if (len > 1) {
        out += sep;
        out += QString::fromLatin1(d.digits.substr(1).c_str());
    }
    out += QLatin1Char('E');
    if (d.exponent < 0) out += QLatin1Char('-');
    out += QString::number(std::abs(d.exponent));
    return out;
}

// Everything from the first to the last of 0 # . , counts as the picture, and the literals before
// and after it are copied unchanged. "Summe: 0.00 EUR" has prefix "Summe: ", picture "0.00" and
// suffix " EUR". A ',' only widens the span.
QString FormatFloat(const QString& format, long double value)
{
    // Split the picture into prefix, digit part and suffix.
    qsizetype first = -1, last = -1;
    for (qsizetype k = 0; k < format.size(); ++k) {
        const QChar c = format[k];
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (first < 0) first = k;
            last = k;
        }
    }
    // With no picture character at all, the format comes back unchanged and the value is not
    // shown.
    if (first < 0) return format;
    const QString picture = format.mid(first, last - first + 1);
    const qsizetype point = picture.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? picture : picture.left(point);
    const QString fracPart = point < 0 ? QString() : picture.mid(point + 1);
    // Zeros before the point set the minimum integer digits; zeros after it set the minimum
    // fraction digits, and zeros plus '#' set the maximum. "#0.0#" gives 1, 1 and 2.
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = int(fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#')));

    // 18 significant digits of the value, then rounded half away from zero
    // to the places the picture shows.
    Decimal d = toDecimal(value, 18);
    std::string digits = d.digits;
    // intDigits counts the digits before the point and is negative for values below 0.1: 0.0004
    // has exponent -4 and intDigits -3.
    int intDigits = d.digits.empty() ? 0 : d.exponent + 1;  // digits before the point
    if (!digits.empty()) {
        // keep is how many leading digits survive rounding to maxFrac places, and digits[keep]
        // decides the rounding. 0.125 with "0.00" keeps "12", sees '5', becomes "13" and prints as
        // "0,13".
        const int keep = intDigits + maxFrac;
        // When no digit reaches the shown places, as for 0.0004 with "0.00" (keep -1), the value
        // prints as zero.
        if (keep < 0) {
            digits.clear();
        } else if (int(digits.size()) > keep) {
            const bool up = digits[keep] >= '5';
            digits.resize(keep);
            if (up) {
                int k = keep - 1;
                // A carry through nines turns them into zeros; past the first digit it adds a
                // leading 1 and one more integer digit. Digits "9996" at exponent 0 rounded to two
                // places give "1000" with intDigits 2, which prints as "10,00".
                while (k >= 0 && digits[k] == '9') { digits[k] = '0'; --k; }
                if (k < 0) { digits.insert(digits.begin(), '1'); ++intDigits; }
                else ++digits[k];
            }
        }
        while (!digits.empty() && digits.back() == '0' && int(digits.size()) > intDigits) digits.pop_back();
        // All zeros after rounding means the value shows as zero; clearing digits also suppresses
        // the minus sign.
        if (digits.find_first_not_of('0') == std::string::npos) { digits.clear(); }
    }
    // ip and fp are then padded to minInt and minFrac and cut back to maxFrac. Because of the
    // padding, "0.00" prints "0,13" rather than ",13" and "#.##" can print ",13".
    std::string ip, fp;
    for (int k = 0; k < intDigits; ++k) ip += k < int(digits.size()) ? digits[k] : '0';
    for (int k = intDigits; k < int(digits.size()); ++k) fp += k < 0 ? '0' : digits[k];
    // Below 0.1 the fraction starts with -intDigits zeros ahead of the first digit.
    if (intDigits < 0) fp = std::string(-intDigits, '0') + digits;
    if (digits.empty()) { ip.clear(); fp.clear(); }
    while (int(ip.size()) < minInt) ip.insert(ip.begin(), '0');
    while (int(fp.size()) < minFrac) fp += '0';
    while (int(fp.size()) > maxFrac) fp.pop_back();
    while (int(fp.size()) > minFrac && fp.back() == '0') fp.pop_back();

    QString out = format.left(first);
    // -0.001 with "0.00" rounds to nothing and prints "0,00", not "-0,00".
    if (d.negative && !digits.empty()) out += QLatin1Char('-');
    out += QString::fromLatin1(ip.c_str());
    if (!fp.empty()) {
        out += formatSettings().DecimalSeparator;
        out += QString::fromLatin1(fp.c_str());
    }
    out += format.mid(last + 1);
    return out;
}

namespace {

// Tokens of a Delphi date format: day, month, year and literals.
enum class Part { Day, Month, Year };

}  // namespace

// Walks the format in runs of one letter compared without case, so "dd", "DD" and "dD" are each
// one run. Day and month are zero-padded to two digits from a run of two on. A year run of one or
// two gives the last two digits, padded; three or more give the year padded to four digits. Other
// characters, including runs of them, are copied unchanged, and an invalid date gives an empty
// string.
QString FormatDate(const QString& format, const QDate& date)
{
    if (!date.isValid()) return QString();
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c) ++run;
        if (c == QLatin1Char('d')) {
            out += run >= 2 ? QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')) : QString::number(date.day());
        } else if (c == QLatin1Char('m')) {
            out += run >= 2 ? QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) : QString::number(date.month());
        } else if (c == QLatin1Char('y')) {
            out += run <= 2 ? QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
        } else if (c == QLatin1Char('/')) {
            // Each '/' becomes the configured date separator, one per slash.
            out += QString(run, formatSettings().DateSeparator);
        } else {
            out += format.mid(i, run);
        }
        i += run;
    }
    return out;
}

QString DateToStr(const QDate& date) { return FormatDate(formatSettings().ShortDateFormat, date); }

std::optional<QDate> TryStrToDate(const QString& text)
{
    // Order of day, month and year from the short date format.
    std::vector<Part> order;
    // Consecutive equal letters collapse, so "dd.MM.yyyy" gives day, month, year. A format that
    // does not yield exactly three parts falls back to that order.
    for (QChar c : formatSettings().ShortDateFormat) {
        const QChar l = c.toLower();
        Part p;
        if (l == QLatin1Char('d')) p = Part::Day;
        else if (l == QLatin1Char('m')) p = Part::Month;
        else if (l == QLatin1Char('y')) p = Part::Year;
        else continue;
        if (order.empty() || order.back() != p) order.push_back(p);
    }
    if (order.size() != 3) order = {Part::Day, Part::Month, Part::Year};

    const QChar sep = formatSettings().DateSeparator;
    // The text is split at the date separator only. "5.3.24" with '.' gives three pieces, while a
    // text using another separator stays one piece and fails.
    const QStringList pieces = text.trimmed().split(sep);
    if (pieces.size() < 2 || pieces.size() > 3) return std::nullopt;
    int values[3] = {0, 0, 0};
    int yearLength = 0;
    for (int k = 0; k < int(pieces.size()); ++k) {
        const QString p = pieces[k].trimmed();
        // Each piece is 1 to 4 ASCII digits after trimming, so toInt can neither fail nor
        // overflow.
        if (p.isEmpty() || p.size() > 4) return std::nullopt;
        for (QChar c : p)
            if (!isDigit(c)) return std::nullopt;
        values[k] = p.toInt();
        if (order[k] == Part::Year) yearLength = int(p.size());
    }
    // The year starts as the current one and stays so when only two pieces are given.
    int day = 0, month = 0, year = QDate::currentDate().year();
    for (int k = 0; k < int(pieces.size()); ++k) {
        switch (order[k]) {
        case Part::Day: day = values[k]; break;
        case Part::Month: month = values[k]; break;
        case Part::Year: year = values[k]; break;
        }
    }
    // Two pieces are accepted only when the year comes last in the order; under "yyyy.mm.dd" a
    // two-part text is refused.
    if (pieces.size() == 2 && order[2] != Part::Year) return std::nullopt;
    // A year of one or two digits moves into the current century: "24" becomes 24 plus the current
    // year rounded down to a multiple of 100. A three-digit year is kept as written.
    if (pieces.size() == 3 && yearLength <= 2)
        year += QDate::currentDate().year() / 100 * 100;
    const QDate date(year, month, day);
    // QDate rejects impossible combinations such as day 31 in a 30-day month or month 0.
    if (!date.isValid()) return std::nullopt;
    return date;
}

QDate StrToDate(const QString& text)
{
    if (auto d = TryStrToDate(text)) return *d;
    throw EConvertError(invalidDateMessage(text));
}

}  // namespace platform
