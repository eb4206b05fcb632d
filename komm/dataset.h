// dataset.h - the municipal data set a build carries: common points known in
// NGO1948 and EUREF89, the linear pre-shift, the area polygon with its
// bounding box, the description text, the version pair and the geoid lookup
// variant. Each folder under komm/ defines exactly one DataSet; the common
// code reads the build's data only through kform::dataset().
#pragma once

#include <cstdint>

namespace kform {

struct Triangulation;

// Linear approximation, in radians, of the EUREF89-minus-NGO1948 shift near
// the municipality: cB = a0 + a1*dB + a2*dL, cL = b0 + b1*dB + b2*dL with
// dB = B - B0, dL = L - L0 (radians).
struct PreShift {
    double B0, L0;
    double a0, a1, a2;
    double b0, b1, b2;

    // The shift (cB, cL) at (B, L), radians.
    void at(double B, double L, double &cB, double &cL) const {
        const double dB = B - B0;
        const double dL = L - L0;
        cB = a0 + a1 * dB + a2 * dL;
        cL = b0 + b1 * dB + b2 * dL;
    }
};

struct DataSet {
    int n;                    // number of common points
    const char (*nr)[8];      // identifiers, 8 bytes blank-padded
    const double *b;          // NGO1948 latitude, degrees, ascending
    const double *l;          // NGO1948 longitude east of Greenwich, degrees
    const double *db;         // EUREF89 minus NGO1948 latitude, degrees
    const double *dl;         // EUREF89 minus NGO1948 longitude, degrees
    PreShift preshift;
    const double *poly_lat;   // 5 vertices, degrees, first repeated last
    const double *poly_lon;
    double box_lat_min, box_lat_max, box_lon_min, box_lon_max;
    const char *description;  // ISO 8859-1, zero-terminated here for convenience
    int16_t version_major, version_minor;
    bool geoid_absolute_cells;  // earlier geoid lookup: absolute cell numbers
    bool geoid_trace;           // write the geoid trace file on every lookup
    // The national build: the triangulation that replaces the prediction
    // from common points (tin.h, national.h); null in a municipal build.
    const Triangulation *tin;
};

// The data set this library was built with.
const DataSet &dataset();

}  // namespace kform
