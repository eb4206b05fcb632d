// Each build against the real NGO1948 -> EUREF89 field: NGO1948 geographic
// to EUREF89 geographic on a 25 x 25 grid over the range box of the build's
// common points (the positions inside its area), compared with the national
// triangulation. The median and 95th percentile of the horizontal
// differences are printed for the record and held to the goals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/triangulation.h"
#include "library_loader.h"

namespace {

constexpr double kSecPerRad = 206264.806247;  // the library's own factors
constexpr double kOslo = 0.187150201332923;
constexpr double kRho = 57.2957795131;
constexpr double kMetresPerDegree = 111000.0;

const Triangulation &national() { return national_triangulation(); }

// Known answers of PROJ 9 (cct -d 9 -I +proj=tinshift +file=...), one in
// each area: the interpolation the goals are measured with is PROJ's.
TEST(RealField, TriangulationAgreesWithProj) {
    const struct {
        double b, l, eu_b, eu_l;  // NGO1948 and EUREF89 degrees
    } cases[] = {
        {58.25, 7.70, 58.250857796, 7.695577816},
        {58.08, 8.00, 58.080881981, 7.995566368},
        {58.30, 7.55, 58.300849632, 7.545587234},
    };
    const Triangulation &tin = national();
    ASSERT_GT(tin.triangle_count(), 50000u);
    for (const auto &c : cases) {
        double db = 0, dl = 0;
        ASSERT_TRUE(tin.shift(c.b, c.l, &db, &dl)) << c.b << " " << c.l;
        EXPECT_NEAR(c.b + db, c.eu_b, 2e-9) << c.b << " " << c.l;
        EXPECT_NEAR(c.l + dl, c.eu_l, 2e-9) << c.b << " " << c.l;
    }
    double db = 0, dl = 0;
    EXPECT_FALSE(tin.shift(56.0, 3.0, &db, &dl));  // the North Sea
}

struct Goal {
    const char *build;
    double b0, b1, l0, l1;  // range box of the build's common points, degrees
    double median_m, p95_m;
};

// Fjellstad's 95th percentile is held to 8 cm: its range box reaches, in the
// south-west and north-east, 4-5 km beyond where the real longitude shift
// lies inside the data set's stated DL range, so no common point can sit
// there and the prediction extrapolates (6.8-7.2 cm whatever the seed).
const Goal kGoals[] = {
    {"fjellstad", 58.119011103, 58.333519052, 7.546468957, 7.887525736, 0.02, 0.08},
    {"skjarholm_gml", 58.067358056, 58.090888987, 7.975357213, 8.029297188, 0.05, 0.20},
    {"skjarholm_ny", 58.057525230, 58.093572476, 7.964575079, 8.036143919, 0.02, 0.06},
};

void PrintTo(const Goal &g, std::ostream *os) { *os << g.build; }

class RealFieldInBuild : public ::testing::TestWithParam<Goal> {};

TEST_P(RealFieldInBuild, PredictionFollowsTheTriangulation) {
    const Goal &g = GetParam();
    const Triangulation &tin = national();
    KformLibrary lib(g.build);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto sosi = lib.get<kform_SosiTrans_fn>("_SosiTrans");
    auto finomr = lib.get<kform_finomr_fn>("_finomr");
    ASSERT_NE(sosi, nullptr);
    ASSERT_NE(finomr, nullptr);

    std::vector<double> errors;
    constexpr int kSteps = 24;  // 25 x 25 positions
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            const double b = g.b0 + (g.b1 - g.b0) * i / kSteps;
            const double l = g.l0 + (g.l1 - g.l0) * j / kSteps;
            const double br = b / kRho, lr = l / kRho;
            int32_t inside = 0;
            finomr(&br, &lr, &inside);
            if (inside != 1) continue;
            const int16_t from = 9, to = 84;  // NGO1948 geographic, EUREF89 geographic
            const double x = br * kSecPerRad, y = (lr - kOslo) * kSecPerRad, h = 0;
            double xo = 0, yo = 0, ho = 0;
            int16_t status = -1;
            sosi(&from, &x, &y, &h, &to, &xo, &yo, &ho, &status);
            ASSERT_EQ(status, 0) << g.build << " " << b << " " << l;
            double db = 0, dl = 0;
            ASSERT_TRUE(tin.shift(b, l, &db, &dl)) << b << " " << l;
            const double dn = (xo / kSecPerRad * kRho - (b + db)) * kMetresPerDegree;
            const double de = (yo / kSecPerRad * kRho - (l + dl)) * kMetresPerDegree *
                              std::cos(br);
            errors.push_back(std::hypot(dn, de));
        }
    }
    ASSERT_GT(errors.size(), 300u) << g.build;
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2];
    const double p95 = errors[(errors.size() * 95 + 99) / 100 - 1];
    std::printf("%s against the triangulation at %zu positions: median %.1f cm, 95th percentile %.1f cm, "
                "largest %.1f cm\n",
                g.build, errors.size(), median * 100, p95 * 100, errors.back() * 100);
    EXPECT_LE(median, g.median_m) << g.build;
    EXPECT_LE(p95, g.p95_m) << g.build;
}

INSTANTIATE_TEST_SUITE_P(DataSets, RealFieldInBuild, ::testing::ValuesIn(kGoals),
                         [](const auto &info) { return std::string(info.param.build); });

}  // namespace
