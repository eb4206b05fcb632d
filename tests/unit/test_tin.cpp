// Point location and interpolation in a triangulation, on a small fixture: a
// unit square cut along its diagonal into triangles 0 and 1, a triangle with
// three collinear vertices (2) and one with a vertex number out of range (3).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tin.h"

namespace {

// EUREF89 lon, lat, NGO1948 lon, lat. The shift (EUREF89 minus NGO1948)
// differs at every vertex, so a wrong triangle or weight shows.
const double kVertices[5][4] = {
    {10.001, 60.002, 10.0, 60.0},  // 0
    {11.003, 60.001, 11.0, 60.0},  // 1
    {11.002, 61.004, 11.0, 61.0},  // 2
    {10.004, 61.003, 10.0, 61.0},  // 3
    {12.001, 60.005, 12.0, 60.0},  // 4, on the line through 0 and 1
};
const int32_t kTriangles[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 4}, {0, 1, 99}};
const kform::Triangulation kFixture = {5, kVertices, 4, kTriangles};

// The shift that a linear interpolation over triangle (a, b, c) gives at
// (lat, lon), from the fixture's NGO1948 positions, by solving the plane.
void expected_shift(const int32_t (&t)[3], double lat, double lon, double &dlat, double &dlon) {
    const double *p[3] = {kVertices[t[0]], kVertices[t[1]], kVertices[t[2]]};
    const double det = (p[1][2] - p[0][2]) * (p[2][3] - p[0][3]) -
                       (p[2][2] - p[0][2]) * (p[1][3] - p[0][3]);
    const double u = ((lon - p[0][2]) * (p[2][3] - p[0][3]) - (p[2][2] - p[0][2]) * (lat - p[0][3])) / det;
    const double v = ((p[1][2] - p[0][2]) * (lat - p[0][3]) - (lon - p[0][2]) * (p[1][3] - p[0][3])) / det;
    const double w[3] = {1 - u - v, u, v};
    dlat = dlon = 0;
    for (int j = 0; j < 3; ++j) {
        dlat += w[j] * (p[j][1] - p[j][3]);
        dlon += w[j] * (p[j][0] - p[j][2]);
    }
}

TEST(Triangulation, VerticesMapExactlyBothWays) {
    const kform::TinIndex from_ngo(kFixture, kform::kTinFromNgo1948);
    const kform::TinIndex from_euref(kFixture, kform::kTinFromEuref89);
    for (int v = 0; v < 4; ++v) {
        double lat, lon;
        kform::TinHit hit;
        ASSERT_TRUE(from_ngo.transform(kVertices[v][3], kVertices[v][2], lat, lon, hit)) << v;
        EXPECT_NEAR(lat, kVertices[v][1], 1e-13);
        EXPECT_NEAR(lon, kVertices[v][0], 1e-13);
        EXPECT_EQ(hit.vertex[0], v);  // all the weight on the vertex itself
        ASSERT_TRUE(from_euref.transform(kVertices[v][1], kVertices[v][0], lat, lon, hit)) << v;
        EXPECT_NEAR(lat, kVertices[v][3], 1e-13);
        EXPECT_NEAR(lon, kVertices[v][2], 1e-13);
    }
}

TEST(Triangulation, LinearInsideAndFirstTriangleOnASharedEdge) {
    const kform::TinIndex index(kFixture, kform::kTinFromNgo1948);
    struct Case {
        const char *what;
        double lat, lon;
        int32_t triangle;
    } cases[] = {
        {"inside triangle 0", 60.2, 10.7, 0},
        {"inside triangle 1", 60.7, 10.2, 1},
        {"middle of the shared diagonal", 60.5, 10.5, 0},
        {"on the outer edge of triangle 1", 60.5, 10.0, 1},
        {"outside by less than the tolerance", 60.5, 10.0 - 1e-12, 1},
        {"on the edge shared with the flat triangle", 60.0, 10.5, 0},
    };
    for (const Case &c : cases) {
        double lat, lon, dlat, dlon;
        kform::TinHit hit;
        ASSERT_TRUE(index.transform(c.lat, c.lon, lat, lon, hit)) << c.what;
        EXPECT_EQ(hit.triangle, c.triangle) << c.what;
        expected_shift(kTriangles[c.triangle], c.lat, c.lon, dlat, dlon);
        EXPECT_NEAR(lat - c.lat, dlat, 1e-14) << c.what;
        EXPECT_NEAR(lon - c.lon, dlon, 1e-14) << c.what;
        EXPECT_NEAR(hit.weight[0] + hit.weight[1] + hit.weight[2], 1.0, 1e-15);
        EXPECT_GE(hit.weight[0], hit.weight[1]);
        EXPECT_GE(hit.weight[1], hit.weight[2]);
    }
    // The two triangles agree along the diagonal they share.
    double lat0, lon0, dlat1, dlon1;
    kform::TinHit hit;
    ASSERT_TRUE(index.transform(60.3, 10.3, lat0, lon0, hit));
    expected_shift(kTriangles[1], 60.3, 10.3, dlat1, dlon1);
    EXPECT_NEAR(lat0 - 60.3, dlat1, 1e-14);
    EXPECT_NEAR(lon0 - 10.3, dlon1, 1e-14);
}

TEST(Triangulation, OutsideEveryUsableTriangle) {
    const kform::TinIndex index(kFixture, kform::kTinFromNgo1948);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *what;
        double lat, lon;
    } cases[] = {
        {"beyond the square, inside the grid's box", 60.5, 11.5},
        {"on the flat triangle's segment only", 60.0, 11.5},
        {"outside by more than the tolerance", 60.5, 10.0 - 1e-6},
        {"far away", 20.0, -100.0},
        {"NaN latitude", nan, 10.5},
        {"NaN longitude", 60.5, nan},
        {"infinite", inf, -inf},
    };
    for (const Case &c : cases) {
        kform::TinHit hit{-7, {0, 0, 0}, {0, 0, 0}};
        double lat = 1.5, lon = 2.5;
        EXPECT_FALSE(index.transform(c.lat, c.lon, lat, lon, hit)) << c.what;
        EXPECT_EQ(lat, 1.5) << c.what;
        EXPECT_EQ(lon, 2.5) << c.what;
    }
}

TEST(Triangulation, EmptyTriangulationFindsNothing) {
    const kform::Triangulation empty = {0, nullptr, 0, nullptr};
    const kform::TinIndex index(empty, kform::kTinFromNgo1948);
    kform::TinHit hit;
    EXPECT_FALSE(index.locate(60.0, 10.0, hit));
}

TEST(Triangulation, VertexIdentifiers) {
    char id[8];
    kform::tin_vertex_id(12345, id);
    EXPECT_EQ(std::string(id, 8), "V0012345");
    kform::tin_vertex_id(0, id);
    EXPECT_EQ(std::string(id, 8), "V0000000");
}

}  // namespace
