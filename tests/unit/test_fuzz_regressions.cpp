// Inputs with which the fuzz targets once found a fault, kept as fixtures in
// tests/fixtures/fuzz/ and replayed through the same path as the target that
// found them (under the sanitizer build any recurrence is reported there),
// together with a check that the library now gives a sound result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_calls.h"
#include "kform.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(KFORM_TEST_DIR) / "fixtures" / "fuzz";

std::vector<uint8_t> fixture(const char *name) {
    std::ifstream in(kFixtures / name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replays fixtures of the exports target in its scratch directory, as the
// target does (the file names it writes are relative to it), then returns
// to the test's directory and removes the scratch directory.
class FuzzRegressions : public ::testing::Test {
protected:
    static fs::path &home() {
        static fs::path p;
        return p;
    }
    static void SetUpTestSuite() {
        home() = fs::current_path();
        fs::current_path(scratch_dir());
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::current_path(home(), ec);
        fs::permissions(scratch_dir() + "/readonly.txt", fs::perms::owner_write,
                        fs::perm_options::add, ec);
        fs::remove_all(scratch_dir(), ec);
        EkstrapktOff();
    }
};

// Found by the exports target: a change between two UTM zones far apart
// whose zone numbers are both below 16 on the source side looked up the
// northing band of an NGO1948 axis by the zone number and read past the
// band table.
TEST_F(FuzzRegressions, UtmZoneChangeBetweenDistantZones) {
    const std::vector<uint8_t> input = fixture("geotrans_utm_zones_10_to_60");
    fuzzcalls::replay(input.data(), input.size());

    // ED50 pairs of this kind (a source zone below 16, a target zone far up):
    // finite coordinates or the stated refusal; where the two meridians lie
    // close across the 180th meridian, the way back leads to the start.
    struct Case {
        int16_t from, to;
        double x, y;
        int16_t status;
        bool round_trip;
    };
    const Case cases[] = {
        {10, 60, 0.0, 0.0, KFORM_OK, false},
        {15, 40, 1000000.0, 500000.0, KFORM_ST_BAD_ZONE, false},
        {1, 60, 5000000.0, 300000.0, KFORM_OK, true},
        {2, 60, 5000000.0, 200000.0, KFORM_OK, true},
        {1, 59, 7000000.0, 400000.0, KFORM_OK, true},
    };
    const int16_t kind = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "zone " << c.from << " -> " << c.to);
        const double h = 0;
        int16_t to = c.to, st = -1;
        double x = 0, y = 0, ho = 0;
        GeoTrans(&kind, &c.from, &c.x, &c.y, &h, &kind, &to, &x, &y, &ho, &st);
        ASSERT_EQ(st, c.status);
        if (st != KFORM_OK) continue;  // the refusal was the result
        ASSERT_TRUE(std::isfinite(x) && std::isfinite(y));
        if (!c.round_trip) continue;
        int16_t back = c.from, st2 = -1;
        double xb = 0, yb = 0;
        GeoTrans(&kind, &c.to, &x, &y, &h, &kind, &back, &xb, &yb, &ho, &st2);
        ASSERT_EQ(st2, 0);
        EXPECT_NEAR(xb, c.x, 0.001);
        EXPECT_NEAR(yb, c.y, 0.001);
    }
}

}  // namespace
