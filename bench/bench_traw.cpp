// Speed of the common-point prediction: one prediction in the middle of the
// Fjellstad area in each direction with the working set current, and the
// rebuilds of the working set (from the data set, and a full working set of
// extra points that has to be sorted).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dataset.h"
#include "traw.h"

namespace {

constexpr double kRho = 57.2957795131;

struct Reporting {
    int32_t flag = 0, count = 0;
    double r1 = 0, r2 = 0;
    char r3[8] = {};
    char ids[20][8] = {};
};

void predict_once(int32_t direction, double b, double l, Reporting &rep) {
    double rb = 0, rl = 0;
    int32_t status = 0;
    kform::predict(direction, b, l, rb, rl, status, rep.flag, rep.r1, rep.r2, rep.r3, rep.count,
                   &rep.ids[0][0]);
    benchmark::DoNotOptimize(rb);
    benchmark::DoNotOptimize(rl);
    benchmark::DoNotOptimize(status);
}

void BM_PredictNgoToEuref(benchmark::State &state) {
    kform::set_working_set_mode(kform::kRebuildFromDataSet);
    Reporting rep;
    const double b = 58.23 / kRho, l = 7.72 / kRho;
    predict_once(0, b, l, rep);
    for (auto _ : state) predict_once(0, b, l, rep);
    state.counters["points"] = rep.count;
}
BENCHMARK(BM_PredictNgoToEuref);

void BM_PredictEurefToNgo(benchmark::State &state) {
    kform::set_working_set_mode(kform::kRebuildFromDataSet);
    Reporting rep;
    const double b = (58.23 + 0.00086) / kRho, l = (7.72 - 0.00442) / kRho;
    predict_once(1, b, l, rep);
    for (auto _ : state) predict_once(1, b, l, rep);
    state.counters["points"] = rep.count;
}
BENCHMARK(BM_PredictEurefToNgo);

// Rebuild from the data set followed by one prediction.
void BM_RebuildFromDataSetAndPredict(benchmark::State &state) {
    Reporting rep;
    const double b = 58.23 / kRho, l = 7.72 / kRho;
    for (auto _ : state) {
        kform::set_working_set_mode(kform::kRebuildFromDataSet);
        predict_once(0, b, l, rep);
    }
}
BENCHMARK(BM_RebuildFromDataSetAndPredict);

// A full working set of 2600 points in descending latitude order: the
// worst case of the exchange sort.
void BM_LoadFullWorkingSet(benchmark::State &state) {
    std::vector<kform::CommonPoint> rows(kform::kWorkingSetCapacity);
    for (int i = 0; i < kform::kWorkingSetCapacity; ++i) {
        kform::CommonPoint &p = rows[i];
        std::memset(p.nr, ' ', 8);
        p.b = 58.40 - 0.3 * i / kform::kWorkingSetCapacity;
        p.l = 7.45 + 0.55 * ((i * 37) % 101) / 100.0;
        p.db = 0.00086;
        p.dl = -0.00442;
    }
    for (auto _ : state) kform::load_working_set(rows.data(), kform::kWorkingSetCapacity);
    kform::set_working_set_mode(kform::kRebuildFromDataSet);
}
BENCHMARK(BM_LoadFullWorkingSet)->Unit(benchmark::kMicrosecond);

}  // namespace
