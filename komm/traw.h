// traw.h - prediction of positions from common points (municipal formula).
//
// The prediction keeps a working set of common points (the build's data set,
// optionally joined to or replaced by the extra points), picks the points
// nearest to the position, fits a weighted four-parameter similarity to them
// and interpolates its residuals by least-squares collocation with a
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
// Threads: the working set is immutable once built and published whole; a
// prediction takes the working set current when it starts and finishes on
// it, whatever is published meanwhile. Its scratch storage belongs to the
// calling thread, and so do the fits it keeps for the next points (a fit is
// taken again only for the same working set, direction, latitude and
// selected points, and gives the very results a new one would).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ekstra.h"

namespace kform {

// Working-set modes of the prediction.
enum WorkingSetMode : int16_t {
    kRebuildFromDataSet = 0,     // rebuild from the build's data set
    kRebuildWithExtra = 1,       // data set followed by the extra points
    kRebuildFromExtraOnly = 2,   // extra points alone
    kWorkingSetCurrent = 10      // the working set is built; use it
};

// Capacities of the prediction.
constexpr int kWorkingSetCapacity = 2600;
constexpr int kMaxUsedPoints = 20;

// A built working set: rows in ascending NGO1948 latitude, freed of
// near-duplicates.
struct WorkingSet {
    int32_t n = 0;
    std::vector<CommonPoint> rows;
};

// Sets the mode; any mode other than 10 makes the next prediction build a
// new working set.
void set_working_set_mode(int16_t mode);
int16_t working_set_mode();

// The working set a prediction starting now would use (built first when the
// mode asks for it).
std::shared_ptr<const WorkingSet> current_working_set();

// Predicts the position in the other system. direction 0: NGO1948 -> EUREF89
// geographic, 1: the reverse; B, L and the results in radians (L east of
// Greenwich). status 0, or 19 outside the area (results and reporting
// arguments untouched). The reporting arguments: flag set to 0 on success,
// two reserved doubles and an 8-byte reserved text (untouched), count of
// common points used, ids (at least 20 x 8 bytes) nearest first.
void predict(int32_t direction, double B, double L, double &result_b, double &result_l,
             int32_t &status, int32_t &flag, double &reserved1, double &reserved2,
             char *reserved3, int32_t &count, char *ids);

// Builds the working set from the given rows the way extra points are taken
// in: rows with a non-finite value are skipped, at most kWorkingSetCapacity
// rows are kept, they are sorted by latitude and near-duplicates removed. The
// working set is then current (mode 10).
void load_working_set(const CommonPoint *rows, int32_t count);

// Number of rows in the working set, and how many times it has been built
// since the library was loaded.
int32_t working_set_count();
uint64_t working_set_builds();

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
