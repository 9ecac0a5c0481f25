/*
 * Checks that ZahlToText spells a 32-bit integer as German words of an exact length. Also checks
 * that ZahlToTextIntern returns an empty text for zero and negatives and "ein" for one.
 */
#include "receipt_book/zahl2txt.h"

#include <gtest/gtest.h>

using receipt_book::ZahlToText;
using receipt_book::ZahlToTextIntern;

TEST(ZahlToText, Words)
{
    // Lengths count QString characters, so "fünf" is 4. The cases pin the irregular forms: "eins"
    // only for a bare 1 but "ein" at the end (101 → "einhundertein"), "einemillion" against
    // "zweimillionen", nothing above millions (10^9 → "eintausendmillionen"), and negatives as
    // "minus " plus the magnitude.
    const struct { std::int32_t n; const char* words; int length; } cases[] = {
        {0, "null", 4},
        {1, "eins", 4},
        {2, "zwei", 4},
        {5, "fünf", 4},
        {7, "sieben", 6},
        {11, "elf", 3},
        {12, "zwölf", 5},
        {16, "sechzehn", 8},
        {17, "siebzehn", 8},
        {18, "achtzehn", 8},
        {19, "neunzehn", 8},
        {20, "zwanzig", 7},
        {21, "einundzwanzig", 13},
        {30, "dreissig", 8},
        {55, "fünfundfünfzig", 14},
        {71, "einundsiebzig", 13},
        {99, "neunundneunzig", 14},
        {100, "einhundert", 10},
        {101, "einhundertein", 13},
        {111, "einhundertelf", 13},
        {117, "einhundertsiebzehn", 18},
        {200, "zweihundert", 11},
        {999, "neunhundertneunundneunzig", 25},
        {1000, "eintausend", 10},
        {1001, "eintausendein", 13},
        {1017, "eintausendsiebzehn", 18},
        {2000, "zweitausend", 11},
        {10000, "zehntausend", 11},
        {17000, "siebzehntausend", 15},
        {100000, "einhunderttausend", 17},
        {999999, "neunhundertneunundneunzigtausendneunhundertneunundneunzig", 57},
        {1000000, "einemillion", 11},
        {1000001, "einemillionein", 14},
        {1999999, "einemillionneunhundertneunundneunzigtausendneunhundertneunundneunzig", 68},
        {2000000, "zweimillionen", 13},
        {17000000, "siebzehnmillionen", 17},
        {21000000, "einundzwanzigmillionen", 22},
        {101000000, "einhunderteinmillionen", 22},
        {1000000000, "eintausendmillionen", 19},
        {1737737737,
         "eintausendsiebenhundertsiebenunddreissigmillionensiebenhundertsiebenunddreissigtausend"
         "siebenhundertsiebenunddreissig",
         116},
        {2147483647,
         "zweitausendeinhundertsiebenundvierzigmillionenvierhundertdreiundachtzigtausendsechshundertsiebenundvierzig",
         106},
        {-1, "minus eins", 10},
        {-21, "minus einundzwanzig", 19},
        {-2147483647,
         "minus zweitausendeinhundertsiebenundvierzigmillionenvierhundertdreiundachtzigtausend"
         "sechshundertsiebenundvierzig",
         112},
        // No 32-bit negation: its magnitude is counted in a wider integer.
        {-2147483647 - 1,
         "minus zweitausendeinhundertsiebenundvierzigmillionenvierhundertdreiundachtzigtausend"
         "sechshundertachtundvierzig",
         110},
    };
    for (const auto& c : cases) {
        // The size is checked as well, so a stray or missing character fails even where the words
        // look alike.
        const QString words = ZahlToText(c.n);
        EXPECT_EQ(words, QString::fromUtf8(c.words)) << c.n;
        EXPECT_EQ(words.size(), c.length) << c.n;
    }
}

TEST(ZahlToText, InternHasNoSpecialCases)
{
    // The inner form lacks the outer cases: zero and negatives give an empty text, and one gives
    // "ein", not "eins".
    EXPECT_EQ(ZahlToTextIntern(0), QString());
    EXPECT_EQ(ZahlToTextIntern(1), QStringLiteral("ein"));
    EXPECT_EQ(ZahlToTextIntern(1000), QStringLiteral("eintausend"));
    EXPECT_EQ(ZahlToTextIntern(-5), QString());
}
