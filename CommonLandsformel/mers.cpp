// mers.cpp - merskl: meridian convergence and scale correction of a point in
// the transverse Mercator system it is mapped in (an NGO1948 axis, or a UTM
// zone of ED50 or EUREF89), by the closed series in the longitude difference
// from the central meridian. No state, no other unit used.
#include <cmath>
#include <cstdint>
#include <limits>

#include "constants.h"
#include "validity.h"
#include "kform.h"

namespace kform {

namespace {

struct MerDatum {
    double f;   // flattening, a single-precision value widened to double
    double k0;  // scale on the central meridian
};

// Datum 1 NGO1948 (1/299.1528128), 2 ED50 (1/297), 3 EUREF89 (1/298.257222101).
constexpr MerDatum kMerDatum[3] = {
    {kNgoBesselFSingle, 1.0},
    {kIntl1924FSingle, 0.9996},
    {kGrs80FSingle, 0.9996},
};
static_assert(static_cast<double>(static_cast<float>(kMerDatum[0].f)) == kMerDatum[0].f &&
                  static_cast<double>(static_cast<float>(kMerDatum[1].f)) == kMerDatum[1].f &&
                  static_cast<double>(static_cast<float>(kMerDatum[2].f)) == kMerDatum[2].f,
              "the flattenings are single-precision values");

// Central meridians of NGO1948 axes 1..8 in units of 10 minutes of arc east
// of the axis-3 meridian, which is the Oslo meridian.
constexpr const double (&kAxisMeridian10)[8] = kNgoAxisMeridianTenMinutes;

constexpr double kZoneWidth = 0.1047197551;     // 6 degrees
constexpr double kZone32Meridian = 0.1570796327;  // 9 degrees

}  // namespace

// Meridian convergence (radians) and scale correction (ppm, moved 0.5 away
// from zero) at latitude phi, longitude lambda (radians, Greenwich). Returns
// false, and leaves the outputs alone, for a datum other than 1..3 or, on
// datum 1, an axis other than 1..8: there is no central meridian to use.
bool mer_skl(int datum, double phi, double lambda, int axiszone, double &convergence,
             double &scale) {
    if (datum < 1 || datum > 3) return false;
    if (datum == 1 && (axiszone < 1 || axiszone > 8)) return false;
    const MerDatum &d = kMerDatum[datum - 1];

    const double e2 = d.f * (2.0 - d.f);
    const double ep = std::sqrt(e2 / (1.0 - e2));

    double dl;
    if (datum == 1)
        dl = lambda - kAxisMeridian10[axiszone - 1] / kTenMinutesPerRadLegacyShort - kOsloMeridianLegacy;
    else
        dl = (32 - axiszone) * kZoneWidth + lambda - kZone32Meridian;

    const double s = std::sin(phi);
    const double u = std::cos(phi);
    const double t = s / u;
    const double n2 = (ep * u) * (ep * u);
    const double n4 = n2 * n2;
    const double t2 = t * t;

    const double dl2 = dl * dl;
    const double dl3 = dl2 * dl;
    const double dl5 = dl3 * dl2;
    const double dl7 = dl5 * dl2;
    const double u2 = u * u;
    const double u3 = u2 * u;
    const double u5 = u3 * u2;
    const double u7 = u5 * u2;

    convergence = dl * s + dl3 * t * u3 * (1.0 + 3.0 * n2 + 2.0 * n4) / 3.0 +
                  dl5 * t * u5 * (2.0 - t2 + 15.0 * n2 - 15.0 * n2 * t2) / 15.0 +
                  dl7 * t * u7 * (17.0 - 26.0 * t2 + 2.0 * t2 * t2) / 315.0;

    const double k = 1.0 + dl2 * u2 * (1.0 + n2) / 2.0 + dl2 * dl2 * u2 * u2 * (5.0 - 4.0 * t2) / 24.0;
    const double p = (k * d.k0 - 1.0) * 1000000.0;
    // Half a unit away from zero; exactly 0 (on an axis meridian of datum 1)
    // stays 0 instead of the 0 * infinity of the formula.
    scale = p == 0.0 ? 0.0 : p * (1.0 + 0.5 / std::fabs(p));
    return true;
}

}  // namespace kform

extern "C" {

void merskl(const int16_t *datum, const double *latitude, const double *longitude,
            const int16_t *axiszone, double *convergence, double *scale) {
    if (!datum || !latitude || !longitude || !axiszone || !convergence || !scale) return;
    double c = 0.0, s = 0.0;
    if (kform::mer_skl(*datum, *latitude, *longitude, *axiszone, c, s)) {
        *convergence = c;
        *scale = s;
    } else {
        // No system to refer the point to: say so with NaN rather than a
        // plausible number.
        *convergence = std::numeric_limits<double>::quiet_NaN();
        *scale = std::numeric_limits<double>::quiet_NaN();
    }
}
}
