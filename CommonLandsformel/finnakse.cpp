// finnakse.cpp - FinnAkse and FinnSone: the NGO1948 Gauss-Krueger axis (1..8)
// and the UTM zone (32..36) that a longitude belongs to, or the neighbouring
// axis or zone when the caller asks for it. No state, no other unit used.
//
// The limits and meridians have always been kept as single-precision numbers;
// the tables below hold those values widened to double, and the comparisons
// use them exactly.
#include <cstdint>

#include "kform.h"

namespace kform {

namespace {

// Limit b_k between axis k and axis k + 1 (k = 1..7), radians from the
// central meridian of axis 3: -3d30', -1d10', +1d15', +4d20', +8d10',
// +12d10', +16d15'.
constexpr double kAxisLimit[7] = {
    -0.06108652427792549, -0.02036217413842678, 0.021816615015268326, 0.07563093304634094,
    0.1425352245569229,   0.21234838664531708,  0.28361600637435913};

// Central meridian of axis 1..8, radians from the central meridian of axis 3:
// -4d40', -2d20', 0, +2d30', +6d10', +10d10', +14d10', +18d20'.
constexpr double kAxisMeridian[8] = {
    -0.08144869655370712, -0.04072434827685356, 0.0,  0.04363323003053665,
    0.10762863606214523,  0.17744180560112,     0.24725498259067535, 0.3199770152568817};

// Central meridian of UTM zones 32..36, radians east of Greenwich: 9, 15, 21,
// 27 and 33 degrees.
constexpr double kZoneMeridian[5] = {0.15707963705062866, 0.2617993950843811,
                                     0.36651915311813354, 0.471238911151886,
                                     0.5759586691856384};

// Zones per radian, 180/(6 pi), as a single-precision number.
constexpr double kZoneFactor = 9.549296379089355;

constexpr bool widened_from_float(const double *v, int n) {
    for (int i = 0; i < n; ++i)
        if (static_cast<double>(static_cast<float>(v[i])) != v[i]) return false;
    return true;
}
static_assert(widened_from_float(kAxisLimit, 7), "axis limits are single-precision values");
static_assert(widened_from_float(kAxisMeridian, 8), "axis meridians are single-precision values");
static_assert(widened_from_float(kZoneMeridian, 5), "zone meridians are single-precision values");
static_assert(static_cast<double>(static_cast<float>(kZoneFactor)) == kZoneFactor,
              "the zone factor is a single-precision value");

// UTM zone number trunc(longitude * factor) + 31. The product is clamped
// before the conversion to an integer: far east (and +infinity) gives a zone
// well above 36, far west, -infinity and NaN give one well below 31. NaN goes
// west because that is where the integer conversion of the hardware has
// always sent it (the most negative integer).
int32_t raw_zone(double longitude) {
    const double t = longitude * kZoneFactor;
    if (!(t > -1000.0)) return 31 - 1000;
    if (t > 1000.0) return 31 + 1000;
    return static_cast<int32_t>(t) + 31;  // truncation toward zero
}

}  // namespace

// The axis of a longitude in radians from the axis-3 meridian. axis in: 0 to
// find it, negative for the neighbouring axis, positive to keep it.
int32_t finn_akse(double longitude, int32_t axis) {
    // A longitude exactly on a limit belongs to the western axis; NaN fails
    // every comparison and lands on axis 8.
    int32_t k = 8;
    for (int32_t i = 0; i < 7; ++i) {
        if (longitude <= kAxisLimit[i]) {
            k = i + 1;
            break;
        }
    }
    if (axis == 0) return k;
    if (axis > 0) return axis;
    if (k == 1) return 2;
    if (k == 8) return 7;
    return longitude <= kAxisMeridian[k - 1] ? k - 1 : k + 1;
}

// The UTM zone of a longitude in radians east of Greenwich, with zone in as
// for finn_akse.
int32_t finn_sone(double longitude, int32_t zone) {
    const int32_t z = raw_zone(longitude);
    if (zone == 0) {
        if (z < 32) return 32;
        if (z > 36) return 36;
        return z;
    }
    if (zone > 0) return zone;
    if (z <= 32) return 33;
    if (z >= 36) return 35;
    return longitude > kZoneMeridian[z - 32] ? z + 1 : z - 1;
}

}  // namespace kform

extern "C" {

void FinnAkse(const double *longitude, int32_t *axis) {
    if (!longitude || !axis) return;
    *axis = kform::finn_akse(*longitude, *axis);
}

void FinnSone(const double *longitude, int32_t *zone) {
    if (!longitude || !zone) return;
    *zone = kform::finn_sone(*longitude, *zone);
}
}
