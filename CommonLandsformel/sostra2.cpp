// sostra2.cpp - SosiTrans2: SosiTrans that also reports which common points
// the municipal formula used (prediction flag, count and identifiers).
#include "conversion.h"
#include "kform.h"

extern "C" {

int32_t SosiTrans2(const int16_t *from, const double *x, const double *y, const double *h,
                   const int16_t *to, double *xo, double *yo, double *ho, int16_t *status,
                   int32_t *flag, double *reserved1, double *reserved2, char *reserved3,
                   int32_t *count, char *ids) {
    if (!status) return KFORM_ST_UNKNOWN_SYSTEM;
    if (!from || !x || !y || !h || !to || !xo || !yo || !ho) {
        *status = KFORM_ST_UNKNOWN_SYSTEM;
        return KFORM_ST_UNKNOWN_SYSTEM;
    }
    // A host that passes no storage for a reporting value simply does not
    // receive it.
    kform::ReportingStorage spare;
    const kform::Reporting rep =
        kform::reporting_from(flag, reserved1, reserved2, reserved3, count, ids, spare);
    return kform::sosi_trans(*from, *x, *y, *h, *to, *xo, *yo, *ho, *status, rep);
}

}  // extern "C"
