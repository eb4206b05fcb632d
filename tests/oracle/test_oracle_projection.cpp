// The kernel's projections against PROJ, an independent implementation: the
// grid series and the exact transverse Mercator on NGO1948 axes 1-8 and the
// ED50 and EUREF89 UTM zones 31-36, and the geocentric conversion. PROJ is
// given the kernel's own ellipsoid constants, so that only the mathematics is
// compared. The worst differences are printed for the record.
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "vntsub/kernel.h"
#include "../common/worst.h"

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr double kArcsec = kDeg / 3600.0;
constexpr double kM58 = 6430707.9193;
// The NGO1948 axis meridians, in units of 10 arc-minutes from Oslo.
constexpr double kOsloDeg = 10.0 + 43.0 / 60.0 + 22.5 / 3600.0;
constexpr int kAxisMeridian[8] = {-28, -14, 0, 15, 37, 61, 85, 110};

struct Ellipsoid {
    int k;
    double a, f, k0, fe;
};
const Ellipsoid kEllipsoids[3] = {{1, 6377492.0176, 0.003342773181, 1.0, 0.0},
                                  {2, 6378388.0, 0.003367003367, 0.9996, 500000.0},
                                  {3, 6378137.0, 0.003352810681, 0.9996, 500000.0}};

// One grid: an ellipsoid and a central meridian in degrees.
struct Grid {
    const Ellipsoid *e;
    double meridian_deg;
    std::string name;
};

std::vector<Grid> all_grids() {
    std::vector<Grid> g;
    for (int axis = 1; axis <= 8; ++axis)
        g.push_back({&kEllipsoids[0], kOsloDeg + kAxisMeridian[axis - 1] / 6.0,
                     "NGO1948 axis " + std::to_string(axis)});
    for (int k = 2; k <= 3; ++k)
        for (int zone = 31; zone <= 36; ++zone)
            g.push_back({&kEllipsoids[k - 1], 6.0 * zone - 183.0,
                         std::string(k == 2 ? "ED50" : "EUREF89") + " zone " +
                             std::to_string(zone)});
    return g;
}

std::string fmt(const char *f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

class Oracle : public ::testing::Test {
   protected:
    void SetUp() override { ctx_ = proj_context_create(); }
    void TearDown() override {
        for (PJ *p : made_) proj_destroy(p);
        proj_context_destroy(ctx_);
    }
    // Exact transverse Mercator on the grid, northing from the grid's origin.
    PJ *tmerc(const Grid &g) {
        const Ellipsoid &e = *g.e;
        std::string def = "+proj=tmerc +algo=poder_engsager +a=" + fmt("%.4f", e.a) +
                          " +f=" + fmt("%.12g", e.f) + " +lat_0=" + (e.k == 1 ? "58" : "0") +
                          " +lon_0=" + fmt("%.12f", g.meridian_deg) + " +k_0=" +
                          fmt("%.4f", e.k0) + " +x_0=" + fmt("%.1f", e.fe) + " +y_0=0";
        return make(def);
    }
    PJ *make(const std::string &def) {
        PJ *p = proj_create(ctx_, def.c_str());
        EXPECT_NE(p, nullptr) << def;
        if (p) made_.push_back(p);
        return p;
    }
    PJ_CONTEXT *ctx_ = nullptr;
    std::vector<PJ *> made_;
};

// Grid series in its own domain: 58-71 N within 3 degrees of the meridian,
// both directions, against the oracle.
TEST_F(Oracle, GridSeriesOnEveryAxisAndZone) {
    Worst worst_m, worst_back, worst_inv, worst_inv_m;
    constexpr double kEarthRadius = 6371000.0;
    for (const Grid &g : all_grids()) {
        PJ *p = tmerc(g);
        ASSERT_NE(p, nullptr);
        for (double lat = 58.0; lat <= 71.0; lat += 0.05) {
            for (double dl = -3.0; dl <= 3.0; dl += 0.25) {
                PJ_COORD c = proj_coord((g.meridian_deg + dl) * kDeg, lat * kDeg, 0, 0);
                PJ_COORD r = proj_trans(p, PJ_FWD, c);
                double n = 0, e = 0, b = 0, l = 0;
                int32_t st = -1;
                kform::grid_series(g.e->k, 1, lat * kDeg, dl * kDeg, n, e, st);
                ASSERT_EQ(st, 0) << g.name;
                const double d = std::hypot(n - r.xy.y, e - r.xy.x);
                worst_m.add(d, [&] {
                    std::ostringstream at;
                    at << g.name << " " << lat << " " << dl;
                    return at.str();
                });

                kform::grid_series(g.e->k, 2, n, e, b, l, st);
                ASSERT_EQ(st, 0);
                const double back = std::max(std::fabs(b - lat * kDeg), std::fabs(l - dl * kDeg));
                worst_back.add(back, [&] {
                    std::ostringstream at;
                    at << g.name << " " << lat << " " << dl;
                    return at.str();
                });

                // The inverse from the oracle's grid position.
                kform::grid_series(g.e->k, 2, r.xy.y, r.xy.x, b, l, st);
                ASSERT_EQ(st, 0);
                const double inv = std::max(std::fabs(b - lat * kDeg), std::fabs(l - dl * kDeg));
                worst_inv.add(inv, [&] {
                    std::ostringstream at;
                    at << g.name << " " << lat << " " << dl;
                    return at.str();
                });
                // On the ground: within 0.1 mm as the forward direction.
                const double ground = std::hypot((b - lat * kDeg) * kEarthRadius,
                                                 (l - dl * kDeg) * kEarthRadius * std::cos(lat * kDeg));
                worst_inv_m.add(ground, [&] {
                    std::ostringstream at;
                    at << g.name << " " << lat << " " << dl;
                    return at.str();
                });
            }
        }
    }
    EXPECT_LT(worst_m.value, 1e-4) << worst_m.at;
    EXPECT_LT(worst_back.value, 1e-5 * kArcsec) << worst_back.at;
    EXPECT_LT(worst_inv.value, 1e-5 * kArcsec) << worst_inv.at;
    EXPECT_LT(worst_inv_m.value, 1e-4) << worst_inv_m.at;
    std::printf("grid series vs oracle: %.3g m forward, %.3g\" (%.3g m) inverse; forward+inverse %.3g\"\n",
                worst_m.value, worst_inv.value / kArcsec, worst_inv_m.value,
                worst_back.value / kArcsec);
}

// The exact projection within 6 degrees of the meridian from the equator to
// 84 N, on every ellipsoid; and the grid conversion over the same ground.
TEST_F(Oracle, ExactProjectionWithinSixDegrees) {
    Worst worst_exact, worst_exact_inv;
    Worst worst_series;
    for (const Ellipsoid &el : kEllipsoids) {
        const Grid g{&el, 9.0, "ellipsoid " + std::to_string(el.k)};
        PJ *p = tmerc(g);
        ASSERT_NE(p, nullptr);
        for (double lat = 0.5; lat <= 84.0; lat += 0.5) {
            for (double dl = -6.0; dl <= 6.0; dl += 0.5) {
                PJ_COORD r =
                    proj_trans(p, PJ_FWD, proj_coord((9.0 + dl) * kDeg, lat * kDeg, 0, 0));
                double phi = lat * kDeg, lam = dl * kDeg, n = 0, e = 0;
                kform::tm_gauss_sphere(el.a, el.f, 0, el.k0, el.fe, phi, lam, n, e);
                if (el.k == 1) n -= kM58;
                const double d = std::hypot(n - r.xy.y, e - r.xy.x);
                worst_exact.add(d, [&] {
                    std::ostringstream at;
                    at << g.name << " " << lat << " " << dl;
                    return at.str();
                });

                double b = 0, l = 0, ni = r.xy.y + (el.k == 1 ? kM58 : 0.0), ei = r.xy.x;
                kform::tm_gauss_sphere(el.a, el.f, 1, el.k0, el.fe, b, l, ni, ei);
                const double inv = std::max(std::fabs(b - lat * kDeg), std::fabs(l - dl * kDeg));
                worst_exact_inv.add(inv, [&] {
                    std::ostringstream at;
                    at << g.name << " " << lat << " " << dl;
                    return at.str();
                });

                // The grid conversion answers here too, by its series where
                // that is accurate and by the exact projection elsewhere:
                // within 0.1 mm either way.
                double ns = 0, es = 0;
                int32_t st = -1;
                kform::grid_series(el.k, 1, lat * kDeg, dl * kDeg, ns, es, st);
                ASSERT_EQ(st, 0);
                const double ds = std::hypot(ns - r.xy.y, es - r.xy.x);
                worst_series.add(ds, [&] {
                    std::ostringstream at;
                    at << g.name << " at " << lat << " N " << std::showpos << dl << " deg";
                    return at.str();
                });
            }
        }
    }
    EXPECT_LT(worst_exact.value, 1e-4) << worst_exact.at;
    EXPECT_LT(worst_exact_inv.value, 1e-5 * kArcsec) << worst_exact_inv.at;
    std::printf("exact projection vs oracle within 6 deg: %.3g m forward, %.3g\" inverse\n",
                worst_exact.value, worst_exact_inv.value / kArcsec);
    EXPECT_LT(worst_series.value, 1e-4) << worst_series.at;
    std::printf("grid conversion 0-84 N within 6 deg: worst %.3g m, %s\n", worst_series.value,
                worst_series.at.c_str());
}

// Terms of the NGO1948 forward series at (lat, dl), radians: where the count
// changes the result steps by the term dropped (up to 2 mm at the far corners
// of the limits below), which is the series' own behaviour and no hand-over.
int ngo_series_terms(double lat, double dl) {
    const double u = (kform::isometric_latitude(lat, 1) - 1.500394111116) / 2, v = dl / 2;
    return static_cast<int>(29.0 * (u * u + v * v) + 10.0) + 2;
}

// NGO1948 geographic positions over the whole of their validity limits
// (latitude 1.0-1.25 rad, longitude 0.07-0.58 rad from Greenwich, up to 27
// degrees from an axis meridian) project onto every axis within 3 mm of the
// oracle, and no hand-over between the series and the exact projection shows
// as a step: between neighbours 0.01 degrees apart, the difference from the
// oracle changes by less than 0.5 mm wherever the series keeps its terms.
// Near the axis meridians the hand-over lines themselves (about 55.2 N and
// 72.2 N) are crossed with steps of less than 0.5 mm too.
TEST_F(Oracle, NgoForwardOverTheGeographicLimits) {
    Worst worst, worst_step;
    for (int axis = 1; axis <= 8; ++axis) {
        const Grid g{&kEllipsoids[0], kOsloDeg + kAxisMeridian[axis - 1] / 6.0,
                     "axis " + std::to_string(axis)};
        PJ *p = tmerc(g);
        ASSERT_NE(p, nullptr);
        auto error = [&](double lat_deg, double lon_deg, double &dn, double &de) {
            const double dl = (lon_deg - g.meridian_deg) * kDeg;
            double n = 0, e = 0;
            int32_t st = -1;
            kform::grid_series(1, 1, lat_deg * kDeg, dl, n, e, st);
            EXPECT_EQ(st, 0) << g.name << " " << lat_deg << " " << lon_deg;
            const PJ_COORD r = proj_trans(p, PJ_FWD, proj_coord(lon_deg * kDeg, lat_deg * kDeg, 0, 0));
            dn = n - r.xy.y;
            de = e - r.xy.x;
        };
        auto scan = [&](double lon_deg, double lat_from, double lat_to, double step, bool limits) {
            double pn = 0, pe = 0;
            int terms = -1;
            for (double lat = lat_from; lat <= lat_to; lat += step) {
                double dn = 0, de = 0;
                error(lat, lon_deg, dn, de);
                if (limits) {
                    const double d = std::hypot(dn, de);
                    worst.add(d, [&] {
                        std::ostringstream at;
                        at << g.name << " " << lat << " " << lon_deg;
                        return at.str();
                    });
                }
                const int t = ngo_series_terms(lat * kDeg, (lon_deg - g.meridian_deg) * kDeg);
                if (t == terms) {
                    const double jump = std::hypot(dn - pn, de - pe);
                    worst_step.add(jump, [&] {
                        std::ostringstream at;
                        at << g.name << " " << lat << " " << lon_deg;
                        return at.str();
                    });
                }
                pn = dn;
                pe = de;
                terms = t;
            }
        };
        for (double lon = 0.07 / kDeg; lon <= 0.58 / kDeg; lon += 0.5) scan(lon, 1.0 / kDeg, 1.25 / kDeg, 0.01, true);
        scan(0.58 / kDeg, 1.0 / kDeg, 1.25 / kDeg, 0.01, true);
        for (double dl = -12; dl <= 12; dl += 4) {
            scan(g.meridian_deg + dl, 55.0, 55.4, 0.0005, false);
            scan(g.meridian_deg + dl, 72.0, 72.4, 0.0005, false);
        }
    }
    EXPECT_LT(worst.value, 0.003) << worst.at;
    EXPECT_LT(worst_step.value, 0.0005) << worst_step.at;
    std::printf("NGO1948 forward over its limits: worst %.3f mm; worst step %.3f mm\n",
                worst.value * 1e3, worst_step.value * 1e3);
}

// Geocentric coordinates: both directions against the oracle, and the round
// trip, from -100 m to 9000 m.
TEST_F(Oracle, GeocentricConversion) {
    const double a = 6378137.0, f = 0.003352810681;
    PJ *p = make("+proj=cart +a=6378137 +f=0.003352810681");
    ASSERT_NE(p, nullptr);
    Worst worst_fwd, worst_inv, worst_h;
    for (double h0 : {-100.0, 0.0, 500.0, 2500.0, 9000.0}) {
        for (double lat = -89.0; lat <= 89.0; lat += 1.0) {
            if (lat == 0.0) continue;
            for (double lon = -177.0; lon <= 177.0; lon += 23.0) {
                PJ_COORD r = proj_trans(p, PJ_FWD, proj_coord(lon * kDeg, lat * kDeg, h0, 0));
                double phi = lat * kDeg, lam = lon * kDeg, h = h0, X = 0, Y = 0, Z = 0;
                int32_t st = -1;
                kform::bxtran_compute(a, f, phi, lam, h, X, Y, Z, st);
                ASSERT_EQ(st, 0);
                const double d = std::sqrt((X - r.xyz.x) * (X - r.xyz.x) +
                                           (Y - r.xyz.y) * (Y - r.xyz.y) +
                                           (Z - r.xyz.z) * (Z - r.xyz.z));
                worst_fwd.add(d, [&] {
                    std::ostringstream at;
                    at << lat << " " << lon << " " << h0;
                    return at.str();
                });

                X = r.xyz.x;
                Y = r.xyz.y;
                Z = r.xyz.z;
                phi = 0.0;
                kform::bxtran_compute(a, f, phi, lam, h, X, Y, Z, st);
                ASSERT_EQ(st, 0);
                const double ang = std::max(std::fabs(phi - lat * kDeg), std::fabs(lam - lon * kDeg));
                auto at = [&] {
                    std::ostringstream where;
                    where << lat << " " << lon << " " << h0;
                    return where.str();
                };
                worst_inv.add(ang, at);
                worst_h.add(std::fabs(h - h0), at);
            }
        }
    }
    EXPECT_LT(worst_fwd.value, 1e-4) << worst_fwd.at;
    EXPECT_LT(worst_inv.value, 1e-7 * kArcsec) << worst_inv.at;
    EXPECT_LT(worst_h.value, 1e-4) << worst_h.at;
    std::printf("geocentric vs oracle: %.3g m forward; inverse %.3g\" and %.3g m in height\n",
                worst_fwd.value, worst_inv.value / kArcsec, worst_h.value);
}

}  // namespace
