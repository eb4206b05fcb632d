// zonechange.cpp - change of NGO1948 axis or UTM zone within one datum.
// Neighbouring axes or zones use a short complex polynomial fitted to their
// meridian separation, inside a band around the common boundary; every other
// change goes through geographic coordinates with the exact transverse
// Mercator projection.
#include <cmath>
#include <cstdint>

#include "constants.h"
#include "kform.h"
#include "vntsub/kernel.h"

namespace kform {
namespace {

// Constants of one pair class: 1 NGO1948 axes, 2 ED50 zones, 3 EUREF89 zones.
struct PairClass {
    double a;           // semi-major axis (m)
    double f;           // flattening
    double yc;          // easting offset of the band
    double half_width;  // easting band half-width
    double scale;       // polynomial scale
    int terms;          // coefficients used
    double k0;          // scale on the central meridian (exact path)
    double fe;          // false easting (exact path)
};

constexpr PairClass kClasses[4] = {
    {0, 0, 0, 0, 1, 0, 0, 0},
    {kNgoBesselA, kNgoBesselFLegacy, 0, 250000, 536870.912, 5, 1, 0},
    {kIntl1924A, kIntl1924FLegacy, 500000, 500000, 1073741.824, 6, 0.9996, 500000},
    {kGrs80A, kGrs80FLegacy, 646695.2273, 500000, 1000000, 8, 0.9996, 500000},
};

// Northing band of the polynomials by from-zone (axes 1-8; index 9 for UTM).
constexpr double kBandLow[10] = {0, -6000, -6000, -6000, 89000, 670000, 1000000, 1000000, 1000000, 6000000};
constexpr double kBandHigh[10] = {0, 830000, 830000, 1170000, 1400000, 1630000, 1630000, 1630000, 1630000, 8000000};

// Neighbour polynomials, coefficients from the highest power down to the
// constant term. 1-5 serve NGO1948 axis pairs by meridian separation, 6 every
// ED50 zone pair and 7 every EUREF89 zone pair. 1-6 give the eastward target
// coordinates, 7 the changes of northing and easting divided by the scale.
struct Polynomial {
    double x0;
    double p[8];
    double q[8];
};

constexpr Polynomial kPolynomials[8] = {
    {0, {0}, {0}},
    {334176.328, {0.069, 1.128, -31.78, 536635.014, 336424.632},
     {-0.242, -22.639, 444.632, 19124.622, -126218.559}},
    {501321.065, {0.081, 1.398, -35.222, 536577.757, 503814.235},
     {-0.245, -24.569, 453.411, 20780.451, -128806.321}},
    {1002966.169, {0.152, 3.622, -66.375, 536106.846, 1007676.385},
     {-0.289, -37.201, 560.073, 31624.23, -159846.177}},
    {1200000, {0.154, 4.572, -74.067, 535905.304, 1205261.334},
     {-0.272, -41.004, 565.261, 34930.197, -161620.546}},
    {1200000, {0.178, 4.96, -80.348, 535823.1, 1205708.869},
     {-0.295, -42.695, 588.376, 36385.086, -168346.142}},
    {7208634.841, {-0.418, 6.818, 72.295, -755.262, 1069948.962, 7222063.082},
     {0.618, -7.26, -478.826, 3923.533, 101920.142, 217378.42}},
    {7100467.0493,
     {6.34e-10, -1.4367e-08, -2.787178e-07, 4.976811e-06, 5.9553941e-05, -0.000505166542, -0.004427718355, 0},
     {-4.1e-11, -5.5e-09, 4.25235e-07, -5.90463e-06, -0.00038140123, 0.00355366516, 0.09399910293,
      -0.29339045453}},
};

// Where each polynomial stays within 2 mm of the exact change: northing range
// and range of the eastward easting offset Y' (the from-zone band above is
// wider, and at its far corners the polynomials are off by up to 0.19 m).
// Found by sweeping every polynomial against the exact change; outside these
// areas the exact change is used.
struct Accurate {
    double x_low, x_high, y_low, y_high;
};

constexpr Accurate kAccurate[8] = {
    {0, 0, 0, 0},
    {-6000, 590000, -150000, 250000},
    {240000, 720000, -200000, 200000},
    {690000, 1180000, -150000, 200000},
    {1110000, 1500000, -30000, 250000},
    {1080000, 1310000, -140000, 100000},
    {6730000, 7820000, -320000, 420000},
    {6050000, 7570000, -370000, 490000},
};

// NGO1948 axis meridians in units of 10 arc-minutes from the Oslo meridian.
constexpr int kAxisMeridian[9] = {0, -28, -14, 0, 15, 37, 61, 85, 110};
constexpr double kMeridianUnit = 0.002908882086813704;  // 10 arc-minutes in radians
constexpr double kArc58 = 6430707.9193;                 // meridian arc to 58 N, ellipsoid 1

// Pair class by the zone sum; 0 when the two zones are not of one datum. The
// sum rule alone would let through mixed ED50/EUREF89 pairs and zone numbers
// that index past the tables, so the zones themselves are checked as well.
int pair_class(int32_t zf, int32_t zt) {
    const int64_t s = int64_t(zf) + int64_t(zt);
    int e = 0;
    if (s < 20) e = 1;
    if (s > 50 && zf < 80) e = 2;
    if (s > 100) e = 3;
    auto within = [&](int32_t lo, int32_t hi) { return zf >= lo && zf <= hi && zt >= lo && zt <= hi; };
    if (e == 1 && !within(1, 8)) return 0;
    if (e == 2 && !within(1, 60)) return 0;
    if (e == 3 && !within(101, 160)) return 0;
    return e;
}

// Polynomial number from the zone sum (the pairs of one meridian separation
// share a number).
int polynomial_number(int32_t zf, int32_t zt) {
    int64_t s = int64_t(zf) + int64_t(zt);
    if (s >= 5) s -= 2;
    if (s >= 11) s -= 2;
    int64_t p = (s - 1) / 2;
    if (p > 100) p = 7;
    if (p > 20) p = 6;
    return int(p);
}

// The polynomial a class may use: 1-5 for axes, 6 for ED50, 7 for EUREF89.
bool polynomial_fits_class(int p, int e) {
    if (e == 1) return p >= 1 && p <= 5;
    if (e == 2) return p == 6;
    return e == 3 && p == 7;
}

// Returns false, writing nothing, when the position lies more than a quarter
// of the globe from the target meridian: the transverse Mercator has no
// meaningful coordinates there (zones far apart, such as 15 and 45).
bool change_exact(const PairClass &c, int e, int32_t zf, int32_t zt, double x, double y,
                  double &xo, double &yo) {
    double lat = 0, lon = 0;
    double north = e == 1 ? x + kArc58 : x;
    double east = y;
    tm_gauss_sphere(c.a, c.f, Direction::Reverse, c.k0, c.fe, lat, lon, north, east);
    if (e == 1)
        lon += (kAxisMeridian[zf] - kAxisMeridian[zt]) * kMeridianUnit;
    else
        lon += (zf - zt) * 6 / kDegPerRadLegacy;
    // Zones across the 180th meridian are neighbours too (1 and 60).
    lon = std::remainder(lon, 2 * kPi);
    if (!(std::fabs(lon) <= 1.58)) return false;
    tm_gauss_sphere(c.a, c.f, Direction::Forward, c.k0, c.fe, lat, lon, north, east);
    xo = e == 1 ? north - kArc58 : north;
    yo = east;
    return true;
}

}  // namespace

void zone_change(int32_t zf, int32_t zt, double x, double y, double &xo, double &yo,
                 int32_t &status) {
    const int e = pair_class(zf, zt);
    if (e == 0) {
        status = KFORM_ST_BAD_ZONE;
        return;
    }
    // A change into the same zone leaves the coordinates as they are (the
    // neighbour test below would otherwise move them by a whole zone).
    if (zf == zt) {
        xo = x;
        yo = y;
        return;
    }
    const PairClass &c = kClasses[e];
    const bool east = zt > zf;
    // Axes have a band each (pair_class keeps them within 1..8); every UTM
    // pair shares the last band, whatever its zone numbers.
    const int band = e == 1 ? zf : 9;
    double y_rel;
    if (east)
        y_rel = y - c.yc;
    else if (e == 3)
        y_rel = 1000000 - c.yc - y;
    else
        y_rel = -(y - c.yc);

    const int p = polynomial_number(zf, zt);
    const bool neighbours = (east ? zt - zf : zf - zt) <= 1;
    const bool in_band = x >= kBandLow[band] && x <= kBandHigh[band] && std::fabs(y_rel) <= c.half_width;
    bool polynomial = neighbours && in_band && polynomial_fits_class(p, e);
    if (polynomial) {
        const Accurate &acc = kAccurate[p];
        polynomial = x >= acc.x_low && x <= acc.x_high && y_rel >= acc.y_low && y_rel <= acc.y_high;
    }
    if (!polynomial) {
        if (!change_exact(c, e, zf, zt, x, y, xo, yo)) status = KFORM_ST_BAD_ZONE;
        return;
    }

    const Polynomial &poly = kPolynomials[p];
    const double u = (x - poly.x0) / c.scale;
    const double v = y_rel / c.scale;
    double re = poly.p[0], im = poly.q[0];
    for (int j = 1; j < c.terms; ++j) {
        const double r = re * u - im * v + poly.p[j];
        im = im * u + re * v + poly.q[j];
        re = r;
    }
    if (p == 7) {
        xo = c.scale * re + x;
        yo = east ? y + c.scale * im : y - c.scale * im;
    } else if (e == 1) {
        xo = re;
        yo = east ? im : -im;
    } else {
        xo = re;
        yo = east ? im : 1000000 - im;
    }
}

}  // namespace kform
