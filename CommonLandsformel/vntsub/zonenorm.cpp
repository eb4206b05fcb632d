// zonenorm.cpp - moves a UTM position into the zone it belongs to. The zone
// boundaries are polynomials in the grid northing (one set per datum); after
// the walk to the proper zone the Norwegian exceptions apply: the widened
// zone 32 between 56 N and 64 N, and the Svalbard zones north of 72 N.
#include <cmath>
#include <cstdint>
#include <limits>

#include "constants.h"
#include "vntsub/kernel.h"

namespace kform {
namespace {

// Easting in the current zone of the meridians 3, 9 and 15 degrees east of
// its central meridian, as quartics in w = (x * 1e-5)^2, constant first.
struct Boundaries {
    double e1_south[5];  // 3 degrees, x < 5000000
    double e1_north[5];  // 3 degrees, x >= 5000000
    double e2[5];        // 9 degrees
    double e3[5];        // 15 degrees
    double n64[3];       // 64 N in zone 31: A2, A1, A0 in q = (y - 500000)^2
    double n56[3];       // 56 N in zone 31
    double n72[5];       // 72 N, quartic in w' = (y' * 1e-5)^2, constant first
};

constexpr Boundaries kBoundaries[2] = {
    // ED50
    {{833991.7039, -41.320585, 0.00086889395, -8.5600035e-09, 8.6186e-14},
     {833990.149, -41.3184567, 0.00086780526, -8.307587e-09, 6.3431e-14},
     {1505686.6, -123.518632, 0.0024328518, -1.270855e-08, -1.38452e-13},
     {2188736.43, -204.393026, 0.0034925183, 1.721445e-08, -1.187037e-12},
     {4.461e-21, 1.603498e-07, 7097189.337},
     {1.804e-21, 1.15995e-07, 6206216.607},
     {8010310.189, -2017.78261, 61.8392411, -0.6825616, 0.0033278246}},
    // EUREF89
    {{833978.557, -41.321033, 0.00086884672, -8.549834e-09, 8.5423e-14},
     {833977.0, -41.3189026, 0.00086776102, -8.30012e-09, 6.3194e-14},
     {1505646.875, -123.51983642578125, 0.0024324517, -1.254059e-08, -1.59869e-13},
     {2188659.41, -204.395354, 0.0034929414, 1.703809e-08, -1.171478e-12},
     {4.455e-21, 1.603581e-07, 7097014.162},
     {1.803e-21, 1.160008e-07, 6206079.587},
     {8010094.0411, -2017.92338, 61.8440124, -0.6826267, 0.0033282072}},
};

// A position inside the validity limits of a zone is at most a few zones away
// from the one it belongs to; the walk moves up to three zones per step.
constexpr int kMaxWalkSteps = 8;
// Northing below which no point lies north of the 72 N line on either datum.
// The line is lowest on the central meridian (7988932 m on EUREF89, 7989150 m
// on ED50) and rises to 7991727 m three degrees away from it; the quartic's
// constant term, 8010094 m, is its value at an easting of 0 and no bound.
constexpr double kSouthOf72 = 7988000;

double quartic(const double (&b)[5], double w) {
    return b[0] + w * (b[1] + w * (b[2] + w * (b[3] + w * b[4])));
}

double quadratic(const double (&c)[3], double q) { return (c[0] * q + c[1]) * q + c[2]; }

// Zones to move, -3..3, for a position in its current zone; kNoZone when
// the boundaries cannot be evaluated there (a non-finite or absurd position).
constexpr int kNoZone = 100;

int walk_offset(const Boundaries &b, double x, double y) {
    const double w = (x * 1e-5) * (x * 1e-5);
    const double e1 = quartic(x >= 5000000 ? b.e1_north : b.e1_south, w);
    const double e2 = quartic(b.e2, w);
    const double e3 = quartic(b.e3, w);
    if (!std::isfinite(y) || !std::isfinite(e1) || !std::isfinite(e2) || !std::isfinite(e3))
        return kNoZone;
    int offset = 0;
    if (y > e1) {
        offset = 1;
        if (e2 < y) {
            offset = 2;
            if (e3 < y) offset = 3;
        }
    }
    if (y < 1000000 - e1) {
        offset = -1;
        if (1000000 - e2 > y) {
            offset = -2;
            if (1000000 - e3 > y) offset = -3;
        }
    }
    return offset;
}

// The boundary polynomials miss the boundary meridians by up to 8 mm at
// northings of 6.0-6.6e6 and 5 cm at 7.8-8.8e6, and each zone's polynomial
// misses it on its own side: within that sliver both neighbours send the
// position to the other one, and the walk turns back. There the position's
// own longitude decides, with the boundary meridian in the eastern zone as
// everywhere else in the UTM scheme. toward is the direction (-1 west, +1
// east) in which the walk wanted to go on from zone `current`, in which
// (x, y) are given. Returns the zone the position belongs to: current or its
// neighbour in that direction.
int32_t settle_at_boundary(int32_t datum, int32_t current, int toward, double x, double y) {
    constexpr double kHalfZone = kPi / 60;  // 3 degrees
    double lat = 0.0, dlam = 0.0;
    int32_t status = 0;
    grid_series(datum == 1 ? Datum::Ed50 : Datum::Euref89, Direction::Reverse, x, y, lat, dlam,
                status);
    if (status != 0) return current;
    if (toward > 0) return dlam >= kHalfZone ? current + 1 : current;
    return dlam < -kHalfZone ? current - 1 : current;
}

void fail(int32_t zone_in, int32_t &zone_out, double &xo, double &yo) {
    zone_out = zone_in;
    xo = std::numeric_limits<double>::quiet_NaN();
    yo = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// A walk that turns back stops at that boundary, in the zone of the
// position's own longitude (see settle_at_boundary). A position that cannot
// be placed in a zone (unknown datum, a zone number that is not of the datum,
// a walk of more steps than any valid position needs, a non-finite
// coordinate) comes back with its zone unchanged and NaN coordinates, so that
// no caller can take it for a converted position.
void zone_normalise(int32_t datum, int32_t zone_in, int32_t &zone_out, double x, double y,
                    double &xo, double &yo) {
    xo = x;
    yo = y;
    zone_out = zone_in;
    const bool zone_ok = datum == 1 ? zone_in >= 1 && zone_in <= 60
                                    : datum == 2 && zone_in >= 101 && zone_in <= 160;
    if (!zone_ok) {
        fail(zone_in, zone_out, xo, yo);
        return;
    }
    const Boundaries &b = kBoundaries[datum - 1];

    int32_t current = zone_in;
    // The step before, and where the position was before it.
    int previous = 0;
    int32_t previous_zone = zone_in;
    double previous_x = x, previous_y = y;
    for (int step = 0;; ++step) {
        int offset = walk_offset(b, x, y);
        if (offset == 0) break;
        bool settled = false;
        if (offset != kNoZone && previous != 0 && (offset > 0) != (previous > 0)) {
            // The walk turns back: the position lies on a boundary, within the
            // polynomials' error of it. Settle there instead of going to and fro.
            const int32_t zone = settle_at_boundary(datum, current, offset > 0 ? 1 : -1, x, y);
            if (zone == current) break;
            if (zone == previous_zone) {
                current = zone;
                xo = x = previous_x;
                yo = y = previous_y;
                break;
            }
            offset = zone - current;
            settled = true;
        }
        int32_t status = 0;
        if (offset == kNoZone || step == kMaxWalkSteps) status = 1;
        if (status == 0) zone_change(current, current + offset, x, y, xo, yo, status);
        if (status != 0) {
            fail(zone_in, zone_out, xo, yo);
            return;
        }
        previous = offset;
        previous_zone = current;
        previous_x = x;
        previous_y = y;
        current += offset;
        x = xo;
        y = yo;
        if (settled) break;
    }
    zone_out = current;

    int32_t status = 0;
    if (current == 31 || current == 131) {
        // Widened zone 32: zone 31 east of its central meridian between 56 N and 64 N.
        const double q = (y - 500000) * (y - 500000);
        if (quadratic(b.n56, q) <= x && x <= quadratic(b.n64, q) && y > 500000) {
            zone_out = current + 1;
            zone_change(current, current + 1, x, y, xo, yo, status);
        }
    } else if (x >= kSouthOf72) {
        // Svalbard: zones 32, 34 and 36 are not used north of 72 N.
        const int32_t zone = datum == 1 ? current : current - 100;
        if (zone == 32 || zone == 34 || zone == 36) {
            const double yp = y >= 500000 ? y : 1000000 - y;
            const double wp = (yp * 1e-5) * (yp * 1e-5);
            if (quartic(b.n72, wp) <= x) {
                zone_out = y >= 500000 ? current + 1 : current - 1;
                zone_change(current, zone_out, x, y, xo, yo, status);
            }
        }
    }
    if (status != 0 || !std::isfinite(xo) || !std::isfinite(yo)) fail(zone_in, zone_out, xo, yo);
}

}  // namespace kform
