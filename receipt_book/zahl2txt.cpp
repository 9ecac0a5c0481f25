/*
 * Spells whole numbers in German words. intern works recursively, splitting off millions,
 * thousands and hundreds, and returns nothing for zero or below, so an empty part such as the 0 in
 * 1000 simply vanishes. text adds the sign and the words for 0 and 1 that intern lacks. Both
 * public functions widen to 64 bits before calling in.
 */
#include "receipt_book/zahl2txt.h"

namespace receipt_book {

namespace {

// Index 0 unused: the tables count from 1.
const char16_t* const Einer[18] = {
    u"",         u"ein",      u"zwei",      u"drei",     u"vier",     u"fünf",
    u"sechs",    u"sieben",   u"acht",      u"neun",     u"zehn",     u"elf",
    u"zwölf",    u"dreizehn", u"vierzehn",  u"fünfzehn", u"sechzehn", u"siebzehn",
};
const char16_t* const Zehner[10] = {
    u"", u"zehn", u"zwanzig", u"dreissig", u"vierzig", u"fünfzig", u"sechzig", u"siebzig", u"achtzig", u"neunzig",
};
const char16_t* const Hundert = u"hundert";

QString word(const char16_t* text) { return QString::fromUtf16(text); }

// Counted in 64 bits so that the magnitude of -2147483648 has words too.
QString intern(std::int64_t n)
{
    if (n <= 0)
        return QString();
    if (n <= 17)
        return word(Einer[n]);
    // 18 and 19 join the unit word to zehn, e.g. 18 gives acht + zehn.
    if (n <= 19)
        return word(Einer[n % 10]) + word(Zehner[1]);
    if (n <= 99) {
        if (n % 10 == 0)
            return word(Zehner[n / 10]);
        // The unit comes before the tens, joined by und: 42 gives zwei + und + vierzig, and 21
        // gives ein + und + zwanzig.
        return word(Einer[n % 10]) + QStringLiteral("und") + word(Zehner[n / 10]);
    }
    if (n <= 999)
        return intern(n / 100) + word(Hundert) + intern(n % 100);
    if (n <= 999999)
        return intern(n / 1000) + QStringLiteral("tausend") + intern(n % 1000);
    const std::int64_t m = n / 1000000;
    // One million takes eine and no plural ending. 2500000 gives zwei + million + en followed by
    // the words for 500000.
    return (m == 1 ? QStringLiteral("eine") : intern(m)) + QStringLiteral("million")
        + (m > 1 ? QStringLiteral("en") : QString()) + intern(n % 1000000);
}

QString text(std::int64_t n)
{
    if (n < 0)
        return QStringLiteral("minus ") + text(-n);
    if (n == 0)
        return QStringLiteral("null");
    if (n == 1)
        return QStringLiteral("eins");
    return intern(n);
}

}  // namespace

QString ZahlToText(std::int32_t n) { return text(n); }

QString ZahlToTextIntern(std::int32_t n) { return intern(n); }

}  // namespace receipt_book
