// The faces' height models against PROJ's vgridshift on the GeoTIFFs they
// come from: at every mark of the national triangulation and at random
// positions over each grid (cell edges and coast cells included), the model
// gives a value exactly where PROJ does and the same value within 0.1 mm.
// Models are read once and shared: a second load of an unchanged file is
// the same object, a changed file is read again.
#include <gtest/gtest.h>
#include <proj.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "height_model.h"

namespace {

using kform::api::HeightModel;

struct Case {
    const char *bin, *tif;
};
const Case kCases[] = {
    {"href2018b_nn2000.bin", "no_kv_HREF2018B_NN2000_EUREF89.tif"},
    {"href2008a_nn1954.bin", "no_kv_href2008a.tif"},
};

bool exists(const std::string &p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// EUREF89 longitude, latitude of every mark (the source columns).
std::vector<std::pair<double, double>> tin_marks() {
    std::ifstream f(std::string(KFORM_SOURCE_DIR) + "/data/no_kv_ETRS89NO_NGO48_TIN.json");
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    std::vector<std::pair<double, double>> marks;
    size_t at = text.find("\"vertices\":[");
    if (at == std::string::npos) return marks;
    at += 12;
    while (at < text.size() && text[at] == '[') {
        double v[4];
        const char *p = text.c_str() + at + 1;
        for (double &x : v) {
            char *end = nullptr;
            x = std::strtod(p, &end);
            p = end + 1;  // past the comma or the closing bracket
        }
        marks.emplace_back(v[0], v[1]);
        at = static_cast<size_t>(p - text.c_str());
        if (at < text.size() && text[at] == ',') ++at;
    }
    return marks;
}

class Proj {
  public:
    explicit Proj(const std::string &tif) : ctx_(proj_context_create()) {
        const std::string def = "+proj=vgridshift +grids=" + tif + " +multiplier=1";
        pj_ = proj_create(ctx_, def.c_str());
    }
    ~Proj() {
        if (pj_) proj_destroy(pj_);
        proj_context_destroy(ctx_);
    }
    bool ok() const { return pj_ != nullptr; }
    // The model value at (lat, lon) in degrees, NaN where PROJ gives none.
    double value(double lat, double lon) const {
        proj_errno_reset(pj_);
        PJ_COORD r = proj_trans(pj_, PJ_FWD, proj_coord(proj_torad(lon), proj_torad(lat), 0, 0));
        return proj_errno(pj_) || !std::isfinite(r.lpz.z) ? NAN : r.lpz.z;
    }

  private:
    PJ_CONTEXT *ctx_;
    PJ *pj_ = nullptr;
};

class HeightLayer : public ::testing::TestWithParam<Case> {};

TEST_P(HeightLayer, AnswersWhereVgridshiftAnswersAndAgrees) {
    const Case &c = GetParam();
    const std::string tif = std::string(KFORM_SOURCE_DIR) + "/data/" + c.tif;
    if (!exists(tif)) GTEST_SKIP() << tif << " is not there";
    std::string error;
    const auto model = HeightModel::load(std::string(KFORM_SOURCE_DIR) + "/data/" + c.bin, error);
    ASSERT_TRUE(model) << error;
    const Proj proj(tif);
    ASSERT_TRUE(proj.ok());

    int compared = 0, none = 0;
    double worst = 0;
    const auto check = [&](double lat, double lon) {
        const double expected = proj.value(lat, lon);
        double v = NAN;
        const bool ours = model->value(lat, lon, v);
        EXPECT_EQ(ours, !std::isnan(expected)) << lat << " " << lon << ": PROJ " << expected;
        if (ours && !std::isnan(expected)) {
            EXPECT_NEAR(v, expected, 1e-4) << lat << " " << lon;
            worst = std::max(worst, std::fabs(v - expected));
            ++compared;
        } else {
            ++none;
        }
    };
    // Every mark of the triangulation (26,097; about a hundred lie in a
    // cell with a sea node, some on skerries in cells without data).
    const auto marks = tin_marks();
    ASSERT_EQ(marks.size(), 26097u);
    for (const auto &[lon, lat] : marks) check(lat, lon);
    EXPECT_GT(compared, 25000);
    std::printf("%s: %d of the marks have a value\n", c.bin, compared);
    // Random positions over the grid, a third of them within a millionth of
    // a cell of a node row or column.
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> lat_d(57.8, 72.0), lon_d(4.0, 32.0), u(-1e-6, 1e-6);
    for (int i = 0; i < 40000; ++i) {
        double lat = lat_d(rng), lon = lon_d(rng);
        if (i % 3 == 0) lat = (std::round(lat / 0.1) + u(rng)) * 0.1;  // a node row of both grids
        if (i % 3 == 1) lon = (std::round(lon / 0.2) + u(rng)) * 0.2;
        check(lat, lon);
    }
    EXPECT_GT(none, 0);  // the sea
    std::printf("%s: %d positions compared, largest difference %.2g m; %d without a value\n",
                c.bin, compared, worst, none);
}

INSTANTIATE_TEST_SUITE_P(National, HeightLayer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             return std::string(i.param.bin).substr(0, 9);
                         });

// A copy of a model in a scratch folder: loaded twice it is one object;
// rewritten, the next load reads the new file; a truncated or missing file
// is refused with its name.
TEST(HeightModelFile, SharedWhileUnchangedAndReadAgainWhenChanged) {
    const char *tmpdir = std::getenv("TMPDIR");
    std::string base = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/kform-height-model-XXXXXX";
    std::vector<char> dir_name(base.begin(), base.end());
    dir_name.push_back('\0');
    ASSERT_NE(mkdtemp(dir_name.data()), nullptr);
    const std::string dir = dir_name.data(), path = dir + "/model.bin";
    std::ifstream src(std::string(KFORM_SOURCE_DIR) + "/data/href2018b_nn2000.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    std::ofstream(path, std::ios::binary) << bytes;

    std::string error;
    const auto a = HeightModel::load(path, error), b = HeightModel::load(path, error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_EQ(a.get(), b.get());
    double v = 0;
    ASSERT_TRUE(a->value(60.0, 10.0, v));
    EXPECT_NEAR(v, 40.564, 0.0005);

    // Replaced by a file of other values (every node + 1 m).
    std::string shifted = bytes;
    for (size_t at = 64; at + 4 <= shifted.size(); at += 4) {
        float f;
        std::memcpy(&f, shifted.data() + at, 4);
        if (f != 0 && f < 9000) f += 1;
        std::memcpy(&shifted[at], &f, 4);
    }
    const std::string next = dir + "/next.bin";
    std::ofstream(next, std::ios::binary) << shifted;
    ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
    const auto c = HeightModel::load(path, error);
    ASSERT_TRUE(c) << error;
    ASSERT_TRUE(c->value(60.0, 10.0, v));
    EXPECT_NEAR(v, 41.564, 0.0005);
    ASSERT_TRUE(a->value(60.0, 10.0, v));  // the first stays as it was
    EXPECT_NEAR(v, 40.564, 0.0005);

    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    EXPECT_FALSE(HeightModel::load(path, error));
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    std::remove(path.c_str());
    EXPECT_FALSE(HeightModel::load(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    ::rmdir(dir.c_str());
}

}  // namespace
