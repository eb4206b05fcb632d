// lokal.cpp - conversions with the local system, for SosiTrans (codes 53 and
// 54) and GeoTrans (kind 10, zones 1 and 2) alike. The local system is drawn
// on NGO1948 axis 1 (zone 1, code 53) and, the same system, on axis 2 (zone
// 2, code 54); it meets the national systems on axis 1 through the local
// Helmert step, and its two zones are a plain change of axis.
#include <cmath>

#include "constants.h"
#include "conversion.h"
#include "kform.h"

namespace kform {

namespace {

// 3.5 degrees west of the Oslo meridian: the boundary between axes 1 and 2.
constexpr double kAxisBoundary = -0.06108652427792549;

// Applies the choice of zone for a local-system target: lambda_oslo is the
// NGO1948 longitude from the Oslo meridian in radians; 0 asks for the zone
// of the position, -1 for the other one.
void choose_local_zone(double lambda_oslo, int16_t &zone) {
    const int16_t axis = lambda_oslo <= kAxisBoundary ? 1 : 2;
    if (zone == 0)
        zone = axis;
    else if (zone == -1)
        zone = axis == 1 ? 2 : 1;
}

// The local Helmert step has no validity limits of its own: a result that is
// not a number (from an input that is none) is reported, not passed off as a
// converted position.
void local_result(double xo, double yo, int16_t &status) {
    if (status == 0 && !(std::isfinite(xo) && std::isfinite(yo))) status = KFORM_ST_OUT_OF_RANGE;
}

// For a target zone of 0 or -1: the NGO1948 longitude of the source position
// decides the zone.
bool choose_zone(int16_t kind, int16_t zone, double x, double y, double h, int16_t &target_zone,
                 double &xo, double &yo, double &ho, StepStatus &steps, int16_t &status,
                 const Reporting &rep) {
    if (target_zone != 0 && target_zone != -1) return true;
    int16_t geographic_zone = 0;
    gdtran(kind, zone, x, y, h, 5, geographic_zone, xo, yo, ho, status, rep);
    if (steps.failed()) return false;
    choose_local_zone(yo / kSecondsPerRadLegacy, target_zone);
    return true;
}

}  // namespace

void local_trans(int16_t source_kind, int16_t source_zone, double x, double y, double h,
                 int16_t target_kind, int16_t &target_zone, double &xo, double &yo, double &ho,
                 int16_t &status, const Reporting &rep) {
    // Where the driver runs more than once, a conversion completed with a
    // geoid height of 0 by an early step does not end the conversion: the
    // later steps run, and the warning is the result only if they all
    // succeed.
    StepStatus steps(status);
    int16_t axis1 = 1, axis2 = 2;

    if (source_kind == kLocalKind && target_kind == kLocalKind) {
        // The local coordinates are close enough to their axis to decide
        // between the two axes.
        if (!choose_zone(4, source_zone, x, y, h, target_zone, xo, yo, ho, steps, status, rep))
            return;
        gdtran(4, source_zone, x, y, h, 4, target_zone, xo, yo, ho, status, rep);
        if (steps.failed()) return;
        return steps.finish();
    }

    if (source_kind == kLocalKind) {
        if (target_kind == +Kind::Unknown && source_zone == 1) {
            status = KFORM_ST_UNKNOWN_SYSTEM;
            return;
        }
        double hx = x, hy = y;
        if (source_zone == 2) {
            gdtran(4, 2, x, y, h, 4, axis1, xo, yo, ho, status, rep);
            if (steps.failed()) return;
            hx = xo;
            hy = yo;
        } else {
            ho = h;
        }
        helmert_metres(hx, hy, xo, yo, Direction::Forward);
        if (target_kind == +Kind::Unknown) {
            // The caller is left with the position on NGO1948 axis 1.
            status = KFORM_ST_UNKNOWN_SYSTEM;
            return;
        }
        if (target_kind == +Kind::NgoAxis && target_zone == 1) {
            local_result(xo, yo, status);
            return steps.finish();
        }
        const double ix = xo, iy = yo;
        gdtran(4, 1, ix, iy, h, target_kind, target_zone, xo, yo, ho, status, rep);
        if (steps.failed()) return;
        return steps.finish();
    }

    // A national source, the local system as target.
    if (!choose_zone(source_kind, source_zone, x, y, h, target_zone, xo, yo, ho, steps, status,
                     rep))
        return;
    gdtran(source_kind, source_zone, x, y, h, 4, axis1, xo, yo, ho, status, rep);
    if (steps.failed()) return;
    helmert_metres(xo, yo, xo, yo, Direction::Reverse);
    if (target_zone == 1) {
        local_result(xo, yo, status);
        return steps.finish();
    }
    const double ix = xo, iy = yo, ih = ho;
    gdtran(4, 1, ix, iy, ih, 4, axis2, xo, yo, ho, status, rep);
    if (steps.failed()) return;
    return steps.finish();
}

}  // namespace kform
