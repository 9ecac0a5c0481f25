/*
 * Turns the save inputs' texts into the amounts the receipt shows. computeAmounts parses the gross
 * and rate texts into 6-byte reals and divides the gross by (rate + 100) * 0.01 in extended
 * precision. netText and vatText each repeat that parse and division, so the gross minus net in
 * vatText uses the same net that netText returns. Parse and arithmetic errors leave as the
 * run-time's exceptions.
 */
#include "receipt_book/Unit1Save.h"

#include "platform/runtime/conversions.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/real48.h"
#include "receipt_book/zahl2txt.h"

namespace receipt_book {

using platform::Real48;

namespace {

struct Amounts {
    Real48 gross;
    Real48 net;
};

Amounts computeAmounts(const QString& grossText, const QString& rateText)
{
    const Real48 gross(platform::StrToFloat(grossText));
    const Real48 rate(platform::StrToFloat(rateText));
    // With a rate of 19 the divisor is 1.19, so a gross of 119 gives a net of 100 and a VAT of 19.
    const long double divisor =
        platform::extendedMul(platform::extendedAdd(rate, platform::hundred), platform::oneHundredth);
    return {gross, Real48(platform::extendedDiv(gross, divisor))};
}

}  // namespace

QString zeroIfEmpty(const QString& amountText)
{
    return amountText.isEmpty() ? QStringLiteral("0") : amountText;
}

QString composeGrossText(const QString& euroText, const QString& centText)
{
    // The system's separator, so that the text reads back as a number under
    // every locale; with the comma this is the receipt's usual "12,50".
    return euroText + platform::formatSettings().DecimalSeparator + centText;
}

QString netText(const QString& grossText, const QString& rateText)
{
    return platform::FloatToStr(computeAmounts(grossText, rateText).net);
}

QString vatText(const QString& grossText, const QString& rateText)
{
    const Amounts a = computeAmounts(grossText, rateText);
    return platform::FloatToStr(Real48(platform::extendedSub(a.gross, a.net)));
}

QString euroTextInWords(const QString& euroText)
{
    return ZahlToText(platform::StrToInt(euroText));
}

}  // namespace receipt_book
