// The area test of the Fjellstad build: box, polygon edges, vertices and the
// polygon request of finomr2.
#include <gtest/gtest.h>

#include <cmath>

#include "finomr.h"
#include "kform.h"

namespace {

constexpr double kRad = 1.0 / 57.29577951;  // the module's own factor

struct AreaCase {
    const char *what;
    double b_deg, l_deg;
    int expected;
};

class AreaTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaTest, InsideOrOutside) {
    const AreaCase &c = GetParam();
    EXPECT_EQ(kform::area_test(c.b_deg * kRad, c.l_deg * kRad), c.expected) << c.what;
    const double b = c.b_deg * kRad, l = c.l_deg * kRad;
    int32_t r = 0;
    finomr(&b, &l, &r);
    EXPECT_EQ(r, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fjellstad, AreaTest,
    ::testing::Values(
        AreaCase{"middle of the municipality", 58.25, 7.70, 1},
        AreaCase{"west of the box", 58.25, 7.40, -1},
        AreaCase{"in the box, cut off by the northern edge", 58.39, 7.46, -1},
        AreaCase{"south of the box", 58.0, 7.7, -1},
        AreaCase{"north of the box", 58.5, 7.7, -1},
        AreaCase{"east of the box", 58.2, 8.1, -1},
        AreaCase{"just inside the eastern edge", 58.2, 8.0, 1},
        AreaCase{"NaN latitude", NAN, 7.7, -1},
        AreaCase{"infinite longitude", 58.2, INFINITY, -1}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(AreaEdges, PointOnAnEdgeDoesNotCountIt) {
    // A point exactly on the western edge: Ld == Lx, so that edge is not
    // counted and the point is outside (the eastern edge is not west of it).
    const double lat[5] = {58.3877f, 58.0777f, 58.0832f, 58.3978f, 58.3877f};
    const double lon[5] = {7.4474f, 7.4609f, 8.0097f, 8.0020f, 7.4474f};
    const double bd = 58.2;
    const double lx = lon[0] + (lon[1] - lon[0]) * (bd - lat[0]) / (lat[1] - lat[0]);
    // Feed the point in radians so that the module's conversion returns bd, lx.
    const double b = bd / 57.29577951, l = lx / 57.29577951;
    const double bd_back = b * 57.29577951, ld_back = l * 57.29577951;
    const double lx_back = lon[0] + (lon[1] - lon[0]) * (bd_back - lat[0]) / (lat[1] - lat[0]);
    const int expected = (ld_back - lx_back > 0) ? 1 : -1;
    EXPECT_EQ(kform::area_test(b, l), expected);
    EXPECT_EQ(kform::area_test(b, l + 1e-9), 1);
}

TEST(AreaEdges, VertexLatitudeCountsNeitherEdge) {
    // At the latitude of vertex 3 (58.0832) the edges 2-3 and 3-4 meet; the
    // parallel is crossed strictly only by edge 1-2, west of the point, so
    // the point is inside exactly once.
    const double b = double(58.0832f) / 57.29577951;
    ASSERT_EQ(b * 57.29577951, double(58.0832f));
    EXPECT_EQ(kform::area_test(b, 7.7 / 57.29577951), 1);
    EXPECT_EQ(kform::area_test(b, 8.009 / 57.29577951), 1);
}

// Missing arguments are never dereferenced; what the caller did pass is
// written as usual.
TEST(AreaPolygon, MissingArgumentsAreNotTouched) {
    const double b = 58.25 * kRad, l = 7.70 * kRad, zero = 0.0;
    int32_t result = 7;
    finomr(nullptr, &l, &result);
    finomr(&b, nullptr, &result);
    finomr(&b, &l, nullptr);
    finomr2(nullptr, &l, &result, nullptr, nullptr, nullptr);
    finomr2(&b, nullptr, &result, nullptr, nullptr, nullptr);
    finomr2(&b, &l, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(result, 7);
    double lat[5] = {0};
    int32_t count = 0;
    finomr2(&zero, nullptr, nullptr, lat, nullptr, &count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(lat[0], double(58.3877f));
    finomr2(&b, &l, &result, nullptr, nullptr, nullptr);
    EXPECT_EQ(result, 1);
}

TEST(AreaPolygon, Finomr2ReturnsTheVerticesForSmallLatitudes) {
    for (double b : {0.0, -1.0, 0.0009}) {
        double lat[6] = {0}, lon[6] = {0};
        lat[5] = lon[5] = 42;
        int32_t result = 3, count = 0;
        const double l = 0.13;
        finomr2(&b, &l, &result, lat, lon, &count);
        EXPECT_EQ(result, 3);
        EXPECT_EQ(count, 5);
        const float flat[5] = {58.3877f, 58.0777f, 58.0832f, 58.3978f, 58.3877f};
        const float flon[5] = {7.4474f, 7.4609f, 8.0097f, 8.0020f, 7.4474f};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(lat[k], double(flat[k]));
            EXPECT_EQ(lon[k], double(flon[k]));
        }
        EXPECT_EQ(lat[5], 42);  // nothing beyond five vertices
    }
    // Otherwise it is the area test and the arrays stay untouched.
    double lat[5] = {1, 1, 1, 1, 1}, lon[5] = {1, 1, 1, 1, 1};
    int32_t result = 0, count = 9;
    const double b = 58.25 * kRad, l = 7.70 * kRad;
    finomr2(&b, &l, &result, lat, lon, &count);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(lat[0], 1);
}

}  // namespace
