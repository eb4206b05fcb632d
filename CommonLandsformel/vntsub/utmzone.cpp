// utmzone.cpp - UTM zones as the chains use them: the central meridian of a
// zone, a longitude counted from it, and the automatic choice of a zone with
// the Norwegian exceptions (the odd zones of Svalbard, zone 32 widened west
// over southwestern Norway).
#include "utmzone.h"

#include "constants.h"

namespace kform {

namespace {

// Truncation toward zero into an int32, kept inside a range where the zone
// arithmetic cannot overflow (and 0 for NaN).
int32_t trunc_to_int(double v) {
    if (!(v == v)) return 0;
    if (v > 1e6) return 1000000;
    if (v < -1e6) return -1000000;
    return static_cast<int32_t>(v);
}

// 6 degrees per UTM zone: a longitude in radians times 180 / (6 pi).
constexpr double kZonesPerRadian = 9.54929658517;
// Svalbard: north of 72 N between 3 E and 39 E only the odd zones 31..37.
constexpr double kSvalbardSouth = 1.256637062;  // 72 degrees
constexpr double kSvalbardWest = 0.05235987756;  // 3 degrees
constexpr double kSvalbardEast = 0.6806784083;   // 39 degrees
// Southwestern Norway: zone 32 reaches west to 3 E between 56 N and 64 N.
constexpr double kZone32West = 0.05235987756;     // 3 degrees
constexpr double kZone32South = 0.9773843812;     // 56 degrees
constexpr double kZone32North = 1.117010721;      // 64 degrees

}  // namespace

double utm_central_meridian(int32_t zone) {
    return static_cast<double>((zone - 31) * 6 + 3) / kDegPerRadLegacy;
}

int32_t choose_utm_zone(ZoneRule rule, double phi, double lambda) {
    if (rule != ZoneRule::Ed50Forward && phi > kSvalbardSouth && lambda > kSvalbardWest &&
        lambda < kSvalbardEast) {
        const int32_t k = trunc_to_int(lambda * kDegPerRadLegacy);
        return 2 * trunc_to_int((k - 9) * 0.08333333333333333) + 33;
    }
    int32_t zone;
    if (rule == ZoneRule::EurefInverse)
        zone = trunc_to_int(lambda * kZonesPerRadian) + 31;
    else
        zone = trunc_to_int(lambda * kZonesPerRadian + 31);
    if (zone == 31 && lambda > kZone32West && phi > kZone32South && phi < kZone32North)
        zone = 32;
    // Longitudes between 180 degrees and the validity limit of 3.142 rad give
    // 61 or 0: they lie in zone 1 or zone 60, on the other side of the 180th
    // meridian. A chosen zone is always one the chains can take back.
    if (zone > 60) zone = 1;
    if (zone < 1) zone = 60;
    return zone;
}

double longitude_in_zone(double lambda, int32_t zone) {
    double d = lambda - utm_central_meridian(zone);
    if (d > kPi) d -= 2 * kPi;
    if (d < -kPi) d += 2 * kPi;
    return d;
}

}  // namespace kform
