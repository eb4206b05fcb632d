// geoid.h - the geoid model: the binary model file (64-byte records, header
// plus a grid of single-precision geoid heights), its validation in either
// byte order, the interpolated geoid height at a position, and the forward
// transverse Mercator mapping that places query points on grids stored in
// UTM coordinates. One header for the geoidf32tst family: the query
// (geoidf32tst.cpp), the file (_file), the interpolation (_grid), the
// projection (_proj) and the trace file (_trace).
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>

namespace kform {

// Geoid height at a EUREF89 position, interpolated in the geoid model file
// currently named by InitVntf / InitVanta (the file is kept in memory and
// checked against the file on every call, so a new name or a replaced or
// changed file takes effect at once; see geoidf32tst_file.cpp).
//   latitude, longitude: EUREF89, in DEGREES (longitude east of Greenwich).
//   height (out): geoid height in metres (ellipsoidal height = height above
//     the geoid + geoid height); 9999 when the point is outside the model or
//     has no data, -9999 when a grid record cannot be read; left untouched
//     when status is 73.
//   status (out): 0 success, 70 a grid record cannot be read, 71 outside the
//     model or no data, 73 the model file cannot be opened or is invalid.
// The cell search and the trace file follow the build's data set
// (dataset().geoid_absolute_cells, dataset().geoid_trace).
void geoid_height(const double &latitude, const double &longitude, double &height,
                  int32_t &status);

// ---- Internals, exposed for the tests ------------------------------------

// How a build searches the grid and whether it writes the trace file.
struct GeoidVariant {
    bool absolute_cells;  // earlier cell search on absolute cell numbers
    bool trace;           // write the trace file on every interpolation
};

// geoid_height with an explicit variant instead of the build's.
void geoid_height_variant(const double &latitude, const double &longitude, double &height,
                          int32_t &status, const GeoidVariant &variant);

// Header fields and derived grid dimensions of the model last opened.
struct GeoidModel {
    int32_t magic;
    double row_min, row_max, col_min, col_max, row_step, col_step;
    int32_t projected, ellipsoid, zone;
    int32_t nrows, ncols, recs_per_row;
    bool swapped;                 // file in the opposite byte order
    int32_t row_origin_cell;      // cell_number(row_min, row_step)
    int32_t col_origin_cell;      // cell_number(col_min, col_step)
};

// Bytes of one record of the model file.
constexpr int kGeoidRecordBytes = 64;

// A value of type T at bytes, stored in the machine's byte order or, with
// swap, in the opposite one.
template <class T>
T geoid_load(const char *bytes, bool swap) {
    char tmp[sizeof(T)];
    std::memcpy(tmp, bytes, sizeof(T));
    if (swap)
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
            char c = tmp[i];
            tmp[i] = tmp[sizeof(T) - 1 - i];
            tmp[sizeof(T) - 1 - i] = c;
        }
    T v;
    std::memcpy(&v, tmp, sizeof(T));
    return v;
}

// Reads the header record (64 bytes) into m, in either byte order, with the
// grid dimensions derived from it; false when it is invalid.
bool parse_geoid_header(const char *record, const GeoidVariant &variant, GeoidModel &m);

// The model state left by the last successful opening.
const GeoidModel &geoid_model();

// Opens the file named by the geoid file name and validates its header.
// Returns true with the file left open, false with it closed.
bool open_geoid_model(const GeoidVariant &variant);
// Closes the model file if it is open.
void close_geoid_model();

// Number of the cell of width step containing x, counting from 0 at 0, with
// a tolerance of a millionth of a cell. x / step must lie within the 32-bit
// range (the model opening guarantees it for every value it passes).
int32_t cell_number(double x, double step);

// Interpolated value at grid coordinates (y, x) of the open model, or the
// markers 9999 (outside / no data) and -9999 (record unreadable).
double interpolate_geoid(double y, double x, const GeoidVariant &variant);

// Forward transverse Mercator (Krueger series to n^4) for projected grids.
struct TmConstants {
    double n, qn, lambda0;
    double cbg[4];
    double gtu[4];
};
// Constants for ellipsoid code 1..3 and UTM zone 1..60; false when either is
// out of range.
bool tm_constants(int32_t ellipsoid, int32_t zone, TmConstants &c);
// latitude, longitude in radians -> northing, easting (m). False when the
// point lies outside the projection's domain.
bool tm_forward(const TmConstants &c, double latitude, double longitude, double &northing,
                double &easting);

// ---- Between the units of the family ------------------------------------

// Whether this thread has a model file open.
bool geoid_model_is_open();
// Reads record number rec (from 1) of the open model file; false when it
// cannot be read whole.
bool read_geoid_record(int64_t rec);
// Value k (0..15) of the record last read, widened to double.
double geoid_record_value(int k);

// The trace of one interpolation: the grid header of m, then the cell (row,
// column) and record used, then the text replaces the trace file's content.
void geoid_trace_start(const GeoidModel &m);
void geoid_trace_cell(int64_t row, int64_t col, int64_t record);
void geoid_trace_write();

// Full path of the trace file, private to the user: $KFORM_TRACE_DIR/testfil,
// else kform/testfil in $XDG_RUNTIME_DIR, $XDG_CACHE_HOME or $HOME/.cache
// (absolute paths only); empty (no trace) when none is set. path must hold
// 4096 bytes.
void geoid_trace_path(char *path, std::size_t size);

}  // namespace kform
