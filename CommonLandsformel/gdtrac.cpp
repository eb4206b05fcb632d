// gdtrac.cpp - GeoTrans: converts a position between two systems named by
// system kind and zone. Kinds 2 to 8 go to the transformation driver; kind 10
// is the local system (zone 1 = local system 53 on NGO1948 axis 1, zone 2 =
// local system 54 on axis 2), which meets the national systems on axis 1
// through the local Helmert step. As a target, kind 10 also takes zone 0
// (choose the axis from the position) and -1 (the other axis). Also holds the
// conversion body GeoTrans2 shares.
#include <cmath>

#include "conversion.h"
#include "kform.h"

namespace kform {

namespace {

constexpr double kSecondsPerRad = 206264.806247;
// 3.5 degrees west of the Oslo meridian: the boundary between axes 1 and 2.
constexpr double kAxisBoundary = -0.06108652427792549;

// Applies the axis choice for a local-system target: lambda_oslo is the NGO1948
// longitude from the Oslo meridian in radians.
void choose_local_axis(double lambda_oslo, int16_t &zone) {
    const int16_t axis = lambda_oslo <= kAxisBoundary ? 1 : 2;
    if (zone == 0)
        zone = axis;
    else if (zone == -1)
        zone = axis == 1 ? 2 : 1;
}

inline bool driver_kind(int16_t kind) { return kind >= 2 && kind <= 8; }

// The local Helmert step has no validity limits of its own: a result that is
// not a number (from an input that is none) is reported, not passed off as a
// converted position.
void local_result(double xo, double yo, int16_t &status) {
    if (status == 0 && !(std::isfinite(xo) && std::isfinite(yo))) status = KFORM_ST_OUT_OF_RANGE;
}

}  // namespace

void geo_trans(int16_t source_kind, int16_t source_zone, double x, double y, double h,
               int16_t target_kind, int16_t &target_zone, double &xo, double &yo, double &ho,
               int16_t &status, const Reporting &rep) {
    status = 0;
    if (source_kind == target_kind && source_zone == target_zone) {
        xo = x;
        yo = y;
        ho = h;
        return;
    }

    // Where the driver runs more than once, a conversion completed with a
    // geoid height of 0 by an early step does not end the export: the later
    // steps run, and the warning is the result only if they all succeed.
    StepStatus steps(status);
    int16_t axis1 = 1, axis2 = 2, geographic_zone = 0;
    if (source_kind == 10) {
        if (source_zone != 1 && source_zone != 2) {
            status = KFORM_ST_BAD_ZONE;
            return;
        }
        if (target_kind == 10) {
            if (target_zone < -1 || target_zone > 2) {
                status = KFORM_ST_BAD_ZONE;
                return;
            }
            if (target_zone == 0 || target_zone == -1) {
                // The local coordinates are close enough to their axis to
                // decide between the two axes.
                gdtran(4, source_zone, x, y, h, 5, geographic_zone, xo, yo, ho, status, rep);
                if (steps.failed()) return;
                choose_local_axis(yo / kSecondsPerRad, target_zone);
            }
            gdtran(4, source_zone, x, y, h, 4, target_zone, xo, yo, ho, status, rep);
            if (steps.failed()) return;
            return steps.finish();
        }
        if (!driver_kind(target_kind)) {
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
        helmert_metres(hx, hy, xo, yo, 2);
        if (target_kind == 4 && target_zone == 1) {
            local_result(xo, yo, status);
            return steps.finish();
        }
        const double ix = xo, iy = yo;
        gdtran(4, 1, ix, iy, h, target_kind, target_zone, xo, yo, ho, status, rep);
        if (steps.failed()) return;
        return steps.finish();
    }

    if (!driver_kind(source_kind)) {
        status = KFORM_ST_UNKNOWN_SYSTEM;
        return;
    }

    if (target_kind == 10) {
        if (target_zone < -1 || target_zone > 2) {
            status = KFORM_ST_BAD_ZONE;
            return;
        }
        if (target_zone == 0 || target_zone == -1) {
            gdtran(source_kind, source_zone, x, y, h, 5, geographic_zone, xo, yo, ho, status, rep);
            if (steps.failed()) return;
            choose_local_axis(yo / kSecondsPerRad, target_zone);
        }
        gdtran(source_kind, source_zone, x, y, h, 4, axis1, xo, yo, ho, status, rep);
        if (steps.failed()) return;
        helmert_metres(xo, yo, xo, yo, 1);
        if (target_zone == 1) {
            local_result(xo, yo, status);
            return steps.finish();
        }
        const double ix = xo, iy = yo, ih = ho;
        gdtran(4, 1, ix, iy, ih, 4, axis2, xo, yo, ho, status, rep);
        if (steps.failed()) return;
        return steps.finish();
    }

    if (!driver_kind(target_kind)) {
        status = KFORM_ST_UNKNOWN_SYSTEM;
        return;
    }
    gdtran(source_kind, source_zone, x, y, h, target_kind, target_zone, xo, yo, ho, status, rep);
}

}  // namespace kform

namespace {
// Where the reporting values of the prediction go when the host does not ask
// for them; each thread has its own, overwritten by every call of that thread
// that runs the prediction.
thread_local kform::ReportingStorage g_discarded;
}  // namespace

extern "C" {

void GeoTrans(const int16_t *from_kind, const int16_t *from_zone, const double *x,
              const double *y, const double *h, const int16_t *to_kind, int16_t *to_zone,
              double *xo, double *yo, double *ho, int16_t *status) {
    if (!status) return;
    if (!from_kind || !from_zone || !x || !y || !h || !to_kind || !to_zone || !xo || !yo || !ho) {
        *status = KFORM_ST_UNKNOWN_SYSTEM;
        return;
    }
    kform::geo_trans(*from_kind, *from_zone, *x, *y, *h, *to_kind, *to_zone, *xo, *yo, *ho,
                     *status, g_discarded.refs());
}

}  // extern "C"
