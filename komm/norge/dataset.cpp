// dataset.cpp - the national build: no common-point tables of its own but the
// published triangulation of mainland Norway (tables.cpp), whose vertices are
// the common points. The area polygon handed out by finomr2 is the bounding
// box of the NGO1948 vertex positions; the area itself is the union of the
// triangles.
#include "dataset.h"
#include "description.h"
#include "tables.h"
#include "tin.h"

namespace kform {

namespace {
const double kPolyLat[5] = {NORGE_NGO_LAT_MIN, NORGE_NGO_LAT_MIN, NORGE_NGO_LAT_MAX,
                            NORGE_NGO_LAT_MAX, NORGE_NGO_LAT_MIN};
const double kPolyLon[5] = {NORGE_NGO_LON_MIN, NORGE_NGO_LON_MAX, NORGE_NGO_LON_MAX,
                            NORGE_NGO_LON_MIN, NORGE_NGO_LON_MIN};

const Triangulation kTin = {NORGE_NV, NORGE_VERTICES, NORGE_NT, NORGE_TRIANGLES};

const DataSet kDataSet = {
    0, nullptr, nullptr, nullptr, nullptr, nullptr,
    PreShift{0, 0, 0, 0, 0, 0, 0, 0},
    kPolyLat, kPolyLon,
    NORGE_NGO_LAT_MIN, NORGE_NGO_LAT_MAX, NORGE_NGO_LON_MIN, NORGE_NGO_LON_MAX,
    NORGE_DESCRIPTION,
    // The version of the published triangulation, 1.2.
    1, 2,
    /*geoid_absolute_cells=*/false,
    /*geoid_trace=*/false,
    /*tin=*/&kTin,
};
}  // namespace

const DataSet &dataset() { return kDataSet; }

}  // namespace kform
