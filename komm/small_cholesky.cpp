// small_cholesky.cpp - the factorisation left-looking: each row of U from
// the finished rows above it, the sums over those rows kept in registers,
// each element taking its terms in the order of the rows. A row's columns
// left of the block of four that holds its diagonal are never needed, so the
// row starts at that block; one instance per block keeps the lengths fixed.
#include "small_cholesky.h"

#include <cmath>

#include "damped_cosine.h"  // KFORM_VECTOR_CLONES

namespace kform {

namespace {

constexpr int kN = kCholeskyOrder;
static_assert(kN % 4 == 0 && kN / 4 == 5, "cholesky_factor() has one case per block of four");

template <int kBlock>
inline bool factor_row(double (*u)[kN], int32_t i, double *inv_diag, double min_pivot) {
    constexpr int kFrom = 4 * kBlock;
    constexpr int kWidth = kN - kFrom;
    double acc[kWidth];
    for (int k = 0; k < kWidth; ++k) acc[k] = u[i][kFrom + k];
    for (int32_t j = 0; j < i; ++j) {
        const double uji = u[j][i];
        const double *rj = u[j] + kFrom;
        for (int k = 0; k < kWidth; ++k) acc[k] -= uji * rj[k];
    }
    const double d = acc[i - kFrom];
    if (!(d > min_pivot)) return false;
    const double ujj = std::sqrt(d);
    const double inv = 1.0 / ujj;
    inv_diag[i] = inv;
    for (int k = 0; k < kWidth; ++k) u[i][kFrom + k] = acc[k] * inv;
    u[i][i] = ujj;
    return true;
}

}  // namespace

KFORM_VECTOR_CLONES
bool cholesky_factor(double (*u)[kCholeskyOrder], double *inv_diag, int32_t n, double min_pivot) {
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
void cholesky_solve(const double (*u)[kCholeskyOrder], const double *inv_diag, int32_t n,
                    int count, const double *b1, const double *b2, double *x1, double *x2) {
    if (n < 1 || n > kN) return;
    double y1[kN], y2[kN];
    for (int32_t i = 0; i < n; ++i) {
        y1[i] = b1[i];
        y2[i] = count == 2 ? b2[i] : 0.0;
    }
    for (int32_t i = 0; i < n; ++i) {
        const double v1 = y1[i] * inv_diag[i], v2 = y2[i] * inv_diag[i];
        y1[i] = v1;
        y2[i] = v2;
        const double *ri = u[i];
        for (int32_t k = i + 1; k < n; ++k) {
            y1[k] -= ri[k] * v1;
            y2[k] -= ri[k] * v2;
        }
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        const double v1 = y1[i] * inv_diag[i], v2 = y2[i] * inv_diag[i];
        x1[i] = v1;
        if (count == 2) x2[i] = v2;
        for (int32_t k = 0; k < i; ++k) {
            y1[k] -= u[k][i] * v1;
            y2[k] -= u[k][i] * v2;
        }
    }
}

}  // namespace kform
