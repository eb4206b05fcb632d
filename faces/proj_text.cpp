// proj_text.cpp - kform's systems as PROJ writes them (see proj_text.h).
#include "proj_text.h"

#include <cmath>
#include <cstdio>

#include "explain.h"

namespace kform::api {

namespace {

// The NGO1948 axes as the library projects them (vntsub/gridseries.cpp):
// the modified Bessel ellipsoid, origin 58 N on the axis meridian, scale 1,
// no false easting or northing.
constexpr double kNgoA = 6377492.0176;
constexpr double kNgoF = 0.003342773181;
constexpr double kNgoOriginLatitude = 58.0;

std::string format(const char *pattern, double a, double b = 0, double c = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, a, b, c);
    return buf;
}

}  // namespace

std::string proj_ngo1948_ellipsoid() {
    return format("+a=%.4f +rf=%.10f", kNgoA, 1.0 / kNgoF);
}

std::string proj_projection(const System &s, int zone, double meridian) {
    const double cm = meridian != 0 && s.kind == 4 ? meridian : central_meridian(s, zone);
    if (std::isnan(cm) || s.ntm || s.geocentric) return "";
    if (s.kind == 4 && zone >= 1 && zone <= 8)
        return format("+proj=tmerc +lat_0=%.0f +lon_0=%.15g +k=1 +x_0=0 +y_0=0 ", kNgoOriginLatitude,
                      cm) +
               proj_ngo1948_ellipsoid();
    if (s.kind == 7 && zone >= 1 && zone <= 60)
        return format("+proj=utm +zone=%.0f +ellps=GRS80", zone);
    return "";
}

}  // namespace kform::api
