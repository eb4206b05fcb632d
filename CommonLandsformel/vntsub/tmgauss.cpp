// tmgauss.cpp - transverse Mercator projection, forward and inverse, for any
// ellipsoid, scale and false easting. The point is carried to the Gaussian
// sphere that osculates the ellipsoid at its own latitude, projected there by
// the spherical transverse Mercator, and the result is corrected by a small
// complex polynomial (w = z + K1 z^4 + K2 z^5 + K3 z^6) whose coefficients
// depend on the latitude. The meridian arc gives the northing of the point's
// own parallel. Used wherever the faster series do not reach.
#include <cmath>

#include "vntsub/kernel.h"

namespace kform {

namespace {

// Everything the projection needs at one latitude.
struct SphereAtLatitude {
    double w;    // sqrt(1 - e^2 sin^2)
    double rg;   // radius of the Gaussian sphere
    double tb;   // tangent of the latitude on the sphere
    double kc;   // longitude factor of the sphere
    double k1, k2, k3;  // correction coefficients of z^4, z^5, z^6
};

SphereAtLatitude sphere_at(double a, double f, double latitude) {
    SphereAtLatitude q;
    const double s = std::sin(latitude), c = std::cos(latitude);
    const double t = s / c;
    const double e2 = (2.0 - f) * f;
    q.w = std::sqrt(1.0 - e2 * s * s);
    const double nr = a / q.w;                          // prime vertical radius
    const double m = a * (1.0 - e2) / (q.w * q.w * q.w);  // meridian radius
    const double ep2 = e2 / (1.0 - e2);
    const double eta2 = ep2 * c * c;
    const double mn = m * nr;
    q.rg = std::sqrt(mn);
    q.tb = (1.0 - f) * t / q.w;
    q.kc = std::sqrt(1.0 + eta2 * c * c);
    q.k1 = eta2 * t / (6.0 * mn * nr);
    q.k2 = eta2 * (1.0 - 6.0 * eta2 * m * t * t / nr) / (30.0 * mn * mn);
    q.k3 = eta2 * t * (3.0 * t * t + (6.0 - 26.0 * c * c) * ep2 - 2.0) / (180.0 * m * mn * mn);
    return q;
}

}  // namespace

void tm_gauss_sphere(double a, double f, int32_t mode, double k0, double fe, double &latitude,
                     double &longitude, double &northing, double &easting) {
    if (mode == 0) {
        const SphereAtLatitude q = sphere_at(a, f, latitude);
        const double cphi = std::cos(latitude);
        const double l = longitude * q.kc;
        const double cl = std::cos(l);
        const double sl = std::sin(l) * cphi * q.w / (q.kc * (1.0 - f));
        // Spherical easting, and northing from the point's own parallel.
        const double y1 = q.rg * 0.5 * std::log((1.0 + sl) / (1.0 - sl));
        const double x1 = q.rg * std::atan(q.tb * (1.0 - cl) / (q.tb * q.tb + cl));

        // w = z + K1 z^4 + K2 z^5 + K3 z^6 by Horner's scheme on (P, Q).
        const double coef[5] = {q.k2, q.k1, 0.0, 0.0, 1.0};
        double p = q.k3 * x1, qi = q.k3 * y1;
        for (double c : coef) {
            const double pr = p + c;
            const double np = pr * x1 - qi * y1;
            qi = pr * y1 + qi * x1;
            p = np;
        }

        double arc = 0.0;
        meridian_arc(a, f, latitude, arc);
        northing = (arc + p) * k0;
        if (arc < 0.0) northing += 10000000.0;  // southern hemisphere
        easting = k0 * qi + fe;
        return;
    }

    // Grid to geographic.
    const double t0 = northing / k0;
    double phi1 = 0.0;
    footpoint_latitude(a, f, t0, phi1);
    const SphereAtLatitude q = sphere_at(a, f, phi1);
    const double q0 = (easting - fe) / k0;
    const double q2 = q0 * q0;
    const double q4 = q2 * q2;
    // The correction inverted along the imaginary axis.
    const double x1 = (q.k3 * q2 - q.k1) * q4;
    const double y1 = (1.0 - q.k2 * q4) * q0;
    const double d = std::atan(q.tb) + x1 / q.rg;
    const double td = std::sin(d) / std::cos(d);
    const double e1 = std::exp(y1 / q.rg);
    const double sh = (e1 - 1.0 / e1) / 2.0;
    const double l = std::atan(sh / std::cos(d));
    const double cl = std::cos(l);
    const double x2 = q.rg * std::atan(td * (1.0 - cl) / (1.0 + cl * td * td));
    footpoint_latitude(a, f, t0 - x2 + x1, latitude);
    longitude = l / q.kc;
}

}  // namespace kform
