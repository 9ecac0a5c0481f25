/*
 * Checks the save steps on fixed inputs. Empty inputs become "0", the euro and cent texts are
 * joined into a gross text, net and VAT texts are computed from gross and rate, and the euro text
 * is spelled out in words. The save helper chains these steps in the same order. messageOf turns a
 * thrown platform exception into its message, so errors can be compared as text.
 */
#include "receipt_book/Unit1Save.h"

#include "platform/runtime/exceptions.h"
#include "platform/runtime/formatsettings.h"

#include <gtest/gtest.h>

using namespace receipt_book;

namespace {

struct SeparatorScope {
    // Keeps the current separator before overwriting it, and the destructor writes it back, so
    // later tests see the setting they started with even when an expectation fails.
    explicit SeparatorScope(QChar c) : old(platform::formatSettings().DecimalSeparator)
    {
        platform::formatSettings().DecimalSeparator = c;
    }
    ~SeparatorScope() { platform::formatSettings().DecimalSeparator = old; }
    QChar old;
};

struct Receipt {
    QString gross, net, vat, words;
};

// Steps 1 to 4 in the order of the save, on the three input texts.
Receipt save(QString euro, QString cent, QString rate)
{
    // Only an empty text becomes "0". With all three inputs empty, the gross text is "0,0", net
    // and VAT are "0", and the words are "null".
    rate = zeroIfEmpty(rate);
    euro = zeroIfEmpty(euro);
    cent = zeroIfEmpty(cent);
    Receipt r;
    r.gross = composeGrossText(euro, cent);
    r.net = netText(r.gross, rate);
    r.vat = vatText(r.gross, rate);
    r.words = euroTextInWords(euro);
    return r;
}

// Returns the message of an exception of type E thrown by f, or "(no error)" when nothing is
// thrown; exceptions of other types pass through.
template <typename E, typename F>
QString messageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

}  // namespace

TEST(Save, WorkedExamples)
{
    // Net is gross divided by 1 + rate/100, and VAT is gross minus net: 119,00 at 19 gives 119 /
    // 1,19 = 100 and 119 − 100 = 19. The cent text is appended as written, so "5" yields "12,5".
    const struct { const char *euro, *cent, *rate, *gross, *net, *vat, *words; } cases[] = {
        {"100", "00", "19", "100,00", "84,0336134453537", "15,9663865546463", "einhundert"},
        {"119", "00", "19", "119,00", "100", "19", "einhundertneunzehn"},
        {"12", "5", "19", "12,5", "10,5042016806692", "1,99579831933079", "zwölf"},
        {"1234", "56", "16", "1234,56", "1064,2758620698", "170,284137930721", "eintausendzweihundertvierunddreissig"},
        {"", "", "", "0,0", "0", "0", "null"},
    };
    for (const auto& c : cases) {
        const Receipt r = save(QString::fromUtf8(c.euro), QString::fromUtf8(c.cent), QString::fromUtf8(c.rate));
        EXPECT_EQ(r.gross, QString::fromUtf8(c.gross)) << c.euro;
        EXPECT_EQ(r.net, QString::fromUtf8(c.net)) << c.euro;
        EXPECT_EQ(r.vat, QString::fromUtf8(c.vat)) << c.euro;
        EXPECT_EQ(r.words, QString::fromUtf8(c.words)) << c.euro;
    }
}

TEST(Save, BlanksAreNotEmpty)
{
    EXPECT_EQ(zeroIfEmpty(QString()), QStringLiteral("0"));
    // A blank is kept, not replaced, and composing joins both texts around the separator without
    // trimming.
    EXPECT_EQ(zeroIfEmpty(QStringLiteral(" ")), QStringLiteral(" "));
    EXPECT_EQ(composeGrossText(QStringLiteral(" 12"), QStringLiteral("5 ")), QStringLiteral(" 12,5 "));
}

TEST(Save, RatesWithoutCheck)
{
    // The rate has no range check: 0 leaves net equal to gross, and -9 divides by 0,91 and makes
    // VAT negative.
    const Receipt zero = save(QStringLiteral("12"), QStringLiteral("50"), QStringLiteral("0"));
    EXPECT_EQ(zero.net, QStringLiteral("12,5"));
    EXPECT_EQ(zero.vat, QStringLiteral("0"));

    const Receipt negative = save(QStringLiteral("100"), QStringLiteral("00"), QStringLiteral("-9"));
    EXPECT_EQ(negative.net, QStringLiteral("109,890109890141"));
    EXPECT_EQ(negative.vat, QStringLiteral("-9,89010989014059"));

    const Receipt minus = save(QStringLiteral("-5"), QStringLiteral("00"), QStringLiteral("19"));
    EXPECT_EQ(minus.net, QStringLiteral("-4,20168067226768"));
    EXPECT_TRUE(minus.words.startsWith(QStringLiteral("minus "))) << minus.words.toStdString();
}

TEST(Save, ConversionErrors)
{
    // When both gross and rate are bad, the message names the gross text, so gross is converted
    // first.
    const struct { const char *euro, *cent, *rate, *message; } cases[] = {
        {"12\n", "00", "19", "'12\n,00' ist kein gültiger Fließkommawert"},
        {"12,5", "00", "19", "'12,5,00' ist kein gültiger Fließkommawert"},
        {"12", "+", "19", "'12,+' ist kein gültiger Fließkommawert"},
        {"12", "-", "+", "'12,-' ist kein gültiger Fließkommawert"},  // gross before rate
        {"12", "00", "+", "'+' ist kein gültiger Fließkommawert"},
        {"12", "00", "-", "'-' ist kein gültiger Fließkommawert"},
    };
    for (const auto& c : cases) {
        const QString gross = composeGrossText(QString::fromUtf8(c.euro), QString::fromUtf8(c.cent));
        const QString rate = QString::fromUtf8(c.rate);
        EXPECT_EQ(messageOf<platform::EConvertError>([&] { netText(gross, rate); }), QString::fromUtf8(c.message)) << c.euro;
    }
}

TEST(Save, NumericErrors)
{
    // 2^127, a value below it that rounds up to it, and beyond
    for (const char* euro : {"170141183460469231731687303715884105728", "170141183460391860479231967448702910464",
                             "9999999999999999999999999999999999999999"}) {
        // Each amount is at or above 2^127 once parsed, so computing net fails with an overflow.
        const QString gross = composeGrossText(QString::fromUtf8(euro), QStringLiteral("0"));
        EXPECT_EQ(messageOf<platform::EOverflow>([&] { netText(gross, QStringLiteral("19")); }),
                  QStringLiteral("Überlauf bei Fließkommaoperation"))
            << euro;
    }
    // The largest 6-byte amount still passes.
    EXPECT_EQ(netText(QStringLiteral("1,7014118346016E38"), QStringLiteral("0")), QStringLiteral("1,7014118346016E38"));

    // Rate -100 makes the divisor 1 + (-100)/100 zero, which fails even for a zero gross.
    for (const char* gross : {"100,00", "0,0"})
        EXPECT_EQ(messageOf<platform::EZeroDivide>([&] { netText(QString::fromUtf8(gross), QStringLiteral("-100")); }),
                  QStringLiteral("Fließkommadivision durch Null"))
            << gross;

    // A rate below -100 can push gross - net out of range after the net text is shown.
    const QString gross = QStringLiteral("150000000000000000000000000000000000000,0");
    // Net is 1,5E38 / (1 − 3) = -7,5E37, which fits, but VAT is 1,5E38 − (-7,5E37) = 2,25E38,
    // above 2^127.
    EXPECT_EQ(netText(gross, QStringLiteral("-300")), QStringLiteral("-7,50000000000325E37"));
    EXPECT_EQ(messageOf<platform::EOverflow>([&] { vatText(gross, QStringLiteral("-300")); }),
              QStringLiteral("Überlauf bei Fließkommaoperation"));
}

TEST(Save, WordsOfTheEuroText)
{
    // Leading blanks and a plus sign are accepted, a trailing blank is not. Values outside the
    // 32-bit integer range are reported as an invalid integer, quoting the text.
    EXPECT_EQ(euroTextInWords(QStringLiteral("  +12")), QStringLiteral("zwölf"));
    EXPECT_EQ(euroTextInWords(QStringLiteral("2147483647")).size(), 106);
    EXPECT_EQ(euroTextInWords(QStringLiteral("-2147483647")).size(), 112);
    EXPECT_EQ(euroTextInWords(QStringLiteral("-2147483648")).size(), 110);
    for (const char* bad : {" ", "+", "-", "2147483648", "-2147483649", "12 "})
        EXPECT_EQ(messageOf<platform::EConvertError>([&] { euroTextInWords(QString::fromUtf8(bad)); }),
                  QStringLiteral("'%1' ist kein gültiger Integerwert").arg(QString::fromUtf8(bad)))
            << bad;
}

TEST(Save, PointSeparatorLocale)
{
    // With '.' set, the composed gross text and the computed net and VAT texts all use it.
    SeparatorScope dot(QLatin1Char('.'));
    const Receipt r = save(QStringLiteral("12"), QStringLiteral("5"), QStringLiteral("19"));
    EXPECT_EQ(r.gross, QStringLiteral("12.5"));
    EXPECT_EQ(r.net, QStringLiteral("10.5042016806692"));
    EXPECT_EQ(r.vat, QStringLiteral("1.99579831933079"));
}
