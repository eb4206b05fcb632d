// geocentric.cpp - geographic (latitude, longitude, ellipsoidal height) <->
// earth-centred cartesian coordinates on an ellipsoid given by its semi-major
// axis and flattening. A latitude of exactly zero asks for the cartesian to
// geographic direction (Bowring's one-step formula). bxtran_compute is the
// computation behind the bxtran export; the EUREF89 routines are the
// geocentric step of the chains, which the faces compile too.
#include <cmath>
#include <limits>

#include "constants.h"
#include "kform.h"
#include "vntsub/kernel.h"

namespace kform {

namespace {
// Smallest distance from the polar axis that the inverse works with: the
// single-precision value of 1e-4, widened.
constexpr double kMinAxisDistance = static_cast<double>(1e-4f);
}  // namespace

void bxtran_compute(double a, double f, double &latitude, double &longitude, double &h, double &X,
                    double &Y, double &Z, int32_t &status) {
    // Written so that NaN fails the range tests as well.
    status = 0;
    if (!(a >= 6000000.0 && a <= 7000000.0)) status = KFORM_ST_BAD_SEMIMAJOR;
    if (!(f >= 0.003 && f <= 0.004)) status = KFORM_ST_BAD_FLATTENING;
    const double e2 = (2.0 - f) * f;

    if (latitude == 0.0) {  // +0.0 and -0.0 alike
        // Cartesian to geographic; the results are written even when the
        // ellipsoid was refused above.
        double p = std::sqrt(X * X + Y * Y);
        if (std::fabs(p) < kMinAxisDistance) p = kMinAxisDistance;
        const double t = Z / ((1.0 - f) * p);  // tangent of the reduced latitude
        const double cb2 = 1.0 / (t * t + 1.0);
        const double cb = std::sqrt(cb2);
        const double sb = cb * t;
        const double cb3 = cb * cb2;
        const double sb3 = (1.0 - cb2) * sb;
        if (std::fabs(X) < kMinAxisDistance) X = kMinAxisDistance;
        longitude = std::atan2(Y, X);
        const double tl = (Z + (a / (1.0 - f)) * sb3 * e2) / (p - a * cb3 * e2);
        latitude = std::atan(tl);
        const double s2 = tl * tl / (1.0 + tl * tl);
        const double n = a / std::sqrt(1.0 - s2 * e2);
        h = std::sqrt(1.0 + tl * tl) * p - n;
        // Non-finite or overflowing coordinates give no position: report it
        // instead of handing back NaN or infinity as a success.
        if (status == 0 &&
            (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(h)))
            status = KFORM_ST_BAD_LATITUDE;
        return;
    }

    // Geographic to cartesian.
    if (!(latitude >= -1.58 && latitude <= 1.58)) status = KFORM_ST_BAD_LATITUDE;
    if (!(longitude >= -3.15 && longitude <= 3.15)) status = KFORM_ST_BAD_LONGITUDE;
    if (status != 0) return;
    const double s = std::sin(latitude);
    const double n = a / std::sqrt(1.0 - e2 * s * s);
    const double pr = (h + n) * std::cos(latitude);
    X = pr * std::cos(longitude);
    Y = pr * std::sin(longitude);
    Z = ((1.0 - e2) * n + h) * s;
}

}  // namespace kform

namespace kform {

void euref89_to_geocentric(double phi, double lam, double h, double &X, double &Y, double &Z,
                           int32_t &status) {
    // A latitude of exactly zero would ask the conversion for the other
    // direction. The smallest positive double is the equator to every digit
    // the result can carry.
    if (phi == 0.0) phi = std::numeric_limits<double>::denorm_min();
    bxtran_compute(kGrs80A, kGrs80FLegacy, phi, lam, h, X, Y, Z, status);
}

void euref89_from_geocentric(double X, double Y, double Z, double &phi, double &lam, double &h,
                             int32_t &status) {
    phi = 0.0;
    bxtran_compute(kGrs80A, kGrs80FLegacy, phi, lam, h, X, Y, Z, status);
}

}  // namespace kform
