// Sustained load, short form: 200000 mixed conversions after a warm-up use
// no more memory than the warm-up did, and every repeated input gives the
// same result, bit for bit, as its first run. bench/ runs ten million.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "load_mix.h"
#include "test_geoid_util.h"

namespace {

TEST(SustainedLoad, MemoryStaysFlatAndRepeatsAreBitIdentical) {
    geoid_test::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(load_mix::write_model(dir / "model.bin"));
    ASSERT_TRUE(load_mix::use_model(dir / "model.bin"));
    // The lookup's trace file goes to the scratch directory.
    const char *old = std::getenv("KFORM_TRACE_DIR");
    const std::string saved = old ? old : "";
    setenv("KFORM_TRACE_DIR", dir.path.c_str(), 1);

    const std::vector<load_mix::Call> mix = load_mix::calls();
    std::vector<load_mix::Outcome> first;
    for (const load_mix::Call &c : mix) first.push_back(load_mix::run(c));
    // The mix reaches what it is meant to: successes, geoid heights (in the
    // model and outside it) and failures.
    int ok = 0, failed = 0;
    for (const load_mix::Outcome &o : first) (o.status == 0 ? ok : failed)++;
    EXPECT_GE(ok, 20);
    EXPECT_EQ(first[19].status, 0);    // inside the model
    EXPECT_EQ(first[20].status, 271);  // outside it

    EXPECT_EQ(load_mix::run_mixed(mix, first, 20000), 0);  // warm-up
    const load_mix::Memory before = load_mix::memory();
    EXPECT_EQ(load_mix::run_mixed(mix, first, 200000), 0);
    const load_mix::Memory after = load_mix::memory();

    if (old)
        setenv("KFORM_TRACE_DIR", saved.c_str(), 1);
    else
        unsetenv("KFORM_TRACE_DIR");

    std::printf("200000 calls: resident %ld -> %ld kB, heap %lld -> %lld bytes\n", before.rss_kb,
                after.rss_kb, before.heap_bytes, after.heap_bytes);
    ASSERT_GT(before.rss_kb, 0);
    // Nothing is allocated per call: a leak of even a few bytes a call would
    // show as hundreds of kilobytes here.
    EXPECT_LE(after.rss_kb - before.rss_kb, 256);
    if (before.heap_bytes > 0) {
        EXPECT_LE(after.heap_bytes - before.heap_bytes, 4096);
    }
}

}  // namespace
