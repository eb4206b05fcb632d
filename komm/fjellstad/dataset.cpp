// dataset.cpp - the Fjellstad data set: the common-point tables with the
// pre-shift, area polygon, description text, version pair and geoid lookup
// variant that travel with them.
#include "dataset.h"
#include "tables.h"

namespace kform {

namespace {
// Polygon vertices and box are four-decimal values held in single precision.
const double kPolyLat[5] = {double(58.3877f), double(58.0777f), double(58.0832f), double(58.3978f), double(58.3877f)};
const double kPolyLon[5] = {double(7.4474f), double(7.4609f), double(8.0097f), double(8.0020f), double(7.4474f)};

const DataSet kDataSet = {
    FJEL_N, FJELNR, FJELB, FJELL, FJELDB, FJELDL,
    // B0 and L0 are single-precision values widened to double.
    PreShift{1.0159257650375366, 0.13544529676437378, 1.507596e-05, -0.0001008282, 2.111132e-05, -7.72064e-05, -7.018013e-05, -7.945716e-05},
    kPolyLat, kPolyLon,
    double(58.0777f), double(58.3978f), double(7.4474f), double(8.0097f),
    "Kommuneformel for Fjellstad",
    1, 0,
    /*geoid_absolute_cells=*/false,
    /*geoid_trace=*/true,
    /*tin=*/nullptr,
};
}  // namespace

const DataSet &dataset() { return kDataSet; }

}  // namespace kform
