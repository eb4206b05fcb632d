// The national height models in data/ against PROJ's vgridshift on the
// GeoTIFFs they were converted from: gdec at 1,000 random positions with data
// in each model agrees within 0.1 mm, positions in a cell with a node without
// data give status 71 (PROJ gives none there either, or on the coast one from
// the nodes that have data), and the values carry the sign of "ellipsoidal height = height
// above the model + model value". The GeoTIFFs are committed in data/.
#include <gtest/gtest.h>
#include <proj.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "kform.h"
#include "../common/worst.h"

namespace {

// gdec's degrees per radian (180/pi in single precision); PROJ is given the
// same degrees the lookup uses.
constexpr double kGdecDegPerRad = 57.295780181884766;

struct Model {
    const char *bin, *tif;
    double lat_min, lat_max, lon_min, lon_max, lat_step, lon_step;
    double value_60n_10e;  // published value at 60 N 10 E
};
const Model kModels[] = {
    {"href2018b_nn2000.bin", "no_kv_HREF2018B_NN2000_EUREF89.tif", 57.8, 72.0, 4.0, 32.0, 0.02,
     0.04, 40.564},
    {"href2008a_nn1954.bin", "no_kv_href2008a.tif", 53.0, 73.0, 1.0, 33.0, 0.025, 0.05, 40.712},
};

bool exists(const std::string &p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

class HeightModels : public ::testing::TestWithParam<Model> {};

TEST_P(HeightModels, GdecAgreesWithProjVgridshift) {
    const Model &m = GetParam();
    const std::string tif = std::string(KFORM_SHARED_DATA) + "/" + m.tif;
    const std::string bin = std::string(KFORM_SOURCE_DIR) + "/data/" + m.bin;
    if (!exists(tif)) GTEST_SKIP() << tif << " is not there";
    int16_t len = static_cast<int16_t>(bin.size()), st = -1;
    InitVanta(bin.c_str(), &len, &st);
    ASSERT_EQ(st, 0) << bin;

    PJ_CONTEXT *ctx = proj_context_create();
    const std::string def = "+proj=vgridshift +grids=" + tif + " +multiplier=1";
    PJ *pj = proj_create(ctx, def.c_str());
    ASSERT_NE(pj, nullptr) << proj_context_errno_string(ctx, proj_context_errno(ctx));

    auto ours = [](double lat, double lon, double &h) {
        double b = lat / kGdecDegPerRad, l = lon / kGdecDegPerRad;
        int16_t s = -1;
        gdec(&b, &l, &h, &s);
        return s;
    };
    // PROJ's value at (lat, lon): the height added to 0 above the model, or NaN.
    auto proj = [&](double lat, double lon) {
        proj_errno_reset(pj);
        PJ_COORD c = proj_coord(proj_torad(lon), proj_torad(lat), 0, 0);
        PJ_COORD r = proj_trans(pj, PJ_FWD, c);
        return proj_errno(pj) || !std::isfinite(r.lpz.z) ? NAN : r.lpz.z;
    };

    // The sign: ellipsoidal height = height above the model + model value.
    double h = 0;
    ASSERT_EQ(ours(60.0, 10.0, h), 0);
    EXPECT_NEAR(h, m.value_60n_10e, 0.0005);
    EXPECT_NEAR(proj(60.0, 10.0), h, 1e-4);

    // A node has data when the lookup on the node itself gives a value.
    auto node_has_data = [&](int row, int col) {
        double v = 0;
        return ours(m.lat_min + row * m.lat_step, m.lon_min + col * m.lon_step, v) == 0;
    };
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> lat_d(m.lat_min, m.lat_max), lon_d(m.lon_min, m.lon_max);
    int compared = 0, nodata = 0, coast = 0, tries = 0;
    Worst worst;
    while (compared < 1000 && ++tries < 100000) {
        const double lat = lat_d(rng), lon = lon_d(rng);
        const double expected = proj(lat, lon);
        const int16_t s = ours(lat, lon, h);
        const double y = (lat - m.lat_min) / m.lat_step, x = (lon - m.lon_min) / m.lon_step;
        const int row = static_cast<int>(y), col = static_cast<int>(x);
        const bool near_edge = std::min({y - row, row + 1 - y, x - col, col + 1 - x}) < 0.002;
        if (near_edge) continue;  // edge rules of cells with missing nodes differ
        if (s == 0) {
            ASSERT_FALSE(std::isnan(expected)) << lat << " " << lon;
            worst.add(std::fabs(h - expected), [&] {
                std::ostringstream at;
                at << lat << " " << lon;
                return at.str();
            });
            ++compared;
            continue;
        }
        ASSERT_EQ(s, 71) << lat << " " << lon;
        // No value: a node of the cell has no data. PROJ gives none either,
        // or, in a cell on the coast, weighs the nodes that have data.
        EXPECT_FALSE(node_has_data(row, col) && node_has_data(row + 1, col) &&
                     node_has_data(row, col + 1) && node_has_data(row + 1, col + 1))
            << lat << " " << lon;
        (std::isnan(expected) ? nodata : coast) += 1;
    }
    EXPECT_EQ(compared, 1000);
    EXPECT_LE(worst.value, 1e-4) << worst.at;
    EXPECT_GT(nodata, 0);  // the sea is no-data in both models
    std::printf("%s: %d positions, largest difference from vgridshift %.2g m; %d positions without "
                "data, %d more in coast cells where PROJ weighs the nodes with data\n",
                m.bin, compared, worst.value, nodata, coast);
    proj_destroy(pj);
    proj_context_destroy(ctx);
}

INSTANTIATE_TEST_SUITE_P(National, HeightModels, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<Model> &i) {
                             return std::string(i.param.bin).substr(0, 9);
                         });

}  // namespace
