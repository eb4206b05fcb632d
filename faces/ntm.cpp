// ntm.cpp - the NTM zones through the library's transverse Mercator (see
// ntm.h).
#include "ntm.h"

#include <cmath>

#include "constants.h"
#include "vntsub/kernel.h"

namespace kform::api {

namespace {
// Both NTM directions pass these GRS80 parameters to tm_gauss_sphere with a scale of 1.0, so every
// zone uses the same ellipsoid and scale.
constexpr double kA = kGrs80A, kF = kGrs80F;  // the defined GRS80
constexpr double kLatitudeOfOrigin = 58.0;
constexpr double kFalseEasting = 100000.0, kFalseNorthing = 1000000.0;
constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;

// The northing the projection gives the latitude of origin.
double origin_northing() {
    // Computed once, on the first call: the northing that tm_gauss_sphere gives 58 N on the
    // central meridian (longitude offset 0). Subtracting it puts the latitude of origin at the
    // false northing of 1 000 000 m.
    static const double n = [] {
        double lat = kLatitudeOfOrigin * kRadPerDeg, lon = 0, northing = 0, easting = 0;
        kform::tm_gauss_sphere(kA, kF, Direction::Forward, 1.0, 0.0, lat, lon, northing, easting);
        return northing;
    }();
    return n;
}
}  // namespace

// This uses floor, not truncation, so 10.7 gives zone 10 and -0.5 gives zone -1. Nothing here
// checks the result against zones 5-30.
int ntm_zone_of(double longitude) { return static_cast<int>(std::floor(longitude)); }

double ntm_central_meridian(int zone) { return zone + 0.5; }

void ntm_forward(int zone, double latitude, double longitude, double &northing, double &easting) {
    // The longitude becomes an offset from the zone's central meridian, in radians. For example,
    // zone 10 at 10.7 E gives 0.2 degrees.
    double lat = latitude * kRadPerDeg, lon = (longitude - ntm_central_meridian(zone)) * kRadPerDeg;
    kform::tm_gauss_sphere(kA, kF, Direction::Forward, 1.0, 0.0, lat, lon, northing, easting);
    // The origin shift and the false easting are applied after projecting.
    northing = northing - origin_northing() + kFalseNorthing;
    easting += kFalseEasting;
}

void ntm_inverse(int zone, double northing, double easting, double &latitude, double &longitude) {
    double lat = 0, lon = 0;
    // These undo the two shifts of ntm_forward before the reverse projection, which fills lat and
    // lon from n and e.
    double n = northing - kFalseNorthing + origin_northing(), e = easting - kFalseEasting;
    kform::tm_gauss_sphere(kA, kF, Direction::Reverse, 1.0, 0.0, lat, lon, n, e);
    latitude = lat / kRadPerDeg;
    // The central meridian is added back to turn the offset into degrees east of Greenwich.
    longitude = lon / kRadPerDeg + ntm_central_meridian(zone);
}

}  // namespace kform::api
