// K522 map sheets: worked cases, edge tolerances, the replacement and
// exclusion lists, coverage of mainland towns, a sweep that checks every
// sheet against its latitude row and column, and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "kform.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;

struct Sheet {
    int sheet, quarter, flag;
};

Sheet k522_rad(double lat, double lon) {
    int16_t s = -7, q = -7, f = -7;
    K522(&lat, &lon, &s, &q, &f);
    return {s, q, f};
}

Sheet k522_deg(double lat, double lon) { return k522_rad(lat * kRadPerDeg, lon * kRadPerDeg); }

// The sheet grid as the map series defines it, in degrees and seconds of arc.
struct Grid {
    double origin_s, width_s;
};
Grid grid_of_row(int rr) {
    if (rr <= 18) return {4 * 3600 + 43 * 60 + 10, 45 * 60};
    if (rr <= 30) return {5 * 3600 + 13 * 60 + 10, 60 * 60};
    return {13 * 3600 + 49 * 60 + 10, 72 * 60};
}

// Bounds of a sheet quarter: latitude in degrees, longitude in seconds.
struct Box {
    double lat_s, lat_n, lon_w, lon_e;
};
Box quarter_box(int sheet, int quarter) {
    const int cc = sheet / 100, rr = sheet % 100;
    const Grid g = grid_of_row(rr);
    const double south = 58.0 + (rr - 11) * 0.5;
    const double west = g.origin_s + (cc - 11) * g.width_s;
    const bool north = quarter == 1 || quarter == 4;
    const bool east = quarter == 1 || quarter == 2;
    Box b;
    b.lat_s = south + (north ? 0.25 : 0.0);
    b.lat_n = b.lat_s + 0.25;
    b.lon_w = west + (east ? g.width_s / 2 : 0.0);
    b.lon_e = b.lon_w + g.width_s / 2;
    return b;
}

Sheet at_centre(int sheet, int quarter) {
    const Box b = quarter_box(sheet, quarter);
    return k522_deg((b.lat_s + b.lat_n) / 2, (b.lon_w + b.lon_e) / 2 / 3600.0);
}

// ---- worked cases -----------------------------------------------------------

struct SheetCase {
    const char *what;
    double lat, lon;  // radians
    Sheet expected;
};

void PrintTo(const SheetCase &c, std::ostream *os) { *os << c.what; }

class K522Cases : public ::testing::TestWithParam<SheetCase> {};

TEST_P(K522Cases, SheetQuarterFlag) {
    const SheetCase &c = GetParam();
    const Sheet s = k522_rad(c.lat, c.lon);
    EXPECT_EQ(s.flag, c.expected.flag) << c.what;
    if (c.expected.flag != -1) {
        EXPECT_EQ(s.sheet, c.expected.sheet) << c.what;
        EXPECT_EQ(s.quarter, c.expected.quarter) << c.what;
    }
}

constexpr double D = kRadPerDeg;
constexpr double kSecPerRad = 206264.8062;  // the unit's own factor
// Longitude whose whole seconds are `seconds` east of Greenwich.
constexpr double sec(double seconds) { return (seconds + 0.5) / kSecPerRad; }

INSTANTIATE_TEST_SUITE_P(
    Worked, K522Cases,
    ::testing::Values(
        SheetCase{"Oslo", 59.91 * D, 10.75 * D, {1914, 4, 0}},
        SheetCase{"exactly 60N falls just south of the line", 60.0 * D, 10.75 * D, {1914, 4, 1}},
        SheetCase{"60.0001N is north of it, still near", 60.0001 * D, 10.75 * D, {1915, 3, 1}},
        SheetCase{"south of row 11", 57.8 * D, 8.0 * D, {0, 0, -1}},
        SheetCase{"far south", 57.4 * D, 8.0 * D, {0, 0, -1}},
        SheetCase{"northern half of row 37", 71.3 * D, 26.0 * D, {0, 0, -1}},
        SheetCase{"north of row 37", 71.6 * D, 26.0 * D, {0, 0, -1}},
        SheetCase{"first column admits quarter 2", 61.1 * D, 4.5 * D, {1017, 2, 0}},
        SheetCase{"west of the origin, replaced", 68.1 * D, (12 + 20 / 60.0) * D, {1031, 3, 2}},
        SheetCase{"2337 quarter 3 west of 28d17'30\"", 71.1 * D, 28.25 * D, {2237, 2, 2}},
        SheetCase{"2337 quarter 3 east of 28d17'30\"", 71.1 * D, (28 + 20 / 60.0) * D, {2336, 4, 2}},
        SheetCase{"2337 quarter 3 on 101850\" goes west", 71.1 * D, 101850.0 / kSecPerRad, {2237, 2, 2}},
        SheetCase{"excluded in every quarter", 67.6 * D, 13.5 * D, {0, 0, -1}},
        SheetCase{"east of the last column", 59.91 * D, 14.0 * D, {0, 0, -1}},
        SheetCase{"first column, quarter above its limit", 59.1 * D, sec(16990 + 100), {0, 0, -1}},
        SheetCase{"first column, quarter at its limit", 59.1 * D, sec(16990 + 1400), {1113, 2, 0}},
        SheetCase{"last column, quarter below its limit", 58.6 * D, sec(16990 + 6 * 2700 + 1400), {0, 0, -1}},
        SheetCase{"last column, quarter at its limit", 58.6 * D, sec(16990 + 6 * 2700 + 100), {1712, 3, 0}}),
    [](const auto &info) { return std::to_string(info.index); });

// Longitude edge tolerance: strictly within 2" of a sheet or quarter line.
// Row 16, southern half, columns 11 and 12 (origin 16990", width 2700").
INSTANTIATE_TEST_SUITE_P(
    LongitudeTolerance, K522Cases,
    ::testing::Values(
        SheetCase{"m = 1", 60.6 * D, sec(16990 + 1), {1116, 3, 1}},
        SheetCase{"m = 2", 60.6 * D, sec(16990 + 2), {1116, 3, 0}},
        SheetCase{"m = 0 on the sheet line", 60.6 * D, sec(16990), {1116, 3, 1}},
        SheetCase{"m = W - 1", 60.6 * D, sec(16990 + 2699), {1116, 2, 1}},
        SheetCase{"m = W - 2", 60.6 * D, sec(16990 + 2698), {1116, 2, 0}},
        SheetCase{"m = H stays west", 60.6 * D, sec(16990 + 1350), {1116, 3, 1}},
        SheetCase{"m = H + 1", 60.6 * D, sec(16990 + 1351), {1116, 2, 1}},
        SheetCase{"m = H + 2", 60.6 * D, sec(16990 + 1352), {1116, 2, 0}},
        SheetCase{"m = H - 2", 60.6 * D, sec(16990 + 1348), {1116, 3, 0}},
        SheetCase{"next column, m = 1", 60.6 * D, sec(16990 + 2701), {1216, 3, 1}}),
    [](const auto &info) { return std::to_string(info.index); });

// Latitude edge tolerance: |w| in double, |w - 0.5| and |w - 1| after rounding
// to single precision. The latitudes are chosen so that the difference lies
// just below 0.0003 in double but rounds up to the single-precision 0.0003.
INSTANTIATE_TEST_SUITE_P(
    LatitudeTolerance, K522Cases,
    ::testing::Values(
        SheetCase{"w just below 0.0003", 1.0472001692468091, 10.75 * D, {1915, 3, 1}},
        SheetCase{"w - 0.5 rounds up to 0.0003", 1.0515634923770298, 10.75 * D, {1915, 4, 0}},
        SheetCase{"w - 1 rounds up to -0.0003", 1.0559215795194967, 10.75 * D, {1915, 4, 0}},
        SheetCase{"0.3\" north of the quarter line", (60.25 + 0.3 / 3600) * D, 10.75 * D, {1915, 4, 1}},
        SheetCase{"0.3\" south of the quarter line", (60.25 - 0.3 / 3600) * D, 10.75 * D, {1915, 3, 1}},
        SheetCase{"1\" north of the quarter line", (60.25 + 1.0 / 3600) * D, 10.75 * D, {1915, 4, 0}},
        SheetCase{"1\" south of the sheet line", (60.5 - 1.0 / 3600) * D, 10.75 * D, {1915, 4, 0}}),
    [](const auto &info) { return std::to_string(info.index); });

// No input may crash or give a sheet where there is none.
INSTANTIATE_TEST_SUITE_P(
    HostileInput, K522Cases,
    ::testing::Values(
        SheetCase{"NaN latitude", std::numeric_limits<double>::quiet_NaN(), 0.2, {0, 0, -1}},
        SheetCase{"NaN longitude", 1.05, std::numeric_limits<double>::quiet_NaN(), {0, 0, -1}},
        SheetCase{"+inf latitude", std::numeric_limits<double>::infinity(), 0.2, {0, 0, -1}},
        SheetCase{"-inf latitude", -std::numeric_limits<double>::infinity(), 0.2, {0, 0, -1}},
        SheetCase{"+inf longitude", 1.05, std::numeric_limits<double>::infinity(), {0, 0, -1}},
        SheetCase{"-inf longitude", 1.05, -std::numeric_limits<double>::infinity(), {0, 0, -1}},
        SheetCase{"huge latitude", 1e300, 0.2, {0, 0, -1}},
        SheetCase{"huge longitude", 1.05, 1e300, {0, 0, -1}},
        SheetCase{"longitude beyond the 32-bit seconds", 1.05, 2.2e4, {0, 0, -1}},
        SheetCase{"negative huge longitude", 1.05, -1e20, {0, 0, -1}},
        SheetCase{"largest finite", std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::max(), {0, 0, -1}}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(K522Output, NoSheetClearsSheetAndQuarter) {
    double lat = 57.0 * D, lon = 10.0 * D;
    int16_t s = 1234, q = 3, f = 5;
    K522(&lat, &lon, &s, &q, &f);
    EXPECT_EQ(f, -1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(q, 0);
}

// ---- replaced and excluded quarters ------------------------------------------

struct Replacement {
    int sheet, quarter, to_sheet, to_quarter;
    bool live;  // false: the quarter lies outside its half-row's columns
};

// Every replacement must point at an existing quarter that adjoins the
// replaced one. Four listed quarters lie outside the columns of their
// half-row; the range test comes first, so they stay without a sheet.
TEST(K522Replacement, EveryReplacedQuarterGoesToAnAdjoiningExistingQuarter) {
    const Replacement table[] = {
        {931, 2, 1031, 3, true},   {1016, 2, 1116, 3, true},  {1112, 1, 1212, 4, true},
        {1114, 3, 1114, 2, true},  {1211, 4, 1211, 1, false}, {1531, 4, 1532, 3, true},
        {1730, 2, 1729, 1, true},  {1822, 1, 1822, 4, true},  {1829, 3, 1729, 1, false},
        {1830, 2, 1830, 3, true},  {1836, 4, 1836, 1, true},  {1912, 1, 2012, 4, true},
        {2115, 1, 2115, 4, true},  {2116, 2, 2116, 3, false}, {2118, 2, 2118, 3, true},
        {2118, 4, 2018, 1, true},  {2127, 3, 2127, 4, false}, {2133, 4, 2033, 1, true},
        {2228, 4, 2128, 1, true},  {2330, 1, 1431, 3, true},  {2330, 4, 1431, 3, true},
        {2536, 3, 2436, 2, true},
        // Sheet 2337 quarter 3, split at 28d17'30" (centre checked in the worked cases).
        {2337, 3, 2237, 2, true},  {2337, 3, 2336, 4, true}};
    for (const Replacement &r : table) {
        const std::string what = std::to_string(r.sheet) + "/" + std::to_string(r.quarter) +
                                 " -> " + std::to_string(r.to_sheet) + "/" +
                                 std::to_string(r.to_quarter);
        const Box from = quarter_box(r.sheet, r.quarter);
        const Box to = quarter_box(r.to_sheet, r.to_quarter);
        const bool touch_lat = from.lat_s <= to.lat_n + 1e-9 && to.lat_s <= from.lat_n + 1e-9;
        const bool touch_lon = from.lon_w <= to.lon_e + 1e-6 && to.lon_w <= from.lon_e + 1e-6;
        EXPECT_TRUE(touch_lat && touch_lon) << what << " do not adjoin";

        const Sheet got = at_centre(r.sheet, r.quarter);
        if (!r.live) {
            EXPECT_EQ(got.flag, -1) << what;
            continue;
        }
        const Sheet target = at_centre(r.to_sheet, r.to_quarter);
        EXPECT_EQ(target.flag, 0) << what << ": the replacement is not a quarter of its own";
        EXPECT_EQ(target.sheet, r.to_sheet) << what;
        EXPECT_EQ(target.quarter, r.to_quarter) << what;

        if (r.sheet == 2337) continue;
        EXPECT_EQ(got.flag, 2) << what;
        EXPECT_EQ(got.sheet, r.to_sheet) << what;
        EXPECT_EQ(got.quarter, r.to_quarter) << what;
    }
}

TEST(K522Excluded, ExcludedQuartersHaveNoSheetButTheirNeighboursDo) {
    const int excluded[][2] = {{1812, 1}, {1829, 1}, {1930, 1}, {1930, 2}, {1930, 3}, {1930, 4},
                               {1632, 2}, {1732, 3}, {1732, 1}, {2133, 3}, {2133, 2}, {2233, 3},
                               {2233, 2}, {2333, 3}, {2133, 1}, {2233, 4}, {2233, 1}, {2333, 4},
                               {2134, 2}, {2234, 3}, {2234, 2}, {2334, 3}, {1635, 1}};
    for (const auto &e : excluded)
        EXPECT_EQ(at_centre(e[0], e[1]).flag, -1) << e[0] << "/" << e[1];
    // Quarters of the same sheets that stay in the series.
    EXPECT_EQ(at_centre(1812, 4).flag, 0);
    EXPECT_EQ(at_centre(1732, 4).flag, 0);
    EXPECT_EQ(at_centre(2333, 1).flag, 0);
    EXPECT_EQ(at_centre(1635, 4).flag, 0);
}

// ---- coverage -----------------------------------------------------------------

struct Place {
    const char *name;
    double lat, lon;  // degrees
    int sheet, quarter;  // 0: any sheet
};

// Towns from the southern coast to the Russian border: each lies on a sheet,
// and the sheets of a few are known from the printed series.
TEST(K522Coverage, MainlandTownsLieOnSheets) {
    const Place places[] = {
        {"Oslo", 59.910, 10.750, 1914, 4},        {"Bergen", 60.392, 5.324, 1115, 1},
        {"Trondheim", 63.430, 10.395, 1621, 4},   {"Bodo", 67.280, 14.405, 2029, 4},
        {"Alta", 69.969, 23.272, 1834, 1},        {"Kirkenes", 69.727, 30.045, 2434, 2},
        {"Kristiansand", 58.146, 7.996, 0, 0},    {"Mandal", 58.029, 7.461, 0, 0},
        {"Farsund", 58.095, 6.804, 0, 0},         {"Egersund", 58.451, 5.999, 0, 0},
        {"Stavanger", 58.970, 5.733, 0, 0},       {"Haugesund", 59.413, 5.268, 0, 0},
        {"Utsira", 59.307, 4.880, 0, 0},          {"Floro", 61.600, 5.032, 0, 0},
        {"Maloy", 61.935, 5.113, 0, 0},           {"Svinoy", 62.333, 5.270, 0, 0},
        {"Alesund", 62.472, 6.155, 0, 0},         {"Molde", 62.737, 7.160, 0, 0},
        {"Kristiansund", 63.110, 7.728, 0, 0},    {"Halten", 64.172, 9.411, 0, 0},
        {"Namsos", 64.466, 11.495, 0, 0},         {"Bronnoysund", 65.474, 12.212, 0, 0},
        {"Traena", 66.497, 12.093, 0, 0},         {"Mo i Rana", 66.313, 14.142, 0, 0},
        {"Rost", 67.517, 12.104, 0, 0},           {"Leknes", 68.147, 13.611, 0, 0},
        {"Svolvaer", 68.234, 14.568, 0, 0},       {"Narvik", 68.438, 17.427, 0, 0},
        {"Harstad", 68.798, 16.541, 0, 0},        {"Andenes", 69.314, 16.119, 0, 0},
        {"Tromso", 69.649, 18.955, 0, 0},         {"Treriksroysa", 69.058, 20.549, 0, 0},
        {"Skjervoy", 70.032, 20.976, 0, 0},       {"Hammerfest", 70.663, 23.682, 0, 0},
        {"Nordkapp", 71.170, 25.783, 0, 0},       {"Mehamn", 71.036, 27.849, 0, 0},
        {"Berlevag", 70.857, 29.086, 0, 0},       {"Vardo", 70.370, 31.110, 0, 0},
        {"Vadso", 70.074, 29.750, 0, 0},          {"Grense Jakobselv", 69.791, 30.811, 0, 0},
        {"Karasjok", 69.472, 25.511, 0, 0},       {"Kautokeino", 69.012, 23.041, 0, 0},
        {"Halden", 59.123, 11.387, 0, 0},         {"Elverum", 60.881, 11.562, 0, 0},
        {"Roros", 62.575, 11.384, 0, 0},          {"Lillehammer", 61.115, 10.466, 0, 0},
        {"Geilo", 60.534, 8.206, 0, 0},           {"Odda", 60.069, 6.546, 0, 0}};
    for (const Place &p : places) {
        const Sheet s = k522_deg(p.lat, p.lon);
        EXPECT_NE(s.flag, -1) << p.name;
        if (p.sheet != 0) {
            EXPECT_EQ(s.sheet, p.sheet) << p.name;
            EXPECT_EQ(s.quarter, p.quarter) << p.name;
        }
    }
}

// Sweep over the mainland: wherever a sheet is found, its number and quarter
// must match the latitude row and the column of the point, and the near-line
// flag must appear only near lines.
TEST(K522Sweep, SheetsMatchTheirRowAndColumn) {
    const int replaced[][2] = {{931, 2},  {1016, 2}, {1112, 1}, {1114, 3}, {1211, 4}, {1531, 4},
                               {1730, 2}, {1822, 1}, {1829, 3}, {1830, 2}, {1836, 4}, {1912, 1},
                               {2115, 1}, {2116, 2}, {2118, 2}, {2118, 4}, {2127, 3}, {2133, 4},
                               {2228, 4}, {2330, 1}, {2330, 4}, {2536, 3}, {2337, 3}};
    int found = 0, mismatches = 0;
    for (int i = 0; i < 675; ++i) {
        const double lat = 58.0 + 0.02 * i + 0.0037;
        const int rr = 11 + static_cast<int>(std::floor((lat - 58.0) * 2.0));
        const double w = (lat - 58.0) * 2.0 - (rr - 11);
        const bool north = w > 0.5;
        const double lat_gap = std::min({w, std::fabs(w - 0.5), 1.0 - w});
        for (int j = 0; j < 900; ++j) {
            const double lon_s = (4.0 + 0.03 * j) * 3600.0 + 7.3;
            const Grid g = grid_of_row(rr);
            const double off = lon_s - g.origin_s;
            const int cc = 11 + static_cast<int>(std::floor(off / g.width_s));
            const double m = off - (cc - 11) * g.width_s;
            const bool east = m > g.width_s / 2;
            const double lon_gap = std::min({m, std::fabs(m - g.width_s / 2), g.width_s - m});
            const int quarter = north ? (east ? 1 : 4) : (east ? 2 : 3);
            const int sheet = 100 * cc + rr;

            // Within a second of a meridian line the whole seconds the
            // library works in may put the point on either side.
            if (lon_gap < 1.5) continue;
            const Sheet s = k522_deg(lat, lon_s / 3600.0);
            if (s.flag == -1) continue;
            ++found;
            bool ok;
            const bool near_line = lat_gap < 0.0002;
            const bool clear_of_lines = lat_gap > 0.0004 && lon_gap > 3.0;
            if (s.flag == 2) {
                ok = false;
                for (const auto &r : replaced) ok = ok || (r[0] == sheet && r[1] == quarter);
            } else {
                ok = s.sheet == sheet && s.quarter == quarter &&
                     (s.flag == 1 ? !clear_of_lines : !near_line);
            }
            if (!ok && ++mismatches <= 10)
                ADD_FAILURE() << "lat " << lat << " lon " << lon_s / 3600.0 << ": got " << s.sheet
                              << "/" << s.quarter << " flag " << s.flag << ", expected " << sheet
                              << "/" << quarter;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The sweep must actually have seen the series (about 30 sheets a row).
    EXPECT_GT(found, 100000);
}

}  // namespace
