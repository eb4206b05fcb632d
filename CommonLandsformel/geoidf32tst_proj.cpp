// geoidf32tst_proj.cpp - the projection of query points onto geoid grids
// stored in UTM coordinates: the forward transverse Mercator mapping by the
// Krueger series to the fourth power of the third flattening, on the
// ellipsoid and in the zone the model file names.
#include <cmath>
#include <complex>

#include "constants.h"
#include "geoid.h"

namespace kform {

namespace {
constexpr double kScale = 0.9996;            // UTM scale on the central meridian
constexpr double kFalseEasting = 500000.0;  // UTM false easting, metres
}  // namespace

bool tm_constants(int32_t ellipsoid, int32_t zone, TmConstants &c) {
    // Semi-major axis and flattening of the model file's ellipsoid codes: 1
    // GRS80, 2 International 1924, 3 Clarke 1866 (the file's own numbering,
    // not the kernel's, where 1 is NGO1948's Bessel ellipsoid).
    static const double kA[3] = {kGrs80A, kIntl1924A, kClarke1866A};
    static const double kF[3] = {1.0 / kGrs80InvFGeoidFile, kIntl1924F, 1.0 / kClarke1866InvF};
    if (ellipsoid < 1 || ellipsoid > 3 || zone < 1 || zone > 60) return false;
    double a = kA[ellipsoid - 1], f = kF[ellipsoid - 1];
    double n = f / (2.0 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n;
    c.n = n;
    c.qn = kScale * a / (1.0 + n) * (1.0 + n2 / 4.0 + n4 / 64.0);
    c.lambda0 = ((zone - 30) * 6 - 3) * kRadPerDegLegacy;
    c.cbg[0] = n * (-2.0 + n * (2.0 / 3.0 + n * (4.0 / 3.0 - (82.0 / 45.0) * n)));
    c.cbg[1] = n2 * (5.0 / 3.0 + n * (-16.0 / 15.0 - (13.0 / 9.0) * n));
    c.cbg[2] = n3 * (-26.0 / 15.0 + (34.0 / 21.0) * n);
    c.cbg[3] = (1237.0 / 630.0) * n4;
    c.gtu[0] = n * (1.0 / 2.0 + n * (-2.0 / 3.0 + n * (5.0 / 16.0 + (41.0 / 180.0) * n)));
    c.gtu[1] = n2 * (13.0 / 48.0 + n * (-3.0 / 5.0 + (557.0 / 1440.0) * n));
    c.gtu[2] = n3 * (61.0 / 240.0 - (103.0 / 140.0) * n);
    c.gtu[3] = (49561.0 / 161280.0) * n4;
    return true;
}

bool tm_forward(const TmConstants &c, double latitude, double longitude, double &northing,
                double &easting) {
    // Gaussian latitude: Clenshaw summation of sum cbg_k sin(2k phi).
    double two_cos = 2.0 * std::cos(2.0 * latitude);
    double b1 = 0.0, b2 = 0.0;
    for (int k = 3; k >= 0; --k) {
        double b0 = c.cbg[k] + two_cos * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    double chi = latitude + b1 * std::sin(2.0 * latitude);

    double dlam = longitude - c.lambda0;
    double q = std::cos(chi);
    if (q == 0.0) q = 1.0e-33;
    double cn = std::atan(std::sin(chi) / (std::cos(dlam) * q));
    double s = std::sin(dlam) * q;
    // Beyond this the series no longer converges usefully (some 70 degrees
    // from the central meridian on the equator).
    if (!(std::fabs(s) < 0.95)) return false;
    double ce = 0.5 * std::log((1.0 + s) / (1.0 - s));

    // Ellipsoidal correction: complex Clenshaw summation of sum gtu_k sin(2k z).
    std::complex<double> z2(2.0 * cn, 2.0 * ce);
    std::complex<double> zc = 2.0 * std::cos(z2);
    std::complex<double> c1(0.0, 0.0), c2(0.0, 0.0);
    for (int k = 3; k >= 0; --k) {
        std::complex<double> c0 = c.gtu[k] + zc * c1 - c2;
        c2 = c1;
        c1 = c0;
    }
    std::complex<double> corr = c1 * std::sin(z2);
    cn += corr.real();
    ce += corr.imag();
    northing = c.qn * cn;
    easting = c.qn * ce + kFalseEasting;
    return true;
}

}  // namespace kform
