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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace kformcli {

namespace {

constexpr double kMetresPerDegree = 111320.0;
constexpr double kOsloDegrees = 38602.5 / 3600.0;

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
        else if (static_cast<unsigned char>(c) >= 0x80)
            o += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";  // ISO 8859-1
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

    // Positions of the file, EUREF89 geographic degrees.
    std::vector<GeoPoint> file_positions;
    if (args.size() == 2) {
        std::ifstream f(args[1]);
        if (!f) {
            std::fprintf(stderr, "kform: cannot open %s\n", args[1].c_str());
            return 1;
        }
        std::string line;
        while (std::getline(f, line)) {
            for (char &c : line)
                if (c == ',') c = ' ';
            std::istringstream in(line);
            double b, l;
            if (line.empty() || line[0] == '#' || !(in >> b >> l)) continue;
            if (!std::isfinite(b) || !std::isfinite(l) || std::fabs(b) > 90 || std::fabs(l) > 360) {
                std::fprintf(stderr, "kform: %s: not a position in degrees, left out: %s\n",
                             args[1].c_str(), line.c_str());
                continue;
            }
            file_positions.push_back({b, l});
        }
    }

    // The triangles around the positions, by the vertices the library reports
    // for each position and for points on rings of 1, 2.5 and 5 km about it.
    std::set<std::array<std::string, 3>> triangles;
    {
        const size_t kMaxProbed = 2000;  // positions probed, at most
        const int16_t euref = 84, ngo = 9;
        for (size_t i = 0; i < std::min(file_positions.size(), kMaxProbed); ++i) {
            const GeoPoint &p = file_positions[i];
            const double cos_b = std::max(0.01, std::cos(p.b * M_PI / 180.0));
            for (double r : {0.0, 1000.0, 2500.0, 5000.0})
                for (int k = 0; k < (r == 0 ? 1 : 8); ++k) {
                    double x = (p.b + r * std::cos(k * M_PI / 4) / kMetresPerDegree) * 3600.0;
                    double y = (p.l + r * std::sin(k * M_PI / 4) / (kMetresPerDegree * cos_b)) * 3600.0;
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
    const double cosb = std::cos((bmin + bmax) / 2 * M_PI / 180.0);
    const double width_m = std::max((lmax - lmin) * cosb * kMetresPerDegree, 100.0);
    const double height_m = std::max((bmax - bmin) * kMetresPerDegree, 100.0);
    const double pix = 900.0, margin = 60.0;
    const double scale = pix / std::max(width_m, height_m);  // pixels per metre
    const double w = width_m * scale + 2 * margin, hgt = height_m * scale + 2 * margin + 40;
    auto px = [&](double l) { return margin + (l - lmin) * cosb * kMetresPerDegree * scale; };
    auto py = [&](double b) { return margin + (bmax - b) * kMetresPerDegree * scale; };

    // Exaggeration: a typical (90th percentile) local shift drawn as 5 % of
    // the picture, rounded down to 1, 2 or 5 times a power of ten.
    std::vector<double> residuals;
    for (const Shift &s : shifts)
        residuals.push_back(std::hypot(local_db(s) * kMetresPerDegree,
                                       local_dl(s) * cosb * kMetresPerDegree));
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

    std::FILE *out = std::fopen(args[0].c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "kform: cannot write %s\n", args[0].c_str());
        return 1;
    }
    char text[64];
    int16_t tlen = 0;
    lib.Infvnt(text, &tlen);
    std::string title(text, static_cast<size_t>(std::clamp<int>(tlen, 0, 64)));
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"13\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
                 "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" "
                 "markerWidth=\"6\" markerHeight=\"6\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 "
                 "z\" fill=\"#c0392b\"/></marker></defs>\n"
                 "<text x=\"%.0f\" y=\"30\" font-size=\"18\">%s</text>\n",
                 w, hgt, w, hgt, margin, xml_escape(title).c_str());
    // Area polygon.
    if (count > 0) {
        std::fprintf(out, "<polygon id=\"area\" fill=\"#eaf2fb\" stroke=\"#2e86c1\" stroke-width=\"2\" points=\"");
        for (int i = 0; i < count; ++i) std::fprintf(out, "%.1f,%.1f ", px(plon[i]), py(plat[i]));
        std::fprintf(out, "\"/>\n");
    }
    // Triangles, between the NGO1948 positions of their vertices.
    if (triangulation) {
        std::fprintf(out, "<g id=\"triangles\" fill=\"#eaf2fb\" stroke=\"#2e86c1\" stroke-width=\"1\">\n");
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
                std::fprintf(out, "<path d=\"M%.1f,%.1f l4,4 l-4,4 l-4,-4 z\" fill=\"#e67e22\">", x, y - 4);
            else
                std::fprintf(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"#1b4f72\">", x, y);
            std::fprintf(out,
                         "<title>%s</title></%s>\n"
                         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#c0392b\" "
                         "stroke-width=\"1.5\" marker-end=\"url(#arrow)\"/>\n",
                         xml_escape(s.id).c_str(), diamond ? "path" : "circle", x, y, x + dx, y + dy);
        }
        std::fprintf(out, "</g>\n");
    };
    draw_points("common-points", shifts, false);
    draw_points("extra-points", extra_shifts, true);
    std::fprintf(out, "<g id=\"positions\">\n");
    for (const GeoPoint &p : extra)
        std::fprintf(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"6\" height=\"6\" fill=\"#27ae60\"/>\n",
                     px(p.l) - 3, py(p.b) - 3);
    std::fprintf(out, "</g>\n");
    // Scale bar: a round length near a fifth of the picture.
    const double target = std::max(width_m, height_m) / 5;
    double bar = std::pow(10.0, std::floor(std::log10(target)));
    if (bar * 5 <= target)
        bar *= 5;
    else if (bar * 2 <= target)
        bar *= 2;
    const double by = hgt - 30;
    std::fprintf(out,
                 "<g id=\"scale-bar\"><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                 "stroke=\"black\" stroke-width=\"3\"/>\n"
                 "<text x=\"%.1f\" y=\"%.1f\">%g km</text></g>\n",
                 margin, by, margin + bar * scale, by, margin + bar * scale + 8, by + 5,
                 bar / 1000.0);
    std::fprintf(out,
                 "<text x=\"%.1f\" y=\"%.1f\">%s%zu %s, %zu extra points%s; arrows: "
                 "local NGO1948 to EUREF89 shift without its linear trend, x %g; %zu positions</text>\n",
                 margin + bar * scale + 90, by + 5,
                 triangulation ? (std::to_string(triangles.size()) + " triangles, ").c_str() : "",
                 shifts.size(), triangulation ? "vertices" : "common points", extra_shifts.size(),
                 opt.extra.empty() ? "" : (opt.extra_mode == 2 ? " (used alone)" : " (added)"),
                 exaggeration, extra.size());
    std::fprintf(out, "</svg>\n");
    const bool ok = std::fclose(out) == 0;
    if (!ok) {
        std::fprintf(stderr, "kform: cannot write %s\n", args[0].c_str());
        return 1;
    }
    return 0;
}

}  // namespace kformcli
