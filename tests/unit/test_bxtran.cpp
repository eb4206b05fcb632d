// Geographic <-> geocentric coordinates: the published point, round trips over
// the height range, the polar axis, argument checks and the export itself.
#include <gtest/gtest.h>

#include <cmath>

#include "kform.h"
#include "vntsub/kernel.h"

namespace {

// Radians per degree: bxtran_compute takes and returns latitude and longitude in radians.
constexpr double kDeg = M_PI / 180.0;
constexpr double kArcsec = kDeg / 3600.0;
// Semi-major axis in metres and flattening, the same values the GRS80 helper of the chain tests
// uses.
constexpr double kA = 6378137.0, kF = 0.003352810681;

TEST(Bxtran, KnownPointBothWays) {
    double lat = 60.0 * kDeg, lon = 10.0 * kDeg, h = 100.0, X = 0, Y = 0, Z = 0;
    int32_t st = -1;
    kform::bxtran_compute(kA, kF, lat, lon, h, X, Y, Z, st);
    ASSERT_EQ(st, 0);
    EXPECT_NEAR(X, 3148582.6248, 1e-4);
    EXPECT_NEAR(Y, 555180.0677, 1e-4);
    EXPECT_NEAR(Z, 5500563.7364, 1e-4);

    // Latitude 0 selects geocentric to geographic; longitude and height are set to -1 so that only
    // values written back can pass.
    lat = 0.0;
    lon = h = -1.0;
    kform::bxtran_compute(kA, kF, lat, lon, h, X, Y, Z, st);
    ASSERT_EQ(st, 0);
    EXPECT_NEAR(lat, 60.0 * kDeg, 1e-12);
    EXPECT_NEAR(lon, 10.0 * kDeg, 1e-12);
    EXPECT_NEAR(h, 100.0, 1e-3);
}

TEST(Bxtran, RoundTripOverHeightsAndLatitudes) {
    for (double h0 : {-100.0, 0.0, 1000.0, 9000.0}) {
        // A step of 0.5 is exact in binary, so the loop reaches 0.0 exactly and the skip below
        // always catches it.
        for (double latd = -89.5; latd <= 89.5; latd += 0.5) {
            if (latd == 0.0) continue;  // zero selects the other direction
            for (double lond : {-179.0, -45.0, 7.5, 33.0, 120.0}) {
                double lat = latd * kDeg, lon = lond * kDeg, h = h0, X = 0, Y = 0, Z = 0;
                int32_t st = -1;
                kform::bxtran_compute(kA, kF, lat, lon, h, X, Y, Z, st);
                ASSERT_EQ(st, 0);
                lat = 0.0;
                kform::bxtran_compute(kA, kF, lat, lon, h, X, Y, Z, st);
                ASSERT_EQ(st, 0);
                // 1e-7 arcsec is about 4.8e-13 rad, roughly 3 micrometres on the surface.
                EXPECT_NEAR(lat, latd * kDeg, 1e-7 * kArcsec) << latd << " " << h0;
                EXPECT_NEAR(lon, lond * kDeg, 1e-7 * kArcsec) << lond;
                EXPECT_NEAR(h, h0, 1e-3) << latd << " " << h0;
            }
        }
    }
}

TEST(Bxtran, PointOnThePolarAxis) {
    // With X and Y both zero the point lies on the polar axis; the call writes this small value
    // back into X, and the longitude is then atan2 of Y over it.
    const double floor_value = 9.999999747378752e-05;
    // In C++ -0.0 == 0.0, so this latitude selects the geocentric to geographic direction, as the
    // computed latitude below shows.
    double lat = -0.0, lon = 5.0, h = 5.0, X = 0.0, Y = 0.0, Z = 6356852.0;
    int32_t st = -1;
    kform::bxtran_compute(kA, kF, lat, lon, h, X, Y, Z, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(X, floor_value);  // written back
    EXPECT_EQ(lon, std::atan2(0.0, floor_value));
    EXPECT_NEAR(lat, M_PI / 2, 1e-10);  // atan of a very large tangent
}

// Each check sets its own status: 61 for a, 62 for f, 63 for latitude, 64 for longitude. When two
// fail, the later check's code is the one left. NaN and infinity fail their range tests, and the a
// limits 6000000 and 7000000 are inclusive.
TEST(Bxtran, ArgumentChecks) {
    struct Case {
        const char *what;
        double a, f, lat, lon;
        int32_t status;
    };
    const Case cases[] = {
        {"lowest a", 6000000.0, kF, 1.0, 0.2, 0},
        {"highest a", 7000000.0, kF, 1.0, 0.2, 0},
        {"a too small", 5000000.0, 0.0034, 1.0, 0.2, 61},
        {"a too large", 7000000.5, kF, 1.0, 0.2, 61},
        {"f too small", kA, 0.0029, 1.0, 0.2, 62},
        {"a and f bad: the later test wins", 1.0, 0.5, 1.0, 0.2, 62},
        {"latitude above 1.58", kA, kF, 1.581, 0.2, 63},
        {"latitude below -1.58", kA, kF, -1.6, 0.2, 63},
        {"longitude beyond 3.15", kA, kF, 1.0, 3.16, 64},
        {"latitude and longitude bad", kA, kF, 2.0, -4.0, 64},
        {"NaN a", NAN, kF, 1.0, 0.2, 61},
        {"NaN f", kA, NAN, 1.0, 0.2, 62},
        {"NaN latitude", kA, kF, NAN, 0.2, 63},
        {"infinite longitude", kA, kF, 1.0, INFINITY, 64},
    };
    for (const Case &c : cases) {
        // The outputs are preset to distinct values, so any write made during a refused call
        // shows.
        double lat = c.lat, lon = c.lon, h = 10.0, X = -1.0, Y = -2.0, Z = -3.0;
        int32_t st = -1;
        kform::bxtran_compute(c.a, c.f, lat, lon, h, X, Y, Z, st);
        EXPECT_EQ(st, c.status) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(X, -1.0) << c.what;  // nothing written on failure
            EXPECT_EQ(Y, -2.0) << c.what;
            EXPECT_EQ(Z, -3.0) << c.what;
        }
    }
}

// A bad a gives status 61, yet the reverse direction still runs. The longitude atan2(Y, X) does
// not depend on a, so it comes back as 10 degrees.
TEST(Bxtran, CartesianToGeographicReportsButStillConverts) {
    double lat = 0.0, lon = 0.0, h = 0.0, X = 3148582.6248, Y = 555180.0677, Z = 5500563.7364;
    int32_t st = -1;
    kform::bxtran_compute(5000000.0, kF, lat, lon, h, X, Y, Z, st);
    EXPECT_EQ(st, 61);
    EXPECT_NEAR(lon, 10.0 * kDeg, 1e-9);
    EXPECT_NE(lat, 0.0);

    // Coordinates that give no position are reported, not returned as NaN.
    for (double bad : {double(NAN), double(INFINITY), 1e300}) {
        lat = 0.0;
        X = bad;
        Y = 1.0;
        Z = 1.0;
        kform::bxtran_compute(kA, kF, lat, lon, h, X, Y, Z, st);
        EXPECT_EQ(st, 63) << bad;
    }
}

// The export takes every argument by pointer and forwards it to bxtran_compute.
TEST(Bxtran, ExportPassesThroughAndSurvivesMissingArguments) {
    const double a = kA, f = kF;
    double lat = 60.0 * kDeg, lon = 10.0 * kDeg, h = 100.0, X = 0, Y = 0, Z = 0;
    int32_t st = -1;
    bxtran(&a, &f, &lat, &lon, &h, &X, &Y, &Z, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(X, 3148582.6248, 1e-4);

    // Without a status pointer the call only has to return.
    bxtran(&a, &f, &lat, &lon, &h, &X, &Y, &Z, nullptr);
    st = -1;
    // A null a, f or X pointer gives the status of the matching check: 61, 62 and 63.
    bxtran(nullptr, &f, &lat, &lon, &h, &X, &Y, &Z, &st);
    EXPECT_EQ(st, 61);
    bxtran(&a, nullptr, &lat, &lon, &h, &X, &Y, &Z, &st);
    EXPECT_EQ(st, 62);
    bxtran(&a, &f, &lat, &lon, &h, nullptr, &Y, &Z, &st);
    EXPECT_EQ(st, 63);
}

}  // namespace
