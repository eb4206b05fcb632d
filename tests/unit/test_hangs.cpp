// Inputs that would keep a loop of the library running forever without its
// bound: files without end (sparse files of a terabyte), files that block
// the opener (FIFOs), and non-finite or absurd numbers through every
// conversion export, which reach the latitude iteration, the zone walk, the
// growing window of the local system and the growing search radius of the
// prediction. A watchdog turns a hang into a failed test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "ekstra.h"
#include "extra_points_reset.h"
#include "kform.h"
#include "test_geoid_util.h"

namespace {

namespace fs = std::filesystem;
using geoid_test::fixture;
using geoid_test::ScratchDir;
using geoid_test::use_model;

// Ends the process (SIGALRM) when the body has not finished in time.
struct Watchdog {
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kSec = 3600.0;

// A file of `size` bytes of which only `text` at the start is stored: the
// rest reads as zero bytes without taking disk space.
bool make_sparse(const std::string &path, const std::string &text, off_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return ::truncate(path.c_str(), size) == 0;
}

constexpr off_t kTerabyte = off_t(1) << 40;

int16_t ekstrapkt_on(const std::string &name, int16_t mode) {
    int16_t len = static_cast<int16_t>(name.size()), st = -99;
    EkstrapktOn(name.data(), &len, &mode, &st);
    return st;
}

// ---- Files without end -----------------------------------------------------------

using EndlessFiles = ExtraPointsReset;

TEST_F(EndlessFiles, ExtraPointsReaderStopsAtItsByteLimit) {
    Watchdog dog(60);
    ScratchDir dir;
    const std::string header = "SONE 32 AKSE 2 P,N,E\n";
    const std::string point = "P1 6451814.663 423331.937 22480.961 -40544.596\n";
    struct Case {
        const char *what;
        std::string text;
        int16_t status;
        int points;
    } cases[] = {
        {"a header line without end", "", KFORM_ST_EXTRA_HEADER, 0},
        {"points, then no end", header + point, KFORM_ST_EXTRA_FULL, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir / "endless.txt";
        if (!make_sparse(file, c.text, kTerabyte)) GTEST_SKIP() << "no sparse files of a terabyte here";
        EXPECT_EQ(ekstrapkt_on(file, 2), c.status);
        EXPECT_EQ(kform::extra_point_store().count, c.points);
    }
    EkstrapktOff();
}

TEST_F(EndlessFiles, IniReaderStopsAtItsByteLimit) {
    Watchdog dog(60);
    ScratchDir dir;
    const std::string previous = fs::current_path().string();
    fs::current_path(dir.path);
    const bool made = make_sparse("vntfnor.ini", "[Geoide]\nFilePath=", kTerabyte);
    int16_t st = -99;
    if (made) InitVntf(&st);
    fs::current_path(previous);
    if (!made) GTEST_SKIP() << "no sparse files of a terabyte here";
    EXPECT_EQ(st, 1);  // incomplete: the default name
}

// ---- Files that block the opener ---------------------------------------------------

using BlockingFiles = ExtraPointsReset;

// A FIFO without a writer blocks a plain open for reading, and one without
// a reader a plain open for writing.
TEST_F(BlockingFiles, FifosAreRefusedWithoutWaiting) {
    Watchdog dog(20);
    ScratchDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_EQ(ekstrapkt_on(fifo, 2), KFORM_ST_EXTRA_OPEN);
    EkstrapktOff();

    int16_t len = static_cast<int16_t>(fifo.size()), st = 0;
    SkrivFellespkt(fifo.data(), &len, &st);
    EXPECT_EQ(st, KFORM_ST_CANNOT_OPEN);

    EXPECT_EQ(use_model(fifo), KFORM_ST_CANNOT_OPEN);

    // A model replaced by a FIFO between two queries.
    const std::string model = dir / "model.bin";
    fs::copy_file(fixture("geo_le.bin"), model);
    ASSERT_EQ(use_model(model), 0);
    fs::remove(model);
    ASSERT_EQ(::mkfifo(model.c_str(), 0600), 0);
    double lat = 1.05, lon = 0.1, h = 0;
    int16_t gst = -1;
    gdec(&lat, &lon, &h, &gst);
    EXPECT_EQ(gst, KFORM_ST_GEOID_FILE);
}

// ---- Numbers without an end to the search ---------------------------------------------

// Non-finite and absurd values, and values just inside the widest validity
// limits (grid coordinates, latitudes and longitudes in seconds of arc).
const double kBadValues[] = {kNaN,        kInf,        -kInf,    1e300,    -1e300,   4.9e-324,
                             1e15,        19999999.0,  -19999999.0, 324000.0, -324000.0, 647999.0};

const int16_t kSosiCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  21, 22, 23, 24,
                              25, 26, 31, 32, 33, 34, 35, 36, 50, 53, 54, 84, -1, 32767};

// Every pair of codes with one bad coordinate (or height) and a good position
// otherwise: every call returns, and none reports success with a position
// that is not a number.
TEST(BadNumbers, SosiTransEndsForEveryPair) {
    Watchdog dog(120);
    ASSERT_EQ(use_model(fixture("geo_le.bin")), 0);
    int refused_nan = 0, nan_calls = 0;
    for (int16_t from : kSosiCodes)
        for (int16_t to : kSosiCodes) {
            if (from == to) continue;  // identical codes copy the input unchecked
            for (double bad : kBadValues)
                for (int which = 0; which < 3; ++which) {
                    double in[3] = {58.25 * kSec, 7.7 * kSec, 10.0};
                    in[which] = bad;
                    double xo = 0, yo = 0, ho = 0;
                    int16_t st = -1;
                    const int32_t ret = SosiTrans(&from, &in[0], &in[1], &in[2], &to, &xo, &yo, &ho, &st);
                    EXPECT_EQ(ret, st);
                    // A coordinate that is not a number is refused whatever the pair.
                    if (which < 2 && std::isnan(bad)) {
                        ++nan_calls;
                        if (st != 0) ++refused_nan;
                    }
                    if (st == 0 && !(std::isfinite(xo) && std::isfinite(yo)))
                        ADD_FAILURE() << from << " -> " << to << " input " << which << " = " << bad
                                      << ": status 0 with " << xo << ", " << yo;
                }
        }
    EXPECT_EQ(refused_nan, nan_calls);
}

TEST(BadNumbers, GeoTransEndsForEveryKindAndZone) {
    Watchdog dog(120);
    ASSERT_EQ(use_model(fixture("geo_le.bin")), 0);
    const int16_t kinds[] = {0, 2, 3, 4, 5, 6, 7, 8, 10, -1, 32767};
    const int16_t zones[] = {0, -1, 1, 2, 8, 9, 31, 32, 33, 36, 37, 32767, -32768};
    for (int16_t fk : kinds)
        for (int16_t tk : kinds)
            for (int16_t fz : zones)
                for (int16_t tz : zones)
                    for (double bad : {kNaN, kInf, 1e300}) {
                        const double x = bad, y = 500000, h = 0;
                        int16_t to_zone = tz, st = -1;
                        double xo = 0, yo = 0, ho = 0;
                        GeoTrans(&fk, &fz, &x, &y, &h, &tk, &to_zone, &xo, &yo, &ho, &st);
                        if (fk == tk && fz == tz) continue;
                        if (st == 0 && !(std::isfinite(xo) && std::isfinite(yo)))
                            ADD_FAILURE() << fk << "/" << fz << " -> " << tk << "/" << tz << " x = " << bad
                                          << ": status 0 with " << xo << ", " << yo;
                    }
}

TEST(BadNumbers, AuxiliaryExportsEnd) {
    Watchdog dog(60);
    for (double a : kBadValues)
        for (double b : {0.1, a}) {
            SCOPED_TRACE(::testing::Message() << "a = " << a << ", b = " << b);
            // An axis and a zone of the library's own ranges, whatever the longitude.
            int32_t axis = 0, zone = 0, res = -7, count = -7;
            FinnAkse(&a, &axis);
            EXPECT_TRUE(axis >= 1 && axis <= 8) << axis;
            axis = -1;
            FinnAkse(&a, &axis);
            EXPECT_TRUE(axis >= 2 && axis <= 7) << axis;
            FinnSone(&a, &zone);
            EXPECT_TRUE(zone >= 32 && zone <= 36) << zone;
            zone = -1;
            FinnSone(&a, &zone);
            EXPECT_TRUE(zone >= 31 && zone <= 37) << zone;
            double conv = 0, scale = 0;
            for (int16_t datum = 1; datum <= 3; ++datum) {
                const int16_t az = datum == 1 ? 2 : 32;
                merskl(&datum, &a, &b, &az, &conv, &scale);
            }
            int16_t sheet = 0, quarter = 0, flag = 0, deg = 0, min = 0;
            K522(&a, &b, &sheet, &quarter, &flag);
            double sec = 0, h = 0, lat[5], lon[5];
            grmise(&a, &deg, &min, &sec);
            int16_t gst = 0;
            gdec(&a, &b, &h, &gst);
            // A height only for a position inside the model.
            if (!std::isfinite(a) || !std::isfinite(b)) {
                EXPECT_NE(gst, 0);
            }
            finomr(&a, &b, &res);
            finomr2(&a, &b, &res, lat, lon, &count);
            // Inside the municipal area only for a position that is a number.
            if (std::isnan(a) || std::isnan(b)) {
                EXPECT_EQ(res, -1);
            }
            const double ea = 6378137, ef = 0.003352810681;
            double phi = a, lam = b, hh = 0, X = a, Y = b, Z = a;
            int32_t bst = -7;
            bxtran(&ea, &ef, &phi, &lam, &hh, &X, &Y, &Z, &bst);
            if (!std::isfinite(a) || !std::isfinite(b)) {
                EXPECT_NE(bst, 0);
            }
            if (bst == 0) {
                EXPECT_TRUE(std::isfinite(X) && std::isfinite(Y) && std::isfinite(Z));
            }
            phi = 0;
            bst = -7;
            bxtran(&ea, &ef, &phi, &lam, &hh, &X, &Y, &Z, &bst);
            if (!std::isfinite(a) || !std::isfinite(b)) {
                EXPECT_NE(bst, 0);
            }
            if (bst == 0) {
                EXPECT_TRUE(std::isfinite(phi) && std::isfinite(lam) && std::isfinite(hh));
            }
        }
}

}  // namespace
