// municipal.cpp - the municipal chains between ED50, NGO1948 and EUREF89 and
// the NGO1948 axis chooser. The steps that stay inside one datum are grid
// conversions and axis or zone changes; ED50 UTM and NGO1948 axes are joined
// by the national formula, NGO1948 and EUREF89 geographic by the common-point
// prediction. Each kernel call writes straight into the caller's outputs, so
// a failing step leaves there what the steps before it produced.
#include "municipal.h"

#include <cmath>

#include "kform.h"
#include "traw.h"
#include "vntsub/kernel.h"

namespace kform {

namespace {

// Axis meridians in units of 10 arc minutes from the Oslo meridian, and the
// eastern limits of the axes as the inverse chain and the chooser use them
// (they differ only for axis 8).
constexpr double kAxisMeridian[8] = {-28, -14, 0, 15, 37, 61, 85, 110};
constexpr double kInverseAxisLimit[8] = {-21, -7, 7.5, 26, 49, 73, 97.5, 130};
constexpr double kChooserAxisLimit[8] = {-21, -7, 7.5, 26, 49, 73, 97.5, 125};
constexpr double kUnitsPerRad = 343.774677078;  // 6 * 57.295779513

constexpr double kOsloForward = 0.1871502013;
constexpr double kOsloInverse = 0.18715020125;
constexpr double kDegPerRadForward = 57.2957795131;
constexpr double kDegPerRadInverse = 57.295779513;

// Statuses of the chains: an axis or ED50 zone the chain does not know is
// reported as the national formula reports one.
constexpr int32_t kStBadAxis = KFORM_ST_NAT_AXIS;
constexpr int32_t kStBadZone = KFORM_ST_NAT_ZONE;

// 6 degrees per UTM zone: a longitude in radians times 180 / (6 pi) counts
// zones from the zone 31 meridian at 0 degrees.
constexpr double kZonesPerRadian = 9.54929658517;
// South of this NGO1948 northing (about 63.7 N) the eastern axes 4..8 give
// way to axis 3, which covers that part of the country.
constexpr double kAxis3NorthingLimit = 631270;
// South of this ED50 UTM northing the national formula works in zone 32.
constexpr double kZone32NorthingLimit = 7032000;
// Eastings where the national formula moves a northern point to the next
// zone: out of zone 33 east of 702500 or west of 297500, out of zone 34 east
// of 630000 or west of 370000, out of zone 35 west of 312000.
constexpr double kZone33East = 702500, kZone33West = 297500;
constexpr double kZone34East = 630000, kZone34West = 370000;
constexpr double kZone35West = 312000;

bool valid_axis(int32_t a) { return a >= 1 && a <= 8; }
bool valid_ed50_zone(int32_t z) { return z >= 31 && z <= 36; }

double axis_meridian_rad(int32_t axis) { return kAxisMeridian[axis - 1] / kUnitsPerRad; }

}  // namespace

void choose_axis(int32_t current_axis, int32_t &chosen_axis, double x, double y, double &xo,
                 double &yo, int32_t &status) {
    if (!valid_axis(current_axis)) {
        status = kStBadAxis;
        return;
    }
    double b = 0.0, lrel = 0.0;
    status = 0;
    grid_series(1, 2, x, y, b, lrel, status);
    if (status != 0) return;
    const double v = lrel * kUnitsPerRad + kAxisMeridian[current_axis - 1];
    int32_t axis = 0;
    for (int32_t k = 1; k <= 8 && axis == 0; ++k)
        if (kChooserAxisLimit[k - 1] > v) axis = k;
    if (axis == 0) {
        status = KFORM_ST_NO_AXIS_INVERSE;
        return;
    }
    if (x < kAxis3NorthingLimit && axis > 3) axis = 3;
    chosen_axis = axis;
    if (axis == current_axis) {
        xo = x;
        yo = y;
        return;
    }
    grid_series(1, 1, b, (v - kAxisMeridian[axis - 1]) / kUnitsPerRad, xo, yo, status);
}

void municipal_forward(int32_t source_kind, int32_t &target_kind, int32_t source_zone,
                       int32_t &target_zone, double x, double y, double &xo, double &yo,
                       int32_t &status, int32_t &flag, double &reserved1, double &reserved2,
                       char *reserved3, int32_t &count, char *ids) {
    if (source_kind == 6) return;
    if (source_kind < 2 || source_kind > 6) {
        status = KFORM_ST_MUNICIPAL_FROM;
        return;
    }
    int32_t st = 0;
    double cx = x, cy = y;  // the current position
    int32_t zone = source_zone;
    int32_t axis = source_zone;

    if (source_kind <= 3) {
        if (source_kind == 2) {
            // ED50 geographic to ED50 UTM, in the zone of the longitude
            // limited to the zones of the national formula.
            double zd = std::trunc(y * kZonesPerRadian + 31);
            if (!(zd >= 32)) zd = 32;  // also a longitude that is not a number
            if (zd > 35) zd = 35;
            zone = static_cast<int32_t>(zd);
            if (x < 1.107 && target_kind != 3) zone = 32;
            const double l0 = ((zone - 31) * 6 + 3) / kDegPerRadForward;
            grid_series(2, 1, x, y - l0, xo, yo, st);
            if (st != 0) {
                status = st;
                return;
            }
            cx = xo;
            cy = yo;
        } else if (!valid_ed50_zone(zone)) {
            status = kStBadZone;
            return;
        }

        // Into the zone the national formula takes for this part of the country.
        int32_t to = zone;
        if (cx < kZone32NorthingLimit) {
            to = 32;
        } else if (zone == 33) {
            if (cy > kZone33East) to = 34;
            if (cy < kZone33West) to = 32;
        } else if (zone == 34) {
            if (cy > kZone34East) to = 35;
            if (cy < kZone34West) to = 33;
        } else if (zone == 35) {
            if (cy < kZone35West) to = 34;
        }
        if (to != zone) {
            st = 0;
            zone_change(zone, to, cx, cy, xo, yo, st);
            if (st != 0) {
                status = st;
                return;
            }
            cx = xo;
            cy = yo;
            zone = to;
        }

        // ED50 UTM to NGO1948 axes.
        int32_t wanted = target_zone;
        if (wanted > 10 || wanted < 0) wanted = 0;
        st = 0;
        national_formula(zone, wanted, cx, cy, xo, yo, st);
        if (st != 0) {
            status = st;
            return;
        }
        cx = xo;
        cy = yo;
        axis = wanted;
    }
    if (source_kind <= 4 && !valid_axis(axis)) {
        status = kStBadAxis;
        return;
    }

    if (target_kind == 4) {
        // Only axes 1..8 can be moved to; anything else asks for the choice.
        const int32_t requested = valid_axis(target_zone) ? target_zone : 0;
        if (requested == 0) {
            choose_axis(axis, target_zone, cx, cy, xo, yo, st);
            if (st != 0) status = st;
        } else if (requested != axis) {
            st = 0;
            zone_change(axis, requested, cx, cy, xo, yo, st);
            if (st != 0) status = st;
        } else {
            xo = cx;
            yo = cy;
        }
        return;
    }

    // NGO1948 axes to NGO1948 geographic, longitude east of Greenwich.
    if (source_kind <= 4) {
        st = 0;
        grid_series(1, 2, cx, cy, xo, yo, st);
        if (st != 0) {
            status = st;
            return;
        }
        yo = yo + axis_meridian_rad(axis) + kOsloForward;
        cx = xo;
        cy = yo;
        if (target_kind == 5) return;
    }

    // NGO1948 geographic to EUREF89 geographic.
    st = 0;
    predict(0, cx, cy, xo, yo, st, flag, reserved1, reserved2, reserved3, count, ids);
    if (st > 0) {
        status = st;
        return;
    }
    target_kind = 6;
}

void municipal_inverse(int32_t source_kind, int32_t &target_kind, int32_t source_zone,
                       int32_t &target_zone, double x, double y, double &xo, double &yo,
                       int32_t &status, int32_t &flag, double &reserved1, double &reserved2,
                       char *reserved3, int32_t &count, char *ids) {
    status = 0;
    if (source_kind < 3 || source_kind > 6) {
        status = KFORM_ST_MUNICIPAL_BACK_FROM;
        return;
    }
    int32_t st = 0;
    double cx = x, cy = y;
    int32_t axis = source_zone;
    int32_t zone = source_zone;

    if (source_kind == 6) {
        // EUREF89 geographic to NGO1948 geographic.
        predict(1, cx, cy, xo, yo, st, flag, reserved1, reserved2, reserved3, count, ids);
        status = st;
        if (st > 0) return;
        if (target_kind == 5) return;
        cx = xo;
        cy = yo;
    }

    if (source_kind >= 5) {
        // NGO1948 geographic to NGO1948 axes. A requested axis 1..8 is used
        // as given (9 has no meridian, so it asks for the choice as well).
        const double lrel = cy - kOsloInverse;
        if (valid_axis(target_zone)) {
            axis = target_zone;
        } else {
            const double v = kUnitsPerRad * lrel;
            axis = 0;
            for (int32_t k = 1; k <= 8 && axis == 0; ++k)
                if (kInverseAxisLimit[k - 1] > v) axis = k;
            if (axis == 0) {
                status = KFORM_ST_NO_AXIS;
                return;
            }
            if (axis > 3 && cx < 1.1112) axis = 3;
        }
        st = 0;
        grid_series(1, 1, cx, lrel - axis_meridian_rad(axis), xo, yo, st);
        if (st != 0) {
            status = st;
            return;
        }
        if (target_kind == 4) {
            target_zone = axis;
            status = 0;
            return;
        }
        cx = xo;
        cy = yo;
    }

    if (source_kind >= 4) {
        // NGO1948 axes to ED50 UTM, from the neighbouring axis when the point
        // lies far out on its own.
        if (!valid_axis(axis)) {
            status = kStBadAxis;
            return;
        }
        int32_t to = axis;
        if (std::fabs(cy) > 180000) {
            to = cy > 0 ? axis + 1 : axis - 1;
            if (to < 1) to = 1;
            if (to > 8) to = 8;
        }
        if (axis >= 4 && cx < kAxis3NorthingLimit) to = 3;
        if (to != axis) {
            st = 0;
            zone_change(axis, to, cx, cy, xo, yo, st);
            if (st != 0) {
                status = st;
                return;
            }
            cx = xo;
            cy = yo;
        }
        zone = target_zone;
        st = 0;
        national_formula(to, zone, cx, cy, xo, yo, st);
        if (st != 0) {
            status = st;
            return;
        }
        cx = xo;
        cy = yo;
        if (target_kind == 3) {
            if (zone != target_zone) {
                if (target_zone == 0) {
                    zone_normalise(1, zone, target_zone, cx, cy, xo, yo);
                    // A walk that found no zone returns NaN; report it.
                    if (!std::isfinite(xo) || !std::isfinite(yo)) {
                        status = KFORM_ST_BAD_ZONE;
                        return;
                    }
                } else if (valid_ed50_zone(target_zone)) {
                    st = 0;
                    zone_change(zone, target_zone, cx, cy, xo, yo, st);
                    if (st != 0) {
                        status = st;
                        return;
                    }
                } else {
                    status = kStBadZone;
                    return;
                }
            }
            status = 0;
            return;
        }
    } else {
        // An ED50 UTM source: only ED50 geographic lies below it.
        if (target_kind != 2) {
            status = KFORM_ST_MUNICIPAL_BACK_FROM;
            return;
        }
        if (!valid_ed50_zone(zone)) {
            status = kStBadZone;
            return;
        }
    }

    // ED50 UTM to ED50 geographic.
    st = 0;
    grid_series(2, 2, cx, cy, xo, yo, st);
    if (st != 0) {
        status = st;
        return;
    }
    target_kind = 2;
    yo = yo + ((zone - 31) * 6 + 3) / kDegPerRadInverse;
    status = 0;
}

}  // namespace kform
