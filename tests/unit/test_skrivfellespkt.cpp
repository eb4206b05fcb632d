// SkrivFellespkt: the common-points file of the Fjellstad build. The expected
// UTM coordinates of the first and last points come from an independent
// projection library (GRS80, UTM zone 32).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dataset.h"
#include "kernel.h"
#include "kform.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int16_t skriv(const std::string &name, int16_t status = 0) {
    int16_t len = static_cast<int16_t>(name.size());
    SkrivFellespkt(name.c_str(), &len, &status);
    return status;
}

TEST(CommonPointsFile, LinesOfTheFjellstadBuild) {
    TempDir dir;
    const fs::path p = dir.path() / "fellespkt.txt";
    ASSERT_EQ(skriv(p.string()), 0);
    const std::vector<std::string> lines = lines_of(slurp(p));
    const kform::DataSet &ds = kform::dataset();
    ASSERT_EQ(ds.n, 100);
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], "Kommuneformel for Fjellstad");
    EXPECT_EQ(lines[1], "EU89-UTM(Sone-32),P,N,E");
    EXPECT_EQ(lines[2].substr(0, 8), "D40T0670");
    EXPECT_EQ(lines[101].substr(0, 8), "D39T0451");

    // First and last point against the independent projection, to the
    // millimetre the file carries.
    struct Row {
        std::size_t line;
        double north, east;
    };
    for (Row r : {Row{2, 6442640.4039, 431931.9200}, Row{101, 6466799.2550, 417562.9950}}) {
        const std::string &l = lines[r.line];
        EXPECT_NEAR(std::strtod(l.substr(8, 18).c_str(), nullptr), r.north, 0.0015) << l;
        EXPECT_NEAR(std::strtod(l.substr(26, 18).c_str(), nullptr), r.east, 0.0015) << l;
    }

    // Every point line: identifier in columns 1-8, then northing and easting
    // right-aligned in 18 columns with three decimals, in table order; the
    // position converts back to the point's EUREF89 position.
    for (int i = 0; i < ds.n; ++i) {
        const std::string &l = lines[static_cast<std::size_t>(i) + 2];
        SCOPED_TRACE(l);
        ASSERT_EQ(l.size(), 44u);
        EXPECT_EQ(l.substr(0, 8), std::string(ds.nr[i], 8));
        for (std::size_t start : {8u, 26u}) {
            const std::string col = l.substr(start, 18);
            const std::size_t first = col.find_first_not_of(' ');
            ASSERT_NE(first, std::string::npos);
            EXPECT_EQ(col.find(' ', first), std::string::npos);  // blanks only in front
            EXPECT_EQ(col[14], '.');
        }
        const double north = std::strtod(l.substr(8, 18).c_str(), nullptr);
        const double east = std::strtod(l.substr(26, 18).c_str(), nullptr);
        double b = 0, lam = 0;
        int32_t st = 0;
        kform::grid_series(3, 2, north, east, b, lam, st);
        ASSERT_EQ(st, 0);
        // 1e-8 degrees is about a millimetre.
        EXPECT_NEAR(b * 57.2957795131, ds.b[i] + ds.db[i], 1e-8);
        EXPECT_NEAR(lam * 57.2957795131 + 9, ds.l[i] + ds.dl[i], 2e-8);
    }
}

TEST(CommonPointsFile, RewritingGivesTheSameFile) {
    TempDir dir;
    const fs::path p = dir.path() / "twice.txt";
    std::ofstream(p) << std::string(100000, 'z');  // an older, longer file
    ASSERT_EQ(skriv(p.string()), 0);
    const std::string once = slurp(p);
    ASSERT_EQ(skriv(p.string()), 0);
    EXPECT_EQ(slurp(p), once);
    EXPECT_EQ(once.find('z'), std::string::npos);
    // Trailing blanks of the name are insignificant.
    ASSERT_EQ(skriv(p.string() + "    "), 0);
    EXPECT_EQ(slurp(p), once);
}

TEST(CommonPointsFile, FailuresLeaveFilesAlone) {
    TempDir dir;
    const fs::path existing = dir.path() / "keep.txt";
    const std::string kept = "the user's own file\n";
    std::ofstream(existing) << kept;

    // A non-zero status on entry: nothing is opened, the status stays.
    for (int16_t entry : {1, 5, -1}) {
        EXPECT_EQ(skriv(existing.string(), entry), entry);
        EXPECT_EQ(slurp(existing), kept);
    }

    // A name of 128 characters or more: status 1 and no file. The length is
    // taken at its word: a short buffer is never read beyond its end.
    std::string long_name = (dir.path() / "l").string();
    long_name += std::string(140 - long_name.size(), 'l');
    int16_t len = 128, st = 0;
    SkrivFellespkt(long_name.c_str(), &len, &st);
    EXPECT_EQ(st, KFORM_ST_NAME_TOO_LONG);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void *m = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    char *base = static_cast<char *>(m);
    ASSERT_EQ(::mprotect(base + page, page, PROT_NONE), 0);
    char *three = base + page - 3;  // "abc" right before an unreadable page
    std::memcpy(three, "abc", 3);
    struct Case {
        int16_t length;
        int16_t status;
    };
    for (Case c : {Case{128, KFORM_ST_NAME_TOO_LONG}, Case{32767, KFORM_ST_NAME_TOO_LONG},
                   Case{-1, KFORM_ST_CANNOT_OPEN}, Case{-32768, KFORM_ST_CANNOT_OPEN},
                   Case{0, KFORM_ST_CANNOT_OPEN}}) {
        int16_t status = 0;
        SkrivFellespkt(three, &c.length, &status);
        EXPECT_EQ(status, c.status) << c.length;
    }
    ::munmap(m, 2 * page);

    // A name of 127 characters is accepted.
    std::string name127 = (dir.path() / "n").string();
    name127 += std::string(127 - name127.size(), 'n');
    EXPECT_EQ(skriv(name127), 0);
    EXPECT_TRUE(fs::exists(name127));

    // A file that cannot be created, and one whose writing fails.
    EXPECT_EQ(skriv((dir.path() / "no" / "such" / "dir.txt").string()), KFORM_ST_CANNOT_OPEN);
    // The full device is the test's own (root makes it), so that the state
    // of /dev does not matter.
    const std::string full = (dir.path() / "full").string();
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        EXPECT_EQ(skriv(full), KFORM_ST_CANNOT_OPEN);
    }
}

}  // namespace
