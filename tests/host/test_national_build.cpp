// The national build (libkform_norge.so) as a host sees it: conversions
// across mainland Norway against PROJ's tinshift on the published
// triangulation, the statuses outside it, and the exports that describe the
// triangulation instead of a municipal data set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "../unit/temp_dir.h"
#include "../common/reported.h"
#include "library_loader.h"

namespace {

constexpr double kSec = 3600.0;
constexpr double kRad = M_PI / 180.0;
constexpr double kOslo = 10.0 + 43.0 / 60.0 + 22.5 / 3600.0;  // NGO1948 longitudes count from here

const KformLibrary &norge() {
    static KformLibrary lib("norge");
    return lib;
}

using Out = kform_test::Reported;

Out sosi2(int16_t from, double x, double y, int16_t to) {
    auto fn = norge().get<kform_SosiTrans2_fn>("_SosiTrans2");
    return fn ? kform_test::sosi2(fn, from, x, y, 0, to) : Out();
}

TEST(NationalBuild, ConvertsAcrossNorwayLikeTheTriangulation) {
    ASSERT_NE(norge().handle, nullptr);
    // NGO1948 geographic (from the Oslo meridian) to EUREF89; expected values
    // from cct -I +proj=tinshift on the published file. The NGO1948 meridian
    // constants of the conversion chain carry 5e-9 degrees of their own.
    struct Case {
        const char *where;
        double lat, lon, e_lat, e_lon;
    } cases[] = {
        {"Fjellstad", 58.25, 7.70, 58.2508577964, 7.6955778160},
        {"Oslo", 59.91, 10.75, 59.9107873529, 10.7451772492},
        {"Bergen", 60.39, 5.32, 60.3905871952, 5.3155629850},
        {"Tromso", 69.65, 18.96, 69.6500904792, 18.9525283740},
    };
    for (const Case &c : cases) {
        const Out o = sosi2(9, c.lat * kSec, (c.lon - kOslo) * kSec, 84);
        ASSERT_EQ(o.status, 0) << c.where;
        EXPECT_NEAR(o.x / kSec, c.e_lat, 1e-8) << c.where;
        EXPECT_NEAR(o.y / kSec, c.e_lon, 1e-8) << c.where;
        // The three vertices used, and nothing beyond them.
        EXPECT_EQ(o.count, 3) << c.where;
        for (int j = 0; j < 3; ++j) EXPECT_EQ(o.ids[j][0], 'V') << c.where;
        EXPECT_NE(o.id(0), o.id(1));
        EXPECT_EQ(o.ids[3][0], '#') << c.where;
        // And back.
        const Out back = sosi2(84, o.x, o.y, 9);
        ASSERT_EQ(back.status, 0) << c.where;
        EXPECT_NEAR(back.x / kSec, c.lat, 1e-7) << c.where;
        EXPECT_NEAR(back.y / kSec + kOslo, c.lon, 1e-7) << c.where;
    }
    // Into UTM (cct pipeline: inverse tinshift, then UTM on GRS80).
    const Out tromso = sosi2(9, 69.65 * kSec, (18.96 - kOslo) * kSec, 24);
    ASSERT_EQ(tromso.status, 0);
    EXPECT_NEAR(tromso.x, 7728184.0754, 2e-3);
    EXPECT_NEAR(tromso.y, 420549.4002, 2e-3);
    const Out oslo = sosi2(9, 59.91 * kSec, (10.75 - kOslo) * kSec, 22);
    ASSERT_EQ(oslo.status, 0);
    EXPECT_NEAR(oslo.x, 6642762.0553, 2e-3);
    EXPECT_NEAR(oslo.y, 597596.4002, 2e-3);
}

TEST(NationalBuild, OutsideTheTriangles) {
    ASSERT_NE(norge().handle, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        int16_t from;
        double x, y;
        int16_t to, status;
    } cases[] = {
        {"NGO1948 in the Norwegian Sea", 9, 65.0 * kSec, (5.0 - kOslo) * kSec, 84, 19},
        {"EUREF89 in the Norwegian Sea", 84, 65.0 * kSec, 5.0 * kSec, 9, 19},
        {"EUREF89 in Sweden", 84, 59.5 * kSec, 15.0 * kSec, 9, 19},
        {"ED50 to EUREF89 in the sea", 50, 65.0 * kSec, 5.0 * kSec, 84, 90},
        {"EUREF89 to ED50 UTM in the sea", 84, 65.0 * kSec, 5.0 * kSec, 32, 90},
        {"EUREF89 to ED50 in Sweden", 84, 59.5 * kSec, 15.0 * kSec, 50, 90},
        {"NaN latitude", 9, nan, 0.0, 84, 19},
        {"infinite longitude", 84, 60 * kSec, std::numeric_limits<double>::infinity(), 9, 19},
    };
    for (const Case &c : cases) {
        const Out o = sosi2(c.from, c.x, c.y, c.to);
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.count, -7) << c.what;  // nothing reported
    }
    // Inland the ED50 paths run, both ways.
    const Out ed50 = sosi2(84, 59.91 * kSec, 10.75 * kSec, 50);
    ASSERT_EQ(ed50.status, 0);
    const Out back = sosi2(50, ed50.x, ed50.y, 84);
    ASSERT_EQ(back.status, 0);
    EXPECT_NEAR(back.x / kSec, 59.91, 1e-6);
}

TEST(NationalBuild, AreaInformationAndTheOtherExports) {
    const KformLibrary &lib = norge();
    ASSERT_NE(lib.handle, nullptr);
    auto fin = lib.get<kform_finomr_fn>("_finomr");
    auto fin2 = lib.get<kform_finomr2_fn>("_finomr2");
    auto vr = lib.get<kform_VRvnt_fn>("_VRvnt");
    auto inf = lib.get<kform_Infvnt_fn>("_Infvnt");
    auto on = lib.get<kform_EkstrapktOn_fn>("_EkstrapktOn");
    ASSERT_TRUE(fin && fin2 && vr && inf && on);

    // Inside and outside by the triangles, NGO1948 radians from Greenwich.
    struct Area {
        double lat, lon;
        int32_t expected;
    } areas[] = {{59.91, 10.75, 1}, {69.65, 18.96, 1}, {65.0, 5.0, -1}, {59.5, 15.0, -1},
                 {std::numeric_limits<double>::quiet_NaN(), 10.0, -1}};
    for (const Area &a : areas) {
        const double b = a.lat * kRad, l = a.lon * kRad;
        int32_t r = 0, r2 = 0, count = -1;
        double lat[5], lon[5];
        fin(&b, &l, &r);
        fin2(&b, &l, &r2, lat, lon, &count);
        EXPECT_EQ(r, a.expected) << a.lat << " " << a.lon;
        EXPECT_EQ(r2, a.expected);
        EXPECT_EQ(count, -1);
    }
    // The polygon request: the box of the NGO1948 vertex positions.
    double lat[5] = {0}, lon[5] = {0};
    int32_t count = 0, untouched = 7;
    const double zero = 0.0;
    fin2(&zero, &zero, &untouched, lat, lon, &count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(untouched, 7);
    EXPECT_EQ(lat[0], lat[4]);
    EXPECT_EQ(lon[0], lon[4]);
    EXPECT_NEAR(lat[0], 57.69, 0.01);
    EXPECT_NEAR(lat[2], 71.47, 0.01);
    EXPECT_NEAR(lon[0], 3.97, 0.01);
    EXPECT_NEAR(lon[2], 31.82, 0.01);

    int16_t major = 0, minor = 0, len = 0;
    char text[64];
    vr(&major, &minor);
    inf(text, &len);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(std::string(text, len), "Nasjonal triangulering NGO1948 - EUREF89, fastlands-Norge");

    // Extra points need a municipal build: status 97, conversions unchanged.
    const Out before = sosi2(9, 59.91 * kSec, (10.75 - kOslo) * kSec, 84);
    const std::string fixture = std::string(KFORM_TEST_DIR) + "/fixtures/ekstra/order_pne.txt";
    const int16_t flen = static_cast<int16_t>(fixture.size());
    for (int16_t mode : {1, 2}) {
        int16_t st = 0;
        on(fixture.c_str(), &flen, &mode, &st);
        EXPECT_EQ(st, 97);
    }
    const Out after = sosi2(9, 59.91 * kSec, (10.75 - kOslo) * kSec, 84);
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

TEST(NationalBuild, WritesTheVerticesAsCommonPoints) {
    auto write = norge().get<kform_SkrivFellespkt_fn>("_SkrivFellespkt");
    ASSERT_NE(write, nullptr);
    TempDir dir("kform_norge");
    const std::string path = (dir.path() / "vertices.txt").string();
    const int16_t len = static_cast<int16_t>(path.size());
    int16_t st = 0;
    write(path.c_str(), &len, &st);
    ASSERT_EQ(st, 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 26097u + 2);
    EXPECT_EQ(lines[0], "Nasjonal triangulering NGO1948 - EUREF89, fastlands-Norge");
    EXPECT_EQ(lines[1], "EU89-UTM(Sone-32),P,N,E");
    // Vertex 0 lies at EUREF89 63.1316169414 N, 9.1081181515 E.
    EXPECT_EQ(lines[2].substr(0, 8), "V0000000");
    EXPECT_EQ(lines[2].size(), 44u);
    EXPECT_NEAR(std::stod(lines[2].substr(8, 18)), 7001000.0, 2000.0);
    EXPECT_EQ(lines.back().substr(0, 8), "V0026096");
}

}  // namespace
