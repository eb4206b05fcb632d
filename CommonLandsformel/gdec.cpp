// gdec.cpp - gdec: the geoid height at a EUREF89 position given in radians,
// through the geoid lookup. After a failure to open the model the previous
// height of the same thread is returned again.
#include "constants.h"
#include "geoid.h"
#include "kform.h"

namespace kform {
namespace {
// Height and status of the calling thread's last query; the height stays as
// it was when the model file could not be used.
struct GdecState {
    double height = 0.0;
    int32_t status = 0;
};
thread_local GdecState g_gdec;
}  // namespace
}  // namespace kform

extern "C" void gdec(const double *latitude, const double *longitude, double *height,
                     int16_t *status) {
    using namespace kform;
    // 180/pi held in single precision, widened.
    double lat = latitude ? *latitude * kDegPerRadSingle : 0.0;
    double lon = longitude ? *longitude * kDegPerRadSingle : 0.0;
    g_gdec.status = 0;
    geoid_height(lat, lon, g_gdec.height, g_gdec.status);
    if (height) *height = g_gdec.height;
    if (status) *status = static_cast<int16_t>(g_gdec.status);
}
