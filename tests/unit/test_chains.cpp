// Chain control and the chains of the Fjellstad build seen from the inside:
// the automatic UTM zone in its three forms, the validity limits of every
// system kind, the unit conversions of the driver, and the geocentric stage
// with and without a geoid model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "conversion.h"
#include "kform.h"
#include "vntsub/chains.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr double kSec = 3600.0;

// ---- Automatic UTM zone -------------------------------------------------------

struct ZoneCase {
    const char *what;
    kform::ZoneRule rule;
    double lat_deg, lon_deg;
    int32_t zone;
};

class AutomaticZone : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(AutomaticZone, Chosen) {
    const ZoneCase &c = GetParam();
    EXPECT_EQ(kform::choose_utm_zone(c.rule, c.lat_deg * kDeg, c.lon_deg * kDeg), c.zone) << c.what;
}

using R = kform::ZoneRule;
INSTANTIATE_TEST_SUITE_P(
    Rules, AutomaticZone,
    ::testing::Values(
        ZoneCase{"ED50, widened zone 32", R::Ed50Forward, 60, 5, 32},
        ZoneCase{"ED50, north of 64", R::Ed50Forward, 65, 5, 31},
        ZoneCase{"ED50 has no Svalbard rule", R::Ed50Forward, 78, 10, 32},
        ZoneCase{"EUREF89 Svalbard 10 E", R::EurefForward, 78, 10, 33},
        ZoneCase{"EUREF89 Svalbard 25 E", R::EurefForward, 78, 25, 35},
        ZoneCase{"EUREF89 Svalbard 5 E", R::EurefForward, 78, 5, 33},
        ZoneCase{"EUREF89 Svalbard 35 E", R::EurefInverse, 78, 35, 37},
        ZoneCase{"EUREF89 Svalbard west of 3 E", R::EurefForward, 78, 2, 31},
        ZoneCase{"exactly 3 E is the ordinary rule", R::EurefForward, 60,
                 0.05235987756 / kDeg, 31},
        ZoneCase{"forward form west of Greenwich", R::EurefForward, 60, -3, 30},
        ZoneCase{"inverse form west of Greenwich", R::EurefInverse, 60, -3, 31},
        ZoneCase{"inverse form, widened zone 32", R::EurefInverse, 58, 4, 32},
        ZoneCase{"56 N is outside the widened band", R::EurefForward, 0.9773843812 / kDeg, 4, 31},
        ZoneCase{"ordinary zone 33", R::EurefForward, 58.25, 13, 33},
        ZoneCase{"east of 180 E, forward form: zone 1", R::EurefForward, 60, 180.01, 1},
        ZoneCase{"east of 180 E, inverse form: zone 1", R::EurefInverse, 60, 180.01, 1},
        ZoneCase{"west of 180 W, forward form: zone 60", R::Ed50Forward, 60, -180.01, 60}));

// A longitude that is not a number counts as 0 zones east of the 180th
// meridian, and one beyond every limit as far east: each still gives a zone
// the chains can work with (1..60), never one without a central meridian.
TEST(AutomaticZone, NonFiniteLongitudeGivesAUsableZone) {
    const double nan = std::nan("");
    struct Case {
        R rule;
        double lambda;
        int32_t zone;
    } cases[] = {
        {R::Ed50Forward, nan, 60},    {R::EurefForward, nan, 60},  {R::EurefInverse, nan, 31},
        {R::Ed50Forward, 1e300, 1},   {R::EurefForward, 1e300, 1}, {R::EurefInverse, 1e300, 1},
        {R::EurefForward, -1e300, 60}, {R::EurefInverse, -1e300, 60},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kform::choose_utm_zone(c.rule, 1.0, c.lambda), c.zone)
            << static_cast<int>(c.rule) << " at " << c.lambda;
}

// ---- Validity limits ------------------------------------------------------

struct LimitCase {
    const char *what;
    int32_t kind, zone;
    double x, y, h;
    int32_t status;
};

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, Validated) {
    const LimitCase &c = GetParam();
    EXPECT_EQ(kform::validate_position(c.kind, c.zone, c.x, c.y, c.h), c.status) << c.what;
}

const double kNan = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Kinds, Limits,
    ::testing::Values(
        LimitCase{"geographic inside", 6, 0, 1.0, 0.1, 0, 0},
        LimitCase{"geographic latitude edge", 2, 0, 1.56, -3.142, 25000, 0},
        LimitCase{"geographic latitude beyond", 6, 0, 1.5601, 0, 0, 19},
        LimitCase{"geographic longitude beyond", 2, 0, 1.0, 3.1421, 0, 19},
        LimitCase{"ED50 geographic height 25000", 2, 0, 1.0, 0.1, 25000, 0},
        LimitCase{"geographic height beyond", 6, 0, 1.0, 0.1, 25000.5, 19},
        LimitCase{"UTM band edge (half-width 2310 km at 6500 km)", 7, 32, 6500000, 2810000, 0, 0},
        LimitCase{"UTM band edge, west", 3, 32, 6500000, -1810000, 0, 0},
        LimitCase{"UTM a hair beyond", 7, 32, 6500000, 2810000.000001, 0, 19},
        LimitCase{"UTM at the equator, 4000 km", 7, 32, 0, 4500000, 0, 0},
        LimitCase{"UTM at the equator, beyond", 3, 32, 0, 4500000.001, 0, 19},
        LimitCase{"UTM southern marker", 7, 32, 16500000, 2810000, 0, 0},
        LimitCase{"UTM southern marker, beyond", 7, 32, 16500000, 2810000.000001, 0, 19},
        LimitCase{"UTM northing beyond", 3, 32, 20000001, 500000, 0, 19},
        LimitCase{"UTM height below -500", 7, 32, 6500000, 500000, -500.1, 19},
        LimitCase{"axis 1 corner", 4, 1, -30000, 410000, 0, 0},
        LimitCase{"axis 1 beyond YMAX", 4, 1, 0, 410001, 0, 19},
        LimitCase{"axis 8 box", 4, 8, 1114000, -740000, 0, 0},
        LimitCase{"axis 5 below XMIN", 4, 5, 668999, 0, 0, 19},
        LimitCase{"axis 9 has no box", 4, 9, 100000, 0, 0, 19},
        LimitCase{"axis 0 has no box", 4, 0, 100000, 0, 0, 19},
        LimitCase{"NGO1948 geographic height 10000", 5, 0, 1.0, 0.2, 10000, 0},
        LimitCase{"NGO1948 geographic height 10000.5", 5, 0, 1.0, 0.2, 10000.5, 19},
        LimitCase{"NGO1948 geographic west of 0.07", 5, 0, 1.0, 0.0699, 0, 19},
        LimitCase{"geocentric edge", 8, 0, -6400000, 6400000, 6400000, 0},
        LimitCase{"geocentric beyond", 8, 0, 0, 0, 6400001, 19},
        LimitCase{"NaN latitude", 6, 0, kNan, 0.1, 0, 19},
        LimitCase{"NaN easting", 7, 32, 6500000, kNan, 0, 19},
        LimitCase{"NaN height", 4, 1, 0, 0, kNan, 19},
        LimitCase{"infinite X", 8, 0, HUGE_VAL, 0, 0, 19},
        LimitCase{"kind 1", 1, 0, 0, 0, 0, 19},
        LimitCase{"kind 9", 9, 0, 0, 0, 0, 19}));

// The band edge is inclusive at every northing, not only at round ones: an
// edge computed with the library's half-width must never be refused by a
// rounding difference in the validation.
TEST(Limits, UtmBandEdgeIsInsideAtEveryNorthing) {
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        const double x = 123.456789 + i * 499.98761;  // irregular northings up to 10000 km
        const double south = x + 10000000.0;  // the southern-hemisphere marker
        for (const double sign : {-1.0, 1.0}) {
            if (kform::validate_position(7, 32, x, 500000 + sign * kform::utm_easting_half_width(x), 0) != 0) ++refused;
            const double ys = 500000 + sign * kform::utm_easting_half_width(south - 10000000.0);
            if (kform::validate_position(3, 32, south, ys, 0) != 0) ++refused;
        }
    }
    EXPECT_EQ(refused, 0);
}

// ---- Driver and chains ----------------------------------------------------

struct Conversion {
    double xo = -1, yo = -1, ho = -1;
    int16_t status = -7;
    kform::ReportingStorage reporting;
};

Conversion drive(int16_t sk, int16_t sz, double x, double y, double h, int16_t tk, int16_t &tz) {
    Conversion c;
    kform::gdtran(sk, sz, x, y, h, tk, tz, c.xo, c.yo, c.ho, c.status, c.reporting.refs());
    return c;
}

void forget_geoid_model() {
    const char name[] = "no-such-geoid-model.bin";
    const int16_t len = sizeof name - 1;
    int16_t st = 0;
    InitVanta(name, &len, &st);
    ASSERT_EQ(st, 5);
}

TEST(Driver, NgoGeographicLongitudeCountsFromOslo) {
    // 0 seconds of arc of NGO1948 longitude is the Oslo meridian, 0.187 rad
    // east of Greenwich: inside the limits, and on the meridian of axis 3.
    int16_t axis = 0;
    Conversion c = drive(5, 0, 59 * kSec * 1.0, 0.0, 7, 4, axis);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(axis, 3);
    // The chain into the axes carries the Oslo meridian to fewer digits
    // (0.18715020125 rad): 0.3 mm east of the meridian at 59 N.
    EXPECT_NEAR(c.yo, 0.0, 1e-3);
    EXPECT_NEAR(c.xo, 111300, 500);  // one degree north of 58 N
    EXPECT_EQ(c.ho, 7);
    // Back to NGO1948 geographic seconds of arc from Oslo.
    int16_t none = 0;
    Conversion back = drive(4, 3, c.xo, c.yo, 7, 5, none);
    ASSERT_EQ(back.status, 0);
    EXPECT_NEAR(back.xo, 59 * kSec, 1e-4);
    EXPECT_NEAR(back.yo, 0.0, 1e-4);
}

TEST(Driver, SameKindAndZoneCopiesWithoutValidation) {
    int16_t zone = 32;
    Conversion c = drive(7, 32, 1e30, -1e30, 1e9, 7, zone);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.xo, 1e30);
    EXPECT_EQ(c.yo, -1e30);
    EXPECT_EQ(c.ho, 1e9);
}

TEST(Driver, UnsupportedKindsAndZones) {
    int16_t zone = 0;
    EXPECT_EQ(drive(1, 0, 0, 0, 0, 6, zone).status, 35);
    EXPECT_EQ(drive(6, 0, 0, 0, 0, 9, zone).status, 35);
    // A zone the chains have no meridian for is refused before any arithmetic.
    int16_t far_zone = 99, far_axis = 9;
    EXPECT_EQ(drive(6, 0, 58 * kSec, 7 * kSec, 0, 7, far_zone).status, 34);
    EXPECT_EQ(drive(7, 0, 6500000, 500000, 0, 6, zone).status, 34);
    EXPECT_EQ(drive(4, 1, 100000, 0, 0, 4, far_axis).status, 34);
}

// Across the 180th meridian, up to the validity limit of 3.142 rad: the
// chosen zone converts as naming that zone with the same longitude taken
// the other way round, and the result converts back as a source.
TEST(AutomaticZone, ChosenAcrossThe180thMeridianIsUsable) {
    const struct {
        int16_t kind;  // 2 ED50, 6 EUREF89
        double lon;    // degrees
        int16_t zone;
    } cases[] = {
        {6, 180.02, 1}, {6, 180.0001, 1}, {6, -180.02, 60}, {2, -180.02, 60},
        {2, 180.02, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.lon);
        const int16_t utm = c.kind == 2 ? 3 : 7;
        int16_t zone = 0, named = c.zone, back_zone = 0;
        const Conversion chosen = drive(c.kind, 0, 60 * kSec, c.lon * kSec, 0, utm, zone);
        ASSERT_EQ(chosen.status, 0);
        EXPECT_EQ(zone, c.zone);
        const double other_way = c.lon > 0 ? c.lon - 360 : c.lon + 360;
        const Conversion expected = drive(c.kind, 0, 60 * kSec, other_way * kSec, 0, utm, named);
        ASSERT_EQ(expected.status, 0);
        EXPECT_NEAR(chosen.xo, expected.xo, 1e-4);
        EXPECT_NEAR(chosen.yo, expected.yo, 1e-4);
        const Conversion back = drive(utm, zone, chosen.xo, chosen.yo, 0, c.kind, back_zone);
        ASSERT_EQ(back.status, 0);
        EXPECT_NEAR(back.xo, 60 * kSec, 1e-5);
        EXPECT_NEAR(back.yo, other_way * kSec, 1e-5);
    }
}

// X, Y, Z of latitude, longitude (degrees) and ellipsoidal height on GRS80.
void grs80_cartesian(double lat, double lon, double h, double &X, double &Y, double &Z) {
    const double a = 6378137.0, f = 0.003352810681, e2 = (2 - f) * f;
    const double s = std::sin(lat * kDeg), n = a / std::sqrt(1 - e2 * s * s);
    X = (n + h) * std::cos(lat * kDeg) * std::cos(lon * kDeg);
    Y = (n + h) * std::cos(lat * kDeg) * std::sin(lon * kDeg);
    Z = (n * (1 - e2) + h) * s;
}

TEST(Geocentric, WithoutGeoidModelTheHeightIsKeptAndReported) {
    forget_geoid_model();
    int16_t none = 0;
    Conversion c = drive(6, 0, 60 * kSec, 10 * kSec, 100, 8, none);
    EXPECT_EQ(c.status, 273);
    EXPECT_NEAR(c.xo, 3148582.6248, 1e-3);
    EXPECT_NEAR(c.yo, 555180.0677, 1e-3);
    EXPECT_NEAR(c.ho, 5500563.7364, 1e-3);
    Conversion back = drive(8, 0, c.xo, c.yo, c.ho, 6, none);
    EXPECT_EQ(back.status, 273);
    EXPECT_NEAR(back.xo, 60 * kSec, 1e-6);
    EXPECT_NEAR(back.yo, 10 * kSec, 1e-6);
    EXPECT_NEAR(back.ho, 100, 1e-3);

    // On the equator: the latitude 0 must not be taken for the other direction.
    Conversion eq = drive(6, 0, 0.0, 10 * kSec, 50, 8, none);
    double X, Y, Z;
    grs80_cartesian(0, 10, 50, X, Y, Z);
    EXPECT_EQ(eq.status, 273);
    EXPECT_NEAR(eq.xo, X, 1e-6);
    EXPECT_NEAR(eq.yo, Y, 1e-6);
    EXPECT_NEAR(eq.ho, 0.0, 1e-6);
}

TEST(Geocentric, AFailedConversionIsNotReportedAsCompleted) {
    // From geocentric to ED50 outside the municipal area: the area test ends
    // the conversion, and the missing geoid model does not hide that.
    forget_geoid_model();
    double X, Y, Z;
    grs80_cartesian(60, 10, 100, X, Y, Z);
    int16_t zone = 32;
    EXPECT_EQ(drive(8, 0, X, Y, Z, 3, zone).status, 90);
}

TEST(Geocentric, GeoidHeightIsAddedAndRemoved) {
    const std::string model = std::string(KFORM_TEST_DIR) + "/fixtures/geoid/geo_le.bin";
    const int16_t len = static_cast<int16_t>(model.size());
    int16_t st = -1;
    InitVanta(model.c_str(), &len, &st);
    ASSERT_EQ(st, 0);

    // The fixture's geoid height is 30 + 2 (lat - 60) + 4 (lon - 5) metres.
    const double lat = 60.5, lon = 6.0, h = 100, n = 30 + 2 * 0.5 + 4 * 1.0;
    double X, Y, Z;
    grs80_cartesian(lat, lon, h + n, X, Y, Z);
    int16_t none = 0;
    Conversion c = drive(6, 0, lat * kSec, lon * kSec, h, 8, none);
    ASSERT_EQ(c.status, 0);
    EXPECT_NEAR(c.xo, X, 1e-3);
    EXPECT_NEAR(c.yo, Y, 1e-3);
    EXPECT_NEAR(c.ho, Z, 1e-3);

    // Back, and on into EUREF89 UTM with the inverse form of the zone rule.
    Conversion back = drive(8, 0, c.xo, c.yo, c.ho, 6, none);
    ASSERT_EQ(back.status, 0);
    EXPECT_NEAR(back.xo, lat * kSec, 1e-5);
    EXPECT_NEAR(back.yo, lon * kSec, 1e-5);
    EXPECT_NEAR(back.ho, h, 1e-3);
    int16_t zone = 0;
    Conversion utm = drive(8, 0, c.xo, c.yo, c.ho, 7, zone);
    ASSERT_EQ(utm.status, 0);
    EXPECT_EQ(zone, 32);
    EXPECT_NEAR(utm.ho, h, 1e-3);

    // Outside the model: the conversion completes with a geoid height of 0.
    Conversion outside = drive(6, 0, 58 * kSec, 7 * kSec, h, 8, none);
    grs80_cartesian(58, 7, h, X, Y, Z);
    EXPECT_EQ(outside.status, 271);
    EXPECT_NEAR(outside.ho, Z, 1e-3);
    forget_geoid_model();
}

TEST(Geocentric, NoDataNodesGiveAGeoidHeightOfZero) {
    // Around 0.5 N 0.5 E every node of the fixture is a no-data node (9999):
    // both directions complete with N = 0 and report 271.
    const std::string model = std::string(KFORM_TEST_DIR) + "/fixtures/geoid/nodata.bin";
    const int16_t len = static_cast<int16_t>(model.size());
    int16_t st = -1;
    InitVanta(model.c_str(), &len, &st);
    ASSERT_EQ(st, 0);
    double X, Y, Z;
    grs80_cartesian(0.5, 0.5, 40, X, Y, Z);
    int16_t none = 0;
    Conversion c = drive(6, 0, 0.5 * kSec, 0.5 * kSec, 40, 8, none);
    EXPECT_EQ(c.status, 271);
    EXPECT_NEAR(c.xo, X, 1e-3);
    EXPECT_NEAR(c.yo, Y, 1e-3);
    EXPECT_NEAR(c.ho, Z, 1e-3);
    Conversion back = drive(8, 0, X, Y, Z, 6, none);
    EXPECT_EQ(back.status, 271);
    EXPECT_NEAR(back.ho, 40, 1e-3);
    forget_geoid_model();
}

}  // namespace

namespace {

TEST(ZoneWalk, AWalkThatFindsNoZoneIsAFailureNotAResult) {
    // Validation keeps such positions away from the exports; the chain still
    // must not turn the NaN of a failed zone walk into status 0.
    kform::ReportingStorage spare;
    const kform::Reporting rep = spare.refs();
    for (int kind : {3, 7}) {
        int32_t zone = 0, status = -1, secondary = 0;
        double xo = 0, yo = 0, ho = 0;
        kform::forward_chain(kind, kind, 32, zone, NAN, 500000.0, 0.0, xo, yo, ho, status,
                             secondary, rep);
        EXPECT_EQ(status, 34) << "kind " << kind;
    }
}

}  // namespace
