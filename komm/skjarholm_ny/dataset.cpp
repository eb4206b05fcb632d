// dataset.cpp - the new Skjarholm data set: the common-point tables with the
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
    SKJARNY_N, SKJARNYNR, SKJARNYB, SKJARNYL, SKJARNYDB, SKJARNYDL,
    // B0 and L0 are single-precision values widened to double.
    PreShift{1.0136408805847168, 0.1396264135837555, 1.540584e-05, -0.0001109264, 1.697839e-05, -7.73833e-05, -5.466816e-05, -8.527004e-05},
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
