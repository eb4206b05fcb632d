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
#include <sys/wait.h>

namespace {

struct Result {
    int exit_code = -1;
    std::string out, err;
};

std::string temp_path(const std::string &name) {
    return (std::filesystem::temp_directory_path() /
            ("kform-cli-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// Runs the command with the given standard input; captures both outputs
// (standard output goes to stdout_to instead when that is given).
Result run(const std::string &args, const std::string &input = "",
           const std::string &stdout_to = "") {
    const std::string in = temp_path("in"), out = temp_path("out"), err = temp_path("err");
    std::ofstream(in, std::ios::binary) << input;
    const std::string cmd = std::string(KFORM_CLI) + " " + args + " <" + in + " >" +
                            (stdout_to.empty() ? out : stdout_to) + " 2>" + err;
    Result r;
    int status = std::system(cmd.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto slurp = [](const std::string &p) {
        std::ifstream f(p);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    r.out = slurp(out);
    r.err = slurp(err);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

TEST(Cli, ConvertsKeepingCommentsBlankLinesAndExtraColumns) {
    Result r = run("convert euref89-geo euref89-utm32",
                   "# survey 2026\n60 10 100 P1 note\n\n60,10\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "# survey 2026\n"
              "6651832.7353 555776.2668 100.0000 P1 note\n"
              "\n"
              "6651832.7353 555776.2668\n");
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
    Result z = run("convert --zone 0 euref89-geo euref89-utm32", "60 16\n");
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
    for (const char *args : {"convert 84 22", "info"}) {
        Result r = run(args, "60 10\n", "/dev/full");
        EXPECT_NE(r.exit_code, 0) << args;
        EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << args << r.err;
    }
}

TEST(Cli, FilesAreReportedByNameWithTheirOwnLineNumbers) {
    const std::string a = temp_path("a.txt"), b = temp_path("b.txt");
    std::ofstream(a) << "60 10\nbad\n";
    std::ofstream(b) << "bad\n";
    const std::string dir = std::filesystem::temp_directory_path().string();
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
        {"--zone 33 84 euref89-utm32", geo, 0, "6661953.0404 221288.7702\n"},
        {"--zone 0 84 euref89-utm32", geo, 0, " zone=32\n"},
        {"--zone 0 22 local", utm, 0, " zone=2\n"},
        {"--zone -1 22 local", utm, 0, " zone=1\n"},
        {"--zone 2.7 84 22", geo, 2, "whole number"},
        {"--zone 30 84 22", geo, 2, "UTM zone 31-36"},
        {"--zone 9 84 22", geo, 2, "UTM zone 31-36"},
        {"--zone -1 84 22", geo, 2, "UTM zone 31-36"},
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
    EXPECT_EQ(run("zone 10.0").out, "UTM zone 32, NGO1948 axis 3\n");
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
              "59.910787353 10.745177254 via=norge Oslo\n"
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
              "6642762.0553 597596.4005 zone=32 Oslo\n* 65 5 sea\n");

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
