// test_oracle_zones.cpp - axis and zone changes and the UTM zone choice
// against PROJ's transverse Mercator, defined with the library's ellipsoid
// constants: a position is taken back to latitude and longitude by PROJ and
// projected by PROJ into the target zone.
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <sstream>
#include <vector>

#include "conversion.h"
#include "vntsub/kernel.h"
#include "../common/worst.h"
#include "../unit/zone_bands.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
constexpr double kArc58 = 6430707.9193;  // NGO1948 northings count from here
constexpr double kOslo = 10 + 43.0 / 60 + 22.5 / 3600;

// One PROJ transverse Mercator per zone: NGO1948 axes 1-8, ED50 zones 1-60,
// EUREF89 zones 101-160.
class Oracle {
public:
    Oracle() : ctx_(proj_context_create()) {}
    ~Oracle() {
        for (auto &entry : zones_) proj_destroy(entry.second);
        proj_context_destroy(ctx_);
    }
    Oracle(const Oracle &) = delete;
    Oracle &operator=(const Oracle &) = delete;

    // Grid coordinates (northing, easting as the library counts them).
    void to_grid(int zone, double lat_deg, double lon_deg, double &x, double &y) {
        PJ_COORD c = proj_coord(lon_deg * kDeg, lat_deg * kDeg, 0, 0);
        c = proj_trans(get(zone), PJ_FWD, c);
        x = c.xy.y - (zone <= 8 ? kArc58 : 0);
        y = c.xy.x;
    }

    void to_geo(int zone, double x, double y, double &lat_deg, double &lon_deg) {
        PJ_COORD c = proj_coord(y, x + (zone <= 8 ? kArc58 : 0), 0, 0);
        c = proj_trans(get(zone), PJ_INV, c);
        lat_deg = c.lp.phi / kDeg;
        lon_deg = c.lp.lam / kDeg;
    }

    static double meridian(int zone) {
        const int units[9] = {0, -28, -14, 0, 15, 37, 61, 85, 110};
        if (zone <= 8) return kOslo + units[zone] / 6.0;
        return 6.0 * (zone > 100 ? zone - 100 : zone) - 183;
    }

private:
    PJ *get(int zone) {
        auto it = zones_.find(zone);
        if (it != zones_.end()) return it->second;
        char def[256];
        if (zone <= 8)
            std::snprintf(def, sizeof def,
                          "+proj=tmerc +lat_0=0 +lon_0=%.15g +k=1 +x_0=0 +y_0=0 +a=6377492.0176 "
                          "+f=0.0033427731816 +units=m",
                          meridian(zone));
        else if (zone < 100)
            std::snprintf(def, sizeof def,
                          "+proj=tmerc +lat_0=0 +lon_0=%.15g +k=0.9996 +x_0=500000 +y_0=0 +a=6378388 "
                          "+f=0.003367003367 +units=m",
                          meridian(zone));
        else
            std::snprintf(def, sizeof def,
                          "+proj=tmerc +lat_0=0 +lon_0=%.15g +k=0.9996 +x_0=500000 +y_0=0 +a=6378137 "
                          "+f=0.003352810681 +units=m",
                          meridian(zone));
        PJ *pj = proj_create(ctx_, def);
        zones_[zone] = pj;
        return pj;
    }

    PJ_CONTEXT *ctx_;
    std::map<int, PJ *> zones_;
};

TEST(OracleZones, ChangesAgreeWithProjOverTheBands) {
    Oracle oracle;
    struct Pair {
        int zf, zt;
    };
    std::vector<Pair> pairs;
    for (int first : {1, 31, 131}) {
        const int last = first == 1 ? 8 : first + 5;
        for (int z = first; z < last; ++z) {
            pairs.push_back({z, z + 1});
            pairs.push_back({z + 1, z});
        }
    }
    // Changes over two or more zones, which go through geographic coordinates.
    pairs.insert(pairs.end(), {{1, 3}, {5, 3}, {8, 6}, {32, 34}, {35, 33}, {131, 133}, {136, 134}});

    Worst worst;
    for (const Pair &p : pairs) {
        const Band b = band_of(p.zf);
        for (int i = 0; i <= 30; ++i) {
            const double x = b.x_low + (b.x_high - b.x_low) * i / 30;
            for (int j = -20; j <= 20; ++j) {
                const double offset = b.half_width * j / 20;
                double y = b.yc + offset;
                if (p.zt < p.zf) y = p.zf > 100 ? 1000000 - b.yc - offset : b.yc - offset;
                double lat = 0, lon = 0, xe = 0, ye = 0;
                oracle.to_geo(p.zf, x, y, lat, lon);
                // Keep to positions within 9 degrees of the target meridian, where
                // the exact projection of either implementation is sound.
                if (std::fabs(lon - Oracle::meridian(p.zt)) > 9) continue;
                oracle.to_grid(p.zt, lat, lon, xe, ye);
                double xo = 0, yo = 0;
                int32_t status = 0;
                kform::zone_change(p.zf, p.zt, x, y, xo, yo, status);
                ASSERT_EQ(status, 0);
                const double err = std::hypot(xo - xe, yo - ye);
                worst.add(err, [&] {
                    std::ostringstream at;
                    at << p.zf << "->" << p.zt << " x " << x << " y " << y;
                    return at.str();
                });
            }
        }
    }
    EXPECT_LT(worst.value, 0.002) << worst.at;
    std::printf("zone changes, worst difference from PROJ: %.3f mm\n", worst.value * 1e3);
}

TEST(OracleZones, NormalisedPositionsAgreeWithProj) {
    Oracle oracle;
    Worst worst;
    for (int datum : {1, 2}) {
        const int base = datum == 1 ? 0 : 100;
        for (double lat = 56.25; lat <= 80.5; lat += 0.5) {
            for (double lon = 0.15; lon < 33; lon += 0.5) {
                const int own = expected_zone(lat, lon);
                for (int start = own - 1; start <= own + 1; ++start) {
                    if (start < 31 || start > 36) continue;
                    double x = 0, y = 0;
                    oracle.to_grid(base + start, lat, lon, x, y);
                    int32_t zone = 0;
                    double xo = 0, yo = 0;
                    kform::zone_normalise(datum, base + start, zone, x, y, xo, yo);
                    ASSERT_EQ(zone, base + own) << lat << " " << lon;
                    double xe = 0, ye = 0;
                    oracle.to_grid(base + own, lat, lon, xe, ye);
                    const double err = std::hypot(xo - xe, yo - ye);
                    worst.add(err, [&] {
                        std::ostringstream at;
                        at << "lat " << lat << " lon " << lon << " from " << base + start;
                        return at.str();
                    });
                }
            }
        }
    }
    EXPECT_LT(worst.value, 0.002) << worst.at;
    std::printf("zone normalisation, worst difference from PROJ: %.3f mm\n", worst.value * 1e3);
}

// Positions within centimetres of a boundary meridian, where the boundary
// polynomials of the two zones each put the boundary on the other zone's
// side: the walk from either zone settles, the conversion succeeds, and the
// position comes back in one of the two zones with its own coordinates there.
TEST(OracleZones, PositionsAtZoneBoundariesSettle) {
    Oracle oracle;
    Worst worst;
    for (int kind : {3, 7}) {
        const int base = kind == 3 ? 0 : 100;
        for (double boundary : {12.0, 18.0, 24.0, 30.0}) {
            const int west = int(boundary + 180) / 6;
            for (double lat : {54.2, 56.5, 59.0, 62.0, 66.0, 70.5, 73.0, 76.0, 79.0}) {
                for (int start : {west, west + 1}) {
                    double x0 = 0, y0 = 0;
                    oracle.to_grid(base + start, lat, boundary, x0, y0);
                    for (int mm = -30; mm <= 30; ++mm) {
                        const double y = y0 + mm * 0.001;
                        int16_t zone = 0, status = -1;
                        double xo = 0, yo = 0, ho = 0;
                        kform::ReportingStorage spare;
                        kform::gdtran(kind, start, x0, y, 0, kind, zone, xo, yo, ho, status, spare.refs());
                        ASSERT_EQ(status, 0) << kind << " lat " << lat << " lon " << boundary
                                             << " from " << start << " mm " << mm;
                        double la = 0, lo = 0;
                        oracle.to_geo(base + start, x0, y, la, lo);
                        // Within the polynomials' error either side's zone is right.
                        const int zw = expected_zone(lat, boundary - 1e-6);
                        const int ze = expected_zone(lat, boundary + 1e-6);
                        EXPECT_TRUE(zone == zw || zone == ze)
                            << kind << " lat " << lat << " lon " << boundary << " zone " << zone;
                        double xe = 0, ye = 0;
                        oracle.to_grid(base + zone, la, lo, xe, ye);
                        const double err = std::hypot(xo - xe, yo - ye);
                        worst.add(err, [&] {
                            std::ostringstream at;
                            at << kind << " lat " << lat << " lon " << boundary << " from " << start
                               << " mm " << mm;
                            return at.str();
                        });
                    }
                }
            }
        }
    }
    EXPECT_LT(worst.value, 0.002) << worst.at;
    std::printf("positions at zone boundaries, worst difference from PROJ: %.3f mm\n",
                worst.value * 1e3);
}

// Just north of 72 N the zones 32, 34 and 36 give way to their neighbours on
// either side, all along the parallel: the line lies 2.6 km lower on the
// central meridian than three degrees away from it.
TEST(OracleZones, SvalbardBandStartsAt72North) {
    Oracle oracle;
    for (int datum : {1, 2}) {
        const int base = datum == 1 ? 0 : 100;
        for (int own : {32, 34, 36}) {
            for (double lat : {71.9995, 72.0005, 72.02, 72.05, 72.1, 72.15, 72.19, 72.2}) {
                for (double off : {-2.9, -1.5, -0.2, 0.2, 1.5, 2.9}) {
                    const double lon = Oracle::meridian(own) + off;
                    const int zone = base + expected_zone(lat, lon);
                    double x = 0, y = 0;
                    oracle.to_grid(base + own, lat, lon, x, y);
                    int32_t zone_out = 0;
                    double xo = 0, yo = 0;
                    kform::zone_normalise(datum, base + own, zone_out, x, y, xo, yo);
                    ASSERT_EQ(zone_out, zone) << "lat " << lat << " lon " << lon;
                    double xe = 0, ye = 0;
                    oracle.to_grid(zone, lat, lon, xe, ye);
                    EXPECT_LT(std::hypot(xo - xe, yo - ye), 0.002) << "lat " << lat << " lon " << lon;
                }
            }
        }
    }
}

}  // namespace
