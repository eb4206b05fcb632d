// Speed of the common-point prediction on a fixed set of random positions
// inside the build's area (a single repeated position makes the search and
// the sorts predictable and flatters them), in both directions, beside the
// literal prediction the faster one replaced.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dataset.h"
#include "finomr.h"
#include "literal_prediction.h"
#include "traw.h"

namespace {

constexpr double kRho = 57.2957795131;

// 4096 positions inside the area: NGO1948 (direction 0) or EUREF89 moved by
// the pre-shift (direction 1), radians.
const std::vector<std::pair<double, double>> &positions(int direction) {
    static std::vector<std::pair<double, double>> sets[2];
    std::vector<std::pair<double, double>> &out = sets[direction];
    if (!out.empty()) return out;
    const kform::DataSet &ds = kform::dataset();
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> ub(ds.box_lat_min, ds.box_lat_max);
    std::uniform_real_distribution<double> ul(ds.box_lon_min, ds.box_lon_max);
    while (out.size() < 4096) {
        double b = ub(rng) / kRho, l = ul(rng) / kRho;
        if (kform::area_test(b, l) < 0) continue;
        if (direction == 1) {
            const kform::PreShift &ps = ds.preshift;
            const double cb = ps.a0 + ps.a1 * (b - ps.B0) + ps.a2 * (l - ps.L0);
            const double cl = ps.b0 + ps.b1 * (b - ps.B0) + ps.b2 * (l - ps.L0);
            b += cb;
            l += cl;
        }
        out.emplace_back(b, l);
    }
    return out;
}

void BM_Predict(benchmark::State &state) {
    const int direction = static_cast<int>(state.range(0));
    kform::set_working_set_mode(kform::kRebuildFromDataSet);
    const auto &pos = positions(direction);
    int32_t flag = 0, count = 0, status = 0;
    double r1 = 0, r2 = 0, rb = 0, rl = 0;
    char r3[8] = {}, ids[20 * 8];
    std::size_t i = 0;
    for (auto _ : state) {
        const auto &p = pos[i++ & 4095];
        kform::predict(direction, p.first, p.second, rb, rl, status, flag, r1, r2, r3, count, ids);
        benchmark::DoNotOptimize(rb);
        benchmark::DoNotOptimize(rl);
    }
}
BENCHMARK(BM_Predict)->Arg(0)->Arg(1);

void BM_PredictLiteral(benchmark::State &state) {
    const int direction = static_cast<int>(state.range(0));
    kform::set_working_set_mode(kform::kRebuildFromDataSet);
    const auto ws = kform::current_working_set();
    const auto &pos = positions(direction);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto &p = pos[i++ & 4095];
        literal::Result r = literal::predict(*ws, direction, p.first, p.second);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PredictLiteral)->Arg(0)->Arg(1);

}  // namespace
