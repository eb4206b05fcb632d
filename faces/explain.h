// explain.h - failures of a conversion told by their real cause: what a
// status means for the job at hand (a job that stays in one datum never
// involves the municipal area), the longitude where it is the problem, and
// the extent of the municipal area with the way round it.
#pragma once

#include <string>

#include "build.h"
#include "systems.h"

namespace kform::api {

// The municipal area's extent, "58.10-58.40 N, 7.50-7.90 E (NGO1948)", from
// the build's polygon; "" when the build gives none.
std::string area_extent(const Build &build);

// Whether a conversion between the two systems changes datum and so runs
// through the municipal formula and its area.
bool uses_municipal_area(const System &from, const System &to);

// A source position for messages: latitude and longitude in degrees east
// of Greenwich when the source is geographic, the height when there is one;
// NaN for what is not known.
struct Position {
    double lat, lon, h;
};

// What a message needs to know of the builds: whether the build is the
// national one (its area is the triangulation's) and whether a fallback
// build was already given.
struct BuildContext {
    bool national = false;
    bool fallback = false;
};

// The message for a failed or warned status of a conversion from `from` to
// `to`, naming the coordinate at fault where it can tell; extent: the
// area_extent of the build.
std::string explain_status(int status, const System &from, const System &to, const Position &p,
                           const std::string &extent, BuildContext build = {});

// The central meridian, in degrees east of Greenwich, of a UTM zone, an
// NGO1948 axis or a local system's axis; NaN for other systems or zone 0.
double central_meridian(const System &s, int zone);

}  // namespace kform::api
