// bxtran.cpp - the bxtran export: geographic (latitude, longitude,
// ellipsoidal height) <-> earth-centred cartesian coordinates on an ellipsoid
// given by its semi-major axis and flattening, by bxtran_compute
// (geocentric.cpp). A latitude of exactly zero asks for the cartesian to
// geographic direction.
#include "kform.h"
#include "vntsub/kernel.h"

extern "C" {

void bxtran(const double *a, const double *f, double *latitude, double *longitude, double *h,
            double *X, double *Y, double *Z, int32_t *status) {
    if (!status) return;
    // A missing argument is reported as the first argument test that it
    // stops: the ellipsoid, or the position.
    if (!a) {
        *status = KFORM_ST_BAD_SEMIMAJOR;
        return;
    }
    if (!f) {
        *status = KFORM_ST_BAD_FLATTENING;
        return;
    }
    if (!latitude || !longitude || !h || !X || !Y || !Z) {
        *status = KFORM_ST_BAD_LATITUDE;
        return;
    }
    int32_t st = 0;
    kform::bxtran_compute(*a, *f, *latitude, *longitude, *h, *X, *Y, *Z, st);
    *status = st;
}

}  // extern "C"
