// k522.cpp - K522: the sheet and quarter of the K522 map series a point lies
// on, with a flag for points near a sheet or quarter line, for sheets replaced
// by a neighbour, and for places the series does not cover. Pure arithmetic on
// the geographic coordinates and four compiled-in tables; no state.
//
// Sheets are 30' of latitude high, in rows counted from 58N (row number
// RR = 10 + r, r = 1..27), and split into quarters 1 NE, 2 SE, 3 SW, 4 NW.
// Column widths and origins change at 62N and 68N; the column number is
// CC = 11 + whole column widths east of the origin meridian, and the sheet
// number is 100 CC + RR.
#include <cmath>
#include <cstdint>

#include "constants.h"
#include "kform.h"

namespace kform {

namespace {

// Conversion factors of this unit, slightly smaller than the exact ones: an
// angle exactly on a sheet line falls just south or west of it.
constexpr double kDegPerRadHere = kDegPerRadLegacyShort;
constexpr double kSecPerRadHere = kSecondsPerRadLegacyShort;

constexpr double kLatTolerance = 0.0003;  // of a row: 0.54" of latitude
constexpr int32_t kLonTolerance = 2;      // seconds of arc

struct ColumnGrid {
    int32_t origin;  // origin meridian, seconds of arc east of Greenwich
    int32_t width;   // column width, seconds of arc
    int32_t half;    // half the width
};

// Rows 1..8 (58N-62N), 9..20 (62N-68N), 21..27 (68N-71d30'N).
constexpr ColumnGrid kColumnGrid[3] = {
    {16990, 2700, 1350},  // origin 4d43'10", 45'
    {18790, 3600, 1800},  // origin 5d13'10", 60'
    {49750, 4320, 2160},  // origin 13d49'10", 72'
};

const ColumnGrid &column_grid(int32_t r) {
    if (r <= 8) return kColumnGrid[0];
    if (r <= 20) return kColumnGrid[1];
    return kColumnGrid[2];
}

// Columns that have sheets in half-row q = 2r - 1 + h (h = 1 northern half):
// at the first column only quarters up to first_limit exist, at the last
// column only quarters from last_limit on, every column between exists whole.
struct HalfRowRange {
    int8_t first, first_limit, last, last_limit;
};

constexpr int kHalfRows = 53;
constexpr HalfRowRange kRange[kHalfRows] = {
    {13, 3, 15, 2}, {12, 1, 16, 1},  // row 11, 58d00'-58d30'
    {12, 3, 17, 3}, {11, 1, 20, 4},  // row 12
    {11, 2, 20, 3}, {11, 4, 20, 4},  // row 13
    {11, 3, 20, 2}, {11, 4, 21, 4},  // row 14
    {11, 3, 21, 3}, {11, 4, 21, 1},  // row 15
    {10, 2, 21, 3}, {10, 1, 21, 4},  // row 16
    {10, 2, 21, 2}, {10, 1, 21, 1},  // row 17
    {11, 3, 21, 2}, {11, 4, 21, 4},  // row 18
    {10, 2, 18, 3}, {10, 1, 18, 4},  // row 19, 62d00'-62d30'
    {11, 2, 17, 2}, {12, 4, 17, 1},  // row 20
    {13, 3, 17, 2}, {13, 4, 17, 1},  // row 21
    {13, 2, 18, 3}, {14, 4, 18, 1},  // row 22
    {14, 2, 19, 2}, {15, 1, 19, 1},  // row 23
    {16, 3, 19, 2}, {16, 4, 19, 1},  // row 24
    {16, 2, 20, 3}, {17, 4, 20, 4},  // row 25
    {17, 3, 20, 3}, {17, 4, 20, 4},  // row 26
    {17, 2, 20, 2}, {17, 1, 20, 1},  // row 27
    {17, 2, 21, 2}, {18, 4, 22, 4},  // row 28
    {19, 3, 22, 3}, {17, 1, 22, 4},  // row 29
    {17, 2, 22, 3}, {18, 1, 23, 1},  // row 30
    {9, 2, 14, 2},  {10, 1, 16, 1},  // row 31, 68d00'-68d30'
    {11, 3, 20, 3}, {11, 1, 20, 1},  // row 32
    {12, 3, 23, 2}, {12, 1, 24, 1},  // row 33
    {13, 2, 25, 3}, {14, 4, 25, 1},  // row 34
    {14, 2, 24, 2}, {15, 1, 25, 4},  // row 35
    {17, 3, 25, 3}, {18, 4, 23, 1},  // row 36
    {19, 3, 23, 3},                  // row 37, southern half only
};

struct SheetQuarter {
    int16_t sheet, quarter;
};

// Quarters the series leaves out, in the order they have always been listed.
constexpr SheetQuarter kExcluded[] = {
    {1812, 1}, {1829, 1}, {1930, 1}, {1930, 2}, {1930, 3}, {1930, 4}, {1632, 2}, {1732, 3},
    {1732, 1}, {2133, 3}, {2133, 2}, {2233, 3}, {2233, 2}, {2333, 3}, {2133, 1}, {2233, 4},
    {2233, 1}, {2333, 4}, {2134, 2}, {2234, 3}, {2234, 2}, {2334, 3}, {1635, 1},
};
static_assert(sizeof kExcluded / sizeof kExcluded[0] == 23, "23 excluded quarters");

struct Replacement {
    SheetQuarter from, to;
};

// Quarters mapped on a neighbouring sheet, searched in this order; the first
// match wins. The north-west quarter of 2118 goes to the adjoining north-east
// quarter of 2018 (the old list had 2918 there, a sheet that does not exist
// in that row and lies far east of it).
constexpr Replacement kReplaced[] = {
    {{931, 2}, {1031, 3}},  {{1016, 2}, {1116, 3}}, {{1112, 1}, {1212, 4}},
    {{1114, 3}, {1114, 2}}, {{1211, 4}, {1211, 1}}, {{1531, 4}, {1532, 3}},
    {{1730, 2}, {1729, 1}}, {{1822, 1}, {1822, 4}}, {{1829, 3}, {1729, 1}},
    {{1830, 2}, {1830, 3}}, {{1836, 4}, {1836, 1}}, {{1912, 1}, {2012, 4}},
    {{2115, 1}, {2115, 4}}, {{2116, 2}, {2116, 3}}, {{2118, 2}, {2118, 3}},
    {{2118, 4}, {2018, 1}}, {{2127, 3}, {2127, 4}}, {{2133, 4}, {2033, 1}},
    {{2228, 4}, {2128, 1}}, {{2330, 1}, {1431, 3}}, {{2330, 4}, {1431, 3}},
    {{2536, 3}, {2436, 2}},
};
static_assert(sizeof kReplaced / sizeof kReplaced[0] == 22, "22 replaced quarters");

// Sheet 2337 quarter 3 is split between two neighbours at 28d17'30" east.
constexpr int16_t kSplitSheet = 2337, kSplitQuarter = 3;
constexpr double kSplitMeridian = 101850.0;  // seconds of arc

// Longitudes beyond this many seconds of arc (about 2800 degrees) are far
// outside every row; rejecting them keeps the integer arithmetic in range.
constexpr double kMaxSeconds = 1.0e7;

// Floor division for a positive divisor.
int32_t floor_div(int32_t a, int32_t b) {
    int32_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

}  // namespace

struct SheetResult {
    int16_t sheet, quarter, flag;
};

// Sheet, quarter and flag (0 found, 1 near a line, 2 replaced, -1 no sheet)
// of a point at latitude and longitude in radians east of Greenwich. On -1
// the sheet and quarter are 0.
SheetResult k522_sheet(double latitude, double longitude) {
    SheetResult res{0, 0, -1};
    int16_t flag = 0;

    // Latitude in half-degrees north of 58N. Below row 11, above row 37 and
    // NaN have no sheet; the test also keeps the integer conversion in range.
    const double y = (latitude * kDegPerRadHere - 58.0) * 2.0;
    if (!(y >= 0.0 && y < 27.0)) return res;
    const int32_t r = static_cast<int32_t>(y) + 1;

    // Position in the row from its southern edge (0) toward its northern
    // edge (1), and the half it lies in.
    const double w = y + 1.0 - r;
    const int32_t h = w > 0.5 ? 1 : 0;
    if (std::fabs(w) < kLatTolerance ||
        std::fabs(static_cast<double>(static_cast<float>(w - 0.5))) < kLatTolerance ||
        std::fabs(static_cast<double>(static_cast<float>(w - 1.0))) < kLatTolerance)
        flag = 1;

    const double x = longitude * kSecPerRadHere;
    if (!(std::fabs(x) < kMaxSeconds)) return res;  // also NaN and infinities
    const int32_t X = static_cast<int32_t>(x);

    const ColumnGrid &g = column_grid(r);
    const int32_t k = floor_div(X - g.origin, g.width);
    const int32_t m = X - g.origin - k * g.width;  // 0 <= m < width
    const int32_t e = m > g.half ? 1 : 0;
    if (std::abs(m) < kLonTolerance || std::abs(m - g.half) < kLonTolerance ||
        std::abs(m - g.width) < kLonTolerance)
        flag = 1;

    int16_t quarter;
    if (h == 1)
        quarter = e == 1 ? 1 : 4;
    else
        quarter = e == 1 ? 2 : 3;

    const int32_t cc = k + 11;
    const int32_t q = 2 * r - 1 + h;
    if (q > kHalfRows) return res;  // northern half of row 37
    const HalfRowRange &range = kRange[q - 1];
    if (cc < range.first || cc > range.last) return res;
    if (cc == range.first && quarter > range.first_limit) return res;
    if (cc == range.last && quarter < range.last_limit) return res;

    // From here cc is 9..25 and the sheet number fits comfortably.
    const int16_t sheet = static_cast<int16_t>(100 * cc + r + 10);
    for (const SheetQuarter &ex : kExcluded)
        if (ex.sheet == sheet && ex.quarter == quarter) return res;
    for (const Replacement &rep : kReplaced) {
        if (rep.from.sheet == sheet && rep.from.quarter == quarter) {
            res.sheet = rep.to.sheet;
            res.quarter = rep.to.quarter;
            res.flag = 2;
            return res;
        }
    }
    if (sheet == kSplitSheet && quarter == kSplitQuarter) {
        if (x > kSplitMeridian) {
            res.sheet = 2336;
            res.quarter = 4;
        } else {
            res.sheet = 2237;
            res.quarter = 2;
        }
        res.flag = 2;
        return res;
    }
    res.sheet = sheet;
    res.quarter = quarter;
    res.flag = flag;
    return res;
}

}  // namespace kform

extern "C" {

void K522(const double *latitude, const double *longitude, int16_t *sheet, int16_t *quarter,
          int16_t *flag) {
    if (!latitude || !longitude || !sheet || !quarter || !flag) return;
    const kform::SheetResult res = kform::k522_sheet(*latitude, *longitude);
    *sheet = res.sheet;
    *quarter = res.quarter;
    *flag = res.flag;
}
}
