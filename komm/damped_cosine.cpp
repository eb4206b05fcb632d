// damped_cosine.cpp - exp(-t) cos(t) four at a time. exp(-t) cos(t) is the
// real part of exp(z t) with z = -1 + i. Up to t = 16 the argument splits
// into k/16 and a rest r with |r| <= 1/32: a table holds exp(z k/16) for
// every k, and exp(z r) is its Taylor series to degree 8 (the remainder stays
// below 2e-18), so that a value costs two table reads and two short
// polynomials, grouped in powers of r^2 for short chains of products. The
// table is computed by the compiler in extended precision and rounded once.
// Larger arguments (more than 0.7 degrees apart, which no data set's
// selection reaches) take the general route: the exponential reduces its
// argument by multiples of ln 2 and sums a Taylor series of degree 13 on
// |r| <= ln 2 / 2; the cosine reduces by multiples of pi/2 in three parts
// (exact for the multiples that occur) and sums the cosine or sine series on
// |r| <= pi/4, the quadrant choosing which and its sign. The integer parts
// are read from the bits of a number shifted by 1.5 * 2^52, so that nothing
// leaves the vector registers. Both series end where their remainder falls
// below 1e-17.
#include "damped_cosine.h"

#include <cmath>
#include <cstdint>
#include <cstring>


// Four doubles to a vector: two SSE2 registers, or one AVX register in the
// clone for processors with AVX2. The routines that take or return vectors
// are always inlined: a call between the two kinds of code would pass them
// differently.
#pragma GCC diagnostic ignored "-Wpsabi"
#define KFORM_INLINE inline __attribute__((always_inline))

namespace kform {

namespace {

typedef double v4d __attribute__((vector_size(32)));
typedef uint64_t v4i __attribute__((vector_size(32)));

constexpr double kShifter = 6755399441055744.0;  // 1.5 * 2^52
constexpr double kLargest = 700.0;

constexpr double kLog2e = 1.4426950408889634;
constexpr double kLn2Hi = 6.93147180369123816490e-01;  // ln 2, 32 bits
constexpr double kLn2Lo = 1.90821492927058770002e-10;  // the rest

constexpr double kTwoOverPi = 0.63661977236758134308;
constexpr double kPio2_1 = 1.57079632673412561417e+00;  // pi/2, first 33 bits
constexpr double kPio2_2 = 6.07710050630396597660e-11;  // next 33 bits
constexpr double kPio2_3 = 2.02226624871116645580e-21;  // the rest

KFORM_INLINE v4d splat(double v) { return v4d{v, v, v, v}; }
KFORM_INLINE v4i splat_i(uint64_t v) { return v4i{v, v, v, v}; }

KFORM_INLINE v4d select(v4i mask, v4d a, v4d b) {
    return reinterpret_cast<v4d>((reinterpret_cast<v4i>(a) & mask) |
                                 (reinterpret_cast<v4i>(b) & ~mask));
}

KFORM_INLINE v4d exp_negative(v4d t) {
    const v4d x = -t;
    v4d kd = x * splat(kLog2e) + splat(kShifter);
    const v4i kbits = reinterpret_cast<v4i>(kd);
    kd = kd - splat(kShifter);
    v4d r = x - kd * splat(kLn2Hi);
    r = r - kd * splat(kLn2Lo);
    v4d p = splat(1.0 / 6227020800.0);  // 1/13!
    p = p * r + splat(1.0 / 479001600.0);
    p = p * r + splat(1.0 / 39916800.0);
    p = p * r + splat(1.0 / 3628800.0);
    p = p * r + splat(1.0 / 362880.0);
    p = p * r + splat(1.0 / 40320.0);
    p = p * r + splat(1.0 / 5040.0);
    p = p * r + splat(1.0 / 720.0);
    p = p * r + splat(1.0 / 120.0);
    p = p * r + splat(1.0 / 24.0);
    p = p * r + splat(1.0 / 6.0);
    p = p * r + splat(0.5);
    p = p * r + splat(1.0);
    p = p * r + splat(1.0);
    // 2^k from the low bits of the shifted number (k >= -1010 here).
    const v4i scale = (kbits + splat_i(1023)) << 52;
    return p * reinterpret_cast<v4d>(scale);
}

KFORM_INLINE v4d cosine(v4d t) {
    v4d nd = t * splat(kTwoOverPi) + splat(kShifter);
    const v4i quadrant = reinterpret_cast<v4i>(nd) & splat_i(3);
    nd = nd - splat(kShifter);
    v4d r = t - nd * splat(kPio2_1);
    r = r - nd * splat(kPio2_2);
    r = r - nd * splat(kPio2_3);
    const v4d r2 = r * r;
    v4d c = splat(1.0 / 20922789888000.0);  // 1/16!
    c = c * r2 - splat(1.0 / 87178291200.0);
    c = c * r2 + splat(1.0 / 479001600.0);
    c = c * r2 - splat(1.0 / 3628800.0);
    c = c * r2 + splat(1.0 / 40320.0);
    c = c * r2 - splat(1.0 / 720.0);
    c = c * r2 + splat(1.0 / 24.0);
    c = c * r2 - splat(0.5);
    c = c * r2 + splat(1.0);
    v4d s = splat(1.0 / 355687428096000.0);  // 1/17!
    s = s * r2 - splat(1.0 / 1307674368000.0);
    s = s * r2 + splat(1.0 / 6227020800.0);
    s = s * r2 - splat(1.0 / 39916800.0);
    s = s * r2 + splat(1.0 / 362880.0);
    s = s * r2 - splat(1.0 / 5040.0);
    s = s * r2 + splat(1.0 / 120.0);
    s = s * r2 - splat(1.0 / 6.0);
    s = r + (s * r2) * r;
    // Quadrant 0: cos r, 1: -sin r, 2: -cos r, 3: sin r.
    const v4d v = select(-(quadrant & splat_i(1)), s, c);
    const v4i sign = ((quadrant + splat_i(1)) & splat_i(2)) << 62;
    return reinterpret_cast<v4d>(reinterpret_cast<v4i>(v) ^ sign);
}

KFORM_INLINE v4d damped_general(double scale, v4d t) {
    const v4i small = reinterpret_cast<v4i>(t < splat(kLargest));
    t = select(small, t, splat(kLargest));
    return splat(scale) * exp_negative(t) * cosine(t);
}

// exp(z k / kSteps), z = -1 + i, for k = 0 .. kLastStep: the table of the
// route for arguments below kNear.
constexpr int kSteps = 16;
constexpr int kLastStep = 256;
constexpr double kNear = static_cast<double>(kLastStep) / kSteps;
// The step is read from the low ten bits of the shifted number.
static_assert(kLastStep < 1024, "every step fits the mask of damped_near()");
struct Rotor {
    double re, im;
};
struct Rotors {
    Rotor r[kLastStep + 1];
};

// exp(z / kSteps) by its Taylor series and its powers by repeated products,
// all in extended precision (64-bit significands: the products of all 256
// steps together stay below 3e-17 relative), each rounded to double once.
constexpr Rotors make_rotors() {
    const long double zr = -1.0L / kSteps, zi = 1.0L / kSteps;
    long double er = 1.0L, ei = 0.0L, tr = 1.0L, ti = 0.0L;
    for (int n = 1; n <= 30; ++n) {
        const long double nr = (tr * zr - ti * zi) / n;
        const long double ni = (tr * zi + ti * zr) / n;
        tr = nr;
        ti = ni;
        er += tr;
        ei += ti;
    }
    Rotors table{};
    long double pr = 1.0L, pi = 0.0L;
    for (int k = 0; k <= kLastStep; ++k) {
        table.r[k] = Rotor{static_cast<double>(pr), static_cast<double>(pi)};
        const long double nr = pr * er - pi * ei;
        const long double ni = pr * ei + pi * er;
        pr = nr;
        pi = ni;
    }
    return table;
}
constexpr Rotors kRotors = make_rotors();

// Every lane below kNear: t = k / kSteps + r, and the real part of
// exp(z k / kSteps) exp(z r), the second factor P + iQ by the series
// sum (z r)^n / n! (z^n: 1, -1+i, -2i, 2+2i, -4, 4-4i, 8i, -8-8i, 16).
KFORM_INLINE v4d damped_near(v4d scale, v4d t) {
    v4d kd = t * splat(static_cast<double>(kSteps)) + splat(kShifter);
    const v4i k = reinterpret_cast<v4i>(kd) & splat_i(1023);
    kd = kd - splat(kShifter);
    const v4d r = t - kd * splat(1.0 / kSteps);  // exact
    // P = 1 - r + r^3 (1/3 - r/6 + r^2 (1/30 + r^2 (-1/630 + r/2520))),
    // Q = r - r^2 + r^3 (1/3 + r^2 (-1/30 + r/90 - r^2/630)), grouped so
    // that the chains of products stay short.
    const v4d r2 = r * r, r3 = r2 * r;
    v4d p = r * splat(1.0 / 2520.0) - splat(1.0 / 630.0);
    p = r2 * p + splat(1.0 / 30.0);
    p = r2 * p + (splat(1.0 / 3.0) - r * splat(1.0 / 6.0));
    p = r3 * p + (splat(1.0) - r);
    v4d q = r * splat(1.0 / 90.0) - splat(1.0 / 30.0);
    q = q - r2 * splat(1.0 / 630.0);
    q = r2 * q + splat(1.0 / 3.0);
    q = r3 * q + (r - r * r);
    const Rotor &a = kRotors.r[k[0]], &b = kRotors.r[k[1]];
    const Rotor &c = kRotors.r[k[2]], &d = kRotors.r[k[3]];
    const v4d re = v4d{a.re, b.re, c.re, d.re};
    const v4d im = v4d{a.im, b.im, c.im, d.im};
    return scale * (re * p - im * q);
}

// Lane by lane; built without errno for square roots (the arguments are
// never negative), which lets the compiler use the vector instruction.
KFORM_INLINE v4d square_root(v4d v) {
    double lanes[4];
    std::memcpy(lanes, &v, sizeof lanes);
    for (double &x : lanes) x = std::sqrt(x);
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

}  // namespace

KFORM_VECTOR_CLONES
void damped_cosines_from(double scale, double factor, double x0, double y0, const double *x,
                         const double *y, double *out, int n) {
    const v4d vx0 = splat(x0), vy0 = splat(y0), vfactor = splat(factor), near = splat(kNear);
    const v4d vscale = splat(scale);
    // The arguments of the four from i on, and which of them are below kNear.
    const auto arguments = [&](int i, v4d &t, v4i &inside) {
        v4d xi, yi;
        std::memcpy(&xi, x + i, sizeof xi);
        std::memcpy(&yi, y + i, sizeof yi);
        const v4d dx = vx0 - xi, dy = vy0 - yi;
        t = square_root(dx * dx + dy * dy) * vfactor;
        inside = reinterpret_cast<v4i>(t < near);
    };
    // Every group of four by the table, its argument held below kNear; the
    // groups with a larger argument (or none at all) are marked and done
    // again by the general route afterwards.
    v4i far = splat_i(0);
    for (int i = 0; i < n; i += 4) {
        v4d t;
        v4i inside;
        arguments(i, t, inside);
        far |= ~inside;
        const v4d c = damped_near(vscale, select(inside, t, splat(0.0)));
        std::memcpy(out + i, &c, sizeof c);
    }
    if ((far[0] | far[1] | far[2] | far[3]) == 0) return;
    for (int i = 0; i < n; i += 4) {
        v4d t;
        v4i inside;
        arguments(i, t, inside);
        if ((~inside[0] | ~inside[1] | ~inside[2] | ~inside[3]) == 0) continue;
        const v4d c = damped_general(scale, t);
        std::memcpy(out + i, &c, sizeof c);
    }
}

}  // namespace kform
