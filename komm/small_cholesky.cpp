// small_cholesky.cpp - the factorisation left-looking: each row of V from
// the finished rows above it. Row i first takes w = K(i, .) - sum over j < i
// of V(j, i) W(j, .), where W(j, .) = D(j) V(j, .) is row j before its
// division, kept aside; then D(i) = w(i) and V(i, .) = w / D(i). No square
// root lies between one row and the next, only one division. The sums are
// kept in registers in two halves (even and odd rows, added at the end), so
// that two chains of products run side by side. A row's columns left of the
// block of four that holds its diagonal are never needed, so the row starts
// at that block; one instance per block keeps the lengths fixed. The columns
// of the right-hand sides ride along in every row.
#include "small_cholesky.h"

#include <cstring>

#include "damped_cosine.h"  // KFORM_VECTOR_CLONES

namespace kform {

namespace {

constexpr int kN = kCholeskyOrder;
constexpr int kW = kCholeskyWidth;
static_assert(kN % 4 == 0 && kN / 4 == 5, "cholesky_factor() has one case per block of four");

typedef double v4d __attribute__((vector_size(32)));

inline __attribute__((always_inline)) v4d load(const double *p) {
    v4d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline __attribute__((always_inline)) void store(double *p, v4d v) {
    std::memcpy(p, &v, sizeof v);
}

template <int kBlock>
inline __attribute__((always_inline)) bool factor_row(double (*v)[kW], double (*w)[kW], int32_t i,
                                                      double *inv_diag, double min_pivot) {
    constexpr int kFrom = 4 * kBlock;
    constexpr int kVectors = (kW - kFrom) / 4;
    v4d even[kVectors], odd[kVectors];
    for (int k = 0; k < kVectors; ++k) {
        even[k] = load(v[i] + kFrom + 4 * k);
        odd[k] = v4d{0.0, 0.0, 0.0, 0.0};
    }
    int32_t j = 0;
    for (; j + 1 < i; j += 2) {
        const double vji = v[j][i], vki = v[j + 1][i];
        const v4d a = {vji, vji, vji, vji}, b = {vki, vki, vki, vki};
        for (int k = 0; k < kVectors; ++k) {
            even[k] -= a * load(w[j] + kFrom + 4 * k);
            odd[k] -= b * load(w[j + 1] + kFrom + 4 * k);
        }
    }
    if (j < i) {
        const double vji = v[j][i];
        const v4d a = {vji, vji, vji, vji};
        for (int k = 0; k < kVectors; ++k) even[k] -= a * load(w[j] + kFrom + 4 * k);
    }
    for (int k = 0; k < kVectors; ++k) even[k] += odd[k];
    const double d = even[(i - kFrom) / 4][(i - kFrom) % 4];
    if (!(d > min_pivot)) return false;
    const double inv = 1.0 / d;
    inv_diag[i] = inv;
    const v4d s = {inv, inv, inv, inv};
    for (int k = 0; k < kVectors; ++k) {
        store(w[i] + kFrom + 4 * k, even[k]);
        store(v[i] + kFrom + 4 * k, even[k] * s);
    }
    v[i][i] = 1.0;
    return true;
}

}  // namespace

KFORM_VECTOR_CLONES
bool cholesky_factor(double (*u)[kCholeskyWidth], double *inv_diag, int32_t n, double min_pivot) {
    if (n < 1 || n > kN) return false;
    double w[kN][kW];
    for (int32_t i = 0; i < n; ++i) {
        bool ok = false;
        switch (i / 4) {
            case 0: ok = factor_row<0>(u, w, i, inv_diag, min_pivot); break;
            case 1: ok = factor_row<1>(u, w, i, inv_diag, min_pivot); break;
            case 2: ok = factor_row<2>(u, w, i, inv_diag, min_pivot); break;
            case 3: ok = factor_row<3>(u, w, i, inv_diag, min_pivot); break;
            default: ok = factor_row<4>(u, w, i, inv_diag, min_pivot); break;
        }
        if (!ok) return false;
    }
    return true;
}

KFORM_VECTOR_CLONES
void cholesky_back_solve(const double (*u)[kCholeskyWidth], int32_t n, double *x1, double *x2) {
    if (n < 1 || n > kN) return;
    double y1[kN], y2[kN];
    for (int32_t i = 0; i < n; ++i) {
        y1[i] = u[i][kCholeskyRhs];
        y2[i] = u[i][kCholeskyRhs + 1];
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        const double v1 = y1[i], v2 = y2[i];
        x1[i] = v1;
        x2[i] = v2;
        for (int32_t k = 0; k < i; ++k) {
            y1[k] -= u[k][i] * v1;
            y2[k] -= u[k][i] * v2;
        }
    }
}

KFORM_VECTOR_CLONES
void cholesky_solve(const double (*u)[kCholeskyWidth], const double *inv_diag, int32_t n,
                    const double *b, double *x) {
    if (n < 1 || n > kN) return;
    double z[kN], y[kN];
    for (int32_t i = 0; i < n; ++i) z[i] = b[i];
    for (int32_t i = 0; i < n; ++i) {
        const double zi = z[i];
        y[i] = zi * inv_diag[i];
        const double *ri = u[i];
        for (int32_t k = i + 1; k < n; ++k) z[k] -= ri[k] * zi;
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        const double v = y[i];
        x[i] = v;
        for (int32_t k = 0; k < i; ++k) y[k] -= u[k][i] * v;
    }
}

}  // namespace kform
