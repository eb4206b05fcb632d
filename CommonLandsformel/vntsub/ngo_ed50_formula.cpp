// ngo_ed50_formula.cpp - the national formula between NGO1948 and ED50:
// complex quartic polynomials straight between the eight NGO1948 axes and
// ED50 UTM zones 32-35, refined for the three southern axes by a
// four-parameter similarity in twelve regions. (The national build's
// triangulation is komm/national.*.)
#include <cmath>
#include <cstdint>

#include "kform.h"
#include "vntsub/kernel.h"

namespace kform {
namespace {

constexpr double kS = 536870.912;

struct Axis {
    int32_t zone;    // ED50 UTM zone of the axis
    double x_low;    // northing range accepted
    double x_high;
    double x0;       // axis origin northing
    double fr[5];    // axis -> UTM, real parts, highest power first; the last is
    double fi[5];    // the UTM position of the origin (relative for axes 1-3)
    double gr[4];    // UTM -> axis, first to fourth power, real parts
    double gi[4];    // imaginary parts
};

constexpr Axis kAxes[9] = {
    {0, 0, 0, 0, {0}, {0}, {0}, {0}},
    {32, -50000, 830000, 300000,
     {0.121, 1.767, -50.956, 536287.325, -67496.901},
     {-0.299, -28.481, 565.997, 24053.06, -160874.047},
     {186.092859842, -1.6405862, 25.74637, 221.2},
     {-8.346463761, -36.6971005, 341.88343, 681.73}},
    {32, -50000, 830000, 300000,
     {0.013, 0.074, -2.206, 536640.347, -70944.16},
     {-0.067, -5.906, 118.305, 4990.631, -33508.964},
     {186.328427852, -0.0708423, 1.1274, -7.55},
     {-1.732811246, -7.6551497, 71.19054, 151.41}},
    {32, -6000, 1060000, 400000,
     {0.053, 0.642, -17.064, 536523.332, 30069.122},
     {0.184, 16.803, -321.743, -14189.735, 91253.101},
     {186.254903691, -0.5488147, 9.02352, 49.6},
     {4.92598843, 20.8327717, -202.30751, -418.9}},
    {33, 110000, 1430000, 900000,
     {0.03, 0.82, -16.136, 536488.296, 7329821.436},
     {-0.17, -17.961, 283.836, 15219.978, 419391.187},
     {186.247457477, -0.5202992, 11.05751, 93.98},
     {-5.283772687, -18.3818573, 216.29622, 381.09}},
    {33, 670000, 1630000, 1100000,
     {0.038, 0.994, -17.076, 536452.414, 7529815.306},
     {0.14, 19.323, -278.899, -16389.092, 579208.227},
     {186.235999345, -0.5507067, 12.98417, 76.33},
     {5.689673207, 18.0657671, -232.7147, -316.56}},
    {34, 770000, 1730000, 1300000,
     {0.014, 0.01, -0.095, 536660.865, 7728548.305},
     {-0.008, -1.128, 15.64, 975.675, 495475.09},
     {186.33680224, 0.0006273, -0.03265, -30.92},
     {-0.338769177, -1.011912, 13.59947, 18.26}},
    {35, 770000, 1830000, 1300000,
     {0.042, 1.308, -20.071, 536385.8, 7729981.558},
     {-0.17, -21.791, 288.252, 18539.914, 417891.157},
     {186.210507447, -0.637854, 16.81867, 104.3},
     {-6.43627552, -18.6792699, 262.41595, 382.95}},
    {35, 770000, 1830000, 1300000,
     {0.054, 1.256, -19.024, 536399.941, 7729908.152},
     {0.176, 21.287, -280.044, -18052.407, 579458.078},
     {186.217141865, -0.6008242, 15.88262, 71.51},
     {6.267091732, 18.1461514, -256.37919, -401.41}},
};

// Regional similarity of axes 1-3: A = 536870 + P, B = Q, shifts XR, YR.
struct Region {
    double p, q, xr, yr;
};

constexpr Region kRegions[13] = {
    {0, 0, 0, 0},
    {5.057, 4.218, 1.621, 1.571},   {1.648, 6.569, 0.353, 1.097},   {-0.432, 3.504, 1.11, 0.234},
    {6.785, 3.732, 2.678, 1.706},   {6.012, 2.368, 2.228, 1.015},   {5.116, 2.947, 1.59, 0.941},
    {1.239, 1.888, 1.177, 0.574},   {-1.242, -1.404, 1.803, 1.131}, {0.799, -1.739, 0.499, 0.503},
    {1.75, 0.805, 1.126, 0.642},    {2.292, -0.741, 0.752, 0.849},  {6.195, -1.707, -1.101, 0.741},
};

// Southern bounds of the regions (northing relative to 6800000).
constexpr double kRegionBound[12] = {0,       -160000, -30000, 350000, -270000, -160000,
                                     -70000, 130000,  350000, -70000, 100000,  260000};

constexpr double kNorth0 = 6800000;
constexpr double kEast0 = 500000;

// Similarity of region g applied to relative UTM coordinates.
void apply_region(int32_t g, double &x, double &y) {
    const Region &r = kRegions[g];
    const double a = 536870 + r.p, b = r.q;
    const double xn = (a * x - b * y) / kS + r.xr + kNorth0;
    const double yn = (b * x + a * y) / kS + r.yr + kEast0;
    x = xn;
    y = yn;
}

// Inverse of the similarity of region g: absolute UTM in, relative out.
void undo_region(int32_t g, double x, double y, double &xr, double &yr) {
    const Region &r = kRegions[g];
    const double a = 536870 + r.p, b = r.q;
    const double d = (a * a + b * b) / kS;
    const double dx = x - (r.xr + kNorth0);
    const double dy = y - (r.yr + kEast0);
    xr = (a * dx + b * dy) / d;
    yr = (a * dy - b * dx) / d;
}

// Axis of an ED50 UTM position for the axis wanted (0 = choose); g is the
// region of a zone-32 position.
int32_t choose_axis(int32_t zone, int32_t wanted, double x, double y, int32_t g) {
    switch (zone) {
    case 32:
        if (wanted >= 3) return 3;
        if (wanted == 1 || wanted == 2) return wanted;
        if (wanted < 0) return 1;  // no such axis: the zone's westernmost
        return g < 4 ? 1 : g <= 8 ? 2 : 3;
    case 33:
        if (wanted == 0) {
            const double t = x - 7320152;
            return (t * 6.12e-11 + 0.00176922) * t + 494777.42 < y ? 5 : 4;
        }
        return wanted <= 4 ? 4 : 5;
    case 34:
        return 6;
    default: {  // 35
        if (wanted == 0) {
            const double t = x - 7710362;
            return (t * 5.429e-11 + 0.0018159) * t + 495409.12 > y ? 7 : 8;
        }
        return wanted <= 7 ? 7 : 8;
    }
    }
}

void axis_to_utm(int32_t axis, int32_t &zone, double x, double y, double &xo, double &yo,
                 int32_t &status) {
    status = KFORM_ST_NAT_AXIS;
    if (axis < 1 || axis > 8) return;
    const Axis &c = kAxes[axis];
    zone = c.zone;
    status = 0;
    // A non-finite coordinate is outside every axis as well.
    if (!(x >= c.x_low && x <= c.x_high) || !std::isfinite(y)) {
        status = KFORM_ST_NAT_POSITION;
        return;
    }
    const double u = (x - c.x0) / kS, v = y / kS;
    double re = c.fr[0], im = c.fi[0];
    for (int k = 1; k <= 4; ++k) {
        const double r = re * u - im * v + c.fr[k];
        im = im * u + re * v + c.fi[k];
        re = r;
    }
    xo = re;
    yo = im;
    if (axis > 3) return;
    int32_t g = 0;
    national_region(xo, yo, g, status);
    if (status != 0) return;
    apply_region(g, xo, yo);
}

void utm_to_axis(int32_t zone, int32_t &axis_zone, double x, double y, double &xo, double &yo,
                 int32_t &status) {
    if (zone < 32 || zone > 35) {
        status = KFORM_ST_NAT_ZONE;
        return;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) {
        status = KFORM_ST_NAT_POSITION;
        return;
    }
    int32_t g = 0;
    if (zone == 32) {
        national_region(x - kNorth0, y - kEast0, g, status);
        if (status != 0) return;
        double x1 = 0, y1 = 0;
        undo_region(g, x, y, x1, y1);
        int32_t g2 = 0;
        national_region(x1, y1, g2, status);
        if (status != 0) return;
        if (g2 != g) {
            g = g2;
            double x2 = 0, y2 = 0;
            undo_region(g, x, y, x2, y2);
            int32_t g3 = 0;
            national_region(x2, y2, g3, status);
            if (status != 0) return;
            if (g3 == g) {
                x1 = x2;
                y1 = y2;
            } else {
                x1 = (x1 + x2) / 2;
                y1 = (y1 + y2) / 2;
            }
        }
        x = x1;
        y = y1;
    }
    const int32_t axis = choose_axis(zone, axis_zone, x, y, g);
    const Axis &c = kAxes[axis];
    const double u = (x - c.fr[4]) * 1e-8, v = (y - c.fi[4]) * 1e-8;
    double p = 0, q = 0;
    for (int k = 3; k >= 0; --k) {
        const double pr = p + c.gr[k], qi = q + c.gi[k];
        p = pr * u - qi * v;
        q = pr * v + qi * u;
    }
    xo = kS * p + c.x0;
    yo = kS * q;
    axis_zone = axis;
}

}  // namespace

void national_region(double x, double y, int32_t &region, int32_t &status) {
    status = KFORM_ST_NATIONAL_REGION;
    // A position without finite coordinates lies in no region either.
    if (!(x <= 1500000) || !std::isfinite(x) || !std::isfinite(y)) return;
    status = 0;
    region = 1;
    if (y > -100000) region = 4;
    if (y > 30000) region = 9;
    while (region <= 11 && x >= kRegionBound[region]) ++region;
}

void national_formula(int32_t code, int32_t &axis_zone, double x, double y, double &xo,
                      double &yo, int32_t &status) {
    if (code <= 10)
        axis_to_utm(code, axis_zone, x, y, xo, yo, status);
    else
        utm_to_axis(code, axis_zone, x, y, xo, yo, status);
}

}  // namespace kform
