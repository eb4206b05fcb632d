// cli.h - pieces of the kform command shared between its source files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library.h"

namespace kformcli {

struct Options {
    std::string build = "fjellstad";
    std::string fallback;  // --fallback: build for lines outside the build's area
    std::string geoid;
    std::string extra;
    int16_t extra_mode = 1;
    bool seconds = false;
    bool greenwich = false;
    bool points = false;
    int precision = -1;
    bool zone_given = false;
    long zone = 0;  // --zone; run_convert checks it against the target
};

// Plain-language meaning of a library status.
const char *status_message(int status);

// Applies --geoid and --extra; false (after a message on stderr) on failure.
bool configure(const Library &lib, const Options &opt);

// The build's common points as written by SkrivFellespkt: identifier,
// EUREF89 UTM 32 northing and easting. Returns the count, or -1.
struct PointRow {
    std::string id;
    double north = 0, east = 0;
};
int common_points(const Library &lib, std::vector<PointRow> *rows);

// kform map OUT.svg [FILE]
int run_map(const Library &lib, const Options &opt, const std::vector<std::string> &args);

}  // namespace kformcli
