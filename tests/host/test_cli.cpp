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

// Runs the command with the given standard input; captures both outputs.
Result run(const std::string &args, const std::string &input = "") {
    const std::string in = temp_path("in"), out = temp_path("out"), err = temp_path("err");
    std::ofstream(in) << input;
    const std::string cmd =
        std::string(KFORM_CLI) + " " + args + " <" + in + " >" + out + " 2>" + err;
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
    std::filesystem::remove(svg);
    std::filesystem::remove(positions);
}

}  // namespace
