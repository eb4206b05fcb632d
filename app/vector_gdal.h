// vector_gdal.h - the parts of kform vector that work with GDAL: the
// reference systems of layers, the conversion of a geometry's vertices, and
// where and how the output is written (driver, staging folder, read-back,
// publication, text encodings).
#pragma once

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "converter.h"
#include "heights.h"
#include "output_file.h"

namespace kformcli::vec {

// A failure of our own (a missing Z, a number that is not finite).
constexpr int kNoStatus = std::numeric_limits<int>::min();

// GDAL's warnings go to standard error; its errors are kept (GDAL holds the
// last one) and named where the failure is reported.
void CPL_STDCALL gdal_message(CPLErr kind, CPLErrorNum, const char *message);

// The last error GDAL reported, as ": message", or nothing.
std::string gdal_error();

std::string lower(std::string s);

// ---- Reference systems and vertices (vector_vertices.cpp) ----

// The EPSG code of a reference system (of its horizontal part for a
// compound one), or 0 when it has none that GDAL can tell.
int epsg_code(const OGRSpatialReference &given);

// The height system of a compound reference system's vertical part (none
// where it has none or one kform does not know), and that part's name.
kform::api::HeightSystem vertical_system(const OGRSpatialReference &srs, std::string &name);

// Whether the first coordinate of the data is the system's x (the northing
// or latitude; X for a geocentric system). Files hold easting or longitude
// first unless their reference says otherwise.
bool data_x_first(const OGRSpatialReference *srs, const System &system);

// Converts the vertices of one geometry in place, the first failure kept.
struct VertexConverter {
    explicit VertexConverter(const kform::api::Converter &c) : conv(c) {}
    const kform::api::Converter &conv;
    bool in_x_first = false, out_x_first = false;
    bool write_z_layer = false;  // the target is geocentric: Z always written
    bool heights = false;        // a height system is named: every vertex needs its Z
    bool has_z = false;          // the source geometry carries Z (heights)
    bool write_z = false;        // the converted geometry carries Z
    // Per geometry:
    long index = 0;              // vertex number within the geometry, from 0
    long failures = 0;
    long fail_vertex = -1;
    int fail_status = 0;
    std::string fail_message;
    std::map<int, long> warnings;  // converted with a warning status: count
    double fold = 0;               // the largest fold spread of the vertices
    bool via = false;              // a vertex converted by the fallback build

    void fail(long vertex, int status, const std::string &message);
    // One vertex in the data's axis order; false when it is not converted.
    bool vertex(double &a, double &b, double &c);
    void walk(OGRGeometry *g);
    // A converted copy of g, or null (with the failure kept) when a vertex
    // failed.
    std::unique_ptr<OGRGeometry> convert(const OGRGeometry *g);
};

// ---- The output (vector_output.cpp) ----

// The driver that writes OUT: --format, else the one whose extension OUT
// has, else the input's own. Empty error on success.
GDALDriver *output_driver(const std::string &format, const std::string &out, GDALDriver *input,
                          std::string &error);

bool has_creation_option(GDALDriver *d, const char *name);

// Where the output is written until it is complete: a hidden folder beside
// OUT (or, for an OUT that is written in place, in the folder for temporary
// files), removed on every path and when a signal ends the command.
struct Staging {
    std::filesystem::path dir;
    int entry = -1;
    bool make(const std::filesystem::path &folder);
    ~Staging();
};

// Whether the finished output holds at least the features written: some drivers
// (GeoJSON) do not report a write that failed (a full disk), so the file is
// read back before it takes OUT's place.
bool read_back(const std::string &staged, const std::vector<std::pair<std::string, long>> &written,
               std::string &error);

// The one file of a finished output copied into OUT in place (a device, a
// pipe, standard output).
bool copy_in_place(const Staging &staging, OutputFile &out, std::string &error);

// Moves the finished output from the staging folder to OUT's folder: the
// companion files first (a Shapefile's .dbf, .shx, ...), OUT itself last,
// so that OUT appears only with its companions in place.
bool publish(const Staging &staging, const std::filesystem::path &out, std::string &error);

// Whether every text attribute of f survives the way into the encoding
// (it comes back from it unchanged); else the first field that does not.
bool holds_text(const OGRFeature &f, const char *encoding, std::string &field);

}  // namespace kformcli::vec
