// kform.cpp - the kform command: converts positions between the Norwegian
// coordinate systems and answers questions about a build (area, geoid height,
// map sheet, scale, zone, common points). It is an ordinary host: it loads a
// build with dlopen and calls the library's exports.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "library.h"
#include "systems.h"

namespace kformcli {

// Status messages, one table shared with the Python module (statuses.tsv).
struct StatusText {
    int status;
    const char *text;
};
const StatusText kStatusTexts[] = {
#include "statuses.inc"
};

const char *status_message(int status) {
    for (const StatusText &s : kStatusTexts)
        if (s.status == status) return s.text;
    return "unknown status";
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;
constexpr double kOsloSeconds = 38602.5;  // 10 deg 43' 22.5" east of Greenwich

const char kUsage[] =
    "usage: kform [--build NAME|PATH] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  convert FROM TO [FILE...]  convert positions read from FILEs or standard input\n"
    "  systems                    list the coordinate systems and their names\n"
    "  info                       describe the build: data set, area, common points, geoid\n"
    "  inside LAT LON             is the NGO1948 position (degrees, Greenwich) in the area?\n"
    "  geoid LAT LON              geoid height at the EUREF89 position (degrees)\n"
    "  sheet LAT LON              K522 map sheet and quarter at a position (degrees)\n"
    "  scale DATUM ZONE LAT LON   meridian convergence (degrees) and scale (ppm);\n"
    "                             DATUM 1 NGO1948 (ZONE = axis), 2 ED50, 3 EUREF89\n"
    "  zone LON                   UTM zone and NGO1948 axis of a longitude (degrees, Greenwich)\n"
    "  points FILE                write the build's common points (EUREF89 UTM 32) to FILE\n"
    "  map OUT.svg [FILE]         draw the area, the common points, their shifts and FILE's\n"
    "                             positions (EUREF89 geographic degrees) as an SVG picture\n"
    "\n"
    "Builds: fjellstad (default), skjarholm_gml, skjarholm_ny (municipal data sets),\n"
    "norge (the national triangulation of mainland Norway), or a path to a library.\n"
    "\n"
    "convert options:\n"
    "  FROM, TO          a SOSI code (1-9, 21-26, 31-36, 50, 84, 53, 54) or a name from\n"
    "                    'kform systems'; euref89-xyz, ngo, ed50-utm, euref89-utm and local\n"
    "                    (the last four: zone chosen by the library) go through GeoTrans\n"
    "  --zone N          target zone or axis: NGO1948 axis 1-8, UTM zone 31-36, local 1-2;\n"
    "                    0 (local also -1) lets the library choose (printed as zone=N)\n"
    "  --seconds         geographic values in seconds of arc instead of decimal degrees\n"
    "  --greenwich       NGO1948 geographic longitudes count from Greenwich in input and\n"
    "                    output. Without it they count from the OSLO MERIDIAN (10 43' 22.5\"\n"
    "                    east of Greenwich), as the library has them.\n"
    "  --precision N     decimals of the output (default: 4 for metres, 9 for degrees,\n"
    "                    5 for seconds)\n"
    "  --points          add the common points the municipal formula used\n"
    "  --geoid FILE      geoid model file (otherwise vntfnor.ini or HXVREF96.BIN)\n"
    "  --extra FILE      extra common points; --extra-mode add (default) or only\n"
    "  --fallback NAME   a line the build leaves with status 19 or 90 (outside its area)\n"
    "                    is converted by build NAME (a path or name, e.g. norge, the\n"
    "                    national build) and marked via=NAME\n"
    "\n"
    "Input lines: x y [h] [more columns], separated by blanks or commas; x is the north\n"
    "component (northing or latitude), y the east component. Further columns are passed\n"
    "through; blank lines and lines starting with # are copied. A geocentric source\n"
    "(euref89-xyz) needs all three of X Y Z. A line that cannot be converted is marked\n"
    "with '*' in the output and reported on standard error (with the file name when\n"
    "it comes from a FILE); the exit status is then 1, as it is for a FILE that cannot\n"
    "be read.\n";

[[noreturn]] void fail_usage(const std::string &message) {
    std::fprintf(stderr, "kform: %s\n(kform --help shows the usage)\n", message.c_str());
    std::exit(2);
}

// from_chars takes no '+': skips one, but refuses a second sign ("+-60").
bool skip_plus(const char *&begin, const char *end) {
    if (begin < end && *begin == '+') {
        ++begin;
        if (begin < end && (*begin == '+' || *begin == '-')) return false;
    }
    return true;
}

bool parse_double(const char *begin, const char *end, double &value) {
    if (!skip_plus(begin, end)) return false;
    auto r = std::from_chars(begin, end, value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

double number_arg(const std::string &text, const char *what) {
    double v = 0;
    if (!parse_double(text.data(), text.data() + text.size(), v))
        fail_usage(std::string("cannot read ") + what + " '" + text + "'");
    return v;
}

// A whole number with at most one sign, e.g. "-1", "33", "+2".
bool parse_int(const std::string &text, long &value) {
    const char *begin = text.data(), *end = begin + text.size();
    if (!skip_plus(begin, end)) return false;
    auto r = std::from_chars(begin, end, value);
    return begin < end && r.ec == std::errc() && r.ptr == end;
}

std::string trim_text(const char *text, size_t n) {
    std::string s(text, n);
    size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// The library's texts are ISO 8859-1; each byte is the code point of the
// same value, written out here as UTF-8.
std::string latin1_to_utf8(const std::string &text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A failed write of standard output is reported once, where it is found.
bool write_error_reported = false;
void report_write_error(int error) {
    if (write_error_reported) return;
    write_error_reported = true;
    std::fprintf(stderr, "kform: cannot write standard output: %s\n", std::strerror(error));
}

// True when everything printed went out; otherwise reports the failure.
bool stdout_written() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    report_write_error(errno);
    return false;
}

}  // namespace

bool configure(const Library &lib, const Options &opt) {
    // Both settings are tried, so that every failure is reported at once.
    bool ok = true;
    int16_t st = 0;
    if (!opt.geoid.empty()) {
        if (opt.geoid.size() > 127) {
            std::fprintf(stderr, "kform: geoid model file name longer than 127 characters\n");
            ok = false;
        } else {
            int16_t len = static_cast<int16_t>(opt.geoid.size());
            lib.InitVanta(opt.geoid.c_str(), &len, &st);
            if (st != 0) {
                std::fprintf(stderr, "kform: --geoid %s: status %d: %s\n", opt.geoid.c_str(), st,
                             status_message(st));
                ok = false;
            }
        }
    } else {
        lib.InitVntf(&st);  // vntfnor.ini, or the default model name
    }
    if (!opt.extra.empty()) {
        if (opt.extra.size() > 127) {
            std::fprintf(stderr, "kform: extra-points file name longer than 127 characters\n");
            return false;
        }
        int16_t len = static_cast<int16_t>(opt.extra.size());
        st = 0;
        lib.EkstrapktOn(opt.extra.c_str(), &len, &opt.extra_mode, &st);
        if (st != 0) {
            std::fprintf(stderr, "kform: --extra %s: status %d: %s\n", opt.extra.c_str(), st,
                         status_message(st));
            ok = false;
        }
    }
    return ok;
}

namespace {

// ---- convert ---------------------------------------------------------------

// Systems whose zone or axis the library can choose when asked with 0 (the
// local system also with -1).
bool has_zones(const System &s) { return s.kind == 3 || s.kind == 4 || s.kind == 7 || s.kind == 10; }
bool chooses_zone(const System &s) { return has_zones(s) && (s.zone == 0 || s.zone == -1); }

// --zone must name a zone or axis of the target system, or ask the library
// to choose one; anything else is a usage error naming what is allowed.
void check_zone(const System &to, long zone) {
    bool ok = false;
    const char *allowed = "";
    switch (to.kind) {
        case 4:
            ok = zone >= 0 && zone <= 8;
            allowed = "an NGO1948 axis 1-8, or 0 to let the library choose";
            break;
        case 3:
        case 7:
            ok = zone == 0 || (zone >= 31 && zone <= 36);
            allowed = "a UTM zone 31-36, or 0 to let the library choose";
            break;
        case 10:
            ok = zone >= -1 && zone <= 2;
            allowed = "1 (local53), 2 (local54), or 0 or -1 to let the library choose";
            break;
        default:
            fail_usage("--zone does not apply to " + to.name +
                       ": only NGO1948, UTM and local targets have zones");
    }
    if (!ok) fail_usage("--zone for " + to.name + " is " + allowed);
}

struct Converter {
    const Library &lib;
    const Library *fallback;  // --fallback, or null
    const Options &opt;
    System from, to;
    bool by_sosi = false;
    bool show_zone = false;
    int prec_from_x, prec_to;

    Converter(const Library &l, const Library *fb, const Options &o, const System &f,
              const System &t)
        : lib(l), fallback(fb), opt(o), from(f), to(t) {
        if (opt.zone_given) to.zone = static_cast<int16_t>(opt.zone);  // checked by check_zone
        show_zone = chooses_zone(to);
        by_sosi = from.sosi != 0 && to.sosi != 0 && !show_zone && !(opt.zone_given);
        prec_to = precision_for(to);
        prec_from_x = precision_for(from);
    }

    int precision_for(const System &s) const {
        if (opt.precision >= 0) return opt.precision;
        if (s.angular == Angular::no) return 4;
        return opt.seconds ? 5 : 9;
    }

    // Input value to the library's units (seconds of arc for geographic).
    void to_library(const System &s, double &x, double &y) const {
        if (s.angular == Angular::no) return;
        if (!opt.seconds) {
            x *= 3600.0;
            y *= 3600.0;
        }
        if (s.angular == Angular::oslo && opt.greenwich) y -= kOsloSeconds;
    }
    void from_library(const System &s, double &x, double &y) const {
        if (s.angular == Angular::no) return;
        if (s.angular == Angular::oslo && opt.greenwich) y += kOsloSeconds;
        if (!opt.seconds) {
            x /= 3600.0;
            y /= 3600.0;
        }
    }

    // Converts one position; returns the status. A position outside the
    // build's area goes to the fallback build, if one is given; via tells
    // whether the fallback's answer is returned.
    int convert(double x, double y, double h, double &xo, double &yo, double &ho, int16_t &zone,
                int32_t &count, char ids[160], bool &via) const {
        via = false;
        const int st = convert_with(lib, x, y, h, xo, yo, ho, zone, count, ids);
        if (!fallback || (st != 19 && st != 90)) return st;
        double fx = 0, fy = 0, fh = 0;
        int16_t fzone = 0;
        int32_t fcount = 0;
        char fids[160];
        const int fst = convert_with(*fallback, x, y, h, fx, fy, fh, fzone, fcount, fids);
        if (fst != 0 && fst < 200) return st;  // the build's own status explains the line
        via = true;
        xo = fx, yo = fy, ho = fh, zone = fzone, count = fcount;
        std::memcpy(ids, fids, sizeof fids);
        return fst;
    }

    int convert_with(const Library &build, double x, double y, double h, double &xo, double &yo,
                     double &ho, int16_t &zone, int32_t &count, char ids[160]) const {
        int16_t st = 0;
        int32_t flag = -1;
        double r1 = 0, r2 = 0;
        char r3[8];
        count = 0;
        zone = to.zone;
        if (by_sosi) {
            if (opt.points)
                build.SosiTrans2(&from.sosi, &x, &y, &h, &to.sosi, &xo, &yo, &ho, &st, &flag, &r1,
                               &r2, r3, &count, ids);
            else
                build.SosiTrans(&from.sosi, &x, &y, &h, &to.sosi, &xo, &yo, &ho, &st);
        } else {
            if (opt.points)
                build.GeoTrans2(&from.kind, &from.zone, &x, &y, &h, &to.kind, &zone, &xo, &yo, &ho,
                              &st, &flag, &r1, &r2, r3, &count, ids);
            else
                build.GeoTrans(&from.kind, &from.zone, &x, &y, &h, &to.kind, &zone, &xo, &yo, &ho,
                             &st);
        }
        return st;
    }
};

// Buffered standard output with fast number formatting. A failed write is
// remembered (with its errno) and everything after it is dropped, so that
// the caller can stop reading input and report it.
struct Output {
    std::vector<char> buf;
    bool failed = false;
    int error = 0;
    Output() { buf.reserve(1 << 20); }
    ~Output() { flush(); }
    bool flush() {
        if (!failed && !buf.empty() &&
            (std::fwrite(buf.data(), 1, buf.size(), stdout) != buf.size() ||
             std::fflush(stdout) != 0)) {
            failed = true;
            error = errno;
        }
        buf.clear();
        return !failed;
    }
    void put(const char *s, size_t n) {
        buf.insert(buf.end(), s, s + n);
        if (buf.size() > (1 << 20) - 4096) flush();
    }
    void put(const std::string &s) { put(s.data(), s.size()); }
    void put(char c) { buf.push_back(c); }
    void number(double v, int precision) {
        char tmp[64];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, precision);
        if (r.ec != std::errc()) {
            int n = std::snprintf(tmp, sizeof tmp, "%.*g", 17, v);
            put(tmp, static_cast<size_t>(std::max(0, std::min(n, 63))));
        } else {
            put(tmp, static_cast<size_t>(r.ptr - tmp));
        }
    }
    // The input line unchanged, marked as not converted.
    void marked(const char *line, size_t n) {
        put("* ", 2);
        put(line, n);
        put('\n');
    }
};

// One line at a time with its true length (zero bytes included), from a
// buffer that getline grows as needed.
struct LineReader {
    char *buf = nullptr;
    size_t cap = 0;
    ~LineReader() { std::free(buf); }
    // Length of the next line (its newline included), or -1 at the end of
    // the stream or on a read error (ferror tells which, errno the cause).
    ssize_t next(FILE *in) { return getline(&buf, &cap, in); }
};

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

int run_convert(const Library &lib, const Library *fallback, const Options &opt,
                const std::vector<std::string> &args) {
    if (args.size() < 2) fail_usage("convert needs FROM and TO");
    System from, to;
    if (!find_system(args[0], from)) fail_usage("unknown coordinate system '" + args[0] + "'");
    if (!find_system(args[1], to)) fail_usage("unknown coordinate system '" + args[1] + "'");
    if (chooses_zone(from))
        fail_usage("'" + from.name + "' chooses its zone and can only be a target");
    if (opt.zone_given) check_zone(to, opt.zone);
    if (!configure(lib, opt)) return 1;
    if (fallback) {
        // The fallback takes the geoid model; extra points are the build's own.
        Options geoid_only = opt;
        geoid_only.extra.clear();
        if (!configure(*fallback, geoid_only)) return 1;
    }

    Converter conv(lib, fallback, opt, from, to);
    std::vector<std::string> files(args.begin() + 2, args.end());
    if (files.empty()) files.push_back("-");

    Output out;
    LineReader reader;
    long total_lines = 0;  // over all files
    long failures = 0;     // lines not converted
    long unreadable = 0;   // files that could not be opened or read
    const bool progress = isatty(2);
    bool stdin_buffered = false;
    std::vector<std::pair<const char *, const char *>> fields;
    char ids[160];
    for (const std::string &name : files) {
        const bool is_stdin = name == "-";
        FILE *in = is_stdin ? stdin : std::fopen(name.c_str(), "r");
        if (!in) {
            std::fprintf(stderr, "kform: cannot open %s: %s\n", name.c_str(), std::strerror(errno));
            ++unreadable;
            continue;
        }
        if (!is_stdin || !stdin_buffered) setvbuf(in, nullptr, _IOFBF, 1 << 20);
        if (is_stdin) stdin_buffered = true;
        // Errors name the file; standard input keeps the plain "line N" form.
        const std::string where = is_stdin ? std::string() : name + ": ";
        long line_no = 0;  // within this file
        size_t n = 0;
        char *line = nullptr;
        // A line that is not converted: the reason on stderr, the line marked.
        auto reject = [&](const std::string &why) {
            std::fprintf(stderr, "kform: %sline %ld: %s\n", where.c_str(), line_no, why.c_str());
            ++failures;
            out.marked(line, n);
        };
        while (!out.failed) {
            errno = 0;
            const ssize_t got = reader.next(in);
            if (got < 0) break;
            n = static_cast<size_t>(got);
            line = reader.buf;
            ++line_no;
            ++total_lines;
            if (progress && total_lines % 500000 == 0) {
                out.flush();
                std::fprintf(stderr, "\rkform: %ld lines", total_lines);
            }
            while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
            line[n] = '\0';  // getline's buffer always has room past the line
            if (std::memchr(line, '\0', n)) {
                reject("the line holds a zero byte");
                continue;
            }
            const char *end = line + n;
            const char *q = line;
            while (q < end && (*q == ' ' || *q == '\t')) ++q;
            if (q == end || *q == '#') {
                out.put(line, n);
                out.put('\n');
                continue;
            }
            fields.clear();
            while (q < end) {
                const char *s = q;
                while (q < end && !is_separator(*q)) ++q;
                fields.emplace_back(s, q);
                while (q < end && (*q == ' ' || *q == '\t')) ++q;
                if (q < end && *q == ',') {
                    ++q;
                    while (q < end && (*q == ' ' || *q == '\t')) ++q;
                }
            }
            double x = 0, y = 0, h = 0;
            bool have_h = false;
            size_t rest = 2;
            if (fields.size() < 2 || !parse_double(fields[0].first, fields[0].second, x) ||
                !parse_double(fields[1].first, fields[1].second, y)) {
                reject(std::string("cannot read two coordinates: ") + line);
                continue;
            }
            if (fields.size() > 2 && parse_double(fields[2].first, fields[2].second, h)) {
                have_h = true;
                rest = 3;
            }
            if (from.geocentric && !have_h) {  // Z is not optional
                reject(std::string("cannot read three coordinates X Y Z: ") + line);
                continue;
            }
            conv.to_library(from, x, y);
            double xo = 0, yo = 0, ho = 0;
            int16_t zone = 0;
            int32_t count = 0;
            bool via = false;
            int st = conv.convert(x, y, h, xo, yo, ho, zone, count, ids, via);
            const bool show_h = have_h || to.geocentric || from.geocentric;
            if ((st == 0 || st >= 200) &&
                !(std::isfinite(xo) && std::isfinite(yo) && (!show_h || std::isfinite(ho)))) {
                reject("the result is not a finite number");
                continue;
            }
            if (st != 0) {
                std::fprintf(stderr, "kform: %sline %ld: status %d: %s\n", where.c_str(), line_no,
                             st, status_message(st));
                ++failures;
                if (st < 200) {  // 2xx: converted, with geoid height 0
                    out.marked(line, n);
                    continue;
                }
                out.put("* ");
            }
            conv.from_library(to, xo, yo);
            out.number(xo, conv.prec_to);
            out.put(' ');
            out.number(yo, conv.prec_to);
            if (show_h) {
                out.put(' ');
                out.number(ho, to.geocentric ? conv.prec_to : (opt.precision >= 0 ? opt.precision : 4));
            }
            if (conv.show_zone) {
                out.put(" zone=");
                out.put(std::to_string(zone));
            }
            if (opt.points) {
                out.put(" points=");
                out.put(std::to_string(count));
                for (int i = 0; i < std::min<int32_t>(std::max<int32_t>(count, 0), 20); ++i) {
                    out.put(i == 0 ? ' ' : ',');
                    out.put(trim_text(ids + 8 * i, 8));
                }
            }
            if (via) {
                out.put(" via=");
                out.put(opt.fallback);
            }
            for (size_t i = rest; i < fields.size(); ++i) {
                out.put(' ');
                out.put(fields[i].first, static_cast<size_t>(fields[i].second - fields[i].first));
            }
            out.put('\n');
        }
        // getline ends with -1 both at the end and on an error (a directory
        // gives EISDIR): only the stream's error flag tells them apart.
        const int read_error = errno;
        if (!out.failed && std::ferror(in)) {
            std::fprintf(stderr, "kform: cannot read %s: %s\n",
                         is_stdin ? "standard input" : name.c_str(), std::strerror(read_error));
            ++unreadable;
        }
        if (!is_stdin) std::fclose(in);
        if (out.failed) break;
    }
    if (!out.flush()) {
        report_write_error(out.error);
        return 1;
    }
    if (progress && total_lines >= 500000) std::fprintf(stderr, "\rkform: %ld lines\n", total_lines);
    if (failures)
        std::fprintf(stderr, "kform: %ld of %ld lines could not be converted\n", failures,
                     total_lines);
    if (unreadable)
        std::fprintf(stderr, "kform: %ld of %zu files could not be read\n", unreadable,
                     files.size());
    return failures || unreadable ? 1 : 0;
}

// ---- the other commands ------------------------------------------------------

}  // namespace

int common_points(const Library &lib, std::vector<PointRow> *rows) {
    char tmpl[] = "/tmp/kform-points-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return -1;
    close(fd);
    int16_t len = static_cast<int16_t>(std::strlen(tmpl)), st = 0;
    lib.SkrivFellespkt(tmpl, &len, &st);
    int n = -1;
    if (st == 0) {
        std::ifstream f(tmpl);
        std::string l;
        n = 0;
        bool header = true;
        while (std::getline(f, l)) {
            if (header) {  // description line and column header come first
                if (l.find(",P,N,E") != std::string::npos) header = false;
                continue;
            }
            if (l.find_first_not_of(" \r") == std::string::npos) continue;
            PointRow row;
            std::string id = l.substr(0, std::min<size_t>(8, l.size()));
            row.id = trim_text(id.data(), id.size());
            std::istringstream rest(l.size() > 8 ? l.substr(8) : std::string());
            if (!(rest >> row.north >> row.east)) continue;
            ++n;
            if (rows) rows->push_back(row);
        }
    }
    std::remove(tmpl);
    return n;
}

namespace {

int run_info(const Library &lib, const Options &opt) {
    // A failed --geoid or --extra is reported, and the rest still shown.
    const bool configured = configure(lib, opt);
    char text[64];
    int16_t len = 0, major = 0, minor = 0, st = 0;
    lib.Infvnt(text, &len);
    lib.VRvnt(&major, &minor);
    std::printf("library:        %s\n", lib.path.c_str());
    std::printf(
        "municipal formula: %s (version %d.%d)\n",
        latin1_to_utf8(trim_text(text, static_cast<size_t>(std::clamp<int>(len, 0, 64)))).c_str(),
        major, minor);
    double lat[5], lon[5], zero = 0, l = 0;
    int32_t result = 0, count = 0;
    lib.finomr2(&zero, &l, &result, lat, lon, &count);
    std::printf("area polygon (NGO1948 degrees, Greenwich):\n");
    for (int i = 0; i < std::min(count, 5); ++i) std::printf("  %.4f %.4f\n", lat[i], lon[i]);
    int n = common_points(lib, nullptr);
    if (n >= 0)
        std::printf("common points:  %d\n", n);
    else
        std::printf("common points:  (not available)\n");
    char name[128];
    int16_t nlen = 0;
    lib.GetVref(name, &nlen, &st);
    std::printf("geoid model:    %s\n",
                trim_text(name, static_cast<size_t>(std::clamp<int>(nlen, 0, 128))).c_str());
    return configured ? 0 : 1;
}

void need(const std::vector<std::string> &args, size_t n, const char *usage) {
    if (args.size() != n) fail_usage(std::string("usage: kform ") + usage);
}

int run_inside(const Library &lib, const std::vector<std::string> &args) {
    need(args, 2, "inside LAT LON");
    double b = number_arg(args[0], "latitude") * kRadPerDeg;
    double l = number_arg(args[1], "longitude") * kRadPerDeg;
    int32_t r = 0;
    lib.finomr(&b, &l, &r);
    std::printf("%s\n", r > 0 ? "inside" : "outside");
    return r > 0 ? 0 : 1;
}

int run_geoid(const Library &lib, const Options &opt, const std::vector<std::string> &args) {
    need(args, 2, "geoid LAT LON");
    if (!configure(lib, opt)) return 1;
    double b = number_arg(args[0], "latitude") * kRadPerDeg;
    double l = number_arg(args[1], "longitude") * kRadPerDeg;
    double h = 0;
    int16_t st = 0;
    lib.gdec(&b, &l, &h, &st);
    if (st != 0) {
        std::fprintf(stderr, "kform: status %d: %s\n", st, status_message(st));
        return 1;
    }
    if (!std::isfinite(h)) {
        std::fprintf(stderr, "kform: the geoid height is not a finite number\n");
        return 1;
    }
    std::printf("%.4f\n", h);
    return 0;
}

int run_sheet(const Library &lib, const std::vector<std::string> &args) {
    need(args, 2, "sheet LAT LON");
    double b = number_arg(args[0], "latitude") * kRadPerDeg;
    double l = number_arg(args[1], "longitude") * kRadPerDeg;
    int16_t sheet = 0, quarter = 0, flag = 0;
    lib.K522(&b, &l, &sheet, &quarter, &flag);
    if (flag < 0) {
        std::printf("no sheet\n");
        return 1;
    }
    static const char *const kQuarter[] = {"", "I", "II", "III", "IV"};
    std::printf("%04d %s%s\n", sheet, quarter >= 1 && quarter <= 4 ? kQuarter[quarter] : "?",
                flag == 1 ? " (near a sheet edge)" : flag == 2 ? " (replacement sheet)" : "");
    return 0;
}

int run_scale(const Library &lib, const std::vector<std::string> &args) {
    need(args, 4, "scale DATUM ZONE LAT LON");
    double d = number_arg(args[0], "datum"), z = number_arg(args[1], "zone");
    if (d < 1 || d > 3 || d != std::floor(d)) fail_usage("DATUM is 1, 2 or 3");
    if (z < (d == 1 ? 1 : 31) || z > (d == 1 ? 8 : 36) || z != std::floor(z))
        fail_usage(d == 1 ? "ZONE is an NGO1948 axis 1-8" : "ZONE is a UTM zone 31-36");
    int16_t datum = static_cast<int16_t>(d), zone = static_cast<int16_t>(z);
    double b = number_arg(args[2], "latitude") * kRadPerDeg;
    double l = number_arg(args[3], "longitude") * kRadPerDeg;
    double conv = 0, scale = 0;
    lib.merskl(&datum, &b, &l, &zone, &conv, &scale);
    if (!std::isfinite(conv) || !std::isfinite(scale)) {
        std::fprintf(stderr, "kform: the convergence or scale is not a finite number there\n");
        return 1;
    }
    std::printf("convergence %.9f deg, scale %.3f ppm\n", conv / kRadPerDeg, scale);
    return 0;
}

int run_zone(const Library &lib, const std::vector<std::string> &args) {
    need(args, 1, "zone LON");
    double lon = number_arg(args[0], "longitude");
    double l = lon * kRadPerDeg;
    double from_axis3 = (lon - kOsloSeconds / 3600.0) * kRadPerDeg;
    int32_t zone = 0, axis = 0;
    lib.FinnSone(&l, &zone);
    lib.FinnAkse(&from_axis3, &axis);
    std::printf("UTM zone %d, NGO1948 axis %d\n", zone, axis);
    return 0;
}

int run_points(const Library &lib, const std::vector<std::string> &args) {
    need(args, 1, "points FILE");
    if (args[0].size() > 127) fail_usage("file name longer than 127 characters");
    int16_t len = static_cast<int16_t>(args[0].size()), st = 0;
    lib.SkrivFellespkt(args[0].c_str(), &len, &st);
    if (st != 0) {
        std::fprintf(stderr, "kform: %s: status %d: %s\n", args[0].c_str(), st, status_message(st));
        return 1;
    }
    return 0;
}

int run_systems() {
    std::printf("%-15s %-5s %s\n", "name", "SOSI", "system");
    for (const System &s : all_systems())
        std::printf("%-15s %-5s %s\n", s.name.c_str(), s.sosi ? std::to_string(s.sosi).c_str() : "-",
                    s.description.c_str());
    return 0;
}

// Parses the options and runs the command; returns the exit status.
int run_command(int argc, char **argv) {
    Options opt;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) fail_usage(std::string(name) + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--build") {
            opt.build = value("--build");
        } else if (a == "--fallback") {
            opt.fallback = value("--fallback");
        } else if (a == "--geoid") {
            opt.geoid = value("--geoid");
        } else if (a == "--extra") {
            opt.extra = value("--extra");
        } else if (a == "--extra-mode") {
            std::string m = value("--extra-mode");
            if (m == "add")
                opt.extra_mode = 1;
            else if (m == "only")
                opt.extra_mode = 2;
            else
                fail_usage("--extra-mode is add or only");
        } else if (a == "--seconds") {
            opt.seconds = true;
        } else if (a == "--greenwich") {
            opt.greenwich = true;
        } else if (a == "--points") {
            opt.points = true;
        } else if (a == "--precision") {
            long p = -1;
            if (!parse_int(value("--precision"), p) || p < 0 || p > 15)
                fail_usage("--precision is a whole number 0 to 15");
            opt.precision = static_cast<int>(p);
        } else if (a == "--zone") {
            // Which zones are valid depends on the target: convert checks.
            const std::string z = value("--zone");
            if (!parse_int(z, opt.zone) || opt.zone < -1 || opt.zone > 36)
                fail_usage("--zone is a whole number: an NGO1948 axis 1-8, a UTM zone 31-36, "
                           "a local system 1-2, or 0 (local also -1) to let the library choose");
            opt.zone_given = true;
        } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.') {
            fail_usage("unknown option " + a);
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "systems") return run_systems();

    Library lib;
    std::string error;
    if (!load_library(opt.build, argv[0], lib, error)) {
        std::fprintf(stderr, "kform: %s\n", error.c_str());
        return 2;
    }
    if (command == "convert") {
        Library fallback;
        if (!opt.fallback.empty() && !load_library(opt.fallback, argv[0], fallback, error)) {
            std::fprintf(stderr, "kform: --fallback: %s\n", error.c_str());
            return 2;
        }
        return run_convert(lib, opt.fallback.empty() ? nullptr : &fallback, opt, args);
    }
    if (!opt.fallback.empty()) fail_usage("--fallback applies to convert only");
    if (command == "info") return run_info(lib, opt);
    if (command == "inside") return run_inside(lib, args);
    if (command == "geoid") return run_geoid(lib, opt, args);
    if (command == "sheet") return run_sheet(lib, args);
    if (command == "scale") return run_scale(lib, args);
    if (command == "zone") return run_zone(lib, args);
    if (command == "points") return run_points(lib, args);
    if (command == "map") return run_map(lib, opt, args);
    fail_usage("unknown command '" + command + "'");
}

}  // namespace
}  // namespace kformcli

int main(int argc, char **argv) {
    const int rc = kformcli::run_command(argc, argv);
    // Output that could not be written is a failure whatever the command.
    if (!kformcli::stdout_written()) return rc != 0 ? rc : 1;
    return rc;
}
