// small_cholesky.h - the factorisation K = V'DV (V unit upper triangular, D
// diagonal) of a symmetric positive definite matrix of order up to 20 (the
// prediction's covariance matrices) and the solutions of K x = b with it.
// V is kept row by row in a 20 x 24 array whose last four columns carry
// right-hand sides: the factorisation solves V'z = b and D y = z for them on
// the way, as if they were more columns of K. The loops run over whole rows, in blocks of four
// columns, so every element outside the upper triangle must hold a finite
// number (zeros will do); they never influence the results.
#pragma once

#include <cstdint>

namespace kform {

constexpr int kCholeskyOrder = 20;
constexpr int kCholeskyRhs = kCholeskyOrder;  // first column of the right-hand sides
constexpr int kCholeskyWidth = kCholeskyOrder + 4;

// Factorises in place: u holds the upper triangle of K and, in columns
// kCholeskyRhs.., up to four right-hand sides b (finite numbers elsewhere);
// then V (its unit diagonal written as ones), and in place of each b the
// vector y with V x = y for the solution x of K x = b. inv_diag receives the
// reciprocals of D. Returns false, with u partly factorised, when a pivot
// (an element of D) is not above min_pivot, or when n is outside
// 1..kCholeskyOrder.
bool cholesky_factor(double (*u)[kCholeskyWidth], double *inv_diag, int32_t n, double min_pivot);

// x1 and x2 from V x = y for the first two right-hand sides y that
// cholesky_factor() left in columns kCholeskyRhs and kCholeskyRhs + 1: the
// solutions of K x = b.
void cholesky_back_solve(const double (*u)[kCholeskyWidth], int32_t n, double *x1, double *x2);

// x = K^-1 b for one more right-hand side, by the solves V'z = b and
// V x = D^-1 z, from the factor cholesky_factor() made.
void cholesky_solve(const double (*u)[kCholeskyWidth], const double *inv_diag, int32_t n,
                    const double *b, double *x);

}  // namespace kform
