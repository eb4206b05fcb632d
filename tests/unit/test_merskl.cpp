// merskl: worked values of convergence and scale on the three datums, the
// central meridians of every axis and zone, symmetry about the meridian, and
// arguments outside the contract.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "kform.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double D = kPi / 180.0;

struct Result {
    double convergence, scale;
};

Result mer(int datum, double lat, double lon, int axiszone) {
    const int16_t d = static_cast<int16_t>(datum), z = static_cast<int16_t>(axiszone);
    Result r{-999.0, -999.0};
    merskl(&d, &lat, &lon, &z, &r.convergence, &r.scale);
    return r;
}

struct MerCase {
    const char *what;
    int datum;
    double lat, lon;
    int axiszone;
    double convergence, conv_tol, scale, scale_tol;
};
void PrintTo(const MerCase &c, std::ostream *os) { *os << c.what; }

class MersklCases : public ::testing::TestWithParam<MerCase> {};
TEST_P(MersklCases, ConvergenceAndScale) {
    const MerCase &c = GetParam();
    const Result r = mer(c.datum, c.lat, c.lon, c.axiszone);
    EXPECT_NEAR(r.convergence, c.convergence, c.conv_tol) << c.what;
    EXPECT_NEAR(r.scale, c.scale, c.scale_tol) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Worked, MersklCases,
    ::testing::Values(
        // On the meridian up to the rounding of 0.1570796327: p = -400 exactly.
        MerCase{"EUREF89 zone 32 on 9E", 3, 60 * D, 9 * D, 32, -1.8e-11, 0.1e-11, -400.5, 1e-6},
        MerCase{"EUREF89 zone 32 at 12E", 3, 60 * D, 12 * D, 32, 0.0453554, 5e-8, -57.5023, 5e-5},
        MerCase{"ED50 zone 32 at 6E", 2, 61 * D, 6 * D, 32, -0.0458049, 5e-8, -78.0670, 5e-5},
        MerCase{"NGO1948 axis 3, 0.01 east", 1, 60 * D, 0.1971502013, 3, 0.00866033, 5e-9, 13.0208, 5e-5},
        MerCase{"NGO1948 axis 8 at 25E", 1, 70 * D, 25 * D, 8, -0.0665385, 5e-8, 293.511, 5e-4},
        MerCase{"EUREF89 zone 33 on 15E", 3, 65 * D, 15 * D, 33, 0.0, 1e-9, -400.5, 1e-6},
        MerCase{"ED50 zone 35 on 27E", 2, 70 * D, 27 * D, 35, 0.0, 1e-9, -400.5, 1e-6},
        // Exactly on the axis-3 meridian p is 0: scale 0 rather than 0 * inf.
        MerCase{"NGO1948 axis 3 on its meridian", 1, 60 * D, 0.1871502013, 3, 0.0, 0.0, 0.0, 0.0}),
    [](const auto &info) { return std::to_string(info.index); });

// On each NGO1948 axis meridian the convergence vanishes and the scale
// correction is 0 (k0 = 1); on each UTM meridian it is -400.5 (k0 = 0.9996).
TEST(MersklMeridians, EveryAxisAndZoneMeridian) {
    const double axis_10min[8] = {-28, -14, 0, 15, 37, 61, 85, 110};
    for (int axis = 1; axis <= 8; ++axis) {
        const double lon = axis_10min[axis - 1] / 343.7746771 + 0.1871502013;
        const Result r = mer(1, 63 * D, lon, axis);
        EXPECT_NEAR(r.convergence, 0.0, 1e-12) << "axis " << axis;
        EXPECT_EQ(r.scale, 0.0) << "axis " << axis;
        // A tenth of a degree east: the convergence is positive (north).
        EXPECT_GT(mer(1, 63 * D, lon + 0.1 * D, axis).convergence, 0.0) << "axis " << axis;
    }
    for (int datum = 2; datum <= 3; ++datum) {
        for (int zone = 31; zone <= 36; ++zone) {
            const double lon = ((zone - 31) * 6 + 3) * D;
            const Result r = mer(datum, 60 * D, lon, zone);
            EXPECT_NEAR(r.convergence, 0.0, 1e-9) << "zone " << zone;
            EXPECT_NEAR(r.scale, -400.5, 1e-6) << "zone " << zone;
        }
    }
}

// Convergence is odd and scale even in the longitude difference; the datums
// differ only through the flattening and k0.
TEST(MersklSymmetry, EastAndWestOfTheMeridian) {
    for (int datum = 1; datum <= 3; ++datum) {
        const int zone = datum == 1 ? 5 : 33;
        const double mid = datum == 1 ? 37 / 343.7746771 + 0.1871502013 : 15 * D;
        for (double dl : {0.5 * D, 2.0 * D, 4.0 * D}) {
            const Result e = mer(datum, 66 * D, mid + dl, zone);
            const Result w = mer(datum, 66 * D, mid - dl, zone);
            EXPECT_NEAR(e.convergence, -w.convergence, 1e-9) << datum << " " << dl;
            EXPECT_NEAR(e.scale, w.scale, 1e-4) << datum << " " << dl;
            EXPECT_GT(e.convergence, 0.0);
        }
    }
}

// A datum other than 1..3, or an axis outside 1..8 on datum 1, has no
// central meridian: both outputs are NaN. Nothing may crash.
TEST(MersklHostile, OutsideTheContract) {
    const int bad[][2] = {{0, 32}, {4, 32}, {-1, 32}, {32767, 32}, {1, 0}, {1, 9}, {1, -32768}};
    for (const auto &b : bad) {
        const Result r = mer(b[0], 60 * D, 10 * D, b[1]);
        EXPECT_TRUE(std::isnan(r.convergence)) << b[0] << " " << b[1];
        EXPECT_TRUE(std::isnan(r.scale)) << b[0] << " " << b[1];
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Result r1 = mer(3, nan, 10 * D, 32);
    EXPECT_TRUE(std::isnan(r1.convergence));
    EXPECT_TRUE(std::isnan(r1.scale));
    const Result r2 = mer(2, 60 * D, inf, 32);
    EXPECT_FALSE(std::isfinite(r2.scale));
    // Extreme zones on datums 2 and 3 are plain arithmetic.
    const Result r3 = mer(3, 60 * D, 10 * D, -32768);
    EXPECT_FALSE(std::isnan(r3.scale));
}

}  // namespace
