// gdtran.cpp - the transformation driver every conversion export calls: turns
// the caller's seconds of arc into radians (and NGO1948 longitudes from the
// Oslo meridian to Greenwich), runs chain control, turns geographic results
// back into the caller's units and hands a chosen zone back to the caller.
#include "constants.h"
#include "kform.h"
#include "conversion.h"
#include "national.h"

namespace kform {

namespace {

constexpr double kRadPerSecond = 1.0 / kSecondsPerRadLegacy;  // 4.848136811097625e-6
// The Oslo meridian east of Greenwich: the chains' constant in radians
// (kOsloMeridianLegacyDriver), and the exact 10 deg 43' 22.5" in seconds of
// arc (kOsloSeconds), which the national build uses.

inline bool projected_or_cartesian(int32_t kind) {
    return kind == +Kind::Ed50Utm || kind == +Kind::NgoAxis || kind == +Kind::EurefUtm ||
           kind == +Kind::EurefXyz;
}
inline bool geographic(int32_t kind) {
    return kind == +Kind::Ed50Geo || kind == +Kind::NgoGeo || kind == +Kind::EurefGeo;
}

}  // namespace

void gdtran(int16_t source_kind, int16_t source_zone, double x, double y, double h,
            int16_t target_kind, int16_t &target_zone, double &xo, double &yo, double &ho,
            int16_t &status, const Reporting &rep) {
    int32_t local = 0;
    const int32_t sk = source_kind, sz = source_zone, tk = target_kind;
    int32_t tz = target_zone;

    if (sk == tk && sz == tz) {
        xo = x;
        yo = y;
        ho = h;
        status = 0;
        return;
    }

    double cx = x, cy = y;
    const double ch = h;
    if (projected_or_cartesian(sk)) {
        // passes unchanged
    } else if (geographic(sk)) {
        cx = x * kRadPerSecond;
        cy = y * kRadPerSecond;
        // The national build adds the Oslo meridian in seconds, where it is
        // exact, so that the triangulation sees the longitude the caller
        // gave to the last bit wherever that survives seconds of arc.
        if (sk == +Kind::NgoGeo && build_formula().interpolates())
            cy = (y + kOsloSeconds) * kRadPerSecond;
        else if (sk == +Kind::NgoGeo)
            cy = cy + kOsloMeridianLegacyDriver;
    } else {
        local = KFORM_ST_UNKNOWN_SYSTEM;
    }

    if (local == 0) {
        if (projected_or_cartesian(tk)) {
            styr(sk, tk, sz, tz, cx, cy, ch, xo, yo, ho, local, rep);
        } else if (geographic(tk)) {
            styr(sk, tk, sz, tz, cx, cy, ch, xo, yo, ho, local, rep);
            // The output conversion runs whether or not the chain succeeded.
            const bool national = build_formula().interpolates();
            if (tk == +Kind::NgoGeo && !national) yo = yo - kOsloMeridianLegacyDriver;
            xo = xo * kSecondsPerRadLegacy;
            yo = yo * kSecondsPerRadLegacy;
            if (tk == +Kind::NgoGeo && national) yo = yo - kOsloSeconds;
        } else {
            local = KFORM_ST_UNKNOWN_SYSTEM;
        }
    }

    if ((tk == +Kind::NgoAxis || tk == +Kind::Ed50Utm || tk == +Kind::EurefUtm) && target_zone == 0)
        target_zone = static_cast<int16_t>(tz);
    status = static_cast<int16_t>(local);
}

}  // namespace kform
