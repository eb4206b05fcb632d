// traw.h - prediction of positions from common points (municipal formula).
//
// The prediction picks the points of the working set (working_set.h) nearest
// to the position, fits a weighted four-parameter similarity to them and
// interpolates its residuals by least-squares collocation with a
// damped-cosine covariance. A position on a common point maps onto that
// point's position in the other system.
//
// Degenerate working sets are reported, never turned into NaN:
// - an empty working set (extra points only, none read) gives status 19;
// - a single usable point (also several points that collapse into one by the
//   near-duplicate removal) gives a pure translation by that point's shift;
// - any other configuration whose arithmetic does not give finite results
//   (for example two identical common points that the near-duplicate removal
//   could not merge because they are not neighbours in latitude order) gives
//   status 19 with the results untouched.
// A direction other than 0 or 1 gives status 19 as well.
//
// In a build whose data set carries a triangulation (the national build)
// predict() hands over to predict_by_triangulation() (national.h) and the
// working set is not used.
//
// Threads: a prediction takes the working set current when it starts and
// finishes on it, whatever is published meanwhile. Its scratch storage
// belongs to the calling thread, and so do the fits it keeps for the next
// points (a fit is taken again only for the same working set, direction,
// latitude and selected points, and gives the very results a new one would).
#pragma once

#include <cstdint>

#include "kinds.h"
#include "working_set.h"

namespace kform {

// Points a prediction uses at most.
constexpr int kMaxUsedPoints = 20;

// Predicts the position in the other system. direction 0: NGO1948 -> EUREF89
// geographic, 1: the reverse; B, L and the results in radians (L east of
// Greenwich). status 0, or 19 outside the area (results and reporting
// arguments untouched). The reporting arguments: flag set to 0 on success,
// two reserved doubles and an 8-byte reserved text (untouched), count of
// common points used, ids (at least 20 x 8 bytes) nearest first.
void predict(int32_t direction, double B, double L, double &result_b, double &result_l,
             int32_t &status, int32_t &flag, double &reserved1, double &reserved2,
             char *reserved3, int32_t &count, char *ids);
inline void predict(Direction d, double B, double L, double &result_b, double &result_l,
                    int32_t &status, int32_t &flag, double &reserved1, double &reserved2,
                    char *reserved3, int32_t &count, char *ids) {
    predict(d == Direction::Forward ? 0 : 1, B, L, result_b, result_l, status, flag, reserved1,
            reserved2, reserved3, count, ids);
}

// How many fits of a selection of common points the calling thread has made
// and how many times it has taken a kept one again, since it started.
struct FitReuse {
    uint64_t made = 0;
    uint64_t reused = 0;
};
FitReuse fit_reuse();

// Covariance of two positions d degrees apart.
double covariance(double d);

// Inverts in place the symmetric n x n matrix whose upper triangle is packed
// row by row in a[0 .. n(n+1)/2 - 1]. Rows whose diagonal is not above 1e-20
// are left out of the factorisation. n outside 1..100 is ignored.
void invert_packed(double *a, int32_t n);

}  // namespace kform
