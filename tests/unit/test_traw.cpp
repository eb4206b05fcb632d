// The common-point prediction: exact reproduction of the common points in
// both directions, choice and order of the points used, reuse of the working
// set, the area limit, degenerate working sets and the packed inversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "damped_cosine.h"
#include "dataset.h"
#include "extra_points_reset.h"
#include "finomr.h"
#include "traw.h"

namespace {

constexpr double kRho = 57.2957795131;  // degrees per radian in the prediction
constexpr double kMetresPerDegree = 111000.0;

struct Reporting {
    int32_t flag = -7;
    double reserved1 = 1.5, reserved2 = 2.5;
    char reserved3[8] = {'r', 'e', 's', 'e', 'r', 'v', 'e', 'd'};
    int32_t count = -7;
    char ids[20][8];
    Reporting() { std::memset(ids, '#', sizeof ids); }
};

struct Prediction {
    double b = -99.0, l = -99.0;
    int32_t status = -1;
    Reporting rep;
};

Prediction run(int32_t direction, double b_rad, double l_rad) {
    Prediction p;
    kform::predict(direction, b_rad, l_rad, p.b, p.l, p.status, p.rep.flag, p.rep.reserved1,
                   p.rep.reserved2, p.rep.reserved3, p.rep.count, &p.rep.ids[0][0]);
    return p;
}

std::string id_of(const char *nr) { return std::string(nr, 8); }

kform::CommonPoint point(const char *id, double b, double l, double db, double dl) {
    kform::CommonPoint p;
    std::memset(p.nr, ' ', 8);
    std::memcpy(p.nr, id, std::min<size_t>(8, std::strlen(id)));
    p.b = b, p.l = l, p.db = db, p.dl = dl;
    return p;
}

// Position in EUREF89 moved back by the build's pre-shift, as the area test
// of the reverse direction sees it.
bool reverse_inside(double b, double l) {
    double cb, cl;
    kform::dataset().preshift.at(b, l, cb, cl);
    return kform::area_test(b - cb, l - cl) > 0;
}

// Every test starts from the build's own data set, with no extra points
// read.
class PredictionTest : public ExtraPointsReset {};

TEST_F(PredictionTest, CommonPointsMapOntoThemselvesInBothDirections) {
    const kform::DataSet &ds = kform::dataset();
    int checked = 0;
    for (int i = 0; i < ds.n; ++i) {
        const double nb = ds.b[i] / kRho, nl = ds.l[i] / kRho;
        const double eb = (ds.b[i] + ds.db[i]) / kRho, el = (ds.l[i] + ds.dl[i]) / kRho;
        // A point merged into its predecessor by the near-duplicate removal
        // is not in the working set.
        if (i > 0 && ds.b[i] - ds.b[i - 1] < 1.8e-7 && std::fabs(ds.l[i] - ds.l[i - 1]) < 1.8e-7)
            continue;
        if (kform::area_test(nb, nl) > 0) {
            const Prediction f = run(0, nb, nl);
            ASSERT_EQ(f.status, 0) << "row " << i;
            EXPECT_NEAR(f.b, eb, 1e-13) << "row " << i;
            EXPECT_NEAR(f.l, el, 1e-13) << "row " << i;
            EXPECT_EQ(id_of(f.rep.ids[0]), id_of(ds.nr[i])) << "row " << i;
            ++checked;
        }
        if (reverse_inside(eb, el)) {
            const Prediction r = run(1, eb, el);
            ASSERT_EQ(r.status, 0) << "row " << i;
            EXPECT_NEAR(r.b, nb, 1e-13) << "row " << i;
            EXPECT_NEAR(r.l, nl, 1e-13) << "row " << i;
            EXPECT_EQ(id_of(r.rep.ids[0]), id_of(ds.nr[i])) << "row " << i;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(PredictionTest, UsesTheNearestPointsInOrderOfDistance) {
    const kform::DataSet &ds = kform::dataset();
    const double b = 58.23, l = 7.72;  // middle of the Fjellstad area
    const Prediction p = run(0, b / kRho, l / kRho);
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.rep.flag, 0);
    const int expected = std::min(kform::working_set_count(), kform::kMaxUsedPoints);
    ASSERT_EQ(p.rep.count, expected);
    // The reserved arguments are neither read nor written; ids beyond the
    // count stay as they were.
    EXPECT_EQ(p.rep.reserved1, 1.5);
    EXPECT_EQ(p.rep.reserved2, 2.5);
    EXPECT_EQ(std::string(p.rep.reserved3, 8), "reserved");
    if (expected < 20) {
        EXPECT_EQ(std::string(p.rep.ids[expected], 8), std::string(8, '#'));
    }

    // Distances to every row of the data set, in degrees of latitude.
    const double cs = std::cos(b / kRho);
    std::vector<std::pair<double, std::string>> all;
    for (int i = 0; i < ds.n; ++i) {
        const double dx = ds.b[i] - b, dy = (ds.l[i] - l) * cs;
        all.emplace_back(dx * dx + dy * dy, id_of(ds.nr[i]));
    }
    std::sort(all.begin(), all.end());
    double last = -1.0;
    for (int k = 0; k < p.rep.count; ++k) {
        const std::string id = id_of(p.rep.ids[k]);
        const auto it = std::find_if(all.begin(), all.end(),
                                     [&id](const auto &e) { return e.second == id; });
        ASSERT_NE(it, all.end()) << id;
        EXPECT_GE(it->first, last) << "order at " << k;
        last = it->first;
    }
    // No point left out lies nearer than the farthest point used.
    const int rank_of_last = static_cast<int>(
        std::count_if(all.begin(), all.end(), [last](const auto &e) { return e.first < last; }));
    EXPECT_LT(rank_of_last, p.rep.count);
}

TEST_F(PredictionTest, SecondCallReusesTheWorkingSetAndRepeatsBitForBit) {
    const double b = 58.2 / kRho, l = 7.7 / kRho;
    const Prediction first = run(0, b, l);
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(kform::working_set_mode(), kform::kWorkingSetCurrent);
    const uint64_t builds = kform::working_set_builds();
    const Prediction second = run(0, b, l);
    EXPECT_EQ(kform::working_set_builds(), builds);
    EXPECT_EQ(std::memcmp(&first.b, &second.b, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&first.l, &second.l, sizeof(double)), 0);
    EXPECT_EQ(second.rep.count, first.rep.count);
    EXPECT_EQ(std::memcmp(first.rep.ids, second.rep.ids, 8 * first.rep.count), 0);
}

struct OutsideCase {
    const char *what;
    int32_t direction;
    double b_deg, l_deg;
};

class PredictionOutside : public PredictionTest,
                          public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(PredictionOutside, Status19LeavesEveryResultUntouched) {
    const OutsideCase &c = GetParam();
    const uint64_t builds = kform::working_set_builds();
    const Prediction p = run(c.direction, c.b_deg / kRho, c.l_deg / kRho);
    EXPECT_EQ(p.status, 19) << c.what;
    EXPECT_EQ(p.b, -99.0);
    EXPECT_EQ(p.l, -99.0);
    EXPECT_EQ(p.rep.flag, -7);
    EXPECT_EQ(p.rep.count, -7);
    EXPECT_EQ(std::string(p.rep.ids[0], 8), std::string(8, '#'));
    // The working set was built all the same and is current now.
    EXPECT_EQ(kform::working_set_builds(), builds + 1);
    EXPECT_EQ(kform::working_set_mode(), kform::kWorkingSetCurrent);
}

INSTANTIATE_TEST_SUITE_P(
    Fjellstad, PredictionOutside,
    ::testing::Values(OutsideCase{"west of the area", 0, 58.25, 7.40},
                      OutsideCase{"north-west corner cut off", 0, 58.39, 7.46},
                      OutsideCase{"far away, reverse direction", 1, 60.0, 10.0},
                      OutsideCase{"not a number", 0, NAN, 7.7},
                      OutsideCase{"infinite longitude, reverse", 1, 58.2, INFINITY},
                      OutsideCase{"direction outside the contract", 2, 58.2, 7.7}),
    [](const auto &info) { return std::to_string(info.index); });

// Collocation is not an exact inverse. Where the data set leaves a corner of
// its area empty (Fjellstad's south-west, where the real shift is outside the
// data set's range) the nearest points lie up to 10 km off, the two
// directions can pick a different twentieth point, and the closure there
// reaches 2.8 mm; elsewhere it stays below 0.1 mm.
TEST_F(PredictionTest, RoundTripClosesWithinThreeMillimetres) {
    const kform::DataSet &ds = kform::dataset();
    double worst = 0.0;
    int points = 0;
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 40; ++j) {
            const double b = ds.box_lat_min + (ds.box_lat_max - ds.box_lat_min) * i / 40.0;
            const double l = ds.box_lon_min + (ds.box_lon_max - ds.box_lon_min) * j / 40.0;
            const Prediction f = run(0, b / kRho, l / kRho);
            if (f.status != 0) continue;
            const Prediction r = run(1, f.b, f.l);
            if (r.status != 0) continue;
            const double dn = (r.b * kRho - b) * kMetresPerDegree;
            const double de = (r.l * kRho - l) * kMetresPerDegree * std::cos(b / kRho);
            worst = std::max(worst, std::hypot(dn, de));
            ++points;
        }
    }
    ASSERT_GT(points, 100);
    EXPECT_LT(worst, 3e-3);
    RecordProperty("worst_closure_m", std::to_string(worst));
}

// ---- Small working sets -----------------------------------------------------

// Three points around the middle of the Fjellstad area, 10-20 km apart, with
// slightly different shifts.
const kform::CommonPoint kThree[3] = {
    point("NORTH", 58.30, 7.70, 0.000850, -0.004420),
    point("SOUTH", 58.15, 7.65, 0.000872, -0.004425),
    point("EAST", 58.22, 7.90, 0.000860, -0.004415),
};

TEST_F(PredictionTest, AFewPointsAreAllUsedAndReproduced) {
    kform::load_working_set(kThree, 3);
    EXPECT_EQ(kform::working_set_count(), 3);
    const Prediction mid = run(0, 58.22 / kRho, 7.72 / kRho);
    ASSERT_EQ(mid.status, 0);
    EXPECT_EQ(mid.rep.count, 3);
    for (const kform::CommonPoint &p : kThree) {
        const Prediction f = run(0, p.b / kRho, p.l / kRho);
        ASSERT_EQ(f.status, 0);
        EXPECT_EQ(f.rep.count, 3);
        EXPECT_EQ(id_of(f.rep.ids[0]), id_of(p.nr));
        EXPECT_NEAR(f.b, (p.b + p.db) / kRho, 1e-13);
        EXPECT_NEAR(f.l, (p.l + p.dl) / kRho, 1e-13);
    }
}

struct DegenerateCase {
    const char *what;
    std::vector<kform::CommonPoint> rows;
    int32_t expected_status;
    int32_t expected_rows;  // working set after the build
};

class DegenerateWorkingSet : public PredictionTest,
                             public ::testing::WithParamInterface<DegenerateCase> {};

TEST_P(DegenerateWorkingSet, GivesATranslationOrAFailureNeverNaN) {
    const DegenerateCase &c = GetParam();
    kform::load_working_set(c.rows.data(), static_cast<int32_t>(c.rows.size()));
    EXPECT_EQ(kform::working_set_count(), c.expected_rows) << c.what;
    for (int32_t direction : {0, 1}) {
        const double b = 58.20 / kRho, l = 7.70 / kRho;
        const Prediction p = run(direction, b, l);
        ASSERT_EQ(p.status, c.expected_status) << c.what << ", direction " << direction;
        if (p.status != 0) {
            EXPECT_EQ(p.b, -99.0);
            EXPECT_EQ(p.l, -99.0);
            EXPECT_EQ(p.rep.count, -7);
            continue;
        }
        ASSERT_TRUE(std::isfinite(p.b) && std::isfinite(p.l)) << c.what;
        // A single point moves every position by that point's shift.
        const kform::CommonPoint &q = c.rows[0];
        const double sign = direction == 0 ? 1.0 : -1.0;
        EXPECT_EQ(p.rep.count, 1);
        EXPECT_NEAR(p.b, b + sign * q.db / kRho, 1e-13) << c.what;
        EXPECT_NEAR(p.l * std::cos(b), (l + sign * q.dl / kRho) * std::cos(b), 1e-13) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Prediction, DegenerateWorkingSet,
    ::testing::Values(
        DegenerateCase{"empty", {}, 19, 0},
        DegenerateCase{"one point", {point("ONE", 58.25, 7.75, 0.00086, -0.00442)}, 0, 1},
        DegenerateCase{"three points collapsing into one",
                       {point("A", 58.25, 7.75, 0.00086, -0.00442),
                        point("B", 58.25 + 1e-7, 7.75 - 1e-7, 0.00087, -0.00443),
                        point("C", 58.25 + 1.5e-7, 7.75, 0.00088, -0.00444)},
                       0, 1},
        DegenerateCase{"one usable point and rows that are not numbers",
                       {point("NAN", NAN, 7.75, 0.00086, -0.00442),
                        point("ONE", 58.25, 7.75, 0.00086, -0.00442),
                        point("INF", 58.26, INFINITY, 0.00086, -0.00442)},
                       0, 1},
        // Equal latitudes keep their order, so the two copies of A are not
        // neighbours and both stay: the covariance matrix is singular.
        DegenerateCase{"identical points the duplicate removal cannot see",
                       {point("A", 58.25, 7.75, 0.00086, -0.00442),
                        point("B", 58.25, 7.80, 0.00087, -0.00443),
                        point("A2", 58.25, 7.75, 0.00086, -0.00442)},
                       19, 3}),
    [](const auto &info) { return std::to_string(info.index); });

TEST_F(PredictionTest, ExtraPointsAloneWithNoneReadFail) {
    // Mode 2 with an empty extra-point store.
    kform::set_working_set_mode(kform::kRebuildFromExtraOnly);
    const Prediction p = run(0, 58.2 / kRho, 7.7 / kRho);
    EXPECT_EQ(p.status, 19);
    EXPECT_EQ(kform::working_set_count(), kform::extra_point_store().count);
    EXPECT_EQ(kform::working_set_mode(), kform::kWorkingSetCurrent);
}

TEST_F(PredictionTest, WorkingSetIsSortedAndFreedOfNearDuplicates) {
    // Out of order, with a run of near-duplicates of P2 and a point P2D on
    // P2's latitude but further east. The exchange sort leaves the rows as
    // P1, P2, P2D, P2B, P2C, P3: P2D separates P2B from P2, so only P2C (a
    // near-duplicate of P2B) is removed.
    const kform::CommonPoint rows[] = {
        point("P3", 58.30, 7.70, 0, 0),           point("P1", 58.10, 7.70, 0, 0),
        point("P2", 58.20, 7.70, 0, 0),           point("P2B", 58.20 + 1e-7, 7.70, 0, 0),
        point("P2C", 58.20 + 1.7e-7, 7.70, 0, 0), point("P2D", 58.20, 7.80, 0, 0),
    };
    kform::load_working_set(rows, 6);
    EXPECT_EQ(kform::working_set_count(), 5);
    const Prediction p = run(0, 58.20 / kRho, 7.70 / kRho);
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.rep.count, 5);
    EXPECT_EQ(id_of(p.rep.ids[0]), id_of(rows[2].nr));
    EXPECT_EQ(id_of(p.rep.ids[1]), id_of(rows[3].nr));
    for (int k = 0; k < 5; ++k) EXPECT_NE(id_of(p.rep.ids[k]), id_of(rows[4].nr));

    // A run of near-duplicates in latitude order collapses to its first row.
    const kform::CommonPoint run_rows[] = {
        point("R1", 58.20, 7.70, 0, 0), point("R2", 58.20 + 1e-7, 7.70 + 1e-7, 0, 0),
        point("R3", 58.20 + 1.7e-7, 7.70, 0, 0), point("R4", 58.30, 7.70, 0, 0)};
    kform::load_working_set(run_rows, 4);
    EXPECT_EQ(kform::working_set_count(), 2);
}

TEST_F(PredictionTest, SearchEndsWhenTheWorkingSetCannotSupplyThePoints) {
    // Rows so far away that their squared distance overflows: the search
    // radius cannot reach them, and the prediction still ends.
    const kform::CommonPoint rows[] = {
        point("NEAR", 58.2, 7.7, 0.00086, -0.00442),
        point("HUGE", 1e200, 7.7, 0, 0),
        point("HUGE2", 1e250, 7.7, 0, 0),
    };
    kform::load_working_set(rows, 3);
    const Prediction p = run(0, 58.25 / kRho, 7.75 / kRho);
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.rep.count, 1);
}

// ---- Covariance and inversion ---------------------------------------------

TEST(PredictionCovariance, DampedCosineWithItsFirstZeroAt0069Degrees) {
    EXPECT_EQ(kform::covariance(0.0), 0.00039);
    // pi carried as 3.141592654 puts the zero a hair before 0.069 degrees.
    EXPECT_NEAR(kform::covariance(0.069), 0.0, 1e-13);
    EXPECT_LT(kform::covariance(0.069), 0.0);
    EXPECT_GT(kform::covariance(0.068), 0.0);
    EXPECT_LT(kform::covariance(0.070), 0.0);
    const double t = 0.03 * (3.141592654 / 0.069) * 0.5;
    EXPECT_DOUBLE_EQ(kform::covariance(0.03), 0.00039 * std::exp(-t) * std::cos(t));
}

TEST(PredictionCovariance, FourAtATimeAgreesWithTheLibraryFunctions) {
    // Arguments from 0 past the clamp at 700, among them quadrant edges of
    // the cosine, both sides of the end of the table route (16), and a count
    // that is no multiple of four; once as distances along one axis from
    // the origin, once as the same distances in a direction and scaled.
    std::vector<double> t = {0.0, 1e-300, 0.5, 0.7853981633974483, 1.5707963267948966,
                             3.141592653589793, 4.71238898038469, 15.96875, 15.999999999999998,
                             16.0, 16.03125, 20.0, 699.0, 700.0, 745.0, 1e6};
    for (int k = 0; k < 2000; ++k) t.push_back(0.013 * k);
    const int n = static_cast<int>(t.size());
    const size_t padded = t.size() + 4;
    const double scale = 0.00039, factor = 4.0, cx = 58.25, cy = 4.1;
    std::vector<double> x(padded, 0.0), y(padded, 0.0), out(padded), xs(padded, cx), ys(padded, cy),
        scaled(padded);
    for (int i = 0; i < n; ++i) {
        x[i] = t[i];
        // A distance of about t / factor, in a direction of both axes.
        xs[i] = cx - 0.6 * t[i] / factor;
        ys[i] = cy + 0.8 * t[i] / factor;
    }
    kform::damped_cosines_from(scale, 1.0, 0.0, 0.0, x.data(), y.data(), out.data(), n);
    kform::damped_cosines_from(scale, factor, cx, cy, xs.data(), ys.data(), scaled.data(), n);
    for (int i = 0; i < n; ++i) {
        const double c = std::min(t[i], 700.0);
        const double want = scale * std::exp(-c) * std::cos(c);
        // Relative to the envelope: near a zero of the cosine the value
        // itself is tiny.
        const double envelope = scale * std::exp(-c);
        EXPECT_NEAR(out[i], want, 1e-15 * envelope + 1e-300) << "t = " << t[i];
        // The sum of squares may be rounded once (fused) or twice, which
        // moves the argument by a unit in its last place.
        const double dx = cx - xs[i], dy = cy - ys[i];
        const double ts = std::min(std::sqrt(dx * dx + dy * dy) * factor, 700.0);
        EXPECT_NEAR(scaled[i], scale * std::exp(-ts) * std::cos(ts),
                    (1e-15 + 1e-15 * ts) * scale * std::exp(-ts) + 1e-300)
            << "t = " << t[i];
    }
}

// Full matrix product of a packed symmetric matrix and its packed inverse.
std::vector<double> product(const std::vector<double> &a, const std::vector<double> &b, int n) {
    auto get = [n](const std::vector<double> &m, int i, int j) {
        if (i > j) std::swap(i, j);
        return m[j + (i - 1) * (2 * n - i) / 2 - 1];
    };
    std::vector<double> c(n * n, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            for (int k = 1; k <= n; ++k) c[(i - 1) * n + j - 1] += get(a, i, k) * get(b, k, j);
    return c;
}

TEST(PackedInversion, InvertsSymmetricPositiveDefiniteMatrices) {
    struct Case {
        const char *what;
        int n;
        std::vector<double> packed;
        double tolerance;
    };
    // A 20 x 20 covariance matrix of points on a spiral, as the prediction
    // builds it.
    std::vector<double> cov20;
    for (int i = 0; i < 20; ++i)
        for (int j = i; j < 20; ++j) {
            const double ai = 0.4 * i, aj = 0.4 * j, ri = 0.004 * i, rj = 0.004 * j;
            cov20.push_back(kform::covariance(std::hypot(ri * std::cos(ai) - rj * std::cos(aj),
                                                         ri * std::sin(ai) - rj * std::sin(aj))));
        }
    const Case cases[] = {
        {"1 x 1", 1, {4.0}, 1e-15},
        {"2 x 2", 2, {4.0, 2.0, 3.0}, 1e-15},
        {"3 x 3", 3, {4.0, 12.0, -16.0, 37.0, -43.0, 98.0}, 1e-11},
        {"20 x 20 covariances", 20, cov20, 1e-7},
    };
    for (const Case &c : cases) {
        std::vector<double> inv = c.packed;
        kform::invert_packed(inv.data(), c.n);
        const std::vector<double> id = product(c.packed, inv, c.n);
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                EXPECT_NEAR(id[i * c.n + j], i == j ? 1.0 : 0.0, c.tolerance)
                    << c.what << " (" << i << ", " << j << ")";
    }
}

TEST(PackedInversion, RowsWithANegligibleDiagonalAreLeftOut) {
    // diag(4, 0, 9): the middle row takes no part and stays zero.
    std::vector<double> a = {4.0, 0.0, 0.0, 0.0, 0.0, 9.0};
    kform::invert_packed(a.data(), 3);
    EXPECT_DOUBLE_EQ(a[0], 0.25);
    EXPECT_EQ(a[3], 0.0);
    EXPECT_DOUBLE_EQ(a[5], 1.0 / 9.0);
    // An order the routine does not take leaves the matrix alone.
    std::vector<double> b = {4.0};
    kform::invert_packed(b.data(), 0);
    kform::invert_packed(b.data(), 101);
    EXPECT_EQ(b[0], 4.0);
}

}  // namespace
