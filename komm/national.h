// national.h - the triangulation as a build's municipal formula. A build
// whose data set carries a triangulation (the national build) predicts by
// linear interpolation in it instead of from the nearest common points: the
// build's formula (formula.h) is chosen once, with the routines here.
#pragma once

#include <cstdint>

#include "constants.h"
#include "formula.h"
#include "tin.h"

namespace kform {

// The build's triangulation, or null in a municipal build (the data set's;
// the formula is chosen from it once, formula.h).
const Triangulation *build_triangulation();

// The Oslo meridian (radians east of Greenwich) a chain step adds to or takes
// from an NGO1948 longitude. A municipal build keeps the step's own constant,
// with which its formula was made (they differ from the exact value by up to
// 8e-11 rad, 0.3 mm); the triangulation is drawn in exact longitudes, so a
// build with one takes the exact value at every step and the triangles see
// the position the caller gave.
inline double chain_oslo_meridian(double municipal_constant) {
    return build_formula().interpolates() ? kOsloMeridianExact : municipal_constant;
}

// The build's point-location index for positions in the given system,
// built on first use and shared, immutable, afterwards. Only for a build
// with a triangulation.
const TinIndex &build_tin_index(TinSource source);

// predict() of a build with a triangulation: the same arguments and
// statuses. The reporting arguments receive count 3 and the identifiers of
// the three vertices used (tin_vertex_id), largest weight first, and fold
// the spread of the answers where triangles overlap (TinIndex::fold_spread,
// metres; 0 elsewhere); outside every triangle status 19 and nothing else
// is written.
void predict_by_triangulation(int32_t direction, double B, double L, double &result_b,
                              double &result_l, int32_t &status, int32_t &flag, double &fold,
                              int32_t &count, char *ids);

// Area test of a build with a triangulation: +1 when the NGO1948 position
// (radians, east of Greenwich) lies in a triangle, -1 otherwise.
int32_t area_test_by_triangulation(double B, double L);

}  // namespace kform
