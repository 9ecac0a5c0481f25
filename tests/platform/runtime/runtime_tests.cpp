/*
 * Tests the text conversions for numbers and dates against the shared formatSettings, whose
 * default decimal separator is a comma. Each test that changes a setting does so through a scope
 * object, which puts the old value back when the test ends. Failed conversions throw EConvertError
 * with a German message, and the Try variants return an empty optional instead. One test checks
 * that the process's C numeric locale does not leak into the results.
 */
#include "platform/runtime/conversions.h"
#include "platform/runtime/exceptions.h"
#include "platform/runtime/formatsettings.h"

#include <clocale>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace platform;

namespace {

// The destructor runs when the test ends, even after failed EXPECTs, so later tests see the
// default separator again.
struct SeparatorScope {
    explicit SeparatorScope(QChar c) : old(formatSettings().DecimalSeparator) { formatSettings().DecimalSeparator = c; }
    ~SeparatorScope() { formatSettings().DecimalSeparator = old; }
    QChar old;
};

// Restores ShortDateFormat in the same way as SeparatorScope.
struct DateFormatScope {
    DateFormatScope(const QString& fmt) : old(formatSettings().ShortDateFormat) { formatSettings().ShortDateFormat = fmt; }
    ~DateFormatScope() { formatSettings().ShortDateFormat = old; }
    QString old;
};

}  // namespace

TEST(FloatToStr, GeneralFormat)
{
    // Up to 15 significant digits are written plainly. 1234567890123456 has 16 digits, so it goes
    // to exponent form and is rounded to 15 digits ("…346"). 0.00001 switches to exponent form
    // while 0.0001 does not.
    const struct { long double v; const char* text; } cases[] = {
        {12, "12"}, {12.5L, "12,5"}, {0, "0"}, {0.5L, "0,5"}, {-5, "-5"},
        {100.0L / 1.19L, "84,0336134453782"}, {0.0001L, "0,0001"}, {0.00001L, "1E-5"},
        {123456789012345.0L, "123456789012345"}, {1234567890123456.0L, "1,23456789012346E15"},
        {1e20L, "1E20"}, {-0.25L, "-0,25"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), QString::fromUtf8(c.text)) << double(c.v);
}

TEST(FloatToStr, UsesSystemSeparator)
{
    SeparatorScope dot(QLatin1Char('.'));
    EXPECT_EQ(FloatToStr(12.5L), QStringLiteral("12.5"));
}

TEST(FormatFloat, TwoDecimals)
{
    // 0.125 is exact and rounds away from zero to 0,13. The two -1.005 cases differ only in the
    // precision the literal is stored with, which shows that rounding uses the exact stored value.
    // -0.001 loses its minus sign.
    const struct { long double v; const char* text; } cases[] = {
        {84.0336134453537L, "84,03"}, {15.9663865546463L, "15,97"}, {1.99579831933079L, "2,00"},
        {0, "0,00"}, {100, "100,00"}, {0.125L, "0,13"}, {(long double)(-1.005), "-1,00"}, {-1.005L, "-1,01"}, {-0.001L, "0,00"},
        {999.996L, "1000,00"}, {1064.2758620698L, "1064,28"},
    };
    // The dot in the pattern stands for the separator, so the output shows a comma.
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), c.v), QString::fromUtf8(c.text)) << double(c.v);
}

TEST(StrToFloat, AcceptsAndRejects)
{
    // Surrounding spaces, a missing digit on either side of the comma, and a bare "1e" are
    // accepted. A dot, an inner space, a newline or a second comma makes the whole text fail.
    const struct { const char* text; bool ok; long double v; } cases[] = {
        {"12,5", true, 12.5L}, {" +3 ", true, 3}, {"-0,5", true, -0.5L}, {",5", true, 0.5L},
        {"5,", true, 5}, {"1E3", true, 1000}, {"1e", true, 1}, {"2E-1", true, 0.2L},
        {"", false, 0}, {"+", false, 0}, {"-", false, 0}, {"E5", false, 0}, {"1.5", false, 0},
        {"1 2", false, 0}, {"12,5\n", false, 0}, {"1,000,0", false, 0}, {"abc", false, 0},
    };
    for (const auto& c : cases) {
        const auto v = TryStrToFloat(QString::fromUtf8(c.text));
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (v && c.ok) {
            EXPECT_EQ(*v, c.v) << c.text;
        }
    }
    try {
        StrToFloat(QStringLiteral("1x"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'1x' ist kein gültiger Fließkommawert"));
    }
}

// QApplication takes LC_NUMERIC from the user's locale; a German one must
// not change how amounts are read and written.
TEST(Conversions, IndependentOfTheCLocale)
{
    // The text is copied because the next setlocale call may overwrite the buffer it returned.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    auto german = [] {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_NUMERIC, name)) return true;
        return false;
    };
    // Without an installed German locale, compile one into a directory of
    // the test's own from the system's locale sources.
    QTemporaryDir localeDir;
    // A result of zero or more means localedef ran. LOCPATH then points the next setlocale at the
    // directory it wrote, so german() is tried a second time.
    if (!german() && QProcess::execute(QStringLiteral("localedef"),
                                       {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                        QStringLiteral("UTF-8"), localeDir.filePath(QStringLiteral("de_DE.UTF-8"))}) >= 0)
        qputenv("LOCPATH", localeDir.path().toLocal8Bit());
    const bool comma = german();
    // LOCPATH is only read while loading a locale, so it can be removed once the locale is set.
    qunsetenv("LOCPATH");
    if (!comma) GTEST_SKIP() << "no German locale to be had";
    const auto read = TryStrToFloat(QStringLiteral("12,5"));
    const QString written = FloatToStr(84.0336134453537L);
    const QString formatted = FormatFloat(QStringLiteral("0.00"), 1064.2758620698L);
    // All three conversions run under the German locale, and the old locale is restored before the
    // checks.
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(read, 12.5L);
    EXPECT_EQ(written, QStringLiteral("84,0336134453537"));
    EXPECT_EQ(formatted, QStringLiteral("1064,28"));
}

TEST(StrToInt, RangeAndForm)
{
    // The exact int32 bounds parse. One past either bound fails, and so does a trailing space.
    EXPECT_EQ(TryStrToInt(QStringLiteral("2147483647")), 2147483647);
    EXPECT_EQ(TryStrToInt(QStringLiteral("-2147483648")), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(TryStrToInt(QStringLiteral("  +12")), 12);
    for (const char* bad : {"2147483648", "-2147483649", " ", "-", "12 ", "1,5", ""})
        EXPECT_FALSE(TryStrToInt(QString::fromUtf8(bad))) << bad;
    try {
        StrToInt(QStringLiteral(" "));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("' ' ist kein gültiger Integerwert"));
    }
}

TEST(Dates, ShortFormatTwoDigitYear)
{
    DateFormatScope scope(QStringLiteral("dd.mm.yy"));
    EXPECT_EQ(DateToStr(QDate(2003, 12, 31)), QStringLiteral("31.12.03"));
    // Integer division drops the last two digits of the current year, so two-digit years always
    // land in the current century, even when that gives a future year.
    const int century = QDate::currentDate().year() / 100 * 100;
    EXPECT_EQ(StrToDate(QStringLiteral("31.12.03")), QDate(century + 3, 12, 31));
    EXPECT_EQ(StrToDate(QStringLiteral("1.2.99")), QDate(century + 99, 2, 1));
    EXPECT_EQ(StrToDate(QStringLiteral("01.02.1998")), QDate(1998, 2, 1));
    // When the year is missing, the current year is used.
    EXPECT_EQ(StrToDate(QStringLiteral("5.6")), QDate(QDate::currentDate().year(), 6, 5));
    for (const char* bad : {"31.02.03", "", "aa.bb.cc", "1.2.3.4", "32.1.03"})
        EXPECT_FALSE(TryStrToDate(QString::fromUtf8(bad))) << bad;
    try {
        StrToDate(QStringLiteral("xx"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'xx' ist kein gültiges Datum"));
    }
}
