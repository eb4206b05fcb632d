// The geoid model and lookup: header validation in both byte orders, cell
// numbers, interpolation with its edge and no-data rules, read failures,
// projected grids, both cell-search forms, reopening on every query, the
// trace file and gdec.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "geoid.h"
#include "test_geoid_util.h"

namespace {

using geoid_test::fixture;
using geoid_test::Header;
using geoid_test::ScratchDir;
using geoid_test::use_model;
using geoid_test::write_model;

const kform::GeoidVariant kRelative{false, false};
const kform::GeoidVariant kAbsolute{true, false};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Result {
    double height;
    int32_t status;
};

Result lookup(double lat, double lon, const kform::GeoidVariant &v = kRelative) {
    Result r{-12345.0, -1};
    kform::geoid_height_variant(lat, lon, r.height, r.status, v);
    return r;
}

// Heights of geo_le.bin / geo_be.bin: linear, so bilinear interpolation is exact.
double geo_height(double lat, double lon) { return 30.0 + 2.0 * (lat - 60.0) + 4.0 * (lon - 5.0); }

// ---- Header validation -------------------------------------------------------

struct HeaderCase {
    const char *what;
    void (*mutate)(Header &);
    bool absolute;   // cell-search form used for the opening
    bool valid;
};

const HeaderCase kHeaderCases[] = {
    {"valid geographic", [](Header &) {}, false, true},
    {"valid projected", [](Header &h) { h.projected = 1; h.ellipsoid = 3; h.zone = 60; }, false, true},
    {"magic 778", [](Header &h) { h.magic = 778; }, false, false},
    {"one row", [](Header &h) { h.row_max = h.row_min; }, false, false},
    {"one column", [](Header &h) { h.col_max = h.col_min + 0.2; }, false, false},
    {"row_max below row_min", [](Header &h) { h.row_max = 59; }, false, false},
    {"zero step", [](Header &h) { h.row_step = 0; }, false, false},
    {"negative step", [](Header &h) { h.col_step = -0.5; }, false, false},
    {"NaN step", [](Header &h) { h.col_step = kNaN; }, false, false},
    {"NaN extent", [](Header &h) { h.row_min = kNaN; }, false, false},
    {"infinite extent", [](Header &h) { h.col_max = HUGE_VAL; }, false, false},
    {"extent above 1e10", [](Header &h) { h.row_max = 1.00001e10; }, false, false},
    {"step above 1e10", [](Header &h) { h.row_step = 2e10; }, false, false},
    {"projected ellipsoid 4", [](Header &h) { h.projected = 1; h.ellipsoid = 4; }, false, false},
    {"projected ellipsoid 0", [](Header &h) { h.projected = -1; h.ellipsoid = 0; }, false, false},
    {"projected zone 0", [](Header &h) { h.projected = 1; h.zone = 0; }, false, false},
    {"projected zone 61", [](Header &h) { h.projected = 1; h.zone = 61; }, false, false},
    {"geographic ignores ellipsoid and zone", [](Header &h) { h.ellipsoid = 4; h.zone = 0; }, false, true},
    {"geographic middle longitude 180", [](Header &h) { h.col_min = 170; h.col_max = 190; }, false, false},
    {"geographic middle longitude -180", [](Header &h) { h.col_min = -190; h.col_max = -170; }, false, false},
    // Absurd sizes must be rejected, not overflow 32-bit counts.
    {"rows beyond 32 bits", [](Header &h) { h.row_min = -1e10; h.row_max = 1e10; h.row_step = 1e-300; }, false, false},
    {"record numbers beyond 32 bits", [](Header &h) { h.row_min = -1e4; h.row_max = 1e4; h.row_step = 1e-4; h.col_step = 1e-4; }, false, false},
    {"columns near the 32-bit limit", [](Header &h) { h.projected = 1; h.col_min = 0; h.col_max = 2147483640; h.col_step = 1; }, false, true},
    {"cell numbers beyond 32 bits (absolute form)", [](Header &h) { h.row_min = 1e9; h.row_max = 1e9 + 1; h.row_step = 0.25; }, true, false},
    {"the same grid, relative form", [](Header &h) { h.row_min = 1e9; h.row_max = 1e9 + 1; h.row_step = 0.25; h.col_min = 5; h.col_max = 7; }, false, true},
};

class GeoidHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(GeoidHeader, OpensOnlyValidHeaders) {
    const HeaderCase &c = GetParam();
    ScratchDir dir;
    Header h;
    c.mutate(h);
    write_model(dir / "m.bin", h, 8);
    ASSERT_EQ(use_model(dir / "m.bin"), 0);
    const kform::GeoidVariant v{c.absolute, false};
    EXPECT_EQ(kform::open_geoid_model(v), c.valid) << c.what;
    kform::close_geoid_model();
    if (!c.valid) {
        Result r = lookup(60.5, 6.0, v);
        EXPECT_EQ(r.status, 73) << c.what;
        EXPECT_EQ(r.height, -12345.0) << "height must stay untouched: " << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GeoidHeader, ::testing::ValuesIn(kHeaderCases));

TEST(GeoidHeader, GridDimensions) {
    struct Case {
        double extent, step;
        int32_t count, recs_per_row;
    } cases[] = {
        {1.25, 0.5, 4, 1},    // round(2.5) + 1: halves away from zero
        {7.5, 0.5, 16, 1},    // 16 columns fill one record
        {8.0, 0.5, 17, 2},    // 17 columns need a second record
        {1.24, 0.5, 3, 1},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        Header h;
        h.row_max = h.row_min + c.extent;
        h.row_step = c.step;
        h.col_min = 0;
        h.col_max = c.extent;
        h.col_step = c.step;
        write_model(dir / "m.bin", h);
        ASSERT_EQ(use_model(dir / "m.bin"), 0);
        ASSERT_TRUE(kform::open_geoid_model(kRelative)) << c.extent;
        kform::close_geoid_model();
        const kform::GeoidModel &m = kform::geoid_model();
        EXPECT_EQ(m.nrows, c.count) << c.extent;
        EXPECT_EQ(m.ncols, c.count) << c.extent;
        EXPECT_EQ(m.recs_per_row, c.recs_per_row) << c.extent;
    }
}

TEST(GeoidHeader, UnusableFilesGive73) {
    namespace fs = std::filesystem;
    struct Case {
        const char *what;
        void (*make)(const std::string &path);
    } cases[] = {
        {"shorter than its header", [](const std::string &p) { fs::copy_file(fixture("short.bin"), p); }},
        {"empty", [](const std::string &p) { std::ofstream(p).close(); }},
        {"directory", [](const std::string &p) { fs::create_directory(p); }},
        {"FIFO (must not block)", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"missing", [](const std::string &) {}},
    };
    for (const Case &c : cases) {
        // InitVanta refuses such names: name a good file, then replace it.
        ScratchDir dir;
        fs::copy_file(fixture("geo_le.bin"), dir / "m.bin");
        ASSERT_EQ(use_model(dir / "m.bin"), 0);
        fs::remove(dir / "m.bin");
        c.make(dir / "m.bin");
        Result r = lookup(60.5, 6.0);
        EXPECT_EQ(r.status, 73) << c.what;
        EXPECT_EQ(r.height, -12345.0) << c.what;
    }
}

TEST(GeoidHeader, NoNameGives73) {
    int16_t len = -5, st = 0;
    InitVanta("x", &len, &st);  // negative length: nothing copied, name blanked
    EXPECT_EQ(st, 5);
    EXPECT_EQ(lookup(60.5, 6.0).status, 73);
}

// ---- Cell numbers --------------------------------------------------------------

TEST(GeoidCell, Tolerances) {
    struct Case {
        double x, step;
        int32_t cell;
    } cases[] = {
        {0.3, 0.1, 3},        // 0.3/0.1 lies a hair below 3
        {-0.05, 0.1, -1},
        {-0.1, 0.1, -1},
        {-0.1000002, 0.1, -2},
        {0.0, 1.0, 0},
        {-1e-9, 1.0, 0},      // within a millionth of a cell of 0
        {2.9999995, 1.0, 3},
        {2.999998, 1.0, 2},
        {6651411.19, 1000.0, 6651},
    };
    for (const Case &c : cases) EXPECT_EQ(kform::cell_number(c.x, c.step), c.cell) << c.x;
}

// ---- Interpolation on the geographic grid, both byte orders ----------------------

struct PointCase {
    const char *what;
    double lat, lon;
    int32_t status;
    double height;  // NaN: the linear height of the grid at (lat, lon mod 360)
};

const PointCase kGeoPoints[] = {
    {"inside", 60.3, 5.7, 0, kNaN},
    {"on an inside node", 60.5, 6.0, 0, kNaN},
    {"north-west corner", 61.0, 5.0, 0, kNaN},
    {"south-east corner", 60.0, 7.25, 0, kNaN},
    {"northern edge", 61.0, 6.3, 0, kNaN},
    {"southern edge", 60.0, 6.3, 0, kNaN},
    {"eastern edge", 60.6, 7.25, 0, kNaN},
    {"western edge", 60.6, 5.0, 0, kNaN},
    {"cell whose west node is column 16 (record boundary)", 60.6, 6.9, 0, kNaN},
    {"on column 16", 60.6, 6.875, 0, kNaN},
    {"on column 17", 60.6, 7.0, 0, kNaN},
    {"longitude 365.5 is 5.5", 60.2, 365.5, 0, kNaN},
    {"a hair south", 59.99999, 6.0, 71, 9999},
    {"a hair north", 61.00001, 6.0, 71, 9999},
    {"a hair west", 60.5, 4.99999, 71, 9999},
    {"a hair east", 60.5, 7.25001, 71, 9999},
    {"longitude -355 stays negative", 60.5, -355.0, 71, 9999},
    {"NaN latitude", kNaN, 6.0, 71, 9999},
    {"infinite longitude", 60.5, HUGE_VAL, 71, 9999},
};

class GeoidGeographic : public ::testing::TestWithParam<const char *> {};

TEST_P(GeoidGeographic, InterpolatesInEitherByteOrder) {
    ASSERT_EQ(use_model(fixture(GetParam())), 0);
    for (const kform::GeoidVariant &v : {kRelative, kAbsolute}) {
        for (const PointCase &c : kGeoPoints) {
            Result r = lookup(c.lat, c.lon, v);
            double expected = std::isnan(c.height) ? geo_height(c.lat, std::fmod(c.lon, 360.0)) : c.height;
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_NEAR(r.height, expected, 1e-9) << c.what;
        }
    }
    EXPECT_EQ(kform::geoid_model().swapped, std::string(GetParam()) == "geo_be.bin");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, GeoidGeographic, ::testing::Values("geo_le.bin", "geo_be.bin", "geo_le.bin"));

// ---- No-data nodes ---------------------------------------------------------------

// nodata.bin, rows lat 3..0 (north to south), columns lon 0..3:
//   10    20  9999.4  9999
//   9999  30  9998.4  9999
//   9999 x4 ; 9999 x4
TEST(GeoidNoData, MissingNodeRules) {
    const PointCase cases[] = {
        // Near an edge the weights of the nodes used are renormalised: the
        // value is the edge's own, not scaled by (1 - f).
        {"northern row, both northern nodes present", 2.9995, 0.5, 0, 0.5 * 10 + 0.5 * 20},
        {"same cell, middle", 2.5, 0.5, 71, 9999},
        {"western column, NW and SW present", 2.5, 1.0, 0, 25.0},
        {"eastern column, NE is 9999.4: missing", 2.5, 1.9995, 71, 9999},
        {"southern row, SE is 9998.4: present", 2.0, 1.5, 0, 0.5 * 30 + 0.5 * 9998.4f},
        {"on a node with missing neighbours", 2.0, 1.0, 0, 30.0},
        {"northern row, only NW present, near the west", 2.9995, 1.0005, 0, 20.0},
        {"western column, a hair off it", 2.4, 1.0004, 0, 0.6 * 30 + 0.4 * 20},
        {"northern row, only NW present, near the east", 2.9995, 1.9995, 71, 9999},
        {"all four missing", 0.5, 0.5, 71, 9999},
        {"on a missing node", 1.0, 1.0, 71, 9999},
    };
    ASSERT_EQ(use_model(fixture("nodata.bin")), 0);
    for (const PointCase &c : cases) {
        Result r = lookup(c.lat, c.lon);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_NEAR(r.height, c.height, 1e-6) << c.what;
    }
}

// Near the sea in HREF2018B: a point within a thousandth of a cell of an
// edge whose other nodes are sea takes the edge's value (40.0803), not one
// scaled by the distance from it (40.0581).
TEST(GeoidNoData, EdgeOfACoastCellInTheNationalModel) {
    ASSERT_EQ(use_model(std::string(KFORM_SOURCE_DIR) + "/data/href2018b_nn2000.bin"), 0);
    Result r = lookup(58.67998888, 9.54521745);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.height, 40.0803, 0.00005);
}

// ---- Read failures -------------------------------------------------------------

TEST(GeoidRead, RecordsBeyondTheEndGive70) {
    const struct {
        const char *file;
        double lat, lon;
    } cases[] = {
        {"truncated.bin", 60.9, 5.1},     // southern row's record missing
        {"truncated.bin", 61.0, 6.9},     // column 16: the next record is missing
        {"header_only.bin", 60.5, 6.0},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(use_model(fixture(c.file)), 0);
        Result r = lookup(c.lat, c.lon);
        EXPECT_EQ(r.status, 70) << c.file << " " << c.lon;
        EXPECT_EQ(r.height, -9999.0) << c.file << " " << c.lon;
    }
}

// ---- Projected grids -----------------------------------------------------------

TEST(GeoidProjection, KruegerSeriesReferenceValues) {
    constexpr double deg = 0.01745329252;
    struct Case {
        int32_t ellipsoid;
        double lat, lon, northing, easting;
    } cases[] = {
        {1, 0, 9, 0.0, 500000.0},
        {1, 60, 9, 6651411.190, 500000.000},
        {1, 60, 10, 6651832.735, 555776.267},
        {2, 60, 9, 6651566.705, 500000.0},
    };
    for (const Case &c : cases) {
        kform::TmConstants tm;
        ASSERT_TRUE(kform::tm_constants(c.ellipsoid, 32, tm));
        double n = 0, e = 0;
        ASSERT_TRUE(kform::tm_forward(tm, c.lat * deg, c.lon * deg, n, e));
        EXPECT_NEAR(n, c.northing, 0.0006) << c.ellipsoid << " " << c.lat << " " << c.lon;
        EXPECT_NEAR(e, c.easting, 0.0006) << c.ellipsoid << " " << c.lat << " " << c.lon;
    }
    kform::TmConstants tm;
    ASSERT_TRUE(kform::tm_constants(1, 32, tm));
    double n = 0, e = 0;
    EXPECT_FALSE(kform::tm_forward(tm, 0.0, 89 * deg, n, e));  // 80 degrees from the meridian
    EXPECT_FALSE(kform::tm_forward(tm, kNaN, 9 * deg, n, e));
    EXPECT_FALSE(kform::tm_constants(4, 32, tm));
    EXPECT_FALSE(kform::tm_constants(1, 0, tm));
}

TEST(GeoidProjection, ProjectedGridInEitherByteOrder) {
    // proj_*.bin: 40 + 0.5 per km of northing from 6650000 + 0.25 per km of
    // easting from 495000, in UTM zone 32 on ellipsoid 1.
    const double at_60_9 = 40 + 0.5 * 1.411190 + 0.25 * 5.0;
    for (const char *file : {"proj_le.bin", "proj_be.bin"}) {
        ASSERT_EQ(use_model(fixture(file)), 0);
        Result r = lookup(60.0, 9.0);
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_NEAR(r.height, at_60_9, 1e-6) << file;
        EXPECT_EQ(lookup(60.0, 10.0).status, 71) << file;   // easting 555776: east of the grid
        EXPECT_EQ(lookup(0.0, 89.0).status, 71) << file;    // outside the projection
        EXPECT_EQ(lookup(60.0, 369.0).status, 0) << file;  // the projection takes the raw input
    }
}

// ---- The two cell-search forms -------------------------------------------------

TEST(GeoidVariants, OffsetOriginSelectsDifferentCells) {
    // offset.bin: origin 60.05 N 5.05 E, step 0.1, node (row k, column m) = k*k + 10*m.
    ASSERT_EQ(use_model(fixture("offset.bin")), 0);
    Result rel = lookup(60.12, 5.12, kRelative);
    Result abs = lookup(60.12, 5.12, kAbsolute);
    EXPECT_EQ(rel.status, 0);
    EXPECT_EQ(abs.status, 0);
    // Relative: rows 4-5, fy 0.3; columns 1-2, fx 0.7.
    EXPECT_NEAR(rel.height, 0.7 * 16 + 0.3 * 25 + 10 * 1.7, 1e-9);
    // Absolute: rows 3-4 with fy 1.3, columns 2-3 with fx -0.3 (extrapolated).
    EXPECT_NEAR(abs.height, -0.3 * 9 + 1.3 * 16 + 10 * 1.7, 1e-9);
    // On the grid's own nodes both forms agree.
    EXPECT_NEAR(lookup(60.25, 5.25, kAbsolute).height, lookup(60.25, 5.25, kRelative).height, 1e-9);
}

// ---- Every query sees the file as it is now ----------------------------------------
// The model is kept in memory between queries; each query checks that its
// name still leads to the same unchanged file.


TEST(GeoidQuery, ReopensTheFileAndLeavesNothingOpen) {
    ScratchDir dir;
    std::filesystem::copy_file(fixture("geo_le.bin"), dir / "m.bin");
    ASSERT_EQ(use_model(dir / "m.bin"), 0);
    const int before = geoid_test::open_files();
    EXPECT_NEAR(lookup(60.5, 6.0).height, geo_height(60.5, 6.0), 1e-9);
    // Rewritten in place, same size, other values: the next query sees them.
    {
        std::fstream f(dir / "m.bin", std::ios::in | std::ios::out | std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const bool swapped = kform::geoid_model().swapped;
        ASSERT_FALSE(swapped);
        for (size_t at = 64; at + 4 <= bytes.size(); at += 4) {
            float v;
            std::memcpy(&v, bytes.data() + at, 4);
            v += 100.0f;
            std::memcpy(bytes.data() + at, &v, 4);
        }
        f.seekp(0);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_NEAR(lookup(60.5, 6.0).height, geo_height(60.5, 6.0) + 100.0, 1e-4);
    // Another name takes effect at once, and the first file is still known.
    ASSERT_EQ(use_model(fixture("geo_le.bin")), 0);
    EXPECT_NEAR(lookup(60.5, 6.0).height, geo_height(60.5, 6.0), 1e-9);
    ASSERT_EQ(use_model(dir / "m.bin"), 0);
    EXPECT_NEAR(lookup(60.5, 6.0).height, geo_height(60.5, 6.0) + 100.0, 1e-4);
    // Replaced between two queries: the next query reads the new file.
    std::filesystem::copy_file(fixture("proj_le.bin"), dir / "m.bin",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(lookup(60.5, 6.0).status, 71);
    std::filesystem::copy_file(fixture("truncated.bin"), dir / "m.bin",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(lookup(60.5, 6.0).status, 70);
    std::filesystem::remove(dir / "m.bin");
    EXPECT_EQ(lookup(60.5, 6.0).status, 73);
    EXPECT_EQ(geoid_test::open_files(), before);
}

// A child process shares the watch its parent keeps on the model's name;
// what the child reads of it must not hide a change from the parent.
TEST(GeoidQuery, AChildDoesNotTakeAChangeFromItsParent) {
    ScratchDir dir;
    std::filesystem::copy_file(fixture("geo_le.bin"), dir / "m.bin");
    ASSERT_EQ(use_model(dir / "m.bin"), 0);
    EXPECT_NEAR(lookup(60.5, 6.0).height, geo_height(60.5, 6.0), 1e-9);
    geoid_test::Header h;
    h.col_max = 7.5;
    geoid_test::write_model(dir / "m.bin", h, 40, 12.5f);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(std::fabs(lookup(60.5, 6.0).height - 12.5) < 1e-9 ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NEAR(lookup(60.5, 6.0).height, 12.5, 1e-9);
}

// Threads beyond those that get a watch of their own check the name by
// themselves: every thread, watched or not, sees a model replaced between
// two of its lookups at the next one.
TEST(GeoidQuery, ThreadsSeeAReplacedModelAtTheirNextLookup) {
    ScratchDir dir;
    const std::string model = dir / "m.bin";
    const auto write_version = [&](int v) {
        geoid_test::Header h;
        h.col_max = 7.5;
        geoid_test::write_model(model + ".new", h, 40, 10.0f + static_cast<float>(v));
        std::filesystem::rename(model + ".new", model);
    };
    write_version(0);
    ASSERT_EQ(use_model(model), 0);
    constexpr int kThreads = 12, kVersions = 6;
    std::atomic<int> version{0}, done{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int seen = 0; seen < kVersions; ++seen) {
                while (version.load() == seen) std::this_thread::yield();
                const int v = version.load();
                // Several lookups per version, the first right after the change.
                for (int k = 0; k < 3; ++k)
                    if (std::fabs(lookup(60.5, 6.0).height - (10.0 + v)) > 1e-9) ++wrong;
                ++done;
            }
        });
    }
    for (int v = 1; v <= kVersions; ++v) {
        write_version(v);
        version.store(v);
        while (done.load() < v * kThreads) std::this_thread::yield();
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---- Trace file ------------------------------------------------------------------

struct TmpdirOverride {
    std::string old;
    bool had;
    explicit TmpdirOverride(const std::string &dir) {
        const char *o = getenv("KFORM_TRACE_DIR");
        had = o != nullptr;
        if (had) old = o;
        setenv("KFORM_TRACE_DIR", dir.c_str(), 1);
    }
    ~TmpdirOverride() {
        if (had)
            setenv("KFORM_TRACE_DIR", old.c_str(), 1);
        else
            unsetenv("KFORM_TRACE_DIR");
    }
};

TEST(GeoidTrace, HoldsTheLinesOfTheLastInterpolation) {
    ScratchDir dir;
    TmpdirOverride env(dir.path);
    const kform::GeoidVariant traced{false, true};
    const std::string line1 =
        "   60.00000000   61.00000000    5.00000000    7.25000000    0.25000000    0.12500000"
        "         5        19\n";
    ASSERT_EQ(use_model(fixture("geo_le.bin")), 0);
    struct Case {
        const char *what;
        double lat, lon;
        std::string text;
    } cases[] = {
        {"inside", 60.9, 5.1, line1 + "         1         1         2\n"},
        {"record boundary", 60.1, 6.9, line1 + "         4        16         8\n"},
        {"outside: first line only", 59.0, 6.0, line1},
    };
    for (const Case &c : cases) {
        Result r{0, 0};
        kform::geoid_height_variant(c.lat, c.lon, r.height, r.status, traced);
        EXPECT_EQ(geoid_test::read_file(dir / "testfil"), c.text) << c.what;
    }
    // A removed trace file comes back at the next interpolation.
    std::filesystem::remove(dir / "testfil");
    Result again{0, 0};
    kform::geoid_height_variant(60.9, 5.1, again.height, again.status, traced);
    EXPECT_EQ(geoid_test::read_file(dir / "testfil"), cases[0].text);
    // Extents in metres do not fit their fields.
    ASSERT_EQ(use_model(fixture("proj_le.bin")), 0);
    Result r{0, 0};
    kform::geoid_height_variant(60.0, 9.0, r.height, r.status, traced);
    EXPECT_EQ(geoid_test::read_file(dir / "testfil"),
              std::string(56, '*') + " 1000.00000000 1000.00000000        11        11\n"
              "         9         6        10\n");
}

TEST(GeoidTrace, NeverAffectsTheResult) {
    ScratchDir dir;
    ASSERT_EQ(use_model(fixture("geo_le.bin")), 0);
    const kform::GeoidVariant traced{false, true};
    const double expected = geo_height(60.3, 5.7);
    {
        TmpdirOverride env(dir / "no/such/dir");
        EXPECT_NEAR(lookup(60.3, 5.7, traced).height, expected, 1e-9);
    }
    // A symbolic link planted under the trace name is not followed.
    std::ofstream(dir / "victim") << "keep";
    std::filesystem::create_symlink(dir / "victim", dir / "testfil");
    {
        TmpdirOverride env(dir.path);
        EXPECT_NEAR(lookup(60.3, 5.7, traced).height, expected, 1e-9);
    }
    EXPECT_EQ(geoid_test::read_file(dir / "victim"), "keep");
}

// Environment variables set (or, with nullptr, unset) for one scope.
struct EnvOverride {
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
    EnvOverride(std::initializer_list<std::pair<const char *, const char *>> vars) {
        for (const auto &[name, value] : vars) {
            const char *o = getenv(name);
            saved.push_back({name, {o != nullptr, o ? o : ""}});
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~EnvOverride() {
        for (const auto &[name, old] : saved)
            old.first ? (void)setenv(name.c_str(), old.second.c_str(), 1)
                      : (void)unsetenv(name.c_str());
    }
};

// The trace file is the user's own: never in a shared folder such as /tmp,
// whatever TMPDIR says.
TEST(GeoidTrace, Location) {
    struct Case {
        const char *trace, *runtime, *cache, *home, *expected;
    } cases[] = {
        {"/var/trace/", "/run/user/7", nullptr, "/home/u", "/var/trace/testfil"},
        {"relative", "/run/user/7", "/c", "/home/u", "/run/user/7/kform/testfil"},
        {nullptr, nullptr, "/home/u/.cache", "/home/u", "/home/u/.cache/kform/testfil"},
        {nullptr, nullptr, nullptr, "/home/u", "/home/u/.cache/kform/testfil"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const Case &c : cases) {
        EnvOverride env({{"KFORM_TRACE_DIR", c.trace},
                         {"XDG_RUNTIME_DIR", c.runtime},
                         {"XDG_CACHE_HOME", c.cache},
                         {"HOME", c.home},
                         {"TMPDIR", "/tmp"}});
        char path[4096];
        kform::geoid_trace_path(path, sizeof path);
        EXPECT_STREQ(path, c.expected);
    }
}

// Created 0600 in a folder made 0700; a trace file readable to others
// becomes private.
TEST(GeoidTrace, IsPrivate) {
    ScratchDir dir;
    ASSERT_EQ(use_model(fixture("geo_le.bin")), 0);
    const kform::GeoidVariant traced{false, true};
    const auto mode = [](const std::filesystem::path &p) {
        return static_cast<unsigned>(std::filesystem::status(p).permissions());
    };
    {
        EnvOverride env({{"KFORM_TRACE_DIR", nullptr}, {"XDG_RUNTIME_DIR", dir.path.c_str()}});
        lookup(60.3, 5.7, traced);
        EXPECT_EQ(mode(dir / "kform"), 0700u);
        EXPECT_EQ(mode(dir / "kform/testfil"), 0600u);
    }
    std::ofstream(dir / "testfil") << "old";
    std::filesystem::permissions(dir / "testfil", std::filesystem::perms(0644));
    EnvOverride env({{"KFORM_TRACE_DIR", dir.path.c_str()}});
    lookup(60.3, 5.7, traced);
    EXPECT_EQ(mode(dir / "testfil"), 0600u);
    EXPECT_NE(geoid_test::read_file(dir / "testfil"), "old");
}

// ---- gdec ------------------------------------------------------------------------

TEST(Gdec, RadiansStatusesAndTheHeightKeptAfter73) {
    constexpr double rad = 1.0 / 57.295780181884766;
    ASSERT_EQ(use_model(fixture("geo_le.bin")), 0);
    double lat = 60.3 * rad, lon = 5.7 * rad, h = 0;
    int16_t st = -1;
    gdec(&lat, &lon, &h, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(h, geo_height(60.3, 5.7), 1e-9);
    const double kept = h;

    ScratchDir dir;
    std::filesystem::copy_file(fixture("geo_le.bin"), dir / "m.bin");
    ASSERT_EQ(use_model(dir / "m.bin"), 0);
    std::filesystem::remove(dir / "m.bin");
    h = -1;
    gdec(&lat, &lon, &h, &st);
    EXPECT_EQ(st, 73);
    EXPECT_EQ(h, kept);

    ASSERT_EQ(use_model(fixture("geo_le.bin")), 0);
    lat = 10 * rad;
    gdec(&lat, &lon, &h, &st);
    EXPECT_EQ(st, 71);
    EXPECT_EQ(h, 9999.0);
}

}  // namespace
