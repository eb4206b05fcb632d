// test_zones.cpp - changes of NGO1948 axis or UTM zone, and the choice of
// the UTM zone of a position with the Norwegian exceptions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "vntsub/kernel.h"
#include "zone_bands.h"

namespace {

using kform::tm_gauss_sphere;
using kform::zone_change;
using kform::zone_normalise;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kArc58 = 6430707.9193;

// Projection of a zone: ellipsoid, scale, false easting, central meridian.
struct Zone {
    double a, f, k0, fe, meridian;
    bool ngo;
};

Zone zone_of(int z) {
    if (z >= 1 && z <= 8) {
        const int units[9] = {0, -28, -14, 0, 15, 37, 61, 85, 110};
        return {6377492.0176, 0.0033427731816, 1, 0, units[z] * 10.0 / 60 * kDeg, true};
    }
    const int utm = z > 100 ? z - 100 : z;
    if (z > 100) return {6378137, 0.003352810681, 0.9996, 500000, (6 * utm - 183) * kDeg, false};
    return {6378388, 0.003367003367, 0.9996, 500000, (6 * utm - 183) * kDeg, false};
}

// Grid coordinates of a geographic position (longitude from the zone's
// central meridian) by the exact projection, and back.
void to_grid(int z, double lat, double dlon, double &x, double &y) {
    const Zone c = zone_of(z);
    tm_gauss_sphere(c.a, c.f, 0, c.k0, c.fe, lat, dlon, x, y);
    if (c.ngo) x -= kArc58;
}

void to_geo(int z, double x, double y, double &lat, double &dlon) {
    const Zone c = zone_of(z);
    double north = c.ngo ? x + kArc58 : x;
    tm_gauss_sphere(c.a, c.f, 1, c.k0, c.fe, lat, dlon, north, y);
}

// The change through geographic coordinates, with the library's own values
// of the meridian separations (10 arc-minutes as 0.002908882086813704 rad,
// one degree as 1/57.2957795131 rad).
void exact_change(int zf, int zt, double x, double y, double &xo, double &yo) {
    const int units[9] = {0, -28, -14, 0, 15, 37, 61, 85, 110};
    double lat = 0, dlon = 0;
    to_geo(zf, x, y, lat, dlon);
    if (zf <= 8)
        dlon += (units[zf] - units[zt]) * 0.002908882086813704;
    else
        dlon += (zf - zt) * 6 / 57.2957795131;
    to_grid(zt, lat, dlon, xo, yo);
}

struct Pair {
    int zf, zt;
};

// Every pair of neighbours, both ways.
std::vector<Pair> neighbour_pairs() {
    std::vector<Pair> pairs;
    for (int first : {1, 31, 131}) {
        const int last = first == 1 ? 8 : first + 5;
        for (int z = first; z < last; ++z) {
            pairs.push_back({z, z + 1});
            pairs.push_back({z + 1, z});
        }
    }
    return pairs;
}

TEST(ZoneChange, KnownPositions) {
    struct Case {
        int zf, zt;
        double x, y, xo, yo, tol;
    } cases[] = {
        {32, 33, 6600000, 780000, 6590074.76, 439882.40, 0.006},
        {33, 32, 6600000, 220000, 6590074.76, 560117.60, 0.006},
        {132, 131, 7000000, 300000, 6995469.19, 603038.96, 0.006},
        {1, 2, 300000, 150000, 296937.733, 22465.959, 0.002},
        {2, 1, 296937.733, 22465.959, 300000, 150000, 0.002},
    };
    for (const Case &c : cases) {
        double xo = 0, yo = 0;
        int32_t status = 0;
        zone_change(c.zf, c.zt, c.x, c.y, xo, yo, status);
        EXPECT_EQ(status, 0) << c.zf << "->" << c.zt;
        EXPECT_NEAR(xo, c.xo, c.tol) << c.zf << "->" << c.zt;
        EXPECT_NEAR(yo, c.yo, c.tol) << c.zf << "->" << c.zt;
    }
}

// Over the whole band of every neighbouring pair, the change agrees with the
// exact change through geographic coordinates to 2 mm, whichever way it is
// computed.
TEST(ZoneChange, NeighbourChangesMatchExactChangeOverTheBand) {
    double worst = 0;
    for (const Pair &p : neighbour_pairs()) {
        const Band b = band_of(p.zf);
        for (int i = 0; i <= 60; ++i) {
            const double x = b.x_low + (b.x_high - b.x_low) * i / 60;
            for (int j = -40; j <= 40; ++j) {
                const double offset = b.half_width * j / 40;  // eastward offset from the band centre
                double y = b.yc + offset;
                if (p.zt < p.zf) y = p.zf > 100 ? 1000000 - b.yc - offset : b.yc - offset;
                double xo = 0, yo = 0, xe = 0, ye = 0;
                int32_t status = 0;
                zone_change(p.zf, p.zt, x, y, xo, yo, status);
                exact_change(p.zf, p.zt, x, y, xe, ye);
                ASSERT_EQ(status, 0);
                const double err = std::hypot(xo - xe, yo - ye);
                worst = std::max(worst, err);
                EXPECT_LT(err, 0.002) << p.zf << "->" << p.zt << " x " << x << " y " << y;
            }
        }
    }
    std::printf("neighbour changes, worst difference from the exact change: %.3f mm\n", worst * 1e3);
}

// Changes without a polynomial: zones two apart, points north of the band,
// and every change of the axis of an NGO1948 point.
TEST(ZoneChange, OtherChangesAreExact) {
    struct Case {
        int zf, zt;
        double x, y;
    } cases[] = {
        {32, 35, 6600000, 500000}, {35, 32, 7600000, 400000}, {131, 134, 6900000, 700000},
        {1, 2, 900000, 20000},     {1, 8, 500000, 0},         {8, 4, 1500000, -30000},
        {31, 32, 8500000, 600000}, {133, 132, 5900000, 450000},
    };
    for (const Case &c : cases) {
        double xo = 0, yo = 0, xe = 0, ye = 0;
        int32_t status = 0;
        zone_change(c.zf, c.zt, c.x, c.y, xo, yo, status);
        exact_change(c.zf, c.zt, c.x, c.y, xe, ye);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(xo, xe, 1e-6) << c.zf << "->" << c.zt;
        EXPECT_NEAR(yo, ye, 1e-6) << c.zf << "->" << c.zt;
    }
}

// Pairs that are not two zones of one datum are refused and the outputs left
// alone, including zone numbers that the tables do not cover.
TEST(ZoneChange, RefusesPairsAcrossDatumsOrOutsideTheTables) {
    const Pair pairs[] = {{1, 32},   {32, 1},   {31, 131}, {132, 32}, {0, 1},
                          {8, 9},    {9, 10},   {-3, -2},  {61, 62},  {160, 161},
                          {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX - 1}, {INT32_MIN, INT32_MIN + 1}};
    for (const Pair &p : pairs) {
        double xo = 1.5, yo = 2.5;
        int32_t status = 0;
        zone_change(p.zf, p.zt, 6600000, 500000, xo, yo, status);
        EXPECT_EQ(status, 34) << p.zf << "->" << p.zt;
        EXPECT_EQ(xo, 1.5);
        EXPECT_EQ(yo, 2.5);
    }
}

TEST(ZoneChange, SameZoneKeepsTheCoordinates) {
    for (int z : {1, 5, 32, 133}) {
        double xo = 0, yo = 0;
        int32_t status = 0;
        const double x = z < 10 ? 500000 : 6600000;
        zone_change(z, z, x, 123456.7, xo, yo, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(xo, x);
        EXPECT_EQ(yo, 123456.7);
    }
}

// ---- zone_normalise -------------------------------------------------------

TEST(ZoneNormalise, KnownPositions) {
    struct Case {
        int datum, zone_in;
        double x, y;
        int zone_out;
        double xo, yo, tol;
    } cases[] = {
        {2, 132, 6600000, 150000, 131, 6583773.74, 490455.80, 0.006},
        {2, 132, 6600000, 850000, 133, 6583773.74, 509544.20, 0.006},
        {2, 131, 6700000, 600000, 132, 6705937.64, 269738.11, 0.006},
        {1, 32, 6600000, 160000, 32, 6600000, 160000, 0.005},
        {2, 134, 8500000, 600000, 135, kNaN, kNaN, 0},
        {2, 132, 7000000, -300000, 129, kNaN, kNaN, 0},
        {1, 33, 7000000, 500000, 33, 7000000, 500000, 0},
    };
    for (const Case &c : cases) {
        int32_t zone = 0;
        double xo = 0, yo = 0;
        zone_normalise(c.datum, c.zone_in, zone, c.x, c.y, xo, yo);
        EXPECT_EQ(zone, c.zone_out) << c.zone_in << " " << c.x << " " << c.y;
        if (!std::isnan(c.xo)) {
            EXPECT_NEAR(xo, c.xo, c.tol);
            EXPECT_NEAR(yo, c.yo, c.tol);
        }
    }
}

// Positions all over Norway and Svalbard, projected into their own zone or
// a neighbour (the exact projection loses millimetres beyond about 12
// degrees from the central meridian), come back in the zone they belong to with their own
// coordinates in it. Longitudes keep clear of the boundary meridians, which the
// boundary polynomials approximate to a few millimetres.
TEST(ZoneNormalise, FindsTheZoneOfEveryPosition) {
    double worst = 0;
    for (int datum : {1, 2}) {
        const int base = datum == 1 ? 0 : 100;
        for (double lat = 55.5; lat <= 80.5; lat += 0.5) {
            for (double lon = 0.1; lon < 33; lon += 0.4) {
                if (std::fabs(lat - 64) < 0.01 || std::fabs(lat - 56) < 0.01 || std::fabs(lat - 72) < 0.01)
                    continue;
                const int zone = base + expected_zone(lat, lon);
                const int own = expected_zone(lat, lon);
                for (int start = own - 1; start <= own + 1; ++start) {
                    if (start < 31 || start > 36) continue;
                    const int zone_in = base + start;
                    double x = 0, y = 0;
                    to_grid(zone_in, lat * kDeg, lon * kDeg - zone_of(zone_in).meridian, x, y);
                    int32_t zone_out = 0;
                    double xo = 0, yo = 0;
                    zone_normalise(datum, zone_in, zone_out, x, y, xo, yo);
                    ASSERT_EQ(zone_out, zone) << "lat " << lat << " lon " << lon << " from " << zone_in;
                    double xe = 0, ye = 0;
                    to_grid(zone, lat * kDeg, lon * kDeg - zone_of(zone).meridian, xe, ye);
                    const double err = std::hypot(xo - xe, yo - ye);
                    worst = std::max(worst, err);
                    EXPECT_LT(err, 0.002) << "lat " << lat << " lon " << lon << " from " << zone_in;
                }
            }
        }
    }
    std::printf("zone normalisation, worst difference from the exact projection: %.3f mm\n", worst * 1e3);
}

TEST(ZoneNormalise, PointOnTheBoundaryStaysInItsZone) {
    // Eastern 3-degree boundary of EUREF89 at x = 6600000 (w = 4356).
    const double w = 4356;
    const double e1 = 833977.0 + w * (-41.3189026 + w * (0.00086776102 + w * (-8.30012e-09 + w * 6.3194e-14)));
    for (double y : {e1, 1000000 - e1}) {
        int32_t zone = 0;
        double xo = 0, yo = 0;
        zone_normalise(2, 133, zone, 6600000, y, xo, yo);
        EXPECT_EQ(zone, 133);
        EXPECT_EQ(yo, y);
    }
}

// Bad input ends, leaves the zone unchanged and gives NaN coordinates rather
// than a plausible position.
TEST(ZoneNormalise, BadInputIsAVisibleFailure) {
    struct Case {
        int datum, zone_in;
        double x, y;
    } cases[] = {
        {2, 132, kNaN, 500000},   {2, 132, 6600000, kNaN},  {1, 32, kInf, 500000},
        {1, 32, 6600000, kInf},   {2, 132, 6600000, -kInf}, {2, 131, 1e300, 500000},
        {1, 31, -1e300, 500000},  {2, 132, 6600000, 1e300}, {1, 33, 6600000, -1e300},
        {2, 133, 1e150, 1e150},   {0, 32, 6600000, 500000},
        {3, 132, 6600000, 500000}, {1, 132, 6600000, 500000}, {2, 32, 6600000, 500000},
        {1, 0, 6600000, 500000},  {2, INT32_MIN, 6600000, 500000},
    };
    for (const Case &c : cases) {
        int32_t zone = -7;
        double xo = 0, yo = 0;
        zone_normalise(c.datum, c.zone_in, zone, c.x, c.y, xo, yo);
        EXPECT_EQ(zone, c.zone_in) << c.datum << " " << c.zone_in << " " << c.x << " " << c.y;
        EXPECT_TRUE(std::isnan(xo) && std::isnan(yo)) << c.datum << " " << c.zone_in << " " << c.x << " " << c.y;
    }
}

// Absurd coordinates in a zone change give no finite position and no crash.
TEST(ZoneChange, AbsurdCoordinatesGiveNoFinitePosition) {
    const double values[][2] = {{kNaN, 500000}, {6600000, kNaN}, {kInf, 500000}, {6600000, -kInf}, {1e300, 1e300}};
    for (const Pair &p : {Pair{32, 33}, Pair{133, 132}, Pair{1, 2}, Pair{8, 3}}) {
        for (const auto &v : values) {
            double xo = 0, yo = 0;
            int32_t status = 0;
            zone_change(p.zf, p.zt, v[0], v[1], xo, yo, status);
            // Refused, or at least no position that looks real.
            EXPECT_TRUE(status != 0 || !(std::isfinite(xo) && std::isfinite(yo)))
                << p.zf << "->" << p.zt << " " << v[0] << " " << v[1];
        }
    }
}

TEST(ZoneChange, ZonesAQuarterOfTheGlobeApartAreRefused) {
    // From ED50 zone 15 to zone 45 (180 degrees apart) and EUREF89 15 to 40:
    // no transverse Mercator coordinates exist there.
    for (const Pair &p : {Pair{15, 45}, Pair{115, 140}, Pair{45, 15}}) {
        double xo = -1, yo = -1;
        int32_t status = 0;
        zone_change(p.zf, p.zt, 6600000.0, 500000.0, xo, yo, status);
        EXPECT_EQ(status, 34) << p.zf << "->" << p.zt;
        EXPECT_EQ(xo, -1);
    }
    // Neighbours across the 180th meridian still convert.
    double xo = 0, yo = 0, back_x = 0, back_y = 0;
    int32_t status = 0;
    zone_change(60, 1, 6600000.0, 700000.0, xo, yo, status);
    zone_change(1, 60, xo, yo, back_x, back_y, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(back_x, 6600000.0, 1e-3);
    EXPECT_NEAR(back_y, 700000.0, 1e-3);
}

}  // namespace
