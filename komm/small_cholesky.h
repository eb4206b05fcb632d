// small_cholesky.h - the Cholesky factorisation K = U'U of a symmetric
// positive definite matrix of order up to 20 (the prediction's covariance
// matrices) and the solutions of K x = b with it. U is kept row by row in a
// 20 x 20 array. The loops run over whole rows, in blocks of four columns,
// so every element outside the upper triangle must hold a finite number
// (zeros will do); they never influence the results.
#pragma once

#include <cstdint>

namespace kform {

constexpr int kCholeskyOrder = 20;

// Factorises in place: u holds the upper triangle of K (finite numbers
// elsewhere) and then U; inv_diag receives the reciprocals of U's diagonal.
// Returns false, with u partly factorised, when a pivot is not above
// min_pivot, or when n is outside 1..kCholeskyOrder.
bool cholesky_factor(double (*u)[kCholeskyOrder], double *inv_diag, int32_t n, double min_pivot);

// x1 = K^-1 b1 and, for count 2, x2 = K^-1 b2 (b2 and x2 are not touched
// for count 1), by the two triangular solves U'y = b, U x = y, from the
// factor cholesky_factor() made.
void cholesky_solve(const double (*u)[kCholeskyOrder], const double *inv_diag, int32_t n,
                    int count, const double *b1, const double *b2, double *x1, double *x2);

}  // namespace kform
