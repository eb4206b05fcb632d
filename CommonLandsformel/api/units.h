// units.h - the units hosts speak and the library's own: geographic values
// in decimal degrees or seconds of arc, NGO1948 longitudes from Greenwich or
// from the Oslo meridian, southern UTM northings in the usual convention or
// the library's marker convention. Compiled into the faces and the builds.
#pragma once

#include "systems.h"

namespace kform::api {

struct Units {
    bool seconds = false;    // geographic values in seconds of arc, not degrees
    bool greenwich = false;  // NGO1948 geographic longitudes from Greenwich
    // UTM northings given are of the southern hemisphere. Northings are read
    // and written in the usual convention (10000000 m at the equator,
    // counting down to the south); the library marks a southern point by a
    // northing of 10000000 plus its distance from the equator.
    bool south = false;
};

// The host's values to the library's (seconds of arc, NGO1948 longitudes
// from Oslo, southern northings marked) and back. Other values of projected
// systems pass unchanged.
void to_library_units(const System &s, const Units &u, double &x, double &y);
void from_library_units(const System &s, const Units &u, double &x, double &y);

// A longitude in degrees east of Greenwich as FinnAkse takes it: radians
// east of the Oslo meridian.
double radians_from_oslo(double longitude_degrees);

}  // namespace kform::api
