// export_grid.h - kform export-grid: a build's formula for PROJ, GDAL, QGIS
// and PostGIS (export_grid.cpp, grid_proj.cpp).
#pragma once

#include <string>
#include <vector>

#include "cli.h"

namespace kformcli {

// kform export-grid [--proj] OUT
int run_export_grid(const Library &lib, const Options &opt, const std::vector<std::string> &args);

// The PROJ pipelines from NGO1948 axes 1-8 and geographic to EUREF89 UTM
// 32-35 and geographic through the file the build's export-grid writes as
// `path`, and (for a grid) the CRS definitions of the NGO1948 systems with it.
int print_grid_definitions(const Library &lib, const std::string &path);

// The municipal build's formula as a GeoTIFF grid (needs GDAL).
int export_municipal_grid(const Library &lib, const std::string &path);

// The national build's export: its triangulation file, unchanged.
int export_triangulation(const std::string &path);

}  // namespace kformcli
