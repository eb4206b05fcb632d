// Closure of SosiTrans inside the Fjellstad area: a set of positions is
// taken into every SOSI system the library knows, converted from there into
// every other system and back, and the return trip compared with the start.
// Bounds per kind of path: a projection and its inverse within one datum
// closes to a millimetre; a UTM zone change runs on a fitted polynomial; the
// paths through the municipal formula, the national formula and the local
// Helmert step are fitted in each direction separately; and UTM zones whose
// central meridian lies 13 to 25 degrees from the area use the projection far
// outside its zone. The largest closure of every kind is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "library_loader.h"

namespace {

constexpr double kSec = 3600.0;

const int16_t kCodes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  21, 22, 23, 24,
                          25, 26, 31, 32, 33, 34, 35, 36, 50, 53, 54, 84};

// EUREF89 latitude and longitude (degrees) inside the area polygon.
const double kPositions[][2] = {{58.25, 7.70}, {58.12, 7.55}, {58.35, 7.95}, {58.20, 7.90},
                                {58.30, 7.60}, {58.10, 7.98}, {58.38, 7.50}};

bool geographic(int code) { return code == 9 || code == 50 || code == 84; }
bool euref(int code) { return code == 84 || (code >= 21 && code <= 26); }
bool ed50(int code) { return code == 50 || (code >= 31 && code <= 36); }
bool ngo(int code) { return code >= 1 && code <= 9; }
bool local(int code) { return code == 53 || code == 54; }
bool far_zone(int code) { return code == 25 || code == 26 || code == 35 || code == 36; }
bool outside_axis_box(int code) { return code >= 4 && code <= 8; }

enum Path { Projection, ZoneChange, Prediction, National, Both, Helmert, FarZone, kPaths };
const char *const kPathNames[kPaths] = {
    "projection and its inverse",  "UTM zone or NGO1948 axis change",
    "municipal prediction",        "national formula",
    "national and municipal",      "local Helmert step",
    "far UTM zone"};
// Largest closure allowed, metres.
const double kBound[kPaths] = {0.001, 0.002, 0.01, 0.01, 0.01, 0.01, 0.1};

Path path_of(int a, int b) {
    if (far_zone(a) || far_zone(b)) return FarZone;
    if (local(a) || local(b)) return Helmert;
    const bool same_datum =
        (euref(a) && euref(b)) || (ed50(a) && ed50(b)) || (ngo(a) && ngo(b));
    if (same_datum) return geographic(a) || geographic(b) ? Projection : ZoneChange;
    if (ngo(a) || ngo(b)) return euref(a) || euref(b) ? Prediction : National;
    return Both;
}

struct Call {
    double x, y, h;
    int16_t status;
};

Call convert(kform_SosiTrans_fn f, int16_t from, double x, double y, double h, int16_t to) {
    Call c{0, 0, 0, -1};
    f(&from, &x, &y, &h, &to, &c.x, &c.y, &c.h, &c.status);
    return c;
}

TEST(Closure, EveryPairOfSystemsInsideFjellstad) {
    KformLibrary lib("fjellstad");
    ASSERT_NE(lib.handle, nullptr);
    auto sosi = lib.get<kform_SosiTrans_fn>("_SosiTrans");
    ASSERT_NE(sosi, nullptr);

    double worst[kPaths] = {};
    std::string worst_pair[kPaths];
    for (const auto &p : kPositions) {
        const double h = 50;
        // metres per second of arc of latitude and of longitude here
        const double m_lat = 30.87, m_lon = 30.87 * std::cos(p[0] * 3.14159265358979 / 180);
        for (int16_t a : kCodes) {
            const Call start = convert(sosi, 84, p[0] * kSec, p[1] * kSec, h, a);
            ASSERT_EQ(start.status, 0) << "84 to " << a;
            if (outside_axis_box(a)) {
                // Axes 4 to 8 do not reach this far south: their boxes reject
                // the position as a source.
                EXPECT_EQ(convert(sosi, a, start.x, start.y, h, 84).status, 19) << a;
                continue;
            }
            for (int16_t b : kCodes) {
                if (b == a || outside_axis_box(b)) continue;
                const Call there = convert(sosi, a, start.x, start.y, h, b);
                ASSERT_EQ(there.status, 0) << a << " to " << b;
                const Call back = convert(sosi, b, there.x, there.y, there.h, a);
                ASSERT_EQ(back.status, 0) << b << " to " << a;
                EXPECT_EQ(back.h, h) << a << " to " << b << " and back";
                double dx = back.x - start.x, dy = back.y - start.y;
                if (geographic(a)) {
                    dx *= m_lat;
                    dy *= m_lon;
                }
                const double d = std::hypot(dx, dy);
                const Path k = path_of(a, b);
                EXPECT_LE(d, kBound[k]) << a << " to " << b << " and back at " << p[0] << " "
                                        << p[1] << " (" << kPathNames[k] << ")";
                if (d > worst[k]) {
                    worst[k] = d;
                    worst_pair[k] = std::to_string(a) + " <-> " + std::to_string(b);
                }
            }
        }
    }
    for (int k = 0; k < kPaths; ++k)
        std::printf("[ closure  ] %-40s largest %.2f mm (%s)\n", kPathNames[k], worst[k] * 1000,
                    worst_pair[k].c_str());
}

}  // namespace
