// map_svg.cpp - the picture of "kform map": the frame around everything
// shown, the exaggeration of the shift arrows, the scale bar, the legend and
// caption laid out to fit, and the SVG text written to a temporary file that
// is renamed when whole.
// The picture uses a local equirectangular frame in NGO1948 degrees, which is
// true to scale well within a millimetre per metre over a municipality.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "map.h"
#include "output_file.h"
#include "numbers.h"

namespace kformcli {

namespace {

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
        else if ((c >= 0 && c < 0x20) || c == 0x7f)  // no control character is XML text
            o += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            o += c;
    }
    return o;
}

// 1, 2 or 5 times a power of ten, the largest not above value.
double round_down_125(double value) {
    double r = std::pow(10.0, std::floor(std::log10(value)));
    if (r * 5 <= value)
        r *= 5;
    else if (r * 2 <= value)
        r *= 2;
    return r;
}

// Where the map lies on the picture: the extent of everything shown, in
// metres east and north, and pixels per metre.
struct Frame {
    double bmin = 90, bmax = -90, lmin = 360, lmax = -360;
    double cosb = 1, width_m = 0, height_m = 0, scale = 0;
    static constexpr double kPixels = 900.0, kMargin = 60.0;

    void grow(double b, double l) {
        bmin = std::min(bmin, b);
        bmax = std::max(bmax, b);
        lmin = std::min(lmin, l);
        lmax = std::max(lmax, l);
    }
    bool empty() const { return bmin > bmax; }
    void fix() {
        cosb = std::cos((bmin + bmax) / 2 * kform::kPi / 180.0);
        width_m = std::max((lmax - lmin) * cosb * kMetresPerDegree, 100.0);
        height_m = std::max((bmax - bmin) * kMetresPerDegree, 100.0);
        scale = kPixels / std::max(width_m, height_m);
    }
    double px(double l) const { return kMargin + (l - lmin) * cosb * kMetresPerDegree * scale; }
    double py(double b) const { return kMargin + (bmax - b) * kMetresPerDegree * scale; }
};

// Exaggeration: a typical (90th percentile) local shift drawn as 5 % of the
// picture, rounded down to 1, 2 or 5 times a power of ten.
double exaggeration_of(const std::vector<Shift> &shifts, const Trend &trend, const Frame &frame) {
    std::vector<double> residuals;
    for (const Shift &s : shifts)
        residuals.push_back(std::hypot(trend.local_db(s) * kMetresPerDegree,
                                       trend.local_dl(s) * frame.cosb * kMetresPerDegree));
    std::sort(residuals.begin(), residuals.end());
    const double typical = residuals.empty() ? 0.0 : residuals[residuals.size() * 9 / 10];
    if (typical <= 0) return 1.0;
    return round_down_125(0.05 * std::max(frame.width_m, frame.height_m) / typical);
}

struct LegendItem {
    const char *kind;
    std::string label;
    double x = 0, y = 0;  // where it stands; y is the row's middle
};

// The legend, the caption and the size of the picture below the map; every
// text is measured (a generous estimate of its width) and wrapped to stay
// inside.
struct Layout {
    double width = 0, height = 0, map_height = 0;
    std::vector<LegendItem> legend;
    std::vector<std::string> caption;
    double caption_top = 0;
};

Layout lay_out(const MapContent &content, const MapLabels &labels, const Frame &frame,
               const std::string &exaggeration, size_t positions) {
    const double margin = Frame::kMargin;
    Layout out;
    const bool triangulation = !content.triangles.empty();
    // The picture is at least as wide as the title and the legend need; the
    // map keeps its place at the top left.
    out.map_height = frame.height_m * frame.scale + 2 * margin;
    out.width = std::max({frame.width_m * frame.scale + 2 * margin, 720.0,
                          text_width(labels.title.size(), kTitleSize) + 2 * margin});
    std::vector<LegendItem> &legend = out.legend;
    legend.push_back({"area", triangulation ? "triangles of the national build"
                                            : "area of the municipal formula"});
    legend.push_back({"common", std::to_string(content.common.size()) +
                                    (triangulation ? " triangle vertices" : " common points")});
    if (labels.extra_given || !content.extra.empty())
        legend.push_back({"extra", std::to_string(content.extra.size()) + " extra points" +
                                       (labels.extra_mode == 2 ? " (used alone)" : " (added)")});
    if (labels.file_given)
        legend.push_back({"position", std::to_string(positions) + " positions of " +
                                          labels.positions});
    legend.push_back({"arrow", "local shift NGO1948 to EUREF89, x " + exaggeration});
    // Items flow left to right, a new row where the next would not fit.
    const double row_h = 22, legend_top = out.map_height + 20;
    double lx = margin, ly = legend_top;
    // A label longer than a row is shortened (counted in bytes, so a UTF-8
    // name is cut no later than it must be, and at a character boundary).
    const size_t label_columns =
        static_cast<size_t>((out.width - 2 * margin - 54) / text_width(1, kTextSize));
    for (LegendItem &item : legend)
        if (item.label.size() > label_columns) {
            size_t cut = label_columns - 3;
            while (cut > 0 && (static_cast<unsigned char>(item.label[cut]) & 0xC0) == 0x80) --cut;
            item.label = item.label.substr(0, cut) + "...";
        }
    for (LegendItem &item : legend) {
        const double item_w = 30 + text_width(item.label.size(), kTextSize) + 24;
        if (lx > margin && lx + item_w > out.width - margin) {
            lx = margin;
            ly += row_h;
        }
        item.x = lx;
        item.y = ly;
        lx += item_w;
    }
    const std::string caption =
        (triangulation ? std::to_string(content.triangles.size()) + " triangles, " : "") +
        std::to_string(content.common.size()) +
        (triangulation ? " vertices" : " common points") + ", " +
        std::to_string(content.extra.size()) + " extra points" +
        (!labels.extra_given ? "" : (labels.extra_mode == 2 ? " (used alone)" : " (added)")) +
        "; arrows: local NGO1948 to EUREF89 shift without its linear trend, x " + exaggeration +
        "; " + std::to_string(positions) + " positions";
    out.caption = wrap_text(
        caption, static_cast<size_t>((out.width - 2 * margin) / text_width(1, kTextSize)));
    out.caption_top = ly + row_h + 12;
    out.height = out.caption_top + 18.0 * static_cast<double>(out.caption.size()) + 12;
    return out;
}

// ---- the SVG text

void write_head(std::FILE *out, const Layout &layout, const std::string &title) {
    const double w = layout.width, hgt = layout.height;
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"%.0f\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
                 "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" "
                 "markerWidth=\"6\" markerHeight=\"6\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 "
                 "z\" fill=\"#c0392b\"/></marker></defs>\n"
                 "<text id=\"title\" x=\"%.0f\" y=\"30\" font-size=\"%.0f\">%s</text>\n",
                 w, hgt, w, hgt, kTextSize, Frame::kMargin, kTitleSize, xml_escape(title).c_str());
}

void write_area(std::FILE *out, const std::vector<GeoPoint> &area, const Frame &frame) {
    if (area.empty()) return;
    std::fprintf(out,
                 "<polygon id=\"area\" fill=\"#eaf2fb\" stroke=\"#2e86c1\" stroke-width=\"2\" "
                 "points=\"");
    for (const GeoPoint &p : area) std::fprintf(out, "%.1f,%.1f ", frame.px(p.l), frame.py(p.b));
    std::fprintf(out, "\"/>\n");
}

// Triangles, between the NGO1948 positions of their vertices.
void write_triangles(std::FILE *out, const MapContent &content, const Frame &frame) {
    if (content.triangles.empty()) return;
    std::fprintf(out,
                 "<g id=\"triangles\" fill=\"#eaf2fb\" stroke=\"#2e86c1\" stroke-width=\"1\">\n");
    for (const Triangle &t : content.triangles) {
        std::string pts;
        bool ok = true;
        for (const std::string &id : t) {
            auto it = std::find_if(content.common.begin(), content.common.end(),
                                   [&id](const Shift &s) { return s.id == id; });
            if (it == content.common.end()) {
                ok = false;
                break;
            }
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.1f,%.1f ", frame.px(it->ngo.l), frame.py(it->ngo.b));
            pts += buf;
        }
        if (ok) std::fprintf(out, "<polygon points=\"%s\"/>\n", pts.c_str());
    }
    std::fprintf(out, "</g>\n");
}

// Common points (dots) or extra points (diamonds) with their local shifts.
void write_points(std::FILE *out, const char *group, const std::vector<Shift> &points,
                  bool diamond, const Trend &trend, const Frame &frame, double exaggeration) {
    std::fprintf(out, "<g id=\"%s\">\n", group);
    for (const Shift &s : points) {
        const double x = frame.px(s.ngo.l), y = frame.py(s.ngo.b);
        const double dx =
            trend.local_dl(s) * frame.cosb * kMetresPerDegree * exaggeration * frame.scale;
        const double dy = -trend.local_db(s) * kMetresPerDegree * exaggeration * frame.scale;
        if (diamond)
            std::fprintf(out, "<path d=\"M%.1f,%.1f l4,4 l-4,4 l-4,-4 z\" fill=\"#e67e22\">", x,
                         y - 4);
        else
            std::fprintf(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"#1b4f72\">", x, y);
        std::fprintf(out,
                     "<title>%s</title></%s>\n"
                     "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#c0392b\" "
                     "stroke-width=\"1.5\" marker-end=\"url(#arrow)\"/>\n",
                     xml_escape(latin1_to_utf8(s.id)).c_str(), diamond ? "path" : "circle", x, y, x + dx, y + dy);
    }
    std::fprintf(out, "</g>\n");
}

void write_positions(std::FILE *out, const std::vector<GeoPoint> &shown, const Frame &frame) {
    std::fprintf(out, "<g id=\"positions\">\n");
    for (const GeoPoint &p : shown)
        std::fprintf(out,
                     "<rect x=\"%.1f\" y=\"%.1f\" width=\"6\" height=\"6\" fill=\"#27ae60\"/>\n",
                     frame.px(p.l) - 3, frame.py(p.b) - 3);
    std::fprintf(out, "</g>\n");
}

// A bar of 1, 2 or 5 times a power of ten kilometres, about a fifth of the map.
void write_scale_bar(std::FILE *out, const Layout &layout, const Frame &frame) {
    const double bar = round_down_125(std::max(frame.width_m, frame.height_m) / 5);
    const double margin = Frame::kMargin, by = layout.map_height - 20;
    std::fprintf(out,
                 "<g id=\"scale-bar\"><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                 "stroke=\"black\" stroke-width=\"3\"/>\n"
                 "<text x=\"%.1f\" y=\"%.1f\">%g km</text></g>\n",
                 margin, by, margin + bar * frame.scale, by, margin + bar * frame.scale + 8, by + 5,
                 bar / 1000.0);
}

void write_legend(std::FILE *out, const Layout &layout) {
    std::fprintf(out, "<g id=\"legend\">\n");
    for (const LegendItem &item : layout.legend) {
        const double x = item.x, y = item.y;
        const std::string kind = item.kind;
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
                     xml_escape(item.label).c_str());
    }
    std::fprintf(out, "</g>\n<g id=\"caption\">\n");
    for (size_t i = 0; i < layout.caption.size(); ++i)
        std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\">%s</text>\n", Frame::kMargin,
                     layout.caption_top + 18.0 * static_cast<double>(i) + 4.5,
                     xml_escape(layout.caption[i]).c_str());
    std::fprintf(out, "</g>\n");
}

}  // namespace

int write_map_svg(const std::string &path, const MapContent &content, const Trend &trend,
                  const MapLabels &labels) {
    // Positions of the file moved by the mean shift into the NGO1948 frame
    // of the picture.
    std::vector<GeoPoint> shown;
    for (const GeoPoint &p : content.positions)
        shown.push_back({p.b - trend.mean_db, p.l - trend.mean_dl});

    Frame frame;
    for (const GeoPoint &p : content.area) frame.grow(p.b, p.l);
    for (const Shift &s : content.common) frame.grow(s.ngo.b, s.ngo.l);
    for (const Shift &s : content.extra) frame.grow(s.ngo.b, s.ngo.l);
    for (const GeoPoint &p : shown) frame.grow(p.b, p.l);
    if (frame.empty()) {
        std::fprintf(stderr, "kform: nothing to draw\n");
        return 1;
    }
    frame.fix();
    const double exaggeration = exaggeration_of(content.common, trend, frame);
    char number[64];
    std::snprintf(number, sizeof number, "%g", exaggeration);
    const Layout layout = lay_out(content, labels, frame, number, shown.size());

    // Written through a temporary file beside the picture and renamed when
    // whole; a device or a pipe is written in place.
    OutputFile file;
    std::FILE *out = file.open(path) ? file.stream() : nullptr;
    if (!out) {
        std::fprintf(stderr, "kform: cannot write %s: %s\n", path.c_str(), file.error().c_str());
        return 1;
    }
    write_head(out, layout, labels.title);
    write_area(out, content.area, frame);
    write_triangles(out, content, frame);
    write_points(out, "common-points", content.common, false, trend, frame, exaggeration);
    write_points(out, "extra-points", content.extra, true, trend, frame, exaggeration);
    write_positions(out, shown, frame);
    write_scale_bar(out, layout, frame);
    write_legend(out, layout);
    std::fprintf(out, "</svg>\n");
    if (!file.commit()) {
        std::fprintf(stderr, "kform: cannot write %s: %s\n", path.c_str(), file.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace kformcli
