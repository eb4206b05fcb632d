// proj_text.h - kform's systems as PROJ writes them: the projection of an
// NGO1948 axis and of an EUREF89 UTM zone as pipeline steps and CRS
// definitions, from the parameters the library projects with. The faces
// print them next to a grid of a build's formula, so that PROJ, GDAL, QGIS
// and PostGIS convert as kform does.
#pragma once

#include <string>

#include "systems.h"

namespace kform::api {

// The PROJ operation of a projected system's zone or axis, without CRS
// flags: "+proj=tmerc +lat_0=58 +lon_0=... +k=1 +x_0=0 +y_0=0 +a=... +rf=..."
// for NGO1948 axes 1-8 (longitudes from Greenwich), "+proj=utm +zone=N
// +ellps=GRS80" for EUREF89 UTM zones; "" for any other system or zone.
// meridian: the axis meridian to write (degrees east of Greenwich) in place
// of the table's, where a build's own projection of the axes lies beside it.
std::string proj_projection(const System &s, int zone, double meridian = 0);

// The ellipsoid of NGO1948 as PROJ takes it: "+a=... +rf=...".
std::string proj_ngo1948_ellipsoid();

}  // namespace kform::api
