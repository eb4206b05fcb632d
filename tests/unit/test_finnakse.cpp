// FinnAkse and FinnSone: the axis and zone limits as stored, the neighbour
// rules, the 32-bit in/out argument and hostile longitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "kform.h"

namespace {

// Radians are the unit of every longitude below, so degree cases are scaled by kPi / 180.
constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// FinnAkse reads the longitude and the in/out integer through pointers and writes its answer into
// the integer. Taking lon by value keeps the caller's copy unchanged.
int32_t axis_of(double lon, int32_t in) {
    FinnAkse(&lon, &in);
    return in;
}
// Works the same way as axis_of, but for FinnSone and zone numbers.
int32_t zone_of(double lon, int32_t in) {
    FinnSone(&lon, &in);
    return in;
}

// in is the request word: 0 asks for the axis or zone holding lon, a negative value asks for its
// neighbour, and a positive value comes back unchanged. expected is the integer that should come
// back.
struct Case {
    const char *what;
    double lon;
    int32_t in, expected;
};
// Lets gtest print a failing case by its description rather than as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

class FinnAkseCases : public ::testing::TestWithParam<Case> {};
TEST_P(FinnAkseCases, Axis) {
    const Case &c = GetParam();
    EXPECT_EQ(axis_of(c.lon, c.in), c.expected) << c.what;
}

// Each case is named by its index, since the descriptions contain spaces and cannot serve as test
// names. The first two cases show that the 3/4 limit itself belongs to axis 3, and the next double
// east of it to axis 4.
INSTANTIATE_TEST_SUITE_P(
    Find, FinnAkseCases,
    ::testing::Values(Case{"on the 3/4 limit belongs west", 0.021816615015268326, 0, 3},
                      Case{"just east of the 3/4 limit", 0.021816615015268326 + 1.0e-12, 0, 4},
                      Case{"far west", -0.1, 0, 1}, Case{"far east", 0.3, 0, 8},
                      Case{"axis 3 meridian", 0.0, 0, 3}),
    [](const auto &info) { return std::to_string(info.index); });

// Every negative input, INT32_MIN included, asks for the neighbour. Inside, this is the axis on
// the side of lon's own meridian. Axis 1 only has axis 2 beside it and axis 8 only has axis 7,
// whichever side lon lies on.
INSTANTIATE_TEST_SUITE_P(
    Neighbour, FinnAkseCases,
    ::testing::Values(Case{"axis 3, east of its meridian", 0.01, -1, 4},
                      Case{"axis 3, west of its meridian", -0.01, -1, 2},
                      Case{"axis 3, on its meridian goes west", 0.0, -1, 2},
                      Case{"axis 1 always gives 2", -0.2, -1, 2},
                      Case{"axis 1, east of its meridian", -0.07, -5, 2},
                      Case{"axis 8 always gives 7", 0.5, -1, 7},
                      Case{"axis 8, west of its meridian", 0.29, -1, 7},
                      Case{"axis 7, east of its meridian", 0.26, -1, 8},
                      Case{"axis 5, west of its meridian", 0.10, -1, 4},
                      Case{"large negative input", 0.10, INT32_MIN, 4}),
    [](const auto &info) { return std::to_string(info.index); });

// NaN acts as the far east (axis 8, neighbour 7) and -inf as the far west (axis 1, neighbour 2). A
// positive input survives even with NaN or a value outside 1..8.
INSTANTIATE_TEST_SUITE_P(
    KeepAndHostile, FinnAkseCases,
    ::testing::Values(Case{"positive is kept", 0.3, 5, 5}, Case{"kept outside 1..8", 0.0, 12, 12},
                      Case{"kept with NaN", kNaN, 5, 5}, Case{"largest kept", 0.0, INT32_MAX, INT32_MAX},
                      Case{"NaN lands on axis 8", kNaN, 0, 8}, Case{"NaN neighbour", kNaN, -1, 7},
                      Case{"+inf", kInf, 0, 8}, Case{"-inf", -kInf, 0, 1},
                      Case{"-inf neighbour", -kInf, -1, 2}),
    [](const auto &info) { return std::to_string(info.index); });

// The limits and meridians are single-precision values: a limit belongs to
// the western axis and the next double east of it to the eastern one; a point
// on an axis meridian has the western axis as neighbour.
TEST(FinnAkseTables, LimitsAndMeridiansAreTheStoredValues) {
    // limit[k-1] is the border between axis k and axis k+1.
    const double limit[7] = {-0.06108652427792549, -0.02036217413842678, 0.021816615015268326,
                             0.07563093304634094,  0.1425352245569229,   0.21234838664531708,
                             0.28361600637435913};
    const double meridian[8] = {-0.08144869655370712, -0.04072434827685356, 0.0,
                                0.04363323003053665,  0.10762863606214523,  0.17744180560112,
                                0.24725498259067535,  0.3199770152568817};
    // Nominal limits in minutes of arc. For example, 75 / 60 = 1.25 degrees, and 1.25 * pi / 180 =
    // 0.0218166 rad, which lies within 1e-8 of limit[2].
    const double nominal_min[7] = {-210, -70, 75, 260, 490, 730, 975};
    for (int k = 1; k <= 7; ++k) {
        const double b = limit[k - 1];
        EXPECT_EQ(axis_of(b, 0), k) << "limit " << k;
        // nextafter towards 1.0 gives the next representable double east of the limit.
        EXPECT_EQ(axis_of(std::nextafter(b, 1.0), 0), k + 1) << "limit " << k;
        // ... and lies within a single-precision step of its nominal angle.
        EXPECT_NEAR(b, nominal_min[k - 1] / 60.0 * kPi / 180.0, 1e-8) << "limit " << k;
    }
    // Only meridians 2..7 are checked, because the neighbours of axes 1 and 8 do not depend on the
    // side.
    for (int k = 2; k <= 7; ++k) {
        const double m = meridian[k - 1];
        EXPECT_EQ(axis_of(m, 0), k) << "meridian " << k;
        // On the meridian itself the neighbour is the western axis.
        EXPECT_EQ(axis_of(m, -1), k - 1) << "meridian " << k;
        // One double east of the meridian, the neighbour switches to the eastern axis.
        EXPECT_EQ(axis_of(std::nextafter(m, 1.0), -1), k + 1) << "meridian " << k;
    }
}

class FinnSoneCases : public ::testing::TestWithParam<Case> {};
TEST_P(FinnSoneCases, Zone) {
    const Case &c = GetParam();
    EXPECT_EQ(zone_of(c.lon, c.in), c.expected) << c.what;
}

// D is one degree in radians, so 20 * D means 20E.
constexpr double D = kPi / 180.0;

// Results are held to zones 32..36: 3E and west of Greenwich are raised to 32, and 40E is lowered
// to 36. Exactly 12E stays in 32, while 12.000001E is already 33.
INSTANTIATE_TEST_SUITE_P(
    Find, FinnSoneCases,
    ::testing::Values(Case{"9E", 0.15707963267948966, 0, 32}, Case{"3E is raised to 32", 3 * D, 0, 32},
                      Case{"west of Greenwich", -5 * D, 0, 32}, Case{"40E is lowered to 36", 40 * D, 0, 36},
                      Case{"exactly 12E stays in 32", 12 * kPi / 180, 0, 32},
                      Case{"12.000001E", 12.000001 * D, 0, 33}, Case{"20E", 20 * D, 0, 34},
                      Case{"32E", 32 * D, 0, 36}),
    [](const auto &info) { return std::to_string(info.index); });

// The neighbour is decided against the zone's central meridian as stored in single precision (15E,
// 21E, 27E). A point exactly on that value goes west, and the next double east goes east. Zone 32
// always gives 33 and zone 36 always gives 35.
INSTANTIATE_TEST_SUITE_P(
    Neighbour, FinnSoneCases,
    ::testing::Values(Case{"zone 33, east of 15E", 16 * D, -1, 34},
                      Case{"zone 33, west of 15E", 14 * D, -1, 32},
                      Case{"zone 32 gives 33", 10 * D, -1, 33},
                      Case{"west of zone 32 gives 33", -3 * D, -1, 33},
                      Case{"zone 36 gives 35", 34 * D, -1, 35},
                      Case{"zone 34, east of 21E", 22 * D, -2, 35},
                      Case{"zone 35, west of 27E", 26 * D, -1, 34},
                      Case{"stored 15E meridian goes west", 0.2617993950843811, -1, 32},
                      Case{"just east of the stored 15E", std::nextafter(0.2617993950843811, 1.0), -1, 34},
                      Case{"stored 21E meridian goes west", 0.36651915311813354, -1, 33},
                      Case{"just east of the stored 21E", std::nextafter(0.36651915311813354, 1.0), -1, 35},
                      Case{"stored 27E meridian goes west", 0.471238911151886, -1, 34},
                      Case{"just east of the stored 27E", std::nextafter(0.471238911151886, 1.0), -1, 36}),
    [](const auto &info) { return std::to_string(info.index); });

// No conversion of a NaN or out-of-range product to an integer: NaN and the
// far west behave as west of zone 32, the far east as east of zone 36.
INSTANTIATE_TEST_SUITE_P(
    KeepAndHostile, FinnSoneCases,
    ::testing::Values(Case{"positive is kept", 40 * D, 31, 31}, Case{"kept with NaN", kNaN, 33, 33},
                      Case{"NaN", kNaN, 0, 32}, Case{"NaN neighbour", kNaN, -1, 33},
                      Case{"+inf", kInf, 0, 36}, Case{"+inf neighbour", kInf, -1, 35},
                      Case{"-inf", -kInf, 0, 32}, Case{"huge", 1e300, 0, 36},
                      Case{"beyond 32-bit zones", 3e9, -1, 35}, Case{"huge negative", -1e300, -1, 33}),
    [](const auto &info) { return std::to_string(info.index); });

}  // namespace
