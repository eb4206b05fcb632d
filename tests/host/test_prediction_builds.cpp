// The municipal prediction in each build, seen by a host through SosiTrans2:
// the first and last common points of the build's data set map exactly onto
// their EUREF89 positions and back, and are reported first; the centre of
// another build's area lies outside this one; a grid over each area goes to
// EUREF89 and back with well under a millimetre of closure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/reported.h"
#include "library_loader.h"

namespace {

constexpr double kSecPerRad = 206264.806247;  // the library's own factors
constexpr double kOslo = 0.187150201332923;
constexpr double kRho = 57.2957795131;        // degrees per radian in the prediction

struct Row {
    const char *build;
    const char *id;
    double b, l, db, dl;  // degrees, as in the data set
};

// Rows that identify each data set (first and last in latitude order).
const Row kRows[] = {
    {"fjellstad", "D40T0670", 58.119011103, 7.848960662, 0.000874793, -0.004424236},
    {"fjellstad", "D40R0670", 58.119045453, 7.848370856, 0.000874715, -0.004423729},
    {"fjellstad", "D39T0451", 58.333519052, 7.596552900, 0.000847018, -0.004419433},
    {"skjarholm_gml", "32213", 58.067358056, 7.993876141, 0.000881411, -0.004431156},
    {"skjarholm_gml", "39269", 58.090888987, 8.000287433, 0.000880609, -0.004435624},
    {"skjarholm_ny", "39081", 58.057525230, 8.015455713, 0.000884967, -0.004433818},
    {"skjarholm_ny", "39067", 58.093572476, 8.004905189, 0.000880665, -0.004434992},
};

using Call = kform_test::Reported;

Call sosi2(kform_SosiTrans2_fn fn, int16_t from, double x, double y, int16_t to) {
    return kform_test::sosi2(fn, from, x, y, 0, to);
}

std::string padded(const char *id) {
    std::string s(id);
    s.resize(8, ' ');
    return s;
}

class PredictionInBuild : public ::testing::TestWithParam<Row> {};

TEST_P(PredictionInBuild, CommonPointMapsOntoItselfBothWays) {
    const Row &r = GetParam();
    KformLibrary lib(r.build);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto fn = lib.get<kform_SosiTrans2_fn>("_SosiTrans2");
    ASSERT_NE(fn, nullptr);

    // NGO1948 geographic (code 9, longitude from the Oslo meridian) to
    // EUREF89 geographic (code 84).
    const double ngo_x = r.b / kRho * kSecPerRad, ngo_y = (r.l / kRho - kOslo) * kSecPerRad;
    const double eu_x = (r.b + r.db) / kRho * kSecPerRad;
    const double eu_y = (r.l + r.dl) / kRho * kSecPerRad;
    const Call f = sosi2(fn, 9, ngo_x, ngo_y, 84);
    ASSERT_EQ(f.status, 0) << r.id;
    EXPECT_EQ(f.ret, 0);
    EXPECT_NEAR(f.x, eu_x, 1e-7) << r.id;  // 1e-7 seconds of arc is 3 micrometres
    EXPECT_NEAR(f.y, eu_y, 1e-7) << r.id;
    EXPECT_EQ(f.flag, 0);
    EXPECT_EQ(f.count, 20);
    EXPECT_EQ(std::string(f.ids[0], 8), padded(r.id));

    const Call b = sosi2(fn, 84, eu_x, eu_y, 9);
    ASSERT_EQ(b.status, 0) << r.id;
    EXPECT_NEAR(b.x, ngo_x, 1e-7) << r.id;
    EXPECT_NEAR(b.y, ngo_y, 1e-7) << r.id;
    EXPECT_EQ(b.count, 20);
    EXPECT_EQ(std::string(b.ids[0], 8), padded(r.id));
}

INSTANTIATE_TEST_SUITE_P(DataSets, PredictionInBuild, ::testing::ValuesIn(kRows),
                         [](const auto &info) {
                             return std::string(info.param.build) + "_" +
                                    std::to_string(info.index);
                         });

TEST(PredictionInBuild, TheOtherAreaIsOutside) {
    struct Case {
        const char *build;
        double b, l;  // degrees, NGO1948
    } cases[] = {
        {"fjellstad", 57.95, 8.05},      // Skjærholm
        {"skjarholm_gml", 58.25, 7.70},  // Fjellstad
        {"skjarholm_ny", 58.25, 7.70},
    };
    for (const Case &c : cases) {
        KformLibrary lib(c.build);
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        auto fn = lib.get<kform_SosiTrans2_fn>("_SosiTrans2");
        const Call f = sosi2(fn, 9, c.b / kRho * kSecPerRad, (c.l / kRho - kOslo) * kSecPerRad, 84);
        EXPECT_EQ(f.status, 19) << c.build;
        EXPECT_EQ(f.flag, -7) << c.build;
        EXPECT_EQ(f.count, -7) << c.build;
    }
}

// Each build's box, degrees.
struct Box {
    const char *build;
    double lat0, lat1, lon0, lon1;
};
const Box kBoxes[] = {
    {"fjellstad", 58.0777, 58.3978, 7.4474, 8.0097},
    {"skjarholm_gml", 57.8414, 58.1256, 7.9016, 8.1894},
    {"skjarholm_ny", 57.8414, 58.1256, 7.9016, 8.1894},
};

// NGO1948 geographic -> EUREF89 geographic -> NGO1948 geographic over a grid
// covering each build's box. Collocation is not an exact inverse, so the
// closure is small but not zero; the worst figure is printed for the record.
TEST(PredictionInBuild, RoundTripOverTheAreaClosesUnderAMillimetre) {
    constexpr double kMetresPerSecond = 30.87;  // one second of arc of latitude
    for (const Box &bx : kBoxes) {
        KformLibrary lib(bx.build);
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        auto fn = lib.get<kform_SosiTrans2_fn>("_SosiTrans2");
        ASSERT_NE(fn, nullptr);
        double worst = 0;
        int inside = 0;
        constexpr int kSteps = 30;
        for (int i = 0; i <= kSteps; ++i) {
            for (int j = 0; j <= kSteps; ++j) {
                const double b = bx.lat0 + (bx.lat1 - bx.lat0) * i / kSteps;
                const double l = bx.lon0 + (bx.lon1 - bx.lon0) * j / kSteps;
                const double x = b / kRho * kSecPerRad, y = (l / kRho - kOslo) * kSecPerRad;
                const Call f = sosi2(fn, 9, x, y, 84);
                if (f.status != 0) continue;
                const Call r = sosi2(fn, 84, f.x, f.y, 9);
                ASSERT_EQ(r.status, 0) << bx.build << " " << b << " " << l;
                const double dn = (r.x - x) * kMetresPerSecond;
                const double de = (r.y - y) * kMetresPerSecond * std::cos(b / kRho);
                worst = std::max(worst, std::hypot(dn, de));
                ++inside;
            }
        }
        EXPECT_GT(inside, 200) << bx.build;
        EXPECT_LT(worst, 1e-3) << bx.build;
        std::printf("%s: round trip over %d positions, worst closure %.4f mm\n", bx.build,
                    inside, worst * 1e3);
    }
}

// The prediction uses the 20 common points nearest to the position; where
// that set changes, the result steps. Lines across each build's box are
// scanned for changes of the set, each change is narrowed down to a
// millimetre of ground, and the step of the EUREF89-minus-NGO1948 shift
// there is measured. The largest step is printed for the record (it is the
// method's, not a fault) and must stay at centimetres.
TEST(PredictionInBuild, StepsWhereTheNearestPointsChange) {
    constexpr double kMetresPerDegree = 111200.0;
    for (const Box &bx : kBoxes) {
        KformLibrary lib(bx.build);
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        auto fn = lib.get<kform_SosiTrans2_fn>("_SosiTrans2");
        ASSERT_NE(fn, nullptr);
        struct Sample {
            bool inside = false;
            double dn = 0, de = 0;  // shift, metres
            std::string set;        // the 20 identifiers, sorted
        };
        auto sample = [&](double b, double l) {
            Sample s;
            const Call f = sosi2(fn, 9, b / kRho * kSecPerRad, (l / kRho - kOslo) * kSecPerRad, 84);
            if (f.status != 0 || f.count != 20) return s;
            s.inside = true;
            s.dn = (f.x / kSecPerRad * kRho - b) * kMetresPerDegree;
            s.de = (f.y / kSecPerRad * kRho - l) * kMetresPerDegree * std::cos(b / kRho);
            std::string ids[20];
            for (int i = 0; i < 20; ++i) ids[i] = std::string(f.ids[i], 8);
            std::sort(ids, ids + 20);
            for (const std::string &id : ids) s.set += id;
            return s;
        };
        double worst = 0, worst_b = 0, worst_l = 0;
        int changes = 0;
        std::vector<double> steps;
        // From (b0, l0) to (b1, l1), whose sets differ: halve the segment
        // until it is a millimetre long, keeping a change of set inside it.
        auto narrow = [&](double b0, double l0, Sample s0, double b1, double l1, Sample s1) {
            while (std::hypot(b1 - b0, (l1 - l0) * std::cos(b0 / kRho)) * kMetresPerDegree > 1e-3) {
                const double bm = (b0 + b1) / 2, lm = (l0 + l1) / 2;
                const Sample sm = sample(bm, lm);
                if (!sm.inside) return;
                if (sm.set != s0.set) {
                    b1 = bm, l1 = lm, s1 = sm;
                } else {
                    b0 = bm, l0 = lm, s0 = sm;
                }
            }
            ++changes;
            const double step = std::hypot(s1.dn - s0.dn, s1.de - s0.de);
            steps.push_back(step);
            if (step > worst) worst = step, worst_b = b0, worst_l = l0;
        };
        constexpr int kLines = 24, kSteps = 600;
        for (int dir = 0; dir < 2; ++dir) {
            for (int i = 1; i < kLines; ++i) {
                Sample prev;
                double pb = 0, pl = 0;
                for (int j = 0; j <= kSteps; ++j) {
                    const double t = double(i) / kLines, u = double(j) / kSteps;
                    const double b = bx.lat0 + (bx.lat1 - bx.lat0) * (dir == 0 ? t : u);
                    const double l = bx.lon0 + (bx.lon1 - bx.lon0) * (dir == 0 ? u : t);
                    const Sample s = sample(b, l);
                    if (s.inside && prev.inside && s.set != prev.set) narrow(pb, pl, prev, b, l, s);
                    prev = s, pb = b, pl = l;
                }
            }
        }
        EXPECT_GT(changes, 50) << bx.build;
        EXPECT_LT(worst, 1.0) << bx.build;
        std::sort(steps.begin(), steps.end());
        const double median = steps.empty() ? 0 : steps[steps.size() / 2];
        const double p95 = steps.empty() ? 0 : steps[steps.size() * 95 / 100];
        std::printf("%s: %d changes of the nearest points crossed; step median %.1f mm, "
                    "95th percentile %.1f mm, largest %.1f mm at %.5f N %.5f E\n",
                    bx.build, changes, median * 1e3, p95 * 1e3, worst * 1e3, worst_b, worst_l);
    }
}

}  // namespace
