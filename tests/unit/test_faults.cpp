// Faults in the files the library reads and writes: the geoid model file
// removed, replaced, truncated or turned into a directory between two
// queries; vntfnor.ini unreadable, empty, binary or with very long lines; an
// extra-points file that is a directory, empty, binary or millions of lines
// long; the common-points file written where it cannot be. Each fault gives
// its status, the next call succeeds, and no file is changed that the call
// was not meant to write.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ekstra.h"
#include "extra_points_reset.h"
#include "kform.h"
#include "test_geoid_util.h"
#include "traw.h"

namespace {

namespace fs = std::filesystem;
using geoid_test::fixture;
using geoid_test::read_file;
using geoid_test::ScratchDir;
using geoid_test::use_model;

constexpr double kSec = 3600.0;
constexpr double kPi = 3.14159265358979323846;

void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}


// True when the process can open a file whatever its permission bits say
// (root, or a process with the capability to override them).
bool ignores_permissions(const std::string &scratch) {
    const std::string probe = scratch + "/probe";
    write_file(probe, "x");
    ::chmod(probe.c_str(), 0);
    std::FILE *f = std::fopen(probe.c_str(), "rb");
    if (f) std::fclose(f);
    fs::remove(probe);
    return f != nullptr;
}

// Runs the test body with the current directory set to a scratch directory.
class InScratchDir : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string previous;
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        previous = fs::current_path().string();
        fs::current_path(dir.path);
    }
    void TearDown() override { fs::current_path(previous); }
};

// ---- Geoid model file ----------------------------------------------------------

// Heights of geo_le.bin: linear, so the interpolation is exact.
double geo_height(double lat, double lon) { return 30.0 + 2.0 * (lat - 60.0) + 4.0 * (lon - 5.0); }

constexpr double kLat = 60.5, kLon = 6.0, kHeight = 100.0;

struct Query {
    int16_t gdec_status = -1;
    double gdec_height = -1;
    int16_t xyz_status = -1;
    double x = 0, y = 0, z = 0;
};

// gdec and EUREF89 geographic -> EUREF89 geocentric at one point.
Query query() {
    Query q;
    // gdec turns radians into degrees with 180/pi held in single precision.
    const double lat = kLat / 57.295780181884766, lon = kLon / 57.295780181884766;
    gdec(&lat, &lon, &q.gdec_height, &q.gdec_status);
    const int16_t from = KFORM_KIND_EUREF_GEO, zone = 0, to = KFORM_KIND_EUREF_XYZ;
    int16_t to_zone = 0;
    const double x = kLat * kSec, y = kLon * kSec, h = kHeight;
    GeoTrans(&from, &zone, &x, &y, &h, &to, &to_zone, &q.x, &q.y, &q.z, &q.xyz_status);
    return q;
}

// Earth-centred coordinates of the query point at ellipsoidal height h.
void expected_xyz(double h, double &X, double &Y, double &Z) {
    const double a = 6378137, f = 0.003352810681;
    double lat = kLat * kPi / 180, lon = kLon * kPi / 180;
    int32_t st = 0;
    bxtran(&a, &f, &lat, &lon, &h, &X, &Y, &Z, &st);
}

void expect_geoid_height_used(const Query &q, double n, const char *what) {
    double X = 0, Y = 0, Z = 0;
    expected_xyz(kHeight + n, X, Y, Z);
    EXPECT_NEAR(q.x, X, 1e-4) << what;
    EXPECT_NEAR(q.y, Y, 1e-4) << what;
    EXPECT_NEAR(q.z, Z, 1e-4) << what;
}

struct GeoidFault {
    const char *what;
    std::function<void(const std::string &)> apply;
    int16_t status;        // of gdec; the conversion reports 200 more
    double height;         // gdec height after the fault (kept = the last good one)
};

TEST(GeoidModelFaults, BetweenTwoQueries) {
    ScratchDir dir;
    fs::create_directory(dir / "models");
    const std::string model = dir / "models/model.bin";
    const double good = geo_height(kLat, kLon);
    const auto another_model = [](const std::string &path) {
        geoid_test::Header h;
        h.col_max = 7.5;
        geoid_test::write_model(path, h, 40, 12.5f);
    };
    const GeoidFault faults[] = {
        {"removed", [](const std::string &m) { fs::remove(m); }, 73, good},
        {"replaced by another model", another_model, 0, 12.5},
        {"replaced by renaming another model over it",
         [&](const std::string &m) {
             another_model(m + ".new");
             fs::rename(m + ".new", m);
         },
         0, 12.5},
        {"its folder renamed and another with another model put in its place",
         [&](const std::string &m) {
             const fs::path folder = fs::path(m).parent_path();
             fs::rename(folder, folder.string() + ".old");
             fs::create_directory(folder);
             another_model(m);
         },
         0, 12.5},
        {"rewritten in place and its times put back",
         [&](const std::string &m) {
             struct stat st;
             ::stat(m.c_str(), &st);
             another_model(m);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, m.c_str(), times, 0);
         },
         0, 12.5},
        {"replaced by the same model in the other byte order",
         [](const std::string &m) { fs::copy_file(fixture("geo_be.bin"), m, fs::copy_options::overwrite_existing); },
         0, good},
        {"truncated after its header", [](const std::string &m) { fs::resize_file(m, 64); }, 70, -9999},
        {"truncated inside a grid record", [](const std::string &m) { fs::resize_file(m, 64 * 3 + 10); }, 70, -9999},
        {"truncated inside its header", [](const std::string &m) { fs::resize_file(m, 40); }, 73, good},
        {"emptied", [](const std::string &m) { fs::resize_file(m, 0); }, 73, good},
        {"made a directory",
         [](const std::string &m) {
             fs::remove(m);
             fs::create_directory(m);
             write_file(m + "/inside", "user data");
         },
         73, good},
    };
    int descriptors = -1;  // counted once the trace file of the lookup is open
    for (const GeoidFault &f : faults) {
        SCOPED_TRACE(f.what);
        std::error_code ec;
        fs::remove_all(model, ec);
        fs::copy_file(fixture("geo_le.bin"), model);
        ASSERT_EQ(use_model(model), 0);
        const std::string before = read_file(model);

        Query q = query();
        ASSERT_EQ(q.gdec_status, 0);
        ASSERT_NEAR(q.gdec_height, good, 1e-9);
        ASSERT_EQ(q.xyz_status, 0);
        expect_geoid_height_used(q, good, "before the fault");
        if (descriptors < 0) descriptors = geoid_test::open_files();
        EXPECT_EQ(read_file(model), before);  // queries only read the model

        f.apply(model);
        q = query();
        EXPECT_EQ(q.gdec_status, f.status);
        EXPECT_NEAR(q.gdec_height, f.height, 1e-9);
        // The conversion completes with a geoid height of 0 and says so.
        EXPECT_EQ(q.xyz_status, f.status == 0 ? 0 : 200 + f.status);
        expect_geoid_height_used(q, f.status == 0 ? f.height : 0.0, "after the fault");
        if (fs::is_directory(model)) {
            EXPECT_EQ(read_file(model + "/inside"), "user data");
        }

        // Put right, the very next query works again.
        fs::remove_all(model);
        fs::copy_file(fixture("geo_le.bin"), model);
        q = query();
        EXPECT_EQ(q.gdec_status, 0);
        EXPECT_NEAR(q.gdec_height, good, 1e-9);
        EXPECT_EQ(q.xyz_status, 0);
    }
    EXPECT_EQ(geoid_test::open_files(), descriptors);
}

// ---- vntfnor.ini ------------------------------------------------------------------

std::string name_in_use() {
    char name[128];
    int16_t len = 0, st = 0;
    GetVref(name, &len, &st);
    return std::string(name, static_cast<std::size_t>(len));
}

// Eight bytes that are no text: a zero byte, control and high bytes and a
// carriage return, but no line feed.
const std::string kBinary("\x00\x01\xfe\xff\x80\r\x1b\x7f", 8);

std::string repeat(const std::string &s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct IniFault {
    const char *what;
    std::string text;    // written to vntfnor.ini
    int16_t status;
    std::string name;    // the geoid file name afterwards
};

using IniFaults = InScratchDir;

TEST_F(IniFaults, EachGivesItsStatusAndTheNextReadWorks) {
    fs::create_directory("d");
    fs::copy_file(fixture("geo_le.bin"), "d/m.bin");
    const std::string valid = "[Geoide]\nFilePath=d/\nFileName=m.bin\n";
    const std::string mb(1 << 20, 'x');
    const IniFault faults[] = {
        {"empty", "", 1, "HXVREF96.BIN"},
        {"binary", repeat(kBinary, 4096), 1, "HXVREF96.BIN"},
        {"binary after the section tag", "[Geoide]\n" + repeat(kBinary, 4096), 1, "HXVREF96.BIN"},
        // Values that are no text are taken as they stand (the name holds
        // a zero byte, so no file of that name can exist).
        {"binary key values", "[Geoide]\nFilePath=\x01\xff/\nFileName=" + std::string("a\0b", 3) + "\n", 0,
         std::string("\x01\xff/a\0b", 6)},
        {"a line of a megabyte before the section", mb + "\n" + valid, 0, "d/m.bin"},
        {"lines of a megabyte are cut at 80 characters",
         "[Geoide]" + mb + "\nFilePath=d/" + std::string(69, ' ') + mb + "\nFileName=m.bin" +
             std::string(66, ' ') + mb + "\n",
         0, "d/m.bin"},
    };
    for (const IniFault &f : faults) {
        SCOPED_TRACE(f.what);
        write_file("vntfnor.ini", f.text);
        int16_t st = -99;
        InitVntf(&st);
        EXPECT_EQ(st, f.status);
        EXPECT_EQ(name_in_use(), f.name);
        // A geoid query with whatever name came out of it ends normally.
        double lat = 1.05, lon = 0.1, h = 0;
        int16_t gst = -1;
        gdec(&lat, &lon, &h, &gst);
        EXPECT_TRUE(gst == 0 || gst == 71 || gst == 73) << gst;
        EXPECT_EQ(read_file("vntfnor.ini"), f.text);  // read, never written

        write_file("vntfnor.ini", valid);
        st = -99;
        InitVntf(&st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(name_in_use(), "d/m.bin");
        Query q = query();
        EXPECT_EQ(q.gdec_status, 0);
        EXPECT_EQ(q.xyz_status, 0);
    }
}

TEST_F(IniFaults, UnreadableIni) {
    write_file("vntfnor.ini", "[Geoide]\nFilePath=d/\nFileName=m.bin\n");
    if (!ignores_permissions(dir.path)) {
        ASSERT_EQ(::chmod("vntfnor.ini", 0), 0);
    } else {
        // Permission bits do not stop this process from reading: a name
        // that leads nowhere (a link to itself) is unreadable for anyone.
        std::printf("running with permission override: vntfnor.ini made a link to itself\n");
        fs::remove("vntfnor.ini");
        fs::create_symlink("vntfnor.ini", "vntfnor.ini");
    }
    int16_t st = -99;
    InitVntf(&st);
    EXPECT_EQ(st, 5);
    EXPECT_EQ(name_in_use(), "HXVREF96.BIN");
    fs::remove("vntfnor.ini");
    fs::create_directory("d");
    fs::copy_file(fixture("geo_le.bin"), "d/m.bin");
    write_file("vntfnor.ini", "[Geoide]\nFilePath=d/\nFileName=m.bin\n");
    InitVntf(&st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(query().gdec_status, 0);
}

// ---- Extra-points file --------------------------------------------------------------

const std::string kHeader = "SONE 32 AKSE 2 P,N,E\n";
const fs::path kGoodExtra = fs::path(KFORM_TEST_DIR) / "fixtures" / "ekstra" / "order_pne.txt";

int16_t ekstrapkt_on(const std::string &name, int16_t mode) {
    int16_t len = static_cast<int16_t>(name.size()), st = -99;
    EkstrapktOn(name.data(), &len, &mode, &st);
    return st;
}

// EUREF89 geographic -> ED50 UTM 32 inside the area: through the municipal
// formula, so through whichever common points are in use.
int16_t municipal_conversion() {
    const int16_t from = 84, to = 32;
    const double x = 58.25 * kSec, y = 7.7 * kSec, h = 0;
    double xo = 0, yo = 0, ho = 0;
    int16_t st = -1;
    SosiTrans(&from, &x, &y, &h, &to, &xo, &yo, &ho, &st);
    return st;
}

struct ExtraFault {
    const char *what;
    std::function<void(const std::string &)> make;
    int16_t status;
    int points;  // in the store afterwards
};

using ExtraPointsFaults = ExtraPointsReset;

TEST_F(ExtraPointsFaults, EachGivesItsStatusAndTheNextFileWorks) {
    ScratchDir dir;
    const std::string file = dir / "extra.txt";
    const ExtraFault faults[] = {
        {"empty", [](const std::string &p) { write_file(p, ""); }, KFORM_ST_EXTRA_HEADER, 0},
        // Not a file that can be opened: the data set alone stays in use and
        // the store keeps the previous file's points.
        {"a directory",
         [](const std::string &p) {
             fs::create_directory(p);
             write_file(p + "/inside", "user data");
         },
         KFORM_ST_CANNOT_OPEN, 3},
        {"binary", [](const std::string &p) { write_file(p, repeat(kBinary + "\n", 1000)); },
         KFORM_ST_EXTRA_FIELD, 0},
        {"binary data lines after a good header",
         [](const std::string &p) { write_file(p, kHeader + repeat(kBinary + "\n", 1000)); },
         KFORM_ST_EXTRA_FIELD, 0},
        {"millions of lines",
         [](const std::string &p) {
             // Three million lines that are no points: blank, comment, one character.
             std::string body = kHeader + repeat("\n c\nx\n", 1000000);
             body += "P1 6451814.663 423331.937 22480.961 -40544.596\n";
             write_file(p, body);
         },
         0, 1},
    };
    for (const ExtraFault &f : faults) {
        SCOPED_TRACE(f.what);
        std::error_code ec;
        fs::remove_all(file, ec);
        f.make(file);
        const bool is_dir = fs::is_directory(file);
        const std::string before = is_dir ? read_file(file + "/inside") : read_file(file);

        EXPECT_EQ(ekstrapkt_on(file, 2), f.status);
        EXPECT_EQ(kform::extra_point_store().count, f.points);
        if (f.status == KFORM_ST_CANNOT_OPEN) {
            EXPECT_EQ(municipal_conversion(), 0);
        }
        // Nothing of the file is changed by reading it.
        EXPECT_EQ(is_dir ? read_file(file + "/inside") : read_file(file), before);

        // A good file next, and conversions with and without extra points.
        EXPECT_EQ(ekstrapkt_on(kGoodExtra.string(), 1), 0);
        EXPECT_EQ(kform::extra_point_store().count, 3);
        EXPECT_EQ(municipal_conversion(), 0);
        EkstrapktOff();
        EXPECT_EQ(municipal_conversion(), 0);
    }
}

// ---- Common-points file ---------------------------------------------------------------

int16_t skriv(const std::string &name) {
    int16_t len = static_cast<int16_t>(name.size()), st = 0;
    SkrivFellespkt(name.data(), &len, &st);
    return st;
}

TEST(CommonPointsFileFaults, EachGives5AndLeavesTheTargetAlone) {
    ScratchDir dir;
    const bool privileged = ignores_permissions(dir.path);
    struct Case {
        const char *what;
        std::string target;
        std::string watched;  // a file that must keep its content
    };
    fs::create_directory(dir / "folder");
    write_file(dir / "folder/inside", "user data");
    write_file(dir / "readonly.txt", "user data");
    ::chmod((dir / "readonly.txt").c_str(), 0444);
    std::vector<Case> cases = {
        {"a directory", dir / "folder", dir / "folder/inside"},
        {"a path in a missing folder", dir / "missing/points.txt", ""},
    };
    if (!privileged)
        cases.push_back({"a read-only file", dir / "readonly.txt", dir / "readonly.txt"});
    else
        std::printf("running with permission override: a read-only file of ours is writable, "
                    "checked with /proc/version instead\n");
    // A file nobody can write, root included: opening succeeds, writing fails.
    if (fs::exists("/proc/version")) cases.push_back({"/proc/version", "/proc/version", "/proc/version"});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = c.watched.empty() ? "" : read_file(c.watched);
        EXPECT_EQ(skriv(c.target), KFORM_ST_CANNOT_OPEN);
        if (!c.watched.empty()) {
            EXPECT_EQ(read_file(c.watched), before);
        }
        EXPECT_FALSE(fs::exists(dir / "missing"));
        // The next call writes its file.
        const std::string good = dir / "points.txt";
        ASSERT_EQ(skriv(good), 0);
        const std::string text = read_file(good);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 102);
        fs::remove(good);
    }
}

}  // namespace
