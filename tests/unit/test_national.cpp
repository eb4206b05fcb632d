// test_national.cpp - the national formula between NGO1948 axes and ED50 UTM
// zones 32-35, its regional refinement and its choice of axis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "vntsub/kernel.h"

namespace {

using kform::national_formula;
using kform::national_region;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The ED50 UTM zone the formula must give for an axis, and the northing range over which that axis
// is tested.
struct AxisRange {
    int zone;
    double x_low, x_high;
};
// Entry 0 only pads the table so kAxes[axis] indexes by axis number 1..8.
constexpr AxisRange kAxes[9] = {{0, 0, 0},
                                {32, -50000, 830000},  {32, -50000, 830000}, {32, -6000, 1060000},
                                {33, 110000, 1430000}, {33, 670000, 1630000}, {34, 770000, 1730000},
                                {35, 770000, 1830000}, {35, 770000, 1830000}};

TEST(NationalRegion, RegionsAndTies) {
    struct Case {
        double x, y;
        int region;
    } cases[] = {
        {-200000, -150000, 1}, {-160000, -150000, 2}, {-30000, -150000, 3}, {0, -100000, 3},
        {-300000, 0, 4},       {-270000, 0, 5},       {0, 0, 7},            {130000, 30000, 8},
        {349999, 0, 8},        {0, 30001, 10},        {-80000, 100000, 9},  {260000, 100000, 12},
        {400000, -150000, 12}, {1500000, 0, 12},
    };
    for (const Case &c : cases) {
        int32_t region = 0, status = -1;
        national_region(c.x, c.y, region, status);
        EXPECT_EQ(status, 0) << c.x << " " << c.y;
        EXPECT_EQ(region, c.region) << c.x << " " << c.y;
    }
}

TEST(NationalRegion, NoRegionNorthOfTheLimitOrForNonFinitePositions) {
    const double cases[][2] = {{1500000.001, 0}, {kNaN, 0}, {0, kNaN}, {kInf, 0}, {-kInf, 0}, {0, -kInf}};
    for (const auto &c : cases) {
        // Region starts at -7 and must stay there: a failure writes only status 10.
        int32_t region = -7, status = 0;
        national_region(c[0], c[1], region, status);
        EXPECT_EQ(status, 10) << c[0] << " " << c[1];
        EXPECT_EQ(region, -7);
    }
}

TEST(NationalFormula, KnownPositions) {
    int32_t zone = 0, status = -1;
    double xo = 0, yo = 0;
    // A code of 1..8 is an NGO1948 axis; the zone argument receives the UTM zone chosen for it.
    national_formula(4, zone, 900000, 0, xo, yo, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(zone, 33);
    EXPECT_NEAR(xo, 7329821.436, 1e-9);
    EXPECT_NEAR(yo, 419391.187, 1e-9);

    national_formula(1, zone, 100000, 0, xo, yo, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(zone, 32);
    EXPECT_NEAR(xo, 6532714.233, 0.001);
    EXPECT_NEAR(yo, 330243.665, 0.001);

    int32_t axis = 0;
    double xb = 0, yb = 0;
    status = 0;
    // A code of 32..35 is a UTM zone; an axis of 0 asks the formula to choose, here axis 1, and
    // the result must land within 0.1 mm of the start.
    national_formula(32, axis, xo, yo, xb, yb, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(axis, 1);
    EXPECT_NEAR(xb, 100000, 1e-4);
    EXPECT_NEAR(yb, 0, 1e-4);
}

// Every axis to UTM and back with the same axis wanted, over its northing
// range and 100 km either side of its meridian.
TEST(NationalFormula, RoundTripEveryAxis) {
    double worst = 0;
    for (int a = 1; a <= 8; ++a) {
        const AxisRange &r = kAxes[a];
        for (int i = 0; i <= 20; ++i) {
            // 21 northings evenly spread over the axis range, from x_low to x_high inclusive,
            // times 21 eastings: 441 points per axis.
            const double x = r.x_low + (r.x_high - r.x_low) * i / 20;
            for (double y = -100000; y <= 100000; y += 10000) {
                int32_t zone = 0, status = -1;
                double u = 0, v = 0;
                national_formula(a, zone, x, y, u, v, status);
                ASSERT_EQ(status, 0) << a << " " << x << " " << y;
                ASSERT_EQ(zone, r.zone);
                int32_t axis = a;
                double xb = 0, yb = 0;
                status = 0;
                // The starting axis is passed as the wanted axis, so the return must come back
                // onto it.
                national_formula(zone, axis, u, v, xb, yb, status);
                ASSERT_EQ(status, 0);
                EXPECT_EQ(axis, a);
                const double err = std::hypot(xb - x, yb - y);
                worst = std::max(worst, err);
                EXPECT_LT(err, 0.01) << "axis " << a << " x " << x << " y " << y;
            }
        }
    }
    // Reports the worst error in millimetres for inspection; the bound itself is checked per
    // point.
    std::printf("national formula round trip, worst: %.3f mm\n", worst * 1e3);
}

// With no axis wanted the formula picks the axis a point near an axis
// meridian came from.
TEST(NationalFormula, ChoosesTheAxisOfPointsNearItsMeridian) {
    struct Case {
        int axis;
        double x, y;
    } cases[] = {
        {1, 100000, 0},     {1, 500000, 20000},  {2, 300000, 0},      {2, 600000, -20000},
        {3, 200000, 0},     {3, 900000, 20000},  {4, 700000, 0},      {4, 1200000, 20000},
        {5, 900000, -20000}, {5, 1500000, 0},    {6, 1300000, 0},     {6, 1600000, 20000},
        {7, 1200000, 20000}, {7, 1700000, 0},    {8, 1500000, -20000}, {8, 1000000, 0},
    };
    for (const Case &c : cases) {
        int32_t zone = 0, status = -1;
        double u = 0, v = 0;
        // The cases run north and south along each axis, a few kilometres off its meridian.
        national_formula(c.axis, zone, c.x, c.y, u, v, status);
        ASSERT_EQ(status, 0);
        int32_t axis = 0;
        double xb = 0, yb = 0;
        // Axis 0 means no axis wanted, so the formula must find the axis itself.
        national_formula(zone, axis, u, v, xb, yb, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(axis, c.axis) << c.axis << " " << c.x << " " << c.y;
    }
}

// The expected axes match the wanted axis clamped to those of the zone: 1..3 for zone 32, 4..5 for
// 33, 6 for 34 and 7..8 for 35; zone 32 turns 7 into 3 and -4 into 1.
TEST(NationalFormula, AxisWantedInEachZone) {
    struct Case {
        int zone, wanted, axis;
        double x, y;
    } cases[] = {
        {32, 1, 1, 6600000, 500000}, {32, 2, 2, 6600000, 500000}, {32, 3, 3, 6600000, 500000},
        {32, 7, 3, 6600000, 500000}, {32, -4, 1, 6600000, 500000}, {33, 1, 4, 7400000, 500000},
        {33, 4, 4, 7400000, 500000}, {33, 5, 5, 7400000, 400000}, {33, 9, 5, 7400000, 400000},
        {34, 0, 6, 7600000, 500000}, {34, 2, 6, 7600000, 500000}, {34, 8, 6, 7600000, 500000},
        {35, 3, 7, 7700000, 600000}, {35, 7, 7, 7700000, 600000}, {35, 8, 8, 7700000, 400000},
        {35, 12, 8, 7700000, 400000},
    };
    for (const Case &c : cases) {
        int32_t axis = c.wanted, status = 0;
        double xo = 0, yo = 0;
        national_formula(c.zone, axis, c.x, c.y, xo, yo, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(axis, c.axis) << c.zone << " wanted " << c.wanted;
        EXPECT_TRUE(std::isfinite(xo) && std::isfinite(yo));
    }
}

// Failures: the status, and which outputs are written.
TEST(NationalFormula, Failures) {
    struct Case {
        int code;
        double x, y;
        int status;
        int zone_after;  // value of the zone argument afterwards (it starts at 0)
        bool outputs_written;
    } cases[] = {
        {9, 300000, 0, 41, 0, false},        {10, 300000, 0, 41, 0, false},
        {0, 300000, 0, 41, 0, false},        {-5, 300000, 0, 41, 0, false},
        {31, 6600000, 500000, 42, 0, false}, {36, 6600000, 500000, 42, 0, false},
        {11, 6600000, 500000, 42, 0, false}, {INT32_MAX, 6600000, 500000, 42, 0, false},
        {2, 830000, 0, 0, 32, true},         {2, 830001, 0, 43, 32, false},
        {4, 109999, 0, 43, 33, false},       {1, kNaN, 0, 43, 32, false},
        {7, 1000000, kInf, 43, 35, false},   {32, kNaN, 500000, 43, 0, false},
        {33, 7400000, kInf, 43, 0, false},   {32, 8300001, 500000, 10, 0, false},
    };
    for (const Case &c : cases) {
        int32_t zone = 0, status = 0;
        // The -1 sentinels show whether the formula wrote any output.
        double xo = -1, yo = -1;
        national_formula(c.code, zone, c.x, c.y, xo, yo, status);
        EXPECT_EQ(status, c.status) << c.code << " " << c.x << " " << c.y;
        EXPECT_EQ(zone, c.zone_after) << c.code;
        EXPECT_EQ(xo != -1 && yo != -1, c.outputs_written) << c.code << " " << c.x;
    }
}

}  // namespace
