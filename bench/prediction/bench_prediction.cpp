// Speed of the common-point prediction inside the build's area, in both
// directions, beside the literal prediction the faster one replaced, on
// three kinds of input:
// - random positions (a fixed set of 4096): every position has its own
//   latitude, so no fit is ever taken again (the cold path);
// - a grid of geographic positions 100 m apart, row by row: the positions
//   of a row share their latitude, and neighbours mostly select the same
//   points (the warm path);
// - points 10 m apart along straight lines in random directions: neighbours
//   select the same points but never share a latitude.
// (A single repeated position would make the search and the sorts
// predictable and flatter them.) The counter "reused" is the share of calls
// that took a kept fit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "dataset.h"
#include "finomr.h"
#include "literal_prediction.h"
#include "constants.h"
#include "traw.h"

namespace {

constexpr double kRho = 57.2957795131;
constexpr double kMetresPerDegree = 111200.0;
constexpr std::size_t kPositions = 4096;

enum Layout { kRandom = 0, kGridRows = 1, kLines = 2 };

bool inside(double b, double l) { return kform::area_test(b / kRho, l / kRho) >= 0; }

// kPositions positions (degrees) inside the area, NGO1948.
std::vector<std::pair<double, double>> layout_positions(Layout layout) {
    const kform::DataSet &ds = kform::dataset();
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> ub(ds.box_lat_min, ds.box_lat_max);
    std::uniform_real_distribution<double> ul(ds.box_lon_min, ds.box_lon_max);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * kform::kPi);
    std::vector<std::pair<double, double>> out;
    while (out.size() < kPositions) {
        const double b0 = ub(rng), l0 = ul(rng);
        const double cs = std::cos(b0 / kRho);
        if (layout == kRandom) {
            if (inside(b0, l0)) out.emplace_back(b0, l0);
        } else if (layout == kGridRows) {
            // A patch of 64 x 64 positions 100 m apart.
            const double step = 100.0 / kMetresPerDegree;
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 64; ++c) {
                    const double b = b0 + r * step, l = l0 + c * step / cs;
                    if (inside(b, l) && out.size() < kPositions) out.emplace_back(b, l);
                }
        } else {
            // A line of 256 points 10 m apart.
            const double a = angle(rng), step = 10.0 / kMetresPerDegree;
            for (int k = 0; k < 256; ++k) {
                const double b = b0 + k * step * std::cos(a), l = l0 + k * step * std::sin(a) / cs;
                if (inside(b, l) && out.size() < kPositions) out.emplace_back(b, l);
            }
        }
    }
    return out;
}

// The positions in radians: NGO1948 for direction 0, moved to EUREF89 for
// direction 1 by the build's pre-shift at the centre of the area (one shift
// for all, so that rows keep their latitude and lines stay straight).
const std::vector<std::pair<double, double>> &positions(Layout layout, int direction) {
    static std::vector<std::pair<double, double>> sets[3][2];
    std::vector<std::pair<double, double>> &out = sets[layout][direction];
    if (!out.empty()) return out;
    const kform::DataSet &ds = kform::dataset();
    const kform::PreShift &ps = ds.preshift;
    const double bc = (ds.box_lat_min + ds.box_lat_max) / 2 / kRho;
    const double lc = (ds.box_lon_min + ds.box_lon_max) / 2 / kRho;
    const double cb = direction == 1 ? ps.a0 + ps.a1 * (bc - ps.B0) + ps.a2 * (lc - ps.L0) : 0.0;
    const double cl = direction == 1 ? ps.b0 + ps.b1 * (bc - ps.B0) + ps.b2 * (lc - ps.L0) : 0.0;
    for (const auto &p : layout_positions(layout)) out.emplace_back(p.first / kRho + cb, p.second / kRho + cl);
    return out;
}

void BM_Predict(benchmark::State &state) {
    const Layout layout = static_cast<Layout>(state.range(0));
    const int direction = static_cast<int>(state.range(1));
    kform::set_working_set_mode(kform::kRebuildFromDataSet);
    const auto &pos = positions(layout, direction);
    int32_t flag = 0, count = 0, status = 0;
    double r1 = 0, r2 = 0, rb = 0, rl = 0;
    char r3[8] = {}, ids[20 * 8];
    const kform::FitReuse before = kform::fit_reuse();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto &p = pos[i++ % kPositions];
        kform::predict(direction, p.first, p.second, rb, rl, status, flag, r1, r2, r3, count, ids);
        benchmark::DoNotOptimize(rb);
        benchmark::DoNotOptimize(rl);
    }
    const kform::FitReuse after = kform::fit_reuse();
    const double made = static_cast<double>(after.made - before.made);
    const double reused = static_cast<double>(after.reused - before.reused);
    state.counters["reused"] = made + reused > 0 ? reused / (made + reused) : 0.0;
}

void BM_PredictLiteral(benchmark::State &state) {
    const Layout layout = static_cast<Layout>(state.range(0));
    const int direction = static_cast<int>(state.range(1));
    kform::set_working_set_mode(kform::kRebuildFromDataSet);
    const auto ws = kform::current_working_set();
    const auto &pos = positions(layout, direction);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto &p = pos[i++ % kPositions];
        literal::Result r = literal::predict(*ws, direction, p.first, p.second);
        benchmark::DoNotOptimize(r);
    }
}

// Arguments: layout (0 random, 1 grid rows, 2 lines), direction.
void Layouts(benchmark::internal::Benchmark *b) {
    b->ArgNames({"layout", "direction"});
    for (int layout : {kRandom, kGridRows, kLines})
        for (int direction : {0, 1}) b->Args({layout, direction});
}
BENCHMARK(BM_Predict)->Apply(Layouts);
BENCHMARK(BM_PredictLiteral)->Apply(Layouts);

}  // namespace
