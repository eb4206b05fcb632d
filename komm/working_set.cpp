// working_set.cpp - the working set of common points the prediction draws
// on: built from the build's data set and/or the extra points as the mode
// asks, ordered by NGO1948 latitude, freed of near-duplicates and published
// whole. The mode and the working set last built are shared by every thread
// under one lock; a generation number, bumped by every change, lets a thread
// keep its own reference and look at the shared state only when something
// has changed.
#include "working_set.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "dataset.h"

namespace kform {

namespace {

constexpr double kDuplicateTolerance = 1.8e-7;  // degrees

// What every thread shares: the mode and the working set last built. A
// change of either bumps the generation, which tells each thread to fetch
// the working set again (and the first thread to come to build it).
struct Published {
    std::mutex lock;
    int16_t mode = kRebuildFromDataSet;
    std::shared_ptr<const WorkingSet> set = std::make_shared<const WorkingSet>();
    uint64_t builds = 0;
    std::atomic<uint64_t> generation{1};
};
Published g_published;

// The working set this thread used last.
thread_local WorkingSetView t_view;

bool finite_row(const CommonPoint &p) {
    return std::isfinite(p.b) && std::isfinite(p.l) && std::isfinite(p.db) && std::isfinite(p.dl);
}

// Appends rows to the working set, skipping rows that cannot be used and
// stopping at the capacity.
void append_rows(WorkingSet &s, const CommonPoint *rows, int32_t count) {
    if (rows == nullptr) return;
    for (int32_t i = 0; i < count && s.n < kWorkingSetCapacity; ++i)
        if (finite_row(rows[i])) s.rows[s.n++] = rows[i];
}

void append_data_set(WorkingSet &s) {
    const DataSet &ds = dataset();
    const int32_t count = std::max(0, std::min(ds.n, kWorkingSetCapacity));
    for (int32_t i = 0; i < count && s.n < kWorkingSetCapacity; ++i) {
        CommonPoint p;
        std::memcpy(p.nr, ds.nr[i], 8);
        p.b = ds.b[i];
        p.l = ds.l[i];
        p.db = ds.db[i];
        p.dl = ds.dl[i];
        if (finite_row(p)) s.rows[s.n++] = p;
    }
}

void append_extra_points(WorkingSet &s) {
    const std::shared_ptr<const ExtraPointStore> store = extra_point_snapshot();
    append_rows(s, store->points, std::max(0, std::min(store->count, kExtraPointCapacity)));
}

// Exchange sort by ascending latitude: for i, for j >= i, swap rows i and j
// when B[j] < B[i]; rows with equal latitude are not swapped. The sort runs
// on an index array and the rows are moved once at the end.
void sort_by_latitude(WorkingSet &s) {
    const int32_t n = s.n;
    std::vector<double> key(static_cast<std::size_t>(n));
    std::vector<int32_t> index(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        key[i] = s.rows[i].b;
        index[i] = i;
    }
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (key[j] < key[i]) {
                std::swap(key[i], key[j]);
                std::swap(index[i], index[j]);
            }
        }
    }
    std::vector<CommonPoint> sorted(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) sorted[i] = s.rows[index[i]];
    std::copy(sorted.begin(), sorted.end(), s.rows.begin());
}

// A run of rows within the tolerance of its first row, in latitude (the
// difference to the next row) and in longitude, collapses to that first row.
void remove_near_duplicates(WorkingSet &s) {
    if (s.n <= 1) return;
    int32_t kept = 0;
    for (int32_t r = 1; r < s.n; ++r) {
        const CommonPoint &a = s.rows[kept];
        const CommonPoint &b = s.rows[r];
        if (b.b - a.b < kDuplicateTolerance && std::fabs(b.l - a.l) < kDuplicateTolerance)
            continue;
        s.rows[++kept] = b;
    }
    s.n = kept + 1;
}

std::shared_ptr<const WorkingSet> finish_build(std::shared_ptr<WorkingSet> s, bool sort) {
    if (sort) sort_by_latitude(*s);
    remove_near_duplicates(*s);
    const std::size_t n = static_cast<std::size_t>(s->n);
    s->rows.resize(n);
    s->rows.shrink_to_fit();
    s->b.resize(n);
    for (int d = 0; d < 2; ++d) {
        s->lat[d].resize(n);
        s->lon[d].resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const CommonPoint &p = s->rows[i];
        s->b[i] = p.b;
        s->lat[0][i] = p.b;
        s->lon[0][i] = p.l;
        s->lat[1][i] = p.b + p.db;
        s->lon[1][i] = p.l + p.dl;
    }
    s->stretch_first.assign(kLatitudeStretches + 1, s->n);
    if (n > 0) {
        const double lowest = s->b.front(), highest = s->b.back();
        s->stretch_origin = lowest;
        s->stretch_scale = highest > lowest ? kLatitudeStretches / (highest - lowest) : 0.0;
        // Rows ascend in latitude, so their stretches ascend too.
        int32_t i = 0;
        for (int32_t k = 0; k < kLatitudeStretches; ++k) {
            while (i < s->n && latitude_stretch(*s, s->b[i]) < k) ++i;
            s->stretch_first[k] = i;
        }
    }
    return s;
}

std::shared_ptr<WorkingSet> empty_working_set() {
    auto s = std::make_shared<WorkingSet>();
    s->rows.resize(kWorkingSetCapacity);
    return s;
}

std::shared_ptr<const WorkingSet> build(int16_t mode) {
    std::shared_ptr<WorkingSet> s = empty_working_set();
    switch (mode) {
        case kRebuildWithExtra:
            append_data_set(*s);
            append_extra_points(*s);
            return finish_build(s, true);
        case kRebuildFromExtraOnly:
            append_extra_points(*s);
            return finish_build(s, true);
        default:
            // Mode 0, and any mode nobody defined: the data set as stored,
            // already in ascending latitude.
            append_data_set(*s);
            return finish_build(s, false);
    }
}

// Publishes a newly built working set as the current one.
void publish(std::shared_ptr<const WorkingSet> set) {
    Published &p = g_published;
    p.set = std::move(set);
    p.mode = kWorkingSetCurrent;
    ++p.builds;
    p.generation.fetch_add(1, std::memory_order_release);
}

}  // namespace

// The working set for a prediction starting now on this thread: the one the
// thread holds while nothing has changed, else the current one, built first
// when the mode asks for it. The view's generation names that working set:
// no other working set is ever published under it.
const WorkingSetView &acquire_working_set() {
    Published &p = g_published;
    WorkingSetView &view = t_view;
    if (view.generation != p.generation.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(p.lock);
        if (p.mode != kWorkingSetCurrent) publish(build(p.mode));
        view.set = p.set;
        view.generation = p.generation.load(std::memory_order_relaxed);
    }
    return view;
}

void set_working_set_mode(int16_t mode) {
    Published &p = g_published;
    std::lock_guard<std::mutex> hold(p.lock);
    p.mode = mode;
    p.generation.fetch_add(1, std::memory_order_release);
}

int16_t working_set_mode() {
    std::lock_guard<std::mutex> hold(g_published.lock);
    return g_published.mode;
}

int32_t working_set_count() {
    std::lock_guard<std::mutex> hold(g_published.lock);
    return g_published.set->n;
}

uint64_t working_set_builds() {
    std::lock_guard<std::mutex> hold(g_published.lock);
    return g_published.builds;
}

std::shared_ptr<const WorkingSet> current_working_set() { return acquire_working_set().set; }

void load_working_set(const CommonPoint *rows, int32_t count) {
    std::shared_ptr<WorkingSet> s = empty_working_set();
    append_rows(*s, rows, count);
    std::shared_ptr<const WorkingSet> built = finish_build(s, true);
    std::lock_guard<std::mutex> hold(g_published.lock);
    publish(std::move(built));
}

}  // namespace kform
