// traw.cpp - prediction of positions from common points: select, fit,
// collocate. Each prediction takes the (at most 20) points of the working
// set (working_set.h) nearest to the position, fits a weighted
// four-parameter similarity to them and adds the collocated residuals. Every
// thread has its own scratch storage, so nothing is allocated or locked per
// call while the working set stays. A thread also keeps its last few fits
// (see FastFit) for the points that follow.
#include "traw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "constants.h"
#include "kform.h"
#include "damped_cosine.h"
#include "dataset.h"
#include "finomr.h"
#include "formula.h"
#include "national.h"
#include "small_cholesky.h"

namespace kform {

namespace {

constexpr double kCovScale = 0.00039;        // covariance at distance 0
constexpr double kFirstZero = 0.069;         // degrees to the first zero of the covariance
constexpr double kInitialRadius2 = 0.0009;   // (0.03 degrees)^2
constexpr double kTinyDiagonal = 1e-20;
// Smallest pivot (element of D in K = V'DV) the fast route accepts; the
// working sets of the builds have none below 0.014 of the covariance at
// distance 0.
constexpr double kMinPivot = 1e-3 * kCovScale;
constexpr int kMaxOrder = 100;                  // largest order the inversion takes
// The search radius grows by a factor sqrt(2) per pass; 128 passes reach a
// radius far beyond any distance between finite positions on the earth, so
// the bound only matters for a working set that cannot supply the points.
constexpr int kMaxSearchPasses = 128;

struct Candidate {
    int32_t row;  // row of the working set
    double d2;    // squared distance to the computation point
};

// The fit: a weighted four-parameter similarity through the used points,
// weighted by the row sums of the inverse covariance matrix, and its
// residuals at the points.
struct Fit {
    double w[kMaxUsedPoints];                     // trend weights
    double x0, y0, u0, v0;                        // the first point, the origin of:
    double xm, ym, um, vm;                        // the weighted centres
    double p, q;                                  // scale-rotation parameters
    double f[kMaxUsedPoints], g[kMaxUsedPoints];  // residuals of the trend
};

// Per-call work storage of one thread.
struct Scratch {
    int32_t ncand = 0;
    Candidate cand[kWorkingSetCapacity];
    int32_t by_row[kMaxUsedPoints];  // places of the used points in ascending row order
    int last_pass = 0;               // the pass at which the last search found its points
    double x[kMaxUsedPoints], y[kMaxUsedPoints];  // positions of the used points
    double u[kMaxUsedPoints], v[kMaxUsedPoints];  // their targets
    double cov[kMaxUsedPoints];                   // covariances to the computation point
    Fit fit;
    double k[kMaxUsedPoints * (kMaxUsedPoints + 1) / 2];  // packed covariance matrix
    double kinv[kMaxUsedPoints][kMaxUsedPoints];  // its inverse
    double a[kMaxUsedPoints];                     // collocation coefficients
};

inline double distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Packed position (0-based) of element (i, j), 1-based, i <= j, of an order-n
// upper triangle stored row by row.
inline int packed(int i, int j, int n) { return j + (i - 1) * (2 * n - i) / 2 - 1; }

// Index of the first of the n ascending latitudes b that is not below v (n
// when there is none), without a branch to mispredict.
inline int32_t first_not_below(const double *b, int32_t n, double v) {
    const double *base = b;
    int32_t len = n;
    while (len > 1) {
        const int32_t half = len / 2;
        base = base[half - 1] < v ? base + half : base;
        len -= half;
    }
    return static_cast<int32_t>(base - b) + (len == 1 && *base < v);
}

// Index of the first latitude of the working set that is not below v (n
// when there is none): between the first rows of v's stretch of the
// latitude index and of the next one.
inline int32_t first_not_below(const WorkingSet &ws, double v) {
    const int32_t k = latitude_stretch(ws, v);
    const int32_t from = ws.stretch_first[k], to = ws.stretch_first[k + 1];
    return from + first_not_below(ws.b.data() + from, to - from, v);
}

// First row (0-based) of the latitude window [lo, hi] over the ordered
// working set: row 1 when lo < B[1], otherwise the last row below lo.
int32_t window_start(const WorkingSet &ws, double lo) {
    if (lo < ws.b[0]) return 0;
    return std::max<int32_t>(0, first_not_below(ws, lo) - 1);
}

// Last row (0-based) of the window: row n when B[n] < hi, otherwise the
// first row from the start onward whose latitude is at least hi (the start
// lies below it: hi is above lo).
int32_t window_end(const WorkingSet &ws, double hi) {
    if (ws.b[ws.n - 1] < hi) return ws.n - 1;
    return std::min(first_not_below(ws, hi), ws.n - 1);
}

// Squared search radius of a pass: the initial one doubled pass times (a
// product by a power of two, exact, without a library call).
inline double pass_radius2(int pass) {
    const uint64_t bits = static_cast<uint64_t>(1023 + pass) << 52;
    double power;
    std::memcpy(&power, &bits, sizeof power);
    return kInitialRadius2 * power;
}
static_assert(kMaxSearchPasses < 1000, "2^pass must stay a normal number");

// The squared radius of every pass and its square root.
struct PassRadii {
    double r2[kMaxSearchPasses], r[kMaxSearchPasses];
    PassRadii() {
        for (int p = 0; p < kMaxSearchPasses; ++p) {
            r2[p] = pass_radius2(p);
            r[p] = std::sqrt(r2[p]);
        }
    }
};
const PassRadii kPassRadii;

// The rows a pass looks at and the radius it keeps them within.
struct PassWindow {
    double r2;           // squared radius of the pass
    int32_t start, end;  // the latitude window, rows start..end
    // Whether a candidate of a later pass is one of this pass's.
    // (Without a branch: the three tests are taken in any case.)
    bool holds(const Candidate &c) const {
        return (c.row >= start) & (c.row <= end) & (c.d2 < r2);
    }
};

PassWindow pass_window(const WorkingSet &ws, double xp, int pass) {
    PassWindow w;
    w.r2 = kPassRadii.r2[pass];
    const double r = kPassRadii.r[pass];
    w.start = window_start(ws, xp - r);
    w.end = window_end(ws, xp + r);
    return w;
}

// A function the compiler leaves whole: neither inlined nor specialised for
// the arguments of one call.
#if defined(__clang__)
#define KFORM_OWN_FUNCTION __attribute__((noinline))
#else
#define KFORM_OWN_FUNCTION __attribute__((noipa))
#endif

// The rows start..end whose squared distance from (xp, ldeg), longitudes
// scaled by cs, is below r2, in row order, into out; returns how many. A
// function of its own on plain arrays, so that the loop keeps everything in
// registers.
KFORM_OWN_FUNCTION int32_t scan_rows(const double *__restrict lat, const double *__restrict lon,
                                     int32_t start, int32_t end, double xp, double ldeg,
                                     double cs, double r2, Candidate *__restrict out) {
    int32_t found = 0;
    for (int32_t i = start; i <= end; ++i) {
        const double db = lat[i] - xp;
        const double dl = (lon[i] - ldeg) * cs;
        const double d2 = db * db + dl * dl;
        // Written in any case (found <= i - start stays inside the array),
        // kept only when inside: no branch to mispredict.
        out[found].row = i;
        out[found].d2 = d2;
        found += d2 < r2;
    }
    return found;
}

// The candidates of one pass: the rows of the latitude window around the
// point whose distance is below the pass's radius, in row order.
void scan_pass(const WorkingSet &ws, Scratch &s, int32_t direction, double xp, double ldeg,
               double cs, int pass) {
    const PassWindow w = pass_window(ws, xp, pass);
    s.ncand = scan_rows(ws.lat[direction].data(), ws.lon[direction].data(), w.start, w.end, xp,
                        ldeg, cs, w.r2, s.cand);
}

// Given the candidates of a pass that has at least nsel of them, picks out
// those of the earliest pass before it that would have had nsel as well
// (every pass's candidates are among those of each later pass, in the same
// order) and returns that pass.
int narrow_to_first_pass(const WorkingSet &ws, Scratch &s, double xp, int pass, int32_t nsel) {
    int first = pass;
    PassWindow w{};
    for (int p = pass - 1; p >= 0; --p) {
        const PassWindow wp = pass_window(ws, xp, p);
        int32_t count = 0;
        for (int32_t k = 0; k < s.ncand; ++k) count += wp.holds(s.cand[k]);
        if (count < nsel) break;
        first = p;
        w = wp;
    }
    if (first == pass) return pass;
    int32_t kept = 0;
    for (int32_t k = 0; k < s.ncand; ++k) {
        const Candidate c = s.cand[k];
        s.cand[kept] = c;
        kept += w.holds(c);
    }
    s.ncand = kept;
    return first;
}

// Candidate search with a growing radius, from pass 0 until a pass finds
// nsel points; returns the number of points to use (at most nsel, fewer only
// when the working set cannot supply them). It starts at the pass where the
// thread's last search ended, which ends with the same candidates: passes
// below the one that finds nsel points fail wherever the search starts, and
// when the first pass tried finds them, the candidates of the earlier passes
// are picked out of its own.
int32_t search(const WorkingSet &ws, Scratch &s, int32_t direction, double xp, double ldeg,
               double cs, int32_t nsel) {
    const int first = std::min(std::max(s.last_pass, 0), kMaxSearchPasses - 1);
    for (int pass = first; pass < kMaxSearchPasses; ++pass) {
        scan_pass(ws, s, direction, xp, ldeg, cs, pass);
        if (s.ncand >= nsel) {
            s.last_pass = pass == first ? narrow_to_first_pass(ws, s, xp, pass, nsel) : pass;
            return nsel;
        }
    }
    s.last_pass = 0;
    return std::min(s.ncand, nsel);
}

// Exchange sort of the candidates by ascending squared distance. Only the
// first `used` places are needed, and the exchange rule settles place i for
// good in its own pass, so the sort stops there.
void order_candidates(Scratch &s, int32_t used) {
    for (int32_t i = 0; i < used; ++i)
        for (int32_t j = i + 1; j < s.ncand; ++j)
            if (s.cand[j].d2 < s.cand[i].d2) std::swap(s.cand[i], s.cand[j]);
}

// The same order by insertion: the used + 1 nearest candidates are kept in
// ascending distance as they come. With distinct distances that is exactly
// the order the exchange sort gives; where two of them are equal the
// exchange sort's own order among equals (which is no stable one) decides,
// so the exchange sort runs instead.
void insert_candidates(Scratch &s, int32_t used) {
    const int32_t n = s.ncand;
    const int32_t keep = std::min(n, used + 1);
    Candidate best[kMaxUsedPoints + 1];
    int32_t held = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Candidate c = s.cand[i];
        if (held == keep) {
            if (!(c.d2 < best[held - 1].d2)) {
                if (c.d2 == best[held - 1].d2) {
                    order_candidates(s, used);
                    return;
                }
                continue;
            }
            --held;
        }
        int32_t k = held++;
        while (k > 0 && c.d2 < best[k - 1].d2) {
            best[k] = best[k - 1];
            --k;
        }
        best[k] = c;
    }
    for (int32_t k = 1; k < held; ++k)
        if (best[k].d2 == best[k - 1].d2) {
            order_candidates(s, used);
            return;
        }
    std::copy(best, best + used, s.cand);
}

// Places of the selected points (nearest first) in ascending row order, into
// s.by_row: each row's rank is the number of selected rows below it (the
// rows are distinct).
void rows_ascending(Scratch &s, int32_t used) {
    for (int32_t i = 0; i < used; ++i) {
        const int32_t row = s.cand[i].row;
        int32_t rank = 0;
        for (int32_t j = 0; j < used; ++j) rank += s.cand[j].row < row;
        s.by_row[rank] = i;
    }
}

// Candidates the ranking below takes at most; more go by insertion.
constexpr int32_t kRankedMost = 64;

// The `used` nearest candidates in ascending distance into s.cand, and their
// places in ascending row order into s.by_row. Each candidate's place is the
// number of candidates nearer than it, counted four at a time without a
// branch: with distinct distances among the nearest that is the order the
// exchange sort gives, and since the scan delivers its candidates in row
// order, the selected ones taken in that order ascend in row. Where one of
// the nearest has another candidate at an equal distance, two of them come
// to the same place and one place stays empty; the exchange sort's own
// order among equals (which is no stable one) then decides, so the exchange
// sort runs instead.
KFORM_VECTOR_CLONES
void select_candidates(Scratch &s, int32_t used) {
    const int32_t n = s.ncand;
    if (n > kRankedMost) {
        insert_candidates(s, used);
        rows_ascending(s, used);
        return;
    }
    typedef double v4d __attribute__((vector_size(32)));
    typedef int64_t v4i __attribute__((vector_size(32)));
    constexpr int32_t kLanes = 4;
    // The distances, and the same in blocks of four padded with distances
    // farther than anything (two blocks more, for the groups of three).
    constexpr int32_t kBlocks = kRankedMost / kLanes + 2;
    double d2[kRankedMost];
    v4d block[kBlocks];
    for (int32_t i = 0; i < n; ++i) d2[i] = s.cand[i].d2;
    for (int32_t b = 0; b < kBlocks; ++b)
        for (int32_t l = 0; l < kLanes; ++l) {
            const int32_t i = b * kLanes + l;
            block[b][l] = i < n ? d2[i] : HUGE_VAL;
        }
    // Twelve candidates (three blocks of four) at a time against each one.
    const int32_t blocks = (n + kLanes - 1) / kLanes;
    int64_t place[kRankedMost + 2 * kLanes];
    for (int32_t b = 0; b < blocks; b += 3) {
        v4i n0 = {0, 0, 0, 0}, n1 = n0, n2 = n0;
        const v4d b0 = block[b], b1 = block[b + 1], b2 = block[b + 2];
        for (int32_t j = 0; j < n; ++j) {
            const v4d dj = {d2[j], d2[j], d2[j], d2[j]};
            n0 -= dj < b0;
            n1 -= dj < b1;
            n2 -= dj < b2;
        }
        std::memcpy(place + b * kLanes, &n0, sizeof n0);
        std::memcpy(place + (b + 1) * kLanes, &n1, sizeof n1);
        std::memcpy(place + (b + 2) * kLanes, &n2, sizeof n2);
    }
    // The used nearest to their places; the others to a place of their own
    // after them, without a branch.
    Candidate nearest[kMaxUsedPoints + 1];
    int32_t by_row[kMaxUsedPoints + 1];
    uint64_t filled = 0;  // one bit per place
    int32_t k = 0;        // how many came to one of the first places
    for (int32_t i = 0; i < n; ++i) {
        const int64_t p = place[i];
        const bool in = p < used;
        nearest[in ? p : used] = s.cand[i];
        filled |= static_cast<uint64_t>(in) << p;
        by_row[in && k < used ? k : used] = static_cast<int32_t>(p);
        k += in;
    }
    static_assert(kRankedMost <= 64, "a bit per place");
    if (filled != (uint64_t{1} << used) - 1 || k != used) {
        order_candidates(s, used);
        rows_ascending(s, used);
        return;
    }
    std::copy(nearest, nearest + used, s.cand);
    std::copy(by_row, by_row + used, s.by_row);
}

// The trend through the points (x, y) -> (u, v) from the weights already in
// fit.w.
void fit_trend(const double *x, const double *y, const double *u, const double *v, int32_t n,
               Fit &fit) {
    // Everything about the first point: the points lie so close together
    // that the differences are exact, and the weighted sums then lose
    // nothing to the size of the coordinates (weights of both signs would
    // otherwise cancel digits of them).
    const double x0 = x[0], y0 = y[0], u0 = u[0], v0 = v[0];
    const double *w = fit.w;
    double wsum = 0.0, xm = 0.0, ym = 0.0, um = 0.0, vm = 0.0;
    for (int32_t i = 0; i < n; ++i) wsum += w[i];
    for (int32_t i = 0; i < n; ++i) {
        xm += w[i] * (x[i] - x0);
        ym += w[i] * (y[i] - y0);
        um += w[i] * (u[i] - u0);
        vm += w[i] * (v[i] - v0);
    }
    xm /= wsum;
    ym /= wsum;
    um /= wsum;
    vm /= wsum;
    double ss = 0.0, sp = 0.0, sq = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double h = (x[i] - x0) - xm, l = (y[i] - y0) - ym;
        const double m = (u[i] - u0) - um, o = (v[i] - v0) - vm;
        ss += w[i] * (h * h + l * l);
        sp += w[i] * (h * m + l * o);
        sq += w[i] * (l * m - h * o);
    }
    const double p = sp / ss;
    const double q = sq / ss;
    for (int32_t i = 0; i < n; ++i) {
        const double h = (x[i] - x0) - xm, l = (y[i] - y0) - ym;
        const double m = (u[i] - u0) - um, o = (v[i] - v0) - vm;
        fit.f[i] = m - p * h - q * l;
        fit.g[i] = o - p * l + q * h;
    }
    fit.x0 = x0, fit.y0 = y0, fit.u0 = u0, fit.v0 = v0;
    fit.xm = xm, fit.ym = ym, fit.um = um, fit.vm = vm;
    fit.p = p, fit.q = q;
}

// The same, four points side by side: x, y, u, v and fit.w hold
// kMaxUsedPoints elements, the weights after the first n zero and the rest
// finite. The sums gather in four parts each, added at the end, so their
// last bits differ from those of fit_trend().
KFORM_VECTOR_CLONES
void fit_trend_by_fours(const double *x, const double *y, const double *u, const double *v,
                        int32_t n, Fit &fit) {
    typedef double v4d __attribute__((vector_size(32)));
    // (Vectors pass by reference: in a call, the two builds of this routine
    // would pass them differently.)
    const auto sum = [](const v4d &a) { return (a[0] + a[1]) + (a[2] + a[3]); };
    const double x0 = x[0], y0 = y[0], u0 = u[0], v0 = v[0];
    const v4d vx0 = {x0, x0, x0, x0}, vy0 = {y0, y0, y0, y0};
    const v4d vu0 = {u0, u0, u0, u0}, vv0 = {v0, v0, v0, v0};
    const int32_t blocks = (n + 3) / 4;
    // The points about the first one, and the weights.
    v4d dx[kMaxUsedPoints / 4], dy[kMaxUsedPoints / 4], du[kMaxUsedPoints / 4],
        dv[kMaxUsedPoints / 4], w[kMaxUsedPoints / 4];
    std::memcpy(w, fit.w, sizeof w);
    std::memcpy(dx, x, sizeof dx);
    std::memcpy(dy, y, sizeof dy);
    std::memcpy(du, u, sizeof du);
    std::memcpy(dv, v, sizeof dv);
    v4d ws = {}, xs = {}, ys = {}, us = {}, vs = {};
    for (int32_t b = 0; b < blocks; ++b) {
        dx[b] -= vx0;
        dy[b] -= vy0;
        du[b] -= vu0;
        dv[b] -= vv0;
        ws += w[b];
        xs += w[b] * dx[b];
        ys += w[b] * dy[b];
        us += w[b] * du[b];
        vs += w[b] * dv[b];
    }
    const double wsum = sum(ws);
    const double xm = sum(xs) / wsum, ym = sum(ys) / wsum, um = sum(us) / wsum,
                 vm = sum(vs) / wsum;
    const v4d vxm = {xm, xm, xm, xm}, vym = {ym, ym, ym, ym};
    const v4d vum = {um, um, um, um}, vvm = {vm, vm, vm, vm};
    v4d ss = {}, sp = {}, sq = {};
    for (int32_t b = 0; b < blocks; ++b) {
        dx[b] -= vxm;
        dy[b] -= vym;
        du[b] -= vum;
        dv[b] -= vvm;
        ss += w[b] * (dx[b] * dx[b] + dy[b] * dy[b]);
        sp += w[b] * (dx[b] * du[b] + dy[b] * dv[b]);
        sq += w[b] * (dy[b] * du[b] - dx[b] * dv[b]);
    }
    const double p = sum(sp) / sum(ss);
    const double q = sum(sq) / sum(ss);
    const v4d vp = {p, p, p, p}, vq = {q, q, q, q};
    for (int32_t b = 0; b < blocks; ++b) {
        const v4d f = du[b] - vp * dx[b] - vq * dy[b];
        const v4d g = dv[b] - vp * dy[b] + vq * dx[b];
        std::memcpy(fit.f + 4 * b, &f, sizeof f);
        std::memcpy(fit.g + 4 * b, &g, sizeof g);
    }
    fit.x0 = x0, fit.y0 = y0, fit.u0 = u0, fit.v0 = v0;
    fit.xm = xm, fit.ym = ym, fit.um = um, fit.vm = vm;
    fit.p = p, fit.q = q;
}

// The prediction at the computation point: the trend there plus the
// residuals collocated with the coefficients a (the inverse covariance
// matrix applied to the covariances to the point).
void collocate(const Fit &fit, const double *a, int32_t n, double xp, double yp, double &ru,
               double &rv) {
    const double hp = (xp - fit.x0) - fit.xm, lp = (yp - fit.y0) - fit.ym;
    double cu = 0.0, cv = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        cu += a[i] * fit.f[i];
        cv += a[i] * fit.g[i];
    }
    ru = fit.u0 + ((fit.um + fit.p * hp + fit.q * lp) + cu);
    rv = fit.v0 + ((fit.vm + fit.p * lp - fit.q * hp) + cv);
}

// The literal route: the explicit inverse of the packed covariance matrix,
// one library exp and cos per covariance. Every prediction took it before
// the one below, and that one falls back to it.
void fit_literal(Scratch &s, int32_t n, Fit &fit) {
    for (int i = 1; i <= n; ++i) {
        s.k[packed(i, i, n)] = kCovScale;
        for (int j = i + 1; j <= n; ++j)
            s.k[packed(i, j, n)] =
                covariance(distance(s.x[i - 1] - s.x[j - 1], s.y[i - 1] - s.y[j - 1]));
    }
    invert_packed(s.k, n);
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j)
            s.kinv[i - 1][j - 1] = s.kinv[j - 1][i - 1] = s.k[packed(i, j, n)];
    for (int32_t i = 0; i < n; ++i) {
        double wi = 0.0;
        for (int32_t j = 0; j < n; ++j) wi += s.kinv[i][j];
        fit.w[i] = wi;
    }
    fit_trend(s.x, s.y, s.u, s.v, n, fit);
}

void collocate_literal(Scratch &s, const Fit &fit, int32_t n, double xp, double yp, double &ru,
                       double &rv) {
    for (int32_t i = 0; i < n; ++i) s.cov[i] = covariance(distance(s.x[i] - xp, s.y[i] - yp));
    for (int32_t i = 0; i < n; ++i) {
        double ai = 0.0;
        for (int32_t j = 0; j < n; ++j) ai += s.kinv[i][j] * s.cov[j];
        s.a[i] = ai;
    }
    collocate(fit, s.a, n, xp, yp, ru, rv);
}

// The computation point; longitudes are scaled by the cosine of its
// latitude so that distances are in degrees of latitude.
struct Point {
    double xp, ldeg, cs, yp;
};

Point computation_point(double B, double L) {
    Point pt;
    pt.xp = B * kDegPerRadLegacy;
    pt.ldeg = L * kDegPerRadLegacy;
    pt.cs = std::cos(B);
    pt.yp = pt.ldeg * pt.cs;
    return pt;
}

static_assert(kMaxUsedPoints == kCholeskyOrder, "a covariance matrix per selection");
static_assert(kMaxUsedPoints % 4 == 0, "covariances go four at a time");

// The fast route's fit of one selection. Its points are taken in ascending
// row order, whatever the order of their distances, so that a selection has
// one fit: the factor of the covariance matrix and the trend with
// its residuals. It depends on the selected rows, the direction and the
// longitude scale (the cosine of the computation point's latitude), and on
// nothing else of the point; a thread keeps its last few fits and takes one
// again for the next point that selects the same rows at the same latitude
// (a row of a grid, for example). The key holds the generation of the
// working set, so that no fit outlives the working set it was made from.
// Whether a fit is made or taken again, the point's own part (its
// covariances, the collocation coefficients and the sums) is computed the
// same way, so the results do not depend on what the thread did before.
struct FastFit {
    uint64_t generation = 0;  // 0: an empty slot
    int32_t direction = 0;
    int32_t n = 0;
    double cs = 0.0;
    int32_t rows[kMaxUsedPoints];
    double x[kMaxUsedPoints], y[kMaxUsedPoints];  // positions of the points, padded
    // The factor V of K = V'DV row by row; only the upper triangle counts,
    // the rest is kept finite for the loops over whole rows (the columns
    // from kCholeskyRhs on hold what the factorisation solved on the way).
    double u[kCholeskyOrder][kCholeskyWidth];
    double inv_diag[kMaxUsedPoints];  // reciprocals of D
    Fit trend;
};

// The factor of the distance in covariance(): d * (pi / first zero) * 0.5
// rounds the same as d * (pi / first zero / 2) only when the halving is
// exact, which it is for every normal number.
constexpr double kCovFactor = kPiLegacy / kFirstZero * 0.5;

// The covariances from the points of f to the computation point, into
// s.cov.
void covariances_to_point(Scratch &s, const FastFit &f, double xp, double yp) {
    damped_cosines_from(kCovScale, kCovFactor, xp, yp, f.x, f.y, s.cov, f.n);
}

// The covariances among the points of f and from them to the computation
// point, and the factorisation K = V'DV into f, which also takes b, the
// covariances to the point and all ones, half way to K^-1 b. Returns false,
// leaving the work to the literal route, when a pivot falls below kMinPivot
// (the working set holds points so close together that the two routes
// could part by more than rounding).
bool factor(Scratch &s, FastFit &f, double xp, double yp) {
    const int32_t n = f.n;
    covariances_to_point(s, f, xp, yp);
    // The upper triangle of K row by row, each row from the block of four
    // after its diagonal on (the elements before it in that block, left of
    // the diagonal, take covariances too), and the two right-hand sides.
    double(*u)[kCholeskyWidth] = f.u;
    for (int32_t i = 0; i < n; ++i) {
        double *ri = u[i];
        // A copy of fixed size, which the compiler writes as a few vector
        // stores (a loop of zeros becomes a call with a slow start).
        static constexpr double kZeros[kCholeskyWidth] = {};
        std::memcpy(ri, kZeros, sizeof kZeros);
        const int32_t from = (i + 1) & ~3;
        if (from < n)
            damped_cosines_from(kCovScale, kCovFactor, f.x[i], f.y[i], f.x + from, f.y + from,
                                ri + from, n - from);
        ri[i] = kCovScale;
        ri[kCholeskyRhs] = s.cov[i];
        ri[kCholeskyRhs + 1] = 1.0;
    }
    return cholesky_factor(u, f.inv_diag, n, kMinPivot);
}

constexpr int kFitCacheSlots = 8;  // a power of two
struct FitCache {
    FastFit slot[kFitCacheSlots];
    FitReuse counts;
};
// Everything a thread keeps: one lookup of thread-local storage per call.
struct ThreadState {
    Scratch scratch;
    FitCache fits;
};
thread_local ThreadState t_state;

inline uint64_t mix(uint64_t h, uint64_t v) {
    return (h ^ v) * 0x9e3779b97f4a7c15ULL;
}

// The fit of the selection in s (rows in s.cand, positions and targets in
// s.x .. s.v, nearest first; their places in row order in s.by_row): the
// thread's kept one when it has it, else made now and kept. nullptr when
// the fast route declines. On return s.cov holds the covariances to the
// computation point, and the collocation coefficients are in s.a.
const FastFit *fast_fit(Scratch &s, FitCache &cache, uint64_t generation, int32_t direction,
                        int32_t n, const Point &pt) {
    // The rows in ascending order, with the places they have in s.
    int32_t rows[kMaxUsedPoints];
    const int32_t *order = s.by_row;
    for (int32_t k = 0; k < n; ++k) rows[k] = s.cand[order[k]].row;
    uint64_t cs_bits;
    std::memcpy(&cs_bits, &pt.cs, sizeof cs_bits);
    uint64_t h = mix(mix(mix(generation, static_cast<uint64_t>(direction)), cs_bits),
                     static_cast<uint64_t>(n));
    for (int32_t k = 0; k < n; ++k) h = mix(h, static_cast<uint64_t>(rows[k]));
    FastFit &f = cache.slot[(h >> 32) & (kFitCacheSlots - 1)];
    if (f.generation == generation && f.direction == direction && f.n == n && f.cs == pt.cs &&
        std::equal(rows, rows + n, f.rows)) {
        ++cache.counts.reused;
        covariances_to_point(s, f, pt.xp, pt.yp);
        cholesky_solve(f.u, f.inv_diag, n, s.cov, s.a);
        return &f;
    }
    ++cache.counts.made;
    f.generation = 0;
    f.direction = direction;
    f.n = n;
    f.cs = pt.cs;
    std::copy(rows, rows + n, f.rows);
    double u[kMaxUsedPoints], v[kMaxUsedPoints];
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = order[k];
        f.x[k] = s.x[i], f.y[k] = s.y[i], u[k] = s.u[i], v[k] = s.v[i];
    }
    // Covariances and trend go four at a time: the places after the last
    // point repeat the first one, near all of them, with no weight.
    for (int32_t k = n; k < kMaxUsedPoints; ++k) {
        f.x[k] = f.x[0], f.y[k] = f.y[0], u[k] = u[0], v[k] = v[0];
        f.trend.w[k] = 0.0;
    }
    if (!factor(s, f, pt.xp, pt.yp)) return nullptr;
    cholesky_back_solve(f.u, n, s.a, f.trend.w);
    fit_trend_by_fours(f.x, f.y, u, v, n, f.trend);
    f.generation = generation;
    return &f;
}

// Area test, for EUREF89 input at the position moved back by the linear
// pre-shift of the build.
bool inside_area(int32_t direction, double B, double L) {
    double test_b = B, test_l = L;
    if (direction == 1) {
        double cB, cL;
        dataset().preshift.at(B, L, cB, cL);
        test_b = B - cB;
        test_l = L - cL;
    }
    return area_test(test_b, test_l) >= 0;
}

// Selection: the (at most 20) points nearest to the computation point,
// nearest first, their rows in s.cand and their positions (x, y) and
// targets (u, v) in the system of the direction. Returns how many.
int32_t select_points(const WorkingSet &ws, Scratch &s, int32_t direction, const Point &pt) {
    const int32_t nsel =
        search(ws, s, direction, pt.xp, pt.ldeg, pt.cs, std::min(ws.n, kMaxUsedPoints));
    if (nsel < 1) return nsel;
    select_candidates(s, nsel);
    const double cs = pt.cs;
    for (int32_t i = 0; i < nsel; ++i) {
        const CommonPoint &p = ws.rows[s.cand[i].row];
        const double nb = p.b, nl = p.l * cs;
        const double eb = p.b + p.db, el = (p.l + p.dl) * cs;
        if (direction == 0) {
            s.x[i] = nb, s.y[i] = nl, s.u[i] = eb, s.v[i] = el;
        } else {
            s.x[i] = eb, s.y[i] = el, s.u[i] = nb, s.v[i] = nl;
        }
    }
    return nsel;
}

// Fit and collocation over the selected points, by the fast route where it
// holds and gives a finite result, and by the literal one otherwise. One
// point determines no rotation or scale: the prediction translates by its
// shift.
void fit_and_collocate(Scratch &s, FitCache &fits, uint64_t generation, int32_t direction,
                       int32_t n, const Point &pt, double &ru, double &rv) {
    if (n == 1) {
        ru = s.u[0] + (pt.xp - s.x[0]);
        rv = s.v[0] + (pt.yp - s.y[0]);
        return;
    }
    const FastFit *fast = fast_fit(s, fits, generation, direction, n, pt);
    if (fast != nullptr) {
        collocate(fast->trend, s.a, n, pt.xp, pt.yp, ru, rv);
        if (std::isfinite(ru) && std::isfinite(rv)) return;
    }
    Fit &fit = s.fit;
    fit_literal(s, n, fit);
    collocate_literal(s, fit, n, pt.xp, pt.yp, ru, rv);
}

}  // namespace

double covariance(double d) {
    const double t = d * (kPiLegacy / kFirstZero) * 0.5;
    return kCovScale * std::exp(-t) * std::cos(t);
}

// The loops below run the independent sums of one row side by side (the
// longest dependency chains otherwise decide the speed); every single sum
// still adds its terms in ascending k, so the results are those of the plain
// row-by-row formulation.
void invert_packed(double *a, int32_t n) {
    if (a == nullptr || n < 1 || n > kMaxOrder) return;
    // off[i] + j is the packed place of element (i, j), i <= j, 1-based.
    int off[kMaxOrder + 1];
    for (int i = 1; i <= n; ++i) off[i] = packed(i, 0, n);
    auto diag = [a, &off](int i) -> double & { return a[off[i] + i]; };
    double acc[kMaxOrder + 1];

    // Factorisation K = U'U, row by row: U(i, j) = (K(i, j) - sum over k < i
    // of U(k, i) U(k, j)) / U(i, i), and U(i, i) the square root of its sum.
    for (int i = 1; i <= n; ++i) {
        if (!(diag(i) > kTinyDiagonal)) continue;
        double *ri = a + off[i];
        for (int j = i; j <= n; ++j) acc[j] = ri[j];
        for (int k = 1; k < i; ++k) {
            const double *rk = a + off[k];
            const double uki = rk[i];
            for (int j = i; j <= n; ++j) acc[j] -= uki * rk[j];
        }
        ri[i] = std::sqrt(acc[i]);
        for (int j = i + 1; j <= n; ++j)
            if (diag(j) > kTinyDiagonal) ri[j] = acc[j] / ri[i];
    }
    // Reciprocal diagonal.
    for (int i = 1; i <= n; ++i)
        if (diag(i) > kTinyDiagonal) diag(i) = 1.0 / diag(i);
    // Inverse V of U, row by row: V(i, j) = -V(j, j) * sum over k = i .. j-1
    // of V(i, k) U(k, j). V(i, k) is final by the time term k is added.
    for (int i = 1; i <= n; ++i) {
        if (!(diag(i) > kTinyDiagonal)) continue;
        double *ri = a + off[i];
        for (int j = i + 1; j <= n; ++j) acc[j] = 0.0;
        for (int k = i; k < n; ++k) {
            if (k > i && diag(k) > kTinyDiagonal) ri[k] = -diag(k) * acc[k];
            const double vik = ri[k];
            const double *rk = a + off[k];
            for (int j = k + 1; j <= n; ++j) acc[j] += vik * rk[j];
        }
        if (n > i && diag(n) > kTinyDiagonal) ri[n] = -diag(n) * acc[n];
    }
    // K^-1 = V V': element (i, j) is the sum over k = j .. n of V(i, k) V(j, k).
    for (int i = 1; i <= n; ++i) {
        double *ri = a + off[i];
        for (int j = i; j <= n; ++j) acc[j] = 0.0;
        for (int k = i; k <= n; ++k) {
            const double vik = ri[k];
            for (int j = i; j <= k; ++j) acc[j] += vik * a[off[j] + k];
        }
        for (int j = i; j <= n; ++j) ri[j] = acc[j];
    }
}

FitReuse fit_reuse() { return t_state.fits.counts; }

void predict(int32_t direction, double B, double L, double &result_b, double &result_l,
             int32_t &status, int32_t &flag, double &reserved1, double &, char *, int32_t &count,
             char *ids) {
    // The build's formula; the triangulation reports the spread of a fold in
    // the first reserved argument.
    build_formula().predict(direction, B, L, result_b, result_l, status, flag, reserved1, count,
                            ids);
}

void predict_by_collocation(int32_t direction, double B, double L, double &result_b,
                            double &result_l, int32_t &status, int32_t &flag, double &,
                            int32_t &count, char *ids) {
    // The thread's own reference keeps the working set alive until the call
    // ends, even when another thread publishes a new one meanwhile; it
    // changes only when this thread starts its next prediction. (No count is
    // taken per call: threads would contend for it.)
    const WorkingSetView &view = acquire_working_set();
    const WorkingSet &ws = *view.set;
    ThreadState &state = t_state;
    Scratch &s = state.scratch;
    status = KFORM_ST_OUT_OF_RANGE;
    if (ws.n < 1 || (direction != 0 && direction != 1)) return;

    if (!inside_area(direction, B, L)) return;

    const Point pt = computation_point(B, L);
    const int32_t nsel = select_points(ws, s, direction, pt);
    if (nsel < 1) return;
    double ru, rv;
    fit_and_collocate(s, state.fits, view.generation, direction, nsel, pt, ru, rv);

    const double rb = ru / kDegPerRadLegacy;
    const double rl = (rv / pt.cs) / kDegPerRadLegacy;
    // A degenerate selection (coincident points the near-duplicate removal
    // could not merge) makes the matrix singular; report it, never NaN.
    if (!std::isfinite(rb) || !std::isfinite(rl)) return;

    result_b = rb;
    result_l = rl;
    status = 0;
    flag = 0;
    count = nsel;
    if (ids != nullptr)
        for (int32_t i = 0; i < nsel; ++i) std::memcpy(ids + 8 * i, ws.rows[s.cand[i].row].nr, 8);
}

}  // namespace kform
