// queries.cpp - the commands that answer one question about a position or
// the build: inside, geoid, sheet, scale, zone, and points (the build writes
// its common points to the user's file).
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "numbers.h"
#include "output_file.h"
#include "units.h"

namespace kformcli {

namespace {

constexpr double kRadPerDeg = kform::kPi / 180.0;

void need(const std::vector<std::string> &args, size_t n, const char *usage) {
    if (args.size() != n) fail_usage(std::string("usage: kform ") + usage);
}

}  // namespace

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
    // A value that is not a whole number within 16 bits counts as -1, which
    // no datum and no zone is.
    auto whole = [](double v) { return v == std::floor(v) && std::fabs(v) < 32768 ? long(v) : -1L; };
    const long d = whole(number_arg(args[0], "datum")), z = whole(number_arg(args[1], "zone"));
    std::string allowed;
    if (!kform::api::scale_zone_allowed(d, z, &allowed)) fail_usage(allowed);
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
    double from_axis3 = kform::api::radians_from_oslo(lon);
    int32_t axis = 0;
    lib.FinnAkse(&from_axis3, &axis);
    std::printf("UTM zone %d, NGO1948 axis %d\n", zone, axis);
    return 0;
}

int run_points(const Library &lib, const std::vector<std::string> &args) {
    need(args, 1, "points FILE");
    // The build writes its points into a file of our own in memory, from
    // where they go to FILE like every output of the command: a regular file
    // whole or not at all, a device or a pipe in place, every write checked.
    const int mem = ::memfd_create("kform-points", MFD_CLOEXEC);
    if (mem < 0) {
        std::fprintf(stderr, "kform: cannot write %s: %s\n", args[0].c_str(), std::strerror(errno));
        return 1;
    }
    const std::string via = "/proc/self/fd/" + std::to_string(mem);
    int16_t len = static_cast<int16_t>(via.size()), st = 0;
    lib.SkrivFellespkt(via.c_str(), &len, &st);
    if (st != 0) {
        ::close(mem);
        std::fprintf(stderr, "kform: %s: status %d: %s\n", args[0].c_str(), st, status_message(st));
        return 1;
    }
    OutputFile file;
    bool ok = file.open(args[0]) && ::lseek(mem, 0, SEEK_SET) == 0;
    char buf[1 << 16];
    while (ok) {
        const ssize_t got = ::read(mem, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0 && file.commit();
            break;
        }
        ok = file.write(buf, static_cast<size_t>(got));
    }
    const std::string error = file.error().empty() ? std::strerror(errno) : file.error();
    ::close(mem);
    if (!ok) {
        std::fprintf(stderr, "kform: cannot write %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace kformcli
