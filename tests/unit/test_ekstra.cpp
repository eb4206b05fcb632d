// Extra common points: EkstrapktOn / EkstrapktOff and the extra-points
// reader. The expected coordinates of the three fixture points come from an
// independent projection library (inverse transverse Mercator of the file's
// UTM zone 32 and NGO1948 axis 2 coordinates).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "ekstra.h"
#include "extra_points_reset.h"
#include "kform.h"
#include "temp_dir.h"
#include "traw.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(KFORM_TEST_DIR) / "fixtures" / "ekstra";

std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string to_crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

int16_t ekstrapkt_on(const std::string &name, int16_t mode) {
    int16_t len = static_cast<int16_t>(name.size());
    int16_t status = -999;
    EkstrapktOn(name.c_str(), &len, &mode, &status);
    return status;
}

int16_t ekstrapkt_on(const fs::path &p, int16_t mode) { return ekstrapkt_on(p.string(), mode); }

std::string id_of(const kform::CommonPoint &p) { return std::string(p.nr, 8); }

struct Expected {
    const char *nr;
    double b, l, db, dl;  // degrees
};
const Expected kFixturePoints[3] = {
    {"EKS1    ", 58.2000000028, 7.7000000015, 0.0008600010, -0.0044200092},
    {"EKS2    ", 58.2500000026, 7.8999999918, 0.0008550008, -0.0044199986},
    {"EKS3    ", 58.1500000044, 7.5500000011, 0.0008699924, -0.0044299969},
};
// 5e-9 degrees is about half a millimetre.
constexpr double kTolDeg = 5e-9;

void expect_point(const kform::CommonPoint &p, const Expected &e, const char *nr) {
    EXPECT_EQ(id_of(p), nr);
    EXPECT_NEAR(p.b, e.b, kTolDeg) << nr;
    EXPECT_NEAR(p.l, e.l, kTolDeg) << nr;
    EXPECT_NEAR(p.db, e.db, kTolDeg) << nr;
    EXPECT_NEAR(p.dl, e.dl, kTolDeg) << nr;
}

const char kHeaderPNE[] = "SONE 32 AKSE 2 P,N,E\n";
const char kLine1[] = "EKS1 6451814.663 423331.937 22480.961 -40544.596\n";
const char kLine2[] = "EKS2 6457170.466 435177.569 27946.536 -28745.141\n";

// ---------------------------------------------------------------------------

// Every test starts with extra points off and none read.
using ExtraPointsFile = ExtraPointsReset;
using ExtraPointsFileDeathTest = ExtraPointsReset;
using ExtraPointsModes = ExtraPointsReset;
using ExtraPointsNames = ExtraPointsReset;

TEST_F(ExtraPointsFile, ColumnOrdersGiveTheSamePoints) {
    struct Case {
        const char *file;
        const char *ids[3];
    };
    const Case cases[] = {
        {"order_pne.txt", {"EKS1    ", "EKS2    ", "EKS3    "}},
        {"order_nep.txt", {"EKS1    ", "EKS2    ", "EKS3    "}},
        // No identifier column: the points are numbered; "0 0 0 0" ends the
        // data before the fourth line.
        {"order_ne.txt", {"E1      ", "E2      ", "E3      "}},
    };
    for (const Case &c : cases) {
        for (int16_t mode : {1, 2}) {
            SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(mode));
            EXPECT_EQ(ekstrapkt_on(kFixtures / c.file, mode), 0);
            EXPECT_EQ(kform::working_set_mode(), mode);
            const kform::ExtraPointStore &s = kform::extra_point_store();
            ASSERT_EQ(s.count, 3);
            for (int i = 0; i < 3; ++i) expect_point(s.points[i], kFixturePoints[i], c.ids[i]);
        }
    }
    EkstrapktOff();
}

TEST_F(ExtraPointsFile, DataLineRulesAndEndOfFileMark) {
    // Lines starting with a space or a tab, a one-character line and an empty
    // line are skipped; fields are cut to 15 characters (dropping fraction
    // digits of the northing) and the identifier to 8; E and D
    // exponents and a plus sign are read; the end-of-file mark ends the data
    // before the third point.
    ASSERT_EQ(ekstrapkt_on(kFixtures / "data_rules.txt", 2), 0);
    const kform::ExtraPointStore &s = kform::extra_point_store();
    ASSERT_EQ(s.count, 2);
    expect_point(s.points[0], kFixturePoints[0], "EKS1LONG");
    expect_point(s.points[1], kFixturePoints[1], "EKS2    ");
    EkstrapktOff();
}

TEST_F(ExtraPointsFile, CrLfLinesReadAsLineFeeds) {
    TempDir dir;
    for (const char *name : {"order_pne.txt", "order_nep.txt", "order_ne.txt", "data_rules.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = slurp(kFixtures / name);
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(ekstrapkt_on(kFixtures / name, 2), 0);
        const kform::ExtraPointStore lf = kform::extra_point_store();
        ASSERT_EQ(ekstrapkt_on(dir.file("crlf.txt", to_crlf(text)), 2), 0);
        const kform::ExtraPointStore &crlf = kform::extra_point_store();
        ASSERT_EQ(crlf.count, lf.count);
        EXPECT_EQ(std::memcmp(crlf.points, lf.points, sizeof(kform::CommonPoint) * lf.count), 0);
    }
    EkstrapktOff();
}

TEST_F(ExtraPointsFile, HeaderTagsZoneAxisAndKeyword) {
    struct Case {
        std::string header;
        int16_t status;
        int count;
    };
    const std::string pad70(70, 'x');
    const Case cases[] = {
        {"SONE 32 AKSE 2 P,N,E", 0, 2},
        {"Sone 32 Akse 2 P,N,E", 0, 2},
        {"sOnE-32 aKsE-2   P,N,E   \r", 0, 2},
        {"SONE 30 AKSE 2 P,N,E", 0, 2},
        {"SONE 29 AKSE 2 P,N,E", KFORM_ST_EXTRA_ZONE, 0},
        {"SONE 37 AKSE 2 P,N,E", KFORM_ST_EXTRA_ZONE, 0},
        {"SONE 3  AKSE 2 P,N,E", KFORM_ST_EXTRA_ZONE, 0},
        {"SONE 32 AKSE 0 P,N,E", KFORM_ST_EXTRA_ZONE, 0},
        {"SONE 32 AKSE 9 P,N,E", KFORM_ST_EXTRA_ZONE, 0},
        {"SONE 32 AKSE   P,N,E", KFORM_ST_EXTRA_ZONE, 0},
        // The axis tag must follow the zone tag.
        {"AKSE 2 SONE 32 P,N,E", KFORM_ST_EXTRA_FIELD, 0},
        {"ZONE 32 AXIS 2 P,N,E", KFORM_ST_EXTRA_FIELD, 0},
        // A missing tag is told before a bad value of the other.
        {"SONE 29 P,N,E", KFORM_ST_EXTRA_FIELD, 0},
        // Tags are looked for in columns 1..70 only.
        {pad70 + "SONE 32 AKSE 2 P,N,E", KFORM_ST_EXTRA_FIELD, 0},
        {"SONE 32 " + pad70 + "AKSE 2 P,N,E", KFORM_ST_EXTRA_FIELD, 0},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        std::string body = c.header + "\n" + kLine1 + kLine2;
        EXPECT_EQ(ekstrapkt_on(dir.file("h.txt", body), 1), c.status);
        EXPECT_EQ(kform::extra_point_store().count, c.count);
        // A failed file leaves the requested mode in force.
        EXPECT_EQ(kform::working_set_mode(), 1);
    }
    // An empty file has no header line.
    EXPECT_EQ(ekstrapkt_on(dir.file("empty.txt", ""), 1), KFORM_ST_EXTRA_HEADER);
    EkstrapktOff();
}

TEST_F(ExtraPointsFile, HeaderWithoutKeywordKeepsThePreviousOrder) {
    TempDir dir;
    ASSERT_EQ(ekstrapkt_on(kFixtures / "order_nep.txt", 2), 0);
    // The identifier is still taken from the fifth field.
    std::string body = "SONE 32 AKSE 2\n6451814.663 423331.937 22480.961 -40544.596 NEXT1\n";
    ASSERT_EQ(ekstrapkt_on(dir.file("nokey.txt", body), 2), 0);
    ASSERT_EQ(kform::extra_point_store().count, 1);
    expect_point(kform::extra_point_store().points[0], kFixturePoints[0], "NEXT1   ");
    EkstrapktOff();
}

TEST_F(ExtraPointsFileDeathTest, HeaderWithoutKeywordBeforeAnyOrderIsRefused) {
    // Needs a process in which no file has set a column order yet: the
    // threadsafe style runs this test alone in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const fs::path p = dir.file("nokey.txt", std::string("SONE 32 AKSE 2\n") + kLine1);
    EXPECT_EXIT(
        {
            int16_t st = ekstrapkt_on(p, 2);
            std::error_code ec;
            fs::remove_all(dir.path(), ec);  // exit skips the destructor
            std::exit(st == KFORM_ST_EXTRA_HEADER && kform::extra_point_store().count == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A cut that only drops fraction digits, at 15 characters or at column 95,
// keeps the number as far as the reader can use it.
TEST_F(ExtraPointsFile, CutsThatOnlyShortenTheFractionAreAccepted) {
    TempDir dir;
    const std::string lines[] = {
        "EKS1 6451814.66300000000 0423331.93700000 22480.961 -40544.596",
        "EKS1 6451814.663 423331.937 22480.961" + std::string(48, ' ') + "-40544.59600000",
    };
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        ASSERT_EQ(ekstrapkt_on(dir.file("cut.txt", std::string(kHeaderPNE) + line + "\n"), 2), 0);
        ASSERT_EQ(kform::extra_point_store().count, 1);
        expect_point(kform::extra_point_store().points[0], kFixturePoints[0], "EKS1    ");
    }
    EkstrapktOff();
}

TEST_F(ExtraPointsFile, RefusedDataLines) {
    struct Case {
        const char *what;
        std::string line;
    };
    const Case cases[] = {
        {"nan", "EKS3 nan 414395.756 17012.789 -49433.041"},
        {"inf", "EKS3 6446430.190 inf 17012.789 -49433.041"},
        {"overflow", "EKS3 6446430.190 414395.756 1e999 -49433.041"},
        {"letters", "EKS3 6446430.19x 414395.756 17012.789 -49433.041"},
        {"comma", "EKS3 6446430,190 414395.756 17012.789 -49433.041"},
        {"hex", "EKS3 0x62A1BE 414395.756 17012.789 -49433.041"},
        {"bare exponent", "EKS3 6446430.190 414395.756 17012.789 -4e"},
        {"sign only", "EKS3 - 414395.756 17012.789 -49433.041"},
        {"too few fields", "EKS3 6446430.190 414395.756 17012.789"},
        {"identifier only", "EKS3"},
        // Cut to 95 characters the line loses its last field.
        {"fields beyond column 95",
         "EKS3" + std::string(60, ' ') + "6446430.190 414395.756 17012.789 -49433.041"},
        // Cuts that would change a number: at 15 characters through the
        // exponent (6.4464301900 m) or the integer digits, and at column 95
        // through the integer digits of the last number (-4943).
        {"exponent cut", "EKS3 6.4464301900E+06 414395.756 17012.789 -49433.041"},
        {"integer digits cut", "EKS3 0000000000006446430.190 414395.756 17012.789 -49433.041"},
        {"number cut at column 95",
         "EKS3 6446430.190 414395.756 17012.789" + std::string(53, ' ') + "-49433.041"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = std::string(kHeaderPNE) + kLine1 + kLine2 + c.line + "\n" + kLine1;
        EXPECT_EQ(ekstrapkt_on(dir.file("bad.txt", body), 2), KFORM_ST_EXTRA_FIELD);
        // The points before the refused line stay and are used.
        const kform::ExtraPointStore &s = kform::extra_point_store();
        ASSERT_EQ(s.count, 2);
        EXPECT_EQ(id_of(s.points[1]), "EKS2    ");
        EXPECT_EQ(kform::working_set_mode(), 2);
    }
    EkstrapktOff();
}

TEST_F(ExtraPointsFile, AbsurdCoordinatesNeverStoreNonNumbers) {
    TempDir dir;
    const char *lines[] = {
        "BIG 1e300 1e300 1e300 1e300",
        "NEG -1e300 -1e300 -1e300 -1e300",
        "FAR 6446430.190 9e15 17012.789 -9e15",
        "SOUTH 19999999.9 500000 -9999999 0",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        std::string body = std::string(kHeaderPNE) + line + "\n";
        ekstrapkt_on(dir.file("absurd.txt", body), 2);
        const kform::ExtraPointStore &s = kform::extra_point_store();
        for (int i = 0; i < s.count; ++i) {
            const kform::CommonPoint &p = s.points[i];
            EXPECT_TRUE(std::isfinite(p.b) && std::isfinite(p.l) && std::isfinite(p.db) &&
                        std::isfinite(p.dl));
        }
    }
    EkstrapktOff();
}

TEST_F(ExtraPointsFile, StoreCapacity) {
    TempDir dir;
    auto points = [](int n) {
        std::string body = kHeaderPNE;
        for (int i = 0; i < n; ++i)
            body += "P" + std::to_string(i) + " 6451814.663 423331.937 22480.961 -40544.596\n";
        return body;
    };
    // 2500 points fill the store; an end line after them is not a point.
    ASSERT_EQ(ekstrapkt_on(dir.file("full.txt", points(2500) + "END 0 0 0 0\n"), 2), 0);
    EXPECT_EQ(kform::extra_point_store().count, 2500);
    // One more is refused; the first 2500 stay.
    ASSERT_EQ(ekstrapkt_on(dir.file("over.txt", points(2501)), 2), KFORM_ST_BAD_LATITUDE);
    const kform::ExtraPointStore &s = kform::extra_point_store();
    ASSERT_EQ(s.count, 2500);
    EXPECT_EQ(id_of(s.points[2499]), "P2499   ");
    EkstrapktOff();
}

TEST_F(ExtraPointsFile, VeryLongLinesAndManyLines) {
    TempDir dir;
    // Lines are cut to 95 characters: the keyword far out on the header line
    // is lost, so the order of the previous file (N,E,P) stands, and the
    // word far out on the last data line is not a field.
    ASSERT_EQ(ekstrapkt_on(kFixtures / "order_nep.txt", 2), 0);
    std::string body = "SONE 32 AKSE 2 " + std::string(200000, ' ') + "P,N,E\n";
    body += " " + std::string(3000000, 'c') + "\n";  // a skipped line of 3 MB
    for (int i = 0; i < 1000000; ++i) body += " c\n";  // a million skipped lines
    body += "6451814.663 423331.937 22480.961 -40544.596 EKS1\n";
    body += "6457170.466 435177.569 27946.536 -28745.141 EKS2" + std::string(1000000, ' ') + "x\n";
    ASSERT_EQ(ekstrapkt_on(dir.file("long.txt", body), 2), 0);
    const kform::ExtraPointStore &s = kform::extra_point_store();
    ASSERT_EQ(s.count, 2);
    expect_point(s.points[0], kFixturePoints[0], "EKS1    ");
    expect_point(s.points[1], kFixturePoints[1], "EKS2    ");
    EkstrapktOff();
}

// A buffer of n bytes that ends where an unreadable page begins: reading past
// its end stops the test with a fault.
class GuardedBuffer {
public:
    explicit GuardedBuffer(const std::string &text) {
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void *m = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        base_ = static_cast<char *>(m);
        ::mprotect(base_ + page_, page_, PROT_NONE);
        data_ = base_ + page_ - text.size();
        std::memcpy(data_, text.data(), text.size());
    }
    ~GuardedBuffer() {
        if (base_) ::munmap(base_, 2 * page_);
    }
    const char *data() const { return data_; }

private:
    std::size_t page_ = 0;
    char *base_ = nullptr;
    char *data_ = nullptr;
};

TEST_F(ExtraPointsNames, LengthsAndCallerBuffer) {
    TempDir dir;
    const std::string body = slurp(kFixtures / "order_pne.txt");
    // A name of exactly 127 characters is accepted.
    std::string name = (dir.path() / "n").string();
    name += std::string(127 - name.size() - 4, 'n') + ".txt";
    ASSERT_EQ(name.size(), 127u);
    std::ofstream(name, std::ios::binary) << body;
    EXPECT_EQ(ekstrapkt_on(name, 2), 0);
    EXPECT_EQ(kform::extra_point_store().count, 3);
    // Trailing blanks of the name are insignificant.
    std::string padded = (kFixtures / "order_pne.txt").string() + "      ";
    EXPECT_EQ(ekstrapkt_on(padded, 1), 0);
    EXPECT_EQ(kform::working_set_mode(), 1);

    // Out-of-range lengths: the caller's 3-byte buffer is never read beyond
    // its end, the store stays and the data set alone is used.
    GuardedBuffer buf("abc");
    ASSERT_NE(buf.data(), nullptr);
    struct Case {
        int16_t length;
        int16_t status;
    };
    for (Case c : {Case{128, KFORM_ST_NAME_TOO_LONG}, Case{32767, KFORM_ST_NAME_TOO_LONG},
                   Case{-1, KFORM_ST_CANNOT_OPEN}, Case{-32768, KFORM_ST_CANNOT_OPEN},
                   Case{0, KFORM_ST_CANNOT_OPEN}}) {
        SCOPED_TRACE(c.length);
        int16_t mode = 2, status = -999;
        EkstrapktOn(buf.data(), &c.length, &mode, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(kform::working_set_mode(), 0);
        EXPECT_EQ(kform::extra_point_store().count, 3);
    }
    EkstrapktOff();
}

TEST_F(ExtraPointsModes, OnOffAndFailures) {
    TempDir dir;
    const fs::path good = kFixtures / "order_pne.txt";
    ASSERT_EQ(ekstrapkt_on(good, 2), 0);
    EkstrapktOff();
    EXPECT_EQ(kform::working_set_mode(), 0);
    EXPECT_EQ(kform::extra_point_store().count, 3);  // kept, but not used

    // A file that does not exist: status 5, data set alone, store kept.
    ASSERT_EQ(ekstrapkt_on(good, 2), 0);
    EXPECT_EQ(ekstrapkt_on(dir.path() / "missing.txt", 2), KFORM_ST_CANNOT_OPEN);
    EXPECT_EQ(kform::working_set_mode(), 0);
    EXPECT_EQ(kform::extra_point_store().count, 3);

    // A directory is no file to open, the same as a missing one.
    ASSERT_EQ(ekstrapkt_on(good, 2), 0);
    EXPECT_EQ(ekstrapkt_on(dir.path(), 2), KFORM_ST_CANNOT_OPEN);
    EXPECT_EQ(kform::working_set_mode(), 0);
    EXPECT_EQ(kform::extra_point_store().count, 3);

    // Modes the prediction does not know are refused and change nothing: the
    // points and the mode in force stay, whether extra points were in use or
    // not; a null mode is no mode.
    for (int16_t in_force : {2, 1, 0}) {
        for (int16_t mode : {0, 3, 10, -1}) {
            SCOPED_TRACE(testing::Message() << in_force << " then " << mode);
            ASSERT_EQ(ekstrapkt_on(good, 2), 0);
            if (in_force == 1) {
                ASSERT_EQ(ekstrapkt_on(good, 1), 0);
            } else if (in_force == 0) {
                EkstrapktOff();
            }
            EXPECT_EQ(ekstrapkt_on(dir.path() / "missing.txt", mode), KFORM_ST_EXTRA_MODE);
            EXPECT_EQ(kform::working_set_mode(), in_force);
            EXPECT_EQ(kform::extra_point_store().count, 3);
        }
    }
    int16_t len = 4, status = -1;
    EkstrapktOn("none", &len, nullptr, &status);
    EXPECT_EQ(status, KFORM_ST_EXTRA_MODE);
    EkstrapktOff();
}

}  // namespace
