// The kform command as a user meets it: conversions from standard input with
// pass-through columns, comments, automatic zones, failures that are marked
// and explained without stopping the run, and the information commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

    // Extra points are drawn beside the build's own, and a position that is
    // no position in degrees is left out with a message.
    std::ofstream(positions) << "58.2 7.7\n1e300 1e300\n";
    const std::string extra = std::string(KFORM_TEST_DIR) + "/fixtures/ekstra/order_pne.txt";
    r = run("--extra " + extra + " map " + svg + " " + positions);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream g(svg);
    text.assign(std::istreambuf_iterator<char>(g), std::istreambuf_iterator<char>());
    for (const char *id : {"EKS1", "EKS2", "EKS3"})
        EXPECT_NE(text.find(std::string("<title>") + id + "</title>"), std::string::npos) << id;
    EXPECT_NE(text.find("100 common points, 3 extra points (added)"), std::string::npos);
    EXPECT_NE(text.find("1 positions"), std::string::npos);
    EXPECT_NE(r.err.find("left out: 1e300 1e300"), std::string::npos) << r.err;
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
