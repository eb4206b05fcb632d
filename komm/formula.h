// formula.h - the build's formula between NGO1948 and EUREF89 geographic,
// chosen once from its data set: collocation from the nearest common points
// (the municipal builds, traw.cpp and finomr.cpp) or linear interpolation in
// a triangulation (the national build, national.cpp). Everything that
// differs between the two asks this one object: the prediction, the area
// test, whether extra points are taken, how the ED50 paths find the area's
// edge, the common points written out, and the national build's own limits
// and meridian in chain control and the driver.
#pragma once

#include <cstdint>

namespace kform {

struct Triangulation;

struct Formula {
    // Predicts the position in the other system: predict() of traw.h with
    // the reporting arguments it writes (fold: the first reserved argument).
    void (*predict)(int32_t direction, double B, double L, double &result_b, double &result_l,
                    int32_t &status, int32_t &flag, double &fold, int32_t &count, char *ids);
    // +1 when NGO1948 (B, L) in radians (L east of Greenwich) lies in the
    // formula's area, -1 otherwise.
    int32_t (*area_test)(double B, double L);
    // The triangulation interpolated in; null for collocation.
    const Triangulation *triangulation;
    // EkstrapktOn may add or replace common points.
    bool takes_extra_points;
    // The ED50 <-> EUREF89 paths test the area beforehand at an approximate
    // NGO1948 position (status 90) and leave the exact answer to the
    // prediction (status 19). A coastline of triangles would be misjudged
    // near its edge by the approximation: there the prediction alone
    // decides, and its 19 becomes 90.
    bool area_pretest;

    bool interpolates() const { return triangulation != nullptr; }
};

// The build's formula, chosen on first use from its data set.
const Formula &build_formula();

// The two formulas' routines behind the interface.
void predict_by_collocation(int32_t direction, double B, double L, double &result_b,
                            double &result_l, int32_t &status, int32_t &flag, double &fold,
                            int32_t &count, char *ids);
int32_t area_test_by_collocation(double B, double L);

}  // namespace kform
