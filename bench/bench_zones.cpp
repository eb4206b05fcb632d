// Speed of the axis and zone changes (neighbour polynomial and the exact
// change through geographic coordinates), the UTM zone normalisation and the
// national formula in both directions.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "vntsub/kernel.h"

namespace {

// Inputs pass through DoNotOptimize so that link-time optimisation cannot
// fold the call into a constant.
void change(benchmark::State &state, int32_t zf, int32_t zt, double x, double y) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        // The outputs and status are declared inside the loop, so each call starts from zeroed
        // values; the status is never read, so the timing covers the call whatever it reports.
        double xo = 0, yo = 0;
        int32_t status = 0;
        kform::zone_change(zf, zt, x, y, xo, yo, status);
        benchmark::DoNotOptimize(xo);
        benchmark::DoNotOptimize(yo);
    }
}

void BM_ZoneChangeEuref89Polynomial(benchmark::State &state) { change(state, 132, 133, 7000000, 780000); }
void BM_ZoneChangeEd50Polynomial(benchmark::State &state) { change(state, 32, 33, 7000000, 780000); }
void BM_ZoneChangeAxisPolynomial(benchmark::State &state) { change(state, 1, 2, 300000, 150000); }
// Zones 32 and 34 are two apart, not a neighbouring pair like the three cases above.
void BM_ZoneChangeExact(benchmark::State &state) { change(state, 32, 34, 7000000, 900000); }

void normalise(benchmark::State &state, int32_t zone, double x, double y) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        int32_t out = 0;
        double xo = 0, yo = 0;
        // The chosen zone comes back in out, beside the moved coordinates; DoNotOptimize keeps
        // both alive.
        kform::zone_normalise(2, zone, out, x, y, xo, yo);
        benchmark::DoNotOptimize(xo);
        benchmark::DoNotOptimize(out);
    }
}

// Easting 500000 is the UTM false easting, so the point lies on the central meridian of its zone.
void BM_ZoneNormaliseInZone(benchmark::State &state) { normalise(state, 133, 7000000, 500000); }
// Easting 850000 lies 350 km east of the central meridian, so the position is out of its zone.
void BM_ZoneNormaliseOneStep(benchmark::State &state) { normalise(state, 132, 6600000, 850000); }

void BM_NationalAxisToUtm(benchmark::State &state) {
    double x = 100000, y = 0;
    for (auto _ : state) {
        int32_t zone = 0, status = 0;
        double xo = 0, yo = 0;
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        // Called with 1, the zone variable receives the resulting UTM zone.
        kform::national_formula(1, zone, x, y, xo, yo, status);
        benchmark::DoNotOptimize(xo);
        benchmark::DoNotOptimize(yo);
    }
}

void BM_NationalUtmToAxis(benchmark::State &state) {
    double x = 6532714.233, y = 330243.665;
    for (auto _ : state) {
        int32_t axis = 0, status = 0;
        double xo = 0, yo = 0;
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        // The reverse call starts from 32 and returns the axis in the same output slot.
        kform::national_formula(32, axis, x, y, xo, yo, status);
        benchmark::DoNotOptimize(xo);
        benchmark::DoNotOptimize(yo);
    }
}

}  // namespace

// The registrations sit outside the anonymous namespace but in the same file, so they still see
// the internal functions.
BENCHMARK(BM_ZoneChangeEuref89Polynomial);
BENCHMARK(BM_ZoneChangeEd50Polynomial);
BENCHMARK(BM_ZoneChangeAxisPolynomial);
BENCHMARK(BM_ZoneChangeExact);
BENCHMARK(BM_ZoneNormaliseInZone);
BENCHMARK(BM_ZoneNormaliseOneStep);
BENCHMARK(BM_NationalAxisToUtm);
BENCHMARK(BM_NationalUtmToAxis);
