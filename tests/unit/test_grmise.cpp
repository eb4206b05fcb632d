// grmise: splitting seconds of arc into degrees, minutes and seconds, with
// the carries of seconds that would print as 60.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kform.h"

namespace {

struct Case {
    double angle;
    int16_t degrees, minutes;
    double seconds;
};

TEST(Grmise, SplitsAndCarries) {
    const Case cases[] = {
        {3600, 1, 0, 9.999999974752427E-07},      // exact zero seconds are replaced
        {0, 0, 0, 9.999999974752427E-07},
        {3599.99999, 1, 0, 1.0000000116860974E-07},  // seconds carry into minutes, minutes into degrees
        {3659.99999, 1, 1, 1.0000000116860974E-07},  // seconds carry into minutes only
        {3725.5, 1, 2, 5.5},
        {-3661, -1, -1, -1},                      // negative: toward zero, no carry
        {-3599.99999, 0, -59, -59.99999},
        {59.9999, 0, 0, 59.9999},                 // below the carry threshold
        {648000, 180, 0, 9.999999974752427E-07},
        // Beyond the 16-bit range of the degrees: saturated, never wrapped.
        {1e12, 32767, 46, 40},
        {-1e12, -32768, -46, -40},
    };
    for (const Case &c : cases) {
        int16_t d = -99, m = -99;
        double s = -99;
        grmise(&c.angle, &d, &m, &s);
        EXPECT_EQ(d, c.degrees) << c.angle;
        EXPECT_EQ(m, c.minutes) << c.angle;
        EXPECT_NEAR(s, c.seconds, 1e-9 * std::fabs(c.seconds) + 1e-12) << c.angle;
    }
}

TEST(Grmise, NotANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int16_t d = -99, m = -99;
    double s = 0;
    grmise(&nan, &d, &m, &s);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(m, 0);
    EXPECT_TRUE(std::isnan(s));
}

}  // namespace
