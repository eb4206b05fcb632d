// kform.cpp - the kform command: converts positions between the Norwegian
// coordinate systems and answers questions about a build (area, geoid height,
// map sheet, scale, zone, common points). It is an ordinary host: it loads a
// build with dlopen and calls the library's exports. This file holds the
// usage text, reads the options and hands over to the command named.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "export_grid.h"

namespace kformcli {

namespace {

// The one text that run_help and known_options both read, so its layout matters: a command entry
// starts with exactly two blanks, its continuation lines with four or more, and a section heading
// such as "convert options:" starts in the first column. Changing that indentation changes what
// "kform help COMMAND" prints and which names an unknown option is compared with.
const char kUsage[] =
    "usage: kform [--build NAME|PATH] COMMAND [ARGS]\n"
    "       kform --version   the command's version and the build's\n"
    "\n"
    "Commands:\n"
    "  help [COMMAND]             this text, or what it says of one command\n"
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
    "                             TO+nn2000 or TO+nn1954 converts the heights too (..N\u00d8H,\n"
    "                             ..H\u00d8YDE) from the file's ...VERT-DATUM\n"
    "  map OUT.svg [FILE]         draw the area, the common points, their shifts and FILE's\n"
    "                             positions (EUREF89 geographic degrees, or --from SYSTEM)\n"
    "                             as an SVG picture with a legend\n"
    "  vector [FROM] TO IN OUT    convert a vector file (GeoPackage, Shapefile, GeoJSON, ...);\n"
    "                             FROM omitted or '-': each layer's own reference system;\n"
    "                             FROM+nn1954 TO+nn2000 (or compound EPSG codes) convert\n"
    "                             the Z of 3D geometries;\n"
    "                             --layer NAME, --format DRIVER (GDAL's), --keep-failed,\n"
    "                             --lco NAME=VALUE, --dsco NAME=VALUE (GDAL's layer and\n"
    "                             dataset creation options, as ogr2ogr takes them; text is\n"
    "                             written as UTF-8, a Shapefile with its .cpg, and a\n"
    "                             character the chosen encoding cannot hold is refused)\n"
    "  export-grid [--proj] OUT   the build's NGO1948 -> EUREF89 formula as a PROJ grid\n"
    "                             (GeoTIFF; the national build: its triangulation file);\n"
    "                             --proj prints the PROJ pipelines and CRS definitions\n"
    "                             that use OUT\n"
    "\n"
    "Builds: fjellstad (default), skjarholm_gml, skjarholm_ny (municipal data sets),\n"
    "norge (the national triangulation of mainland Norway), or a path to a library.\n"
    "\n"
    "convert options:\n"
    "  FROM, TO          a SOSI code (1-9, 21-26, 31-36, 50, 84, 53, 54), an EPSG code\n"
    "                    (EPSG:25832 or 25832) or a name from 'kform systems' (any letter\n"
    "                    case); euref89-xyz, ngo, ed50-utm, euref89-utm and local\n"
    "                    (the last four: zone chosen by the library) go through GeoTrans.\n"
    "                    A system named by an EPSG code means what EPSG defines, as in\n"
    "                    cs2cs: its axes in EPSG's order (UTM codes 258xx and 230xx\n"
    "                    easting first; 2739x northing first; 4258, 4273, 4817, 4230\n"
    "                    latitude first), EPSG:4273 NGO1948 with Greenwich longitudes,\n"
    "                    EPSG:4817 from the Oslo meridian, EPSG:4258 and 4937 with\n"
    "                    ellipsoidal heights. kform's own names are north first.\n"
    "                    NTM zones: euref89-ntm5 ... euref89-ntm30 (EPSG:5105-5130), or\n"
    "                    euref89-ntm (zone from the longitude). Compound codes name a\n"
    "                    height system too: 5942, 5945-5976, 6144, 6171-6176.\n"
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
    "  --geoid FILE      geoid model file for 'geoid' (otherwise the one vntfnor.ini\n"
    "                    names, or HREF2018B, the NN2000 model); conversions never use it\n"
    "  --extra FILE      extra common points; --extra-mode add (default) or only\n"
    "  -j N              convert on N threads (default: one per core); the output keeps\n"
    "                    the order of the input\n"
    "  --fallback NAME   a line the build leaves with status 19 or 90 (outside its area)\n"
    "                    is converted by build NAME (a path or name, e.g. norge, the\n"
    "                    national build) and marked via=NAME. EUREF89 -> NGO1948 or ED50\n"
    "                    takes the formula whose answer lands on its side of the area's\n"
    "                    edge; where both or neither do, the line is marked seam=METRES\n"
    "                    (the distance between the two answers). kform vector converts\n"
    "                    a feature's vertices outside the area so, kform sosi its\n"
    "                    positions (counted on standard error)\n"
    "  --quiet, -q       no progress on standard error (shown on a terminal for jobs\n"
    "                    that run more than a second: lines done, rate, share, time left)\n"
    "  --marks           delimited output gets the columns fold (and seam with\n"
    "                    --fallback); vector output the fields kform_fold, kform_stat\n"
    "                    and (with --fallback) kform_via, the build that converted the\n"
    "                    feature. Plain text\n"
    "                    always marks such lines: where the national triangulation\n"
    "                    folds, fold=METRES gives the spread of its candidate answers\n"
    "\n"
    "  --format F        csv, tsv, ssv (semicolons, decimal commas) or plain (blanks or\n"
    "                    commas); detected from the first record when not given\n"
    "  --delimiter C     the field delimiter (tab and space by name)\n"
    "  --header          the first record is a header (detected when it has no numbers\n"
    "                    where the coordinates should be)\n"
    "  --x C, --y C, --h C, --id C\n"
    "                    columns by number (from 1) or header name; x is the north\n"
    "                    component. --order en: the first two columns are east, north;\n"
    "                    --order ne: north, east (both override an EPSG code's order)\n"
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
    "the exit status is then 1, as it is for a FILE that cannot be read. With a height\n"
    "system (+nn2000, +nn1954) a position where a height model has no value fails\n"
    "too (status 71); a side without one, and euref89-xyz, has ellipsoidal heights.\n";

// The options the usage text names ("--precision", "-j", ...).
std::vector<std::string> known_options() {
    std::vector<std::string> out;
    const std::string u = kUsage;
    // A '-' counts only where a word starts: at the very beginning or after a blank, '[', '(' or
    // ','. So the dash in "[--build" counts, while the dashes inside "euref89-geo" or
    // "export-grid" fail this test and are skipped.
    for (size_t i = 0; i + 1 < u.size(); ++i) {
        if (u[i] != '-' || (i > 0 && u[i - 1] != ' ' && u[i - 1] != '[' && u[i - 1] != '(' &&
                            u[i - 1] != ','))
            continue;
        // One optional second dash is passed, then lowercase letters and dashes. So "--extra-mode"
        // is taken whole, "-j N" gives "-j", and "--x C" gives "--x", since a blank or capital
        // ends the name.
        size_t e = i + 1;
        if (e < u.size() && u[e] == '-') ++e;
        while (e < u.size() && (std::islower(static_cast<unsigned char>(u[e])) || u[e] == '-')) ++e;
        const std::string o = u.substr(i, e - i);
        // A bare "-" followed by a blank is too short, and "--" alone is refused. Options named
        // more than once in the text, such as "--fallback", are kept once, in order of first
        // appearance.
        if (o.size() > 1 && o != "--" && std::find(out.begin(), out.end(), o) == out.end())
            out.push_back(o);
        // Resumes at the character that ended the name; the loop's ++i then steps past it.
        i = e;
    }
    // Used only for the "did you mean" hint when an option is not recognised.
    return out;
}

// "kform help [COMMAND]": the usage, or what it says of one command (its
// line among the commands, and its options where it has a section).
int run_help(const std::vector<std::string> &args) {
    if (args.empty()) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::string &command = args[0];
    std::istringstream lines(kUsage);
    std::string line, text;
    bool in_command = false, in_section = false;
    std::vector<std::string> commands;
    while (std::getline(lines, line)) {
        // An entry is a two-blank line whose third character is neither a blank nor a dash, so
        // option lines ("  --zone N") and continuations (four blanks) are not entries. "  FROM,
        // TO" in the convert section also counts as one, but its capital letter keeps it out of
        // commands.
        const bool entry = line.size() > 3 && line.compare(0, 2, "  ") == 0 && line[2] != ' ' &&
                           line[2] != '-';
        if (entry && line.find("  ", 2) != std::string::npos) {
            // The name is the entry's first word: "  export-grid [--proj] OUT" gives
            // "export-grid". Only lowercase names are offered as suggestions below.
            const std::string name = line.substr(2, line.find(' ', 2) - 2);
            if (std::islower(static_cast<unsigned char>(name[0]))) commands.push_back(name);
            // A matching entry opens collection; its four-blank continuation lines keep it open.
            in_command = name == command;
        } else if (!line.empty() && line[0] != ' ') {
            in_command = false;
            in_section = line == command + " options:";
        } else if (line.compare(0, 4, "    ") != 0) {
            in_command = false;
        }
        if (in_command || in_section) text += line + "\n";
    }
    // Nothing collected means the word matched neither an entry nor a section heading. The
    // suggestion is drawn from the lowercase entry names gathered above.
    if (text.empty()) {
        const std::string near = kform::api::nearest_of(command, commands);
        fail_usage("unknown command '" + command + "'" +
                   (near.empty() ? "" : " (did you mean " + near + "?)"));
    }
    // Prints a one-line usage naming the command, then the collected text, and exits with status
    // 0.
    std::fputs(("usage: kform [OPTIONS] " + command + " ...\n" + text).c_str(), stdout);
    return 0;
}

// Parses the options and runs the command; returns the exit status.
int run_command(int argc, char **argv) {
    Options opt;
    std::vector<std::string> args;
    std::string vector_option;  // kform vector's own options stay in args
    bool version = false, names = false;
    // Options and positional words may be interleaved. Positional words keep their order in args,
    // and args[0] later becomes the command.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument and advances i, so the loop does not read the value again as
        // an option. A trailing option with no value goes to fail_usage.
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) fail_usage(std::string(name) + " needs a value");
            return argv[++i];
        };
        // Returns at once, before any argument after it is read or checked.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            // Only noted here, so that a --build given after --version is still read before
            // run_version uses it.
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
            // A value that is not a whole number, or lies outside 0..15, goes to fail_usage.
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
            // One value is read for the whole group, then handed to the right field. --order takes
            // the last branch: "en" or "ne" sets both order_en and order_given through the comma
            // operator; any other value goes to fail_usage.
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
            else if (v == "en" || v == "ne") opt.order_en = v == "en", opt.order_given = true;
            else fail_usage("--order is en (easting first) or ne (northing first)");
        } else if (a == "--marks") {
            opt.marks = true;
        } else if (a == "--quiet" || a == "-q") {
            opt.quiet = true;
        } else if (a == "--header" || a == "--dms" || a == "--allow-far" || a == "--south") {
            (a == "--header" ? opt.header : a == "--dms" ? opt.dms
                                          : a == "--south" ? opt.south : opt.allow_far) = true;
        } else if (a == "--zone") {
            // Which zones are valid depends on the target: convert checks.
            const std::string z = value("--zone");
            // Here only the widest range, -1..60, is accepted; zone_given records that the user
            // chose a zone.
            if (!parse_int(z, opt.zone) || opt.zone < -1 || opt.zone > 60)
                fail_usage("--zone is a whole number: an NGO1948 axis 1-8, a UTM zone 1-60, "
                           "a local system 1-2, or 0 (local also -1) to let the library choose");
            opt.zone_given = true;
        } else if (a == "--proj") {
            // Kept as a positional word, for export-grid to find among its own arguments.
            args.push_back(a);  // export-grid's own
        } else if (a == "--layer" || a == "--keep-failed" || a == "--lco" || a == "--dsco") {
            // kform vector's options travel in args with their values, in the order given;
            // --keep-failed has no value. vector_option keeps the last one seen, so another
            // command can refuse it after the command is known.
            vector_option = a;
            args.push_back(a);
            if (a != "--keep-failed") args.push_back(value(a.c_str()));
        } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.') {
        {
            // Only the part before '=' is compared, so "--precision=3" still suggests
            // "--precision". Words like "-5" or "-.5" do not reach here: the test above treats
            // them as positional negative numbers.
            const std::string near = kform::api::nearest_of(a.substr(0, a.find('=')), known_options());
            fail_usage("unknown option " + a + (near.empty() ? "" : " (did you mean " + near + "?)"));
        }
        } else {
            // Positional: the command, then its operands.
            args.push_back(a);
        }
    }
    // --version needs no command, and any command given is ignored.
    if (version) return run_version(opt);
    if (args.empty()) {
        // No command at all gets the full usage on standard error and status 2.
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = args[0];
    // From here args holds only the command's own operands.
    args.erase(args.begin());
    // help runs before any build is loaded, so it works even when no library can be found.
    if (command == "help") return run_help(args);
    if (names && command != "systems") fail_usage("--names applies to kform systems only");
    if (command == "systems" && names) return run_system_names();
    // systems runs without a library unless --geoid or --extra is given. In that case it waits
    // until configure below has loaded and checked them.
    if (command == "systems" && opt.geoid.empty() && opt.extra.empty()) return run_systems();
    // Checked only after the command is known, because --from may appear before or after it.
    if (!opt.from.empty() && command != "map") fail_usage("--from applies to kform map only");
    // --format names a text layout for convert and GDAL's driver for vector.
    if (command == "vector" && !opt.format.empty()) {
        // For vector, --format names a GDAL driver. It is moved into vector's own arguments and
        // cleared, so the text-layout handling never sees a driver name.
        args.push_back("--format");
        args.push_back(opt.format);
        opt.format.clear();
    }
    if (!vector_option.empty() && command != "vector")
        fail_usage(vector_option + " applies to kform vector only");

    Library lib;
    std::string error;
    // The build is loaded only for commands that need it. A load failure gives status 2, the same
    // as a usage error, with every tried path in the message.
    if (!kform::api::load_build(opt.build, kform::api::program_folder(),
                                lib, error)) {
        std::fprintf(stderr, "kform: %s\n", error.c_str());
        return 2;
    }
    if (command == "convert" || command == "vector" || command == "sosi") {
        // The fallback build lives in this scope. fb points to it only for the calls below, and
        // each of them returns before the scope ends.
        Library fallback;
        if (!opt.fallback.empty() &&
            !kform::api::load_build(opt.fallback, kform::api::program_folder(), fallback, error)) {
            std::fprintf(stderr, "kform: --fallback: %s\n", error.c_str());
            return 2;
        }
        const Library *fb = opt.fallback.empty() ? nullptr : &fallback;
        if (command == "sosi") return run_sosi(lib, fb, opt, args);
        return command == "convert" ? run_convert(lib, fb, opt, args)
                                    : run_vector(lib, fb, opt, args);
    }
    // Checked after those three commands have returned, so any command reaching this line was
    // given an option it cannot use.
    if (!opt.fallback.empty()) fail_usage("--fallback applies to convert, vector and sosi only");
    // The commands that do not need the geoid model or extra points still
    // apply them when given, so that a failing option fails the command.
    bool options_ok = true;
    // Applied only for the listed commands. info calls configure itself, while geoid and map
    // receive opt. A failure is kept, and the command still runs.
    if ((!opt.geoid.empty() || !opt.extra.empty()) &&
        (command == "inside" || command == "sheet" || command == "scale" || command == "zone" ||
         command == "points" || command == "systems"))
        options_ok = configure(lib, opt);
    // The command's own nonzero status wins; otherwise a failed --geoid or --extra turns 0 into 1.
    // Example: inside succeeds (0) but --extra could not be read, giving 1.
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
    if (command == "export-grid") {
        // The grid is the build's own formula, as its description says.
        if (!opt.geoid.empty() || !opt.extra.empty())
            fail_usage("--geoid and --extra do not apply to export-grid");
        // Only reached without --geoid or --extra, so the grid is the build's formula alone.
        return run_export_grid(lib, opt, args);
    }
    // Used only for the suggestion. A command added to the dispatch above also belongs here, or it
    // will never be suggested.
    std::vector<std::string> commands = {"convert", "systems", "info", "inside", "geoid", "sheet",
                                         "scale", "zone", "points", "sosi", "map", "vector", "help",
                                         "export-grid"};
    const std::string near = kform::api::nearest_of(command, commands);
    fail_usage("unknown command '" + command + "'" +
               (near.empty() ? "" : " (did you mean " + near + "?)"));
}

}  // namespace
}  // namespace kformcli

int main(int argc, char **argv) {
    int rc = 1;
    try {
        // Only std::bad_alloc is caught; any other exception leaves main uncaught.
        rc = kformcli::run_command(argc, argv);
    } catch (const std::bad_alloc &) {
        // Never taken for the end of the input: the run fails, and the
        // outputs it had begun were removed on the way out.
        std::fprintf(stderr, "kform: out of memory\n");
        return 1;
    }
    // Output that could not be written is a failure whatever the command.
    if (!kformcli::stdout_written()) return rc != 0 ? rc : 1;
    // Reached only when standard output was fully written; run_command's status is returned
    // unchanged.
    return rc;
}
