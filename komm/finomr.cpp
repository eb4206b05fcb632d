// finomr.cpp - area of validity of the municipal formula: a box test followed
// by a crossing-number test against the build's four-edge polygon. Used by
// the chains (status 90), by the prediction (status 19) and by the host
// through finomr and finomr2.
#include "finomr.h"

#include <cstring>

#include "constants.h"
#include "dataset.h"
#include "formula.h"
#include "kform.h"
#include "national.h"

namespace kform {

namespace {
// Radians to degrees as this module has always used it (fewer digits than
// elsewhere in the library).
}  // namespace

// The national build's area is the union of its triangles.
int32_t area_test(double B, double L) { return build_formula().area_test(B, L); }

int32_t area_test_by_collocation(double B, double L) {
    const DataSet &ds = dataset();
    const double bd = B * kDegPerRadLegacyShort;
    const double ld = L * kDegPerRadLegacyShort;
    int32_t result = -1;
    // Points on the box edges pass; NaN fails every comparison below and so
    // is rejected here as well.
    if (!(ld >= ds.box_lon_min && ld <= ds.box_lon_max && bd >= ds.box_lat_min &&
          bd <= ds.box_lat_max))
        return result;
    const double *bv = ds.poly_lat;
    const double *lv = ds.poly_lon;
    for (int k = 1; k < 5; ++k) {
        const double d_prev = bd - bv[k - 1];
        const double d_cur = bd - bv[k];
        // Only edges whose ends lie strictly on opposite sides of the
        // parallel; this also skips edges of constant latitude.
        if (!((d_prev < 0 && d_cur > 0) || (d_prev > 0 && d_cur < 0))) continue;
        const double lx = lv[k - 1] + (lv[k] - lv[k - 1]) * (bd - bv[k - 1]) / (bv[k] - bv[k - 1]);
        if (ld - lx > 0) result = -result;
    }
    return result;
}

}  // namespace kform

extern "C" {

// A missing argument is never dereferenced: without a position there is no
// answer, and of the polygon only the parts the caller gave room for are
// written.
void finomr(const double *B, const double *L, int32_t *result) {
    if (!B || !L || !result) return;
    *result = kform::area_test(*B, *L);
}

void finomr2(const double *B, const double *L, int32_t *result, double *lat, double *lon,
             int32_t *count) {
    if (!B) return;
    if (*B < 0.001) {
        // A request for the polygon itself.
        const kform::DataSet &ds = kform::dataset();
        if (count) *count = 5;
        if (lat) std::memcpy(lat, ds.poly_lat, 5 * sizeof(double));
        if (lon) std::memcpy(lon, ds.poly_lon, 5 * sizeof(double));
        return;
    }
    if (!L || !result) return;
    *result = kform::area_test(*B, *L);
}

}  // extern "C"
