// chains.cpp - the forward and inverse chains. Each takes the position from
// stage to stage: projections and zone changes within ED50 and within
// EUREF89 are done here with the kernel; every step that touches NGO1948, or
// crosses between ED50 and EUREF89, is handed to the municipal chains; the
// geocentric stage converts heights with the geoid model. A non-zero status
// of any step ends the chain; a failed geoid lookup does not, it is reported
// through the secondary status and the height is converted with N = 0. The
// choice of a UTM zone is utmzone.cpp's.
#include "chains.h"

#include <cmath>

#include "kform.h"
#include "constants.h"
#include "finomr.h"
#include "geoid.h"
#include "kernel.h"
#include "municipal.h"
#include "national.h"

namespace kform {

namespace {


// ED50 <-> EUREF89 runs through the municipal formula, so it exists only in
// its area. A municipal build tests that beforehand at an approximate
// NGO1948 position (status 90) and leaves the exact answer to the
// prediction (status 19). The national build's area is a coastline of
// triangles, where the approximation would misjudge positions near the
// edge, so there the prediction alone decides and its 19 becomes 90.
bool ed50_path_pretest_outside(double phi, double lam) {
    return build_formula().area_pretest && area_test(phi, lam) < 0;
}
void ed50_path_status(int32_t &status) {
    if (!build_formula().area_pretest && status == KFORM_ST_OUT_OF_RANGE) status = KFORM_ST_AREA;
}

void call_municipal_forward(int32_t kind, int32_t &target_kind, int32_t source_zone,
                            int32_t &target_zone, double x, double y, double &xo, double &yo,
                            int32_t &status, const Reporting &rep) {
    municipal_forward(kind, target_kind, source_zone, target_zone, x, y, xo, yo, status,
                      *rep.flag, *rep.reserved1, *rep.reserved2, rep.reserved3, *rep.count,
                      rep.ids);
}

void call_municipal_inverse(int32_t kind, int32_t &target_kind, int32_t source_zone,
                            int32_t &target_zone, double x, double y, double &xo, double &yo,
                            int32_t &status, const Reporting &rep) {
    municipal_inverse(kind, target_kind, source_zone, target_zone, x, y, xo, yo, status,
                      *rep.flag, *rep.reserved1, *rep.reserved2, rep.reserved3, *rep.count,
                      rep.ids);
}

// F11.2 and I5.1: EUREF89 geographic (phi, lam) into EUREF89 UTM.
void euref_to_utm(ZoneRule rule, double phi, double lam, int32_t &target_zone, double &xo,
                  double &yo, int32_t &status) {
    if (target_zone == 0) target_zone = choose_utm_zone(rule, phi, lam);
    grid_series(Datum::Euref89, Direction::Forward, phi, longitude_in_zone(lam, target_zone), xo,
                yo, status);
}

// Geoid height at EUREF89 (phi, lam) in radians; 0 when the lookup fails,
// whose status goes to secondary.
double geoid_height_or_zero(double phi, double lam, int32_t &secondary) {
    double n = 0.0;
    const double lat_deg = kDegPerRadSingle * phi, lon_deg = kDegPerRadSingle * lam;
    geoid_height(lat_deg, lon_deg, n, secondary);
    if (secondary != 0) n = 0.0;
    return n;
}

// F11.1: EUREF89 geographic (phi, lam) and height above the geoid into
// geocentric X, Y, Z.
void euref_to_geocentric(double phi, double lam, double h, double &xo, double &yo, double &ho,
                         int32_t &status, int32_t &secondary) {
    const double n = geoid_height_or_zero(phi, lam, secondary);
    euref89_to_geocentric(phi, lam, h + n, xo, yo, ho, status);
}

// F9: the municipal forward chain from the current stage, then the EUREF89
// stage when the target lies beyond EUREF89 geographic.
void forward_through_municipal(int32_t kind, int32_t target_kind, int32_t source_zone,
                               int32_t &target_zone, double cx, double cy, double h, double &xo,
                               double &yo, double &ho, int32_t &status, int32_t &secondary,
                               const Reporting &rep) {
    int32_t reached = target_kind;
    int32_t zone = target_zone;
    int32_t mstatus = 0;
    call_municipal_forward(kind, reached, source_zone, zone, cx, cy, xo, yo, mstatus, rep);
    status = mstatus;
    if (status != 0) return;
    if (reached == target_kind) {
        target_zone = zone;
        return;
    }
    const double phi = xo, lam = yo;
    if (target_kind == +Kind::EurefUtm) {
        euref_to_utm(ZoneRule::EurefForward, phi, lam, target_zone, xo, yo, status);
    } else if (target_kind == +Kind::EurefXyz) {
        euref_to_geocentric(phi, lam, h, xo, yo, ho, status, secondary);
    }
}

}  // namespace

void forward_chain(int32_t source_kind, int32_t target_kind, int32_t source_zone,
                   int32_t &target_zone, double x, double y, double h, double &xo, double &yo,
                   double &ho, int32_t &status, int32_t &secondary, const Reporting &rep) {
    status = 0;
    secondary = 0;
    ho = h;

    switch (source_kind) {
        case +Kind::Ed50Utm: {
            if (target_kind == +Kind::Ed50Utm) {  // F1: another ED50 zone
                if (target_zone == 0) {
                    int32_t chosen = 0;
                    zone_normalise(1, source_zone, chosen, x, y, xo, yo);
                    // A walk that found no zone returns NaN; report it.
                    if (!std::isfinite(xo) || !std::isfinite(yo)) status = KFORM_ST_BAD_ZONE;
                    target_zone = chosen;
                } else {
                    zone_change(source_zone, target_zone, x, y, xo, yo, status);
                }
                return;
            }
            // F7: ED50 UTM to ED50 geographic, then on as from ED50 geographic.
            double phi = 0.0, dlam = 0.0;
            grid_series(Datum::Ed50, Direction::Reverse, x, y, phi, dlam, status);
            if (status != 0) return;
            const double lam = dlam + utm_central_meridian(source_zone);
            if (target_kind >= +Kind::EurefGeo) {  // F6
                if (ed50_path_pretest_outside(phi, lam)) {
                    status = KFORM_ST_AREA;
                    return;
                }
            }
            forward_through_municipal(2, target_kind, source_zone, target_zone, phi, lam, h, xo,
                                      yo, ho, status, secondary, rep);
            if (target_kind >= +Kind::EurefGeo) ed50_path_status(status);
            return;
        }
        case +Kind::Ed50Geo: {
            if (target_kind == +Kind::Ed50Utm) {  // F4
                if (target_zone == 0)
                    target_zone = choose_utm_zone(ZoneRule::Ed50Forward, x, y);
                grid_series(Datum::Ed50, Direction::Forward, x, longitude_in_zone(y, target_zone),
                            xo, yo, status);
                return;
            }
            if (target_kind >= +Kind::EurefGeo && ed50_path_pretest_outside(x, y)) {  // F6
                status = KFORM_ST_AREA;
                return;
            }
            // F5, F6
            forward_through_municipal(2, target_kind, source_zone, target_zone, x, y, h, xo, yo,
                                      ho, status, secondary, rep);
            if (target_kind >= +Kind::EurefGeo) ed50_path_status(status);
            return;
        }
        case +Kind::NgoAxis:
        case +Kind::NgoGeo:  // F3, F8
            forward_through_municipal(source_kind, target_kind, source_zone, target_zone, x, y, h,
                                      xo, yo, ho, status, secondary, rep);
            return;
        case +Kind::EurefGeo:  // F11
            if (target_kind == +Kind::EurefUtm)
                euref_to_utm(ZoneRule::EurefForward, x, y, target_zone, xo, yo, status);
            else if (target_kind == +Kind::EurefXyz)
                euref_to_geocentric(x, y, h, xo, yo, ho, status, secondary);
            else
                status = KFORM_ST_UNKNOWN_SYSTEM;
            return;
        case +Kind::EurefUtm: {
            if (target_kind == +Kind::EurefUtm) {  // F2: another EUREF89 zone
                if (target_zone == 0) {
                    int32_t chosen = 0;
                    zone_normalise(2, euref_utm_zone_code(source_zone), chosen, x, y, xo, yo);
                    if (!std::isfinite(xo) || !std::isfinite(yo)) status = KFORM_ST_BAD_ZONE;
                    target_zone = utm_zone_from_euref_code(chosen);
                } else {
                    zone_change(euref_utm_zone_code(source_zone), euref_utm_zone_code(target_zone),
                                x, y, xo, yo, status);
                }
                return;
            }
            if (target_kind != +Kind::EurefXyz) {
                status = KFORM_ST_UNKNOWN_SYSTEM;
                return;
            }
            // F10, then F11.1
            double phi = 0.0, dlam = 0.0;
            grid_series(Datum::Euref89, Direction::Reverse, x, y, phi, dlam, status);
            if (status != 0) return;
            euref_to_geocentric(phi, dlam + utm_central_meridian(source_zone), h, xo, yo, ho,
                                status, secondary);
            return;
        }
        default:
            status = KFORM_ST_UNKNOWN_SYSTEM;
            return;
    }
}

void inverse_chain(int32_t source_kind, int32_t target_kind, int32_t source_zone,
                   int32_t &target_zone, double x, double y, double h, double &xo, double &yo,
                   double &ho, int32_t &status, int32_t &secondary, const Reporting &rep) {
    status = 0;
    secondary = 0;
    ho = h;

    // Current position and kind after the steps within EUREF89.
    double cx = x, cy = y, ch = h;
    int32_t kind = source_kind;

    switch (source_kind) {
        case +Kind::Ed50Utm:  // I1: ED50 UTM to ED50 geographic
            if (target_kind != +Kind::Ed50Geo) {
                status = KFORM_ST_UNKNOWN_SYSTEM;
                return;
            }
            grid_series(Datum::Ed50, Direction::Reverse, x, y, xo, yo, status);
            if (status != 0) return;
            yo = yo + utm_central_meridian(source_zone);
            return;
        case +Kind::NgoAxis:
        case +Kind::NgoGeo:  // I6
            break;
        case +Kind::EurefGeo:  // I4
            break;
        case +Kind::EurefUtm:  // I2
            grid_series(Datum::Euref89, Direction::Reverse, x, y, xo, yo, status);
            if (status != 0) return;
            yo = yo + utm_central_meridian(source_zone);
            if (target_kind == +Kind::EurefGeo) return;
            cx = xo;
            cy = yo;
            kind = +Kind::EurefGeo;
            break;
        case +Kind::EurefXyz: {  // I3
            euref89_from_geocentric(x, y, h, xo, yo, ho, status);
            if (status != 0) return;
            ho = ho - geoid_height_or_zero(xo, yo, secondary);
            if (target_kind == +Kind::EurefGeo) return;
            cx = xo;
            cy = yo;
            ch = ho;
            kind = +Kind::EurefGeo;
            break;
        }
        default:
            status = KFORM_ST_UNKNOWN_SYSTEM;
            return;
    }

    if (kind == +Kind::EurefGeo) {  // I5: the EUREF89 stage
        if (target_kind == +Kind::EurefUtm) {  // I5.1
            euref_to_utm(ZoneRule::EurefInverse, cx, cy, target_zone, xo, yo, status);
            ho = ch;
            return;
        }
        // I5.3: area test, shifted towards NGO1948
        if (target_kind == +Kind::Ed50Geo || target_kind == +Kind::Ed50Utm) {
            const double phi_s = (1 + (-4.45e-05)) * cx + (-8.34e-06) * cy + 5.62e-05;
            const double lam_s = (1 + (-5e-05)) * cy + 5.6e-05 * cx + (-2.52e-05);
            if (ed50_path_pretest_outside(phi_s, lam_s)) {
                status = KFORM_ST_AREA;
                return;
            }
        } else if (target_kind != +Kind::NgoAxis && target_kind != +Kind::NgoGeo) {
            status = KFORM_ST_UNKNOWN_SYSTEM;
            return;
        }
    }

    // I7: the municipal inverse chain.
    int32_t reached = target_kind;
    int32_t zone = target_zone;
    int32_t mstatus = 0;
    call_municipal_inverse(kind, reached, source_zone, zone, cx, cy, xo, yo, mstatus, rep);
    status = mstatus;
    if (kind == +Kind::EurefGeo && (target_kind == +Kind::Ed50Geo || target_kind == +Kind::Ed50Utm))
        ed50_path_status(status);
    if (status != 0) return;
    if (target_zone == 0) target_zone = zone;
    ho = ch;
}

}  // namespace kform
