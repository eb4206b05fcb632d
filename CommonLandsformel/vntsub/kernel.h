// kernel.h - the geodetic kernel: ellipsoid latitude functions, transverse
// Mercator (exact through the Gaussian sphere, and fast by complex series),
// NGO1948 axis and UTM zone changes, UTM zone normalisation, geographic <->
// geocentric coordinates and the national formula between NGO1948 axes and
// ED50 UTM. Inputs are taken by value, outputs written through references;
// angles are radians and lengths metres.
#pragma once

#include <cstdint>

#include "kinds.h"

namespace kform {

// ---- Ellipsoid constants and latitude functions ---------------------------
// Ellipsoid numbers: 1 NGO1948 modified Bessel, 2 International 1924 (ED50),
// 3 GRS80 (EUREF89).

// Meridian arc length (m) from the equator to latitude on the ellipsoid (a, f).
void meridian_arc(double a, double f, double latitude, double &arc);
// Latitude whose meridian arc is arc.
void footpoint_latitude(double a, double f, double arc, double &latitude);
// Isometric latitude; -2.0 for an unknown ellipsoid number, -3.0 for a
// latitude outside -1.58 .. 1.58 rad.
double isometric_latitude(double latitude, int32_t ellipsoid);
// Latitude from the isometric latitude; -1.0 for an unknown ellipsoid
// number. A non-finite psi, or an iteration that does not settle, gives NaN.
double latitude_from_isometric(double psi, int32_t ellipsoid);

// ---- Exact transverse Mercator through the Gaussian sphere ----------------
// mode 0: latitude, longitude (from the central meridian) -> northing, easting;
// mode 1: northing, easting -> latitude, longitude. Checks nothing.
void tm_gauss_sphere(double a, double f, int32_t mode, double k0, double fe, double &latitude,
                     double &longitude, double &northing, double &easting);
inline void tm_gauss_sphere(double a, double f, Direction d, double k0, double fe, double &latitude,
                            double &longitude, double &northing, double &easting) {
    tm_gauss_sphere(a, f, d == Direction::Forward ? 0 : 1, k0, fe, latitude, longitude, northing,
                    easting);
}

// ---- Grid conversion by complex series -------------------------------------
// k: 1 NGO1948 axis, 2 ED50 UTM, 3 EUREF89 UTM. direction 1: X = latitude,
// Y = longitude from the central meridian -> out1 = northing, out2 = easting;
// direction 2: the reverse. status 0 on success (53, 54 and others on failure).
void grid_series(int32_t k, int32_t direction, double X, double Y, double &out1, double &out2,
                 int32_t &status);
inline void grid_series(Datum datum, Direction d, double X, double Y, double &out1, double &out2,
                        int32_t &status) {
    grid_series(+datum, d == Direction::Forward ? 1 : 2, X, Y, out1, out2, status);
}

// ---- Axis and zone changes ----------------------------------------------
// Zones: NGO1948 axes 1-8, ED50 UTM 31-36, EUREF89 UTM 131-136
// (euref_utm_zone_code). The status
// is written only on failure: callers clear it first.
void zone_change(int32_t zf, int32_t zt, double x, double y, double &xo, double &yo,
                 int32_t &status);
// Chooses the proper UTM zone of a position (with the Norwegian exceptions),
// writes it into zone_out and re-projects into it. Within the boundary
// polynomials' error of a boundary meridian (millimetres to centimetres) the
// zone is the one the walk reached first or, where the walk turns back, the
// one of the position's longitude (the meridian itself in the eastern zone).
void zone_normalise(int32_t datum, int32_t zone_in, int32_t &zone_out, double x, double y,
                    double &xo, double &yo);

// ---- National formula between NGO1948 axes and ED50 UTM --------------------
// code 1-8 (9, 10): input in that NGO1948 axis, to ED50 UTM; 11 and above:
// input in that ED50 UTM zone, to NGO1948 axes. axis_zone: the wanted target
// (0 = choose); the one used is written back.
void national_formula(int32_t code, int32_t &axis_zone, double x, double y, double &xo,
                      double &yo, int32_t &status);
// Region 1-12 of (x, y) relative to (6800000, 500000) in ED50 UTM zone 32;
// status 10 and no region beyond the northern limit.
void national_region(double x, double y, int32_t &region, int32_t &status);

// ---- Geographic <-> geocentric ----------------------------------------------
// The computation behind the bxtran export (same argument meaning).
void bxtran_compute(double a, double f, double &latitude, double &longitude, double &h, double &X,
                    double &Y, double &Z, int32_t &status);
// The geocentric step of the chains: EUREF89 geographic (radians, Greenwich)
// and ellipsoidal height to X, Y, Z on GRS80 with the chains' flattening
// (kGrs80FLegacy), the equator included, and back. status as bxtran's.
void euref89_to_geocentric(double phi, double lam, double h, double &X, double &Y, double &Z,
                           int32_t &status);
void euref89_from_geocentric(double X, double Y, double Z, double &phi, double &lam, double &h,
                             int32_t &status);

}  // namespace kform
