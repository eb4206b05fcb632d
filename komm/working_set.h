// working_set.h - the working set of common points the prediction draws on.
//
// The working set is the build's data set, the data set followed by the
// extra points, or the extra points alone, as the mode says; its rows are in
// ascending NGO1948 latitude and freed of near-duplicates. A change of mode
// (the extra-points exports set it) makes the next prediction build a new
// one; a built working set is immutable and published whole.
//
// Threads: the mode and the current working set are shared under a lock.
// Each thread keeps a view of the working set it used last, tagged with a
// generation that no other working set is ever published under, and looks
// at the shared state again only when a change has been published since.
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

// Rows a working set holds at most.
constexpr int kWorkingSetCapacity = 2600;

// A built working set: rows in ascending NGO1948 latitude, freed of
// near-duplicates.
struct WorkingSet {
    int32_t n = 0;
    std::vector<CommonPoint> rows;
    // The same rows side by side for the search: the NGO1948 latitudes
    // (rows[i].b), and each row's position in the system a prediction starts
    // from, lat[d][i] and lon[d][i] for direction d (0: NGO1948, rows[i].b
    // and .l; 1: EUREF89, rows[i].b + .db and .l + .dl), in degrees.
    std::vector<double> b;
    std::vector<double> lat[2], lon[2];
    // An index of the latitudes: kLatitudeStretches stretches of equal
    // width from the lowest latitude to the highest (latitude_stretch());
    // stretch_first[k] is the first row in stretch k or above, and
    // stretch_first[kLatitudeStretches] = n.
    double stretch_origin = 0.0, stretch_scale = 0.0;
    std::vector<int32_t> stretch_first;
};

constexpr int32_t kLatitudeStretches = 256;

// The stretch of the latitude index that latitude v falls in, below the
// lowest and above the highest the first and the last. Ascending with v, so
// that a row below stretch k lies below every latitude of stretch k, and a
// row above it above them.
inline int32_t latitude_stretch(const WorkingSet &ws, double v) {
    const double f = (v - ws.stretch_origin) * ws.stretch_scale;
    if (!(f >= 0.0)) return 0;  // also NaN
    return f < kLatitudeStretches ? static_cast<int32_t>(f) : kLatitudeStretches - 1;
}

// Sets the mode; any mode other than 10 makes the next prediction build a
// new working set.
void set_working_set_mode(int16_t mode);
int16_t working_set_mode();

// A thread's view: the working set it uses and the generation it was
// published under.
struct WorkingSetView {
    uint64_t generation = 0;
    std::shared_ptr<const WorkingSet> set;
};

// The calling thread's view for a prediction starting now: unchanged while
// nothing has been published, else the current working set, built first when
// the mode asks for it. The reference stays valid, and the view unchanged,
// until the thread calls again.
const WorkingSetView &acquire_working_set();

// The working set a prediction starting now would use (built first when the
// mode asks for it).
std::shared_ptr<const WorkingSet> current_working_set();

// Builds the working set from the given rows the way extra points are taken
// in: rows with a non-finite value are skipped, at most kWorkingSetCapacity
// rows are kept, they are sorted by latitude and near-duplicates removed. The
// working set is then current (mode 10).
void load_working_set(const CommonPoint *rows, int32_t count);

// Number of rows in the working set, and how many times it has been built
// since the library was loaded.
int32_t working_set_count();
uint64_t working_set_builds();

}  // namespace kform
