// The prediction against the literal one it replaced, in the build this
// program is linked with: thousands of random positions over the area in
// both directions, with the data set alone and with extra points among its
// own, give the same status, count and identifiers and positions within
// 1e-8 m; so do working sets built to trip the faster route (points at equal
// distances, points nearly on top of each other), and positions along rows
// of a grid, where a thread takes the fits it keeps again, also while the
// working set changes under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dataset.h"
#include "finomr.h"
#include "literal_prediction.h"
#include "traw.h"

namespace {

constexpr double kRho = 57.2957795131;
constexpr double kEarth = 6.4e6;       // metres per radian, generously
constexpr double kTolerance = 1e-8;    // metres

struct Fast {
    int32_t status = -1, flag = -1, count = -1;
    double b = 0, l = 0;
    char ids[20][8] = {};
};

Fast fast(int direction, double b, double l) {
    Fast f;
    double r1 = 0, r2 = 0;
    char r3[8] = {};
    kform::predict(direction, b, l, f.b, f.l, f.status, f.flag, r1, r2, r3, f.count, &f.ids[0][0]);
    return f;
}

// Compares the two routes at every position; returns the largest difference
// in metres.
double compare(const std::vector<std::pair<double, double>> &positions, int direction,
               const char *what) {
    const std::shared_ptr<const kform::WorkingSet> ws = kform::current_working_set();
    double worst = 0.0;
    int failures = 0;
    for (const auto &pos : positions) {
        const literal::Result want = literal::predict(*ws, direction, pos.first, pos.second);
        const Fast got = fast(direction, pos.first, pos.second);
        const double db = std::fabs(got.b - want.b) * kEarth;
        const double dl = std::fabs(got.l - want.l) * kEarth * std::cos(pos.first);
        const bool same = got.status == want.status &&
                          (want.status != 0 ||
                           (got.count == want.count && db <= kTolerance && dl <= kTolerance &&
                            std::memcmp(got.ids, want.ids, 8 * static_cast<size_t>(want.count)) == 0));
        if (want.status == 0) worst = std::max({worst, db, dl});
        if (!same && ++failures <= 5)
            ADD_FAILURE() << what << ", direction " << direction << " at " << pos.first * kRho
                          << ", " << pos.second * kRho << ": status " << got.status << " / "
                          << want.status << ", count " << got.count << " / " << want.count
                          << ", differences " << db << " m, " << dl << " m"
                          << ", identifiers " << std::string(&got.ids[0][0], 160) << " / "
                          << std::string(&want.ids[0][0], 160);
    }
    return worst;
}

// Random positions inside the area, NGO1948 for direction 0 and EUREF89
// (moved by the pre-shift) for direction 1, plus some just outside.
std::vector<std::pair<double, double>> positions(int direction, int count, unsigned seed) {
    const kform::DataSet &ds = kform::dataset();
    std::mt19937 rng(seed);
    const double margin = 0.01;
    std::uniform_real_distribution<double> ub(ds.box_lat_min - margin, ds.box_lat_max + margin);
    std::uniform_real_distribution<double> ul(ds.box_lon_min - margin, ds.box_lon_max + margin);
    std::vector<std::pair<double, double>> out;
    while (static_cast<int>(out.size()) < count) {
        double b = ub(rng) / kRho, l = ul(rng) / kRho;
        if (direction == 1) {
            double cb, cl;
            ds.preshift.at(b, l, cb, cl);
            b += cb;
            l += cl;
        }
        out.emplace_back(b, l);
    }
    return out;
}

kform::CommonPoint row(const char *id, double b, double l, double db, double dl) {
    kform::CommonPoint p;
    std::memset(p.nr, ' ', 8);
    std::memcpy(p.nr, id, std::min<size_t>(8, std::strlen(id)));
    p.b = b, p.l = l, p.db = db, p.dl = dl;
    return p;
}

std::vector<kform::CommonPoint> data_set_rows() {
    const kform::DataSet &ds = kform::dataset();
    std::vector<kform::CommonPoint> rows;
    for (int i = 0; i < ds.n; ++i) {
        rows.push_back(row("", ds.b[i], ds.l[i], ds.db[i], ds.dl[i]));
        std::memcpy(rows.back().nr, ds.nr[i], 8);  // eight bytes, no terminating zero
    }
    return rows;
}

// Rows of a grid over the middle of the area, 100 m apart, each row at one
// latitude of the system of the direction (for EUREF89 the grid is moved
// whole by the pre-shift at its centre).
std::vector<std::pair<double, double>> grid_rows(int direction) {
    const kform::DataSet &ds = kform::dataset();
    double b0 = (ds.box_lat_min + ds.box_lat_max) / 2 / kRho;
    double l0 = (ds.box_lon_min + ds.box_lon_max) / 2 / kRho;
    if (direction == 1) {
        double cb, cl;
        ds.preshift.at(b0, l0, cb, cl);
        b0 += cb;
        l0 += cl;
    }
    const double step = 100.0 / 111200.0 / kRho;
    std::vector<std::pair<double, double>> out;
    for (int r = -10; r < 10; ++r)
        for (int c = -40; c < 40; ++c) out.emplace_back(b0 + r * step, l0 + 2 * c * step);
    return out;
}

class PredictionOracle : public ::testing::Test {
protected:
    void TearDown() override { kform::set_working_set_mode(kform::kRebuildFromDataSet); }
};

TEST_F(PredictionOracle, DataSetAloneOverTheArea) {
    kform::set_working_set_mode(kform::kRebuildFromDataSet);
    for (int direction : {0, 1}) {
        const double worst = compare(positions(direction, 4000, 7 + direction), direction, "data set");
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", worst);
        RecordProperty("worst_m_direction_" + std::to_string(direction), text);
    }
}

TEST_F(PredictionOracle, ExtraPointsAmongTheDataSet) {
    // Extra points scattered over the area with shifts a few centimetres off
    // the data set's, as surveyed points usually are.
    const kform::DataSet &ds = kform::dataset();
    std::vector<kform::CommonPoint> rows = data_set_rows();
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> ub(ds.box_lat_min, ds.box_lat_max);
    std::uniform_real_distribution<double> ul(ds.box_lon_min, ds.box_lon_max);
    std::normal_distribution<double> jitter(0.0, 3e-7);
    const double db0 = ds.db[0], dl0 = ds.dl[0];
    for (int i = 0; i < 300; ++i) {
        const std::string id = "X" + std::to_string(i);
        rows.push_back(row(id.c_str(), ub(rng), ul(rng), db0 + jitter(rng), dl0 + jitter(rng)));
    }
    kform::load_working_set(rows.data(), static_cast<int32_t>(rows.size()));
    for (int direction : {0, 1}) compare(positions(direction, 3000, 17 + direction), direction, "extra points");
}

TEST_F(PredictionOracle, EqualDistancesAndNearlyCoincidentPoints) {
    const kform::DataSet &ds = kform::dataset();
    const double b0 = (ds.box_lat_min + ds.box_lat_max) / 2 / kRho;
    const double l0 = (ds.box_lon_min + ds.box_lon_max) / 2 / kRho;
    const double xp = b0 * kRho, ldeg = l0 * kRho;
    const double db = ds.db[0], dl = ds.dl[0];
    // Pairs mirrored about the computation point: exactly equal distances.
    std::vector<kform::CommonPoint> mirrored;
    const double step = 1.0 / 128;
    for (int k = 1; k <= 12; ++k) {
        const std::string e = "E" + std::to_string(k), w = "W" + std::to_string(k);
        mirrored.push_back(row(e.c_str(), xp, ldeg + k * step, db + k * 1e-7, dl));
        mirrored.push_back(row(w.c_str(), xp, ldeg - k * step, db, dl - k * 1e-7));
    }
    kform::load_working_set(mirrored.data(), static_cast<int32_t>(mirrored.size()));
    compare({{b0, l0}}, 0, "mirrored pairs");
    compare(positions(0, 300, 5), 0, "mirrored pairs");

    // Points two centimetres apart: a nearly singular covariance matrix.
    std::vector<kform::CommonPoint> close = data_set_rows();
    for (int i = 0; i < 40; ++i) {
        const std::string id = "C" + std::to_string(i);
        close.push_back(row(id.c_str(), xp + 1e-5 * (i % 7), ldeg + 2e-7 * i, db + 1e-8 * i, dl));
    }
    kform::load_working_set(close.data(), static_cast<int32_t>(close.size()));
    for (int direction : {0, 1}) compare(positions(direction, 500, 23 + direction), direction, "close points");
    compare({{b0, l0}}, 0, "close points");
}

TEST_F(PredictionOracle, LatitudesCrowdedIntoOneStretch) {
    // The data set plus 600 points within a millionth of a degree of one
    // latitude across the area, and a few far to the north and south: the
    // windows of the search must come out the same whether a latitude falls
    // into a crowded part of the working set or an empty one.
    const kform::DataSet &ds = kform::dataset();
    std::vector<kform::CommonPoint> rows = data_set_rows();
    const double mid = (ds.box_lat_min + ds.box_lat_max) / 2;
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> along(ds.box_lon_min, ds.box_lon_max);
    for (int i = 0; i < 600; ++i) {
        const std::string id = "S" + std::to_string(i);
        rows.push_back(row(id.c_str(), mid + 1e-6 * (i % 5) / 5, along(rng), ds.db[i % ds.n],
                           ds.dl[i % ds.n] + 1e-8 * (i % 11)));
    }
    for (int i = 0; i < 4; ++i) {
        const std::string id = "F" + std::to_string(i);
        rows.push_back(row(id.c_str(), (i % 2 ? 70.0 : 50.0) + i, along(rng), ds.db[0], ds.dl[0]));
    }
    kform::load_working_set(rows.data(), static_cast<int32_t>(rows.size()));
    for (int direction : {0, 1}) compare(positions(direction, 1500, 41 + direction), direction, "crowded latitudes");
}

TEST_F(PredictionOracle, GridRowsTakeKeptFitsAgain) {
    kform::set_working_set_mode(kform::kRebuildFromDataSet);
    for (int direction : {0, 1}) {
        const kform::FitReuse before = kform::fit_reuse();
        compare(grid_rows(direction), direction, "grid rows");
        const kform::FitReuse after = kform::fit_reuse();
        // Most positions of a row select the points of their neighbour.
        EXPECT_GT(after.reused - before.reused, after.made - before.made) << direction;
    }
}

TEST_F(PredictionOracle, KeptFitsNeverOutliveTheirWorkingSet) {
    // Two working sets with the same points, the second's shifts all 1e-6
    // degrees (about 0.1 m) larger: the same selection at the same
    // latitude, so only the working set tells a kept fit from a stale one.
    std::vector<kform::CommonPoint> first = data_set_rows();
    std::vector<kform::CommonPoint> second = first;
    for (kform::CommonPoint &p : second) p.db += 1e-6;
    for (int direction : {0, 1}) {
        const std::vector<std::pair<double, double>> grid = grid_rows(direction);
        for (std::size_t k = 0; k < grid.size(); k += 97) {
            for (const std::vector<kform::CommonPoint> *rows : {&first, &second, &first}) {
                kform::load_working_set(rows->data(), static_cast<int32_t>(rows->size()));
                const kform::FitReuse before = kform::fit_reuse();
                compare({grid[k], grid[k]}, direction, "working set changed");
                const kform::FitReuse after = kform::fit_reuse();
                EXPECT_EQ(after.made - before.made, 1u);
                EXPECT_EQ(after.reused - before.reused, 1u);
            }
            // The mode switched back to the data set alone, as the extra
            // points are switched off.
            kform::set_working_set_mode(kform::kRebuildFromDataSet);
            compare({grid[k]}, direction, "data set again");
        }
    }
}

}  // namespace
