#pragma once
// A whole number in German number words, as the receipt writes the euros:
// one lower-case word, "minus " before a negative number.
#include <QString>
#include <cstdint>

namespace receipt_book {

// The words of n; 0 is "null", 1 is "eins". Covers the whole 32-bit range,
// -2147483648 included.
QString ZahlToText(std::int32_t n);

// The words of n from 0 to 2147483647 without the special cases of
// ZahlToText: 0 gives the empty text, 1 gives "ein". A negative n gives the
// empty text.
QString ZahlToTextIntern(std::int32_t n);

}  // namespace receipt_book
