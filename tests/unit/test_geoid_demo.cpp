// The demo geoid model data/egm96_norge.bin against the GTX grid it was
// converted from: every node must give the GTX height exactly, and points
// between nodes the bilinear value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "geoid.h"
#include "test_geoid_util.h"

namespace {

const char kGtx[] = "/usr/share/proj/egm96_15.gtx";

struct Gtx {
    double south = 0, west = 0, dlat = 0, dlon = 0;
    int32_t rows = 0, cols = 0;
    std::vector<float> values;
    // Reads a 40-byte header (south, west, lat step and lon step as doubles, then rows and cols as
    // int32), all big-endian, followed by rows*cols float heights in row order.
    bool load(const char *path) {
        std::ifstream in(path, std::ios::binary);
        unsigned char h[40];
        if (!in.read(reinterpret_cast<char *>(h), 40)) return false;
        // Copies n bytes in reverse order, so on a little-endian host each big-endian field lands
        // in native order.
        auto be = [](const unsigned char *p, int n, void *out) {
            unsigned char tmp[8];
            for (int i = 0; i < n; ++i) tmp[i] = p[n - 1 - i];
            std::memcpy(out, tmp, static_cast<std::size_t>(n));
        };
        be(h, 8, &south);
        be(h + 8, 8, &west);
        be(h + 16, 8, &dlat);
        be(h + 24, 8, &dlon);
        be(h + 32, 4, &rows);
        be(h + 36, 4, &cols);
        // Rejects tiny or absurd dimensions before they size the allocation below.
        if (rows < 2 || cols < 2 || rows > 100000 || cols > 100000) return false;
        std::vector<unsigned char> raw(static_cast<std::size_t>(rows) * cols * 4);
        if (!in.read(reinterpret_cast<char *>(raw.data()), static_cast<std::streamsize>(raw.size())))
            return false;
        values.resize(raw.size() / 4);
        for (std::size_t i = 0; i < values.size(); ++i) be(&raw[4 * i], 4, &values[i]);
        return true;
    }
    // Returns the nearest node: row and column are rounded offsets from the south-west corner, and
    // the column wraps modulo cols.
    double at(double lat, double lon) const {
        int r = static_cast<int>(std::lround((lat - south) / dlat));
        int c = static_cast<int>(std::lround((lon - west) / dlon)) % cols;
        return values[static_cast<std::size_t>(r) * cols + c];
    }
};

TEST(GeoidDemo, MatchesTheGtxGrid) {
    Gtx gtx;
    if (!gtx.load(kGtx)) GTEST_SKIP() << kGtx << " not available (Debian package proj-data)";
    ASSERT_EQ(geoid_test::use_model(std::string(KFORM_TEST_DIR) + "/../data/egm96_norge.bin"), 0);
    // Walks 97 by 133 nodes, 57 to 81 N and 0 to 33 E at 0.25 degree steps, each of which must
    // match exactly.
    for (int i = 0; i <= 96; ++i) {
        for (int k = 0; k <= 132; ++k) {
            const double lat = 57.0 + 0.25 * i, lon = 0.25 * k;
            double h = 0;
            // Starts at -1 so a call that never sets the status fails the check.
            int32_t st = -1;
            kform::geoid_height(lat, lon, h, st);
            ASSERT_EQ(st, 0) << lat << " " << lon;
            ASSERT_EQ(h, gtx.at(lat, lon)) << lat << " " << lon;
        }
    }
    // Between nodes: bilinear in the GTX values.
    const double lat = 60.1, lon = 10.7;
    // For 60.1 N 10.7 E the weights are fy = 0.1/0.25 = 0.4 and fx = 0.2/0.25 = 0.8 inside the
    // cell at 60.0 N 10.5 E.
    const double la = 60.0, lo = 10.5, fy = (lat - la) / 0.25, fx = (lon - lo) / 0.25;
    const double expected = (1 - fy) * ((1 - fx) * gtx.at(la, lo) + fx * gtx.at(la, lo + 0.25)) +
                            fy * ((1 - fx) * gtx.at(la + 0.25, lo) + fx * gtx.at(la + 0.25, lo + 0.25));
    double h = 0;
    int32_t st = -1;
    kform::geoid_height(lat, lon, h, st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(h, expected, 1e-9);
    // 56.9 N lies south of the lowest row checked, and is expected to give status 71.
    kform::geoid_height(56.9, lon, h, st);
    EXPECT_EQ(st, 71);
}

}  // namespace
