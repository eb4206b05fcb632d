// small_cholesky.cpp - the factorisation left-looking: each row of U from
// the finished rows above it, the sums over those rows kept in registers in
// two halves (even and odd rows, added at the end) so that two chains of
// products run side by side. A row's columns left of the block of four that
// holds its diagonal are never needed, so the row starts at that block; one
// instance per block keeps the lengths fixed. The columns of the right-hand
// sides ride along in every row.
#include "small_cholesky.h"

#include <cmath>

#include "damped_cosine.h"  // KFORM_VECTOR_CLONES

namespace kform {

namespace {

constexpr int kN = kCholeskyOrder;
constexpr int kW = kCholeskyWidth;
static_assert(kN % 4 == 0 && kN / 4 == 5, "cholesky_factor() has one case per block of four");

template <int kBlock>
inline bool factor_row(double (*u)[kW], int32_t i, double *inv_diag, double min_pivot) {
    constexpr int kFrom = 4 * kBlock;
    constexpr int kWidth = kW - kFrom;
    double even[kWidth], odd[kWidth];
    for (int k = 0; k < kWidth; ++k) {
        even[k] = u[i][kFrom + k];
        odd[k] = 0.0;
    }
    int32_t j = 0;
    for (; j + 1 < i; j += 2) {
        const double uji = u[j][i], uki = u[j + 1][i];
        const double *rj = u[j] + kFrom, *rk = u[j + 1] + kFrom;
        for (int k = 0; k < kWidth; ++k) {
            even[k] -= uji * rj[k];
            odd[k] -= uki * rk[k];
        }
    }
    if (j < i) {
        const double uji = u[j][i];
        const double *rj = u[j] + kFrom;
        for (int k = 0; k < kWidth; ++k) even[k] -= uji * rj[k];
    }
    for (int k = 0; k < kWidth; ++k) even[k] += odd[k];
    const double d = even[i - kFrom];
    if (!(d > min_pivot)) return false;
    const double ujj = std::sqrt(d);
    const double inv = 1.0 / ujj;
    inv_diag[i] = inv;
    for (int k = 0; k < kWidth; ++k) u[i][kFrom + k] = even[k] * inv;
    u[i][i] = ujj;
    return true;
}

}  // namespace

KFORM_VECTOR_CLONES
bool cholesky_factor(double (*u)[kCholeskyWidth], double *inv_diag, int32_t n, double min_pivot) {
    if (n < 1 || n > kN) return false;
    for (int32_t i = 0; i < n; ++i) {
        bool ok = false;
        switch (i / 4) {
            case 0: ok = factor_row<0>(u, i, inv_diag, min_pivot); break;
            case 1: ok = factor_row<1>(u, i, inv_diag, min_pivot); break;
            case 2: ok = factor_row<2>(u, i, inv_diag, min_pivot); break;
            case 3: ok = factor_row<3>(u, i, inv_diag, min_pivot); break;
            default: ok = factor_row<4>(u, i, inv_diag, min_pivot); break;
        }
        if (!ok) return false;
    }
    return true;
}

KFORM_VECTOR_CLONES
void cholesky_back_solve(const double (*u)[kCholeskyWidth], const double *inv_diag, int32_t n,
                         double *x1, double *x2) {
    if (n < 1 || n > kN) return;
    double y1[kN], y2[kN];
    for (int32_t i = 0; i < n; ++i) {
        y1[i] = u[i][kCholeskyRhs];
        y2[i] = u[i][kCholeskyRhs + 1];
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        const double v1 = y1[i] * inv_diag[i], v2 = y2[i] * inv_diag[i];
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
    double y[kN];
    for (int32_t i = 0; i < n; ++i) y[i] = b[i];
    for (int32_t i = 0; i < n; ++i) {
        const double v = y[i] * inv_diag[i];
        y[i] = v;
        const double *ri = u[i];
        for (int32_t k = i + 1; k < n; ++k) y[k] -= ri[k] * v;
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        const double v = y[i] * inv_diag[i];
        x[i] = v;
        for (int32_t k = 0; k < i; ++k) y[k] -= u[k][i] * v;
    }
}

}  // namespace kform
