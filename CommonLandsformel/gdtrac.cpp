// gdtrac.cpp - GeoTrans: converts a position between two systems named by
// system kind and zone. Kinds 2 to 8 go to the transformation driver; kind 10
// is the local system (zone 1 = local system 53 on NGO1948 axis 1, zone 2 =
// local system 54 on axis 2), which meets the national systems on axis 1
// through the local Helmert step (lokal.cpp). As a target, kind 10 also takes
// zone 0 (choose the axis from the position) and -1 (the other axis). Also
// holds the conversion body GeoTrans2 shares, which checks the kinds and
// zones and hands each pair to the driver or the local system.
#include "conversion.h"
#include "kform.h"

namespace kform {

namespace {
inline bool driver_kind(int16_t kind) { return kind >= +Kind::Ed50Geo && kind <= +Kind::EurefXyz; }
// Zones of the local system: 1 and 2, and as a target also 0 (choose) and -1
// (the other one).
inline bool local_zone(int16_t zone) { return zone == 1 || zone == 2; }
inline bool local_target_zone(int16_t zone) { return zone >= -1 && zone <= 2; }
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

    const bool local_source = source_kind == kLocalKind, local_target = target_kind == kLocalKind;
    if (local_source ? !local_zone(source_zone) : !driver_kind(source_kind)) {
        status = local_source ? KFORM_ST_BAD_ZONE : KFORM_ST_UNKNOWN_SYSTEM;
        return;
    }
    if (local_target ? !local_target_zone(target_zone) : !driver_kind(target_kind)) {
        status = local_target ? KFORM_ST_BAD_ZONE : KFORM_ST_UNKNOWN_SYSTEM;
        return;
    }
    if (local_source || local_target)
        local_trans(source_kind, source_zone, x, y, h, target_kind, target_zone, xo, yo, ho,
                    status, rep);
    else
        gdtran(source_kind, source_zone, x, y, h, target_kind, target_zone, xo, yo, ho, status,
               rep);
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
