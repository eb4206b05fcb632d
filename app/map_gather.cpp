// map_gather.cpp - what "kform map" shows, gathered from the build and the
// files: the area polygon, the positions of FILE, the triangles of the
// national build around them, the build's common points with their shifts
// (from its data set) and the extra points the build has read (by the
// library's own reader of such files, converted through the build).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <sys/stat.h>

#include "converter.h"
#include "datasets.h"
#include "map.h"
#include "numbers.h"
#include "progress.h"

namespace kformcli {

namespace {

// Lines of a text read or converted badly, by cause: one summary per cause
// with the count and the first few line numbers.
class Problems {
  public:
    // Every bad line raises its cause's count, but only the first five line numbers per cause are
    // kept, so memory stays small for a file with many bad lines.
    void add(const std::string &cause, long line) {
        auto &e = causes_[cause];
        if (e.size() < 5) e.push_back(line);
        ++counts_[cause];
    }
    bool any() const { return !counts_.empty(); }
    void report(const std::string &file) const {
        for (const auto &c : counts_) {
            std::string lines;
            for (long l : causes_.at(c.first))
                lines += (lines.empty() ? "" : ", ") + std::to_string(l);
            std::fprintf(stderr, "kform: %s: %s: %zu line%s left out (line%s %s%s)\n", file.c_str(),
                         c.first.c_str(), c.second, c.second == 1 ? "" : "s",
                         c.second == 1 ? "" : "s", lines.c_str(),
                         c.second > causes_.at(c.first).size() ? ", ..." : "");
        }
    }

  private:
    std::map<std::string, std::vector<long>> causes_;
    std::map<std::string, size_t> counts_;
};

// The converter of --from to EUREF89 geographic degrees; null without --from.
std::unique_ptr<kform::api::Converter> positions_converter(const Library &lib, const Options &opt) {
    // Without --from, read_positions takes the first two numbers of a line as EUREF89 latitude and
    // longitude directly.
    if (opt.from.empty()) return nullptr;
    std::string name, error;
    kform::api::HeightSystem hs = kform::api::HeightSystem::none;
    // A height system attached to the name is split off here; a malformed name ends the program
    // with a usage message.
    if (!kform::api::split_height_system(opt.from, name, hs, error)) fail_usage("--from: " + error);
    const System *from = kform::api::find_system(name);
    const System *geo = kform::api::find_system("euref89-geo");
    if (!from) fail_usage("--from: unknown coordinate system '" + opt.from + "'");
    // A system that chooses its zone must have one named, since every line of the file is
    // converted with this one converter.
    if (kform::api::chooses_zone(*from) && from->zone == 0)
        fail_usage("--from: '" + from->name +
                   "' leaves its zone open; name the file's zone or axis (see kform systems)");
    // Degrees or seconds and the Greenwich reference follow the --seconds and --greenwich options.
    return std::make_unique<kform::api::Converter>(lib, *from, *geo,
                                                   kform::api::Units{opt.seconds, opt.greenwich});
}

}  // namespace

// The lat and lon buffers hold five points, so the reported count is clamped to 0..5 before
// reading them; a negative count gives an empty polygon.
std::vector<GeoPoint> area_polygon(const Library &lib) {
    double lat[5], lon[5], zero = 0, l0 = 0;
    int32_t result = 0, count = 0;
    lib.finomr2(&zero, &l0, &result, lat, lon, &count);
    std::vector<GeoPoint> area;
    for (int i = 0; i < std::clamp(count, 0, 5); ++i) area.push_back({lat[i], lon[i]});
    return area;
}

bool read_positions(const Library &lib, const Options &opt, const std::string &path,
                    std::vector<GeoPoint> &out, bool &left_out) {
    const std::unique_ptr<kform::api::Converter> conv = positions_converter(lib, opt);
    // A geocentric source needs X Y Z on each line instead of two numbers.
    const bool xyz = conv && conv->from().geocentric;
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f) {
        std::fprintf(stderr, "kform: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    // Lines end with LF, CRLF or a lone CR; a line longer than kMaxLine is
    // skipped (memory stays bounded whatever the file).
    constexpr size_t kMaxLine = 1 << 20;
    bool too_long = false;
    // Lines read and, for a regular file, the share of its bytes.
    Progress progress("lines", Progress::wanted(opt.quiet));
    struct stat st;
    // Only a regular file has a size to show progress against; a pipe just counts lines.
    if (::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode))
        progress.set_total(static_cast<double>(st.st_size));
    double bytes = 0;
    // Returns false only when EOF comes before any character of a line. bytes counts every byte
    // taken, line ends included, so it tracks the file size: "1 2\r\n" adds 5.
    const auto next_line = [&](std::string &line) {
        line.clear();
        too_long = false;
        int c = std::getc(f);
        if (c == EOF) return false;
        for (; c != EOF && c != '\n'; c = std::getc(f)) {
            ++bytes;
            if (c == '\r') {
                const int d = std::getc(f);
                // A lone CR ends the line too; the character after it is pushed back to start the
                // next line.
                if (d != '\n' && d != EOF) std::ungetc(d, f);
                else ++bytes;
                break;
            }
            // Past kMaxLine the characters are dropped but still read, so the next line starts at
            // its true beginning.
            if (line.size() < kMaxLine)
                line += static_cast<char>(c);
            else
                too_long = true;
        }
        if (c == '\n') ++bytes;
        return true;
    };
    Problems problems;
    std::string line;
    long number = 0;
    while (next_line(line)) {
        // Blank and comment lines are counted too, so reported numbers match the file's line
        // numbers.
        ++number;
        progress.update(number, bytes);
        if (too_long) {
            problems.add("a line longer than 1 MiB", number);
            continue;
        }
        const size_t first = line.find_first_not_of(" \t");
        // Blank lines and lines starting with # are skipped without being reported.
        if (first == std::string::npos || line[first] == '#') continue;
        // Commas and tabs become blanks, so "60.1,10.7" reads as two words; words after the needed
        // ones are ignored.
        for (char &c : line)
            if (c == ',' || c == '\t') c = ' ';
        std::istringstream in(line);
        std::string words[3];
        double v[3] = {0, 0, 0};
        const int need = xyz ? 3 : 2;
        bool ok = true;
        for (int k = 0; k < need && ok; ++k)
            ok = (in >> words[k]) &&
                 parse_double(words[k].data(), words[k].data() + words[k].size(), v[k]);
        if (!ok) {
            problems.add(xyz ? "no X Y Z numbers" : "no two numbers to read as a position", number);
            continue;
        }
        double b = v[0], l = v[1];
        if (conv) {
            kform::api::Outcome o;
            // The third value is zero unless the source is geocentric.
            conv->convert(v[0], v[1], v[2], o, xyz);
            if (!kform::api::converted(o.status)) {
                problems.add("status " + std::to_string(o.status) + ": " + status_message(o.status),
                             number);
                continue;
            }
            b = o.x;
            l = o.y;
        }
        // The range check applies to converted and unconverted positions alike.
        if (!std::isfinite(b) || !std::isfinite(l) || std::fabs(b) > 90 || std::fabs(l) > 360) {
            problems.add("not a position in degrees", number);
            continue;
        }
        out.push_back({b, l});
    }
    const bool read_error = std::ferror(f);
    // errno is saved before fclose can change it.
    const int error = errno;
    std::fclose(f);
    progress.finish();
    if (read_error) {
        std::fprintf(stderr, "kform: cannot read %s: %s\n", path.c_str(), std::strerror(error));
        return false;
    }
    problems.report(path);
    // Bad lines do not fail the read, but left_out makes run_map exit with 1 after drawing.
    left_out = problems.any();
    return true;
}

// Each position and points on rings of 1, 2.5 and 5 km about it are
// converted; the build names the three vertices of the triangle it used.
std::set<Triangle> triangles_around(const Library &lib, const std::vector<GeoPoint> &positions) {
    std::set<Triangle> triangles;
    const size_t kMaxProbed = 2000;  // positions probed, at most
    const int16_t euref = 84, ngo = 9;
    // Each position costs 25 probes (the position and three rings of eight), so at most 50000
    // library calls.
    for (size_t i = 0; i < std::min(positions.size(), kMaxProbed); ++i) {
        const GeoPoint &p = positions[i];
        // cos_b is kept at least 0.01 so the east offset stays finite near a pole.
        const double cos_b = std::max(0.01, std::cos(p.b * kform::kPi / 180.0));
        for (double r : {0.0, 1000.0, 2500.0, 5000.0})
            for (int k = 0; k < (r == 0 ? 1 : 8); ++k) {
                // Probes are given in arc seconds; for r = 1000 and k = 0 the latitude grows by
                // 1000 / 111320, about 0.009 degrees.
                double x = (p.b + r * std::cos(k * kform::kPi / 4) / kMetresPerDegree) * 3600.0;
                double y =
                    (p.l + r * std::sin(k * kform::kPi / 4) / (kMetresPerDegree * cos_b)) * 3600.0;
                double h = 0, xo = 0, yo = 0, ho = 0, r1 = 0, r2 = 0;
                int16_t st = -1;
                int32_t flag = -1, n = 0;
                char r3[8], ids[160];
                lib.SosiTrans2(&euref, &x, &y, &h, &ngo, &xo, &yo, &ho, &st, &flag, &r1, &r2, r3,
                               &n, ids);
                // Only a successful conversion that names three vertices, with ids starting with
                // 'V', counts; for any other build no probe qualifies and the set stays empty.
                if (st != 0 || n != 3 || ids[0] != 'V') continue;
                Triangle t;
                // The ids buffer holds the three identifiers as fixed fields of eight characters.
                for (int j = 0; j < 3; ++j) t[j] = std::string(ids + 8 * j, 8);
                // Sorting makes the same triangle found from different probes a single set entry.
                std::sort(t.begin(), t.end());
                triangles.insert(t);
            }
    }
    return triangles;
}

bool common_shifts(const Library &lib, std::vector<Shift> &out) {
    std::string error;
    const std::vector<kform::api::DataPoint> *points = kform::api::build_points(lib, error);
    if (!points) {
        std::fprintf(stderr, "kform: %s\n", error.c_str());
        return false;
    }
    // Points are appended; out is not cleared first.
    for (const kform::api::DataPoint &p : *points) out.push_back({{p.b, p.l}, p.db, p.dl, p.id});
    return true;
}

std::vector<Shift> triangle_vertices(const std::vector<Shift> &points,
                                     const std::set<Triangle> &triangles) {
    std::set<std::string> used;
    for (const Triangle &t : triangles) used.insert(t.begin(), t.end());
    std::vector<Shift> out;
    // The order of points is kept; a vertex id with no matching point is simply absent, and
    // write_triangles then skips that triangle.
    for (const Shift &s : points)
        if (used.count(s.id)) out.push_back(s);
    return out;
}

bool extra_shifts(const Library &lib, const std::string &path, std::vector<Shift> &out) {
    kform::ExtraPointText text;
    if (!read_extra_file(path, text)) {
        std::fprintf(stderr, "kform: cannot read %s\n", path.c_str());
        return false;
    }
    // A nonzero status is the reader's complaint about the line it names; nothing is drawn from
    // such a file.
    if (text.status != 0) {
        std::fprintf(stderr, "kform: %s: line %ld: status %d: %s\n", path.c_str(), text.line,
                     text.status, status_message(text.status));
        return false;
    }
    // Both positions to geographic degrees (NGO1948 from Greenwich) through
    // the build, as the library turns them into the point's shift.
    const System *eu = kform::api::find_system("euref89-utm" + std::to_string(text.zone));
    const System *ngo = kform::api::find_system("ngo" + std::to_string(text.axis));
    if (!eu || !ngo) {
        std::fprintf(stderr, "kform: %s: no system for zone %d and axis %d\n", path.c_str(),
                     text.zone, text.axis);
        return false;
    }
    // Degrees rather than seconds, with NGO1948 longitudes from Greenwich, so both sides share one
    // frame.
    const kform::api::Units degrees{false, true};
    const kform::api::Converter eu_geo(lib, *eu, *kform::api::find_system("euref89-geo"), degrees);
    const kform::api::Converter ngo_geo(lib, *ngo, *kform::api::find_system("ngo-geo"), degrees);
    for (const kform::ExtraPointRow &row : text.rows) {
        kform::api::Outcome e, n;
        eu_geo.convert(row.north, row.east, 0, e, false);
        ngo_geo.convert(row.x, row.y, 0, n, false);
        // A point is dropped if either of its two positions fails to convert.
        if (e.status != 0 || n.status != 0) {
            std::fprintf(stderr, "kform: %s: line %ld: left out: the build does not convert the "
                         "point\n", path.c_str(), row.line);
            continue;
        }
        Shift s;
        s.ngo = {n.x, n.y};
        // The shift is EUREF89 minus NGO1948 in degrees, as Shift expects.
        s.db = e.x - n.x;
        s.dl = e.y - n.y;
        s.id = trim_text(row.nr, sizeof row.nr);
        out.push_back(s);
    }
    return true;
}

}  // namespace kformcli
