// Host view of the three libraries: each loads with dlopen, exports exactly
// the 21 underscore symbols, and its build information and area test answer
// through the function pointers a host would use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "library_loader.h"

namespace {

// The nm check demands set equality, so a defined dynamic symbol added to or dropped from a
// library fails the test until this set of 21 names changes too.
const std::set<std::string> kExports = {
    "_SosiTrans", "_SosiTrans2", "_GeoTrans",  "_GeoTrans2",  "_InitVntf",       "_InitVanta",
    "_GetVref",   "_VRvnt",      "_Infvnt",    "_finomr",     "_finomr2",        "_EkstrapktOn",
    "_EkstrapktOff", "_SkrivFellespkt", "_FinnAkse", "_FinnSone", "_merskl", "_K522",
    "_grmise", "_gdec", "_bxtran"};

// Runs nm -D --defined-only through popen and collects the last field of each line; if popen fails
// the set comes back empty, which the export test turns into a hard failure.
std::set<std::string> defined_dynamic_symbols(const std::string &path) {
    std::set<std::string> names;
    std::string cmd = "nm -D --defined-only " + path;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type = 0;
        char name[400];
        unsigned long long addr = 0;
        // A line counts only when address, type letter and name all parse; the type is read but
        // not filtered, so data and text symbols alike enter the set, and names are cut at 399
        // characters.
        if (std::sscanf(line, "%llx %c %399s", &addr, &type, name) == 3) names.insert(name);
    }
    pclose(p);
    return names;
}

class EachBuild : public ::testing::TestWithParam<const char *> {};
class EveryLibrary : public ::testing::TestWithParam<const char *> {};

// Checks the export list twice: nm on the file must match kExports exactly, then dlsym on the
// loaded handle must resolve each name.
TEST_P(EveryLibrary, ExportsExactlyTheInterface) {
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
    // The second text holds one escaped byte, so its length is counted in bytes, the unit that len
    // is compared in.
    const std::string expected = fjellstad ? "Kommuneformel for Fjellstad"
                                           : "Spesial kommuneformel for Skj\xe6rholm i Havnestadvik";
    EXPECT_EQ(major, fjellstad ? 1 : 5);
    EXPECT_EQ(minor, 0);
    ASSERT_EQ(len, static_cast<int16_t>(expected.size()));
    EXPECT_EQ(std::string(text, len), expected);
    // The rest of the 64-byte buffer after len must be space padding, not zeros.
    EXPECT_TRUE(std::all_of(text + len, text + 64, [](char c) { return c == ' '; }));

    // The middle of each polygon is inside, a point far west is outside.
    const double rad = M_PI / 180.0;
    // The area test takes radians, so the degree positions are scaled by pi/180, e.g. 58.25
    // degrees becomes about 1.0167.
    const double b = (fjellstad ? 58.25 : 58.0) * rad, l = (fjellstad ? 7.70 : 8.05) * rad;
    int32_t result = 0;
    // result is 1 for a point inside the polygon and -1 outside, as the two checks below require.
    fin(&b, &l, &result);
    EXPECT_EQ(result, 1);
    const double west = 5.0 * rad;
    fin(&b, &west, &result);
    EXPECT_EQ(result, -1);

    double lat[5] = {0}, lon[5] = {0};
    int32_t count = 0, untouched = 7;
    const double zero = 0.0;
    // The third argument is expected to come back unchanged at 7; five vertices with the first
    // equal to the last describe a closed outline.
    fin2(&zero, &l, &untouched, lat, lon, &count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(untouched, 7);
    EXPECT_EQ(lat[0], lat[4]);
    // The expected value is a float widened to double, so the library's vertex must equal that
    // float exactly.
    EXPECT_EQ(lat[1], double(fjellstad ? 58.0777f : 57.8414f));
}

TEST_P(EachBuild, BuildInformationSkipsNullArguments) {
    KformLibrary lib(GetParam());
    ASSERT_NE(lib.handle, nullptr);
    auto vr = lib.get<kform_VRvnt_fn>("_VRvnt");
    auto inf = lib.get<kform_Infvnt_fn>("_Infvnt");
    ASSERT_TRUE(vr && inf);
    int16_t minor = -1, len = -1;
    char text[64];
    // Each call passes one null pointer; the other argument must still be written.
    vr(nullptr, &minor);
    vr(&minor, nullptr);
    EXPECT_NE(minor, -1);
    inf(nullptr, &len);
    EXPECT_GT(len, 0);
    inf(text, nullptr);
    EXPECT_EQ(text[0], std::string(GetParam()) == "fjellstad" ? 'K' : 'S');
}

// A copy of the library under its own name is loaded afresh, so its geoid
// file name is still the 128 zero bytes of a process that never set one.
TEST_P(EveryLibrary, GeoidFileNameBeforeAnyInitialisation) {
    namespace fs = std::filesystem;
    // The pid in the directory name keeps concurrent test runs from sharing or removing each
    // other's copies.
    const fs::path dir = fs::temp_directory_path() / ("kform-fresh-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path copy = dir / (std::string("libkform_fresh_") + GetParam() + ".so");
    fs::copy_file(std::string(KFORM_LIB_DIR) + "/libkform_" + GetParam() + ".so", copy,
                  fs::copy_options::overwrite_existing);
    void *h = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto get = reinterpret_cast<kform_GetVref_fn>(dlsym(h, "_GetVref"));
    ASSERT_NE(get, nullptr);
    char name[128];
    std::memset(name, 'x', sizeof name);
    int16_t len = 0, st = 0;
    get(name, &len, &st);
    // Status -1 with the full 128 zero bytes is the answer expected before any geoid model was
    // named.
    EXPECT_EQ(st, -1);
    EXPECT_EQ(len, 128);
    EXPECT_EQ(std::string(name, 128), std::string(128, '\0'));
    // The handle is closed before the directory is removed, so the copy is no longer mapped when
    // deleted.
    dlclose(h);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Libraries, EachBuild, ::testing::ValuesIn(kBuilds));
INSTANTIATE_TEST_SUITE_P(Libraries, EveryLibrary, ::testing::ValuesIn(kAllLibraries));

}  // namespace
