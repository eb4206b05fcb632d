// national.cpp - the triangulation as the build's municipal formula: the
// shared indices of the build's triangulation, the prediction through them
// and the area test.
#include "national.h"

#include <cmath>
#include <cstring>

#include "kform.h"
#include "dataset.h"

namespace kform {

namespace {
// Radians to degrees with the factor the conversion drivers use for seconds
// of arc, so that a position handed in as degrees is searched at the same
// degrees (a vertex of the outer edge stays on it).
constexpr double kDegPerRad = 206264.806247 / 3600.0;
}  // namespace

const Triangulation *build_triangulation() { return dataset().tin; }

const TinIndex &build_tin_index(TinSource source) {
    // Built once, on first use, by whichever thread gets there first.
    static const TinIndex from_ngo(*dataset().tin, kTinFromNgo1948);
    static const TinIndex from_euref(*dataset().tin, kTinFromEuref89);
    return source == kTinFromNgo1948 ? from_ngo : from_euref;
}

void predict_by_triangulation(int32_t direction, double B, double L, double &result_b,
                              double &result_l, int32_t &status, int32_t &flag, double &fold,
                              int32_t &count, char *ids) {
    status = KFORM_ST_OUT_OF_RANGE;
    if (direction != 0 && direction != 1) return;
    const TinIndex &index = build_tin_index(direction == 0 ? kTinFromNgo1948 : kTinFromEuref89);
    double lat = 0.0, lon = 0.0;
    TinHit hit;
    if (!index.transform(B * kDegPerRad, L * kDegPerRad, lat, lon, hit)) return;
    result_b = lat / kDegPerRad;
    result_l = lon / kDegPerRad;
    status = 0;
    flag = 0;
    fold = index.fold_spread(B * kDegPerRad, L * kDegPerRad, hit);
    count = 3;
    if (ids != nullptr)
        for (int j = 0; j < 3; ++j) tin_vertex_id(hit.vertex[j], ids + 8 * j);
}

int32_t area_test_by_triangulation(double B, double L) {
    TinHit hit;
    return build_tin_index(kTinFromNgo1948).locate(B * kDegPerRad, L * kDegPerRad, hit) ? 1 : -1;
}

}  // namespace kform
