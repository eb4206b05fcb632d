// Speed of the geoid lookup: gdec on the demo model at one position, gdec
// and GeoTrans 6 -> 8 on HREF2018B at 4,096 random positions across Norway
// (the library's own lookups, what the exports' callers get), and the lookup
// without the trace file. The Fjellstad build also rewrites the trace file
// on every lookup.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "geoid.h"
#include "kform.h"

namespace {

void name_demo_model() {
    // The demo model lies in data/ beside bench/, where this file is.
    const std::string self = __FILE__;
    const std::string path = self.substr(0, self.rfind("/bench/")) + "/data/egm96_norge.bin";
    int16_t len = static_cast<int16_t>(path.size()), st = 0;
    InitVanta(path.data(), &len, &st);
}

void name_model(const char *file) {
    const std::string self = __FILE__;
    const std::string path = self.substr(0, self.rfind("/bench/")) + "/data/" + file;
    int16_t len = static_cast<int16_t>(path.size()), st = 0;
    InitVanta(path.data(), &len, &st);
}

// Random EUREF89 positions (degrees) over southern and central Norway.
const std::vector<std::pair<double, double>> &positions() {
    static const std::vector<std::pair<double, double>> p = [] {
        std::mt19937_64 rng(24);
        std::uniform_real_distribution<double> lat(59.0, 64.0), lon(6.0, 12.0);
        std::vector<std::pair<double, double>> v(4096);
        for (auto &q : v) q = {lat(rng), lon(rng)};
        return v;
    }();
    return p;
}

void BM_gdec_href2018b_random(benchmark::State &state) {
    name_model("href2018b_nn2000.bin");
    const auto &p = positions();
    size_t i = 0;
    double h = 0;
    int16_t st = 0;
    for (auto _ : state) {
        const double lat = p[i].first / 57.295780181884766, lon = p[i].second / 57.295780181884766;
        i = (i + 1) % p.size();
        gdec(&lat, &lon, &h, &st);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_gdec_href2018b_random);

void BM_GeoTrans_6_to_8_href2018b_random(benchmark::State &state) {
    name_model("href2018b_nn2000.bin");
    const auto &p = positions();
    size_t i = 0;
    for (auto _ : state) {
        const double lat = p[i].first * 3600.0, lon = p[i].second * 3600.0, h = 100.0;
        i = (i + 1) % p.size();
        int16_t k1 = 6, z1 = 0, k2 = 8, z2 = 0, st = 0;
        double x = 0, y = 0, z = 0;
        GeoTrans(&k1, &z1, &lat, &lon, &h, &k2, &z2, &x, &y, &z, &st);
        benchmark::DoNotOptimize(z);
    }
}
BENCHMARK(BM_GeoTrans_6_to_8_href2018b_random);

// The lookup of the builds without the trace file (the national and the
// Skjaerholm builds) at the same positions.
void BM_geoid_height_no_trace_href2018b_random(benchmark::State &state) {
    name_model("href2018b_nn2000.bin");
    const auto &p = positions();
    const kform::GeoidVariant v{false, false};
    size_t i = 0;
    double h = 0;
    int32_t st = 0;
    for (auto _ : state) {
        kform::geoid_height_variant(p[i].first, p[i].second, h, st, v);
        i = (i + 1) % p.size();
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_geoid_height_no_trace_href2018b_random);

void BM_gdec(benchmark::State &state) {
    name_demo_model();
    const double lat = 60.1 / 57.295780181884766, lon = 10.7 / 57.295780181884766;
    double h = 0;
    int16_t st = 0;
    for (auto _ : state) {
        gdec(&lat, &lon, &h, &st);
        benchmark::DoNotOptimize(h);
    }
    if (st != 0) state.SkipWithError("demo model not found");
}
BENCHMARK(BM_gdec);

// The same lookup without the trace file (as in the Skjaerholm builds).
void BM_geoid_height_no_trace(benchmark::State &state) {
    name_demo_model();
    const kform::GeoidVariant v{true, false};
    double h = 0;
    int32_t st = 0;
    for (auto _ : state) {
        kform::geoid_height_variant(60.1, 10.7, h, st, v);
        benchmark::DoNotOptimize(h);
    }
    if (st != 0) state.SkipWithError("demo model not found");
}
BENCHMARK(BM_geoid_height_no_trace);

}  // namespace
