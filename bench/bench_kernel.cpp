// Speed of the kernel projections: the grid series in both directions on the
// three ellipsoids (points spread over 58-71 N within 3 degrees of the
// meridian), and the exact transverse Mercator for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vntsub/kernel.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

struct Point {
    double lat, lon, n, e;
};

// A fixed spread of points, with their grid coordinates for the inverse.
std::vector<Point> points(int k) {
    std::vector<Point> p;
    for (double lat = 58.0; lat <= 71.0; lat += 1.3)
        for (double lon = -3.0; lon <= 3.0; lon += 0.7) {
            Point q{lat * kDeg, lon * kDeg, 0.0, 0.0};
            int32_t st = 0;
            kform::grid_series(k, 1, q.lat, q.lon, q.n, q.e, st);
            p.push_back(q);
        }
    return p;
}

void BM_GridSeriesForward(benchmark::State &state) {
    const int k = static_cast<int>(state.range(0));
    const std::vector<Point> p = points(k);
    size_t i = 0;
    for (auto _ : state) {
        const Point &q = p[i++ % p.size()];
        double n, e;
        int32_t st;
        kform::grid_series(k, 1, q.lat, q.lon, n, e, st);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(e);
    }
}

void BM_GridSeriesInverse(benchmark::State &state) {
    const int k = static_cast<int>(state.range(0));
    const std::vector<Point> p = points(k);
    size_t i = 0;
    for (auto _ : state) {
        const Point &q = p[i++ % p.size()];
        double b, l;
        int32_t st;
        kform::grid_series(k, 2, q.n, q.e, b, l, st);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(l);
    }
}

void BM_TmGaussSphere(benchmark::State &state) {
    const int mode = static_cast<int>(state.range(0));
    const std::vector<Point> p = points(3);
    size_t i = 0;
    for (auto _ : state) {
        Point q = p[i++ % p.size()];
        kform::tm_gauss_sphere(6378137.0, 0.003352810681, mode, 0.9996, 500000.0, q.lat, q.lon,
                               q.n, q.e);
        benchmark::DoNotOptimize(q);
    }
}

BENCHMARK(BM_GridSeriesForward)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_GridSeriesInverse)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_TmGaussSphere)->Arg(0)->Arg(1);

}  // namespace

