// Speed of the national build on NGO1948 geographic -> EUREF89 UTM 33 at
// 4096 random positions spread uniformly over mainland Norway, side by side
// with PROJ doing the same job (inverse tinshift on the published file, then
// UTM 33 on GRS80), one position per call in both. The point location alone
// is measured beside them.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <random>
#include <string>
#include <vector>

#include "kform.h"
#include "national.h"

namespace {

constexpr double kOslo = 10.0 + 43.0 / 60.0 + 22.5 / 3600.0;

struct Position {
    double lat, lon;  // NGO1948, degrees from Greenwich
};

// Uniform over the bounding box, kept where the triangulation answers.
const std::vector<Position> &positions() {
    static const std::vector<Position> p = [] {
        std::vector<Position> out;
        std::mt19937_64 rng(1948);
        std::uniform_real_distribution<double> lat(57.7, 71.5), lon(4.0, 31.8);
        const kform::TinIndex &index = kform::build_tin_index(kform::kTinFromNgo1948);
        kform::TinHit hit;
        while (out.size() < 4096) {
            const Position q{lat(rng), lon(rng)};
            if (index.locate(q.lat, q.lon, hit)) out.push_back(q);
        }
        return out;
    }();
    return p;
}

void BM_kform_Ngo_to_Utm33(benchmark::State &state) {
    const std::vector<Position> &p = positions();
    const int16_t from = 9, to = 23;
    const double h = 0;
    double xo = 0, yo = 0, ho = 0;
    int16_t st = 0;
    int failed = 0;
    size_t i = 0;
    for (auto _ : state) {
        const double x = p[i].lat * 3600.0, y = (p[i].lon - kOslo) * 3600.0;
        SosiTrans(&from, &x, &y, &h, &to, &xo, &yo, &ho, &st);
        failed += st != 0;
        benchmark::DoNotOptimize(xo);
        benchmark::DoNotOptimize(yo);
        i = (i + 1) & 4095;
    }
    if (failed) state.SkipWithError("conversion failed");
}

void BM_proj_Ngo_to_Utm33(benchmark::State &state) {
    const std::vector<Position> &p = positions();
    PJ_CONTEXT *ctx = proj_context_create();
    const std::string def = std::string("+proj=pipeline +step +inv +proj=tinshift +file=") +
                            KFORM_TIN_FILE +
                            " +step +proj=unitconvert +xy_in=deg +xy_out=rad"
                            " +step +proj=utm +zone=33 +ellps=GRS80";
    PJ *pj = proj_create(ctx, def.c_str());
    if (!pj) {
        state.SkipWithError("PROJ cannot read the triangulation");
        proj_context_destroy(ctx);
        return;
    }
    int failed = 0;
    size_t i = 0;
    for (auto _ : state) {
        PJ_COORD c = proj_coord(p[i].lon, p[i].lat, 0, 0);
        c = proj_trans(pj, PJ_FWD, c);
        failed += c.xyzt.x == HUGE_VAL;
        benchmark::DoNotOptimize(c);
        i = (i + 1) & 4095;
    }
    if (failed) state.SkipWithError("conversion failed");
    proj_destroy(pj);
    proj_context_destroy(ctx);
}

void BM_kform_locate(benchmark::State &state) {
    const std::vector<Position> &p = positions();
    const kform::TinIndex &index = kform::build_tin_index(kform::kTinFromNgo1948);
    kform::TinHit hit;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.locate(p[i].lat, p[i].lon, hit));
        i = (i + 1) & 4095;
    }
}

BENCHMARK(BM_kform_Ngo_to_Utm33);
BENCHMARK(BM_proj_Ngo_to_Utm33);
BENCHMARK(BM_kform_locate);

}  // namespace
