// grmise.cpp - grmise: an angle in seconds of arc split into whole degrees,
// whole minutes and seconds, carrying seconds that would print as 60.
#include <cmath>

#include "kform.h"

namespace {
// Whole degrees beyond the 16-bit range cannot be reported: they saturate
// (NaN gives 0) instead of wrapping to an arbitrary value.
int16_t to_int16(double v) {
    if (!(v == v)) return 0;
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<int16_t>(v);
}
}  // namespace

extern "C" void grmise(const double *angle, int16_t *degrees, int16_t *minutes, double *seconds) {
    if (!angle || !degrees || !minutes || !seconds) return;
    double d = std::trunc(*angle * 0.0002777777777777778);
    double r = *angle - 3600.0 * d;
    double m = std::trunc(r * 0.016666666666666666);
    double s = r - 60.0 * m;
    if (s == 0.0) s = 9.999999974752427E-07;  // 0.000001 in single precision
    *degrees = to_int16(d);
    *minutes = to_int16(m);
    *seconds = s;
    if (s >= 59.99994659423828) {  // 59.99995 in single precision
        m += 1.0;
        *seconds = 1.0000000116860974E-07;  // 0.0000001 in single precision
        if (m == 60.0) {
            m = 0.0;
            *degrees = to_int16(d + 1.0);
        }
        *minutes = to_int16(m);
    }
}
