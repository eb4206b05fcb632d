// Height systems in the kform command: NN1954 -> NN2000 and NN2000 ->
// ellipsoidal against PROJ's vgridshift with the published GeoTIFFs, a
// position and its height converted together, the one-side rule, the default
// model, the usage errors of bad names, and the failure of positions without
// a model value.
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
    const char *from_grid, *to_grid;  // the model of each side, "" for ellipsoidal
    const char *from, *to;
};

// PROJ's heights from cct on an explicit pipeline through the GeoTIFFs
// (vgridshift as the compound systems' operations use it): one value per
// input line, NaN where PROJ gives none. (cs2cs on the compound codes falls
// back to an operation that keeps the height where the grid has no value.)
std::vector<double> proj_heights(const Scratch &s, const ProjCase &c, const std::string &input) {
    const std::string shared = KFORM_SHARED_DATA;
    std::string pipe = "cct -d 9 +proj=pipeline +step +proj=axisswap +order=2,1 "
                       "+step +proj=unitconvert +xy_in=deg +xy_out=rad";
    if (*c.from_grid) pipe += std::string(" +step +proj=vgridshift +grids=") + shared + "/" + c.from_grid + " +multiplier=1";
    if (*c.to_grid) pipe += std::string(" +step +inv +proj=vgridshift +grids=") + shared + "/" + c.to_grid + " +multiplier=1";
    const Output out = s.sh(pipe, input);
    std::vector<double> h;
    std::istringstream in(out.out);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("# Record", 0) == 0) {
            h.push_back(NAN);
            std::getline(in, l);  // the cause
            continue;
        }
        double a = 0, b = 0, z = 0;
        std::istringstream f(l);
        if (f >> a >> b >> z) h.push_back(z);
    }
    return h;
}

// 6,000 random positions over both models: wherever PROJ gives a height
// (also in a cell with a sea node, over the nodes with data), kform gives the
// same within 0.1 mm; where PROJ gives none, kform marks the line.
TEST(Heights, AgreeWithProjVgridshift) {
    const std::string shared = KFORM_SHARED_DATA;
    if (!fs::exists(shared + "/no_kv_href2008a.tif")) GTEST_SKIP() << shared << " is not there";
    Scratch s;
    if (s.sh("command -v cct").exit_code != 0) GTEST_SKIP() << "cct is not installed";

    std::mt19937_64 rng(14);
    std::uniform_real_distribution<double> lat(58.0, 71.0), lon(5.0, 31.0), h(-20.0, 2000.0);
    std::string input;
    for (int i = 0; i < 6000; ++i) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.9f %.9f %.4f\n", lat(rng), lon(rng), h(rng));
        input += buf;
    }
    for (const ProjCase &c :
         {ProjCase{"no_kv_href2008a.tif", "no_kv_HREF2018B_NN2000_EUREF89.tif", "euref89-geo+nn1954",
                   "euref89-geo+nn2000"},
          ProjCase{"no_kv_HREF2018B_NN2000_EUREF89.tif", "", "euref89-geo+nn2000", "euref89-geo"}}) {
        SCOPED_TRACE(c.from + std::string(" -> ") + c.to);
        const std::vector<double> p = proj_heights(s, c, input);
        const Output ours = s.kform(std::string("convert --precision 9 ") + c.from + " " + c.to, input);
        const auto k = lines(ours.out), in = lines(input);
        ASSERT_EQ(p.size(), in.size());
        ASSERT_EQ(k.size(), in.size());
        int compared = 0, no_value = 0;
        double worst = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            double lat0 = 0, lon0 = 0, h0 = 0, ph = 0, klat = 0, klon = 0, kh = 0;
            ASSERT_TRUE(parse(in[i], lat0, lon0, h0));
            ph = p[i];
            if (std::isnan(ph)) {
                // Sea or outside a model: PROJ gives no height, and kform
                // marks the line rather than writing one it did not convert.
                EXPECT_EQ(k[i], "* " + in[i]);
                ++no_value;
                continue;
            }
            // Wherever PROJ answers (also in a cell with a sea node), so does kform.
            ASSERT_TRUE(parse(k[i], klat, klon, kh)) << in[i] << ": PROJ gives " << ph;
            EXPECT_NEAR(klat, lat0, 1e-9);
            EXPECT_NEAR(klon, lon0, 1e-9);
            EXPECT_NEAR(kh, ph, 1e-4) << in[i];
            worst = std::max(worst, std::fabs(kh - ph));
            ++compared;
        }
        EXPECT_GE(compared, 1000);
        EXPECT_GT(no_value, 0);
        // Lines without a height fail: exit status 1, the cause named.
        EXPECT_EQ(ours.exit_code, 1) << ours.err;
        EXPECT_NE(ours.err.find("status 71: geoid model: the position lies outside the model or "
                                "has no data"),
                  std::string::npos)
            << ours.err;
        std::printf("%s -> %s: %d positions, largest difference from PROJ %.2g m\n", c.from, c.to,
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
        // Without a height system on either side: pure geometry, as
        // cs2cs EPSG:4937 EPSG:4936 (no geoid model in between).
        {"euref89-geo", "euref89-xyz", "60 10 100", "3148582.6248 555180.0677 5500563.7364"},
        {"euref89-xyz", "euref89-geo", "3148582.6248 555180.0677 5500563.7364",
         "60.000000000 9.999999999 100.0000"},  // cs2cs: 60.0000000004 9.9999999993
        {"euref89-xyz", "euref89-utm32", "3148582.6248 555180.0677 5500563.7364",
         "6651832.7353 555776.2667 100.0000"},
    };
    for (const Case &c : cases) {
        const Output r = s.kform(std::string("convert ") + c.from + " " + c.to, std::string(c.in) + "\n");
        EXPECT_EQ(r.exit_code, 0) << c.from << " " << c.to << ": " << r.err;
        EXPECT_EQ(r.out, std::string(c.out) + "\n") << c.from << " -> " << c.to;
    }
    // Whatever model the build is given: a side without a height system
    // never goes through it.
    const std::string egm = std::string(KFORM_DATA_DIR) + "/egm96_norge.bin";
    const Output lib = s.kform("convert --geoid '" + egm + "' euref89-geo euref89-xyz", "60 10 100\n");
    EXPECT_EQ(lib.out, "3148582.6248 555180.0677 5500563.7364\n") << lib.err;
}

// A mark in a coast cell (a sea node among its corners): the national build
// and both models give what cs2cs EPSG:27392+5776 EPSG:25832+5941 gives with
// the triangulation and the GeoTIFFs (433.7997), not a height written with a
// model value of 0 (478.4816).
TEST(Heights, CoastCellsAnswerAsVgridshiftDoes) {
    Scratch s;
    const Output r = s.kform("--build norge convert ngo2+nn1954 euref89-utm32+nn2000",
                             "288216.966 -210425.398 433.85\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "6719027.9389 255946.4576 433.7997\n") << r.err;  // as cs2cs
}

// One process, many threads and a model named for the build: the heights
// of an NN1954 -> NN2000 job and of an NN2000 -> geocentric job are the same
// line for line on one thread and on four, and the build's own model
// (--geoid) changes none of them.
TEST(Heights, ThreadsAndTheBuildsModelChangeNoHeight) {
    Scratch s;
    std::mt19937_64 rng(24);
    std::uniform_real_distribution<double> lat(59.0, 63.0), lon(6.0, 11.0), h(0.0, 1500.0);
    std::string input;
    for (int i = 0; i < 40000; ++i) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.9f %.9f %.4f\n", lat(rng), lon(rng), h(rng));
        input += buf;
    }
    const std::string egm = std::string(KFORM_DATA_DIR) + "/egm96_norge.bin";
    for (const char *job : {"euref89-geo+nn1954 euref89-geo+nn2000", "euref89-geo+nn2000 euref89-xyz"}) {
        const Output one = s.kform(std::string("convert -j 1 ") + job, input);
        const Output four = s.kform("convert -j 4 --geoid '" + egm + "' " + job, input);
        EXPECT_EQ(one.out, four.out) << job;
        EXPECT_EQ(one.exit_code, four.exit_code) << job << four.err;
        EXPECT_EQ(lines(one.out).size(), 40000u);
    }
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

// Outside a model's grid and at sea (no corner with data) no height is
// written: each such line fails, marked and named, and the exit status is 1.
// The same holds for the SOSI-less formats' status column (see the CSV case)
// and on the way to geocentric coordinates, which need the height.
TEST(Heights, PositionsWithoutModelValueFail) {
    Scratch s;
    const Output r = s.kform("convert euref89-geo+nn1954 euref89-geo+nn2000",
                             "60 3 100\n60 10 100\n60.5 4.2 100\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "* 60 3 100\n60.000000000 10.000000000 100.1480\n* 60.5 4.2 100\n");
    EXPECT_NE(r.err.find("line 1: status 71: geoid model: the position lies outside the model or "
                         "has no data"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("line 3: status 71"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;

    for (const char *args : {"convert euref89-utm32+nn2000 euref89-utm32",
                             "convert euref89-utm32+nn2000 euref89-xyz"}) {
        const Output one = s.kform(args, "4499.957 -49277.176 89.39\n");
        EXPECT_EQ(one.exit_code, 1) << args;
        EXPECT_EQ(one.out, "* 4499.957 -49277.176 89.39\n") << args;
        EXPECT_NE(one.err.find("status 71"), std::string::npos) << one.err;
    }
    // Without a height the line needs no model value and converts.
    const Output flat = s.kform("convert euref89-geo+nn1954 euref89-utm32+nn2000", "60 3\n");
    EXPECT_EQ(flat.exit_code, 0) << flat.err;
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
