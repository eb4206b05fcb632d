// Degrees, minutes and seconds as people write them, and as the command
// writes them: hemisphere letters and signs, the marks in their ASCII and
// typographic forms, and the rounding carried into minutes and degrees.
#include <gtest/gtest.h>

#include <string>

#include "dms.h"

namespace {

using kformcli::dms::format;
using kformcli::dms::parse;
using kformcli::dms::Read;

TEST(Dms, UsualFormsAreRead) {
    const double v = 58 + 15 / 60.0 + 30.5 / 3600.0;
    const struct {
        const char *text;
        double degrees;
        char letter;
    } cases[] = {
        {"58\xC2\xB0" "15'30.5\"N", v, 'N'},
        {"58d15'30.5\"", v, 0},
        {"58:15:30.5", v, 0},
        {"N58 15 30.5", 0, 0},  // blanks are not marks
        {"58\xC2\xB0" "15\xE2\x80\xB2" "30.5\xE2\x80\xB3", v, 0},
        {"58\xC2\xB0" "15'30,5''S", -v, 'N'},
        {"-58:15:30.5", -v, 0},
        {"7\xC2\xB0" "42.5'W", -(7 + 42.5 / 60), 'E'},
        {"10.25E", 10.25, 'E'},
        {"s10", -10, 'N'},
    };
    for (const auto &c : cases) {
        double d = 0;
        char letter = 1;
        std::string error;
        const Read r = parse(c.text, d, letter, error);
        if (c.degrees == 0) {
            EXPECT_NE(r, Read::ok) << c.text;
            continue;
        }
        ASSERT_EQ(r, Read::ok) << c.text << ": " << error;
        EXPECT_NEAR(d, c.degrees, 1e-12) << c.text;
        EXPECT_EQ(letter, c.letter) << c.text;
    }
}

TEST(Dms, PlainNumbersAndWordsAreNotAngles) {
    for (const char *text : {"58.25", "-7", "1e5", "note", "North", "East", "", "sea"}) {
        double d = 0;
        char letter = 0;
        std::string error;
        EXPECT_EQ(parse(text, d, letter, error), Read::not_dms) << text;
    }
}

TEST(Dms, MalformedAnglesAreErrors) {
    for (const char *text : {"58:60:00", "58:15:60", "58.5:15", "58d15'30\"10", "-58:15S",
                             "58'15d", "58d15'x", "58:15:30:1"}) {
        double d = 0;
        char letter = 0;
        std::string error;
        EXPECT_EQ(parse(text, d, letter, error), Read::bad) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Dms, WrittenWithCarriesAndLetters) {
    EXPECT_EQ(format(58 + 15 / 60.0 + 30.5 / 3600.0, true, 2), "58\xC2\xB0" "15'30.50\"N");
    EXPECT_EQ(format(-(7 + 42.5 / 60), false, 0), "7\xC2\xB0" "42'30\"W");
    // 59.9999999 seconds rounds up into the next minute and degree.
    EXPECT_EQ(format(60 - 1e-9, true, 3), "60\xC2\xB0" "00'00.000\"N");
    EXPECT_EQ(format(10, false, 5), "10\xC2\xB0" "00'00.00000\"E");
    // What is written reads back to the same value.
    double d = 0;
    char letter = 0;
    std::string error;
    const double v = -(69 + 39 / 60.0 + 0.123456 / 3600.0);
    ASSERT_EQ(parse(format(v, true, 6), d, letter, error), Read::ok);
    EXPECT_NEAR(d, v, 1e-10);
}

}  // namespace
