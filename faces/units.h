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
// from Oslo, southern northings marked; NTM positions as EUREF89 geographic)
// and back. Other values of projected systems pass unchanged. An NTM system
// must name its zone here (the converter chooses one for euref89-ntm).
void to_library_units(const System &s, const Units &u, double &x, double &y);
void from_library_units(const System &s, const Units &u, double &x, double &y);

// Whether the NGO1948 geographic longitudes of s count from Greenwich: a
// system named by an EPSG code says so itself, kform's own name follows
// the caller's choice.
bool longitudes_from_greenwich(const System &s, const Units &u);

// The EPSG code of s as a caller with these units sees it: NGO1948
// geographic is EPSG:4273 with Greenwich longitudes and EPSG:4817 with
// longitudes from Oslo; 0 for a system without one.
int epsg_code(const System &s, const Units &u);

// A geographic value of s in the caller's units (degrees or seconds) as
// degrees east of Greenwich.
double greenwich_degrees(const System &s, const Units &u, double longitude);

// A longitude in degrees east of Greenwich as FinnAkse takes it: radians
// east of the Oslo meridian.
double radians_from_oslo(double longitude_degrees);

}  // namespace kform::api
