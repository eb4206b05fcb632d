// map.cpp - "kform map": an SVG picture of a build's coverage. It draws the
// area polygon of the municipal formula, the common points and any extra
// points (--extra) with their local NGO1948 -> EUREF89 shift (the shift minus
// its linear trend, exaggerated so that the local signal shows), optional
// positions read from a file and a scale bar.
// A build that interpolates in triangles (the national build) reports the
// three vertices of the triangle it used; for such a build the map shows the
// triangles around the file's positions, with the shifts at their vertices,
// instead of the whole country.
#include <algorithm>
#include <cstdio>

#include "map.h"

namespace kformcli {

int run_map(const Library &lib, const Options &opt, const std::vector<std::string> &args) {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "kform: usage: kform map OUT.svg [FILE]\n");
        return 2;
    }
    if (!opt.from.empty() && args.size() < 2) fail_usage("--from names the system of kform map's FILE");
    // The build's own points are checked against it before extra points
    // can change its conversions.
    MapContent content;
    std::vector<Shift> common;
    if (!common_shifts(lib, common)) return 1;
    if (!configure(lib, opt)) return 1;

    content.area = area_polygon(lib);
    // Positions of the file: EUREF89 geographic degrees, or positions in the
    // system --from names, converted to EUREF89 geographic degrees first.
    bool left_out = false;
    if (args.size() == 2 && !read_positions(lib, opt, args[1], content.positions, left_out))
        return 1;
    content.triangles = triangles_around(lib, content.positions);
    if (content.triangles.empty()) {
        content.common = std::move(common);
    } else {
        // Of a triangulation only the vertices of the triangles found; its
        // polygon is the box of the whole country, and the picture keeps to
        // the triangles.
        content.common = triangle_vertices(common, content.triangles);
        content.area.clear();
    }
    if (!opt.extra.empty() && !extra_shifts(lib, opt.extra, content.extra)) return 1;

    MapLabels labels;
    char text[64];
    int16_t tlen = 0;
    lib.Infvnt(text, &tlen);
    labels.title = latin1_to_utf8(trim_text(text, static_cast<size_t>(std::clamp<int>(tlen, 0, 64))));
    labels.file_given = args.size() == 2;
    if (labels.file_given)
        labels.positions = args[1].substr(args[1].find_last_of('/') + 1) +
                           (opt.from.empty() ? "" : " (" + opt.from + ")");
    labels.extra_given = !opt.extra.empty();
    labels.extra_mode = opt.extra_mode;

    const int rc = write_map_svg(args[0], content, fit_trend(content.common), labels);
    return rc != 0 ? rc : left_out ? 1 : 0;
}

}  // namespace kformcli
