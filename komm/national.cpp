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
// Radians to degrees and back through the factor with which the conversion
// driver turns the caller's seconds of arc into radians, dividing where it
// multiplies: a position handed in as seconds is searched at the same
// degrees to the last bit or one from it (a vertex stays on its corners,
// which decides which triangle holds it where the network folds).
constexpr double kRadPerSecond = 4.848136811097625e-6;
inline double degrees(double radians) { return radians / kRadPerSecond / 3600.0; }
inline double radians(double degrees) { return degrees * 3600.0 * kRadPerSecond; }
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
    const double b = degrees(B), l = degrees(L);
    if (!index.transform(b, l, lat, lon, hit)) return;
    result_b = radians(lat);
    result_l = radians(lon);
    status = 0;
    flag = 0;
    fold = index.fold_spread(b, l, hit);
    count = 3;
    if (ids != nullptr)
        for (int j = 0; j < 3; ++j) tin_vertex_id(hit.vertex[j], ids + 8 * j);
}

int32_t area_test_by_triangulation(double B, double L) {
    TinHit hit;
    return build_tin_index(kTinFromNgo1948).locate(degrees(B), degrees(L), hit) ? 1 : -1;
}

}  // namespace kform
