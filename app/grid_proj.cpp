// grid_proj.cpp - what kform export-grid hands to PROJ's users besides the
// grid: the pipelines and CRS definitions that use the file (--proj), and
// for the national build the triangulation file itself.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "converter.h"
#include "explain.h"
#include "export_grid.h"
#include "heights.h"
#include "output_file.h"
#include "proj_text.h"

namespace kformcli {

namespace {

// The triangulation the national build carries, as published.
const char kTriangulationFile[] = "no_kv_ETRS89NO_NGO48_TIN.json";
// Printed with the success message, so the exported copy carries its attribution.
const char kTriangulationCredit[] =
    "Kartverket, Creative Commons Attribution 4.0 International (the file's authority and "
    "license)";

// Shown through fail_usage when the arguments name anything other than exactly one output file.
const char kExportUsage[] = "usage: kform [--build NAME] export-grid [--proj] OUT";

const kform::api::System &system_named(const char *name) {
    return *kform::api::find_system(name);
}

// The meridian of NGO1948 axis `axis` as the build projects it: the
// longitude (Greenwich) of the axis origin converted by the build. Within
// 1e-8 degrees of the table's; a municipal build's chain joins the Oslo
// meridian by its own constants (Fjellstad: 1.9e-9 degrees west, 0.11 mm).
double build_meridian(const Library &lib, int axis) {
    // The axis origin (0, 0, 0) is converted to NGO1948 geographic, and o.y is taken as its
    // longitude.
    const std::string name = "ngo" + std::to_string(axis);
    const kform::api::Converter conv(lib, system_named(name.c_str()), system_named("ngo-geo"),
                                     kform::api::Units{false, true, false});
    kform::api::Outcome o;
    conv.convert(0, 0, 0, o, false);
    const double table = kform::api::central_meridian(system_named(name.c_str()), axis);
    // The table's meridian is kept when the conversion fails or is not finite. It is also kept
    // when the build's value strays more than 1e-8 degrees from it, or differs by less than 1e-10
    // and so is treated as the same.
    if (o.status != 0 || !std::isfinite(o.y) || std::fabs(o.y - table) > 1e-8 ||
        std::fabs(o.y - table) < 1e-10)
        return table;
    return o.y;
}

}  // namespace

int print_grid_definitions(const Library &lib, const std::string &path) {
    // A national build runs the shift through tinshift; any other build uses hgridshift on its
    // grid.
    const bool tin = lib.national;
    // The shift between NGO1948 and EUREF89 geographic: radians in and out
    // for a grid; a triangulation takes degrees, and its forward direction
    // is EUREF89 -> NGO1948.
    const std::string shift =
        tin ? "+step +proj=unitconvert +xy_in=rad +xy_out=deg +step +inv +proj=tinshift +file=" +
                  path + " +step +proj=unitconvert +xy_in=deg +xy_out=rad"
            : "+step +proj=hgridshift +grids=" + path;
    std::printf("# kform build %s: NGO1948 -> EUREF89 through %s\n", lib.name.c_str(),
                path.c_str());
    std::printf(
        "# PROJ pipelines, one a line: FROM TO PIPELINE. Coordinates easting first (longitude,\n"
        "# latitude in degrees, NGO1948 longitudes from Greenwich), as GDAL, QGIS and PostGIS\n"
        "# order them; cs2cs and cct take them so. '+inv' before the first step reverses one.\n");
    // There are nine sources (axes 1 to 8 and geographic) and five targets (zones 32 to 35 and
    // geographic), so 45 pipelines are printed.
    std::vector<std::pair<std::string, std::string>> from, to;
    for (int axis = 1; axis <= 8; ++axis) {
        const std::string name = "ngo" + std::to_string(axis);
        from.emplace_back(name,
                          "+step +inv " + kform::api::proj_projection(system_named(name.c_str()), axis,
                                                                      build_meridian(lib, axis)));
    }
    // The geographic ends convert between degrees and radians, because the shift step works in
    // radians.
    from.emplace_back("ngo-geo", "+step +proj=unitconvert +xy_in=deg +xy_out=rad");
    for (int zone = 32; zone <= 35; ++zone) {
        const std::string name = "euref89-utm" + std::to_string(zone);
        to.emplace_back(name, "+step " + kform::api::proj_projection(system_named(name.c_str()), zone));
    }
    to.emplace_back("euref89-geo", "+step +proj=unitconvert +xy_in=rad +xy_out=deg");
    for (const auto &f : from)
        for (const auto &t : to)
            std::printf("%s %s +proj=pipeline %s %s %s\n", f.first.c_str(), t.first.c_str(),
                        f.second.c_str(), shift.c_str(), t.second.c_str());
    // A national build stops after the pipelines and writes no CRS definitions.
    if (tin) {
        std::printf(
            "# A triangulation has no place in a CRS definition (+nadgrids takes grids): use the\n"
            "# pipelines (QGIS: the project's transform context; GDAL: -ct).\n");
        return 0;
    }
    std::printf(
        "# CRS definitions with the grid, one a line: SYSTEM crs DEFINITION (PostGIS\n"
        "# spatial_ref_sys.proj4text, QGIS custom CRS, GDAL -s_srs); EUREF89 is reached through\n"
        "# the grid, EPSG:258xx and EPSG:4258 are the targets.\n");
    // Every projected NGO1948 definition gets the same suffix, which points +nadgrids at the
    // exported file.
    const std::string grid = " +nadgrids=" + path + " +units=m +no_defs +type=crs";
    for (int axis = 1; axis <= 8; ++axis) {
        const std::string name = "ngo" + std::to_string(axis);
        std::printf("%s crs %s%s\n", name.c_str(),
                    kform::api::proj_projection(system_named(name.c_str()), axis,
                                                build_meridian(lib, axis))
                        .c_str(),
                    grid.c_str());
    }
    // The geographic definition spells out the NGO1948 ellipsoid, since it has no projection
    // string to carry one.
    std::printf("ngo-geo crs +proj=longlat %s +nadgrids=%s +no_defs +type=crs\n",
                kform::api::proj_ngo1948_ellipsoid().c_str(), path.c_str());
    return 0;
}

int export_triangulation(const std::string &path) {
    const std::string source =
        kform::api::data_dir(kform::api::program_folder()) + "/" + kTriangulationFile;
    // The file is read from the data folder beside the program and copied byte for byte.
    std::FILE *in = std::fopen(source.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "kform: export-grid: %s: %s\n", source.c_str(), std::strerror(errno));
        return 1;
    }
    OutputFile out;
    if (!out.open(path)) {
        std::fclose(in);
        std::fprintf(stderr, "kform: export-grid: %s: %s\n", path.c_str(), out.error().c_str());
        return 1;
    }
    std::vector<char> buf(1 << 16);
    size_t n = 0;
    bool ok = true;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) ok = out.write(buf.data(), n);
    const bool read_error = std::ferror(in) != 0;
    std::fclose(in);
    if (read_error) {
        std::fprintf(stderr, "kform: export-grid: %s: read error\n", source.c_str());
        return 1;
    }
    // commit is reached only after every chunk was read and written without error.
    if (!ok || !out.commit()) {
        std::fprintf(stderr, "kform: export-grid: %s: %s\n", path.c_str(), out.error().c_str());
        return 1;
    }
    // The message goes to stderr, as the error messages do.
    std::fprintf(stderr, "kform: wrote %s: the national triangulation (%s) for +proj=tinshift; %s\n",
                 path.c_str(), kTriangulationFile, kTriangulationCredit);
    return 0;
}

// "--proj" may appear anywhere among the arguments, and every other argument is taken as a file.
// With --proj, only the definitions are printed and nothing is exported. Without it, the build
// decides between the triangulation copy and the grid. The options are not used.
int run_export_grid(const Library &lib, const Options &, const std::vector<std::string> &args) {
    bool proj = false;
    std::vector<std::string> files;
    for (const std::string &a : args) {
        if (a == "--proj")
            proj = true;
        else
            files.push_back(a);
    }
    if (files.size() != 1) fail_usage(kExportUsage);
    if (proj) return print_grid_definitions(lib, files[0]);
    if (lib.national) return export_triangulation(files[0]);
    return export_municipal_grid(lib, files[0]);
}

}  // namespace kformcli
