// literal_prediction.h - the prediction as it was first written, kept as the
// reference for the faster one: exchange sort of the candidates, explicit
// inverse of the packed covariance matrix, one library exp and cos per
// covariance. It reads the working set and the area of the build under test
// and gives status 19 where the prediction does (outside the area, nothing
// usable, a result that is not finite).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dataset.h"
#include "finomr.h"
#include "traw.h"

namespace literal {

// Every field starts as a failure: status 19 and count 0. Each early return in predict hands it
// back unchanged, and only a finite result sets status 0.
struct Result {
    int32_t status = 19;
    double b = 0, l = 0;
    int32_t count = 0;
    char ids[20][8] = {};
};

constexpr double kDegPerRad = 57.2957795131;
constexpr double kCovScale = 0.00039;
constexpr double kFirstZero = 0.069;
constexpr double kPi = 3.141592654;

// The distance d is in degrees. It gives kCovScale at d = 0, the same value put on the diagonal.
// At d = kFirstZero, t equals pi/2, so the cosine and the covariance first reach zero there.
inline double covariance(double d) {
    const double t = d * (kPi / kFirstZero) * 0.5;
    return kCovScale * std::exp(-t) * std::cos(t);
}

// Maps 1-based (i, j), with i <= j, into the upper triangle stored row by row. For n = 3, (1,1)
// gives 0, (2,2) gives 3 and (3,3) gives 5, so a 20-point matrix needs the 210 slots of k.
inline int packed(int i, int j, int n) { return j + (i - 1) * (2 * n - i) / 2 - 1; }

// U'U factorisation, inverse of U and V V', skipping rows whose diagonal is
// not above 1e-20.
inline void invert_packed(double *a, int n) {
    auto at = [a, n](int i, int j) -> double & { return a[packed(i, j, n)]; };
    // Forms U row by row in place, so that A = U'U. Entries of rows whose diagonal is too small
    // are left as they were.
    for (int i = 1; i <= n; ++i) {
        if (!(at(i, i) > 1e-20)) continue;
        for (int j = i; j <= n; ++j) {
            double sum = at(i, j);
            for (int k = 1; k < i; ++k) sum -= at(k, i) * at(k, j);
            if (j == i)
                at(i, i) = std::sqrt(sum);
            else if (at(j, j) > 1e-20)
                at(i, j) = sum / at(i, i);
        }
    }
    // Stores reciprocals of the diagonal, which the next loop uses as the diagonal of the inverse
    // of U.
    for (int i = 1; i <= n; ++i)
        if (at(i, i) > 1e-20) at(i, i) = 1.0 / at(i, i);
    // Inverts U row by row in place. Row i reads only its own finished entries and rows below it
    // that are still U, so ascending order is required.
    for (int i = 1; i <= n; ++i) {
        if (!(at(i, i) > 1e-20)) continue;
        for (int j = i + 1; j <= n; ++j) {
            if (!(at(j, j) > 1e-20)) continue;
            double sum = 0.0;
            for (int k = i; k < j; ++k) sum += at(i, k) * at(k, j);
            at(i, j) = -at(j, j) * sum;
        }
    }
    // Forms V V' with V the inverse of U, which is the inverse of A. Each entry is read before it
    // is overwritten, and later columns read only untouched entries.
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) {
            double sum = 0.0;
            for (int k = j; k <= n; ++k) sum += at(i, k) * at(j, k);
            at(i, j) = sum;
        }
}

// B and L are in radians. Direction 1 takes EUREF89 input and removes the linear pre-shift, so
// that the area test sees an approximate NGO1948 position.
inline Result predict(const kform::WorkingSet &ws, int direction, double B, double L) {
    Result r;
    if (ws.n < 1 || (direction != 0 && direction != 1)) return r;
    double tb = B, tl = L;
    if (direction == 1) {
        const kform::PreShift &ps = kform::dataset().preshift;
        const double dB = B - ps.B0, dL = L - ps.L0;
        tb = B - (ps.a0 + ps.a1 * dB + ps.a2 * dL);
        tl = L - (ps.b0 + ps.b1 * dB + ps.b2 * dL);
    }
    if (kform::area_test(tb, tl) < 0) return r;

    // Longitudes are scaled by the cosine of the latitude, so distances in degrees are roughly
    // isotropic.
    const double xp = B * kDegPerRad, ldeg = L * kDegPerRad, cs = std::cos(B), yp = ldeg * cs;
    const int nsel_max = std::min(ws.n, 20);
    struct Cand {
        int row;
        double d2;
    };
    std::vector<Cand> cand;
    // The search starts at a radius of 0.03 degrees. The squared radius doubles each pass,
    // widening the circle by a factor of sqrt 2, until at least nsel_max points fall inside.
    double r2 = 0.0009;
    for (int pass = 0; pass < 128; ++pass, r2 *= 2.0) {
        cand.clear();
        // The window in NGO1948 latitude, whichever the direction: from the
        // last row below xp - r (the first row if none) to the first row at
        // or above xp + r (the last row if none).
        const double rad = std::sqrt(r2), lo = xp - rad, hi = xp + rad;
        int start = 0;
        while (start + 1 < ws.n && ws.rows[start + 1].b < lo) ++start;
        if (lo < ws.rows[0].b) start = 0;
        int end = start;
        while (end < ws.n && ws.rows[end].b < hi) ++end;
        // Clamped so that the inclusive loop below never reads past the last row.
        if (end == ws.n) end = ws.n - 1;
        for (int i = start; i <= end; ++i) {
            const kform::CommonPoint &p = ws.rows[i];
            const double pb = direction == 1 ? p.b + p.db : p.b;
            const double pl = direction == 1 ? p.l + p.dl : p.l;
            const double db = pb - xp, dl = (pl - ldeg) * cs, d2 = db * db + dl * dl;
            if (d2 < r2) cand.push_back({i, d2});
        }
        if (static_cast<int>(cand.size()) >= nsel_max) break;
    }
    const int n = std::min(static_cast<int>(cand.size()), nsel_max);
    if (n < 1) return r;
    // Moves the n nearest of all candidates into the first n slots in ascending distance. A strict
    // comparison leaves ties where they are.
    for (int i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < cand.size(); ++j)
            if (cand[j].d2 < cand[i].d2) std::swap(cand[i], cand[j]);

    double x[20], y[20], u[20], v[20];
    // x and y hold the source system, u and v the target system, with longitudes scaled by the
    // cosine at the computation point.
    for (int i = 0; i < n; ++i) {
        const kform::CommonPoint &p = ws.rows[cand[i].row];
        const double nb = p.b, nl = p.l * cs, eb = p.b + p.db, el = (p.l + p.dl) * cs;
        if (direction == 0)
            x[i] = nb, y[i] = nl, u[i] = eb, v[i] = el;
        else
            x[i] = eb, y[i] = el, u[i] = nb, v[i] = nl;
    }
    double ru, rv;
    // With one point, its shift alone is applied to the position.
    if (n == 1) {
        ru = u[0] + (xp - x[0]);
        rv = v[0] + (yp - y[0]);
    } else {
        double cov[20], k[210], kinv[20][20], w[20], f[20], g[20];
        for (int i = 0; i < n; ++i)
            cov[i] = covariance(std::sqrt((x[i] - xp) * (x[i] - xp) + (y[i] - yp) * (y[i] - yp)));
        for (int i = 1; i <= n; ++i) {
            k[packed(i, i, n)] = kCovScale;
            for (int j = i + 1; j <= n; ++j)
                k[packed(i, j, n)] = covariance(std::sqrt((x[i - 1] - x[j - 1]) * (x[i - 1] - x[j - 1]) +
                                                          (y[i - 1] - y[j - 1]) * (y[i - 1] - y[j - 1])));
        }
        invert_packed(k, n);
        for (int i = 1; i <= n; ++i)
            for (int j = i; j <= n; ++j) kinv[i - 1][j - 1] = kinv[j - 1][i - 1] = k[packed(i, j, n)];
        double wsum = 0, xm = 0, ym = 0, um = 0, vm = 0;
        // Each weight is a row sum of the inverse covariance matrix. These weights give the means
        // and the fit below.
        for (int i = 0; i < n; ++i) {
            w[i] = 0;
            for (int j = 0; j < n; ++j) w[i] += kinv[i][j];
            wsum += w[i];
        }
        for (int i = 0; i < n; ++i) xm += w[i] * x[i], ym += w[i] * y[i], um += w[i] * u[i], vm += w[i] * v[i];
        xm /= wsum, ym /= wsum, um /= wsum, vm /= wsum;
        double ss = 0, sp = 0, sq = 0;
        for (int i = 0; i < n; ++i) {
            const double h = x[i] - xm, l = y[i] - ym, m = u[i] - um, o = v[i] - vm;
            ss += w[i] * (h * h + l * l);
            sp += w[i] * (h * m + l * o);
            sq += w[i] * (l * m - h * o);
        }
        // p and q are the scale and rotation of a weighted similarity fit: u is about um + p·h +
        // q·l, and v is about vm + p·l - q·h.
        const double p = sp / ss, q = sq / ss;
        for (int i = 0; i < n; ++i) {
            const double h = x[i] - xm, l = y[i] - ym, m = u[i] - um, o = v[i] - vm;
            f[i] = m - p * h - q * l;
            g[i] = o - p * l + q * h;
        }
        double cu = 0, cv = 0;
        // ai is component i of the inverse of K times the point covariances. The sums cu and cv
        // predict the residual signal at the computation point.
        for (int i = 0; i < n; ++i) {
            double ai = 0;
            for (int j = 0; j < n; ++j) ai += kinv[i][j] * cov[j];
            cu += ai * f[i];
            cv += ai * g[i];
        }
        ru = um + p * (xp - xm) + q * (yp - ym) + cu;
        rv = vm + p * (yp - ym) - q * (xp - xm) + cv;
    }
    // Removes the cosine scaling, then converts degrees back to radians.
    const double rb = ru / kDegPerRad, rl = (rv / cs) / kDegPerRad;
    // A zero weight sum, among other causes, leaves a non-finite result, which returns status 19.
    if (!std::isfinite(rb) || !std::isfinite(rl)) return r;
    r.status = 0;
    r.b = rb;
    r.l = rl;
    r.count = n;
    // Identifiers are copied as eight bytes each, with no terminating zero.
    for (int i = 0; i < n; ++i) std::memcpy(r.ids[i], ws.rows[cand[i].row].nr, 8);
    return r;
}

}  // namespace literal
