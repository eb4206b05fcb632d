// The kform command as a user meets it: conversions from standard input with
// pass-through columns, comments, automatic zones, failures that are marked
// and explained without stopping the run, and the information commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>

#include "cli_run.h"

namespace {

using namespace kform_cli_test;

TEST(Cli, ConvertsKeepingCommentsBlankLinesAndExtraColumns) {
    Result r = run("convert euref89-geo euref89-utm32",
                   "# survey 2026\n60 10 100 P1 note\n\n60,10\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "# survey 2026\n"
              "6651832.7353 555776.2668 100.0000 P1 note\n"
              "\n"
              "6651832.7353,555776.2668\n");  // the comma kept
    // The same by SOSI codes, and back again in seconds of arc.
    Result codes = run("convert 84 22", "60 10\n");
    EXPECT_EQ(codes.out, "6651832.7353 555776.2668\n");
    Result back = run("convert --seconds --precision 3 22 84", "6651832.7353 555776.2668\n");
    EXPECT_EQ(back.out, "216000.000 36000.000\n");
}

TEST(Cli, AutomaticZoneIsChosenAndPrinted) {
    Result r = run("convert euref89-geo euref89-utm", "60 16\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(" zone=33"), std::string::npos) << r.out;
    Result z = run("convert --zone 0 euref89-geo euref89-utm", "60 16\n");
    EXPECT_NE(z.out.find(" zone=33"), std::string::npos) << z.out;
}

TEST(Cli, BadLinesAreMarkedExplainedAndDoNotStopTheRun) {
    Result r = run("convert euref89-geo ed50-geo", "69 25\nnot a number\n60 10\n");
    EXPECT_EQ(r.exit_code, 1);
    // One output line per input line, failures marked with '*'.
    EXPECT_EQ(r.out.substr(0, 8), "* 69 25\n");
    EXPECT_NE(r.out.find("* not a number\n"), std::string::npos);
    EXPECT_NE(r.err.find("line 1: status"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 2: cannot read two coordinates"), std::string::npos) << r.err;
}

TEST(Cli, ZeroByteMakesOnlyItsOwnLineMalformed) {
    using namespace std::string_literals;
    Result r = run("convert 84 22", "60 10 A\0x\n61 10 B\nbad\n"s);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "* 60 10 A\0x\n6763200.1641 554084.3810 B\n* bad\n"s);
    EXPECT_NE(r.err.find("line 1: the line holds a zero byte"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 3: cannot read two coordinates: bad"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 of 3 lines"), std::string::npos) << r.err;
}

TEST(Cli, MalformedCoordinatesAreRejected) {
    struct Case {
        const char *args, *input, *message;
    } cases[] = {
        {"convert euref89-xyz 84", "3000000 600000\n", "cannot read three coordinates"},
        {"convert euref89-xyz 84", "3000000 600000 Z1\n", "cannot read three coordinates"},
        {"convert 84 22", "+-60 10\n", "cannot read two coordinates"},
    };
    for (const Case &c : cases) {
        Result r = run(c.args, c.input);
        EXPECT_EQ(r.exit_code, 1) << c.input;
        EXPECT_EQ(r.out, std::string("* ") + c.input) << c.input;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.input << r.err;
    }
    Result scale = run("scale 3 32 1e300 1e300");
    EXPECT_EQ(scale.exit_code, 1);
    EXPECT_EQ(scale.out, "");
}

TEST(Cli, FailedWritesOfStandardOutputAreReported) {
    const std::string full = full_device();
    if (full.empty()) GTEST_SKIP() << "no device node can be made here";
    for (const char *args : {"convert 84 22", "info"}) {
        Result r = run(args, "60 10\n", full);
        EXPECT_NE(r.exit_code, 0) << args;
        EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << args << r.err;
    }
}

TEST(Cli, FilesAreReportedByNameWithTheirOwnLineNumbers) {
    const std::string a = temp_path("a.txt"), b = temp_path("b.txt");
    std::ofstream(a) << "60 10\nbad\n";
    std::ofstream(b) << "bad\n";
    const std::string dir = scratch().string();
    Result r = run("convert 84 22 " + a + " " + dir + " " + b + " " + temp_path("missing"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "6651832.7353 555776.2668\n* bad\n* bad\n");
    EXPECT_NE(r.err.find("kform: " + a + ": line 2: cannot read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kform: " + b + ": line 1: cannot read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kform: cannot read " + dir + ": Is a directory"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kform: 2 of 3 lines could not be converted"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kform: 2 of 4 files could not be read"), std::string::npos) << r.err;
    // A directory alone is a failure, not an empty input.
    Result only_dir = run("convert 84 22 " + dir);
    EXPECT_EQ(only_dir.exit_code, 1);
    EXPECT_NE(only_dir.err.find("Is a directory"), std::string::npos) << only_dir.err;
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

TEST(Cli, ZoneMustBeAWholeZoneOfTheTarget) {
    const char *geo = "60 10\n", *utm = "6460000 440000\n";
    struct Case {
        const char *args, *input;
        int exit_code;
        const char *expected;  // in the output or, for usage errors, on standard error
    } cases[] = {
        {"--zone 33 84 euref89-utm", geo, 0, "6661953.0404 221288.7702\n"},
        {"--zone 0 84 euref89-utm", geo, 0, " zone=32\n"},
        {"--zone 20 84 euref89-utm", "60 -63\n", 0, "6651411.1902 500000.0000\n"},
        {"--zone 0 22 local", utm, 0, " zone=2\n"},
        {"--zone -1 22 local", utm, 0, " zone=1\n"},
        {"--zone 2.7 84 22", geo, 2, "whole number"},
        {"--zone 61 84 euref89-utm", geo, 2, "UTM zone 1-60"},
        {"--zone -1 84 ed50-utm", geo, 2, "UTM zone 1-60"},
        {"--zone 33 84 22", geo, 2, "which names its zone"},
        {"--zone 0 84 euref89-utm32", geo, 2, "which names its zone"},
        {"--zone 9 84 ngo", geo, 2, "axis 1-8"},
        {"--zone 3 22 local", utm, 2, "1 (local53), 2 (local54)"},
        {"--zone 1 22 84", utm, 2, "does not apply to euref89-geo"},
    };
    for (const Case &c : cases) {
        Result r = run(std::string("convert ") + c.args, c.input);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
        const std::string &where = c.exit_code == 2 ? r.err : r.out;
        EXPECT_NE(where.find(c.expected), std::string::npos) << c.args << "\n" << where;
    }
}

TEST(Cli, ScaleTakesTheZonesOfItsDatum) {
    struct Case {
        const char *args;
        const char *refusal;  // "" when the scale is computed
    } cases[] = {
        {"scale 1 3 60 10.7", ""},           {"scale 3 1 60 -177", ""},
        {"scale 3 60 60 177", ""},           {"scale 1 9 60 10", "axis 1-8"},
        {"scale 3 61 60 10", "UTM zone 1-60"}, {"scale 2 32.5 60 10", "UTM zone 1-60"},
        {"scale 4 32 60 10", "DATUM is"},    {"scale 65539 32 60 10", "DATUM is"},
    };
    for (const Case &c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.exit_code, *c.refusal ? 2 : 0) << c.args << "\n" << r.err;
        if (*c.refusal) EXPECT_NE(r.err.find(c.refusal), std::string::npos) << c.args << "\n" << r.err;
        else EXPECT_NE(r.out.find("convergence"), std::string::npos) << c.args;
    }
}

TEST(Cli, UsageErrorsAndHelp) {
    EXPECT_EQ(run("convert nowhere euref89-geo").exit_code, 2);
    EXPECT_EQ(run("convert euref89-utm euref89-geo").exit_code, 2);
    EXPECT_EQ(run("--build nosuchbuild info").exit_code, 2);
    Result help = run("--help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("OSLO MERIDIAN"), std::string::npos);
    Result systems = run("systems");
    EXPECT_NE(systems.out.find("euref89-xyz"), std::string::npos);
    EXPECT_NE(systems.out.find("local54"), std::string::npos);
}

TEST(Cli, InformationCommands) {
    Result info = run("info");
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_NE(info.out.find("Kommuneformel for Fjellstad (version 1.0)"), std::string::npos);
    EXPECT_NE(info.out.find("common points:  100"), std::string::npos) << info.out;
    Result gml = run("--build skjarholm_gml info");
    EXPECT_NE(gml.out.find("common points:  57"), std::string::npos) << gml.out;
    EXPECT_NE(gml.out.find("Skj\xC3\xA6rholm"), std::string::npos) << gml.out;  // UTF-8
    Result bad_geoid = run("--geoid /nonexistent/model.bin info");
    EXPECT_EQ(bad_geoid.exit_code, 1);
    EXPECT_NE(bad_geoid.err.find("--geoid /nonexistent/model.bin"), std::string::npos);
    EXPECT_NE(bad_geoid.out.find("common points:  100"), std::string::npos) << bad_geoid.out;
    EXPECT_EQ(run("inside 58.25 7.70").out, "inside\n");
    EXPECT_EQ(run("inside 58.25 7.40").out, "outside\n");
    // The zone a conversion would choose: the west-coast and Svalbard
    // exceptions apply; impossible positions are refused.
    EXPECT_EQ(run("zone 60 10.0").out, "UTM zone 32, NGO1948 axis 3\n");
    EXPECT_EQ(run("zone 61 4.5").out, "UTM zone 32, NGO1948 axis 1\n");
    EXPECT_EQ(run("zone 78 15").out.substr(0, 12), "UTM zone 33,");
    EXPECT_EQ(run("zone 95 10").exit_code, 2);
    EXPECT_NE(run("scale 3 20 60 -63").out.find("scale -400.500 ppm"), std::string::npos);
    EXPECT_EQ(run("zone 10").exit_code, 2);
}

TEST(Cli, MapDrawsAreaPointsAndPositions) {
    const std::string svg = temp_path("map.svg"), positions = temp_path("pos.txt");
    std::ofstream(positions) << "58.2 7.7\n58.25 7.8\n";
    Result r = run("map " + svg + " " + positions);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream f(svg);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<polygon id=\"area\""), std::string::npos);
    EXPECT_NE(text.find("<title>D40T0670</title>"), std::string::npos);
    EXPECT_NE(text.find("scale-bar"), std::string::npos);
    EXPECT_NE(text.find("2 positions"), std::string::npos);

    // Extra points are drawn beside the build's own; lines that are no
    // position in degrees are left out, summed up per cause, and the map is
    // still drawn with exit status 1.
    std::ofstream(positions) << "58.2 7.7\n1e300 1e300\nnorth east\n91 7\n";
    const std::string extra = std::string(KFORM_TEST_DIR) + "/fixtures/ekstra/order_pne.txt";
    r = run("--extra " + extra + " map " + svg + " " + positions);
    ASSERT_EQ(r.exit_code, 1) << r.err;
    std::ifstream g(svg);
    text.assign(std::istreambuf_iterator<char>(g), std::istreambuf_iterator<char>());
    for (const char *id : {"EKS1", "EKS2", "EKS3"})
        EXPECT_NE(text.find(std::string("<title>") + id + "</title>"), std::string::npos) << id;
    EXPECT_NE(text.find("100 common points, 3 extra points (added)"), std::string::npos);
    EXPECT_NE(text.find("1 positions"), std::string::npos);
    EXPECT_NE(r.err.find("not a position in degrees: 2 lines left out (lines 2, 4)"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no two numbers to read as a position: 1 line left out (line 3)"),
              std::string::npos) << r.err;
    EXPECT_NE(text.find("<g id=\"legend\">"), std::string::npos);
    EXPECT_NE(text.find(">3 extra points (added)</text>"), std::string::npos);
    std::filesystem::remove(svg);
    std::filesystem::remove(positions);
}

// --from: the file's positions in another system are drawn where their
// EUREF89 geographic equivalents lie; what the converter refuses is left out.
TEST(Cli, MapTakesTheFileSystem) {
    const std::string svg = temp_path("from.svg"), geo = temp_path("geo.txt"),
                      utm = temp_path("utm.txt");
    const Result conv = run("convert euref89-geo euref89-utm32", "58.2 7.7\n58.25 7.8\n");
    ASSERT_EQ(conv.exit_code, 0) << conv.err;
    std::ofstream(geo) << "58.2 7.7\n58.25 7.8\n";
    std::ofstream(utm) << conv.out;
    auto positions = [&](const std::string &args) {
        Result r = run(args);
        EXPECT_EQ(r.exit_code, 0) << args << ": " << r.err;
        std::ifstream f(svg);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const size_t a = text.find("<g id=\"positions\">"), b = text.find("</g>", a);
        return a == std::string::npos ? std::string() : text.substr(a, b - a);
    };
    const std::string direct = positions("map " + svg + " " + geo);
    EXPECT_NE(direct.find("<rect"), std::string::npos);
    EXPECT_EQ(positions("--from euref89-utm32 map " + svg + " " + utm), direct);
    EXPECT_EQ(positions("--from 25832 map " + svg + " " + utm), direct);

    std::ofstream(utm) << "27951 -40228\n0 900000\n";
    Result far = run("--from ngo2 map " + svg + " " + utm);
    EXPECT_EQ(far.exit_code, 1);
    EXPECT_NE(far.err.find("status 19: "), std::string::npos) << far.err;
    EXPECT_NE(far.err.find("1 line left out (line 2)"), std::string::npos) << far.err;
    for (const char *bad : {"--from nosuch map ", "--from euref89-utm map ", "--from ngo1 info "}) {
        Result r = run(std::string(bad) + svg + " " + utm);
        EXPECT_EQ(r.exit_code, 2) << bad;
        EXPECT_NE(r.err.find("--from"), std::string::npos) << bad << r.err;
    }
    std::filesystem::remove(svg);
    std::filesystem::remove(geo);
    std::filesystem::remove(utm);
}

// --version works whether or not the build loads; systems --names lists the
// names the completion offers, each one accepted by convert.
TEST(Cli, VersionAndSystemNames) {
    Result v = run("--version");
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_EQ(v.out.rfind("kform 1.", 0), 0u) << v.out;
    EXPECT_NE(v.out.find("build fjellstad: Kommuneformel for Fjellstad, version 1.0"),
              std::string::npos) << v.out;
    Result missing = run("--build nosuchbuild --version");
    EXPECT_EQ(missing.exit_code, 0);
    EXPECT_EQ(missing.out.rfind("kform 1.", 0), 0u) << missing.out;
    EXPECT_NE(missing.out.find("build nosuchbuild: not loaded"), std::string::npos) << missing.out;

    Result names = run("systems --names");
    ASSERT_EQ(names.exit_code, 0);
    std::istringstream in(names.out);
    std::string name;
    size_t systems = 0;
    while (std::getline(in, name)) {
        if (name[0] == '+') {
            EXPECT_EQ(run("convert euref89-geo" + name + " euref89-geo", "60 10 100\n").exit_code, 0)
                << name;
            continue;
        }
        ++systems;
        EXPECT_NE(run("systems").out.find("\n" + name + " "), std::string::npos) << name;
    }
    EXPECT_GT(systems, 20u);
    EXPECT_EQ(run("--names info").exit_code, 2);
}

// The national build by name, and as the fallback of a municipal build for
// the lines outside its area; lines outside both stay marked.
TEST(Cli, NationalBuildAndFallback) {
    const std::string input = "58.25 7.70 P1\n59.91 10.75 Oslo\n65 5 sea\n";
    Result fb = run("convert --greenwich --fallback norge ngo-geo euref89-geo", input);
    EXPECT_EQ(fb.exit_code, 1);
    EXPECT_EQ(fb.out,
              "58.250857800 7.695577823 P1\n"           // Fjellstad's own answer
              "59.910787353 10.745177249 via=norge Oslo\n"  // cs2cs EPSG:4273 EPSG:4258
              "* 65 5 sea\n");
    EXPECT_NE(fb.err.find("line 3: status 19"), std::string::npos) << fb.err;
    EXPECT_NE(fb.err.find("1 of 3 lines"), std::string::npos) << fb.err;
    // The ED50 paths fall back on 90 as well, with the vertices reported.
    Result ed50 = run("convert --fallback norge --points euref89-geo ed50-geo", "59.91 10.75\n");
    EXPECT_EQ(ed50.exit_code, 0) << ed50.err;
    EXPECT_NE(ed50.out.find(" points=3 V"), std::string::npos) << ed50.out;
    EXPECT_NE(ed50.out.find(" via=norge\n"), std::string::npos) << ed50.out;

    Result national = run("--build norge convert --greenwich ngo-geo euref89-utm", input);
    EXPECT_EQ(national.exit_code, 1);
    EXPECT_EQ(national.out.substr(national.out.find('\n') + 1),
              "6642762.0553 597596.4002 zone=32 Oslo\n* 65 5 sea\n");  // as cs2cs

    Result missing = run("convert --fallback nosuchbuild 84 22", "60 10\n");
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_NE(missing.err.find("--fallback"), std::string::npos);
    EXPECT_EQ(run("--fallback norge info").exit_code, 2);

    Result info = run("--build norge info");
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_NE(info.out.find("Nasjonal triangulering NGO1948 - EUREF89, fastlands-Norge (version 1.2)"),
              std::string::npos) << info.out;
    EXPECT_NE(info.out.find("common points:  26097"), std::string::npos) << info.out;
}

// The map shows the extra points the library keeps, read by the library's
// own rules, and nothing of a file the library refuses.
TEST(Cli, MapDrawsOnlyTheExtraPointsTheLibraryKeeps) {
    const std::string svg = temp_path("extra.svg"), extra = temp_path("extra.txt");
    auto read_svg = [&svg]() {
        std::ifstream f(svg);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    // Exponent D, an identifier cut to 8 characters, the end at a Ctrl-Z.
    Result r = run("--extra " + std::string(KFORM_TEST_DIR) + "/fixtures/ekstra/data_rules.txt map " +
                   svg);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string text = read_svg();
    EXPECT_NE(text.find("<title>EKS1LONG</title>"), std::string::npos);
    EXPECT_NE(text.find("<title>EKS2</title>"), std::string::npos);
    EXPECT_EQ(text.find("<title>EKS3</title>"), std::string::npos);
    EXPECT_NE(text.find(">2 extra points (added)</text>"), std::string::npos);
    std::filesystem::remove(svg);

    const std::string header = "Fellespunkter EUREF89 SONE 32 / NGO1948 AKSE 2   P,N,E\n";
    const std::string row = "EKS1 6451814.663 423331.937 22480.961 -40544.596\n";
    const struct {
        std::string text, message;
    } refused[] = {
        {header + row + "EKS2 6457170.466 435177.569 27946.536\n", "line 3: status 65: "},
        {header + row + "EKS2 0x62A4F2 435177.569 27946.536 -28745.141\n", "line 3: status 65: "},
        {"Fellespunkter EUREF89 SONE 38 / NGO1948 AKSE 2   P,N,E\n" + row, "line 1: status 66: "},
        {header + row + "EKS2 6457170.466 435177.569 27946.536 -28745.141 \x1a\n"
                        "EKS3 6446430.190 414395.756 17012.789\n", ""},
    };
    for (const auto &c : refused) {
        std::ofstream(extra, std::ios::binary) << c.text;
        r = run("--extra " + extra + " map " + svg);
        if (c.message.empty()) {  // a line ending in Ctrl-Z ends the data, itself included
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(read_svg().find(">1 extra points (added)</text>"), std::string::npos);
            std::filesystem::remove(svg);
            continue;
        }
        EXPECT_EQ(r.exit_code, 1) << c.text;
        EXPECT_NE(r.err.find("--extra " + extra + ": " + c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(svg)) << c.text;
    }
    std::filesystem::remove(extra);
}

// The build's common points come from its data set, and only where the
// loaded library is the build its name stands for.
TEST(Cli, CommonPointsAreThoseOfTheLoadedBuild) {
    const std::string dir = temp_path("builds"), svg = temp_path("points.svg");
    std::filesystem::create_directories(dir);
    const std::string lib = std::string(KFORM_LIB_DIR) + "/libkform_";
    std::filesystem::copy_file(lib + "skjarholm_ny.so", dir + "/libkform_skjarholm_gml.so");
    std::filesystem::copy_file(lib + "fjellstad.so", dir + "/mine.so");
    Result r = run("--build " + dir + "/libkform_skjarholm_gml.so info");
    EXPECT_NE(r.out.find("common points:  unknown: build " + dir +
                         "/libkform_skjarholm_gml.so does not carry the skjarholm_gml data set"),
              std::string::npos) << r.out;
    r = run("--build " + dir + "/mine.so map " + svg);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("the common points of build " + dir + "/mine.so are not known"),
              std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(svg));
    EXPECT_NE(run("--build " + lib + "skjarholm_ny.so info").out.find("common points:  76"),
              std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(Cli, MapOfTheNationalBuildShowsTheTrianglesNearThePositions) {
    const std::string svg = temp_path("national.svg"), positions = temp_path("national.txt");
    std::ofstream(positions) << "59.91 10.75\n69.65 18.96\n";
    Result r = run("--build norge map " + svg + " " + positions);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream f(svg);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t triangles = 0;
    for (size_t at = text.find("<polygon points="); at != std::string::npos;
         at = text.find("<polygon points=", at + 1))
        ++triangles;
    EXPECT_GT(triangles, 4u);
    EXPECT_LT(triangles, 200u);  // around the two positions, not the country
    EXPECT_EQ(text.find("<polygon id=\"area\""), std::string::npos);
    EXPECT_NE(text.find("<title>V"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(triangles) + " triangles, "), std::string::npos);
    EXPECT_NE(text.find("2 positions"), std::string::npos);
    std::filesystem::remove(svg);
    std::filesystem::remove(positions);
}

}  // namespace

namespace {

// Converting on several threads gives the same bytes, the same messages in
// the same order and the same exit status as one thread, over more lines
// than one block holds and with failures and pass-through lines among them.
TEST(CliThreads, OutputAndMessagesKeepTheInputOrder) {
    std::string input;
    for (int i = 0; i < 20000; ++i) {
        const double lat = 58.10 + 0.27 * ((i * 7919) % 10007) / 10007.0;
        const double lon = 7.48 + 0.50 * ((i * 104729) % 10009) / 10009.0;
        if (i % 997 == 0) input += "# comment " + std::to_string(i) + "\n";
        if (i % 1499 == 0) input += "not a position\n";
        if (i % 3001 == 0) input += "70 25\n";  // outside the municipal area
        input += std::to_string(lat) + " " + std::to_string(lon) + " P" + std::to_string(i) + "\n";
    }
    const std::string job = " --greenwich ngo-geo euref89-utm32";
    const Result one = run("convert -j 1" + job, input);
    ASSERT_EQ(one.exit_code, 1);
    ASSERT_NE(one.err.find("could not be converted"), std::string::npos);
    for (const char *jobs : {"-j 2", "-j4", "--jobs 3"}) {
        const Result many = run(std::string("convert ") + jobs + job, input);
        EXPECT_EQ(many.exit_code, one.exit_code) << jobs;
        EXPECT_TRUE(many.out == one.out) << jobs;
        EXPECT_TRUE(many.err == one.err) << jobs;
    }
}

TEST(CliThreads, ThreadCountMustBePositive) {
    for (const char *bad : {"-j 0", "-j -2", "-j x", "-j0", "--jobs"}) {
        const Result r = run(std::string("convert ") + bad + " euref89-geo euref89-utm32", "60 10\n");
        EXPECT_EQ(r.exit_code, 2) << bad;
        EXPECT_NE(r.err.find("-j"), std::string::npos) << bad << ": " << r.err;
    }
}

}  // namespace

// Point lists as people have them: each record comes back as it was but for
// its coordinates, in its own delimiter, quoting, decimal mark, line ends
// and byte-order mark.
TEST(CliText, DelimitedLayoutsKeepEverythingButTheCoordinates) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char *args;
        std::string input, expected;
    } cases[] = {
        {"84 22", "id;lat;lon;note\r\nP1;60;10;\"a;b\"\r\nP2;60,0;10,0\r\n",
         "id;lat;lon;note\r\nP1;6651832,7353;555776,2668;\"a;b\"\r\nP2;6651832,7353;555776,2668\r\n"},
        {"22 84", bom + "name,northing,easting\n\"P, 1\",6651832.7353,555776.2668\n",
         bom + "name,northing,easting\n\"P, 1\",60.000000000,10.000000001\n"},
        {"84 22", "60\t10\tP1\n", "6651832.7353\t555776.2668\tP1\n"},
        {"--delimiter '|' 84 22", "60|10,5|P1\n", "6652359.6818|583661,7469|P1\n"},
        {"84 22", "note,lat,lon\n\"two\nlines\",60,10\n",
         "note,lat,lon\n\"two\nlines\",6651832.7353,555776.2668\n"},
        {"--order en --format csv 22 84", "555776.2668,6651832.7353,x\n",
         "10.000000001,60.000000000,x\n"},
        {"--x b --y 1 --format csv 84 22", "lon,b\n10,60\n", "lon,b\n555776.2668,6651832.7353\n"},
        {"--id 1 84 22", "P1 60 10 100 note\n", "P1 6651832.7353 555776.2668 100.0000 note\n"},
        {"--x 2 --y 3 84 22", "id lat lon\nP1 60 10\n", "id lat lon\nP1 6651832.7353 555776.2668\n"},
        {"--rename northing,easting 84 22", "lat,lon\n60,10\n",
         "northing,easting\n6651832.7353,555776.2668\n"},
        {"84 22", "lat lon\n60 10\n", "lat lon\n6651832.7353 555776.2668\n"},
        {"84 euref89-utm", "lat,lon\n60,16\n", "lat,lon,zone\n6651832.7353,555776.2668,33\n"},
        {"84 22", "60\xC2\xB0" "00'00\"N 10:00:00E\n", "6651832.7353 555776.2668\n"},
        {"--dms 22 84", "6651832.7353;555776.2668\n",
         "\"60\xC2\xB0" "00'00.00000\"\"N\";\"10\xC2\xB0" "00'00.00000\"\"E\"\n"},
    };
    for (const auto &c : cases) {
        const Result r = run(std::string("convert ") + c.args, c.input);
        EXPECT_EQ(r.exit_code, 0) << c.args << "\n" << c.input << r.err;
        EXPECT_EQ(r.out, c.expected) << c.args << "\n" << c.input;
    }
}

// Inputs that used to be converted silently wrong are errors of their line
// (or, for the far ones, a warning with --allow-far).
TEST(CliText, NoSilentMisreading) {
    const struct {
        const char *args, *input, *message;
    } cases[] = {
        {"84 22", "58,25 7,70\n", "decimal commas are not read in plain text"},
        {"84 22", "lat,lon\n\"58,25\",7\n", "decimal comma in '58,25'"},
        {"84 22", "60 15 00 10 30 00\n", "look like degrees, minutes and seconds"},
        {"84 22", "60 15 10 30\n", "look like degrees, minutes and seconds"},
        {"84 22", "10 60\n", "longitude 60.000000 lies 51.0 degrees from the central meridian"},
        {"84 22", "10E 60N\n", "latitude and longitude swapped?"},
        {"84 22", "60:75:00 10\n", "minutes or seconds of 60 or more"},
    };
    for (const auto &c : cases) {
        const Result r = run(std::string("convert ") + c.args, c.input);
        EXPECT_EQ(r.exit_code, 1) << c.input;
        EXPECT_NE(r.out.find("* "), std::string::npos) << c.input << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.input << r.err;
    }
    // Chosen columns say the extra numbers are data; --allow-far converts.
    EXPECT_EQ(run("convert --x 1 --y 2 --h 3 84 22", "60 10 100 5\n").exit_code, 0);
    const Result far = run("convert --allow-far 84 22", "60 20\n60 10\n");
    EXPECT_EQ(far.exit_code, 0);
    EXPECT_EQ(far.out.find('*'), std::string::npos) << far.out;
    EXPECT_NE(far.err.find("warning: converted far from the central meridian"), std::string::npos)
        << far.err;
}

// A failure of the same kind on many lines: the first few are told, then
// one summary with the count and the first line numbers.
TEST(CliText, RepeatedFailuresAreSummedUp) {
    std::string input;
    for (int i = 0; i < 12; ++i) input += "bad\n";
    const Result r = run("convert 84 22", input);
    EXPECT_EQ(r.exit_code, 1);
    size_t told = 0;
    for (size_t at = r.err.find(": cannot read two coordinates: bad"); at != std::string::npos;
         at = r.err.find(": cannot read two coordinates: bad", at + 1))
        ++told;
    EXPECT_EQ(told, 3u) << r.err;
    EXPECT_NE(r.err.find("cannot read two coordinates: 12 lines (lines 1, 2, 3, 4, 5, 6, 7, 8, ...)"),
              std::string::npos)
        << r.err;
}

// Bad files give the file and the line, a non-zero status, and leave no
// output file behind; good files get theirs under the suffixed name.
TEST(CliText, OutputFilesAreCompleteOrAbsent) {
    const std::string good = temp_path("good.csv"), open_quote = temp_path("quote.csv"),
                      no_column = temp_path("nocol.csv"), out = temp_path("out.csv");
    std::ofstream(good) << "lat,lon\n60,10\n";
    std::ofstream(open_quote) << "lat,lon,note\n60,10,\"never closed\n61,10,x\n";
    std::ofstream(no_column) << "a,b\n60,10\n";
    const Result ok = run("convert 84 22 -o " + out + " " + good);
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    std::ifstream written(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
              "lat,lon\n6651832.7353,555776.2668\n");
    std::filesystem::remove(out);

    for (const auto &[file, args, message] :
         {std::tuple<std::string, std::string, std::string>{
              open_quote, "", open_quote + ": line 2: a quoted field is not closed"},
          {no_column, "--x north --y east ", no_column + ": line 1: the header names no column 'north'"}}) {
        const Result r = run("convert " + args + "84 22 -o " + out + " " + good + " " + file);
        EXPECT_EQ(r.exit_code, 1) << file;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << file;
    }
    const Result each = run("convert --suffix _utm 84 22 " + good + " " + open_quote);
    EXPECT_EQ(each.exit_code, 1);
    const std::string good_out = temp_path("good_utm.csv");
    EXPECT_TRUE(std::filesystem::exists(good_out));
    EXPECT_FALSE(std::filesystem::exists(temp_path("quote_utm.csv")));
    for (const std::filesystem::directory_entry &e :
         std::filesystem::directory_iterator(scratch()))
        EXPECT_EQ(e.path().string().find(".kform-"), std::string::npos) << e.path();
    EXPECT_EQ(run("convert --suffix _x 84 22").exit_code, 2);  // standard input
    EXPECT_EQ(run("convert --dms 84 22").exit_code, 2);        // not geographic
    for (const std::string &p : {good, open_quote, no_column, good_out}) std::filesystem::remove(p);
}

// Systems by EPSG codes (with height systems), near misses, the southern
// hemisphere, zones away from Norway, and messages that name the cause.
TEST(CliText, NamesZonesAndCauses) {
    // EPSG codes read and write their axes in EPSG's order, as cs2cs does.
    EXPECT_EQ(run("convert EPSG:4258+5941 25832+5941", "60 10 100\n").out,
              "555776.2668 6651832.7353 100.0000\n");
    const Result near = run("convert euref89-gep 22");
    EXPECT_EQ(near.exit_code, 2);
    EXPECT_NE(near.err.find("did you mean euref89-geo?"), std::string::npos) << near.err;
    // Southern northings in the usual convention, both ways.
    const Result south = run("convert 84 euref89-utm21", "-10 -57\n");
    EXPECT_EQ(south.out, "8894587.5087 500000.0000\n");
    const Result back = run("convert --south --precision 6 euref89-utm21 84", south.out);
    EXPECT_NEAR(std::stod(back.out), -10.0, 1e-6) << back.out;
    EXPECT_EQ(run("convert ed50-utm45 50", "6651566.7049 500000\n").out,
              "60.000000000 87.000000000\n");
    // A projection within one datum never speaks of the municipal area; a
    // change of datum outside it gives the area and the way round it.
    const Result proj = run("convert 84 22", "89 10\n");
    EXPECT_EQ(proj.err.find("municipal"), std::string::npos) << proj.err;
    const Result area = run("convert --greenwich ngo-geo 84", "58.3 7.4\n");
    EXPECT_NE(area.err.find("58.0777-58.3978 N"), std::string::npos) << area.err;
    EXPECT_NE(area.err.find("--fallback norge"), std::string::npos) << area.err;
    // The coordinate at fault is named with the limits it broke.
    const Result lon = run("convert --greenwich ngo-geo ngo", "58.2 40\n");
    EXPECT_NE(lon.err.find("longitude (east of Greenwich) 40.0000 lies outside 4.0107 to 33.2316"),
              std::string::npos)
        << lon.err;
    // The identifier column names the point.
    EXPECT_NE(run("convert --id id 84 ngo1", "id,lat,lon\nP7,70,25\n").err.find("line 2 (P7): status"),
              std::string::npos);
    // A failing option fails every command.
    for (const char *cmd : {"inside 58.25 7.70", "zone 60 10", "sheet 60 10", "systems"})
        EXPECT_EQ(run(std::string("--geoid /nonexistent/model.bin ") + cmd).exit_code, 1) << cmd;
}

// The national build where its answer is in doubt: a fold of the
// triangulation is marked on the line with the spread of the candidate
// answers (and in a column with --marks); elsewhere nothing is added.
TEST(CliTrust, FoldsAreMarkedOnTheLine) {
    const std::string input = "61.974228 5.447787 P1\n60 10 P2\n";
    const Result r = run("--build norge convert --greenwich ngo-geo euref89-geo", input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "61.974620512 5.443173642 fold=3.64 P1\n60.000752199 9.995228137 P2\n");
    EXPECT_NE(r.err.find("fold of the triangulation"), std::string::npos) << r.err;
    const Result csv = run("--build norge convert --greenwich --marks ngo-geo euref89-geo",
                           "lat;lon;id\n61,974228;5,447787;P1\n60;10;P2\n");
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    EXPECT_EQ(csv.out, "lat;lon;id;fold\n61,974620512;5,443173642;P1;3,64\n"
                       "60,000752199;9,995228137;P2;\n");
    const Result info = run("--build norge info");
    EXPECT_NE(info.out.find("folds:          49 areas"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("up to 3.64 m"), std::string::npos) << info.out;
}

// EPSG codes mean what EPSG defines: NGO 1948 Greenwich (4273) or Oslo
// (4817) longitudes, and the axes in EPSG's order (cs2cs's figures).
TEST(CliTrust, EpsgCodesAsEpsgDefinesThem) {
    struct Case {
        const char *args, *in, *out;
    };
    const Case cases[] = {
        {"--build norge convert EPSG:4273 EPSG:4258", "69.65 18.95\n", "69.650090092 18.942529165\n"},
        {"--build norge convert EPSG:4817 EPSG:4273", "69.65 8.227083333\n",
         "69.650000000 18.950000000\n"},
        {"convert EPSG:4258 EPSG:25832", "60 10\n", "555776.2668 6651832.7353\n"},
        {"convert EPSG:25832 EPSG:4258", "555776.2668 6651832.7353\n", "60.000000000 10.000000001\n"},
        {"convert EPSG:25832 euref89-utm32", "555776.2668 6651832.7353\n", "6651832.7353 555776.2668\n"},
        {"convert --order ne EPSG:25832 EPSG:4258", "6651832.7353 555776.2668\n",
         "60.000000000 10.000000001\n"},
    };
    for (const Case &c : cases) {
        const Result r = run(c.args, c.in);
        EXPECT_EQ(r.exit_code, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

// Messages of the national build name its triangulation and never point to
// a fallback that is the build itself or already given.
TEST(CliTrust, NationalMessagesTellTheTruth) {
    const Result national = run("--build norge convert --greenwich ngo-geo euref89-geo", "62 3.9688\n");
    EXPECT_EQ(national.exit_code, 1);
    EXPECT_NE(national.err.find("outside the triangles of the national triangulation"),
              std::string::npos) << national.err;
    EXPECT_EQ(national.err.find("--fallback"), std::string::npos) << national.err;
    const Result both = run("convert --greenwich --fallback norge ngo-geo euref89-geo", "75 9\n");
    EXPECT_EQ(both.exit_code, 1);
    EXPECT_EQ(both.err.find("--fallback norge converts"), std::string::npos) << both.err;
    const Result municipal = run("convert euref89-geo ed50-geo", "69 25\n");
    EXPECT_NE(municipal.err.find("--fallback norge converts"), std::string::npos) << municipal.err;
    // The national build converts west to its triangles' edge.
    const Result west = run("--build norge convert --greenwich ngo-geo euref89-geo", "61.0585884271 3.9688\n");
    EXPECT_EQ(west.exit_code, 0) << west.err;
}

// With a fallback, a EUREF89 position both formulas claim is marked on the
// line with the distance between their answers.
TEST(CliTrust, SeamsOfTheFallbackAreMarked) {
    const Result r = run("convert --greenwich --fallback norge euref89-geo ngo-geo",
                         "58.083748811 7.972288236\n58.25 7.7\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The first build's formula reaches the position from inside its area
    // (the national one, 0.24 m away, from outside): back where it came from.
    EXPECT_EQ(r.out, "58.082869000 7.976723000 seam=0.24\n58.249142010 7.704422485\n");
    EXPECT_NE(r.err.find("on the seam"), std::string::npos) << r.err;
}

// Point lists as people have them: an identifier first without a header,
// Norwegian X;Y headers (north, east), capital Norwegian letters.
TEST(CliTrust, EverydayHeadersAndLayouts) {
    struct Case {
        const char *in, *out;
    };
    const Case cases[] = {
        {"P1 6457380.63 423439.55\n", "P1 58.250857785 7.695577748\n"},
        {"X;Y\n6457380,63;423439,55\n", "X;Y\n58,250857785;7,695577748\n"},
        {"NORD;\xd8ST\n6457380,63;423439,55\n", "NORD;\xd8ST\n58,250857785;7,695577748\n"},
        {"Punkt;Nord;\xc3\x98st\nP1;6 457 380,63;423 439,55\n",
         "Punkt;Nord;\xc3\x98st\nP1;58,250857785;7,695577748\n"},
    };
    for (const Case &c : cases) {
        const Result r = run("convert euref89-utm32 euref89-geo", c.in);
        EXPECT_EQ(r.exit_code, 0) << c.in << r.err;
        EXPECT_EQ(r.out, c.out) << c.in;
    }
    // A byte-order mark is kept, and is no line of the totals.
    const Result bom = run("convert euref89-geo euref89-utm32", "\xef\xbb\xbf" "60 10\nx\n");
    EXPECT_NE(bom.err.find("1 of 2 lines could not be converted"), std::string::npos) << bom.err;
}

// Help for one command, and the nearest name for a mistyped command or
// option.
TEST(CliTrust, HelpAndNearMisses) {
    const Result help = run("help sosi");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("sosi TO IN.sos OUT.sos"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("convert FROM TO"), std::string::npos) << help.out;
    EXPECT_NE(run("help convert").out.find("--precision N"), std::string::npos);
    const Result option = run("convert --precison 3 84 22", "60 10\n");
    EXPECT_EQ(option.exit_code, 2);
    EXPECT_NE(option.err.find("did you mean --precision?"), std::string::npos) << option.err;
    const Result command = run("cnvert 84 22");
    EXPECT_EQ(command.exit_code, 2);
    EXPECT_NE(command.err.find("did you mean convert?"), std::string::npos) << command.err;
    EXPECT_EQ(run("help nosuchthing").exit_code, 2);
}

// Progress shows on a terminal only (here a pseudo-terminal of script(1),
// shown from the start), never with --quiet nor where stderr is no terminal.
TEST(CliTrust, ProgressOnATerminalOnly) {
    if (run_line("command -v script").exit_code != 0) GTEST_SKIP() << "no script(1)";
    const std::string in = temp_path("progress.txt"), out = temp_path("progress.out");
    {
        std::ofstream f(in);
        for (int i = 0; i < 200000; ++i) f << "60 10\n";
    }
    const auto on_terminal = [&](const std::string &options) {
        const std::string log = temp_path("progress.log");
        run_line("KFORM_PROGRESS_AFTER=0 script -qec '" + std::string(KFORM_CLI) + " convert " +
                 options + " euref89-geo euref89-utm32 " + in + " -o " + out + "' " + log);
        return slurp(log);
    };
    const std::string shown = on_terminal("-j 1");
    EXPECT_NE(shown.find("lines, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" %, "), std::string::npos) << shown;
    EXPECT_EQ(on_terminal("--quiet -j 1").find("lines, "), std::string::npos);
    const Result plain = run_line("KFORM_PROGRESS_AFTER=0 " + std::string(KFORM_CLI) +
                                  " convert euref89-geo euref89-utm32 " + in + " -o " + out);
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.err, "");

    // kform map counts the lines of FILE, kform sosi the positions.
    const std::string sos = temp_path("progress.sos"), svg = temp_path("progress.svg");
    {
        std::ofstream f(sos);
        f << ".HODE\n..TRANSPAR\n...KOORDSYS 84\n...ORIGO-N\xd8 0 0\n...ENHET 0.01\n";
        for (int i = 0; i < 1000; ++i) f << ".PUNKT " << i + 1 << ":\n..N\xd8\n6000 1000\n";
        f << ".SLUTT\n";
    }
    const struct {
        const char *args, *what;
    } others[] = {{"map", " lines, "}, {"sosi", " positions, "}};
    for (const auto &o : others) {
        const std::string args = std::string(o.args) == "map" ? "map " + svg + " " + in
                                                             : "sosi 22 " + sos + " " + out;
        for (const char *quiet : {"", "-q "}) {
            const std::string log = temp_path("progress.log");
            run_line("KFORM_PROGRESS_AFTER=0 script -qec '" + std::string(KFORM_CLI) + " " +
                     quiet + args + "' " + log);
            const std::string shown = slurp(log);
            EXPECT_EQ(shown.find(o.what) != std::string::npos, *quiet == '\0')
                << o.args << " " << quiet << shown;
            if (*quiet == '\0') {
                EXPECT_NE(shown.find(" %, "), std::string::npos) << shown;
            }
        }
    }
}
