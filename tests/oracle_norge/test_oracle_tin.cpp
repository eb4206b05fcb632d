// The national build's triangulation against PROJ's tinshift on the same
// published file: random positions over the whole bounding box (mostly sea
// and neighbouring countries, so the inside/outside decision is exercised),
// random positions inside random triangles, every vertex and the middle of
// every edge, in both directions. Wherever PROJ gives an answer, kform gives
// one too, within 1e-9 degrees (also where triangles overlap along break
// lines, so the same triangle is chosen). PROJ gives none for some positions
// on an interior edge (its third weight rounds to -1e-16 in both triangles);
// kform answers those, and only those: everywhere else the decision is the
// same. The worst differences are printed for the record.
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kform.h"
#include "national.h"
#include "traw.h"

namespace {

constexpr double kTolerance = 1e-9;  // degrees

struct Proj {
    PJ_CONTEXT *ctx = proj_context_create();
    PJ *pj = nullptr;
    Proj() {
        const std::string def = std::string("+proj=tinshift +file=") + KFORM_TIN_FILE;
        pj = proj_create(ctx, def.c_str());
    }
    ~Proj() {
        if (pj) proj_destroy(pj);
        proj_context_destroy(ctx);
    }
    // PROJ's forward direction is EUREF89 -> NGO1948; false where it has no answer.
    bool trans(kform::TinSource source, double lat, double lon, double &out_lat, double &out_lon) {
        proj_errno_reset(pj);
        PJ_COORD c = proj_coord(lon, lat, 0, 0);
        c = proj_trans(pj, source == kform::kTinFromEuref89 ? PJ_FWD : PJ_INV, c);
        if (c.xyzt.x == HUGE_VAL || !std::isfinite(c.xyzt.x) || proj_errno(pj) != 0) return false;
        out_lon = c.xyzt.x;
        out_lat = c.xyzt.y;
        return true;
    }
};

struct Tally {
    long compared = 0, inside = 0, decision_differs = 0, edge_only_kform = 0;
    double worst = 0;
    std::string first_fault;
};

void compare(Proj &proj, kform::TinSource source, double lat, double lon, Tally &t) {
    const kform::TinIndex &index = kform::build_tin_index(source);
    double plat = 0, plon = 0, klat = 0, klon = 0;
    kform::TinHit hit;
    const bool p = proj.trans(source, lat, lon, plat, plon);
    const bool k = index.transform(lat, lon, klat, klon, hit);
    ++t.compared;
    char buf[200];
    if (!p && k && std::min({hit.weight[0], hit.weight[1], hit.weight[2]}) > -1e-10 &&
        hit.weight[2] < 1e-12) {
        ++t.edge_only_kform;
        return;
    }
    if (p != k) {
        if (t.decision_differs++ == 0) {
            std::snprintf(buf, sizeof buf, "%.12f %.12f: PROJ %s, kform %s", lat, lon,
                          p ? "inside" : "outside", k ? "inside" : "outside");
            t.first_fault = buf;
        }
        return;
    }
    if (!p) return;
    ++t.inside;
    const double d = std::max(std::fabs(plat - klat), std::fabs(plon - klon));
    if (d > t.worst) t.worst = d;
    if (d > kTolerance && t.first_fault.empty()) {
        std::snprintf(buf, sizeof buf, "%.12f %.12f: differs by %.3g degrees", lat, lon, d);
        t.first_fault = buf;
    }
}

void report(const char *what, kform::TinSource source, const Tally &t) {
    std::printf("%-26s %s: %ld positions, %ld inside, worst %.3g degrees, %ld on an edge "
                "answered by kform only\n", what,
                source == kform::kTinFromNgo1948 ? "NGO1948 -> EUREF89" : "EUREF89 -> NGO1948",
                t.compared, t.inside, t.worst, t.edge_only_kform);
    EXPECT_EQ(t.decision_differs, 0) << what << ": " << t.first_fault;
    EXPECT_LE(t.worst, kTolerance) << what << ": " << t.first_fault;
}

class TinOracle : public ::testing::TestWithParam<kform::TinSource> {
  protected:
    void SetUp() override { ASSERT_NE(proj.pj, nullptr) << "PROJ cannot read " << KFORM_TIN_FILE; }
    Proj proj;
    const kform::Triangulation &tin = *kform::build_triangulation();
    int lon_col() const { return GetParam() == kform::kTinFromNgo1948 ? 2 : 0; }
};

TEST_P(TinOracle, RandomPositionsOverTheBox) {
    const int c = lon_col();
    double lon_min = 1e9, lon_max = -1e9, lat_min = 1e9, lat_max = -1e9;
    for (int32_t i = 0; i < tin.vertex_count; ++i) {
        lon_min = std::min(lon_min, tin.vertices[i][c]), lon_max = std::max(lon_max, tin.vertices[i][c]);
        lat_min = std::min(lat_min, tin.vertices[i][c + 1]), lat_max = std::max(lat_max, tin.vertices[i][c + 1]);
    }
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> ulat(lat_min - 0.1, lat_max + 0.1), ulon(lon_min - 0.1, lon_max + 0.1);
    Tally t;
    for (int i = 0; i < 10000; ++i) compare(proj, GetParam(), ulat(rng), ulon(rng), t);
    report("random over the box", GetParam(), t);
    EXPECT_GT(t.inside, 1000);
}

TEST_P(TinOracle, RandomPositionsInsideTriangles) {
    const int c = lon_col();
    std::mt19937_64 rng(4815);
    std::uniform_int_distribution<int32_t> pick(0, tin.triangle_count - 1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Tally t;
    for (int i = 0; i < 10000; ++i) {
        const int32_t *v = tin.triangles[pick(rng)];
        double a = u(rng), b = u(rng);
        if (a + b > 1) a = 1 - a, b = 1 - b;
        const double w[3] = {1 - a - b, a, b};
        double lat = 0, lon = 0;
        for (int j = 0; j < 3; ++j) {
            lon += w[j] * tin.vertices[v[j]][c];
            lat += w[j] * tin.vertices[v[j]][c + 1];
        }
        compare(proj, GetParam(), lat, lon, t);
    }
    report("random inside triangles", GetParam(), t);
    EXPECT_GT(t.inside, 9900);
}

TEST_P(TinOracle, EveryVertexAndEveryEdgeMiddle) {
    const int c = lon_col();
    Tally vertices, edges;
    for (int32_t i = 0; i < tin.vertex_count; ++i)
        compare(proj, GetParam(), tin.vertices[i][c + 1], tin.vertices[i][c], vertices);
    for (int32_t k = 0; k < tin.triangle_count; ++k)
        for (int j = 0; j < 3; ++j) {
            const double *a = tin.vertices[tin.triangles[k][j]];
            const double *b = tin.vertices[tin.triangles[k][(j + 1) % 3]];
            compare(proj, GetParam(), 0.5 * (a[c + 1] + b[c + 1]), 0.5 * (a[c] + b[c]), edges);
        }
    report("every vertex", GetParam(), vertices);
    report("every edge middle", GetParam(), edges);
}

// The library's prediction step (radians in and out, as the chains call it)
// gives the index's answer.
TEST_P(TinOracle, PredictionStepThroughRadians) {
    constexpr double kDegPerRad = 206264.806247 / 3600.0;
    const int c = lon_col();
    const int32_t direction = GetParam() == kform::kTinFromNgo1948 ? 0 : 1;
    std::mt19937_64 rng(99);
    std::uniform_int_distribution<int32_t> pick(0, tin.triangle_count - 1);
    double worst = 0;
    for (int i = 0; i < 2000; ++i) {
        const int32_t *v = tin.triangles[pick(rng)];
        const double lat = (tin.vertices[v[0]][c + 1] + tin.vertices[v[1]][c + 1] + tin.vertices[v[2]][c + 1]) / 3;
        const double lon = (tin.vertices[v[0]][c] + tin.vertices[v[1]][c] + tin.vertices[v[2]][c]) / 3;
        double plat, plon, rb = 0, rl = 0, r1 = 0, r2 = 0;
        int32_t status = -1, flag = -1, count = 0;
        char ids[20 * 8];
        ASSERT_TRUE(proj.trans(GetParam(), lat, lon, plat, plon));
        kform::predict(direction, lat / kDegPerRad, lon / kDegPerRad, rb, rl, status, flag, r1, r2,
                       nullptr, count, ids);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(count, 3);
        worst = std::max({worst, std::fabs(rb * kDegPerRad - plat), std::fabs(rl * kDegPerRad - plon)});
    }
    EXPECT_LE(worst, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(BothDirections, TinOracle,
                         ::testing::Values(kform::kTinFromNgo1948, kform::kTinFromEuref89));

}  // namespace
