// Speed of the geoid lookup on the demo model: every query opens the model
// file, reads and checks its header, reads two to four records and closes it
// again; the Fjellstad build also rewrites the trace file.
#include <benchmark/benchmark.h>

#include <string>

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
