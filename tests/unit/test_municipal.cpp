// The municipal chains between ED50, NGO1948 and EUREF89 and the NGO1948
// axis chooser: where each chain changes zone or axis, the area limit of the
// prediction at their centre, kinds and axes they refuse, and the closure of
// the full chain from NGO1948 axes to EUREF89 and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "municipal.h"
#include "traw.h"
#include "vntsub/kernel.h"

namespace {

// Dividing a meridian offset in kMeridian by this turns it into radians: axis 5's 37 units (370
// minutes) give 37 / 343.77 ≈ 0.1076 rad, about 6.17 degrees east of the Oslo meridian.
constexpr double kUnits = 343.774677078;  // 10-minute units per radian
// Subtracting this from a longitude in radians gives the longitude from the Oslo meridian, which
// is what grid_series is fed after the axis meridian is also taken off.
constexpr double kOslo = 0.18715020125;   // Oslo meridian, inverse chain
// Indexed directly by axis number 1..8 in 10-minute units from the Oslo meridian; entry 0 only
// pads the table so that kMeridian[axis] needs no offset.
constexpr double kMeridian[9] = {0, -28, -14, 0, 15, 37, 61, 85, 110};

// Every field the chain may report into starts at a sentinel (-7, zeros), so a test can tell
// written fields from untouched ones; the status-19 test relies on count and flag still being -7.
struct Reporting {
    int32_t flag = -7;
    double r1 = 0, r2 = 0;
    char r3[8] = {};
    int32_t count = -7;
    char ids[20][8] = {};
};

// target_kind and target_zone go in as requests and may come back rewritten (a chosen axis, or
// kind 6 for a request of kind 7); xo and yo start at -1 so an unwritten output shows.
struct Result {
    int32_t target_kind, target_zone;
    double xo = -1.0, yo = -1.0;
    int32_t status = 0;
    Reporting rep;
};

// Copies the requested kind and zone into the result first, because the chain takes them by
// reference and overwrites them; status starts at 0 here.
Result forward(int32_t source_kind, int32_t target_kind, int32_t source_zone,
               int32_t target_zone, double x, double y) {
    Result r;
    r.target_kind = target_kind;
    r.target_zone = target_zone;
    kform::municipal_forward(source_kind, r.target_kind, source_zone, r.target_zone, x, y, r.xo,
                             r.yo, r.status, r.rep.flag, r.rep.r1, r.rep.r2, r.rep.r3,
                             r.rep.count, &r.rep.ids[0][0]);
    return r;
}

Result inverse(int32_t source_kind, int32_t target_kind, int32_t source_zone,
               int32_t target_zone, double x, double y) {
    Result r;
    r.target_kind = target_kind;
    r.target_zone = target_zone;
    // Unlike forward, status starts at -1, so a 0 afterwards can only come from the chain itself.
    r.status = -1;
    kform::municipal_inverse(source_kind, r.target_kind, source_zone, r.target_zone, x, y, r.xo,
                             r.yo, r.status, r.rep.flag, r.rep.r1, r.rep.r2, r.rep.r3,
                             r.rep.count, &r.rep.ids[0][0]);
    return r;
}

// Exact equality on purpose: the chain and the step-by-step route are expected to run the same
// arithmetic, so even the last bit must match; target_kind is checked separately where it matters.
void expect_same(const Result &a, const Result &b, const char *what) {
    EXPECT_EQ(a.status, b.status) << what;
    EXPECT_EQ(a.xo, b.xo) << what;
    EXPECT_EQ(a.yo, b.yo) << what;
    EXPECT_EQ(a.target_zone, b.target_zone) << what;
}

class MunicipalChain : public ::testing::Test {
protected:
    // Sets the working-set mode before every test in this fixture, so each starts from the same
    // mode whatever an earlier test left.
    void SetUp() override { kform::set_working_set_mode(kform::kRebuildFromDataSet); }
};

// ---- Forward chain -----------------------------------------------------------

TEST_F(MunicipalChain, ForwardFromEd50GeographicProjectsIntoTheZoneItChooses) {
    struct Case {
        const char *what;
        double b, l;
        int32_t zone;  // the ED50 UTM zone the chain must use
    } cases[] = {
        {"17.2 degrees east in the north: zone 33", 1.2, 0.30, 33},
        {"same longitude south of 1.107 rad: zone 32", 1.0, 0.30, 32},
        {"far west, limited to zone 32", 1.2, 0.02, 32},
        {"far east, limited to zone 35", 1.2, 0.60, 35},
    };
    for (const Case &c : cases) {
        double n = 0, e = 0;
        int32_t st = 0;
        // The expected route projects by hand: zone z has central meridian (z - 31) * 6 + 3
        // degrees, so zone 33 uses 15 degrees = 0.2618 rad, and l = 0.30 gives a difference of
        // 0.0382 rad.
        kform::grid_series(2, 1, c.b, c.l - ((c.zone - 31) * 6 + 3) / 57.2957795131, n, e, st);
        ASSERT_EQ(st, 0) << c.what;
        // Target zone 0 leaves the axis to the chain, in both calls, so the only difference is the
        // entry point.
        const Result via_zone = forward(3, 5, c.zone, 0, n, e);
        const Result r = forward(2, 5, 0, 0, c.b, c.l);
        ASSERT_EQ(r.status, 0) << c.what;
        expect_same(r, via_zone, c.what);
        // The requested target kind 5 must come back unchanged.
        EXPECT_EQ(r.target_kind, 5) << c.what;
    }
}

TEST_F(MunicipalChain, ForwardFromEd50UtmMovesToTheZoneOfTheNationalFormula) {
    struct Case {
        const char *what;
        int32_t zone;
        double n, e;
        int32_t to;
    } cases[] = {
        {"zone 33 east of 702500 in the north", 33, 7100000, 710000, 34},
        {"zone 33 south of 7032000", 33, 7000000, 710000, 32},
        {"zone 33 west of 297500", 33, 7300000, 290000, 32},
        {"zone 34 east of 630000", 34, 7600000, 640000, 35},
        {"zone 34 west of 370000", 34, 7600000, 360000, 33},
        {"zone 35 west of 312000", 35, 7800000, 300000, 34},
    };
    for (const Case &c : cases) {
        double n = 0, e = 0;
        int32_t st = 0;
        // Moves the point by hand into the zone the national formula is expected to use, giving
        // the reference for the direct call below.
        kform::zone_change(c.zone, c.to, c.n, c.e, n, e, st);
        ASSERT_EQ(st, 0) << c.what;
        // Both targets must agree, since each is reached through the same zone change.
        for (int32_t target_kind : {4, 5}) {
            const Result direct = forward(3, target_kind, c.to, 0, n, e);
            const Result r = forward(3, target_kind, c.zone, 0, c.n, c.e);
            ASSERT_EQ(r.status, 0) << c.what;
            expect_same(r, direct, c.what);
        }
    }
}

TEST_F(MunicipalChain, ForwardToNgoAxesHonoursTheRequestedAxis) {
    // An ED50 UTM zone 32 point near Fjellstad; the national formula picks
    // the axis of its region, the chooser the axis of its longitude.
    const double n = 6455000, e = 440000;
    // With target zone 0 the chain picks the axis and writes it back into target_zone.
    const Result chosen = forward(3, 4, 32, 0, n, e);
    ASSERT_EQ(chosen.status, 0);
    ASSERT_GE(chosen.target_zone, 1);
    ASSERT_LE(chosen.target_zone, 8);
    // Asking for another axis re-projects into it.
    const int32_t other = chosen.target_zone == 1 ? 2 : chosen.target_zone - 1;
    const Result moved = forward(3, 4, 32, other, n, e);
    ASSERT_EQ(moved.status, 0);
    EXPECT_EQ(moved.target_zone, other);
    double x = 0, y = 0;
    int32_t st = 0;
    // The reference is the chosen result moved by zone_change; 1 cm is allowed because the chain
    // and this route need not run identical arithmetic.
    kform::zone_change(chosen.target_zone, other, chosen.xo, chosen.yo, x, y, st);
    EXPECT_NEAR(moved.xo, x, 0.01);
    EXPECT_NEAR(moved.yo, y, 0.01);
    // An axis that does not exist asks for the choice as well (9 and 10 still
    // reach the national formula as they are, which then starts from axis 3:
    // the two ways agree to the few millimetres of the national formula).
    for (int32_t bad : {9, 10, -3, 11}) {
        // Every out-of-range request, negative or above 8, must end on the axis chosen with no
        // request.
        const Result r = forward(3, 4, 32, bad, n, e);
        ASSERT_EQ(r.status, 0) << bad;
        EXPECT_EQ(r.target_zone, chosen.target_zone) << bad;
        EXPECT_NEAR(r.xo, chosen.xo, 0.02) << bad;
        EXPECT_NEAR(r.yo, chosen.yo, 0.02) << bad;
    }
}

TEST_F(MunicipalChain, ForwardReachesEurefAndReportsThePointsUsed) {
    // NGO1948 axis 2 in the middle of Fjellstad.
    const Result r = forward(4, 7, 2, 0, 25000, -40000);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.target_kind, 6);
    EXPECT_EQ(r.rep.flag, 0);
    // The report lists at most 20 identifiers, the capacity of ids, or fewer when the working set
    // is smaller.
    EXPECT_EQ(r.rep.count, std::min(20, kform::working_set_count()));
    // EUREF89 lies a few seconds north-west of NGO1948 here.
    const Result ngo = forward(4, 5, 2, 0, 25000, -40000);
    ASSERT_EQ(ngo.status, 0);
    // The difference is in radians; times 57.2957795131 it is degrees: 0.00086 degrees is about
    // 3.1 seconds north and -0.00442 degrees about 15.9 seconds west.
    EXPECT_NEAR((r.xo - ngo.xo) * 57.2957795131, 0.00086, 0.00005);
    EXPECT_NEAR((r.yo - ngo.yo) * 57.2957795131, -0.00442, 0.00005);
}

// ---- Inverse chain -----------------------------------------------------------

TEST_F(MunicipalChain, InverseChoosesTheAxisOfTheLongitude) {
    struct Case {
        const char *what;
        double b, v;  // latitude (rad), longitude in units from the Oslo meridian
        int32_t requested, axis;
    } cases[] = {
        {"v = 12 in the north: axis 4", 1.2, 12, 0, 4},
        {"v = 12 south of 1.1112 rad: axis 3", 1.1, 12, 0, 3},
        {"v = -18: axis 2", 1.0159, -18, 0, 2},
        {"west of every limit: axis 1", 1.0, -40, 0, 1},
        {"requested axis used as given", 1.1, 12, 5, 5},
        {"axis 9 has no meridian: chosen", 1.2, 12, 9, 4},
        {"a UTM zone offered: chosen", 1.2, 12, 33, 4},
    };
    for (const Case &c : cases) {
        // Builds the longitude from the Oslo meridian: v = 12 gives 0.18715 + 12 / 343.77 =
        // 0.18715 + 0.03491 ≈ 0.22206 rad.
        const double l = kOslo + c.v / kUnits;
        const Result r = inverse(5, 4, 0, c.requested, c.b, l);
        ASSERT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.target_zone, c.axis) << c.what;
        double x = 0, y = 0;
        int32_t st = 0;
        // The reference projects straight into the expected axis, taking both the Oslo meridian
        // and the axis meridian off the longitude; the chain must match it exactly.
        kform::grid_series(1, 1, c.b, (l - kOslo) - kMeridian[c.axis] / kUnits, x, y, st);
        EXPECT_EQ(r.xo, x) << c.what;
        EXPECT_EQ(r.yo, y) << c.what;
    }
    // v = 131 lies 21 units east of axis 8's meridian at 110: the chain fails with status 76 and
    // writes 0 into target_zone.
    const Result east = inverse(5, 4, 0, 0, 1.2, kOslo + 131 / kUnits);
    EXPECT_EQ(east.status, 76);
    EXPECT_EQ(east.target_zone, 0);
}

TEST_F(MunicipalChain, InverseIntoEd50UtmStartsFromTheNeighbouringAxis) {
    struct Case {
        const char *what;
        double x, y;
        int32_t from, to;
    } cases[] = {
        {"axis 5, far west: axis 4", 700000, -200000, 5, 4},
        {"axis 5, far west and south: axis 3", 500000, -200000, 5, 3},
        {"axis 4, south of 631270: axis 3", 600000, 20000, 4, 3},
        {"axis 2, far east: axis 3", 300000, 190000, 2, 3},
        {"axis 1, far west: stays on axis 1", 300000, -190000, 1, 1},
    };
    for (const Case &c : cases) {
        double x = c.x, y = c.y;
        int32_t st = 0;
        // For axis 1 nothing moves and st stays at its initial 0, so the assert below still holds.
        if (c.to != c.from) kform::zone_change(c.from, c.to, c.x, c.y, x, y, st);
        ASSERT_EQ(st, 0) << c.what;
        // Both ED50 UTM (3) and ED50 geographic (2) targets must start from the same neighbouring
        // axis.
        for (int32_t target_kind : {3, 2}) {
            const Result direct = inverse(4, target_kind, c.to, 0, x, y);
            const Result r = inverse(4, target_kind, c.from, 0, c.x, c.y);
            ASSERT_EQ(r.status, 0) << c.what;
            expect_same(r, direct, c.what);
            EXPECT_EQ(r.target_kind, target_kind) << c.what;
        }
    }
}

TEST_F(MunicipalChain, InverseToEd50UtmWritesTheZoneItChose) {
    // Axis 2 near Fjellstad: the national formula yields zone 32.
    const Result chosen = inverse(4, 3, 2, 0, 25000, -40000);
    ASSERT_EQ(chosen.status, 0);
    EXPECT_EQ(chosen.target_zone, 32);
    // A requested neighbouring zone is reached by a zone change.
    const Result z31 = inverse(4, 3, 2, 31, 25000, -40000);
    ASSERT_EQ(z31.status, 0);
    EXPECT_EQ(z31.target_zone, 31);
    double n = 0, e = 0;
    int32_t st = 0;
    // A requested zone 31 must equal the zone-32 result moved by zone_change, bit for bit.
    kform::zone_change(32, 31, chosen.xo, chosen.yo, n, e, st);
    EXPECT_EQ(z31.xo, n);
    EXPECT_EQ(z31.yo, e);
    // ED50 geographic: the zone's central meridian is added back.
    const Result geo = inverse(4, 2, 2, 0, 25000, -40000);
    ASSERT_EQ(geo.status, 0);
    double b = 0, dl = 0;
    // Inverse series of ED50 zone 32: latitude and the longitude difference from the zone's
    // meridian.
    kform::grid_series(2, 2, chosen.xo, chosen.yo, b, dl, st);
    EXPECT_EQ(geo.xo, b);
    // Zone 32's central meridian is (32 - 31) * 6 + 3 = 9 degrees, added back in radians.
    EXPECT_EQ(geo.yo, dl + 9 / 57.295779513);
}

// ---- Axis chooser ------------------------------------------------------------

TEST(AxisChooser, KeepsOrChangesTheAxisByLongitude) {
    struct Case {
        const char *what;
        int32_t current;
        double x, y;
        int32_t status, chosen;
    } cases[] = {
        {"near the axis meridian: unchanged", 3, 700000, 10000, 0, 3},
        {"far east in the north: axis 5", 3, 700000, 250000, 0, 5},
        {"far east in the south: axis 3", 2, 300000, 250000, 0, 3},
        {"far west: axis 1", 3, 700000, -250000, 0, 1},
        {"east of every axis", 8, 1500000, 400000, 96, -5},
        {"axis that does not exist", 0, 700000, 0, 41, -5},
        {"axis that does not exist", 9, 700000, 0, 41, -5},
    };
    for (const Case &c : cases) {
        // Sentinels: every failing case expects chosen still -5, so on failure the chooser leaves
        // it untouched.
        int32_t chosen = -5, st = -1;
        double xo = -1, yo = -1;
        kform::choose_axis(c.current, chosen, c.x, c.y, xo, yo, st);
        ASSERT_EQ(st, c.status) << c.what;
        EXPECT_EQ(chosen, c.chosen) << c.what;
        if (st != 0) continue;
        // When the axis is kept the input coordinates are passed through exactly.
        if (chosen == c.current) {
            EXPECT_EQ(xo, c.x) << c.what;
            EXPECT_EQ(yo, c.y) << c.what;
            continue;
        }
        // Same geographic position, expressed in the new axis.
        double b0 = 0, l0 = 0, b1 = 0, l1 = 0;
        // Both positions go back to latitude and longitude from their own axis meridians; adding
        // kMeridian / kUnits moves both onto the Oslo meridian so they can be compared; the status
        // of these calls is not checked.
        kform::grid_series(1, 2, c.x, c.y, b0, l0, st);
        kform::grid_series(1, 2, xo, yo, b1, l1, st);
        EXPECT_NEAR(b1, b0, 1e-10) << c.what;
        EXPECT_NEAR(l1 + kMeridian[chosen] / kUnits, l0 + kMeridian[c.current] / kUnits, 1e-10)
            << c.what;
    }
}

// ---- Failures ----------------------------------------------------------------

TEST_F(MunicipalChain, RefusesKindsAndZonesItDoesNotKnow) {
    struct Case {
        const char *what;
        bool forward_chain;
        int32_t source_kind, target_kind, source_zone, target_zone;
        double x, y;
        int32_t status;
    } cases[] = {
        {"forward from kind 1", true, 1, 6, 0, 0, 1.0, 0.1, 94},
        {"forward from kind 7", true, 7, 8, 0, 0, 1.0, 0.1, 94},
        {"forward from NGO1948 axis 0", true, 4, 6, 0, 0, 25000, -40000, 41},
        {"forward from NGO1948 axis 9", true, 4, 6, 9, 0, 25000, -40000, 41},
        {"forward from ED50 zone 30", true, 3, 6, 30, 0, 6455000, 440000, 42},
        {"inverse from kind 2", false, 2, 1, 0, 0, 1.0, 0.1, 95},
        {"inverse from kind 7", false, 7, 4, 0, 0, 1.0, 0.1, 95},
        {"inverse from NGO1948 axis 0", false, 4, 3, 0, 0, 25000, -40000, 41},
        {"inverse to ED50 zone 40", false, 4, 3, 2, 40, 25000, -40000, 42},
    };
    for (const Case &c : cases) {
        const Result r = c.forward_chain
                             ? forward(c.source_kind, c.target_kind, c.source_zone,
                                       c.target_zone, c.x, c.y)
                             : inverse(c.source_kind, c.target_kind, c.source_zone,
                                       c.target_zone, c.x, c.y);
        // Kinds 94 (forward) and 95 (inverse), axes 41, zones 42.
        EXPECT_EQ(r.status, c.status) << c.what;
        // A refusal leaves the requested target kind as it was.
        EXPECT_EQ(r.target_kind, c.target_kind) << c.what;
    }
    // From EUREF89 geographic the forward chain has nothing to do.
    const Result none = forward(6, 7, 0, 0, 1.0, 0.1);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.xo, -1.0);
    EXPECT_EQ(none.target_kind, 7);
}

TEST_F(MunicipalChain, OutsideTheMunicipalAreaBothChainsEndWithStatus19) {
    // 58.25 and 7.40 degrees converted to radians.
    const double b = 58.25 / 57.2957795131, l = 7.40 / 57.2957795131;  // west of the area
    const Result f = forward(5, 7, 0, 0, b, l);
    EXPECT_EQ(f.status, 19);
    EXPECT_EQ(f.target_kind, 7);
    EXPECT_EQ(f.xo, -1.0);
    // Failing with 19 writes no coordinates and no report fields.
    EXPECT_EQ(f.rep.count, -7);
    const Result i = inverse(6, 4, 0, 0, b, l);
    EXPECT_EQ(i.status, 19);
    EXPECT_EQ(i.target_kind, 4);
    EXPECT_EQ(i.target_zone, 0);
    EXPECT_EQ(i.xo, -1.0);
    EXPECT_EQ(i.rep.flag, -7);
}

TEST_F(MunicipalChain, NgoAxesToEurefAndBackCloseWellUnderAMillimetre) {
    double worst = 0.0;
    int points = 0;
    // A 17 by 17 grid (5000..45000 and -65000..-25000 in 2500 m steps) around the middle of the
    // area; points the forward chain refuses are skipped.
    for (double x = 5000; x <= 45000; x += 2500) {
        for (double y = -65000; y <= -25000; y += 2500) {
            const Result f = forward(4, 6, 2, 0, x, y);
            if (f.status != 0) continue;
            // Axis 2 is requested explicitly so the return lands on the starting axis rather than
            // a chosen one.
            const Result r = inverse(6, 4, 0, 2, f.xo, f.yo);
            ASSERT_EQ(r.status, 0) << x << " " << y;
            EXPECT_EQ(r.target_zone, 2);
            worst = std::max(worst, std::hypot(r.xo - x, r.yo - y));
            ++points;
        }
    }
    // At least 50 of the 289 points must have gone through, or the closure bound proves little.
    ASSERT_GT(points, 50);
    // The closure is in metres, so 1e-3 is one millimetre.
    EXPECT_LT(worst, 1e-3);
    RecordProperty("worst_closure_m", std::to_string(worst));
}

}  // namespace
