// Grid conversion by complex series: agreement with the exact projection over
// the series' domain (this is what exposes a wrong coefficient), round trips,
// the hand-over to the exact projection, southern points and failures.
#include <gtest/gtest.h>

#include <cmath>

#include "vntsub/kernel.h"

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr double kArcsec = kDeg / 3600.0;
constexpr double kM58 = 6430707.9193;

struct Grid {
    double a, f, k0, fe, origin;
};
const Grid kGrid[3] = {{6377492.0176, 0.003342773181, 1.0, 0.0, kM58},
                       {6378388.0, 0.003367003367, 0.9996, 500000.0, 0.0},
                       {6378137.0, 0.003352810681, 0.9996, 500000.0, 0.0}};

// The grid position by the exact projection, northing from the grid's origin.
void exact(int k, double lat, double lon, double &n, double &e) {
    const Grid &g = kGrid[k - 1];
    kform::tm_gauss_sphere(g.a, g.f, 0, g.k0, g.fe, lat, lon, n, e);
    n -= g.origin;
}

class GridSeriesEllipsoid : public ::testing::TestWithParam<int> {};

TEST_P(GridSeriesEllipsoid, AgreesWithExactProjectionAndInverts) {
    const int k = GetParam();
    for (double lat = 58.0; lat <= 71.0; lat += 0.25) {
        for (double lon = -3.0; lon <= 3.0; lon += 0.25) {
            double n = 0.0, e = 0.0, ne = 0.0, ee = 0.0;
            int32_t st = -1;
            kform::grid_series(k, 1, lat * kDeg, lon * kDeg, n, e, st);
            ASSERT_EQ(st, 0);
            exact(k, lat * kDeg, lon * kDeg, ne, ee);
            EXPECT_NEAR(n, ne, 1e-4) << lat << " " << lon;
            EXPECT_NEAR(e, ee, 1e-4) << lat << " " << lon;

            double b = 0.0, l = 0.0;
            kform::grid_series(k, 2, n, e, b, l, st);
            ASSERT_EQ(st, 0);
            EXPECT_NEAR(b, lat * kDeg, 1e-5 * kArcsec) << lat << " " << lon;
            EXPECT_NEAR(l, lon * kDeg, 1e-5 * kArcsec) << lat << " " << lon;
        }
    }
}

// Far from 65 N the exact projection takes over, in both directions.
TEST_P(GridSeriesEllipsoid, ExactProjectionBeyondTheSeries) {
    const int k = GetParam();
    for (double lat : {30.0, 80.0, 84.0}) {
        double n = 0.0, e = 0.0, ne = 0.0, ee = 0.0;
        int32_t st = -1;
        kform::grid_series(k, 1, lat * kDeg, 2.0 * kDeg, n, e, st);
        ASSERT_EQ(st, 0);
        exact(k, lat * kDeg, 2.0 * kDeg, ne, ee);
        EXPECT_DOUBLE_EQ(n, ne) << lat;
        EXPECT_DOUBLE_EQ(e, ee) << lat;
        double b = 0.0, l = 0.0;
        kform::grid_series(k, 2, n, e, b, l, st);
        ASSERT_EQ(st, 0);
        EXPECT_NEAR(b, lat * kDeg, 1e-5 * kArcsec) << lat;
        EXPECT_NEAR(l, 2.0 * kDeg, 1e-5 * kArcsec) << lat;
    }
}

INSTANTIATE_TEST_SUITE_P(Ellipsoids, GridSeriesEllipsoid, ::testing::Values(1, 2, 3));

// At its expansion point each series is its constant term: the forward
// series puts 65 N on the meridian at the northing the routine carries (from
// 58 N on NGO1948), and the inverse series returns the latitude of its own
// northing origin, which is 63 N, not 65 N, for EUREF89.
TEST(GridSeries, ExpansionPoints) {
    struct Case {
        int k;
        double lat_deg, northing, easting;
    } cases[] = {
        {1, 65.0, 779975.11661, 0.0},
        {2, 65.0, 7208634.84098, 500000.0},
        {3, 65.0, 7208454.5815, 500000.0},
        {3, 63.0, 6985589.2151, 500000.0},
    };
    for (const Case &c : cases) {
        double n = 0.0, e = 0.0, b = 0.0, l = 1.0;
        int32_t st = -1;
        kform::grid_series(c.k, 1, c.lat_deg * kDeg, 0.0, n, e, st);
        ASSERT_EQ(st, 0);
        EXPECT_NEAR(n, c.northing, 2e-4) << c.k << " " << c.lat_deg;
        EXPECT_EQ(e, c.easting) << c.k;
        kform::grid_series(c.k, 2, c.northing, c.easting, b, l, st);
        ASSERT_EQ(st, 0);
        EXPECT_NEAR(b, c.lat_deg * kDeg, 1e-10) << c.k << " " << c.lat_deg;
        EXPECT_EQ(l, 0.0) << c.k;
    }
}

TEST(GridSeries, HandOverAtTheSeriesRadius) {
    // NGO1948 at 79 N lies beyond the series: exactly the projection, minus M58.
    double n = 0.0, e = 0.0, ne = 0.0, ee = 0.0;
    int32_t st = -1;
    kform::grid_series(1, 1, 79.0 * kDeg, 0.0, n, e, st);
    EXPECT_EQ(st, 0);
    exact(1, 79.0 * kDeg, 0.0, ne, ee);
    EXPECT_EQ(n, ne);
    // At 77.5 N the series would want more terms than its block holds: it
    // uses the whole block and stays within a few centimetres.
    kform::grid_series(1, 1, 77.5 * kDeg, 0.0, n, e, st);
    EXPECT_EQ(st, 0);
    exact(1, 77.5 * kDeg, 0.0, ne, ee);
    EXPECT_NEAR(n, ne, 0.05);
    EXPECT_NEAR(e, 0.0, 1e-9);
}

TEST(GridSeries, SouthernPoints) {
    for (int k = 2; k <= 3; ++k) {
        double n = 0.0, e = 0.0, nn = 0.0, en = 0.0;
        int32_t st = -1;
        kform::grid_series(k, 1, -60.0 * kDeg, 1.0 * kDeg, n, e, st);
        ASSERT_EQ(st, 0);
        kform::grid_series(k, 1, 60.0 * kDeg, 1.0 * kDeg, nn, en, st);
        EXPECT_DOUBLE_EQ(n, 10000000.0 + nn);
        EXPECT_DOUBLE_EQ(e, en);
        double b = 0.0, l = 0.0;
        kform::grid_series(k, 2, n, e, b, l, st);
        ASSERT_EQ(st, 0);
        EXPECT_NEAR(b, -60.0 * kDeg, 1e-5 * kArcsec);
        EXPECT_NEAR(l, 1.0 * kDeg, 1e-5 * kArcsec);
    }
    // Just above 10000000 is the equator seen from the south; 10000000 itself
    // is a northern northing, which lies beyond the pole: refused, and the
    // latitude left as computed (not mirrored south).
    double b = 0.0, l = 0.0;
    int32_t st = -1;
    kform::grid_series(3, 2, 10000000.5, 500000.0, b, l, st);
    EXPECT_EQ(st, 0);
    EXPECT_LT(b, 0.0);
    EXPECT_NEAR(b, 0.0, 1e-6);
    kform::grid_series(3, 2, 10000000.0, 500000.0, b, l, st);
    EXPECT_EQ(st, 54);
    EXPECT_GT(b, M_PI / 2);
}

TEST(GridSeries, FailureStatuses) {
    struct Case {
        const char *what;
        int32_t k, direction;
        double x, y;
        int32_t status;
        bool written;
    };
    const Case cases[] = {
        {"direction 0", 1, 0, 1.1, 0.0, 51, false},
        {"direction 3", 2, 3, 1.1, 0.0, 51, false},
        {"ellipsoid 0", 0, 1, 1.1, 0.0, 52, false},
        {"ellipsoid 4", 4, 2, 7000000.0, 500000.0, 52, false},
        {"latitude above 1.58", 2, 1, 1.59, 0.0, 53, false},
        {"latitude below -1.58 on NGO1948", 1, 1, -1.59, 0.0, 53, false},
        {"too near the pole", 3, 1, 89.5 * kDeg, 0.0, 53, false},
        {"NaN latitude", 1, 1, NAN, 0.0, 53, false},
        {"infinite longitude", 3, 1, 1.1, INFINITY, 53, false},
        {"huge longitude", 3, 1, 1.1, 1e300, 53, false},
        {"NaN northing", 2, 2, NAN, 500000.0, 54, true},
        {"infinite easting", 3, 2, 7000000.0, -INFINITY, 54, true},
        {"huge northing", 3, 2, 1e300, 500000.0, 54, true},
        {"huge easting", 1, 2, 100000.0, 1e300, 54, true},
    };
    for (const Case &c : cases) {
        double o1 = 12345.0, o2 = 6789.0;
        int32_t st = -1;
        kform::grid_series(c.k, c.direction, c.x, c.y, o1, o2, st);
        EXPECT_EQ(st, c.status) << c.what;
        if (!c.written) {
            EXPECT_EQ(o1, 12345.0) << c.what;
            EXPECT_EQ(o2, 6789.0) << c.what;
        }
    }
}

}  // namespace
