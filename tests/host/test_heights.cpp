// Height systems in the kform command: NN1954 -> NN2000 and NN2000 ->
// ellipsoidal against PROJ's cs2cs with the published GeoTIFFs, a position
// and its height converted together, the one-side rule, the default model,
// and the usage errors and warnings of bad names and positions outside a
// model.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../common/shell.h"

namespace {

namespace fs = std::filesystem;

struct Output {
    int exit_code = -1;
    std::string out, err;
};

std::string slurp(const fs::path &p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A scratch folder for one test, removed at its end.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "kform-heights-XXXXXX").string();
        dir = mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::temp_directory_path();
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Runs a shell command line in the folder with the given standard input.
    Output sh(const std::string &cmd, const std::string &input = "") const {
        std::ofstream(dir / "in") << input;
        const std::string line = "cd '" + dir.string() + "' && " + cmd + " <in >out 2>err";
        Output r;
        const int status = kform_test::shell(line.c_str());
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir / "out");
        r.err = slurp(dir / "err");
        return r;
    }
    Output kform(const std::string &args, const std::string &input = "") const {
        return sh(std::string(KFORM_CLI) + " " + args, input);
    }
};

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Latitude, longitude and height of a line; false for a marked line.
bool parse(const std::string &line, double &lat, double &lon, double &h) {
    if (line.empty() || line[0] == '*') return false;
    std::istringstream in(line);
    return static_cast<bool>(in >> lat >> lon >> h);
}

struct ProjCase {
    const char *proj_from, *proj_to, *from, *to;
};

// 1,000 positions with data in both models, where PROJ's result for the
// same compound systems is the reference.
TEST(Heights, AgreeWithProjCs2cs) {
    const std::string shared = KFORM_SHARED_DATA;
    if (!fs::exists(shared + "/no_kv_href2008a.tif")) GTEST_SKIP() << shared << " is not there";
    Scratch s;
    if (s.sh("command -v cs2cs").exit_code != 0) GTEST_SKIP() << "cs2cs is not installed";
    const std::string cs2cs = "PROJ_DATA='" + shared + ":/usr/share/proj' cs2cs -f %.9f ";

    std::mt19937_64 rng(14);
    std::uniform_real_distribution<double> lat(58.0, 71.0), lon(5.0, 31.0), h(-20.0, 2000.0);
    std::string input;
    for (int i = 0; i < 6000; ++i) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.9f %.9f %.4f\n", lat(rng), lon(rng), h(rng));
        input += buf;
    }
    for (const ProjCase &c : {ProjCase{"EPSG:4258+5776", "EPSG:4258+5941", "euref89-geo+nn1954",
                                       "euref89-geo+nn2000"},
                              ProjCase{"EPSG:4258+5941", "EPSG:4937", "euref89-geo+nn2000",
                                       "euref89-geo"}}) {
        SCOPED_TRACE(c.from + std::string(" -> ") + c.to);
        // PROJ without its grids would leave the height as it is.
        const Output probe = s.sh(cs2cs + c.proj_from + " " + c.proj_to, "60 10 100\n");
        double la = 0, lo = 0, hh = 0;
        ASSERT_TRUE(parse(probe.out, la, lo, hh)) << probe.out << probe.err;
        ASSERT_GT(std::fabs(hh - 100.0), 0.1) << "PROJ did not use the GeoTIFFs: " << probe.out;

        const Output proj = s.sh(cs2cs + c.proj_from + " " + c.proj_to, input);
        const Output ours = s.kform(std::string("convert --precision 9 ") + c.from + " " + c.to, input);
        const auto p = lines(proj.out), k = lines(ours.out), in = lines(input);
        ASSERT_EQ(p.size(), in.size());
        ASSERT_EQ(k.size(), in.size());
        int compared = 0, no_value = 0;
        double worst = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            double lat0 = 0, lon0 = 0, h0 = 0, plat = 0, plon = 0, ph = 0, klat = 0, klon = 0, kh = 0;
            ASSERT_TRUE(parse(in[i], lat0, lon0, h0));
            ASSERT_TRUE(parse(k[i], klat, klon, kh)) << k[i];
            if (!parse(p[i], plat, plon, ph)) {
                // Sea, outside a model, or a cell on the coast: converted
                // with model value 0 and warned about (below).
                ++no_value;
                continue;
            }
            EXPECT_NEAR(klat, lat0, 1e-9);
            EXPECT_NEAR(klon, lon0, 1e-9);
            if (std::fabs(kh - ph) > 0.001) {
                // Only where one of the models has no value, as the warning
                // for that single line tells.
                const Output one = s.kform(std::string("convert --precision 9 ") + c.from + " " +
                                               c.to, in[i] + "\n");
                ASSERT_NE(one.err.find("warning: status 27"), std::string::npos)
                    << in[i] << ": " << kh << " vs " << ph;
                ++no_value;
                continue;
            }
            worst = std::max(worst, std::fabs(kh - ph));
            ++compared;
        }
        EXPECT_GE(compared, 1000);
        // Lines without a value are converted and summed up in a warning.
        EXPECT_EQ(ours.exit_code, 0) << ours.err;
        EXPECT_EQ(ours.err.find("warning: status 27") != std::string::npos, no_value > 0)
            << ours.err;
        std::printf("%s -> %s: %d positions, largest difference from cs2cs %.2g m\n", c.from, c.to,
                    compared, worst);
    }
}

// At 60 N 10 E HREF2018B is 40.564 m and href2008a 40.712 m above the
// ellipsoid. A side without a height system has ellipsoidal heights.
TEST(Heights, NamedSystemsAndTheOneSideRule) {
    Scratch s;
    struct Case {
        const char *from, *to, *in, *out;
    } cases[] = {
        {"euref89-geo+nn1954", "euref89-geo+nn2000", "60 10 100", "60.000000000 10.000000000 100.1480"},
        {"euref89-geo+nn2000", "euref89-geo", "60 10 100", "60.000000000 10.000000000 140.5640"},
        {"84", "84+NN1954", "60 10 140.712", "60.000000000 10.000000000 100.0000"},
        {"euref89-geo", "euref89-utm32+nn2000", "60 10 140.564", "6651832.7353 555776.2668 100.0000"},
        {"euref89-utm32+nn2000", "euref89-utm33+nn2000", "6651832.7353 555776.2668 100",
         "6661953.0402 221288.7701 100.0000"},
        {"euref89-geo+nn2000", "euref89-xyz", "60 10 100", "3148602.5987 555183.5897 5500598.8658"},
        {"euref89-xyz", "euref89-geo+nn2000", "3148602.5987 555183.5897 5500598.8658",
         "60.000000000 10.000000000 100.0000"},
    };
    for (const Case &c : cases) {
        const Output r = s.kform(std::string("convert ") + c.from + " " + c.to, std::string(c.in) + "\n");
        EXPECT_EQ(r.exit_code, 0) << c.from << " " << c.to << ": " << r.err;
        EXPECT_EQ(r.out, std::string(c.out) + "\n") << c.from << " -> " << c.to;
    }
    // The geocentric result is the library's own with HREF2018B as its model.
    const Output lib = s.kform("convert euref89-geo euref89-xyz", "60 10 100\n");
    EXPECT_EQ(lib.out, "3148602.5987 555183.5897 5500598.8658\n");
}

// The job of NGO1948-era data: position and NN1954 height to EUREF89 UTM and
// NN2000, the height through both models at the point's EUREF89 position.
TEST(Heights, PositionAndHeightTogether) {
    Scratch s;
    const Output ngo = s.kform("convert --precision 6 euref89-geo ngo2", "58.25 7.70\n");
    ASSERT_EQ(ngo.exit_code, 0) << ngo.err;
    const std::string ngo_pos = ngo.out.substr(0, ngo.out.size() - 1);
    const Output both = s.kform("convert --precision 6 ngo2+nn1954 euref89-utm32+nn2000",
                             ngo_pos + " 250.5 P7\n");
    ASSERT_EQ(both.exit_code, 0) << both.err;
    const Output position = s.kform("convert --precision 6 ngo2 euref89-utm32", ngo_pos + " 250.5\n");
    const Output geo = s.kform("convert --precision 9 ngo2 euref89-geo", ngo_pos + "\n");
    const Output height = s.kform("convert --precision 6 euref89-geo+nn1954 euref89-geo+nn2000",
                               geo.out.substr(0, geo.out.size() - 1) + " 250.5\n");
    double n = 0, e = 0, h = 0, n2 = 0, e2 = 0, h2 = 0, lat = 0, lon = 0, h3 = 0;
    ASSERT_TRUE(parse(both.out, n, e, h)) << both.out;
    ASSERT_TRUE(parse(position.out, n2, e2, h2)) << position.out;
    ASSERT_TRUE(parse(height.out, lat, lon, h3)) << height.out;
    EXPECT_EQ(n, n2);
    EXPECT_EQ(e, e2);
    EXPECT_NEAR(h, h3, 2e-6);
    EXPECT_GT(std::fabs(h - 250.5), 0.01);  // the two height systems differ here
    EXPECT_NE(both.out.find(" P7"), std::string::npos) << both.out;
}

TEST(Heights, BadNamesAreUsageErrors) {
    Scratch s;
    for (const char *args : {"convert euref89-geo+nn1955 euref89-geo",
                             "convert euref89-geo euref89-utm32+", "convert ngo2+NN2000x 84"}) {
        const Output r = s.kform(args, "60 10 100\n");
        EXPECT_EQ(r.exit_code, 2) << args;
        EXPECT_NE(r.err.find("unknown height system"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("known: nn2000, nn1954, or their EPSG codes 5941, 5776"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const Output xyz = s.kform("convert euref89-xyz+nn2000 euref89-geo", "1 2 3\n");
    EXPECT_EQ(xyz.exit_code, 2);
    EXPECT_NE(xyz.err.find("takes no height system"), std::string::npos) << xyz.err;
}

// Outside a model, at sea (no data) and outside its grid, each line is
// converted with model value 0 and left unmarked; one summary warns about
// them all.
TEST(Heights, PositionsWithoutModelValueAreWarnedPerLine) {
    Scratch s;
    const Output r = s.kform("convert euref89-geo+nn1954 euref89-geo+nn2000",
                          "60 3 100\n60 10 100\n60.5 4.2 100\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "60.000000000 3.000000000 100.0000\n"
              "60.000000000 10.000000000 100.1480\n"
              "60.500000000 4.200000000 100.0000\n");
    // One summary naming the status, the count and the lines.
    EXPECT_NE(r.err.find("warning: status 271: " ), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": 2 lines (lines 1, 3)"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Without --geoid and without a vntfnor.ini that names a model the command
// uses HREF2018B; an ini that names one wins.
TEST(Heights, DefaultModelIsHref2018bUnlessTheIniNamesOne) {
    Scratch s;
    const Output info = s.kform("info");
    EXPECT_NE(info.out.find("href2018b_nn2000.bin\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("HREF2018B"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("(file present)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("+nn1954 "), std::string::npos) << info.out;
    EXPECT_EQ(s.kform("geoid 60 10").out, "40.5640\n");

    const std::string demo = std::string(KFORM_TEST_DIR) + "/../data/";
    std::ofstream(s.dir / "vntfnor.ini") << "[Geoide]\nFilePath=" << demo
                                         << "\nFileName=egm96_norge.bin\n";
    const Output egm = s.kform("geoid 60 10");
    EXPECT_EQ(egm.exit_code, 0) << egm.err;
    EXPECT_NE(egm.out, "40.5640\n");
    EXPECT_NE(s.kform("info").out.find("EGM96 demo model"), std::string::npos);
}

}  // namespace
