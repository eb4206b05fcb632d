// Sustained load: ten million mixed conversions (the mix of the test suite's
// short run: many system pairs, the municipal formula, the local system, the
// geoid model and failing inputs) in one iteration. Reports the calls per
// second, the growth of resident memory and of the heap over the run, and
// the number of results that differ from the first result of their input.
// Run alone: kform_bench --benchmark_filter=SustainedLoad (takes minutes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../tests/unit/load_mix.h"

namespace {

void BM_SustainedLoad(benchmark::State &state) {
    char dir[] = "/tmp/kform_load_XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string model = std::string(dir) + "/model.bin";
    const char *old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir, 1);  // the geoid trace file goes there as well
    if (!load_mix::write_model(model) || !load_mix::use_model(model)) {
        state.SkipWithError("no geoid model");
        return;
    }
    const std::vector<load_mix::Call> mix = load_mix::calls();
    std::vector<load_mix::Outcome> first;
    for (const load_mix::Call &c : mix) first.push_back(load_mix::run(c));
    long long mismatches = load_mix::run_mixed(mix, first, 100000);  // warm-up
    const long long n = state.range(0);

    load_mix::Memory before, after;
    for (auto _ : state) {
        before = load_mix::memory();
        mismatches += load_mix::run_mixed(mix, first, n);
        after = load_mix::memory();
    }
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
    state.counters["mismatches"] = static_cast<double>(mismatches);
    state.counters["rss_growth_kB"] = static_cast<double>(after.rss_kb - before.rss_kb);
    state.counters["hwm_kB"] = static_cast<double>(after.hwm_kb);
    state.counters["heap_growth_B"] = static_cast<double>(after.heap_bytes - before.heap_bytes);
    if (mismatches != 0) state.SkipWithError("a repeated input gave a different result");

    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    std::remove(model.c_str());
    std::remove((std::string(dir) + "/testfil").c_str());
    ::rmdir(dir);
}
BENCHMARK(BM_SustainedLoad)->Arg(10000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
