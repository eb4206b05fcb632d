// The local Helmert step between the local system and NGO1948 axis 1: the
// points taking part in the fit (window growth, inclusive window edges, the
// local-system coordinates deciding in both directions), the fitted
// similarity against an independent least-squares solution, and termination
// for positions no window reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "conversion.h"

namespace {

const auto &kPoints = kform::kHelmertTable;

// Least-squares similarity X = a x - b y + tx, Y = b x + a y + ty from the
// listed points, solved through its 4 x 4 normal equations, applied to (x, y).
void reference_fit(const std::vector<int> &ids, int16_t mode, double x, double y, double &xo,
                   double &yo) {
    const int src = mode == 2 ? 0 : 2, tgt = mode == 2 ? 2 : 0;
    double n[4][5] = {};
    for (int id : ids) {
        const double *p = kPoints[id - 1];
        const double rows[2][4] = {{p[src], -p[src + 1], 1, 0}, {p[src + 1], p[src], 0, 1}};
        const double obs[2] = {p[tgt], p[tgt + 1]};
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) n[i][j] += rows[k][i] * rows[k][j];
                n[i][4] += rows[k][i] * obs[k];
            }
    }
    for (int c = 0; c < 4; ++c)  // Gauss-Jordan with partial pivoting
    {
        int piv = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(n[r][c]) > std::fabs(n[piv][c])) piv = r;
        for (int j = 0; j < 5; ++j) std::swap(n[c][j], n[piv][j]);
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = n[r][c] / n[c][c];
            for (int j = 0; j < 5; ++j) n[r][j] -= f * n[c][j];
        }
    }
    const double a = n[0][4] / n[0][0], b = n[1][4] / n[1][1];
    const double tx = n[2][4] / n[2][2], ty = n[3][4] / n[3][3];
    xo = a * x - b * y + tx;
    yo = b * x + a * y + ty;
}

struct HelmertCase {
    const char *what;
    double x, y;  // millimetres
    std::vector<int> points;  // table points the fit must use
};

class HelmertFit : public ::testing::TestWithParam<HelmertCase> {};

TEST_P(HelmertFit, MatchesTheLeastSquaresSimilarityOfTheWindowPoints) {
    const HelmertCase &c = GetParam();
    for (int16_t mode : {int16_t(2), int16_t(1)}) {
        double xo = 0, yo = 0, rx = 0, ry = 0;
        kform::helmre(c.x, c.y, xo, yo, mode);
        reference_fit(c.points, mode, c.x, c.y, rx, ry);
        // A different choice of points moves the result by far more than this.
        EXPECT_NEAR(xo, rx, 1e-3) << c.what << ", mode " << mode;
        EXPECT_NEAR(yo, ry, 1e-3) << c.what << ", mode " << mode;
    }
}

// The selections were worked out by hand from the table: the window starts at
// 30 km and grows by 10 km until at least four local-system points lie in it.
INSTANTIATE_TEST_SUITE_P(
    Table, HelmertFit,
    ::testing::Values(
        HelmertCase{"middle of the table, first window", 500e6, 60e6, {8, 9, 16, 19}},
        HelmertCase{"point 2 exactly on the window edge", 484660169, 4380759, {2, 3, 4, 10}},
        HelmertCase{"grown once, six points", 530e6, 120e6, {15, 16, 18, 24, 25, 26}},
        HelmertCase{"grown to 80 km in the north-east", 620e6, 200e6, {24, 30, 31, 32}},
        HelmertCase{"far from every point, grown to 150 km", 300e6, -100e6, {5, 6, 11, 12}},
        HelmertCase{"points that agree in both systems, grown to 100 km", 481e6, 255e6,
                    {28, 29, 31, 32}}));

TEST(Helmert, PointsThatAgreeInBothSystemsLeaveThePositionAlmostUnchanged) {
    // The window of this position holds points 28, 29, 31 and 32 only; they
    // agree in both systems except for 1 mm in the local x of point 28.
    const double x = 481e6, y = 255e6;
    for (int16_t mode : {int16_t(2), int16_t(1)}) {
        double xo = 0, yo = 0;
        kform::helmre(x, y, xo, yo, mode);
        EXPECT_NEAR(xo, x, 1.0) << "mode " << mode;
        EXPECT_NEAR(yo, y, 1.0) << "mode " << mode;
    }
}

TEST(Helmert, ShiftsArePlausibleAndTheTwoDirectionsNearlyInverse) {
    // Near the western table points local and NGO1948 coordinates differ by a
    // few millimetres; the two fits are independent but must agree closely.
    const double x = 470000000, y = -20000000;
    double ngo_x = 0, ngo_y = 0, back_x = 0, back_y = 0;
    kform::helmre(x, y, ngo_x, ngo_y, 2);
    EXPECT_NEAR(ngo_x - x, -3000, 1000);
    EXPECT_NEAR(ngo_y - y, 0, 1000);
    kform::helmre(ngo_x, ngo_y, back_x, back_y, 1);
    EXPECT_NEAR(back_x, x, 1.0);
    EXPECT_NEAR(back_y, y, 1.0);

    double mx = 0, my = 0;
    kform::helmert_metres(x / 1000, y / 1000, mx, my, 2);
    EXPECT_NEAR(mx, ngo_x / 1000, 1e-9);
    EXPECT_NEAR(my, ngo_y / 1000, 1e-9);
}

TEST(Helmert, EndsForPositionsNoWindowReaches) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][2] = {{1e300, -1e300}, {-1e18, 3e15}, {nan, 0}, {0, inf}, {inf, -inf}};
    for (const auto &c : cases) {
        double xo = 0, yo = 0;
        kform::helmre(c[0], c[1], xo, yo, 2);  // must return at all
        if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::fabs(c[0]) < 1e17) {
            EXPECT_TRUE(std::isfinite(xo) && std::isfinite(yo)) << c[0] << " " << c[1];
        }
    }
    // A window grown through 500000 steps: the first one holding four points
    // (at 5000.45 km) holds six.
    double xo = 0, yo = 0, rx = 0, ry = 0;
    kform::helmre(-5e12, 5e12, xo, yo, 2);
    reference_fit({5, 6, 11, 12, 22, 27}, 2, -5e12, 5e12, rx, ry);
    EXPECT_NEAR(xo / rx, 1.0, 1e-9);
    EXPECT_NEAR(yo / ry, 1.0, 1e-9);
}

}  // namespace
