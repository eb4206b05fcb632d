// Invariants of the three compiled-in common-point tables: the rows the
// municipality is known by, ascending latitude, unique identifiers, no
// near-duplicates, nine-decimal values, the documented ranges attained, every
// point inside the area polygon, shifts that follow the national
// triangulation (and the build's linear pre-shift), no row made up from two
// range extremes, and one mark per identifier across the two Skjarholm
// surveys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "../common/triangulation.h"
#include "fjellstad/tables.h"
#include "skjarholm_gml/tables.h"
#include "skjarholm_ny/tables.h"

namespace {

struct Row {
    const char *nr;
    double b, l, db, dl;
};

struct Table {
    const char *name;
    int n;
    const char (*nr)[8];
    const double *b, *l, *db, *dl;
    double range[4][2];  // B, L, DB, DL: min, max
    double preshift[8];  // B0, L0 (rad), a0, a1, a2, b0, b1, b2
    struct Telling {
        int row;  // 0-based
        Row values;
    } telling[3];
    int n_telling;
    float poly[2][5];  // area polygon: latitudes, longitudes (degrees, single precision)
};

const Table kTables[] = {
    {"Fjellstad", kform::FJEL_N, kform::FJELNR, kform::FJELB, kform::FJELL, kform::FJELDB,
     kform::FJELDL,
     {{58.119011103, 58.333519052}, {7.546468957, 7.887525736}, {0.000847018, 0.000874793},
      {-0.004431961, -0.004411151}},
     {1.0159257650375366, 0.13544529676437378, 1.507596e-05, -0.0001008282, 2.111132e-05,
      -7.72064e-05, -7.018013e-05, -7.945716e-05},
     {{0, {"D40T0670", 58.119011103, 7.848960662, 0.000874793, -0.004424236}},
      {1, {"D40R0670", 58.119045453, 7.848370856, 0.000874715, -0.004423729}},
      {99, {"D39T0451", 58.333519052, 7.596552900, 0.000847018, -0.004419433}}},
     3,
     {{58.3877f, 58.0777f, 58.0832f, 58.3978f, 58.3877f}, {7.4474f, 7.4609f, 8.0097f, 8.0020f, 7.4474f}}},
    {"old Skjarholm", kform::SKJARGML_N, kform::SKJARGMLNR, kform::SKJARGMLB, kform::SKJARGMLL,
     kform::SKJARGMLDB, kform::SKJARGMLDL,
     {{58.067358056, 58.090888987}, {7.975357213, 8.029297188}, {0.000875282, 0.000882663},
      {-0.004437991, -0.004430151}},
     {1.0136696100234985, 0.13965384662151337, 1.536657e-05, -0.0001103557, 4.684281e-05,
      -7.738734e-05, -0.0003003899, -3.551623e-05},
     {{0, {"32213", 58.067358056, 7.993876141, 0.000881411, -0.004431156}},
      {56, {"39269", 58.090888987, 8.000287433, 0.000880609, -0.004435624}}},
     2,
     {{58.1106f, 57.8414f, 57.8443f, 58.1256f, 58.1106f}, {7.9016f, 7.9098f, 8.1894f, 8.1846f, 7.9016f}}},
    {"new Skjarholm", kform::SKJARNY_N, kform::SKJARNYNR, kform::SKJARNYB, kform::SKJARNYL,
     kform::SKJARNYDB, kform::SKJARNYDL,
     {{58.057525230, 58.093572476}, {7.964575079, 8.036143919}, {0.000880665, 0.000884967},
      {-0.004436968, -0.004429749}},
     {1.0136408805847168, 0.1396264135837555, 1.540584e-05, -0.0001109264, 1.697839e-05,
      -7.73833e-05, -5.466816e-05, -8.527004e-05},
     {{0, {"39081", 58.057525230, 8.015455713, 0.000884967, -0.004433818}},
      {75, {"39067", 58.093572476, 8.004905189, 0.000880665, -0.004434992}}},
     2,
     {{58.1106f, 57.8414f, 57.8443f, 58.1256f, 58.1106f}, {7.9016f, 7.9098f, 8.1894f, 8.1846f, 7.9016f}}},
};

std::string id(const char (&nr)[8]) {
    std::string s(nr, 8);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// True when v is the double nearest to a decimal with nine places.
bool nine_decimals(double v) {
    const double scaled = std::round(v * 1e9);
    return std::nextafter(scaled / 1e9, 0) == v || scaled / 1e9 == v ||
           std::nextafter(scaled / 1e9, 1e300) == v || std::nextafter(scaled / 1e9, -1e300) == v;
}

// Crossing test over the four polygon edges, as the area test does it.
bool inside(const float (&poly)[2][5], double b, double l) {
    bool in = false;
    for (int k = 1; k < 5; ++k) {
        const double b0 = poly[0][k - 1], b1 = poly[0][k], l0 = poly[1][k - 1], l1 = poly[1][k];
        if (!((b - b0 < 0 && b - b1 > 0) || (b - b0 > 0 && b - b1 < 0))) continue;
        if (l - (l0 + (l1 - l0) * (b - b0) / (b1 - b0)) > 0) in = !in;
    }
    return in;
}

void PrintTo(const Table &t, std::ostream *os) { *os << t.name; }

class EachTable : public ::testing::TestWithParam<Table> {};

TEST_P(EachTable, TellingRowsWhereTheyBelong) {
    const Table &t = GetParam();
    for (int k = 0; k < t.n_telling; ++k) {
        const auto &tr = t.telling[k];
        ASSERT_LT(tr.row, t.n);
        EXPECT_EQ(id(t.nr[tr.row]), tr.values.nr) << t.name << " row " << tr.row + 1;
        EXPECT_EQ(std::string(t.nr[tr.row], 8), std::string(tr.values.nr) +
                                                     std::string(8 - std::string(tr.values.nr).size(), ' '));
        EXPECT_EQ(t.b[tr.row], tr.values.b);
        EXPECT_EQ(t.l[tr.row], tr.values.l);
        EXPECT_EQ(t.db[tr.row], tr.values.db);
        EXPECT_EQ(t.dl[tr.row], tr.values.dl);
    }
}

TEST_P(EachTable, OrderUniquenessAndPrecision) {
    const Table &t = GetParam();
    std::set<std::string> ids;
    for (int i = 0; i < t.n; ++i) {
        EXPECT_TRUE(ids.insert(id(t.nr[i])).second) << t.name << " duplicate " << id(t.nr[i]);
        EXPECT_FALSE(id(t.nr[i]).empty());
        if (i > 0) {
            EXPECT_GT(t.b[i], t.b[i - 1]) << t.name << " row " << i + 1;
        }
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(std::fabs(t.b[i] - t.b[j]) < 1.8e-7 && std::fabs(t.l[i] - t.l[j]) < 1.8e-7)
                << t.name << " rows " << j + 1 << " and " << i + 1;
        for (double v : {t.b[i], t.l[i], t.db[i], t.dl[i]})
            EXPECT_TRUE(nine_decimals(v)) << t.name << " row " << i + 1 << " value " << v;
    }
}

TEST_P(EachTable, RangesAttainedExactly) {
    const Table &t = GetParam();
    const double *cols[4] = {t.b, t.l, t.db, t.dl};
    for (int c = 0; c < 4; ++c) {
        double lo = cols[c][0], hi = cols[c][0];
        for (int i = 1; i < t.n; ++i) {
            lo = std::min(lo, cols[c][i]);
            hi = std::max(hi, cols[c][i]);
        }
        EXPECT_EQ(lo, t.range[c][0]) << t.name << " column " << c;
        EXPECT_EQ(hi, t.range[c][1]) << t.name << " column " << c;
    }
}

const Triangulation &national() { return national_triangulation(); }

// The rows are real marks: the shifts are the triangulation's to a few
// millimetres, except near the telling rows (up to 19 cm from it) and at the
// rare row an older formula's stated range forces away (old Skjarholm, 0.6 m).
TEST_P(EachTable, ShiftsFollowTheTriangulation) {
    const Table &t = GetParam();
    const double rho = 57.2957795131;
    const Triangulation &tin = national();
    std::vector<double> deps;
    int far = 0;
    for (int i = 0; i < t.n; ++i) {
        double db = 0, dl = 0;
        ASSERT_TRUE(tin.shift(t.b[i], t.l[i], &db, &dl)) << t.name << " row " << i + 1;
        const double d = std::hypot((t.db[i] - db) * 111000.0, (t.dl[i] - dl) * 111000.0 * std::cos(t.b[i] / rho));
        EXPECT_LT(d, 0.7) << t.name << " row " << i + 1;
        if (d > 0.1) ++far;
        deps.push_back(d);
    }
    std::sort(deps.begin(), deps.end());
    EXPECT_LT(deps[deps.size() / 2], 0.01) << t.name;
    EXPECT_LE(far, t.n / 10) << t.name;
}

TEST_P(EachTable, ShiftFieldNearThePreShiftAndIsNotALattice) {
    const Table &t = GetParam();
    const double rho = 57.2957795131;
    const double *p = t.preshift;
    std::set<double> lats, lons;
    for (int i = 0; i < t.n; ++i) {
        const double dB = t.b[i] / rho - p[0], dL = t.l[i] / rho - p[1];
        const double cB = (p[2] + p[3] * dB + p[4] * dL) * rho;
        const double cL = (p[5] + p[6] * dB + p[7] * dL) * rho;
        // The pre-shift is a plane through the real field, within 0.4 m of
        // it over each range box.
        EXPECT_LT(std::fabs(t.db[i] - cB) * 111000.0, 0.5) << t.name << " row " << i + 1;
        EXPECT_LT(std::fabs(t.dl[i] - cL) * 111000.0 * std::cos(t.b[i] / rho), 0.5)
            << t.name << " row " << i + 1;
        lats.insert(t.b[i]);
        lons.insert(t.l[i]);
    }
    // Scattered points: (almost) every row has a latitude and longitude of its own.
    EXPECT_GT(static_cast<int>(lons.size()), t.n * 9 / 10);
    EXPECT_EQ(static_cast<int>(lats.size()), t.n);
}

// A surveyed mark does not carry two range extremes at once; a row that does
// was put on a corner of the range box.
TEST_P(EachTable, NoRowCarriesTwoRangeExtremes) {
    const Table &t = GetParam();
    const double *cols[4] = {t.b, t.l, t.db, t.dl};
    for (int i = 0; i < t.n; ++i) {
        bool telling = false;
        for (int k = 0; k < t.n_telling; ++k) telling = telling || t.telling[k].row == i;
        if (telling) continue;
        int extremes = 0;
        for (int c = 0; c < 4; ++c)
            extremes += (cols[c][i] == t.range[c][0]) + (cols[c][i] == t.range[c][1]);
        EXPECT_LE(extremes, 1) << t.name << " row " << i + 1;
    }
}

// A common point outside the area polygon could never be reached by a
// prediction that passes the area test, yet would pull on those that do.
TEST_P(EachTable, RowsLieInsideTheAreaPolygon) {
    const Table &t = GetParam();
    for (int i = 0; i < t.n; ++i)
        EXPECT_TRUE(inside(t.poly, t.b[i], t.l[i])) << t.name << " row " << i + 1;
}

// The new Skjarholm survey kept most old marks: an identifier in both sets
// names one mark at one NGO1948 position.
TEST(SkjarholmSurveys, SharedIdentifiersNameOneMark) {
    const Table &old_set = kTables[1], &new_set = kTables[2];
    int shared = 0;
    for (int i = 0; i < old_set.n; ++i) {
        for (int j = 0; j < new_set.n; ++j) {
            if (id(old_set.nr[i]) != id(new_set.nr[j])) continue;
            ++shared;
            EXPECT_EQ(old_set.b[i], new_set.b[j]) << id(old_set.nr[i]);
            EXPECT_EQ(old_set.l[i], new_set.l[j]) << id(old_set.nr[i]);
        }
    }
    EXPECT_GT(shared, old_set.n / 2);
}

INSTANTIATE_TEST_SUITE_P(DataSets, EachTable, ::testing::ValuesIn(kTables),
                         [](const auto &info) { return std::string(info.param.name).substr(0, 3) + std::to_string(info.index); });

}  // namespace
