// The national build through its exports, as a host calls it, against PROJ
// on the same published triangulation: NGO1948 geographic (seconds of arc
// from the Oslo meridian, as the exports take them) and axis positions to
// EUREF89 and back at every vertex, at interior edges, at random positions
// and inside the folds; the folds the build reports against every triangle
// holding a position; the limits of NGO1948 input; and every EPSG code the
// faces take against PROJ's definition of it and its conversions.
#include <geodesic.h>
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "build.h"
#include "converter.h"
#include "reported.h"
#include "systems.h"
#include "triangulation.h"

namespace {

using kform::api::Build;
using kform::api::Converter;
using kform::api::Outcome;
using kform::api::System;

constexpr double kTolerance = 1e-9;  // degrees
constexpr double kOsloSeconds = 38602.5;

const Build &build(const char *name) {
    static std::map<std::string, Build> builds;
    auto it = builds.find(name);
    if (it == builds.end()) {
        Build b;
        std::string error;
        const std::string path = std::string(KFORM_LIB_DIR) + "/libkform_" + name + ".so";
        if (!kform::api::load_build(path, KFORM_LIB_DIR, b, error)) ADD_FAILURE() << error;
        it = builds.emplace(name, b).first;
    }
    return it->second;
}

// PROJ with the published files beside the repository on its search path.
struct Proj {
    PJ_CONTEXT *ctx = proj_context_create();
    Proj() {
        const char *paths[] = {KFORM_DATA_DIR, "/usr/share/proj"};
        proj_context_set_search_paths(ctx, 2, paths);
    }
    ~Proj() { proj_context_destroy(ctx); }
    PJ *create(const std::string &def) const { return proj_create(ctx, def.c_str()); }
};

const Proj &proj() {
    static Proj p;
    return p;
}

// PROJ's tinshift: forward EUREF89 -> NGO1948, inverse NGO1948 -> EUREF89.
struct TinShift {
    PJ *pj = proj().create(std::string("+proj=tinshift +file=") + KFORM_DATA_DIR +
                           "/no_kv_ETRS89NO_NGO48_TIN.json");
    ~TinShift() {
        if (pj) proj_destroy(pj);
    }
    bool trans(bool from_ngo, double lat, double lon, double &olat, double &olon) const {
        proj_errno_reset(pj);
        PJ_COORD c = proj_trans(pj, from_ngo ? PJ_INV : PJ_FWD, proj_coord(lon, lat, 0, 0));
        if (proj_errno(pj) != 0 || !std::isfinite(c.xyzt.x) || c.xyzt.x == HUGE_VAL) return false;
        olon = c.xyzt.x;
        olat = c.xyzt.y;
        return true;
    }
    // Whether PROJ's own answer moves by more than the tolerance within a
    // few ulps of the position (an edge or fold boundary it stands on).
    bool unstable(bool from_ngo, double lat, double lon) const {
        double a0 = 0, b0 = 0;
        const bool ok0 = trans(from_ngo, lat, lon, a0, b0);
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                double la = lat, lo = lon;
                for (int k = 0; k < std::abs(dy); ++k) la = std::nextafter(la, dy > 0 ? 90.0 : -90.0);
                for (int k = 0; k < std::abs(dx); ++k) lo = std::nextafter(lo, dx > 0 ? 180.0 : -180.0);
                double a = 0, b = 0;
                const bool ok = trans(from_ngo, la, lo, a, b);
                if (ok != ok0 || (ok && std::max(std::fabs(a - a0), std::fabs(b - b0)) > kTolerance))
                    return true;
            }
        return false;
    }
};

const TinShift &tinshift() {
    static TinShift t;
    return t;
}

// The national build's GeoTrans2 between NGO1948 geographic (degrees from
// Greenwich, handed over in seconds from the Oslo meridian) and EUREF89
// geographic; fold receives the first reserved argument.
bool national(bool from_ngo, double lat, double lon, double &olat, double &olon,
              double *fold = nullptr) {
    const Build &b = build("norge");
    const kform_test::Reported r =
        kform_test::geo2(b.GeoTrans2, from_ngo ? 5 : 6, 0, lat * 3600.0,
                         lon * 3600.0 - (from_ngo ? kOsloSeconds : 0.0), 0, from_ngo ? 6 : 5, 0);
    if (r.status != 0) return false;
    olat = r.x / 3600.0;
    olon = r.y / 3600.0 + (from_ngo ? 0.0 : kOsloSeconds / 3600.0);
    if (fold) *fold = r.r1;
    return true;
}

// Compares the build with PROJ at one position; positions where PROJ's own
// answer changes within a few ulps are counted apart, not compared.
struct Tally {
    long compared = 0, unstable = 0, faults = 0;
    std::map<std::string, long> unstable_at;  // by the kind of position
    double worst = 0;
    std::string first;
    void check(bool from_ngo, double lat, double lon, const char *kind = "") {
        double plat = 0, plon = 0, klat = 0, klon = 0;
        const bool p = tinshift().trans(from_ngo, lat, lon, plat, plon);
        const bool k = national(from_ngo, lat, lon, klat, klon);
        ++compared;
        const double d = p && k ? std::max(std::fabs(plat - klat), std::fabs(plon - klon)) : 0;
        if (p == k && d <= kTolerance) {
            worst = std::max(worst, d);
            return;
        }
        if (tinshift().unstable(from_ngo, lat, lon)) {
            ++unstable;
            ++unstable_at[kind];
            return;
        }
        if (faults++ == 0) {
            char buf[240];
            std::snprintf(buf, sizeof buf, "%s %.10f %.10f: PROJ %s %.10f %.10f, kform %s %.10f %.10f",
                          from_ngo ? "NGO1948" : "EUREF89", lat, lon, p ? "" : "(none)", plat, plon,
                          k ? "" : "(none)", klat, klon);
            first = buf;
        }
    }
};

// Random positions inside the triangles and the middles of their edges.
template <class Visit>
void positions(const Triangulation &tin, bool ngo, int random_per_triangle_percent, Visit visit) {
    // visit(lat, lon, kind)
    std::mt19937_64 rng(20261213);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int lon = ngo ? 2 : 0;
    for (size_t t = 0; t < tin.triangle_count(); ++t) {
        const auto &v = tin.triangle(t);
        const auto &a = tin.vertex(v[0]), &b = tin.vertex(v[1]), &c = tin.vertex(v[2]);
        for (int e = 0; e < 3; ++e) {
            const auto &p = tin.vertex(v[e]), &q = tin.vertex(v[(e + 1) % 3]);
            if (v[e] < v[(e + 1) % 3])
                visit(0.5 * (p[lon + 1] + q[lon + 1]), 0.5 * (p[lon] + q[lon]), "edge middles");
        }
        if (u(rng) * 100 < random_per_triangle_percent) {
            double r1 = u(rng), r2 = u(rng);
            if (r1 + r2 > 1) r1 = 1 - r1, r2 = 1 - r2;
            const double r3 = 1 - r1 - r2;
            visit(r1 * a[lon + 1] + r2 * b[lon + 1] + r3 * c[lon + 1],
                  r1 * a[lon] + r2 * b[lon] + r3 * c[lon], "random positions");
        }
    }
}

TEST(NationalExports, AgreeWithTinshiftAtVerticesEdgesAndRandomPositions) {
    const Triangulation &tin = national_triangulation();
    ASSERT_GT(tin.triangle_count(), 50000u);
    for (bool ngo : {true, false}) {
        Tally t;
        const int lon = ngo ? 2 : 0;
        for (size_t i = 0; i < tin.vertex_count(); ++i)
            t.check(ngo, tin.vertex(i)[lon + 1], tin.vertex(i)[lon], "vertices");
        positions(tin, ngo, 40, [&](double lat, double lon_, const char *kind) {
            t.check(ngo, lat, lon_, kind);
        });
        std::printf("%s -> : %ld positions, %ld where PROJ's answer changes within a few ulps (",
                    ngo ? "NGO1948" : "EUREF89", t.compared, t.unstable);
        for (const auto &[kind, n] : t.unstable_at) std::printf(" %s %ld", kind.c_str(), n);
        std::printf(" ), worst difference %.3g degrees\n", t.worst);
        EXPECT_EQ(t.faults, 0) << t.first;
        EXPECT_LT(t.unstable, t.compared / 200);
    }
    // The positions of the first reports: a thin triangle, and a mark.
    double lat = 0, lon = 0;
    ASSERT_TRUE(national(true, 58.949364606, 9.392389796, lat, lon));
    EXPECT_NEAR(lat, 58.950200438, 1e-9);
    EXPECT_NEAR(lon, 9.387815887, 1e-9);
    const auto &v314 = tin.vertex(314);
    ASSERT_TRUE(national(true, v314[3], v314[2], lat, lon));
    EXPECT_NEAR(lat, v314[1], 1e-10);
    EXPECT_NEAR(lon, v314[0], 1e-10);
}

// The spread of the answers of every triangle holding an NGO1948 position,
// worked out from the file alone, and the distance on the ellipsoid.
double geodesic_metres(double lat1, double lon1, double lat2, double lon2) {
    static geod_geodesic g = [] {
        geod_geodesic x;
        geod_init(&x, 6378137.0, 1 / 298.257222101);
        return x;
    }();
    double s = 0;
    geod_inverse(&g, lat1, lon1, lat2, lon2, &s, nullptr, nullptr);
    return s;
}

double reference_spread(const Triangulation &tin, double lat, double lon) {
    std::vector<std::pair<double, double>> answers;
    tin.answers(lat, lon, 1e-10, [&](double db, double dl) { answers.emplace_back(lat + db, lon + dl); });
    double worst = 0;
    for (size_t i = 0; i < answers.size(); ++i)
        for (size_t j = i + 1; j < answers.size(); ++j)
            worst = std::max(worst, geodesic_metres(answers[i].first, answers[i].second,
                                                    answers[j].first, answers[j].second));
    return worst;
}

TEST(NationalExports, FoldsAreReportedWithTheirSpreadAndNowhereElse) {
    const Triangulation &tin = national_triangulation();
    // The centroid of every triangle: where other triangles hold it too and
    // their answers differ by more than 1 mm, the build reports the spread.
    long folded = 0;
    double worst = 0;
    for (size_t t = 0; t < tin.triangle_count(); ++t) {
        const auto &v = tin.triangle(t);
        double lat = 0, lon = 0;
        for (size_t k : v) lat += tin.vertex(k)[3] / 3, lon += tin.vertex(k)[2] / 3;
        const double ref = reference_spread(tin, lat, lon);
        double olat = 0, olon = 0, fold = -1;
        if (!national(true, lat, lon, olat, olon, &fold)) {
            EXPECT_EQ(ref, 0) << "triangle " << t;  // degenerate: never chosen
            continue;
        }
        if (ref > 0.0011) {
            ++folded;
            worst = std::max(worst, ref);
            EXPECT_NEAR(fold, ref, 1e-4 * ref + 1e-6) << "triangle " << t;
        } else if (ref < 0.0009) {
            EXPECT_LE(fold, 0.001) << "triangle " << t;
        }
    }
    std::printf("%ld triangle centroids in folds, the worst spread %.3f m\n", folded, worst);
    EXPECT_GT(folded, 200);
    EXPECT_GT(worst, 3.5);
    // Random positions over the triangulation's box: marked exactly where
    // the triangles holding them disagree.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> ulat(57.6, 71.5), ulon(3.9, 31.9);
    long marked = 0, inside = 0;
    for (int i = 0; i < 100000; ++i) {
        const double lat = ulat(rng), lon = ulon(rng);
        double olat = 0, olon = 0, fold = -1;
        if (!national(true, lat, lon, olat, olon, &fold)) continue;
        ++inside;
        const double ref = reference_spread(tin, lat, lon);
        if (ref > 0.0011 || ref < 0.0009) {
            EXPECT_EQ(fold > 0.001, ref > 0.001) << lat << " " << lon << ": " << fold << " " << ref;
        }
        marked += fold > 0.001;
    }
    std::printf("%ld of %ld random positions inside marked as folds\n", marked, inside);
}

// NGO1948 axis positions reach the triangulation at the position the axis
// conversion gives, and the triangulation's area decides where they convert.
TEST(NationalExports, AxisPositionsReachTheTriangulationWhereTheyAre) {
    const Build &b = build("norge");
    const auto axis_to = [&](int16_t kind, int16_t axis, double n, double e, double &x, double &y) {
        int16_t kf = 4, zf = axis, kt = kind, zt = 0, st = 0;
        double h = 0, ho = 0;
        b.GeoTrans(&kf, &zf, &n, &e, &h, &kt, &zt, &x, &y, &ho, &st);
        return st;
    };
    // Reported: 0.107 m from cs2cs EPSG:27392 EPSG:25832. The triangle is a
    // sliver: micrometres of the projection move the answer by millimetres.
    PJ *pipe = proj_create_crs_to_crs(proj().ctx, "EPSG:27392", "EPSG:25832", nullptr);
    ASSERT_NE(pipe, nullptr);
    PJ_COORD c = proj_trans(pipe, PJ_FWD, proj_coord(109178.258, 56430.609, 0, 0));
    int16_t kf = 4, zf = 2, kt = 7, zt = 32, st = 0;
    double n = 109178.258, e = 56430.609, h = 0, x = 0, y = 0, ho = 0;
    b.GeoTrans(&kf, &zf, &n, &e, &h, &kt, &zt, &x, &y, &ho, &st);
    ASSERT_EQ(st, 0);
    EXPECT_LT(std::hypot(x - c.xyzt.y, y - c.xyzt.x), 0.01);
    proj_destroy(pipe);

    // At every vertex in the eastings of axes 2 and 3: the answer is the
    // triangulation's at the NGO1948 position the axis conversion gives,
    // which agrees with PROJ's projection.
    const Triangulation &tin = national_triangulation();
    long compared = 0, south = 0;
    for (int16_t axis : {2, 3}) {
        const double lon0 = kOsloSeconds / 3600.0 + (axis == 2 ? -14.0 : 0.0) / 6.0;
        char def[160];
        std::snprintf(def, sizeof def,
                      "+proj=tmerc +lat_0=58 +lon_0=%.12f +k=1 +x_0=0 +y_0=0 +a=6377492.018 "
                      "+rf=299.1528128",
                      lon0);
        PJ *tm = proj().create(def);
        ASSERT_NE(tm, nullptr);
        for (size_t i = 0; i < tin.vertex_count(); i += 3) {
            const auto &v = tin.vertex(i);
            if (std::fabs(v[2] - lon0) > 2.5) continue;
            PJ_COORD p = proj_trans(tm, PJ_FWD, proj_coord(v[2] * M_PI / 180, v[3] * M_PI / 180, 0, 0));
            const double pn = p.xyzt.y, pe = p.xyzt.x;
            double glat = 0, glon = 0, elat = 0, elon = 0;
            ASSERT_EQ(axis_to(5, axis, pn, pe, glat, glon), 0) << i;
            glat /= 3600, glon = glon / 3600 + kOsloSeconds / 3600;
            EXPECT_NEAR(glat, v[3], 1e-9) << i;
            EXPECT_NEAR(glon, v[2], 1e-9) << i;
            // (A vertex of the outer edge may land a hair outside it.)
            double tlat = 0, tlon = 0;
            const bool inside = tinshift().trans(true, glat, glon, tlat, tlon);
            if (tinshift().unstable(true, glat, glon)) continue;
            const int16_t st = axis_to(6, axis, pn, pe, elat, elon);
            EXPECT_EQ(st, inside ? 0 : 19) << "axis " << axis << " vertex " << i;
            if (inside && st == 0) {
                EXPECT_NEAR(elat / 3600, tlat, kTolerance) << i;
                EXPECT_NEAR(elon / 3600, tlon, kTolerance) << i;
            }
            ++compared;
            south += pn < -30000;
        }
        proj_destroy(tm);
    }
    EXPECT_GT(compared, 5000);
    EXPECT_GT(south, 0);  // south of 57.73 N on axis 2: refused before
}

TEST(NationalExports, WesternmostTrianglesConvert) {
    double lat = 0, lon = 0, plat = 0, plon = 0;
    ASSERT_TRUE(national(true, 61.0585884271, 3.9688, lat, lon));
    ASSERT_TRUE(tinshift().trans(true, 61.0585884271, 3.9688, plat, plon));
    EXPECT_NEAR(lat, plat, kTolerance);
    EXPECT_NEAR(lon, plon, kTolerance);
    // Just west of the limit and outside the triangles: refused.
    EXPECT_FALSE(national(true, 61.2, 3.9, lat, lon));
}

// ---- EPSG codes ---------------------------------------------------------

// What PROJ says of an EPSG code: the datum's name, the prime meridian's
// longitude and whether the first axis points east.
struct EpsgFacts {
    std::string datum;
    double prime_meridian = 0;
    bool east_first = false;
    int axes = 0;
};

bool epsg_facts(int code, EpsgFacts &f) {
    PJ *crs = proj().create("EPSG:" + std::to_string(code));
    if (!crs) return false;
    PJ *horizontal = proj_get_type(crs) == PJ_TYPE_COMPOUND_CRS
                         ? proj_crs_get_sub_crs(proj().ctx, crs, 0)
                         : proj_clone(proj().ctx, crs);
    PJ *datum = proj_crs_get_datum_forced(proj().ctx, horizontal);
    if (datum) f.datum = proj_get_name(datum);
    PJ *pm = proj_get_prime_meridian(proj().ctx, horizontal);
    if (pm) proj_prime_meridian_get_parameters(proj().ctx, pm, &f.prime_meridian, nullptr, nullptr);
    PJ *cs = proj_crs_get_coordinate_system(proj().ctx, horizontal);
    const char *direction = nullptr;
    if (cs) {
        f.axes = proj_cs_get_axis_count(proj().ctx, cs);
        proj_cs_get_axis_info(proj().ctx, cs, 0, nullptr, nullptr, &direction, nullptr, nullptr,
                              nullptr, nullptr);
    }
    f.east_first = direction && std::string(direction) == "east";
    for (PJ *p : {cs, pm, datum, horizontal, crs})
        if (p) proj_destroy(p);
    return true;
}

TEST(EpsgCodes, MeanWhatEpsgDefines) {
    std::vector<int> codes = {4258, 4937, 4936, 4273, 4817, 4230};
    for (int z = 1; z <= 8; ++z) codes.push_back(27390 + z);
    for (int z = 31; z <= 36; ++z) codes.push_back(25800 + z), codes.push_back(23000 + z);
    for (int code : codes) {
        SCOPED_TRACE("EPSG:" + std::to_string(code));
        const System *s = kform::api::find_system("EPSG:" + std::to_string(code));
        ASSERT_NE(s, nullptr);
        EpsgFacts f;
        ASSERT_TRUE(epsg_facts(code, f));
        const std::string datum = s->kind <= 3 ? "European Datum 1950"
                                  : s->kind <= 5 ? "NGO 1948"
                                                 : "European Terrestrial Reference System 1989";
        EXPECT_NE(f.datum.find(datum.substr(0, 14)), std::string::npos) << f.datum;
        EXPECT_EQ(s->east_first, f.east_first && !s->geocentric);
        if (s->kind == 5) {
            // Longitudes count from the prime meridian EPSG gives.
            const bool oslo = std::fabs(f.prime_meridian - 10.722916666667) < 1e-9;
            EXPECT_TRUE(oslo || f.prime_meridian == 0) << f.prime_meridian;
            EXPECT_EQ(s->origin == kform::api::Origin::oslo, oslo);
        }
    }
    EXPECT_EQ(kform::api::find_system("EPSG:4273")->origin, kform::api::Origin::greenwich);
}

// PROJ's conversion of one position between two CRS (EPSG order in, out).
PJ_COORD proj_convert(const char *from, const char *to, double a, double b, double c) {
    PJ *pj = proj_create_crs_to_crs(proj().ctx, from, to, nullptr);
    EXPECT_NE(pj, nullptr) << from << " -> " << to;
    if (!pj) return proj_coord(HUGE_VAL, HUGE_VAL, HUGE_VAL, 0);
    const PJ_COORD p = proj_trans(pj, PJ_FWD, proj_coord(a, b, c, 0));
    proj_destroy(pj);
    return p;
}

// A few positions through each code, against PROJ's conversion between the
// same codes (with the triangulation between NGO 1948 and ETRS89).
TEST(EpsgCodes, ConvertAsPROJDoes) {
    struct Case {
        const char *from, *to, *build;
        double a, b, c;   // in the source's EPSG order
        double tolerance;  // degrees or metres
    };
    const Case cases[] = {
        {"EPSG:4258", "EPSG:25832", "fjellstad", 60.0, 10.0, 0, 1e-4},
        {"EPSG:25833", "EPSG:4258", "fjellstad", 597596.4002, 6642762.0553, 0, 1e-9},
        {"EPSG:4273", "EPSG:4258", "norge", 69.65, 18.95, 0, 1e-9},
        {"EPSG:4817", "EPSG:4258", "norge", 61.0, -4.0, 0, 1e-9},
        {"EPSG:27392", "EPSG:25832", "norge", 6000.0, 30000.0, 0, 1e-3},
        {"EPSG:4258", "EPSG:4273", "norge", 63.4, 10.4, 0, 1e-9},
        {"EPSG:4937", "EPSG:4936", "fjellstad", 60.0, 10.0, 100.0, 1e-3},
        {"EPSG:4258", "EPSG:4936", "fjellstad", 60.0, 10.0, 100.0, 1e-3},
        {"EPSG:4936", "EPSG:4937", "fjellstad", 3144542.0, 554470.0, 5500563.7, 1e-3},
        {"EPSG:23032", "EPSG:4230", "fjellstad", 500000.0, 6450000.0, 0, 1e-8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const PJ_COORD p = proj_convert(c.from, c.to, c.a, c.b, c.c);
        const System *from = kform::api::find_system(c.from), *to = kform::api::find_system(c.to);
        ASSERT_TRUE(from && to);
        Converter conv(build(c.build), *from, *to);
        // The faces take and give EPSG's order; the converter works north first.
        const bool swap_in = from->east_first, swap_out = to->east_first;
        Outcome o;
        conv.convert(swap_in ? c.b : c.a, swap_in ? c.a : c.b, c.c, o, c.c != 0);
        ASSERT_EQ(o.status, 0);
        const double first = swap_out ? o.y : o.x, second = swap_out ? o.x : o.y;
        EXPECT_NEAR(first, p.xyzt.x, c.tolerance);
        EXPECT_NEAR(second, p.xyzt.y, c.tolerance);
        if (to->geocentric || c.c != 0) {
            EXPECT_NEAR(o.h, p.xyzt.z, 1e-3);
        }
    }
}

}  // namespace

namespace {

// The NTM zones against PROJ's definitions of EPSG:5105-5130, inside each
// zone and up to 3 degrees outside it, both ways.
TEST(NtmZones, AgreeWithPROJ) {
    std::mt19937_64 rng(5105);
    const System *geo = kform::api::find_system("euref89-geo");
    ASSERT_NE(geo, nullptr);
    for (int zone = 5; zone <= 30; ++zone) {
        SCOPED_TRACE("NTM zone " + std::to_string(zone));
        const System *ntm = kform::api::find_system("EPSG:" + std::to_string(5100 + zone));
        ASSERT_NE(ntm, nullptr);
        EXPECT_FALSE(ntm->east_first);
        EXPECT_EQ(kform::api::find_system("euref89-ntm" + std::to_string(zone))->epsg, 5100 + zone);
        PJ *pj = proj_create_crs_to_crs(proj().ctx, "EPSG:4258",
                                        ("EPSG:" + std::to_string(5100 + zone)).c_str(), nullptr);
        ASSERT_NE(pj, nullptr);
        Converter to_ntm(build("fjellstad"), *geo, *ntm), from_ntm(build("fjellstad"), *ntm, *geo);
        std::uniform_real_distribution<double> ulat(57.7, 71.3), uoff(-3.5, 3.5);
        for (int i = 0; i < 400; ++i) {
            const double lat = ulat(rng), off = uoff(rng), lon = zone + 0.5 + off;
            const double tolerance = std::fabs(off) <= 0.5 ? 1e-4 : 1e-3;
            const PJ_COORD p = proj_trans(pj, PJ_FWD, proj_coord(lat, lon, 0, 0));
            Outcome o;
            to_ntm.convert(lat, lon, 0, o, false);
            ASSERT_EQ(o.status, 0);
            EXPECT_NEAR(o.x, p.xyzt.x, tolerance) << lat << " " << lon;  // northing
            EXPECT_NEAR(o.y, p.xyzt.y, tolerance) << lat << " " << lon;
            from_ntm.convert(p.xyzt.x, p.xyzt.y, 0, o, false);
            ASSERT_EQ(o.status, 0);
            EXPECT_NEAR(o.x, lat, tolerance / 1e5);
            EXPECT_NEAR(o.y, lon, tolerance / 5e4);
        }
        proj_destroy(pj);
    }
    // euref89-ntm takes the zone of the longitude's whole degrees.
    const System *chosen = kform::api::find_system("euref89-ntm");
    ASSERT_NE(chosen, nullptr);
    Converter conv(build("fjellstad"), *geo, *chosen);
    Outcome o;
    conv.convert(63.4, 10.99, 0, o, false);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.zone, 10);
    conv.convert(63.4, 11.0, 0, o, false);
    EXPECT_EQ(o.zone, 11);
    conv.convert(63.4, 3.5, 0, o, false);  // west of zone 5
    EXPECT_EQ(o.status, 34);
}

// Compound codes name a horizontal system and a height system at once, and
// convert as PROJ converts them with the same national height models.
TEST(CompoundCodes, ConvertAsPROJDoes) {
    struct Case {
        const char *from, *to;
        double a, b, c;  // in the source's EPSG order
    };
    const Case cases[] = {
        {"EPSG:4937", "EPSG:5942", 60.0, 10.0, 140.0},   // ETRS89 + NN2000
        {"EPSG:5942", "EPSG:6144", 63.4, 10.4, 100.0},   // to ETRS89 + NN54
        {"EPSG:5942", "EPSG:5950", 63.4, 10.4, 100.0},   // NTM 10 + NN2000
        {"EPSG:5942", "EPSG:5972", 60.0, 10.0, 100.0},   // UTM 32 + NN2000
        {"EPSG:5973", "EPSG:6173", 473000.0, 7463000.0, 50.0},  // UTM 33 + NN2000 to + NN54
        {"EPSG:5965", "EPSG:6176", 2336000.0, 100000.0, 10.0},  // NTM 25 + NN2000 to UTM 36 + NN54
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const PJ_COORD p = proj_convert(c.from, c.to, c.a, c.b, c.c);
        kform::api::HeightSystem fh, th;
        std::string fname, tname, error;
        ASSERT_TRUE(kform::api::split_height_system(c.from, fname, fh, error)) << error;
        ASSERT_TRUE(kform::api::split_height_system(c.to, tname, th, error)) << error;
        const System *from = kform::api::find_system(fname), *to = kform::api::find_system(tname);
        ASSERT_TRUE(from && to);
        Converter conv(build("fjellstad"), *from, *to, {}, false, 0, false, fh, th, KFORM_LIB_DIR);
        ASSERT_TRUE(conv.heights_ready(error)) << error;
        Outcome o;
        conv.convert(from->east_first ? c.b : c.a, from->east_first ? c.a : c.b, c.c, o, true);
        ASSERT_EQ(o.status, 0);
        const double first = to->east_first ? o.y : o.x, second = to->east_first ? o.x : o.y;
        const double tolerance = to->origin == kform::api::Origin::none ? 1e-3 : 1e-8;
        EXPECT_NEAR(first, p.xyzt.x, tolerance);
        EXPECT_NEAR(second, p.xyzt.y, tolerance);
        EXPECT_NEAR(o.h, p.xyzt.z, 1e-3);
    }
}

}  // namespace
