// cli.h - pieces of the kform command shared between its source files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "build.h"
#include "ekstra_reader.h"
#include "statuses.h"
#include "systems.h"

namespace kformcli {

using Library = kform::api::Build;
using kform::api::System;
using kform::api::status_message;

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
    int jobs = 0;   // -j: threads converting blocks of lines; 0 = one per core
    bool south = false;  // UTM northings of the southern hemisphere
    // Layout of the input (fields.h): --format, --delimiter, --header, the
    // columns, --order en, --rename; and of the output values.
    std::string format, delimiter;
    bool header = false, order_en = false, dms = false, allow_far = false;
    bool marks = false;  // --marks: fold and seam columns in delimited output
    bool quiet = false;  // --quiet: no progress on standard error
    bool order_given = false;  // --order given: it decides, not the systems' EPSG order
    std::string x, y, h, id, rename;
    std::string output, suffix;  // -o FILE; --suffix for one output per input
    std::string from;  // --from: the system of kform map's FILE
};

// Usage errors end the program with status 2 after a message on stderr.
[[noreturn]] void fail_usage(const std::string &message);

// A finite number in the whole of [begin, end), with at most one '+'.
bool parse_double(const char *begin, const char *end, double &value);

// The number an argument holds; a usage error naming `what` otherwise.
double number_arg(const std::string &text, const char *what);

// A whole number with at most one sign, e.g. "-1", "33", "+2".
bool parse_int(std::string_view text, long &value);

// The text of a blank-padded buffer without its trailing blanks.
std::string trim_text(const char *text, size_t n);

// ISO 8859-1 text (the library's) as UTF-8.
std::string latin1_to_utf8(const std::string &text);

// Reports a failed write of standard output (once).
void report_write_error(int error);

// True when everything printed went out; otherwise reports the failure.
bool stdout_written();

// Applies --geoid and --extra; false (after a message on stderr) on failure.
bool configure(const Library &lib, const Options &opt);

// The extra-points file read by the library's own reader, as a build reads it
// from a fresh start; false when it is no regular file or cannot be opened.
bool read_extra_file(const std::string &path, kform::ExtraPointText &text);

// kform convert FROM TO [FILE...]
// fallback: the build of --fallback, or null.
int run_convert(const Library &lib, const Library *fallback, const Options &opt,
                const std::vector<std::string> &args);

// kform sosi TO IN.sos OUT.sos
// fallback: the build of --fallback, or null.
int run_sosi(const Library &lib, const Library *fallback, const Options &opt,
             const std::vector<std::string> &args);

// kform map OUT.svg [FILE]
int run_map(const Library &lib, const Options &opt, const std::vector<std::string> &args);

// kform --version: the command's version and, when it loads, the build's.
int run_version(const Options &opt);

// kform systems --names: system names and height-system suffixes, one a line.
int run_system_names();

// kform systems: the coordinate and height systems with their codes.
int run_systems();

// kform info: the build's data set, area, common points, geoid and height
// models (after --geoid and --extra are applied).
int run_info(const Library &lib, const Options &opt);

// The questions about one position: kform inside, geoid, sheet, scale, zone.
int run_inside(const Library &lib, const std::vector<std::string> &args);
int run_geoid(const Library &lib, const Options &opt, const std::vector<std::string> &args);
int run_sheet(const Library &lib, const std::vector<std::string> &args);
int run_scale(const Library &lib, const std::vector<std::string> &args);
int run_zone(const Library &lib, const std::vector<std::string> &args);

// kform points FILE: the build writes its common points to FILE.
int run_points(const Library &lib, const std::vector<std::string> &args);

// kform vector [FROM] TO IN OUT [--layer NAME] [--format DRIVER] [--keep-failed]
int run_vector(const Library &lib, const Library *fallback, const Options &opt,
               const std::vector<std::string> &args);

}  // namespace kformcli
