#pragma once
// The computations of the main window's save, on the texts of its inputs.
// Each throws the run-time's exception with the message of the error box.
#include <QString>

namespace receipt_book {

// Step 1: an empty amount text becomes "0"; a text of blanks stays.
QString zeroIfEmpty(const QString& amountText);

// Step 2: the gross text, euro text and cent text joined by the system's
// decimal separator, untrimmed and unchecked.
QString composeGrossText(const QString& euroText, const QString& centText);

// Step 3: the net amount, gross / ((rate + 100) * 0.01), as text. The gross
// and the rate are read as 6-byte reals, the net amount rounded to one.
// EConvertError for a gross or rate text that is no number (the gross text
// checked first), EOverflow for a gross amount from 2^127, EZeroDivide for
// a rate of -100.
QString netText(const QString& grossText, const QString& rateText);

// Step 3, after the net text has been shown: the VAT amount, gross - net, as
// text. The same errors as netText, and EOverflow when gross - net leaves the
// 6-byte range (only a rate below -100 can do that).
QString vatText(const QString& grossText, const QString& rateText);

// Step 4: the euro text read as a 32-bit integer, in words.
// EConvertError "'%s' ist kein gültiger Integerwert" for any other text.
QString euroTextInWords(const QString& euroText);

}  // namespace receipt_book
