// map.cpp - "kform map": an SVG picture of a build's coverage. It draws the
// area polygon of the municipal formula, the common points and any extra
// points (--extra) with their local NGO1948 -> EUREF89 shift (the shift minus
// its linear trend, exaggerated so that the local signal shows), optional
// positions read from a file and a scale bar.
// A build that interpolates in triangles (the national build) reports the
// three vertices of the triangle it used; for such a build the map shows the
// triangles around the file's positions, with the shifts at their vertices,
// instead of the whole country.
// The picture uses a local equirectangular frame in NGO1948 degrees, which is
// true to scale well within a millimetre per metre over a municipality.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli.h"
#include "numbers.h"
#include "converter.h"

namespace kformcli {

namespace {

constexpr double kMetresPerDegree = 111320.0;
constexpr double kOsloDegrees = 38602.5 / 3600.0;
constexpr double kTextSize = 13, kTitleSize = 18;  // font sizes, pixels

// A width no sans-serif font exceeds for ordinary text: 0.65 of the font
// size per character (wide letters such as W and M are rare in these texts).
double text_width(size_t characters, double font_size) {
    return 0.65 * font_size * static_cast<double>(characters);
}

// Text broken at blanks into lines of at most `columns` characters (a longer
// word stands on a line of its own, broken where it must be).
std::vector<std::string> wrap_text(const std::string &text, size_t columns) {
    columns = std::max<size_t>(columns, 10);
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string word, line;
    while (in >> word) {
        while (word.size() > columns) {
            if (!line.empty()) lines.push_back(line), line.clear();
            lines.push_back(word.substr(0, columns));
            word.erase(0, columns);
        }
        if (!line.empty() && line.size() + 1 + word.size() > columns)
            lines.push_back(line), line.clear();
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

struct GeoPoint {
    double b, l;  // NGO1948 degrees, Greenwich
};

std::string xml_escape(const std::string &s) {
    std::string o;
    for (char c : s) {
        if (c == '<')
            o += "&lt;";
        else if (c == '>')
            o += "&gt;";
        else if (c == '&')
            o += "&amp;";
        else if (c == '"')
            o += "&quot;";
        else
            o += c;
    }
    return o;
}

// A plane v = c0 + c1 (b - b0) + c2 (l - l0) fitted by least squares.
struct Plane {
    double b0 = 0, l0 = 0, c[3] = {0, 0, 0};
    double at(double b, double l) const { return c[0] + c[1] * (b - b0) + c[2] * (l - l0); }
};

Plane fit_plane(const std::vector<double> &b, const std::vector<double> &l,
                const std::vector<double> &v) {
    Plane p;
    const size_t n = v.size();
    if (n == 0) return p;
    for (size_t i = 0; i < n; ++i) {
        p.b0 += b[i] / static_cast<double>(n);
        p.l0 += l[i] / static_cast<double>(n);
    }
    double a[3][4] = {};
    for (size_t i = 0; i < n; ++i) {
        const double row[3] = {1.0, b[i] - p.b0, l[i] - p.l0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) a[r][c] += row[r] * row[c];
            a[r][3] += row[r] * v[i];
        }
    }
    // Gaussian elimination; a degenerate layout keeps the mean alone.
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(a[k][k]) < 1e-18) {
            p.c[0] = a[0][3] / a[0][0];
            p.c[1] = p.c[2] = 0;
            return p;
        }
        for (int r = k + 1; r < 3; ++r) {
            const double f = a[r][k] / a[k][k];
            for (int c = k; c < 4; ++c) a[r][c] -= f * a[k][c];
        }
    }
    for (int k = 2; k >= 0; --k) {
        double s = a[k][3];
        for (int c = k + 1; c < 3; ++c) s -= a[k][c] * p.c[c];
        p.c[k] = s / a[k][k];
    }
    return p;
}

// One point of an extra-points file: EUREF89 UTM and NGO1948 axis coordinates.
struct FilePoint {
    std::string id;
    double n_utm, e_utm, x_ngo, y_ngo;
};

// Reads the points of an extra-points file the way the library does, so that
// the map can show them: the header names the UTM zone (tag "SO"/"so", zone
// five columns on), the NGO1948 axis (tag "AK"/"ak" after it, axis five
// columns on) and ends with the column order; data lines that start with a
// blank are skipped, a northing of 0 or a Ctrl-Z ends the data. The library
// has read the file already (--extra), so a line it would refuse is only
// skipped here. False with a message when the header cannot be used.
bool read_file_points(const std::string &path, int &zone, int &axis, std::vector<FilePoint> &pts) {
    std::ifstream f(path, std::ios::binary);
    std::string header;
    if (!f || !std::getline(f, header)) {
        std::fprintf(stderr, "kform: cannot read %s\n", path.c_str());
        return false;
    }
    while (!header.empty() && (header.back() == '\r' || header.back() == ' ' || header.back() == '\t'))
        header.pop_back();
    auto tag_at = [&](size_t from, char a, char b) -> size_t {
        for (size_t i = from; i < 70 && i + 1 < header.size(); ++i)
            if ((header[i] == a || header[i] == a + 32) && (header[i + 1] == b || header[i + 1] == b + 32))
                return i;
        return std::string::npos;
    };
    const size_t i = tag_at(0, 'S', 'O');
    const size_t j = i == std::string::npos ? i : tag_at(i + 1, 'A', 'K');
    auto ends_with = [&](const char *k) {
        const std::string key(k);
        return header.size() >= key.size() && header.compare(header.size() - key.size(), key.size(), key) == 0;
    };
    const int order = ends_with("P,N,E") ? 1 : ends_with("N,E,P") ? 2 : ends_with("N,E") ? 3 : 0;
    if (j == std::string::npos || j + 5 >= header.size() || i + 6 >= header.size() || order == 0) {
        std::fprintf(stderr, "kform: %s: the header names no zone, axis or column order\n", path.c_str());
        return false;
    }
    zone = (header[i + 5] - '0') * 10 + (header[i + 6] - '0');
    axis = header[j + 5] - '0';
    std::string line;
    while (pts.size() < 2500 && std::getline(f, line)) {
        if (!line.empty() && line[0] == 26) break;
        if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == '\r') continue;
        for (char &c : line)
            if (c == '\t' || c == '\r') c = ' ';
        std::istringstream in(line);
        std::vector<std::string> fields;
        std::string w;
        while (fields.size() < 5 && in >> w) fields.push_back(w);
        const size_t first = order == 1 ? 1 : 0, need = order == 3 ? 4 : 5;
        if (fields.size() < need) continue;
        double v[4];
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k) {
            char *end = nullptr;
            v[k] = std::strtod(fields[first + k].c_str(), &end);
            ok = end && *end == '\0' && std::isfinite(v[k]);
        }
        if (!ok) continue;
        if (v[0] == 0) break;
        const std::string id = order == 1 ? fields[0] : order == 2 ? fields[4] : "E" + std::to_string(pts.size() + 1);
        pts.push_back({id, v[0], v[1], v[2], v[3]});
    }
    return true;
}

// Lines of a text read or converted badly, by cause: one summary per cause
// with the count and the first few line numbers.
class Problems {
  public:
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

// Reads the positions of FILE: north and east component first on each line
// (blank- or comma-separated; a geocentric system needs X Y Z), further
// columns ignored, blank lines and # comments skipped. Without --from they are
// EUREF89 geographic degrees; with it they go through the shared converter to
// EUREF89 geographic degrees. Lines that cannot be read or converted are left
// out and reported (left_out); false when the file cannot be read.
bool read_positions(const Library &lib, const Options &opt, const std::string &path,
                    std::vector<GeoPoint> &out, bool &left_out) {
    using kform::api::Converter;
    std::unique_ptr<Converter> conv;
    if (!opt.from.empty()) {
        std::string name, error;
        kform::api::HeightSystem hs = kform::api::HeightSystem::none;
        if (!kform::api::split_height_system(opt.from, name, hs, error))
            fail_usage("--from: " + error);
        const System *from = kform::api::find_system(name);
        const System *geo = kform::api::find_system("euref89-geo");
        if (!from) fail_usage("--from: unknown coordinate system '" + opt.from + "'");
        if (kform::api::chooses_zone(*from) && from->zone == 0)
            fail_usage("--from: '" + from->name +
                       "' leaves its zone open; name the file's zone or axis (see kform systems)");
        conv = std::make_unique<Converter>(lib, *from, *geo,
                                           kform::api::Units{opt.seconds, opt.greenwich});
    }
    const bool xyz = conv && conv->from().geocentric;
    std::ifstream f(path);
    if (!f) {
        std::fprintf(stderr, "kform: cannot open %s\n", path.c_str());
        return false;
    }
    Problems problems;
    std::string line;
    long number = 0;
    while (std::getline(f, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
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
            conv->convert(v[0], v[1], v[2], o, xyz);
            if (!kform::api::converted(o.status)) {
                problems.add("status " + std::to_string(o.status) + ": " + status_message(o.status),
                             number);
                continue;
            }
            b = o.x;
            l = o.y;
        }
        if (!std::isfinite(b) || !std::isfinite(l) || std::fabs(b) > 90 || std::fabs(l) > 360) {
            problems.add("not a position in degrees", number);
            continue;
        }
        out.push_back({b, l});
    }
    problems.report(path);
    left_out = problems.any();
    return true;
}

}  // namespace

int run_map(const Library &lib, const Options &opt, const std::vector<std::string> &args) {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "kform: usage: kform map OUT.svg [FILE]\n");
        return 2;
    }
    if (!configure(lib, opt)) return 1;

    // Polygon of the area (NGO1948 degrees east of Greenwich).
    double plat[5], plon[5], zero = 0, l0 = 0;
    int32_t result = 0, count = 0;
    lib.finomr2(&zero, &l0, &result, plat, plon, &count);
    count = std::clamp(count, 0, 5);

    // Positions of the file: EUREF89 geographic degrees, or positions in the
    // system --from names, converted to EUREF89 geographic degrees first.
    std::vector<GeoPoint> file_positions;
    if (!opt.from.empty() && args.size() < 2) fail_usage("--from names the system of kform map's FILE");
    bool left_out = false;
    if (args.size() == 2 && !read_positions(lib, opt, args[1], file_positions, left_out)) return 1;

    // The triangles around the positions, by the vertices the library reports
    // for each position and for points on rings of 1, 2.5 and 5 km about it.
    std::set<std::array<std::string, 3>> triangles;
    {
        const size_t kMaxProbed = 2000;  // positions probed, at most
        const int16_t euref = 84, ngo = 9;
        for (size_t i = 0; i < std::min(file_positions.size(), kMaxProbed); ++i) {
            const GeoPoint &p = file_positions[i];
            const double cos_b = std::max(0.01, std::cos(p.b * kform::kPi / 180.0));
            for (double r : {0.0, 1000.0, 2500.0, 5000.0})
                for (int k = 0; k < (r == 0 ? 1 : 8); ++k) {
                    double x = (p.b + r * std::cos(k * kform::kPi / 4) / kMetresPerDegree) * 3600.0;
                    double y = (p.l + r * std::sin(k * kform::kPi / 4) / (kMetresPerDegree * cos_b)) * 3600.0;
                    double h = 0, xo = 0, yo = 0, ho = 0, r1 = 0, r2 = 0;
                    int16_t st = -1;
                    int32_t flag = -1, n = 0;
                    char r3[8], ids[160];
                    lib.SosiTrans2(&euref, &x, &y, &h, &ngo, &xo, &yo, &ho, &st, &flag, &r1, &r2,
                                   r3, &n, ids);
                    if (st != 0 || n != 3 || ids[0] != 'V') continue;
                    std::array<std::string, 3> t;
                    for (int j = 0; j < 3; ++j) t[j] = std::string(ids + 8 * j, 8);
                    std::sort(t.begin(), t.end());
                    triangles.insert(t);
                }
        }
    }
    const bool triangulation = !triangles.empty();

    // Common points: EUREF89 UTM 32 from the library, then back to EUREF89
    // and NGO1948 geographic to get the shift at each point. Of a
    // triangulation only the vertices of the triangles found.
    std::vector<PointRow> rows;
    common_points(lib, &rows);
    if (triangulation) {
        std::set<std::string> used;
        for (const auto &t : triangles) used.insert(t.begin(), t.end());
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&used](const PointRow &r) { return !used.count(r.id); }),
                   rows.end());
    }
    struct Shift {
        GeoPoint ngo;
        double db, dl;  // EUREF89 minus NGO1948, degrees
        std::string id;
    };
    // The shift EUREF89 minus NGO1948 at a point given in one system of each
    // datum (SOSI codes), through the library's own conversions; false when
    // either conversion fails.
    auto shift_at = [&lib](int16_t eu_code, double eu_x, double eu_y, int16_t ngo_code,
                           double ngo_x, double ngo_y, const std::string &id, Shift &s) {
        const int16_t ngo = 9, euref = 84;
        double h = 0, eb = 0, el = 0, nb = 0, nl = 0, ho = 0;
        int16_t st1 = -1, st2 = -1;
        lib.SosiTrans(&eu_code, &eu_x, &eu_y, &h, &euref, &eb, &el, &ho, &st1);
        lib.SosiTrans(&ngo_code, &ngo_x, &ngo_y, &h, &ngo, &nb, &nl, &ho, &st2);
        if (st1 != 0 || st2 != 0) return false;
        s.ngo = {nb / 3600.0, nl / 3600.0 + kOsloDegrees};
        s.db = (eb - nb) / 3600.0;
        s.dl = el / 3600.0 - s.ngo.l;
        s.id = id;
        return true;
    };
    std::vector<Shift> shifts;
    for (const PointRow &r : rows) {
        Shift s;
        if (shift_at(22, r.north, r.east, 22, r.north, r.east, r.id, s)) shifts.push_back(s);
    }
    // Extra common points given with --extra, through the library's own
    // conversions of their UTM and axis coordinates.
    std::vector<Shift> extra_shifts;
    if (!opt.extra.empty()) {
        int zone = 0, axis = 0;
        std::vector<FilePoint> pts;
        if (!read_file_points(opt.extra, zone, axis, pts)) return 1;
        const bool known = zone >= 31 && zone <= 36 && axis >= 1 && axis <= 8;
        for (const FilePoint &fp : pts) {
            Shift s;
            if (known && shift_at(static_cast<int16_t>(zone - 10), fp.n_utm, fp.e_utm,
                                  static_cast<int16_t>(axis), fp.x_ngo, fp.y_ngo, fp.id, s))
                extra_shifts.push_back(s);
        }
    }

    // The shift is mostly a linear trend over a municipality; fit it (a plane
    // in latitude and longitude for each component) and draw what is left,
    // the local signal the collocation interpolates.
    double mean_db = 0, mean_dl = 0;
    Plane trend_db, trend_dl;
    {
        std::vector<double> bs, ls, dbs, dls;
        for (const Shift &s : shifts) {
            bs.push_back(s.ngo.b);
            ls.push_back(s.ngo.l);
            dbs.push_back(s.db);
            dls.push_back(s.dl);
        }
        trend_db = fit_plane(bs, ls, dbs);
        trend_dl = fit_plane(bs, ls, dls);
        for (size_t i = 0; i < shifts.size(); ++i) {
            mean_db += dbs[i];
            mean_dl += dls[i];
        }
        if (!shifts.empty()) {
            mean_db /= static_cast<double>(shifts.size());
            mean_dl /= static_cast<double>(shifts.size());
        }
    }
    auto local_db = [&](const Shift &s) { return s.db - trend_db.at(s.ngo.b, s.ngo.l); };
    auto local_dl = [&](const Shift &s) { return s.dl - trend_dl.at(s.ngo.b, s.ngo.l); };

    // Positions of the file moved by the mean shift into the NGO1948 frame
    // of the picture.
    std::vector<GeoPoint> extra;
    for (const GeoPoint &p : file_positions) extra.push_back({p.b - mean_db, p.l - mean_dl});

    // Frame: extent of everything, in metres east and north.
    double bmin = 90, bmax = -90, lmin = 360, lmax = -360;
    auto grow = [&](double b, double l) {
        bmin = std::min(bmin, b);
        bmax = std::max(bmax, b);
        lmin = std::min(lmin, l);
        lmax = std::max(lmax, l);
    };
    // A triangulation's polygon is the box of the whole country: the
    // picture keeps to the triangles found.
    if (triangulation) count = 0;
    for (int i = 0; i < count; ++i) grow(plat[i], plon[i]);
    for (const Shift &s : shifts) grow(s.ngo.b, s.ngo.l);
    for (const Shift &s : extra_shifts) grow(s.ngo.b, s.ngo.l);
    for (const GeoPoint &p : extra) grow(p.b, p.l);
    if (bmin > bmax) {
        std::fprintf(stderr, "kform: nothing to draw\n");
        return 1;
    }
    const double cosb = std::cos((bmin + bmax) / 2 * kform::kPi / 180.0);
    const double width_m = std::max((lmax - lmin) * cosb * kMetresPerDegree, 100.0);
    const double height_m = std::max((bmax - bmin) * kMetresPerDegree, 100.0);
    const double pix = 900.0, margin = 60.0;
    const double scale = pix / std::max(width_m, height_m);  // pixels per metre
    char text[64];
    int16_t tlen = 0;
    lib.Infvnt(text, &tlen);
    const std::string title =
        latin1_to_utf8(trim_text(text, static_cast<size_t>(std::clamp<int>(tlen, 0, 64))));
    // The picture is at least as wide as the title and the legend need; the
    // map keeps its place at the top left.
    const double map_h = height_m * scale + 2 * margin;
    const double w = std::max(
        {width_m * scale + 2 * margin, 720.0, text_width(title.size(), kTitleSize) + 2 * margin});
    auto px = [&](double l) { return margin + (l - lmin) * cosb * kMetresPerDegree * scale; };
    auto py = [&](double b) { return margin + (bmax - b) * kMetresPerDegree * scale; };

    // Exaggeration: a typical (90th percentile) local shift drawn as 5 % of
    // the picture, rounded down to 1, 2 or 5 times a power of ten.
    std::vector<double> residuals;
    for (const Shift &s : shifts)
        residuals.push_back(
            std::hypot(local_db(s) * kMetresPerDegree, local_dl(s) * cosb * kMetresPerDegree));
    std::sort(residuals.begin(), residuals.end());
    const double typical = residuals.empty() ? 0.0 : residuals[residuals.size() * 9 / 10];
    double exaggeration = 1.0;
    if (typical > 0) {
        const double want = 0.05 * std::max(width_m, height_m) / typical;
        exaggeration = std::pow(10.0, std::floor(std::log10(want)));
        if (exaggeration * 5 <= want)
            exaggeration *= 5;
        else if (exaggeration * 2 <= want)
            exaggeration *= 2;
    }

    // The scale bar, the legend and the caption below the map; every text is
    // measured (a generous estimate of its width) and wrapped to stay inside.
    const double target = std::max(width_m, height_m) / 5;
    double bar = std::pow(10.0, std::floor(std::log10(target)));
    if (bar * 5 <= target)
        bar *= 5;
    else if (bar * 2 <= target)
        bar *= 2;
    const double by = map_h - 20;
    char number[64];
    std::snprintf(number, sizeof number, "%g", exaggeration);
    struct LegendItem {
        const char *kind;
        std::string label;
    };
    std::vector<LegendItem> legend;
    legend.push_back({"area", triangulation ? "triangles of the national build"
                                            : "area of the municipal formula"});
    legend.push_back({"common", std::to_string(shifts.size()) +
                                    (triangulation ? " triangle vertices" : " common points")});
    if (!opt.extra.empty() || !extra_shifts.empty())
        legend.push_back({"extra", std::to_string(extra_shifts.size()) + " extra points" +
                                       (opt.extra_mode == 2 ? " (used alone)" : " (added)")});
    if (args.size() == 2)
        legend.push_back({"position", std::to_string(extra.size()) + " positions of " +
                                          args[1].substr(args[1].find_last_of('/') + 1) +
                                          (opt.from.empty() ? "" : " (" + opt.from + ")")});
    legend.push_back({"arrow", std::string("local shift NGO1948 to EUREF89, x ") + number});
    // Items flow left to right, a new row where the next would not fit.
    struct Placed {
        double x, y;
    };
    std::vector<Placed> placed;
    const double row_h = 22, legend_top = map_h + 20;
    double lx = margin, ly = legend_top;
    // A label longer than a row is shortened (counted in bytes, so a UTF-8
    // name is cut no later than it must be, and at a character boundary).
    const size_t label_columns =
        static_cast<size_t>((w - 2 * margin - 54) / text_width(1, kTextSize));
    for (LegendItem &item : legend)
        if (item.label.size() > label_columns) {
            size_t cut = label_columns - 3;
            while (cut > 0 && (static_cast<unsigned char>(item.label[cut]) & 0xC0) == 0x80) --cut;
            item.label = item.label.substr(0, cut) + "...";
        }
    for (const LegendItem &item : legend) {
        const double item_w = 30 + text_width(item.label.size(), kTextSize) + 24;
        if (lx > margin && lx + item_w > w - margin) {
            lx = margin;
            ly += row_h;
        }
        placed.push_back({lx, ly});
        lx += item_w;
    }
    std::string caption =
        (triangulation ? std::to_string(triangles.size()) + " triangles, " : "") +
        std::to_string(shifts.size()) + (triangulation ? " vertices" : " common points") + ", " +
        std::to_string(extra_shifts.size()) + " extra points" +
        (opt.extra.empty() ? "" : (opt.extra_mode == 2 ? " (used alone)" : " (added)")) +
        "; arrows: local NGO1948 to EUREF89 shift without its linear trend, x " + number + "; " +
        std::to_string(extra.size()) + " positions";
    const std::vector<std::string> caption_lines =
        wrap_text(caption, static_cast<size_t>((w - 2 * margin) / text_width(1, kTextSize)));
    const double caption_top = ly + row_h + 12;
    const double hgt = caption_top + 18.0 * static_cast<double>(caption_lines.size()) + 12;

    // Written to a temporary name beside OUT and renamed when whole.
    const std::string tmp = args[0] + ".tmp" + std::to_string(::getpid());
    std::FILE *out = std::fopen(tmp.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "kform: cannot write %s: %s\n", args[0].c_str(), std::strerror(errno));
        return 1;
    }
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"%.0f\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
                 "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" "
                 "markerWidth=\"6\" markerHeight=\"6\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 "
                 "z\" fill=\"#c0392b\"/></marker></defs>\n"
                 "<text id=\"title\" x=\"%.0f\" y=\"30\" font-size=\"%.0f\">%s</text>\n",
                 w, hgt, w, hgt, kTextSize, margin, kTitleSize, xml_escape(title).c_str());
    // Area polygon.
    if (count > 0) {
        std::fprintf(out,
                     "<polygon id=\"area\" fill=\"#eaf2fb\" stroke=\"#2e86c1\" stroke-width=\"2\" "
                     "points=\"");
        for (int i = 0; i < count; ++i) std::fprintf(out, "%.1f,%.1f ", px(plon[i]), py(plat[i]));
        std::fprintf(out, "\"/>\n");
    }
    // Triangles, between the NGO1948 positions of their vertices.
    if (triangulation) {
        std::fprintf(
            out, "<g id=\"triangles\" fill=\"#eaf2fb\" stroke=\"#2e86c1\" stroke-width=\"1\">\n");
        for (const auto &t : triangles) {
            std::string pts;
            bool ok = true;
            for (const std::string &id : t) {
                auto it = std::find_if(shifts.begin(), shifts.end(),
                                       [&id](const Shift &s) { return s.id == id; });
                if (it == shifts.end()) {
                    ok = false;
                    break;
                }
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.1f,%.1f ", px(it->ngo.l), py(it->ngo.b));
                pts += buf;
            }
            if (ok) std::fprintf(out, "<polygon points=\"%s\"/>\n", pts.c_str());
        }
        std::fprintf(out, "</g>\n");
    }
    // Common points (dots) and extra points (diamonds) with their local shifts.
    auto draw_points = [&](const char *group, const std::vector<Shift> &points, bool diamond) {
        std::fprintf(out, "<g id=\"%s\">\n", group);
        for (const Shift &s : points) {
            const double x = px(s.ngo.l), y = py(s.ngo.b);
            const double dx = local_dl(s) * cosb * kMetresPerDegree * exaggeration * scale;
            const double dy = -local_db(s) * kMetresPerDegree * exaggeration * scale;
            if (diamond)
                std::fprintf(out, "<path d=\"M%.1f,%.1f l4,4 l-4,4 l-4,-4 z\" fill=\"#e67e22\">", x,
                             y - 4);
            else
                std::fprintf(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"#1b4f72\">", x,
                             y);
            std::fprintf(out,
                         "<title>%s</title></%s>\n"
                         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#c0392b\" "
                         "stroke-width=\"1.5\" marker-end=\"url(#arrow)\"/>\n",
                         xml_escape(s.id).c_str(), diamond ? "path" : "circle", x, y, x + dx,
                         y + dy);
        }
        std::fprintf(out, "</g>\n");
    };
    draw_points("common-points", shifts, false);
    draw_points("extra-points", extra_shifts, true);
    std::fprintf(out, "<g id=\"positions\">\n");
    for (const GeoPoint &p : extra)
        std::fprintf(out,
                     "<rect x=\"%.1f\" y=\"%.1f\" width=\"6\" height=\"6\" fill=\"#27ae60\"/>\n",
                     px(p.l) - 3, py(p.b) - 3);
    std::fprintf(out, "</g>\n");
    std::fprintf(out,
                 "<g id=\"scale-bar\"><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                 "stroke=\"black\" stroke-width=\"3\"/>\n"
                 "<text x=\"%.1f\" y=\"%.1f\">%g km</text></g>\n",
                 margin, by, margin + bar * scale, by, margin + bar * scale + 8, by + 5,
                 bar / 1000.0);
    std::fprintf(out, "<g id=\"legend\">\n");
    for (size_t i = 0; i < legend.size(); ++i) {
        const double x = placed[i].x, y = placed[i].y;  // y: the row's middle
        const std::string kind = legend[i].kind;
        if (kind == "area")
            std::fprintf(out,
                         "<rect x=\"%.1f\" y=\"%.1f\" width=\"20\" height=\"12\" fill=\"#eaf2fb\" "
                         "stroke=\"#2e86c1\" stroke-width=\"2\"/>\n",
                         x, y - 6);
        else if (kind == "common")
            std::fprintf(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"#1b4f72\"/>\n",
                         x + 10, y);
        else if (kind == "extra")
            std::fprintf(out, "<path d=\"M%.1f,%.1f l4,4 l-4,4 l-4,-4 z\" fill=\"#e67e22\"/>\n",
                         x + 10, y - 4);
        else if (kind == "position")
            std::fprintf(
                out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"6\" height=\"6\" fill=\"#27ae60\"/>\n",
                x + 7, y - 3);
        else
            std::fprintf(out,
                         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#c0392b\" "
                         "stroke-width=\"1.5\" marker-end=\"url(#arrow)\"/>\n",
                         x, y, x + 20, y);
        std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\">%s</text>\n", x + 30, y + 4.5,
                     xml_escape(legend[i].label).c_str());
    }
    std::fprintf(out, "</g>\n<g id=\"caption\">\n");
    for (size_t i = 0; i < caption_lines.size(); ++i)
        std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\">%s</text>\n", margin,
                     caption_top + 18.0 * static_cast<double>(i) + 4.5,
                     xml_escape(caption_lines[i]).c_str());
    std::fprintf(out, "</g>\n");
    std::fprintf(out, "</svg>\n");
    const bool written = !std::ferror(out);
    const int error = errno;
    if (std::fclose(out) != 0 || !written || std::rename(tmp.c_str(), args[0].c_str()) != 0) {
        std::fprintf(stderr, "kform: cannot write %s: %s\n", args[0].c_str(),
                     std::strerror(written ? errno : error));
        std::remove(tmp.c_str());
        return 1;
    }
    return left_out ? 1 : 0;
}

}  // namespace kformcli
