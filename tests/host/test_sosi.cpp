// kform sosi on real files: the fixtures (every kind of group, ISO 8859-10
// with LF and UTF-8 with CRLF) converted there and back, the result read by
// GDAL's SOSI driver with the coordinates kform convert gives, and broken
// files refused with their line, leaving no output behind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../common/shell.h"
#include "../unit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
    int exit_code = -1;
    std::string out, err;
};

std::string slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs a shell command line in dir, capturing both outputs.
Ran shell(const TempDir &dir, const std::string &command, const std::string &input = "") {
    const fs::path in = dir.file(".in", input), out = dir.path() / ".out", err = dir.path() / ".err";
    const std::string cmd = "cd '" + dir.path().string() + "' && " + command + " <" + in.string() +
                            " >" + out.string() + " 2>" + err.string();
    Ran r;
    const int status = kform_test::shell(cmd.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return r;
}

Ran kform(const TempDir &dir, const std::string &args, const std::string &input = "") {
    return shell(dir, std::string(KFORM_CLI) + " " + args, input);
}

fs::path fixture(const std::string &name) {
    return fs::path(KFORM_TEST_DIR) / "fixtures" / "sosi" / name;
}

std::vector<std::string> words(const std::string &text) {
    std::istringstream s(text);
    std::vector<std::string> w;
    for (std::string t; s >> t;) w.push_back(t);
    return w;
}

bool is_number(const std::string &t) {
    return !t.empty() && t.find_first_not_of("-.0123456789") == std::string::npos;
}

TEST(SosiCommand, ThereAndBackGivesTheOriginalIntegers) {
    TempDir dir("kform_sosi");
    for (const char *name : {"groups.sos", "utf8_crlf.sos"}) {
        SCOPED_TRACE(name);
        const std::string original = slurp(fixture(name));
        ASSERT_FALSE(original.empty());
        Ran r = kform(dir, "sosi euref89-utm33 " + fixture(name).string() + " there.sos");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string there = slurp(dir.path() / "there.sos");
        EXPECT_NE(there.find("...KOORDSYS 23"), std::string::npos);
        EXPECT_EQ(there.find("...KOORDSYS 22"), std::string::npos);
        r = kform(dir, "sosi 22 there.sos back.sos");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string back = slurp(dir.path() / "back.sos");
        if (std::string(name) == "groups.sos") {
            EXPECT_EQ(back, original);  // centimetres: the round trip is exact
            continue;
        }
        // Millimetres: rounding in zone 33 may move a value by one unit (and
        // the box with it).
        const std::vector<std::string> a = words(original), b = words(back);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i]) continue;
            ASSERT_TRUE(is_number(a[i]) && is_number(b[i])) << a[i] << " / " << b[i];
            const bool integer = a[i].find('.') == std::string::npos;
            EXPECT_LE(std::fabs(std::stod(a[i]) - std::stod(b[i])), integer ? 1.0 : 0.0010001)
                << a[i] << " / " << b[i];
        }
    }
}

// A height system on TO converts the heights from the file's ...VERT-DATUM
// through the national height models, as kform convert does for the same
// point; a datum the models do not cover refuses the file.
TEST(SosiCommand, HeightsFollowAHeightSystemOnTheTarget) {
    TempDir dir("kform_sosi_heights");
    Ran r = kform(dir, "sosi euref89-utm33+nn1954 " + fixture("groups.sos").string() + " h.sos");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string out = slurp(dir.path() / "h.sos");
    EXPECT_NE(out.find("...VERT-DATUM NN1954"), std::string::npos) << out;
    // The fixture's point 6650123.45 595123.45 at 123.45 m NN2000 (ENHET-H 0.01).
    const Ran want = kform(dir, "convert euref89-utm32+nn2000 euref89-utm33+nn1954",
                           "6650123.45 595123.45 123.45\n");
    ASSERT_EQ(want.exit_code, 0) << want.err;
    const std::vector<std::string> w = words(want.out);
    ASSERT_EQ(w.size(), 3u) << want.out;
    const long cm = std::lround(std::stod(w[2]) * 100);
    EXPECT_NE(cm, 12345);  // the datums differ here
    const std::regex point("\\.\\.N\\S*H\\s*\\n\\s*(-?\\d+) (-?\\d+) (-?\\d+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, point)) << out;
    EXPECT_EQ(std::stol(m[3].str()), cm);

    // Ellipsoidal heights, or no datum at all: nothing to convert from.
    std::string text = slurp(fixture("groups.sos"));
    text.replace(text.find("...VERT-DATUM NN2000"), 20, "...VERT-DATUM ELLIPS");
    dir.file("ellips.sos", text);
    r = kform(dir, "sosi euref89-utm33+nn1954 ellips.sos e.sos");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(fs::exists(dir.path() / "e.sos"));
    EXPECT_NE(r.err.find("status 35"), std::string::npos) << r.err;
    EXPECT_EQ(kform(dir, "sosi euref89-utm33+nn1955 ellips.sos e.sos").exit_code, 2);
}

TEST(SosiCommand, GdalReadsTheCoordinatesKformConvertGives) {
    TempDir dir("kform_sosi_gdal");
    const Ran formats = shell(dir, "ogrinfo --formats");
    if (formats.exit_code != 0 || formats.out.find(" SOSI ") == std::string::npos)
        GTEST_SKIP() << "ogrinfo with the SOSI driver is not installed: " << formats.err;
    Ran r = kform(dir, "sosi 23 " + fixture("groups.sos").string() + " out.sos");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // Every distinct position of the fixture, in its centimetres. Of the arc
    // (.BUEP) only the start: GDAL draws arcs through points of its own.
    const long long positions[][2] = {
        {665012345, 59512345}, {665000000, 59500000}, {665001000, 59501000},
        {665002000, 59502000}, {665003000, 59503000}, {665004000, 59500000},
        {665001500, 59501500}, {665000000, 59504000}};
    std::string input;
    for (const auto &p : positions)
        input += std::to_string(p[0] / 100.0) + " " + std::to_string(p[1] / 100.0) + "\n";
    r = kform(dir, "convert euref89-utm32 euref89-utm33 --precision 6", input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> expected = words(r.out);
    ASSERT_EQ(expected.size(), 2 * std::size(positions));

    r = shell(dir, "ogrinfo -ro -al out.sos");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("UTM zone 33N"), std::string::npos) << r.out.substr(0, 2000);
    // Vertices as GDAL prints them: easting then northing.
    std::vector<std::pair<double, double>> vertices;
    const std::regex pair(R"((-?[0-9]+(?:\.[0-9]+)?) (-?[0-9]+(?:\.[0-9]+)?)[,)])");
    for (std::sregex_iterator m(r.out.begin(), r.out.end(), pair), end; m != end; ++m)
        vertices.emplace_back(std::stod((*m)[1]), std::stod((*m)[2]));
    for (size_t i = 0; i < std::size(positions); ++i) {
        const double n = std::stod(expected[2 * i]), e = std::stod(expected[2 * i + 1]);
        bool found = false;
        for (const auto &v : vertices)
            found = found || (std::fabs(v.first - e) < 0.0051 && std::fabs(v.second - n) < 0.0051);
        EXPECT_TRUE(found) << "no vertex at " << n << " " << e;
    }
    for (const char *kind : {"Geometry: Point", "Geometry: Line String", "Geometry: Polygon"})
        EXPECT_NE(r.out.find(kind), std::string::npos) << kind;
}

TEST(SosiCommand, BrokenFilesAreRefusedAndLeaveNoOutput) {
    TempDir dir("kform_sosi_bad");
    const std::string good = slurp(fixture("groups.sos"));
    auto without = [&good](const std::string &text) {
        std::string s = good;
        s.erase(s.find(text), text.size());
        return s;
    };
    auto replaced = [&good](const std::string &from, const std::string &to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        std::string file, message;
    } cases[] = {
        {without("..TRANSPAR\n"), "in.sos: line 1: the header (.HODE) has no ..TRANSPAR"},
        {replaced("...KOORDSYS 22", "...KOORDSYS 87"), "in.sos: line 4: ...KOORDSYS 87 is not"},
        {good.substr(0, good.find(".BUEP")), "in.sos: line 42: the file ends before .SLUTT"},
        {replaced("665012345 59512345", "665012345 5951234S"),
         "in.sos: line 18: cannot read the coordinate '5951234S'"},
        // A northing beyond what UTM allows: the library refuses the position.
        {replaced("665012345 59512345", "9965012345 59512345"),
         "in.sos: line 18: cannot convert the position: status 19"},
    };
    const std::string kept = "an earlier output\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        dir.file("in.sos", c.file);
        dir.file("out.sos", kept);
        Ran r = kform(dir, "sosi 23 in.sos out.sos");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("out.sos not written"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(dir.path() / "out.sos"), kept);
        fs::remove(dir.path() / "out.sos");
        r = kform(dir, "sosi 23 in.sos out.sos");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_FALSE(fs::exists(dir.path() / "out.sos"));
    }
    size_t left = 0;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        left += entry.path().filename() != "in.sos";
    EXPECT_EQ(left, 0u);  // no temporary file left behind

    EXPECT_EQ(kform(dir, "sosi euref89-xyz in.sos out.sos").exit_code, 2);
    EXPECT_EQ(kform(dir, "sosi 23 in.sos").exit_code, 2);
    const Ran missing = kform(dir, "sosi 23 missing.sos out.sos");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("cannot read missing.sos"), std::string::npos);
}

// --fallback: a position outside the municipal area goes through the
// national build instead of refusing the whole file, and the count is told;
// heights in NN54 (as older files name NN1954) convert with the same
// fallback, ..HØYDE and ..NØH alike, as kform convert gives them.
TEST(SosiCommand, FallbackAndHeightsOutsideTheArea) {
    TempDir dir("kform_sosi_fallback");
    dir.file("a.sos", ".HODE\n..TEGNSETT UTF-8\n..TRANSPAR\n...KOORDSYS 22\n"
                      "...ORIGO-N\xC3\x98 0 0\n...ENHET 0.01\n...VERT-DATUM NN54\n"
                      ".PUNKT 1:\n..H\xC3\x98YDE 12.5\n..N\xC3\x98\n645738069 42343958\n"
                      ".PUNKT 2:\n..N\xC3\x98H\n660000000 50000000 10000\n.SLUTT\n");
    Ran r = kform(dir, "sosi 2 a.sos b.sos");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("line 14: cannot convert the position: status 19"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "b.sos"));
    EXPECT_EQ(kform(dir, "sosi --fallback norge --fallback nosuchbuild 2 a.sos b.sos").exit_code, 2);

    r = kform(dir, "sosi --fallback norge 2+nn2000 a.sos b.sos");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("1 of 2 positions (outside the area of build fjellstad) converted by the "
                         "fallback build norge"),
              std::string::npos)
        << r.err;
    const std::string out = slurp(dir.path() / "b.sos");
    EXPECT_NE(out.find("...VERT-DATUM NN2000\n"), std::string::npos) << out;
    const Ran inside = kform(dir, "convert --precision 2 euref89-utm32+nn1954 ngo2+nn2000",
                             "6457380.69 423439.58 12.5\n");
    const Ran outside = kform(dir, "convert --build norge --precision 2 "
                                   "euref89-utm32+nn1954 ngo2+nn2000",
                              "6600000 500000 100\n");
    const std::vector<std::string> a = words(inside.out), b = words(outside.out);
    ASSERT_EQ(a.size(), 3u) << inside.err;
    ASSERT_EQ(b.size(), 3u) << outside.err;
    EXPECT_NE(out.find("..H\xC3\x98YDE " + a[2] + "\n"), std::string::npos) << out << a[2];
    auto integer = [](const std::string &metres) {
        return std::to_string(std::lround(std::stod(metres) * 100));
    };
    EXPECT_NE(out.find(integer(b[0]) + " " + integer(b[1]) + " " + integer(b[2]) + "\n"),
              std::string::npos)
        << out << outside.out;
}

}  // namespace
