// Host view of the three libraries: each loads with dlopen, exports exactly
// the 21 underscore symbols, and its build information and area test answer
// through the function pointers a host would use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "library_loader.h"

namespace {

const std::set<std::string> kExports = {
    "_SosiTrans", "_SosiTrans2", "_GeoTrans",  "_GeoTrans2",  "_InitVntf",       "_InitVanta",
    "_GetVref",   "_VRvnt",      "_Infvnt",    "_finomr",     "_finomr2",        "_EkstrapktOn",
    "_EkstrapktOff", "_SkrivFellespkt", "_FinnAkse", "_FinnSone", "_merskl", "_K522",
    "_grmise", "_gdec", "_bxtran"};

std::set<std::string> defined_dynamic_symbols(const std::string &path) {
    std::set<std::string> names;
    std::string cmd = "nm -D --defined-only " + path + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type = 0;
        char name[400];
        unsigned long long addr = 0;
        if (std::sscanf(line, "%llx %c %399s", &addr, &type, name) == 3) names.insert(name);
    }
    pclose(p);
    return names;
}

class EachBuild : public ::testing::TestWithParam<const char *> {};

TEST_P(EachBuild, ExportsExactlyTheInterface) {
    std::string path = std::string(KFORM_LIB_DIR) + "/libkform_" + GetParam() + ".so";
    std::set<std::string> names = defined_dynamic_symbols(path);
    ASSERT_FALSE(names.empty()) << "nm found nothing in " << path;
    EXPECT_EQ(names, kExports);

    KformLibrary lib(GetParam());
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    for (const std::string &name : kExports)
        EXPECT_NE(dlsym(lib.handle, name.c_str()), nullptr) << name;
    // The plain names are not exported.
    EXPECT_EQ(dlsym(lib.handle, "SosiTrans"), nullptr);
}

TEST_P(EachBuild, BuildInformationAndAreaThroughPointers) {
    KformLibrary lib(GetParam());
    ASSERT_NE(lib.handle, nullptr);
    auto vr = lib.get<kform_VRvnt_fn>("_VRvnt");
    auto inf = lib.get<kform_Infvnt_fn>("_Infvnt");
    auto fin = lib.get<kform_finomr_fn>("_finomr");
    auto fin2 = lib.get<kform_finomr2_fn>("_finomr2");
    ASSERT_TRUE(vr && inf && fin && fin2);

    int16_t major = -1, minor = -1;
    vr(&major, &minor);
    char text[64];
    int16_t len = -1;
    inf(text, &len);
    const bool fjellstad = std::string(GetParam()) == "fjellstad";
    const std::string expected = fjellstad ? "Kommuneformel for Fjellstad"
                                           : "Spesial kommuneformel for Skj\xe6rholm i Havnestadvik";
    EXPECT_EQ(major, fjellstad ? 1 : 5);
    EXPECT_EQ(minor, 0);
    ASSERT_EQ(len, static_cast<int16_t>(expected.size()));
    EXPECT_EQ(std::string(text, len), expected);
    EXPECT_TRUE(std::all_of(text + len, text + 64, [](char c) { return c == ' '; }));

    // The middle of each polygon is inside, a point far west is outside.
    const double rad = M_PI / 180.0;
    const double b = (fjellstad ? 58.25 : 58.0) * rad, l = (fjellstad ? 7.70 : 8.05) * rad;
    int32_t result = 0;
    fin(&b, &l, &result);
    EXPECT_EQ(result, 1);
    const double west = 5.0 * rad;
    fin(&b, &west, &result);
    EXPECT_EQ(result, -1);

    double lat[5] = {0}, lon[5] = {0};
    int32_t count = 0, untouched = 7;
    const double zero = 0.0;
    fin2(&zero, &l, &untouched, lat, lon, &count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(untouched, 7);
    EXPECT_EQ(lat[0], lat[4]);
    EXPECT_EQ(lat[1], double(fjellstad ? 58.0777f : 57.8414f));
}

INSTANTIATE_TEST_SUITE_P(Libraries, EachBuild, ::testing::ValuesIn(kBuilds));

}  // namespace
