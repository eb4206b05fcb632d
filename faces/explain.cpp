// explain.cpp - messages that name the cause of a failed conversion (see
// explain.h).
#include "explain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "constants.h"
#include "kinds.h"
#include "validity.h"
#include "ntm.h"
#include "statuses.h"

namespace kform::api {

// Asks the build's finomr2 for its area polygon, with both inputs at zero, and returns the
// bounding box of the corners it gives back. A count below 1 gives "".
std::string area_extent(const Build &build) {
    double lat[5], lon[5], zero = 0, l = 0;
    int32_t result = 0, count = 0;
    build.finomr2(&zero, &l, &result, lat, lon, &count);
    if (count < 1) return "";
    // The arrays hold five corners, so a larger count is cut to five rather than reading past
    // them.
    count = std::min(count, 5);
    // The bounding box of the corners: for latitudes 58.1, 58.4 and 58.2 this gives 58.1 and 58.4.
    const auto [lat0, lat1] = std::minmax_element(lat, lat + count);
    const auto [lon0, lon1] = std::minmax_element(lon, lon + count);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.4f-%.4f N, %.4f-%.4f E (NGO1948)", *lat0, *lat1, *lon0,
                  *lon1);
    return buf;
}

namespace {
// The datum of a system, by its kind.
Datum datum(const System &s) {
    // Only the ED50 and EUREF89 kinds are named; every other kind, local and axis systems
    // included, is taken as NGO1948.
    switch (s.kind) {
        case +Kind::Ed50Geo: case +Kind::Ed50Utm: return Datum::Ed50;
        case +Kind::EurefGeo: case +Kind::EurefUtm: case +Kind::EurefXyz: return Datum::Euref89;
        default: return Datum::Ngo1948;
    }
}
}  // namespace

// A job whose two systems have different datums is reported as going through the municipal area.
// NGO1948 axis to NGO1948 geographic is not; ED50 to EUREF89 is.
bool uses_municipal_area(const System &from, const System &to) { return datum(from) != datum(to); }

namespace {

// The coordinate of a geographic source outside the validity limits of its
// system kind (the library's own, validity.h; angles in degrees east of
// Greenwich), or "".
std::string outside_limits(const System &from, const Position &p, bool national) {
    // The limits are held in radians and turned to degrees here. ED50 and EUREF89 geographic share
    // the general limits. NGO1948 geographic has its own, and its western longitude limit depends
    // on whether the build is the national one.
    double lat0 = -kGeoLatitudeLimit * kDegPerRad, lat1 = kGeoLatitudeLimit * kDegPerRad;
    double lon0 = -kGeoLongitudeLimit * kDegPerRad, lon1 = kGeoLongitudeLimit * kDegPerRad;
    double h0 = kHeightMin, h1 = kHeightMax;
    if (from.kind == +Kind::NgoGeo) {
        lat0 = kNgoGeoLatitudeMin * kDegPerRad;
        lat1 = kNgoGeoLatitudeMax * kDegPerRad;
        lon0 = (national ? kNgoGeoLongitudeMinNational : kNgoGeoLongitudeMin) * kDegPerRad;
        lon1 = kNgoGeoLongitudeMax * kDegPerRad;
        h1 = kNgoGeoHeightMax;
    } else if (from.kind != +Kind::Ed50Geo && from.kind != +Kind::EurefGeo) {
        return "";
    }
    char buf[200];
    // A value below 1e9 in magnitude is written fixed with the given decimals, a larger one with
    // 17 significant digits. The limits are always written fixed.
    const auto range = [&](const char *what, double v, double a, double b, int decimals) {
        // A huge value in exponent form: 1e300 is not written with 300 digits.
        char value[40];
        std::snprintf(value, sizeof value, std::fabs(v) < 1e9 ? "%.*f" : "%.*g",
                      std::fabs(v) < 1e9 ? decimals : 17, v);
        std::snprintf(buf, sizeof buf, "the %s %s lies outside %.*f to %.*f, the limits of %s",
                      what, value, decimals, a, decimals, b, from.name.c_str());
        return std::string(buf);
    };
    // A NaN coordinate is unknown rather than out of range, so it is skipped. Only the first
    // coordinate out of range is named, in the order latitude, longitude, height.
    if (std::isfinite(p.lat) && (p.lat < lat0 || p.lat > lat1))
        return range("latitude", p.lat, lat0, lat1, 4);
    if (std::isfinite(p.lon) && (p.lon < lon0 || p.lon > lon1))
        return range("longitude (east of Greenwich)", p.lon, lon0, lon1, 4);
    if (std::isfinite(p.h) && (p.h < h0 || p.h > h1)) return range("height", p.h, h0, h1, 1);
    return "";
}

}  // namespace

std::string explain_status(int status, const System &from, const System &to, const Position &p,
                           const std::string &extent, BuildContext build) {
    std::string m = "status " + std::to_string(status) + ": ";
    const bool area = uses_municipal_area(from, to);
    char lon[64] = "";
    // The longitude is written only when it is known. Otherwise lon stays empty and statuses 64,
    // 76 and 96 leave it out.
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
        // When the job keeps its datum, only the limits can be at fault. When a datum change meets
        // a projected source or an unknown coordinate, both causes are named, since neither can be
        // told apart.
        case 19: {
            const std::string limits = outside_limits(from, p, build.national);
            if (!limits.empty()) return m + limits;
            // A geographic source within its limits fails on the area only.
            const bool checked = from.kind == +Kind::Ed50Geo || from.kind == +Kind::NgoGeo ||
                                 from.kind == +Kind::EurefGeo;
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
        // The library's message, followed by the source longitude when it is known, e.g. ":
        // longitude 5.123457".
        case 64: case 76: case 96:
            return m + status_message(status) + (lon[0] ? std::string(": ") + lon : "");
        default:
            return m + status_message(status);
    }
}

double central_meridian(const System &s, int zone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A zone of 0 or below has no meridian. NTM systems accept only zones kFirstNtmZone to
    // kLastNtmZone.
    if (zone <= 0) return nan;
    if (s.ntm) return zone >= kFirstNtmZone && zone <= kLastNtmZone ? ntm_central_meridian(zone) : nan;
    if (s.kind == +Kind::Ed50Utm || s.kind == +Kind::EurefUtm)
        return zone <= 60 ? 6.0 * zone - 183.0 : nan;
    // The zone picks one of eight axes, with zone 1 taking the first table entry. Seconds are
    // divided by 3600 and tens of minutes by 6 to give degrees.
    if (s.kind == +Kind::NgoAxis || s.kind == +Kind::Local) {
        // Axis meridians in units of 10 minutes of arc from the Oslo meridian.
        return zone <= 8 ? kOsloSeconds / 3600.0 + kNgoAxisMeridianTenMinutes[zone - 1] / 6.0
                         : nan;
    }
    return nan;
}

}  // namespace kform::api
