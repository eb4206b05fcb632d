// The geoid lookup as each library does it: the Fjellstad build searches the
// grid relative to its origin and writes the trace file; the two Skjaerholm
// builds use the earlier search on absolute cell numbers and write no trace.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <string>

#include "../unit/test_geoid_util.h"
#include "library_loader.h"

namespace {

using geoid_test::fixture;
using geoid_test::ScratchDir;

class GeoidEachBuild : public ::testing::TestWithParam<const char *> {};

TEST_P(GeoidEachBuild, CellSearchAndTrace) {
    const std::string build = GetParam();
    const std::string path = std::string(KFORM_LIB_DIR) + "/libkform_" + build + ".so";
    // Only a library not loaded before in this process starts without a name.
    void *loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    const bool fresh = loaded == nullptr;
    if (loaded) dlclose(loaded);
    KformLibrary lib(build);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto init_vanta = lib.get<kform_InitVanta_fn>("_InitVanta");
    auto get_vref = lib.get<kform_GetVref_fn>("_GetVref");
    auto gdec_fn = lib.get<kform_gdec_fn>("_gdec");
    ASSERT_TRUE(init_vanta && get_vref && gdec_fn);

    char name[128];
    int16_t len = 0, st = 0;
    if (fresh) {
        get_vref(name, &len, &st);
        EXPECT_EQ(st, -1);
        EXPECT_EQ(len, 128);
        EXPECT_EQ(std::string(name, 128), std::string(128, '\0'));
        double lat = 1.0, lon = 0.1, h = -1;
        gdec_fn(&lat, &lon, &h, &st);
        EXPECT_EQ(st, 73);  // no model named yet
        EXPECT_EQ(h, 0.0);  // no earlier height
    }

    ScratchDir dir;
    struct TmpdirOverride {
        std::string old;
        bool had = getenv("KFORM_TRACE_DIR") != nullptr;
        explicit TmpdirOverride(const std::string &d) {
            if (had) old = getenv("KFORM_TRACE_DIR");
            setenv("KFORM_TRACE_DIR", d.c_str(), 1);
        }
        ~TmpdirOverride() { had ? (void)setenv("KFORM_TRACE_DIR", old.c_str(), 1) : (void)unsetenv("KFORM_TRACE_DIR"); }
    } env(dir.path);  // the trace file goes to the scratch directory

    const std::string model = fixture("offset.bin");
    len = static_cast<int16_t>(model.size());
    init_vanta(model.data(), &len, &st);
    ASSERT_EQ(st, 0);
    // offset.bin: origin 60.05 N 5.05 E, step 0.1; nodes k*k + 10*m.
    constexpr double rad = 1.0 / 57.295780181884766;
    double lat = 60.12 * rad, lon = 5.12 * rad, h = 0;
    gdec_fn(&lat, &lon, &h, &st);
    EXPECT_EQ(st, 0);
    const bool earlier = build != "fjellstad";
    EXPECT_NEAR(h, earlier ? 35.1 : 35.7, 1e-6) << build;
    EXPECT_EQ(std::filesystem::exists(dir / "testfil"), !earlier) << build;

}

INSTANTIATE_TEST_SUITE_P(Builds, GeoidEachBuild, ::testing::ValuesIn(kBuilds));

}  // namespace
