// The four conversion exports as a host sees them through dlopen: main paths
// against independent reference values, every status the exports report,
// what a failed call leaves in its outputs, the automatic zone and axis
// choices, the local systems, the reporting arguments, and which area each
// build converts in.
//
// Reference coordinates are from an independent transverse Mercator and
// geocentric implementation (PROJ 9.1, pure projections without datum
// shifts); values marked "about" are worked examples of the zone changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../common/reported.h"
#include "library_loader.h"

namespace {

constexpr double kSec = 3600.0;
constexpr double kUnset = -12345.0;  // what the outputs hold before a call
constexpr int kAnyZone = -99;

const KformLibrary &fjellstad() {
    static KformLibrary lib("fjellstad");
    return lib;
}

struct Api {
    kform_SosiTrans_fn sosi;
    kform_SosiTrans2_fn sosi2;
    kform_GeoTrans_fn geo;
    kform_GeoTrans2_fn geo2;
    kform_InitVanta_fn init_vanta;
};

Api api(const KformLibrary &lib) {
    return Api{lib.get<kform_SosiTrans_fn>("_SosiTrans"), lib.get<kform_SosiTrans2_fn>("_SosiTrans2"),
               lib.get<kform_GeoTrans_fn>("_GeoTrans"), lib.get<kform_GeoTrans2_fn>("_GeoTrans2"),
               lib.get<kform_InitVanta_fn>("_InitVanta")};
}

// Names a geoid model file that does not exist: every lookup then fails.
void without_geoid(const Api &f) {
    const char name[] = "no-such-model.bin";
    const int16_t len = sizeof name - 1;
    int16_t st = 0;
    f.init_vanta(name, &len, &st);
}

struct Result {
    double x = kUnset, y = kUnset, h = kUnset;
    int16_t status = -7;
    int32_t returned = -7;
    int16_t zone = 0;
};

Result sosi(const Api &f, int16_t from, double x, double y, double h, int16_t to) {
    Result r;
    r.returned = f.sosi(&from, &x, &y, &h, &to, &r.x, &r.y, &r.h, &r.status);
    return r;
}

Result geo(const Api &f, int16_t sk, int16_t sz, double x, double y, double h, int16_t tk,
           int16_t tz) {
    Result r;
    r.zone = tz;
    f.geo(&sk, &sz, &x, &y, &h, &tk, &r.zone, &r.x, &r.y, &r.h, &r.status);
    return r;
}

// Value: the outputs are compared with the expected ones. Untouched: none of
// the three is written. Height: the chain started (it sets the height out
// first) but x and y are not written. Any: not examined.
enum class Outputs { Value, Untouched, Height, Any };

// ---- SosiTrans ----------------------------------------------------------------

struct SosiCase {
    const char *what;
    int16_t from, to;
    double x, y, h;
    int16_t status;
    Outputs outputs;
    double ex, ey, eh, tol;
};

class SosiTransTable : public ::testing::TestWithParam<SosiCase> {};

TEST_P(SosiTransTable, Converts) {
    const SosiCase &c = GetParam();
    const Api f = api(fjellstad());
    ASSERT_NE(f.sosi, nullptr);
    without_geoid(f);
    const Result r = sosi(f, c.from, c.x, c.y, c.h, c.to);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.returned, r.status) << c.what;
    if (c.outputs == Outputs::Value) {
        EXPECT_NEAR(r.x, c.ex, c.tol) << c.what;
        EXPECT_NEAR(r.y, c.ey, c.tol) << c.what;
        EXPECT_NEAR(r.h, c.eh, c.tol) << c.what;
    } else if (c.outputs == Outputs::Untouched || c.outputs == Outputs::Height) {
        EXPECT_EQ(r.x, kUnset) << c.what;
        EXPECT_EQ(r.y, kUnset) << c.what;
        EXPECT_EQ(r.h, c.outputs == Outputs::Height ? c.h : kUnset) << c.what;
    }
}

const double kNan = std::nan("");
using O = Outputs;

INSTANTIATE_TEST_SUITE_P(
    Fjellstad, SosiTransTable,
    ::testing::Values(
        SosiCase{"identical unknown codes copy", 99, 99, 1e30, 2, 3, 0, O::Value, 1e30, 2, 3, 0},
        SosiCase{"identical codes copy without validation", 22, 22, -5, 7e9, 1e6, 0, O::Value, -5, 7e9, 1e6, 0},
        SosiCase{"EUREF89 geographic to UTM 32", 84, 22, 58.25 * kSec, 7.7 * kSec, 10, 0, O::Value,
                 6457280.1204, 423697.2426, 10, 1e-3},
        SosiCase{"EUREF89 geographic to UTM 33", 84, 23, 58.25 * kSec, 7.7 * kSec, 10, 0, O::Value,
                 6479776.4056, 72033.5048, 10, 1e-3},
        SosiCase{"EUREF89 UTM 32 to geographic", 22, 84, 6457280.1204, 423697.2426, -3, 0, O::Value,
                 58.25 * kSec, 7.7 * kSec, -3, 2e-5},
        SosiCase{"EUREF89 zone 32 to 31 (about)", 22, 21, 7000000, 300000, 0, 0, O::Value,
                 6995469.19, 603038.96, 0, 0.01},
        SosiCase{"ED50 zone 32 to 33 (about)", 32, 33, 6600000, 780000, 0, 0, O::Value,
                 6590074.76, 439882.40, 0, 0.01},
        SosiCase{"ED50 geographic to UTM 32", 50, 32, 58.25 * kSec, 7.7 * kSec, 0, 0, O::Value,
                 6457427.4315, 423693.4555, 0, 1e-3},
        SosiCase{"ED50 UTM 32 to geographic", 32, 50, 6658313.0545, 276968.7715, 0, 0, O::Value,
                 60 * kSec, 5 * kSec, 0, 2e-5},
        SosiCase{"unknown to local", 99, 53, 1, 2, 3, 35, O::Untouched, 0, 0, 0, 0},
        SosiCase{"local to unknown", 53, 99, 1, 2, 3, 35, O::Untouched, 0, 0, 0, 0},
        SosiCase{"unknown to known", 99, 1, 1, 2, 3, 35, O::Untouched, 0, 0, 0, 0},
        SosiCase{"known to unknown", 1, 99, 1, 2, 3, 35, O::Untouched, 0, 0, 0, 0},
        SosiCase{"code 0 to geographic", 0, 84, 1, 2, 3, 35, O::Untouched, 0, 0, 0, 0},
        SosiCase{"latitude beyond the limits towards the local system", 84, 53, 1.6 * 206264.806247,
                 0, 0, 19, O::Untouched, 0, 0, 0, 0},
        SosiCase{"NaN easting", 22, 84, 6500000, kNan, 0, 19, O::Any, 0, 0, 0, 0},
        SosiCase{"NaN latitude", 84, 22, kNan, 0, 0, 19, O::Untouched, 0, 0, 0, 0},
        SosiCase{"easting beyond the band", 22, 23, 6500000, 500000 + 2400000, 0, 19, O::Untouched, 0, 0, 0, 0},
        SosiCase{"local 53 to axis 1 is not validated", 53, 1, 5e7, -5e7, 4, 0, O::Any, 0, 0, 0, 0},
        SosiCase{"ED50 UTM to EUREF89 UTM outside the area", 32, 22, 6650000, 500000, 4, 90,
                 O::Height, 0, 0, 0, 0},
        SosiCase{"NGO1948 axis to EUREF89 UTM outside the area", 1, 22, 300000, 0, 0, 19,
                 O::Any, 0, 0, 0, 0},
        SosiCase{"EUREF89 geographic to ED50 UTM outside the area", 84, 32, 60 * kSec, 9 * kSec, 4,
                 90, O::Height, 0, 0, 0, 0},
        SosiCase{"ED50 geographic to EUREF89 outside the area", 50, 84, 60 * kSec, 9 * kSec, 0, 90,
                 O::Any, 0, 0, 0, 0},
        SosiCase{"NGO1948 geographic outside its limits", 9, 84, 40 * kSec, 0, 0, 19, O::Any, 0, 0, 0, 0},
        SosiCase{"axis 1 height above 25000", 1, 22, 28930, 96767, 25001, 19, O::Untouched, 0, 0, 0, 0},
        SosiCase{"an axis change validates the source", 1, 2, 900000, 0, 0, 19, O::Untouched, 0, 0, 0, 0}));

TEST(SosiTransLocal, MeetsTheNationalSystemsOnAxis1) {
    const Api f = api(fjellstad());
    // Local 53 among the table points of the local system (about 62.5 N,
    // outside the Fjellstad area, so the codes on the far side are NGO1948).
    const double x = 500000, y = 100000, h = 12;

    // 53 to 54 is the plain change from axis 1 to axis 2.
    const Result r5354 = sosi(f, 53, x, y, h, 54), r12 = sosi(f, 1, x, y, h, 2);
    ASSERT_EQ(r5354.status, 0);
    EXPECT_EQ(r5354.x, r12.x);
    EXPECT_EQ(r5354.y, r12.y);
    EXPECT_EQ(r5354.h, h);

    // 53 to 1 is the Helmert step alone; onwards it continues from axis 1.
    const Result on1 = sosi(f, 53, x, y, h, 1);
    ASSERT_EQ(on1.status, 0);
    EXPECT_EQ(on1.h, h);
    EXPECT_GT(std::hypot(on1.x - x, on1.y - y), 0.1);  // the systems differ by metres
    EXPECT_LT(std::hypot(on1.x - x, on1.y - y), 10.0);
    const Result via = sosi(f, 1, on1.x, on1.y, h, 9), direct = sosi(f, 53, x, y, h, 9);
    ASSERT_EQ(direct.status, 0);
    EXPECT_EQ(direct.x, via.x);
    EXPECT_EQ(direct.y, via.y);

    // 54 reaches axis 1 through axis 2; to an unknown code it stops with 35
    // and leaves the axis 1 position in the outputs.
    const Result r54 = sosi(f, 54, r12.x, r12.y, h, 1);
    ASSERT_EQ(r54.status, 0);
    EXPECT_NEAR(r54.x, on1.x, 2e-3);
    EXPECT_NEAR(r54.y, on1.y, 2e-3);
    const Result lost = sosi(f, 54, r12.x, r12.y, h, 99);
    EXPECT_EQ(lost.status, 35);
    EXPECT_EQ(lost.returned, 35);
    EXPECT_EQ(lost.x, r54.x);
    EXPECT_EQ(lost.y, r54.y);

    // Towards the local systems: through axis 1 and the reverse Helmert step.
    const Result back53 = sosi(f, 9, direct.x, direct.y, h, 53);
    ASSERT_EQ(back53.status, 0);
    EXPECT_NEAR(back53.x, x, 2e-3);
    EXPECT_NEAR(back53.y, y, 2e-3);
    const Result back54 = sosi(f, 9, direct.x, direct.y, h, 54);
    ASSERT_EQ(back54.status, 0);
    EXPECT_NEAR(back54.x, r12.x, 2e-3);
    EXPECT_NEAR(back54.y, r12.y, 2e-3);

    // Through the municipal formula the local system exists only inside the area.
    EXPECT_EQ(sosi(f, 53, x, y, h, 22).status, 19);
}

TEST(SosiTransHost, NullPointersAreRefused) {
    const Api f = api(fjellstad());
    int16_t from = 84, to = 22, st = -1;
    double x = 58.25 * kSec, y = 7.7 * kSec, h = 0, xo = kUnset, yo = kUnset;
    EXPECT_EQ(f.sosi(&from, &x, &y, &h, &to, &xo, &yo, nullptr, &st), 35);
    EXPECT_EQ(st, 35);
    EXPECT_EQ(xo, kUnset);
    EXPECT_EQ(f.sosi(&from, &x, &y, &h, &to, &xo, &yo, &h, nullptr), 35);
}

// ---- SosiTrans2: the reporting arguments ---------------------------------------

struct ReportCase {
    const char *what;
    int16_t from, to;
    double x, y;
    int16_t status;
    bool reported;  // the prediction ran and reported its points
};

class SosiTrans2Reporting : public ::testing::TestWithParam<ReportCase> {};

TEST_P(SosiTrans2Reporting, ReportsOnlyWhenThePredictionRuns) {
    const ReportCase &c = GetParam();
    const Api f = api(fjellstad());
    ASSERT_NE(f.sosi2, nullptr);
    const kform_test::Reported r = kform_test::sosi2(f.sosi2, c.from, c.x, c.y, 5, c.to);
    const kform_test::Reported untouched;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.ret, r.status);
    // The reserved arguments are neither read nor written.
    EXPECT_EQ(r.r1, untouched.r1);
    EXPECT_EQ(r.r2, untouched.r2);
    EXPECT_EQ(std::string(r.r3, 8), std::string(untouched.r3, 8));
    if (c.reported) {
        EXPECT_EQ(r.flag, 0) << c.what;
        EXPECT_EQ(r.count, 20) << c.what;
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(r.id(i).find('#'), std::string::npos) << c.what << " id " << i;
        // The same conversion without reporting gives the same numbers.
        const Result plain = sosi(f, c.from, c.x, c.y, 5, c.to);
        EXPECT_EQ(plain.x, r.x);
        EXPECT_EQ(plain.y, r.y);
    } else {
        EXPECT_EQ(r.flag, untouched.flag) << c.what;
        EXPECT_EQ(r.count, untouched.count) << c.what;
        EXPECT_EQ(std::string(&r.ids[0][0], 160), std::string(160, '#')) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fjellstad, SosiTrans2Reporting,
    ::testing::Values(
        ReportCase{"between two ED50 systems", 31, 32, 6470000, 800000, 0, false},
        ReportCase{"within EUREF89", 84, 22, 58.25 * kSec, 7.7 * kSec, 0, false},
        ReportCase{"EUREF89 to ED50 inside the area", 84, 32, 58.25 * kSec, 7.7 * kSec, 0, true},
        ReportCase{"NGO1948 axis to EUREF89 inside the area", 1, 22, 28930, 96767, 0, true},
        ReportCase{"EUREF89 to NGO1948 outside the area", 84, 1, 60 * kSec, 6 * kSec, 19, false},
        ReportCase{"EUREF89 to ED50 outside the area", 84, 32, 60 * kSec, 9 * kSec, 90, false}));

TEST(SosiTrans2Host, MissingReportingStorageIsSkipped) {
    const Api f = api(fjellstad());
    int16_t from = 84, to = 32, st = -7;
    double x = 58.25 * kSec, y = 7.7 * kSec, h = 0, xo = 0, yo = 0, ho = 0;
    int32_t count = 0;
    EXPECT_EQ(f.sosi2(&from, &x, &y, &h, &to, &xo, &yo, &ho, &st, nullptr, nullptr, nullptr,
                      nullptr, &count, nullptr),
              0);
    EXPECT_EQ(count, 20);
}

// ---- GeoTrans -------------------------------------------------------------------

struct GeoCase {
    const char *what;
    int16_t sk, sz;
    double x, y, h;
    int16_t tk, tz;
    int16_t status;
    int16_t zone_after;  // the target zone afterwards, or kAnyZone
    Outputs outputs;
    double ex, ey, eh, tol;
};

class GeoTransTable : public ::testing::TestWithParam<GeoCase> {};

TEST_P(GeoTransTable, Converts) {
    const GeoCase &c = GetParam();
    const Api f = api(fjellstad());
    ASSERT_NE(f.geo, nullptr);
    without_geoid(f);
    const Result r = geo(f, c.sk, c.sz, c.x, c.y, c.h, c.tk, c.tz);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.zone_after != kAnyZone) {
        EXPECT_EQ(r.zone, c.zone_after) << c.what;
    }
    if (c.outputs == Outputs::Value) {
        EXPECT_NEAR(r.x, c.ex, c.tol) << c.what;
        EXPECT_NEAR(r.y, c.ey, c.tol) << c.what;
        EXPECT_NEAR(r.h, c.eh, c.tol) << c.what;
    } else if (c.outputs == Outputs::Untouched) {
        EXPECT_EQ(r.x, kUnset) << c.what;
        EXPECT_EQ(r.y, kUnset) << c.what;
        EXPECT_EQ(r.h, kUnset) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fjellstad, GeoTransTable,
    ::testing::Values(
        GeoCase{"local system zone 3", 10, 3, 0, 0, 0, 4, 1, 34, 1, O::Untouched, 0, 0, 0, 0},
        GeoCase{"local target zone 3", 10, 1, 0, 0, 0, 10, 3, 34, 3, O::Untouched, 0, 0, 0, 0},
        GeoCase{"local target zone -2", 6, 0, 0, 0, 0, 10, -2, 34, -2, O::Untouched, 0, 0, 0, 0},
        GeoCase{"target kind 9", 6, 0, 0, 0, 0, 9, 0, 35, 0, O::Untouched, 0, 0, 0, 0},
        GeoCase{"source kind 1", 1, 0, 0, 0, 0, 6, 0, 35, 0, O::Untouched, 0, 0, 0, 0},
        GeoCase{"local source, target kind 11", 10, 1, 0, 0, 0, 11, 0, 35, 0, O::Untouched, 0, 0, 0, 0},
        GeoCase{"same kind and zone copy", 10, 0, 1, 2, 3, 10, 0, 0, 0, O::Value, 1, 2, 3, 0},
        GeoCase{"EUREF89 UTM zone 0 is chosen: 33", 6, 0, 58.25 * kSec, 13 * kSec, 1, 7, 0, 0, 33,
                O::Value, 6458286.3880, 382617.2816, 1, 1e-3},
        GeoCase{"zone change with zone 0 from 32", 7, 32, 6463515.0136, 734701.5680, 1, 7, 0, 0, 33,
                O::Value, 6458286.3880, 382617.2816, 1, 3e-3},
        GeoCase{"zone change 32 to 33 on GRS80", 7, 32, 6463515.0136, 734701.5680, 1, 7, 33, 0, 33,
                O::Value, 6458286.3880, 382617.2816, 1, 3e-3},
        GeoCase{"west of Greenwich, forward rule", 6, 0, 60 * kSec, -3 * kSec, 0, 7, 0, 0, 30,
                O::Value, 6651411.1902, 500000, 0, 1e-3},
        GeoCase{"west of Greenwich from geocentric, inverse rule", 8, 0, 3192723.0662, -167323.5258,
                5500477.1338, 7, 0, 273, 31, O::Value, 6666593.5720, 165640.3321, 0, 1e-3},
        GeoCase{"Svalbard 10 E", 6, 0, 78 * kSec, 10 * kSec, 0, 7, 0, 0, 33, O::Any, 0, 0, 0, 0},
        GeoCase{"Svalbard 25 E", 6, 0, 78 * kSec, 25 * kSec, 0, 7, 0, 0, 35, O::Any, 0, 0, 0, 0},
        GeoCase{"ED50 widened zone 32", 2, 0, 60 * kSec, 5 * kSec, 0, 3, 0, 0, 32, O::Value,
                6658313.0545, 276968.7715, 0, 1e-3},
        GeoCase{"ED50 north of 64", 2, 0, 65 * kSec, 5 * kSec, 0, 3, 0, 0, 31, O::Any, 0, 0, 0, 0},
        GeoCase{"ED50 Svalbard keeps zone 32", 2, 0, 78 * kSec, 10 * kSec, 0, 3, 0, 0, 32, O::Any, 0, 0, 0, 0},
        GeoCase{"NGO1948 axis to EUREF89 UTM zone 0", 4, 1, 28930, 96767, 0, 7, 0, 0, 32, O::Any, 0, 0, 0, 0},
        GeoCase{"EUREF89 to NGO1948 axis 0", 6, 0, 58.25 * kSec, 7.7 * kSec, 0, 4, 0, 0, 2, O::Any, 0, 0, 0, 0},
        GeoCase{"EUREF89 UTM zone outside the earth", 6, 0, 58.25 * kSec, 7.7 * kSec, 0, 7, 61, 34, 61,
                O::Untouched, 0, 0, 0, 0},
        GeoCase{"NGO1948 target axis 9", 4, 1, 28930, 96767, 0, 4, 9, 34, 9, O::Untouched, 0, 0, 0, 0},
        GeoCase{"NGO1948 local axis choice 4 W of Oslo", 5, 0, 59 * kSec, -4 * kSec, 0, 10, 0, 0, 1,
                O::Any, 0, 0, 0, 0},
        GeoCase{"the other axis 4 W of Oslo", 5, 0, 59 * kSec, -4 * kSec, 0, 10, -1, 0, 2, O::Any, 0, 0, 0, 0},
        GeoCase{"local axis choice 3 W of Oslo", 5, 0, 59 * kSec, -3 * kSec, 0, 10, 0, 0, 2, O::Any, 0, 0, 0, 0},
        GeoCase{"the other axis 3 W of Oslo", 5, 0, 59 * kSec, -3 * kSec, 0, 10, -1, 0, 1, O::Any, 0, 0, 0, 0}));

TEST(GeoTransLocal, AgreesWithTheSosiCodes) {
    const Api f = api(fjellstad());
    const double x = 500000, y = 100000, h = 12;
    // Kind 10 zone 1 to zone 2 is axis 1 to axis 2; kind 10 zone 1 to axis 1
    // is SosiTrans 53 to 1, height kept.
    const Result l12 = geo(f, 10, 1, x, y, h, 10, 2), a12 = geo(f, 4, 1, x, y, h, 4, 2);
    ASSERT_EQ(l12.status, 0);
    EXPECT_EQ(l12.x, a12.x);
    EXPECT_EQ(l12.y, a12.y);
    const Result g = geo(f, 10, 1, x, y, h, 4, 1), s = sosi(f, 53, x, y, h, 1);
    ASSERT_EQ(g.status, 0);
    EXPECT_EQ(g.x, s.x);
    EXPECT_EQ(g.y, s.y);
    EXPECT_EQ(g.h, h);
    // Local 54 into NGO1948 geographic as SosiTrans does it, and back with a
    // chosen axis.
    const Result g54 = geo(f, 10, 2, a12.x, a12.y, h, 5, 0), s54 = sosi(f, 54, a12.x, a12.y, h, 9);
    ASSERT_EQ(g54.status, 0);
    EXPECT_EQ(g54.x, s54.x);
    EXPECT_EQ(g54.y, s54.y);
    EXPECT_LT(g54.y, -2.5 * kSec);  // about 2.8 degrees west of Oslo: axis 2
    const Result back = geo(f, 5, 0, g54.x, g54.y, h, 10, 0);
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.zone, 2);
    EXPECT_NEAR(back.x, a12.x, 2e-3);
    EXPECT_NEAR(back.y, a12.y, 2e-3);

    // A chosen local axis gives the same result as naming it.
    const Result chosen = geo(f, 5, 0, 59 * kSec, -4 * kSec, 0, 10, 0);
    const Result named = geo(f, 5, 0, 59 * kSec, -4 * kSec, 0, 10, 1);
    ASSERT_EQ(chosen.status, 0);
    EXPECT_EQ(chosen.x, named.x);
    EXPECT_EQ(chosen.y, named.y);
    const Result other = geo(f, 5, 0, 59 * kSec, -4 * kSec, 0, 10, -1);
    const Result named54 = geo(f, 5, 0, 59 * kSec, -4 * kSec, 0, 10, 2);
    ASSERT_EQ(other.status, 0);
    EXPECT_EQ(other.zone, 2);
    EXPECT_EQ(other.x, named54.x);
    EXPECT_EQ(other.y, named54.y);
}

// From EUREF89 geocentric to the local system the export runs the driver two
// or three times. A geoid height missing in an early step (no model: 273; a
// model that does not cover the position: 271) leaves a completed step: the
// later steps run and the export ends with the local coordinates, the chosen
// axis written back and the warning as its status.
TEST(GeoTransLocal, GeocentricSourceCompletesWithoutAGeoidHeight) {
    const Api f = api(fjellstad());
    const double lat = 58.25 * kSec, lon = 7.7 * kSec, h = 100;
    const struct {
        const char *model;
        int16_t status;
    } models[] = {
        {nullptr, 273},
        {"/fixtures/geoid/geo_le.bin", 271},
        {"/../data/egm96_norge.bin", 0},
    };
    for (const auto &m : models) {
        SCOPED_TRACE(m.model ? m.model : "no model");
        if (m.model) {
            const std::string name = std::string(KFORM_TEST_DIR) + m.model;
            const int16_t len = static_cast<int16_t>(name.size());
            int16_t st = -1;
            f.init_vanta(name.c_str(), &len, &st);
            ASSERT_EQ(st, 0);
        } else {
            without_geoid(f);
        }
        const Result xyz = geo(f, 6, 0, lat, lon, h, 8, 0);
        ASSERT_EQ(xyz.status, m.status);
        // 7.7 E lies on NGO1948 axis 2: zone 0 chooses 2, zone -1 gives 1.
        for (int16_t zone : {1, 2, 0, -1}) {
            SCOPED_TRACE(zone);
            const Result direct = geo(f, 6, 0, lat, lon, h, 10, zone);
            ASSERT_EQ(direct.status, 0);
            const Result r = geo(f, 8, 0, xyz.x, xyz.y, xyz.h, 10, zone);
            EXPECT_EQ(r.status, m.status);
            EXPECT_EQ(r.zone, zone > 0 ? zone : zone == 0 ? 2 : 1);
            EXPECT_NEAR(r.x, direct.x, 1e-4);
            EXPECT_NEAR(r.y, direct.y, 1e-4);
            EXPECT_NEAR(r.h, h, 1e-3);
        }
    }
    without_geoid(f);
}

TEST(GeoTransChosenZone, ConvertsAsTheNamedZone) {
    // Through the municipal formula a chosen zone or axis gives the same
    // position as naming it: the UTM zone is chosen after the formula has
    // reached EUREF89 geographic, the axis by the municipal inverse chain.
    const Api f = api(fjellstad());
    const struct {
        int16_t sk, sz;
        double x, y;
        int16_t tk, named;
    } cases[] = {
        {4, 1, 28930, 96767, 7, 32},
        {6, 0, 58.25 * kSec, 7.7 * kSec, 4, 2},
        {6, 0, 58.25 * kSec, 7.7 * kSec, 3, 32},
    };
    for (const auto &c : cases) {
        const Result chosen = geo(f, c.sk, c.sz, c.x, c.y, 3, c.tk, 0);
        const Result named = geo(f, c.sk, c.sz, c.x, c.y, 3, c.tk, c.named);
        ASSERT_EQ(chosen.status, 0) << c.tk;
        ASSERT_EQ(named.status, 0) << c.tk;
        EXPECT_EQ(chosen.zone, c.named) << c.tk;
        EXPECT_EQ(chosen.x, named.x) << c.tk;
        EXPECT_EQ(chosen.y, named.y) << c.tk;
        EXPECT_EQ(chosen.h, 3) << c.tk;
    }
}

TEST(SosiTransArea, Ed50ToEurefIsAreaTestedNgo1948ByThePrediction) {
    // One point north of the Fjellstad area: between ED50 and EUREF89 the
    // area test refuses it (90); from NGO1948, reached without the municipal
    // formula, the prediction refuses it (19).
    const Api f = api(fjellstad());
    const Result ed50 = sosi(f, 32, 6650000, 500000, 0, 22);
    EXPECT_EQ(ed50.status, 90);
    const Result ngo = sosi(f, 32, 6650000, 500000, 0, 3);
    ASSERT_EQ(ngo.status, 0);
    EXPECT_EQ(sosi(f, 3, ngo.x, ngo.y, 0, 22).status, 19);
}

TEST(GeoTrans2Host, ReportsTheCommonPoints) {
    const Api f = api(fjellstad());
    ASSERT_NE(f.geo2, nullptr);
    const kform_test::Reported r = kform_test::geo2(f.geo2, 4, 1, 28930, 96767, 0, 6, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.flag, 0);
    EXPECT_EQ(r.count, 20);
    EXPECT_EQ(std::string(&r.ids[0][0], 160).find('#'), std::string::npos);
    const Result plain = geo(f, 4, 1, 28930, 96767, 0, 6, 0);
    EXPECT_EQ(plain.x, r.x);
    EXPECT_EQ(plain.y, r.y);
}

// ---- Every build converts inside its own area only -----------------------------

class ConversionsEachBuild : public ::testing::TestWithParam<const char *> {};

TEST_P(ConversionsEachBuild, EurefToEd50OnlyInsideItsArea) {
    KformLibrary lib(GetParam());
    ASSERT_NE(lib.handle, nullptr);
    const Api f = api(lib);
    const bool fjell = std::string(GetParam()) == "fjellstad";
    const Result in_fjellstad = sosi(f, 84, 58.25 * kSec, 7.7 * kSec, 0, 32);
    const Result in_skjarholm = sosi(f, 84, 58.0 * kSec, 8.05 * kSec, 0, 32);
    EXPECT_EQ(in_fjellstad.status, fjell ? 0 : 90);
    EXPECT_EQ(in_skjarholm.status, fjell ? 90 : 0);
    // Within EUREF89 every build converts everywhere.
    EXPECT_EQ(sosi(f, 84, 60 * kSec, 9 * kSec, 0, 22).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, ConversionsEachBuild, ::testing::ValuesIn(kBuilds));

}  // namespace
