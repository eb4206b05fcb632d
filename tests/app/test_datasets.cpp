// The common points the faces' layer reads from the generated tables are the
// ones each build writes with SkrivFellespkt: same identifiers in the same
// order, and their EUREF89 positions converted by the build to UTM zone 32
// land on the written northing and easting (three decimals).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "converter.h"
#include "datasets.h"

namespace {

using kform::api::DataPoint;

struct Written {
    std::string id;
    double north, east;
};

std::vector<Written> written_points(const kform::api::Build &build) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kform-datasets-" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    int16_t len = static_cast<int16_t>(path.size()), st = 0;
    build.SkrivFellespkt(path.c_str(), &len, &st);
    EXPECT_EQ(st, 0);
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);  // description
    std::getline(f, line);  // header
    std::vector<Written> out;
    while (std::getline(f, line)) {
        Written w;
        w.id = line.substr(0, 8);
        w.id.erase(w.id.find_last_not_of(' ') + 1);
        std::istringstream(line.substr(8)) >> w.north >> w.east;
        out.push_back(w);
    }
    std::filesystem::remove(path);
    return out;
}

TEST(DataSets, AreThePointsEachBuildWrites) {
    for (const char *name : {"fjellstad", "skjarholm_gml", "skjarholm_ny", "norge"}) {
        SCOPED_TRACE(name);
        kform::api::Build build;
        std::string error;
        ASSERT_TRUE(kform::api::load_build(std::string(KFORM_LIB_DIR) + "/libkform_" + name + ".so",
                                           ".", build, error))
            << error;
        const std::vector<DataPoint> *points = kform::api::build_points(build, error);
        ASSERT_NE(points, nullptr) << error;
        EXPECT_EQ(points, kform::api::data_set_points(name));
        const std::vector<Written> written = written_points(build);
        ASSERT_EQ(points->size(), written.size());
        const kform::api::Converter to_utm(build, *kform::api::find_system("euref89-geo"),
                                           *kform::api::find_system("euref89-utm32"));
        double worst = 0;
        for (size_t i = 0; i < written.size(); ++i) {
            const DataPoint &p = (*points)[i];
            ASSERT_EQ(p.id, written[i].id) << i;
            kform::api::Outcome o;
            to_utm.convert(p.b + p.db, p.l + p.dl, 0, o, false);
            ASSERT_EQ(o.status, 0) << p.id;
            worst = std::max({worst, std::fabs(o.x - written[i].north),
                              std::fabs(o.y - written[i].east)});
        }
        // Half the last written decimal, and a few micrometres between the
        // conversion the build writes with and the one its exports make.
        EXPECT_LE(worst, 0.0006);
    }
    EXPECT_EQ(kform::api::data_set_points("oslo"), nullptr);
}

}  // namespace
