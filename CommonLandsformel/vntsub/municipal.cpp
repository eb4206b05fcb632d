// municipal.cpp - the municipal chains between ED50, NGO1948 and EUREF89 and
// the NGO1948 axis chooser. The steps that stay inside one datum are grid
// conversions and axis or zone changes; ED50 UTM and NGO1948 axes are joined
// by the national formula, NGO1948 and EUREF89 geographic by the common-point
// prediction. Each chain is a sequence of named stages; each kernel call
// writes straight into the caller's outputs, so a failing step leaves there
// what the steps before it produced.
#include "municipal.h"

#include <cmath>
#include <utility>

#include "constants.h"
#include "validity.h"
#include "kform.h"
#include "national.h"
#include "traw.h"
#include "vntsub/kernel.h"

namespace kform {

namespace {

// Axis meridians in units of 10 arc minutes from the Oslo meridian, and the
// eastern limits of the axes as the inverse chain and the chooser use them
// (they differ only for axis 8).
constexpr const double (&kAxisMeridian)[8] = kNgoAxisMeridianTenMinutes;
constexpr double kInverseAxisLimit[8] = {-21, -7, 7.5, 26, 49, 73, 97.5, 130};
constexpr double kChooserAxisLimit[8] = {-21, -7, 7.5, 26, 49, 73, 97.5, 125};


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
// The same limit as an NGO1948 latitude (radians) for the inverse chain's
// choice of axis.
constexpr double kAxis3LatitudeLimit = 1.1112;
// South of this ED50 latitude (radians, about 63.4 N) an ED50 geographic
// position goes to the national formula through zone 32, unless ED50 UTM is
// the target.
constexpr double kZone32LatitudeLimit = 1.107;
// Farther east or west of its axis meridian (metres) a position goes to the
// national formula from the neighbouring axis.
constexpr double kFarFromAxis = 180000;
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

double axis_meridian_rad(int32_t axis) { return kAxisMeridian[axis - 1] / kTenMinutesPerRadLegacy; }

}  // namespace

void choose_axis(int32_t current_axis, int32_t &chosen_axis, double x, double y, double &xo,
                 double &yo, int32_t &status) {
    if (!valid_axis(current_axis)) {
        status = kStBadAxis;
        return;
    }
    double b = 0.0, lrel = 0.0;
    status = 0;
    grid_series(Datum::Ngo1948, Direction::Reverse, x, y, b, lrel, status);
    if (status != 0) return;
    const double v = lrel * kTenMinutesPerRadLegacy + kAxisMeridian[current_axis - 1];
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
    grid_series(Datum::Ngo1948, Direction::Forward, b,
                (v - kAxisMeridian[axis - 1]) / kTenMinutesPerRadLegacy, xo, yo, status);
}

namespace {

// A position on its way along a municipal chain. Every kernel step writes
// into the caller's outputs; a step that succeeds makes its result the
// current position, one that fails hands its status to the caller and ends
// the chain with the outputs as that step left them.
struct Walk {
    double x, y;      // the current position
    double &xo, &yo;  // the caller's outputs
    int32_t &status;  // the caller's status

    // Runs kernel(args..., from_x, from_y, xo, yo, st) with st cleared first;
    // false when it failed.
    template <class Kernel, class... Args>
    bool step(double from_x, double from_y, Kernel kernel, Args &&...args) {
        int32_t st = 0;
        kernel(std::forward<Args>(args)..., from_x, from_y, xo, yo, st);
        if (st != 0) {
            status = st;
            return false;
        }
        x = xo;
        y = yo;
        return true;
    }
};

// The grid series as a step of the walk.
void grid(Datum datum, Direction d, double X, double Y, double &out1, double &out2,
          int32_t &status) {
    grid_series(datum, d, X, Y, out1, out2, status);
}

// ---- Stages of the forward chain -------------------------------------------

// ED50 geographic to ED50 UTM, in the zone of the longitude limited to the
// zones of the national formula; zone receives it.
bool ed50_geographic_to_utm(Walk &w, int32_t target_kind, int32_t &zone) {
    double zd = std::trunc(w.y * kZonesPerRadian + 31);
    if (!(zd >= 32)) zd = 32;  // also a longitude that is not a number
    if (zd > 35) zd = 35;
    zone = static_cast<int32_t>(zd);
    if (w.x < kZone32LatitudeLimit && target_kind != +Kind::Ed50Utm) zone = 32;
    const double l0 = ((zone - 31) * 6 + 3) / kDegPerRadLegacy;
    return w.step(w.x, w.y - l0, grid, Datum::Ed50, Direction::Forward);
}

// Into the ED50 UTM zone the national formula takes for this part of the
// country; zone follows.
bool into_national_zone(Walk &w, int32_t &zone) {
    int32_t to = zone;
    if (w.x < kZone32NorthingLimit) {
        to = 32;
    } else if (zone == 33) {
        if (w.y > kZone33East) to = 34;
        if (w.y < kZone33West) to = 32;
    } else if (zone == 34) {
        if (w.y > kZone34East) to = 35;
        if (w.y < kZone34West) to = 33;
    } else if (zone == 35) {
        if (w.y < kZone35West) to = 34;
    }
    if (to == zone) return true;
    if (!w.step(w.x, w.y, zone_change, zone, to)) return false;
    zone = to;
    return true;
}

// ED50 UTM to NGO1948 axes by the national formula, towards the requested
// axis when there is one; axis receives the axis reached.
bool ed50_utm_to_ngo_axes(Walk &w, int32_t zone, int32_t target_zone, int32_t &axis) {
    int32_t wanted = target_zone;
    if (wanted > 10 || wanted < 0) wanted = 0;
    if (!w.step(w.x, w.y, national_formula, zone, wanted)) return false;
    axis = wanted;
    return true;
}

// The end of a chain towards NGO1948 axes: into the requested axis, or the
// chosen one (written back) when none of 1..8 is requested.
void to_requested_axis(Walk &w, int32_t axis, int32_t &target_zone) {
    const int32_t requested = valid_axis(target_zone) ? target_zone : 0;
    if (requested == 0)
        w.step(w.x, w.y, choose_axis, axis, target_zone);
    else if (requested != axis)
        w.step(w.x, w.y, zone_change, axis, requested);
    else {
        w.xo = w.x;
        w.yo = w.y;
    }
}

// NGO1948 axes to NGO1948 geographic, longitude east of Greenwich.
bool ngo_axes_to_geographic(Walk &w, int32_t axis) {
    if (!w.step(w.x, w.y, grid, Datum::Ngo1948, Direction::Reverse)) return false;
    w.yo = w.yo + axis_meridian_rad(axis) + chain_oslo_meridian(kOsloMeridianLegacy);
    w.y = w.yo;
    return true;
}

// ---- Stages of the inverse chain -------------------------------------------

// NGO1948 geographic to NGO1948 axes: a requested axis 1..8 is used as given
// (9 has no meridian, so it asks for the choice as well); axis receives the
// axis used.
bool ngo_geographic_to_axes(Walk &w, int32_t target_zone, int32_t &axis) {
    const double lrel = w.y - chain_oslo_meridian(kOsloMeridianLegacyInverse);
    if (valid_axis(target_zone)) {
        axis = target_zone;
    } else {
        const double v = kTenMinutesPerRadLegacy * lrel;
        axis = 0;
        for (int32_t k = 1; k <= 8 && axis == 0; ++k)
            if (kInverseAxisLimit[k - 1] > v) axis = k;
        if (axis == 0) {
            w.status = KFORM_ST_NO_AXIS;
            return false;
        }
        if (axis > 3 && w.x < kAxis3LatitudeLimit) axis = 3;
    }
    return w.step(w.x, lrel - axis_meridian_rad(axis), grid, Datum::Ngo1948, Direction::Forward);
}

// NGO1948 axes to ED50 UTM by the national formula, from the neighbouring
// axis when the point lies far out on its own; zone receives the zone
// reached (the requested zone target_zone where the formula has it).
bool ngo_axes_to_ed50_utm(Walk &w, int32_t axis, int32_t target_zone, int32_t &zone) {
    if (!valid_axis(axis)) {
        w.status = kStBadAxis;
        return false;
    }
    int32_t to = axis;
    if (std::fabs(w.y) > kFarFromAxis) {
        to = w.y > 0 ? axis + 1 : axis - 1;
        if (to < 1) to = 1;
        if (to > 8) to = 8;
    }
    if (axis >= 4 && w.x < kAxis3NorthingLimit) to = 3;
    if (to != axis && !w.step(w.x, w.y, zone_change, axis, to)) return false;
    zone = target_zone;
    return w.step(w.x, w.y, national_formula, to, zone);
}

// The end of a chain towards ED50 UTM: into the requested zone, or the zone
// of the position (written back) when 0 is requested.
void to_requested_zone(Walk &w, int32_t zone, int32_t &target_zone) {
    if (zone != target_zone) {
        if (target_zone == 0) {
            zone_normalise(1, zone, target_zone, w.x, w.y, w.xo, w.yo);
            // A walk that found no zone returns NaN; report it.
            if (!std::isfinite(w.xo) || !std::isfinite(w.yo)) {
                w.status = KFORM_ST_BAD_ZONE;
                return;
            }
        } else if (valid_ed50_zone(target_zone)) {
            if (!w.step(w.x, w.y, zone_change, zone, target_zone)) return;
        } else {
            w.status = kStBadZone;
            return;
        }
    }
    w.status = 0;
}

// ED50 UTM in zone to ED50 geographic, longitude east of Greenwich.
bool ed50_utm_to_geographic(Walk &w, int32_t zone) {
    if (!w.step(w.x, w.y, grid, Datum::Ed50, Direction::Reverse)) return false;
    w.yo = w.yo + ((zone - 31) * 6 + 3) / kDegPerRadLegacyInverse;
    return true;
}

}  // namespace

void municipal_forward(int32_t source_kind, int32_t &target_kind, int32_t source_zone,
                       int32_t &target_zone, double x, double y, double &xo, double &yo,
                       int32_t &status, int32_t &flag, double &reserved1, double &reserved2,
                       char *reserved3, int32_t &count, char *ids) {
    if (source_kind == +Kind::EurefGeo) return;
    if (source_kind < +Kind::Ed50Geo || source_kind > +Kind::EurefGeo) {
        status = KFORM_ST_MUNICIPAL_FROM;
        return;
    }
    Walk w{x, y, xo, yo, status};
    int32_t axis = source_zone;

    if (source_kind <= +Kind::Ed50Utm) {
        int32_t zone = source_zone;
        if (source_kind == +Kind::Ed50Geo) {
            if (!ed50_geographic_to_utm(w, target_kind, zone)) return;
        } else if (!valid_ed50_zone(zone)) {
            status = kStBadZone;
            return;
        }
        if (!into_national_zone(w, zone)) return;
        if (!ed50_utm_to_ngo_axes(w, zone, target_zone, axis)) return;
    }
    if (source_kind <= +Kind::NgoAxis && !valid_axis(axis)) {
        status = kStBadAxis;
        return;
    }
    if (target_kind == +Kind::NgoAxis) {
        to_requested_axis(w, axis, target_zone);
        return;
    }
    if (source_kind <= +Kind::NgoAxis) {
        if (!ngo_axes_to_geographic(w, axis)) return;
        if (target_kind == +Kind::NgoGeo) return;
    }

    // NGO1948 geographic to EUREF89 geographic.
    int32_t st = 0;
    predict(Direction::Forward, w.x, w.y, xo, yo, st, flag, reserved1, reserved2, reserved3, count,
            ids);
    if (st > 0) {
        status = st;
        return;
    }
    target_kind = +Kind::EurefGeo;
}

void municipal_inverse(int32_t source_kind, int32_t &target_kind, int32_t source_zone,
                       int32_t &target_zone, double x, double y, double &xo, double &yo,
                       int32_t &status, int32_t &flag, double &reserved1, double &reserved2,
                       char *reserved3, int32_t &count, char *ids) {
    status = 0;
    if (source_kind < +Kind::Ed50Utm || source_kind > +Kind::EurefGeo) {
        status = KFORM_ST_MUNICIPAL_BACK_FROM;
        return;
    }
    Walk w{x, y, xo, yo, status};
    int32_t axis = source_zone;
    int32_t zone = source_zone;

    if (source_kind == +Kind::EurefGeo) {
        // EUREF89 geographic to NGO1948 geographic.
        int32_t st = 0;
        predict(Direction::Reverse, w.x, w.y, xo, yo, st, flag, reserved1, reserved2, reserved3,
                count, ids);
        status = st;
        if (st > 0) return;
        if (target_kind == +Kind::NgoGeo) return;
        w.x = xo;
        w.y = yo;
    }
    if (source_kind >= +Kind::NgoGeo) {
        if (!ngo_geographic_to_axes(w, target_zone, axis)) return;
        if (target_kind == +Kind::NgoAxis) {
            target_zone = axis;
            status = 0;
            return;
        }
    }
    if (source_kind >= +Kind::NgoAxis) {
        if (!ngo_axes_to_ed50_utm(w, axis, target_zone, zone)) return;
        if (target_kind == +Kind::Ed50Utm) {
            to_requested_zone(w, zone, target_zone);
            return;
        }
    } else {
        // An ED50 UTM source: only ED50 geographic lies below it.
        if (target_kind != +Kind::Ed50Geo) {
            status = KFORM_ST_MUNICIPAL_BACK_FROM;
            return;
        }
        if (!valid_ed50_zone(zone)) {
            status = kStBadZone;
            return;
        }
    }
    if (!ed50_utm_to_geographic(w, zone)) return;
    target_kind = +Kind::Ed50Geo;
    status = 0;
}

}  // namespace kform
