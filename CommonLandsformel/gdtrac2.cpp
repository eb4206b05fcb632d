// gdtrac2.cpp - GeoTrans2: GeoTrans that also reports which common points
// the municipal formula used (prediction flag, count and identifiers).
#include "conversion.h"
#include "kform.h"

extern "C" {

void GeoTrans2(const int16_t *from_kind, const int16_t *from_zone, const double *x,
               const double *y, const double *h, const int16_t *to_kind, int16_t *to_zone,
               double *xo, double *yo, double *ho, int16_t *status, int32_t *flag,
               double *reserved1, double *reserved2, char *reserved3, int32_t *count,
               char *ids) {
    if (!status) return;
    if (!from_kind || !from_zone || !x || !y || !h || !to_kind || !to_zone || !xo || !yo || !ho) {
        *status = KFORM_ST_UNKNOWN_SYSTEM;
        return;
    }
    kform::ReportingStorage spare;
    const kform::Reporting rep =
        kform::reporting_from(flag, reserved1, reserved2, reserved3, count, ids, spare);
    kform::geo_trans(*from_kind, *from_zone, *x, *y, *h, *to_kind, *to_zone, *xo, *yo, *ho,
                     *status, rep);
}

}  // extern "C"
