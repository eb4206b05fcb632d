// Ellipsoid latitude functions and the transverse Mercator through the
// Gaussian sphere: published values, round trips, sentinels and bad input.
#include <gtest/gtest.h>

#include <cmath>

#include "vntsub/kernel.h"

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr double kArcsec = kDeg / 3600.0;

struct Ell {
    double a, f, k0, fe;
};
// NGO1948 axes, ED50 UTM, EUREF89 UTM, with the grid constants of each.
const Ell kEll[3] = {{6377492.0176, 0.003342773181, 1.0, 0.0},
                     {6378388.0, 0.003367003367, 0.9996, 500000.0},
                     {6378137.0, 0.003352810681, 0.9996, 500000.0}};

TEST(MeridianArc, KnownValues) {
    struct Case {
        double a, f, lat_deg, arc;
    };
    const Case cases[] = {
        {6377492.0176, 0.003342773181, 58.0, 6430707.9193},  // NGO1948 northing origin
        {6378137.0, 0.003352810681, 65.0, 7211339.1172},
        {6378137.0, 0.003352810681, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        double arc = -1.0;
        kform::meridian_arc(c.a, c.f, c.lat_deg * kDeg, arc);
        EXPECT_NEAR(arc, c.arc, 1e-4) << c.lat_deg;
    }
}

TEST(MeridianArc, FootpointInvertsTheArc) {
    for (const Ell &e : kEll) {
        for (double lat = 0.0; lat <= 90.0; lat += 0.5) {
            double arc = 0.0, back = -1.0;
            kform::meridian_arc(e.a, e.f, lat * kDeg, arc);
            kform::footpoint_latitude(e.a, e.f, arc, back);
            EXPECT_NEAR(back, lat * kDeg, 1e-13) << lat;
        }
    }
}

TEST(IsometricLatitude, ValueAndSentinels) {
    EXPECT_NEAR(kform::isometric_latitude(65.0 * kDeg, 1), 1.5003941111, 1e-10);
    EXPECT_EQ(kform::isometric_latitude(1.581, 1), -3.0);
    EXPECT_EQ(kform::isometric_latitude(-1.581, 3), -3.0);
    EXPECT_EQ(kform::isometric_latitude(NAN, 2), -3.0);
    // The ellipsoid is checked first, whatever the latitude.
    for (int bad : {0, 4, -1}) {
        EXPECT_EQ(kform::isometric_latitude(1.0, bad), -2.0);
        EXPECT_EQ(kform::isometric_latitude(2.0, bad), -2.0);
    }
    EXPECT_EQ(kform::latitude_from_isometric(1.5, 0), -1.0);
    EXPECT_EQ(kform::latitude_from_isometric(1.5, 4), -1.0);
}

// Series near 65 N (58 and 65 take it on every ellipsoid), iteration beyond
// it (45 and 80), both within 1e-9 degrees (0.1 mm).
TEST(LatitudeFromIsometric, InvertsIsometricLatitude) {
    for (int k = 1; k <= 3; ++k) {
        // Fine steps: the series' worst points lie just below each step of
        // its term count.
        for (double lat = 10.0; lat <= 88.0; lat += 0.01) {
            const double psi = kform::isometric_latitude(lat * kDeg, k);
            EXPECT_NEAR(kform::latitude_from_isometric(psi, k) / kDeg, lat, 1e-9)
                << "ellipsoid " << k << " latitude " << lat;
        }
        for (double lat : {45.0, 58.0, 65.0, 80.0, -30.0, 0.0}) {
            const double psi = kform::isometric_latitude(lat * kDeg, k);
            EXPECT_NEAR(kform::latitude_from_isometric(psi, k) / kDeg, lat, 1e-9) << lat;
        }
    }
}

// Near 65 N the inverse is the published power series in d = psi - psi0
// (d / 2 on GRS80), with trunc(23 |d| + 5) + 1 terms up to 10, 10 and 15: the
// result must be that series to the last bit, so a wrong term count, a wrong
// series variable or the iteration taken too early shows at once.
TEST(LatitudeFromIsometric, SeriesUsesTheTermsItsDistanceAllows) {
    static const double coef[39] = {
        0.0,
        -8.6e-05, 0.0001644, -4.1993e-05, -0.000816995, 0.003194602, -0.0062661922,
        0.000702908543, 0.046104890735, -0.1924312636567, 0.4231254434263, 1.1344640137963,
        -8.6e-05, 0.0001643, -4.1687e-05, -0.000817564, 0.00319505, -0.0062654784,
        0.0006996808057, 0.046110947732, -0.1924379733015, 0.4231291383875, 1.1344640137963,
        -0.028, 0.0465, -0.03983, 0.00355, 0.049062, -0.088416, 0.0812104, -0.01070717,
        -0.104540317, 0.2044662627, -0.2005093282, 0.01122514465, 0.36885920097,
        -0.76973617239, 0.846253948104, 1.134464013796};
    const double psi0[3] = {1.5003941111164, 1.5003501770907, 1.500375911195};
    const int end[3] = {11, 22, 38}, max_terms[3] = {10, 10, 15};
    struct Case {
        int k;
        double d;
        int terms;  // trunc(23 |d| + 5) + 1, capped
    } cases[] = {
        {1, 0.0, 6},           {1, 0.05, 7},          {1, -0.1, 8},
        {1, 0.2, 10},          {1, 4.0 / 23 - 1e-9, 9}, {1, 4.0 / 23 + 1e-9, 10},
        {1, -0.3, 10},         {1, 0.319, 10},        {2, 0.13, 8},
        {2, -4.0 / 23 + 1e-9, 9}, {2, 0.31, 10},      {3, 0.0, 6},
        {3, -0.2, 10},         {3, 0.39, 14},         {3, 0.43, 15},
        {3, -0.53, 15},
    };
    for (const Case &c : cases) {
        const int i = c.k - 1;
        const double psi = psi0[i] + c.d;
        const double d = psi - psi0[i];  // as the routine sees it
        const double var = c.k == 3 ? d / 2 : d;
        int n = static_cast<int>(23 * std::fabs(d) + 5) + 1;
        if (n > max_terms[i]) n = max_terms[i];
        ASSERT_EQ(n, c.terms) << c.k << " " << c.d;
        double p = coef[end[i] - n];
        for (int j = end[i] - n + 1; j <= end[i]; ++j) p = p * var + coef[j];
        EXPECT_EQ(kform::latitude_from_isometric(psi, c.k), p)
            << "ellipsoid " << c.k << " d " << c.d;
    }
}

// A psi the iteration cannot settle on must come back as NaN, promptly.
TEST(LatitudeFromIsometric, BadInputGivesNaN) {
    for (double psi : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, 400.0})
        for (int k = 1; k <= 3; ++k)
            EXPECT_TRUE(std::isnan(kform::latitude_from_isometric(psi, k))) << psi;
}

TEST(TmGaussSphere, CentralMeridianIsTheScaledArc) {
    const Ell &g = kEll[2];
    for (double lat : {10.0, 58.0, 65.0, 71.0}) {
        double phi = lat * kDeg, lon = 0.0, n = 0.0, e = 0.0, arc = 0.0;
        kform::tm_gauss_sphere(g.a, g.f, 0, g.k0, g.fe, phi, lon, n, e);
        kform::meridian_arc(g.a, g.f, lat * kDeg, arc);
        EXPECT_EQ(n, 0.9996 * arc) << lat;
        EXPECT_EQ(e, 500000.0);
    }
}

TEST(TmGaussSphere, SouthernLatitudeCountsFromTenMillion) {
    const Ell &g = kEll[2];
    double phi = -10.0 * kDeg, lon = 0.0, n = 0.0, e = 0.0;
    kform::tm_gauss_sphere(g.a, g.f, 0, g.k0, g.fe, phi, lon, n, e);
    EXPECT_NEAR(n, 10000000.0 - 0.9996 * 1105854.8, 0.05);
    EXPECT_EQ(e, 500000.0);
}

TEST(TmGaussSphere, InverseReturnsTheInput) {
    for (const Ell &g : kEll) {
        for (double lat = 58.0; lat <= 71.0; lat += 0.5) {
            for (double lon = -3.0; lon <= 3.0; lon += 0.5) {
                double phi = lat * kDeg, lam = lon * kDeg, n = 0.0, e = 0.0;
                kform::tm_gauss_sphere(g.a, g.f, 0, g.k0, g.fe, phi, lam, n, e);
                double phi2 = 0.0, lam2 = 0.0;
                kform::tm_gauss_sphere(g.a, g.f, 1, g.k0, g.fe, phi2, lam2, n, e);
                EXPECT_NEAR(phi2, lat * kDeg, 1e-7 * kArcsec) << lat << " " << lon;
                EXPECT_NEAR(lam2, lon * kDeg, 1e-7 * kArcsec) << lat << " " << lon;
            }
        }
    }
}

}  // namespace
