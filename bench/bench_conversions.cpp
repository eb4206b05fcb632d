// Speed of SosiTrans on the paths hosts use most: EUREF89 geographic to UTM
// 32 (one grid conversion), UTM to UTM (zone change), NGO1948 axis 1 to
// EUREF89 UTM 32 (grid conversion, municipal prediction, grid conversion) and
// ED50 UTM 32 to EUREF89 UTM 32 (adds the national formula and the area
// test). The single grid conversion is measured beside them for comparison.
#include <benchmark/benchmark.h>

#include "kform.h"
#include "vntsub/kernel.h"

namespace {

void run(benchmark::State &state, int16_t from, double x, double y, int16_t to) {
    const double h = 10;
    double xo = 0, yo = 0, ho = 0;
    int16_t st = 0;
    for (auto _ : state) {
        // Opaque inputs: link-time optimisation must not fold the call.
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        SosiTrans(&from, &x, &y, &h, &to, &xo, &yo, &ho, &st);
        benchmark::DoNotOptimize(xo);
        benchmark::DoNotOptimize(yo);
    }
    if (st != 0) state.SkipWithError("conversion failed");
}

// A position in the middle of the Fjellstad area in each system.
void BM_SosiTrans_Euref84_to_Utm32(benchmark::State &s) { run(s, 84, 58.25 * 3600, 7.7 * 3600, 22); }
void BM_SosiTrans_Utm32_to_Utm33(benchmark::State &s) { run(s, 22, 6457280.1204, 423697.2426, 23); }
void BM_SosiTrans_NgoAxis1_to_Utm32(benchmark::State &s) { run(s, 1, 28930.0, 96767.0, 22); }
void BM_SosiTrans_Ed50Utm32_to_Utm32(benchmark::State &s) { run(s, 32, 6457427.4315, 423693.4555, 22); }

void BM_grid_series_Euref_forward(benchmark::State &state) {
    double phi = 58.25 / 57.2957795131, dlam = -1.3 / 57.2957795131;
    double n = 0, e = 0;
    int32_t st = 0;
    for (auto _ : state) {
        // The inputs are opaque to the optimiser, so the call is made each time.
        benchmark::DoNotOptimize(phi);
        benchmark::DoNotOptimize(dlam);
        kform::grid_series(3, 1, phi, dlam, n, e, st);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(e);
    }
}

BENCHMARK(BM_SosiTrans_Euref84_to_Utm32);
BENCHMARK(BM_SosiTrans_Utm32_to_Utm33);
BENCHMARK(BM_SosiTrans_NgoAxis1_to_Utm32);
BENCHMARK(BM_SosiTrans_Ed50Utm32_to_Utm32);
BENCHMARK(BM_grid_series_Euref_forward);

}  // namespace
