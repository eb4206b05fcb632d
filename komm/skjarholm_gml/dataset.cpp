// dataset.cpp - the old Skjarholm data set: the common-point tables with the
// pre-shift, area polygon, description text, version pair and geoid lookup
// variant that travel with them.
#include "dataset.h"
#include "tables.h"

namespace kform {

namespace {
// Polygon vertices and box are four-decimal values held in single precision.
const double kPolyLat[5] = {double(58.1106f), double(57.8414f), double(57.8443f), double(58.1256f), double(58.1106f)};
const double kPolyLon[5] = {double(7.9016f), double(7.9098f), double(8.1894f), double(8.1846f), double(7.9016f)};

const DataSet kDataSet = {
    SKJARGML_N, SKJARGMLNR, SKJARGMLB, SKJARGMLL, SKJARGMLDB, SKJARGMLDL,
    // B0 and L0 are single-precision values widened to double.
    PreShift{1.0136696100234985, 0.13965384662151337, 1.536657e-05, -0.0001103557, 4.684281e-05, -7.738734e-05, -0.0003003899, -3.551623e-05},
    kPolyLat, kPolyLon,
    double(57.8414f), double(58.1256f), double(7.9016f), double(8.1894f),
    "Spesial kommuneformel for Skj\xe6" "rholm i Havnestadvik",
    5, 0,
    /*geoid_absolute_cells=*/true,
    /*geoid_trace=*/false,
    /*tin=*/nullptr,
};
}  // namespace

const DataSet &dataset() { return kDataSet; }

}  // namespace kform
