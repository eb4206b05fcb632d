// explain.cpp - messages that name the cause of a failed conversion (see
// explain.h).
#include "explain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "constants.h"
#include "ntm.h"
#include "statuses.h"

namespace kform::api {

std::string area_extent(const Build &build) {
    double lat[5], lon[5], zero = 0, l = 0;
    int32_t result = 0, count = 0;
    build.finomr2(&zero, &l, &result, lat, lon, &count);
    if (count < 1) return "";
    count = std::min(count, 5);
    const auto [lat0, lat1] = std::minmax_element(lat, lat + count);
    const auto [lon0, lon1] = std::minmax_element(lon, lon + count);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.4f-%.4f N, %.4f-%.4f E (NGO1948)", *lat0, *lat1, *lon0,
                  *lon1);
    return buf;
}

namespace {
// 1 NGO1948, 2 ED50, 3 EUREF89, by the system kind.
int datum(const System &s) {
    switch (s.kind) {
        case 2: case 3: return 2;
        case 6: case 7: case 8: return 3;
        default: return 1;
    }
}
}  // namespace

bool uses_municipal_area(const System &from, const System &to) { return datum(from) != datum(to); }

namespace {

// The coordinate of a geographic source outside the validity limits of its
// system kind (angles in degrees east of Greenwich), or "".
std::string outside_limits(const System &from, const Position &p, bool national) {
    double lat0 = -1.56 * kDegPerRad, lat1 = 1.56 * kDegPerRad;
    double lon0 = -3.142 * kDegPerRad, lon1 = 3.142 * kDegPerRad, h1 = 25000;
    if (from.kind == 5) {
        lat0 = 1 * kDegPerRad;
        lat1 = 1.25 * kDegPerRad;
        // The national build starts just west of its triangulation.
        lon0 = (national ? 0.069 : 0.07) * kDegPerRad;
        lon1 = 0.58 * kDegPerRad;
        h1 = 10000;
    } else if (from.kind != 2 && from.kind != 6) {
        return "";
    }
    char buf[200];
    const auto range = [&](const char *what, double v, double a, double b, int decimals) {
        // A huge value in exponent form: 1e300 is not written with 300 digits.
        char value[40];
        std::snprintf(value, sizeof value, std::fabs(v) < 1e9 ? "%.*f" : "%.*g",
                      std::fabs(v) < 1e9 ? decimals : 17, v);
        std::snprintf(buf, sizeof buf, "the %s %s lies outside %.*f to %.*f, the limits of %s",
                      what, value, decimals, a, decimals, b, from.name.c_str());
        return std::string(buf);
    };
    if (std::isfinite(p.lat) && (p.lat < lat0 || p.lat > lat1))
        return range("latitude", p.lat, lat0, lat1, 4);
    if (std::isfinite(p.lon) && (p.lon < lon0 || p.lon > lon1))
        return range("longitude (east of Greenwich)", p.lon, lon0, lon1, 4);
    if (std::isfinite(p.h) && (p.h < -500 || p.h > h1)) return range("height", p.h, -500, h1, 1);
    return "";
}

}  // namespace

std::string explain_status(int status, const System &from, const System &to, const Position &p,
                           const std::string &extent, BuildContext build) {
    std::string m = "status " + std::to_string(status) + ": ";
    const bool area = uses_municipal_area(from, to);
    char lon[64] = "";
    if (std::isfinite(p.lon))
        std::snprintf(lon, sizeof lon, std::fabs(p.lon) < 1e9 ? "longitude %.6f" : "longitude %.17g",
                      p.lon);
    // The national build's area is its triangulation; only a municipal
    // build without a fallback is pointed to the national one.
    const std::string outside_area =
        (build.national ? "the position lies outside the triangles of the national triangulation"
                          " (which spans "
                        : "the position lies outside the area of the municipal formula (") +
        (extent.empty() ? std::string("?") : extent) + ")" +
        (build.national || build.fallback
             ? std::string()
             : "; --fallback norge converts such positions with the national build");
    switch (status) {
        case 19: {
            const std::string limits = outside_limits(from, p, build.national);
            if (!limits.empty()) return m + limits;
            // A geographic source within its limits fails on the area only.
            const bool checked = from.kind == 2 || from.kind == 5 || from.kind == 6;
            if (area && checked && std::isfinite(p.lat) && std::isfinite(p.lon))
                return m + outside_area;
            if (!area)
                return m + "a coordinate or height lies outside the validity limits of " +
                       from.name;
            return m + "a coordinate or height lies outside the validity limits of " + from.name +
                   ", or " + outside_area;
        }
        case 90:
            return m + outside_area;
        case 64: case 76: case 96:
            return m + status_message(status) + (lon[0] ? std::string(": ") + lon : "");
        default:
            return m + status_message(status);
    }
}

double central_meridian(const System &s, int zone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (zone <= 0) return nan;
    if (s.ntm) return zone >= kFirstNtmZone && zone <= kLastNtmZone ? ntm_central_meridian(zone) : nan;
    if (s.kind == 3 || s.kind == 7) return zone <= 60 ? 6.0 * zone - 183.0 : nan;
    if (s.kind == 4 || s.kind == 10) {
        // Axis meridians from that of axis 3, the Oslo meridian.
        static const double kFromAxis3[8] = {-(4 + 40 / 60.0), -(2 + 20 / 60.0), 0,
                                              2.5, 6 + 10 / 60.0, 10 + 10 / 60.0,
                                              14 + 10 / 60.0, 18 + 20 / 60.0};
        return zone <= 8 ? kOsloSeconds / 3600.0 + kFromAxis3[zone - 1] : nan;
    }
    return nan;
}

}  // namespace kform::api
