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
