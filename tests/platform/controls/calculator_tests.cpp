// The calculator's arithmetic under the decimal comma.
#include "platform/controls/calculator.h"

#include <gtest/gtest.h>

using platform::CalculatorEngine;

TEST(Calculator, KeySequencesGiveTheirDisplay)
{
    struct Case {
        const char* keys;
        const char* display;
        double value;
    };
    const Case cases[] = {
        {"", "0", 0},
        {"007", "7", 7},
        {"12,5*2=", "25", 25},
        {"1+2*3=", "9", 9},          // left to right, as a pocket calculator
        {"10-4-3=", "3", 3},
        {"1/4=", "0,25", 0.25},
        {"2,,5", "2,5", 2.5},        // one separator
        {"12,+1=", "13", 13},        // a trailing separator is the whole number
        {"5+*2=", "10", 10},         // a second operation replaces the first
        {"7/0=", "Fehler", 0},
        {"7/0=3+", "Fehler", 0},     // only C leaves an error
        {"7/0=C4", "4", 4},
        {"123\b\b", "1", 1},
        {"9=", "9", 9},
        {"2*3==", "6", 6},
        {",5+,5=", "1", 1},
    };
    for (const Case& c : cases) {
        CalculatorEngine e;
        for (QChar k : QString::fromUtf8(c.keys)) e.Press(k);
        EXPECT_EQ(e.Display(), QString::fromUtf8(c.display)) << c.keys;
        EXPECT_DOUBLE_EQ(e.Value(), c.value) << c.keys;
    }
}

// Inputs that go wrong end in the calculator's own "Fehler" (or 0 for a result
// too small to show) and leave it working after "C"; nothing is thrown.
TEST(Calculator, ErrorInputsStayInTheCalculator)
{
    const QString nines = QStringLiteral("999999999999999");
    const QString tiny = QStringLiteral("0,000000000000001");
    auto repeated = [](const QString& number, QChar op, int times) {
        QString keys = number;
        for (int i = 1; i < times; ++i) keys += op + number;
        return keys;
    };
    struct Case {
        QString keys;
        QString display;
        double value;
    };
    const Case cases[] = {
        {repeated(nines, QLatin1Char('*'), 21) + QStringLiteral("*"), QStringLiteral("Fehler"), 0},  // beyond the range
        {repeated(nines, QLatin1Char('*'), 21) + QStringLiteral("=+5="), QStringLiteral("Fehler"), 0},
        {QStringLiteral("-") + repeated(nines, QLatin1Char('*'), 22) + QStringLiteral("="), QStringLiteral("Fehler"), 0},
        {repeated(tiny, QLatin1Char('*'), 21) + QStringLiteral("="), QStringLiteral("0"), 0},  // too small to show
        {QStringLiteral("0/0="), QStringLiteral("Fehler"), 0},
        {QStringLiteral("5/0*"), QStringLiteral("Fehler"), 0},
        {QStringLiteral("12345678901234567890"), QStringLiteral("123456789012345"), 123456789012345.0},  // very long
        {QStringLiteral("5++*-2="), QStringLiteral("3"), 3},  // repeated operators: the last counts
        {QStringLiteral("=*=/=+=-="), QStringLiteral("0"), 0},
        {repeated(nines, QLatin1Char('*'), 3) + QStringLiteral("=,5+1="), QStringLiteral("1,5"), 1.5},
    };
    for (const Case& c : cases) {
        CalculatorEngine e;
        EXPECT_NO_THROW(for (QChar k : c.keys) e.Press(k)) << c.keys.toStdString();
        EXPECT_EQ(e.Display(), c.display) << c.keys.toStdString();
        EXPECT_DOUBLE_EQ(e.Value(), c.value) << c.keys.toStdString();
        e.Press(QLatin1Char('C'));
        for (QChar k : QStringLiteral("2+2=")) e.Press(k);
        EXPECT_EQ(e.Display(), QStringLiteral("4")) << c.keys.toStdString();
    }
}
