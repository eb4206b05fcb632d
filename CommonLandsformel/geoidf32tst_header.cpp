// geoidf32tst_header.cpp - the header record of a geoid model file: the
// magic number that tells the byte order, the grid's extent and steps, the
// projection, and the grid dimensions derived from them, all checked before
// any record number is computed from them.
#include <cmath>

#include "geoid.h"

namespace kform {

namespace {

constexpr double kHeaderLimit = 1.0e10;
// Largest grid the 32-bit record numbers can address.
constexpr double kMaxRecords = 2147483647.0;
// The first word of a model file, read in the file's own byte order.
constexpr int32_t kMagic = 777;

bool within(double v, double limit) { return std::fabs(v) <= limit; }  // false for NaN

// round() with halves away from zero, checked into 1..max before conversion.
bool grid_count(double extent, double step, int32_t &count) {
    double c = std::round(extent / step) + 1.0;
    if (!(c >= 2.0 && c <= kMaxRecords)) return false;
    count = static_cast<int32_t>(c);
    return true;
}

// cell_number on values whose quotient may not fit 32 bits.
bool cell_fits(double x, double step) {
    double q = x / step;
    return std::fabs(q) < 2.0e9;
}

}  // namespace

int32_t cell_number(double x, double step) {
    double q = x >= 0.0 ? (x + step * 0.000001) / step : (x - step * 0.999999) / step;
    return static_cast<int32_t>(q);  // truncation toward zero
}

bool parse_geoid_header(const char *r, const GeoidVariant &variant, GeoidModel &m) {
    m.magic = geoid_load<int32_t>(r, false);
    m.swapped = false;
    if (m.magic != kMagic) {
        m.magic = geoid_load<int32_t>(r, true);
        m.swapped = true;
    }
    bool ok = m.magic == kMagic;
    if (ok) {
        bool s = m.swapped;
        m.row_min = geoid_load<double>(r + 4, s);
        m.row_max = geoid_load<double>(r + 12, s);
        m.col_min = geoid_load<double>(r + 20, s);
        m.col_max = geoid_load<double>(r + 28, s);
        m.row_step = geoid_load<double>(r + 36, s);
        m.col_step = geoid_load<double>(r + 44, s);
        m.projected = geoid_load<int32_t>(r + 52, s);
        m.ellipsoid = geoid_load<int32_t>(r + 56, s);
        m.zone = geoid_load<int32_t>(r + 60, s);
        if (m.projected != 0)
            ok = m.ellipsoid >= 1 && m.ellipsoid <= 3 && m.zone >= 1 && m.zone <= 60;
    }
    if (ok)
        ok = within(m.row_min, kHeaderLimit) && within(m.row_max, kHeaderLimit) &&
             within(m.col_min, kHeaderLimit) && within(m.col_max, kHeaderLimit) &&
             m.row_step > 0.0 && m.row_step <= kHeaderLimit && m.col_step > 0.0 &&
             m.col_step <= kHeaderLimit;
    if (ok)
        ok = grid_count(m.row_max - m.row_min, m.row_step, m.nrows) &&
             grid_count(m.col_max - m.col_min, m.col_step, m.ncols);
    if (ok && m.projected == 0) {
        m.ellipsoid = 1;
        double zone = std::round((m.col_min + m.col_max + 6.0) / 12.0) + 30.0;
        ok = zone >= 1.0 && zone <= 60.0;
        if (ok) m.zone = static_cast<int32_t>(zone);
    }
    if (ok) {
        // Record numbers must stay within 32 bits.
        const int64_t recs_per_row = (int64_t(m.ncols) + 15) / 16;
        ok = static_cast<double>(m.nrows) * static_cast<double>(recs_per_row) + 2.0 <= kMaxRecords;
        m.recs_per_row = static_cast<int32_t>(recs_per_row);
    }
    if (ok && variant.absolute_cells)
        // The earlier cell search numbers cells from coordinate 0: every
        // coordinate of the grid must give a 32-bit cell number.
        ok = cell_fits(m.row_min, m.row_step) && cell_fits(m.row_max, m.row_step) &&
             cell_fits(m.col_min, m.col_step) && cell_fits(m.col_max, m.col_step);
    if (!ok) return false;
    if (cell_fits(m.row_min, m.row_step) && cell_fits(m.col_min, m.col_step)) {
        m.row_origin_cell = cell_number(m.row_min, m.row_step);
        m.col_origin_cell = cell_number(m.col_min, m.col_step);
    } else {
        m.row_origin_cell = m.col_origin_cell = 0;  // never used by this build
    }
    return true;
}

}  // namespace kform
