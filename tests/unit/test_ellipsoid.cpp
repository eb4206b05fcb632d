// Ellipsoid latitude functions and the transverse Mercator through the
// Gaussian sphere: published values, round trips, sentinels and bad input.
#include <gtest/gtest.h>

#include <cmath>

#include "numbers.h"
#include "vntsub/kernel.h"

namespace {

using kform::kPi;
constexpr double kDeg = kPi / 180.0;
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

// Near 65 N the inverse is a power series in d = psi - psi0 whose number of
// terms grows with |d|. Each case lies just inside a term count's reach, or
// at the largest distances the series takes: the result must agree with the
// latitude the closed-form fixed point converges to within 2.5e-10 degrees
// (0.03 mm; the series keeps within 2.2e-10), so a term too few at the
// larger distances, a wrong series variable or a wrong coefficient shows.
TEST(LatitudeFromIsometric, SeriesAgreesWithTheConvergedIteration) {
    const double flattening[3] = {0.003342773181, 0.003367003367, 0.003352810681};
    const double psi0[3] = {1.5003941111164, 1.5003501770907, 1.500375911195};
    const struct {
        int k;
        double d;
    } cases[] = {
        {1, 0.0},   {1, 0.05},  {1, -0.1},  {1, 0.2},  {1, 4.0 / 23 - 1e-9}, {1, 4.0 / 23 + 1e-9},
        {1, -0.3},  {1, 0.319}, {2, 0.13},  {2, -4.0 / 23 + 1e-9},          {2, 0.31},
        {3, 0.0},   {3, -0.2},  {3, 0.39},  {3, 0.43}, {3, -0.53},
    };
    for (const auto &c : cases) {
        const double f = flattening[c.k - 1];
        const double e = std::sqrt(f * (2 - f));
        const double psi = psi0[c.k - 1] + c.d;
        // phi = 2 atan(exp(psi) ((1 + e sin phi) / (1 - e sin phi))^(e/2)) - pi/2
        double phi = 2 * std::atan(std::exp(psi)) - kPi / 2;
        for (int i = 0; i < 100; ++i) {
            const double s = e * std::sin(phi);
            phi = 2 * std::atan(std::exp(psi) * std::pow((1 + s) / (1 - s), e / 2)) - kPi / 2;
        }
        EXPECT_NEAR(kform::latitude_from_isometric(psi, c.k), phi, 2.5e-10 * kDeg)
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
