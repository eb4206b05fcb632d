// units.cpp - between the host's units and the library's (see units.h).
#include "units.h"

#include "ntm.h"
#include "numbers.h"

namespace kform::api {

namespace {
// The library's northing of the equator for a southern point.
constexpr double kEquator = 10000000.0;
// The two UTM kinds are ED50 (3) and EUREF89 (7).
bool is_utm(const System &s) { return s.kind == 3 || s.kind == 7; }
}  // namespace

void to_library_units(const System &s, const Units &u, double &x, double &y) {
    // An NTM position (northing, easting) becomes EUREF89 geographic seconds, whatever the units.
    // A zone of 0 cannot be projected here.
    if (s.ntm) {  // northing, easting to EUREF89 geographic seconds
        double lat = 0, lon = 0;
        ntm_inverse(s.zone, x, y, lat, lon);
        x = lat * 3600.0;
        y = lon * 3600.0;
        return;
    }
    // A southern northing is converted to the library's marker convention. For example, 9 000 000
    // (1000 km south) becomes 11 000 000. Northings at or above 10 000 000 pass unchanged.
    if (is_utm(s) && u.south && x < kEquator) x = 2 * kEquator - x;
    if (s.origin == Origin::none) return;
    if (!u.seconds) {
        x *= 3600.0;
        y *= 3600.0;
    }
    // The Oslo meridian is subtracted after the scaling so that both values are in seconds.
    if (s.kind == 5 && longitudes_from_greenwich(s, u)) y -= kOsloSeconds;
}

void from_library_units(const System &s, const Units &u, double &x, double &y) {
    if (s.ntm) {  // EUREF89 geographic seconds into the system's zone
        const double lat = x / 3600.0, lon = y / 3600.0;
        ntm_forward(s.zone, lat, lon, x, y);
        return;
    }
    // This reverses the marker whether or not u.south is set, so 11 000 000 comes back as 9 000
    // 000.
    if (is_utm(s) && x > kEquator) x = 2 * kEquator - x;
    if (s.origin == Origin::none) return;
    // The Oslo shift comes before the division, while the values are still in seconds.
    if (s.kind == 5 && longitudes_from_greenwich(s, u)) y += kOsloSeconds;
    if (!u.seconds) {
        x /= 3600.0;
        y /= 3600.0;
    }
}

bool longitudes_from_greenwich(const System &s, const Units &u) {
    if (s.origin == Origin::none) return false;
    // A system named by EPSG code, and any geographic system other than kind 5, follows its own
    // origin. Only NGO1948 geographic named by kform follows u.greenwich.
    return s.by_epsg || s.kind != 5 ? s.origin == Origin::greenwich : u.greenwich;
}

int epsg_code(const System &s, const Units &u) {
    if (s.kind == 5) return longitudes_from_greenwich(s, u) ? 4273 : 4817;
    return s.epsg;
}

double greenwich_degrees(const System &s, const Units &u, double v) {
    if (u.seconds) v /= 3600.0;
    // Longitudes counted from Oslo get the Oslo meridian added, in degrees.
    if (s.origin != Origin::none && !longitudes_from_greenwich(s, u)) v += kOsloSeconds / 3600.0;
    return v;
}

double radians_from_oslo(double longitude_degrees) {
    return (longitude_degrees - kOsloSeconds / 3600.0) * (kPi / 180.0);
}

}  // namespace kform::api
