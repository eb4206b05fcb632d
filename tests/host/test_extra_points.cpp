// Host view of the extra common points: a file of three points read with
// EkstrapktOn takes over the municipal formula of the Fjellstad library
// (mode 2), joins its data set (mode 1), and EkstrapktOff brings back the
// data set alone; SosiTrans2 reports the points each conversion used.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "../common/reported.h"
#include "library_loader.h"

namespace fs = std::filesystem;

namespace {

// Three points in the Fjellstad area: EUREF89 UTM zone 32 and NGO1948 axis 2.
struct Point {
    const char *nr;
    double north, east;  // EUREF89 UTM zone 32
    double x, y;         // NGO1948 axis 2
};
const Point kPoints[3] = {
    {"EKS1    ", 6451814.663, 423331.937, 22480.961, -40544.596},
    {"EKS2    ", 6457170.466, 435177.569, 27946.536, -28745.141},
    {"EKS3    ", 6446430.190, 414395.756, 17012.789, -49433.041},
};

struct Conversion {
    int32_t ret = 0;
    int16_t status = -1;
    double xo = 0, yo = 0;
    int32_t count = -1;
    std::string ids;  // count identifiers of 8 characters
};

class ExtraPointsHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lib_.handle, nullptr) << dlerror();
        on_ = lib_.get<kform_EkstrapktOn_fn>("_EkstrapktOn");
        off_ = lib_.get<kform_EkstrapktOff_fn>("_EkstrapktOff");
        trans2_ = lib_.get<kform_SosiTrans2_fn>("_SosiTrans2");
        ASSERT_TRUE(on_ && off_ && trans2_);

        std::random_device rd;
        std::ostringstream name;
        name << "kform_extra_host_" << ::getpid() << "_" << rd();
        dir_ = fs::temp_directory_path() / name.str();
        fs::create_directories(dir_);
        file_ = dir_ / "ekstra.txt";
        std::ofstream out(file_);
        out << "Fellespunkter EUREF89 SONE 32 NGO1948 AKSE 2 P,N,E\n";
        out.precision(3);
        out << std::fixed;
        for (const Point &p : kPoints)
            out << p.nr << ' ' << p.north << ' ' << p.east << ' ' << p.x << ' ' << p.y << '\n';
    }
    void TearDown() override {
        if (off_) off_();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    int16_t on(int16_t mode) {
        const std::string name = file_.string();
        const int16_t len = static_cast<int16_t>(name.size());
        int16_t status = -1;
        on_(name.c_str(), &len, &mode, &status);
        return status;
    }

    Conversion convert(int16_t from, int16_t to, double x, double y) {
        const kform_test::Reported r = kform_test::sosi2(trans2_, from, x, y, 0, to);
        return Conversion{r.ret, r.status, r.x, r.y, r.count, r.used_ids()};
    }

    static std::set<std::string> id_set(const Conversion &c) {
        std::set<std::string> s;
        for (std::size_t i = 0; i + 8 <= c.ids.size(); i += 8) s.insert(c.ids.substr(i, 8));
        return s;
    }

    KformLibrary lib_{"fjellstad"};
    kform_EkstrapktOn_fn on_ = nullptr;
    kform_EkstrapktOff_fn off_ = nullptr;
    kform_SosiTrans2_fn trans2_ = nullptr;
    fs::path dir_, file_;
};

const std::set<std::string> kExtraIds = {"EKS1    ", "EKS2    ", "EKS3    "};

TEST_F(ExtraPointsHost, ExtraPointsAloneReplaceTheDataSet) {
    const Conversion before = convert(2, 22, kPoints[0].x, kPoints[0].y);
    ASSERT_EQ(before.status, 0);
    ASSERT_EQ(before.count, 20);

    ASSERT_EQ(on(2), 0);
    for (const Point &p : kPoints) {
        SCOPED_TRACE(p.nr);
        // At a common point the formula reproduces the point (to the
        // millimetre of the file), in both directions, and names it first.
        Conversion fwd = convert(2, 22, p.x, p.y);
        ASSERT_EQ(fwd.status, 0);
        EXPECT_EQ(fwd.ret, 0);
        ASSERT_EQ(fwd.count, 3);
        EXPECT_EQ(id_set(fwd), kExtraIds);
        EXPECT_EQ(fwd.ids.substr(0, 8), p.nr);
        EXPECT_NEAR(fwd.xo, p.north, 0.001);
        EXPECT_NEAR(fwd.yo, p.east, 0.001);

        Conversion inv = convert(22, 2, p.north, p.east);
        ASSERT_EQ(inv.status, 0);
        ASSERT_EQ(inv.count, 3);
        EXPECT_EQ(inv.ids.substr(0, 8), p.nr);
        EXPECT_NEAR(inv.xo, p.x, 0.001);
        EXPECT_NEAR(inv.yo, p.y, 0.001);
    }
    // Far from all three, in the same area: still exactly these three.
    Conversion far = convert(2, 22, 40000.0, -50000.0);
    ASSERT_EQ(far.status, 0);
    EXPECT_EQ(far.count, 3);
    EXPECT_EQ(id_set(far), kExtraIds);

    // Back to the data set alone: the earlier result, bit for bit.
    off_();
    const Conversion after = convert(2, 22, kPoints[0].x, kPoints[0].y);
    ASSERT_EQ(after.status, 0);
    EXPECT_EQ(after.count, 20);
    EXPECT_EQ(after.ids, before.ids);
    EXPECT_EQ(after.xo, before.xo);
    EXPECT_EQ(after.yo, before.yo);
}

TEST_F(ExtraPointsHost, ExtraPointsJoinTheDataSet) {
    ASSERT_EQ(on(1), 0);
    const Point &p = kPoints[0];
    Conversion c = convert(2, 22, p.x, p.y);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.count, 20);
    EXPECT_EQ(c.ids.substr(0, 8), p.nr);
    EXPECT_NEAR(c.xo, p.north, 0.001);
    EXPECT_NEAR(c.yo, p.east, 0.001);
}

}  // namespace
