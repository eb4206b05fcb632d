// ellipsoid.cpp - latitude functions on the kernel's ellipsoids: meridian arc,
// footpoint latitude, isometric latitude and its inverse. Each routine keeps
// its own copies of the ellipsoid constants; the copies differ in the last
// digits from routine to routine and are kept that way on purpose, so that
// every routine reproduces its own published results.
#include <cmath>

#include "vntsub/kernel.h"

namespace kform {

namespace {

// First eccentricities used by isometric_latitude (ellipsoids 1, 2, 3).
constexpr double kEccIsometric[3] = {0.08169683121, 0.08199189, 0.08181919103};

// Constants of latitude_from_isometric: eccentricities, the isometric
// latitude of 65 N (the expansion point of the series), the distance from it
// within which the series is used, and the series itself.
constexpr double kEccInverse[3] = {0.08169683122, 0.08199189, 0.081819191};
constexpr double kPsi65[3] = {1.5003941111164, 1.5003501770907, 1.500375911195};
constexpr double kSeriesLimit[3] = {0.32, 0.32, 0.54};
// Index (1-based) of the constant term of each ellipsoid's block, and the
// largest number of terms a block may use.
constexpr int kBlockEnd[3] = {11, 22, 38};
constexpr int kMaxTerms[3] = {10, 10, 15};
// Blocks from the highest power down to the constant term (65 N in radians).
// Element 0 is unused so that the indices match the block ends above.
constexpr double kInverseCoef[39] = {
    0.0,
    // ellipsoid 1
    -8.6e-05, 0.0001644, -4.1993e-05, -0.000816995, 0.003194602, -0.0062661922,
    0.000702908543, 0.046104890735, -0.1924312636567, 0.4231254434263, 1.1344640137963,
    // ellipsoid 2
    -8.6e-05, 0.0001643, -4.1687e-05, -0.000817564, 0.00319505, -0.0062654784,
    0.0006996808057, 0.046110947732, -0.1924379733015, 0.4231291383875, 1.1344640137963,
    // ellipsoid 3
    -0.028, 0.0465, -0.03983, 0.00355, 0.049062, -0.088416, 0.0812104, -0.01070717,
    -0.104540317, 0.2044662627, -0.2005093282, 0.01122514465, 0.36885920097,
    -0.76973617239, 0.846253948104, 1.134464013796};

// The fixed-point iteration contracts by about e^2 per step and settles in
// five or six steps from its starting value; anything still moving after this
// many steps is not going to settle (NaN or overflowing input).
constexpr int kMaxIterations = 50;

}  // namespace

void meridian_arc(double a, double f, double latitude, double &arc) {
    const double n = f / (2.0 - f);
    const double n2 = n * n;
    const double r = (1.0 + n2 / 8.0) * (1.0 + n2 / 8.0) / n * f * a / 2.0;  // rectifying radius
    const double g = n * std::cos(2.0 * latitude);
    const double t = ((240.0 - 435.0 * n2) * 0.0078125 + (4.92 * g - 2.9166667) * g) * g;
    arc = r * (latitude - n * std::sin(2.0 * latitude) * (1.5 - 1.2916666666666665 * n2 - t));
}

void footpoint_latitude(double a, double f, double arc, double &latitude) {
    const double n = f / (2.0 - f);
    const double n2 = n * n;
    const double r = (1.0 + n2 / 8.0) * (1.0 + n2 / 8.0) / n * f * a / 2.0;
    const double mu = arc / r;
    const double g = n * std::cos(2.0 * mu);
    const double v = 36.0 - 58.0 * n2 + g * (63.0 - 288.1875 * n2 + g * (151.0 + 411.375 * g));
    latitude = mu + std::sin(2.0 * mu) * v * n * 0.041666666666666664;
}

double isometric_latitude(double latitude, int32_t ellipsoid) {
    if (ellipsoid < 1 || ellipsoid > 3) return -2.0;
    // Written so that a NaN latitude is outside the range as well.
    if (!(latitude >= -1.58 && latitude <= 1.58)) return -3.0;
    const double e = kEccIsometric[ellipsoid - 1];
    const double s = std::sin(latitude);
    return 0.5 * (std::log((1.0 + s) / (1.0 - s)) + e * std::log((1.0 - e * s) / (1.0 + e * s)));
}

double latitude_from_isometric(double psi, int32_t ellipsoid) {
    if (ellipsoid < 1 || ellipsoid > 3) return -1.0;
    if (!std::isfinite(psi)) return std::nan("");
    const int k = ellipsoid - 1;
    const double d = psi - kPsi65[k];
    const double ad = std::fabs(d);

    if (ad <= kSeriesLimit[k]) {
        // Power series around 65 N; more terms the farther from it. The
        // published count trunc(23 ad + 5) leaves, just below each of its
        // steps, a truncation error of up to 3e-11 rad (0.2 mm, 1.8e-9
        // degrees); one term more keeps every latitude within 1e-9 degrees
        // at the cost of one multiply-add.
        const double var = (ellipsoid == 3) ? d / 2.0 : d;
        int n = static_cast<int>(23.0 * ad + 5.0) + 1;  // ad <= 0.54: n <= 18
        if (n > kMaxTerms[k]) n = kMaxTerms[k];
        const int end = kBlockEnd[k];
        double p = kInverseCoef[end - n];
        for (int i = end - n + 1; i <= end; ++i) p = p * var + kInverseCoef[i];
        return p;
    }

    // Fixed-point iteration on the sine of the latitude.
    const double e = kEccInverse[k];
    const double c3 = static_cast<double>(0.0128f), c2 = static_cast<double>(0.24894f);
    const double c1 = static_cast<double>(1.10567f), c0 = static_cast<double>(0.006f);
    const double start = ((c3 * psi - c2) * psi + c1) * psi - c0;
    double s = std::sin(start);
    for (int it = 0; it < kMaxIterations; ++it) {
        const double s_prev = s;
        const double es = e * s;
        const double l = e * std::log((1.0 - es) / (1.0 + es));
        const double big = std::exp(2.0 * psi - l);
        s = (big - 1.0) / (big + 1.0);
        if (std::fabs(s - s_prev) <= 1e-9) return std::asin(s);
    }
    return std::nan("");
}

}  // namespace kform
