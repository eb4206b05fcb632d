// geoidf32tst.cpp - the geoid height query: opens the model file named by the
// configuration, places the query point in the model's grid (projecting it
// first when the grid is stored in UTM coordinates), interpolates and turns
// the result into a height and a status. Every query opens the model anew
// (from memory while the file is unchanged), so a new name or a replaced file
// takes effect at once. The
// file, the interpolation, the projection and the trace live in the
// geoidf32tst_*.cpp units beside this one.
#include <cmath>

#include "dataset.h"
#include "geoid.h"
#include "kform.h"

namespace kform {

namespace {
constexpr double kDegToRad = 0.01745329252;
constexpr double kMissing = 9999.0;
}  // namespace

void geoid_height_variant(const double &latitude, const double &longitude, double &height,
                          int32_t &status, const GeoidVariant &variant) {
    if (!open_geoid_model(variant)) {
        status = KFORM_ST_GEOID_FILE;
        return;
    }
    const GeoidModel &m = geoid_model();
    const bool projected = m.projected != 0;
    // The opening admits a projected grid only with a known ellipsoid and
    // zone, so the constants are always set.
    TmConstants tm = {};
    if (projected) tm_constants(m.ellipsoid, m.zone, tm);
    double y = latitude - 180.0 * std::trunc(latitude / 180.0);
    double x = longitude - 360.0 * std::trunc(longitude / 360.0);
    double v = kMissing;
    bool inside = true;
    if (projected) {
        double northing = 0.0, easting = 0.0;
        inside = tm_forward(tm, latitude * kDegToRad, longitude * kDegToRad, northing, easting);
        y = northing;
        x = easting;
    }
    if (inside) v = interpolate_geoid(y, x, variant);
    height = v;
    if (std::fabs(v - 9999.0) < 0.001)
        status = KFORM_ST_GEOID_OUTSIDE;
    else if (std::fabs(v + 9999.0) < 0.001)
        status = KFORM_ST_GEOID_RECORD;
    else
        status = 0;
    close_geoid_model();
}

void geoid_height(const double &latitude, const double &longitude, double &height,
                  int32_t &status) {
    const DataSet &d = dataset();
    geoid_height_variant(latitude, longitude, height, status,
                         GeoidVariant{d.geoid_absolute_cells, d.geoid_trace});
}

}  // namespace kform
