// map.h - the pieces of "kform map": what is gathered from the build and the
// files (map_gather.cpp), the linear trend taken out of the shifts
// (map_trend.cpp) and the SVG picture drawn of them (map_svg.cpp); run_map
// (map.cpp) puts them together.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "cli.h"

namespace kformcli {

// Metres in a degree of latitude, near enough for the frame of a picture.
constexpr double kMetresPerDegree = 111320.0;

struct GeoPoint {
    double b, l;  // degrees; NGO1948 or EUREF89 as the field says
};

// A point with a known shift: NGO1948 position (degrees, Greenwich) and
// EUREF89 minus NGO1948 (degrees).
struct Shift {
    GeoPoint ngo;
    double db, dl;
    std::string id;
};

// A triangle of the national build by the identifiers of its vertices, sorted.
using Triangle = std::array<std::string, 3>;

// Everything the picture shows.
struct MapContent {
    std::vector<GeoPoint> area;            // area polygon, NGO1948; empty for a triangulation
    std::set<Triangle> triangles;          // of a triangulation, around the positions
    std::vector<Shift> common, extra;      // the build's points and the --extra points
    std::vector<GeoPoint> positions;       // FILE's positions, EUREF89 geographic
};

// ---- gathering (map_gather.cpp)

// The area polygon the build reports (NGO1948 degrees, Greenwich).
std::vector<GeoPoint> area_polygon(const Library &lib);

// The positions of FILE as EUREF89 geographic degrees (--from names another
// system). Lines that cannot be read or converted are left out and reported
// (left_out); false when the file cannot be read.
bool read_positions(const Library &lib, const Options &opt, const std::string &path,
                    std::vector<GeoPoint> &out, bool &left_out);

// The triangles the build uses at and around the positions; none for a build
// that does not interpolate in triangles.
std::set<Triangle> triangles_around(const Library &lib, const std::vector<GeoPoint> &positions);

// The build's common points with their shifts, as its data set has them.
// False (after a message) when the build's points are not known. Called
// before extra points are read (kform::api::build_points).
bool common_shifts(const Library &lib, std::vector<Shift> &out);

// The points that are vertices of the triangles.
std::vector<Shift> triangle_vertices(const std::vector<Shift> &points,
                                     const std::set<Triangle> &triangles);

// The points of the extra-points file the build has read, read by the same
// rules and converted through the build. False (after a message naming the
// line and the cause) when the file cannot be read so; a point the build does
// not convert is left out with a warning.
bool extra_shifts(const Library &lib, const std::string &path, std::vector<Shift> &out);

// ---- detrending (map_trend.cpp)

// A plane v = c0 + c1 (b - b0) + c2 (l - l0) fitted by least squares.
struct Plane {
    double b0 = 0, l0 = 0, c[3] = {0, 0, 0};
    double at(double b, double l) const { return c[0] + c[1] * (b - b0) + c[2] * (l - l0); }
};

// The linear trend of the common points' shifts (a plane in latitude and
// longitude for each component) and their mean.
struct Trend {
    Plane db, dl;
    double mean_db = 0, mean_dl = 0;
    // What is left of a shift without the trend: the local signal.
    double local_db(const Shift &s) const { return s.db - db.at(s.ngo.b, s.ngo.l); }
    double local_dl(const Shift &s) const { return s.dl - dl.at(s.ngo.b, s.ngo.l); }
};
Trend fit_trend(const std::vector<Shift> &shifts);

// ---- the picture (map_svg.cpp)

// What the legend and caption say besides the content.
struct MapLabels {
    std::string title;      // the build's description
    bool file_given = false;
    std::string positions;  // FILE's name (and --from)
    bool extra_given = false;
    int16_t extra_mode = 1;
};

// Writes the picture to path (a temporary name beside it, renamed when
// whole). Positions are drawn moved by the mean shift into the NGO1948 frame.
// Returns 0, or 1 after a message when there is nothing to draw or the file
// cannot be written.
int write_map_svg(const std::string &path, const MapContent &content, const Trend &trend,
                  const MapLabels &labels);

}  // namespace kformcli
