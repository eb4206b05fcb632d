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
#include "numbers.h"
#include "fixed.h"
#include "heights.h"

namespace kformcli {

namespace {

constexpr double kRadPerDeg = kform::kPi / 180.0;

const char kUsage[] =
    "usage: kform [--build NAME|PATH] COMMAND [ARGS]\n"
    "       kform --version   the command's version and the build's\n"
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
    "  zone LAT LON               UTM zone a conversion chooses at a EUREF89 position (the\n"
    "                             west-coast and Svalbard zones included), and the NGO1948\n"
    "                             axis of its longitude (degrees, Greenwich)\n"
    "  points FILE                write the build's common points (EUREF89 UTM 32) to FILE\n"
    "  sosi TO IN.sos OUT.sos     convert every coordinate of a SOSI file to TO (a system\n"
    "                             with a SOSI code); the source system is the file's own;\n"
    "                             TO+nn2000 or TO+nn1954 converts the heights too\n"
    "  map OUT.svg [FILE]         draw the area, the common points, their shifts and FILE's\n"
    "                             positions (EUREF89 geographic degrees, or --from SYSTEM)\n"
    "                             as an SVG picture with a legend\n"
    "  vector [FROM] TO IN OUT    convert a vector file (GeoPackage, Shapefile, GeoJSON, ...);\n"
    "                             FROM omitted or '-': each layer's own reference system;\n"
    "                             --layer NAME, --format DRIVER (GDAL's), --keep-failed\n"
    "\n"
    "Builds: fjellstad (default), skjarholm_gml, skjarholm_ny (municipal data sets),\n"
    "norge (the national triangulation of mainland Norway), or a path to a library.\n"
    "\n"
    "convert options:\n"
    "  FROM, TO          a SOSI code (1-9, 21-26, 31-36, 50, 84, 53, 54), an EPSG code\n"
    "                    (EPSG:25832 or 25832) or a name from 'kform systems' (any letter\n"
    "                    case); euref89-xyz, ngo, ed50-utm, euref89-utm and local\n"
    "                    (the last four: zone chosen by the library) go through GeoTrans.\n"
    "                    A height system may follow: +nn2000 or +nn1954 (or +5941, +5776:\n"
    "                    EPSG:25832+5941); where only one side names one, the other\n"
    "                    side has EUREF89 ellipsoidal heights. Heights convert through the\n"
    "                    national height models at the point's EUREF89 position.\n"
    "  --zone N          zone of a target that leaves it open: ngo axis 1-8, euref89-utm\n"
    "                    or ed50-utm zone 1-60, local 1-2; 0 (local also -1) lets the\n"
    "                    library choose (printed as zone=N)\n"
    "  --south           UTM northings read are southern (10000000 at the equator); southern\n"
    "                    northings are always written so\n"
    "  --seconds         geographic values in seconds of arc instead of decimal degrees\n"
    "  --greenwich       NGO1948 geographic longitudes count from Greenwich in input and\n"
    "                    output. Without it they count from the OSLO MERIDIAN (10 43' 22.5\"\n"
    "                    east of Greenwich), as the library has them.\n"
    "  --precision N     decimals of the output (default: 4 for metres, 9 for degrees,\n"
    "                    5 for seconds)\n"
    "  --points          add the common points the municipal formula used\n"
    "  --geoid FILE      geoid model file for euref89-xyz and 'geoid' (otherwise the one\n"
    "                    vntfnor.ini names, or HREF2018B, the NN2000 model)\n"
    "  --extra FILE      extra common points; --extra-mode add (default) or only\n"
    "  -j N              convert on N threads (default: one per core); the output keeps\n"
    "                    the order of the input\n"
    "  --fallback NAME   a line the build leaves with status 19 or 90 (outside its area)\n"
    "                    is converted by build NAME (a path or name, e.g. norge, the\n"
    "                    national build) and marked via=NAME\n"
    "\n"
    "  --format F        csv, tsv, ssv (semicolons, decimal commas) or plain (blanks or\n"
    "                    commas); detected from the first record when not given\n"
    "  --delimiter C     the field delimiter (tab and space by name)\n"
    "  --header          the first record is a header (detected when it has no numbers\n"
    "                    where the coordinates should be)\n"
    "  --x C, --y C, --h C, --id C\n"
    "                    columns by number (from 1) or header name; x is the north\n"
    "                    component. --order en: the first two columns are east, north\n"
    "  --rename N,E[,H]  new header names of the coordinate columns\n"
    "  --dms             write geographic results as 58\u00b015'30.50000\"N\n"
    "  --allow-far       convert positions more than 10 degrees from the zone's central\n"
    "                    meridian (a warning instead of an error)\n"
    "  -o FILE           write to FILE; --suffix S: one output per input file (pts.csv ->\n"
    "                    ptsS.csv). Files appear only when complete\n"
    "\n"
    "Input: x y [h] [more columns] in the layout of the file; every other column, the\n"
    "delimiter, quoting, decimal mark, header, byte-order mark and line ends are kept.\n"
    "Angles may be written 58\u00b015'30.5\"N, 58d15'30.5\", 58:15:30.5. Blank lines and\n"
    "lines starting with # are copied. A geocentric source (euref89-xyz) needs X Y Z.\n"
    "A line that cannot be converted (also: a decimal comma the layout does not allow,\n"
    "split degrees-minutes-seconds, a longitude far from the zone) is marked with '*'\n"
    "and the first few of each kind are explained on standard error, then summed up;\n"
    "the exit status is then 1, as it is for a FILE that cannot be read. Positions\n"
    "converted with geoid height 0 (status 27x) are summed up as warnings.\n";

}  // namespace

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

namespace {
// A failed write of standard output is reported once, where it is found.
bool write_error_reported = false;
}  // namespace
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
        lib.InitVntf(&st);  // vntfnor.ini names a model: status 0
        if (st != 0) kform::api::use_default_model(lib, kform::api::program_folder());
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

// ---- the other commands

namespace {

void print_height_systems() {
    std::printf("\nHeight systems, appended to a name as in euref89-geo+nn2000 (the other side\n"
                "then has EUREF89 ellipsoidal heights unless it names one too):\n"
                "+nn2000, +5941  NN2000 heights, through HREF2018B (EPSG:25832+5941)\n"
                "+nn1954, +5776  NN1954 heights, through href2008a (EPSG:4258+5776)\n"
                "\nUTM zones 1-60 other than 31-36 are taken by name (euref89-utm20,\n"
                "ed50-utm45) and, for 28-38, by EPSG code.\n");
}

// The geoid model in use (name as GetVref gives it), what it is and whether
// the file is there, and the two height models.
void print_model_info(const std::string &name) {
    using kform::api::HeightSystem;
    std::printf("geoid model:    %s\n", name.empty() ? "(none)" : name.c_str());
    if (!name.empty())
        std::printf("                %s (%s)\n", kform::api::describe_model(name),
                    kform::api::model_file_present(name) ? "file present" : "FILE MISSING");
    for (HeightSystem hs : {HeightSystem::nn2000, HeightSystem::nn1954}) {
        const bool first = hs == HeightSystem::nn2000;
        const std::string path = kform::api::model_path(hs, kform::api::program_folder());
        std::printf("%s %s %s (%s)\n", first ? "height models: " : "               ",
                    first ? "+nn2000" : "+nn1954", path.c_str(),
                    kform::api::model_file_present(path) ? "file present" : "FILE MISSING");
    }
}

}  // namespace ------------------------------------------------------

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
    print_model_info(trim_text(name, static_cast<size_t>(std::clamp<int>(nlen, 0, 128))));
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
    if (z < 1 || z > (d == 1 ? 8 : 60) || z != std::floor(z))
        fail_usage(d == 1 ? "ZONE is an NGO1948 axis 1-8" : "ZONE is a UTM zone 1-60");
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
    need(args, 2, "zone LAT LON");
    const double lat = number_arg(args[0], "latitude"), lon = number_arg(args[1], "longitude");
    if (std::fabs(lat) > 90 || std::fabs(lon) > 180)
        fail_usage("no such position: latitude " + args[0] + ", longitude " + args[1] +
                   " (latitude -90 to 90, longitude -180 to 180 degrees)");
    // The zone a conversion chooses: EUREF89 geographic to UTM with zone 0,
    // so that the library's own rules (west coast, Svalbard) decide.
    int16_t kind_from = 6, zone_from = 0, kind_to = 7, zone = 0, st = 0;
    double b = lat * 3600.0, l = lon * 3600.0, h = 0, x = 0, y = 0, z = 0;
    lib.GeoTrans(&kind_from, &zone_from, &b, &l, &h, &kind_to, &zone, &x, &y, &z, &st);
    if (!kform::api::converted(st)) {
        std::fprintf(stderr, "kform: no UTM zone at %s %s: status %d: %s\n", args[0].c_str(),
                     args[1].c_str(), st, status_message(st));
        return 1;
    }
    double from_axis3 = (lon - kform::api::kOsloSeconds / 3600.0) * kRadPerDeg;
    int32_t axis = 0;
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
    std::printf("%-15s %-5s %-10s %s\n", "name", "SOSI", "EPSG", "system");
    for (const System &s : kform::api::systems())
        std::printf("%-15s %-5s %-10s %s\n", s.name.c_str(),
                    s.sosi ? std::to_string(s.sosi).c_str() : "-",
                    s.epsg ? ("EPSG:" + std::to_string(s.epsg)).c_str() : "-", s.description.c_str());
    print_height_systems();
    return 0;
}

// Parses the options and runs the command; returns the exit status.
int run_command(int argc, char **argv) {
    Options opt;
    std::vector<std::string> args;
    std::string vector_option;  // kform vector's own options stay in args
    bool version = false, names = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) fail_usage(std::string(name) + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--names") {
            names = true;
        } else if (a == "--from") {
            opt.from = value("--from");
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
        } else if (a == "-j" || a == "--jobs" || (a.size() > 2 && a.compare(0, 2, "-j") == 0)) {
            const std::string n = a.size() > 2 && a[1] == 'j' ? a.substr(2) : value("-j");
            long jobs = 0;
            if (!parse_int(n, jobs) || jobs < 1 || jobs > 1024)
                fail_usage("-j is a number of threads, 1 to 1024");
            opt.jobs = static_cast<int>(jobs);
        } else if (a == "--format" || a == "--delimiter" || a == "--x" || a == "--y" ||
                   a == "--h" || a == "--id" || a == "--rename" || a == "-o" ||
                   a == "--suffix" || a == "--order") {
            const std::string v = value(a.c_str());
            if (a == "--format") opt.format = v;
            else if (a == "--delimiter") opt.delimiter = v;
            else if (a == "--x") opt.x = v;
            else if (a == "--y") opt.y = v;
            else if (a == "--h") opt.h = v;
            else if (a == "--id") opt.id = v;
            else if (a == "--rename") opt.rename = v;
            else if (a == "-o") opt.output = v;
            else if (a == "--suffix") opt.suffix = v;
            else if (v == "en" || v == "ne") opt.order_en = v == "en";
            else fail_usage("--order is en (easting first) or ne (northing first)");
        } else if (a == "--header" || a == "--dms" || a == "--allow-far" || a == "--south") {
            (a == "--header" ? opt.header : a == "--dms" ? opt.dms
                                          : a == "--south" ? opt.south : opt.allow_far) = true;
        } else if (a == "--zone") {
            // Which zones are valid depends on the target: convert checks.
            const std::string z = value("--zone");
            if (!parse_int(z, opt.zone) || opt.zone < -1 || opt.zone > 60)
                fail_usage("--zone is a whole number: an NGO1948 axis 1-8, a UTM zone 1-60, "
                           "a local system 1-2, or 0 (local also -1) to let the library choose");
            opt.zone_given = true;
        } else if (a == "--layer" || a == "--keep-failed") {
            vector_option = a;
            args.push_back(a);
            if (a != "--keep-failed") args.push_back(value(a.c_str()));
        } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.') {
            fail_usage("unknown option " + a);
        } else {
            args.push_back(a);
        }
    }
    if (version) return run_version(opt);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (names && command != "systems") fail_usage("--names applies to kform systems only");
    if (command == "systems" && names) return run_system_names();
    if (command == "systems" && opt.geoid.empty() && opt.extra.empty()) return run_systems();
    if (!opt.from.empty() && command != "map") fail_usage("--from applies to kform map only");
    // --format names a text layout for convert and GDAL's driver for vector.
    if (command == "vector" && !opt.format.empty()) {
        args.push_back("--format");
        args.push_back(opt.format);
        opt.format.clear();
    }
    if (!vector_option.empty() && command != "vector")
        fail_usage(vector_option + " applies to kform vector only");

    Library lib;
    std::string error;
    if (!kform::api::load_build(opt.build, kform::api::program_folder(),
                                lib, error)) {
        std::fprintf(stderr, "kform: %s\n", error.c_str());
        return 2;
    }
    if (command == "convert") {
        Library fallback;
        if (!opt.fallback.empty() &&
            !kform::api::load_build(opt.fallback, kform::api::program_folder(), fallback, error)) {
            std::fprintf(stderr, "kform: --fallback: %s\n", error.c_str());
            return 2;
        }
        return run_convert(lib, opt.fallback.empty() ? nullptr : &fallback, opt, args);
    }
    if (!opt.fallback.empty()) fail_usage("--fallback applies to convert only");
    // The commands that do not need the geoid model or extra points still
    // apply them when given, so that a failing option fails the command.
    bool options_ok = true;
    if ((!opt.geoid.empty() || !opt.extra.empty()) &&
        (command == "inside" || command == "sheet" || command == "scale" || command == "zone" ||
         command == "points" || command == "systems"))
        options_ok = configure(lib, opt);
    const auto with_options = [&](int rc) { return rc != 0 ? rc : options_ok ? 0 : 1; };
    if (command == "info") return run_info(lib, opt);
    if (command == "systems") return with_options(run_systems());
    if (command == "inside") return with_options(run_inside(lib, args));
    if (command == "geoid") return run_geoid(lib, opt, args);
    if (command == "sheet") return with_options(run_sheet(lib, args));
    if (command == "scale") return with_options(run_scale(lib, args));
    if (command == "zone") return with_options(run_zone(lib, args));
    if (command == "points") return with_options(run_points(lib, args));
    if (command == "map") return run_map(lib, opt, args);
    if (command == "vector") return run_vector(lib, opt, args);
    if (command == "sosi") return run_sosi(lib, opt, args);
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
