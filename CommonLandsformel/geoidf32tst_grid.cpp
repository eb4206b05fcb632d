// geoidf32tst_grid.cpp - the interpolation in the geoid grid: finds the cell
// of a query point (relative to the grid origin, or by the earlier search on
// absolute cell numbers), reads the four corner nodes from the open model
// file and interpolates bilinearly, using an edge or corner of a cell whose
// other nodes have no data (the weights of the nodes used then renormalised). Traces the grid and the cell used when the build
// asks for it.
#include <cmath>

#include "geoid.h"

namespace kform {

namespace {
constexpr int kValuesPerRecord = 16;
constexpr double kMissing = 9999.0;
constexpr double kReadFailed = -9999.0;
// A point within a thousandth of a cell of an edge counts as lying on it:
// below kNearLow or above kNearHigh in parts of the cell.
constexpr double kNearLow = 0.001;
constexpr double kNearHigh = 0.999;
}  // namespace

double interpolate_geoid(double y, double x, const GeoidVariant &variant) {
    const GeoidModel &m = geoid_model();
    if (!geoid_model_is_open()) return kReadFailed;
    if (variant.trace) geoid_trace_start(m);
    double result = kMissing;
    // Bounds, written so that a NaN coordinate is outside as well.
    if (y >= m.row_min && y <= m.row_max && x >= m.col_min && x <= m.col_max) {
        int64_t r, j;
        if (variant.absolute_cells) {
            r = int64_t(m.nrows) - 1 -
                (int64_t(cell_number(y, m.row_step)) - m.row_origin_cell);
            j = 1 + int64_t(cell_number(x, m.col_step)) - m.col_origin_cell;
        } else {
            r = int64_t(m.nrows) - 1 - cell_number(y - m.row_min, m.row_step);
            j = int64_t(cell_number(x - m.col_min, m.col_step)) + 1;
        }
        if (r < 1) r = 1;
        if (r > m.nrows - 1) r = m.nrows - 1;
        if (j >= m.ncols) j = m.ncols - 1;
        if (j < 1) j = 1;
        int64_t rec = (r - 1) * m.recs_per_row + (j - 1) / kValuesPerRecord + 2;
        int p = static_cast<int>((j - 1) % kValuesPerRecord);
        const int last = kValuesPerRecord - 1;

        double nw = 0, ne = 0, sw = 0, se = 0;
        bool ok = read_geoid_record(rec);
        if (ok && variant.trace) geoid_trace_cell(r, j, rec);
        if (ok) {
            nw = geoid_record_value(p);
            if (p < last) {
                ne = geoid_record_value(p + 1);
            } else if ((ok = read_geoid_record(rec + 1))) {
                ne = geoid_record_value(0);
            }
        }
        if (ok && (ok = read_geoid_record(rec + m.recs_per_row))) {
            sw = geoid_record_value(p);
            if (p < last) {
                se = geoid_record_value(p + 1);
            } else if ((ok = read_geoid_record(rec + m.recs_per_row + 1))) {
                se = geoid_record_value(0);
            }
        }
        if (!ok) {
            result = kReadFailed;
        } else {
            double fy = (m.row_max - double(r - 1) * m.row_step - y) / m.row_step;
            double fx = (x - double(j - 1) * m.col_step - m.col_min) / m.col_step;
            // A node without data holds 9999; a value that is not a number
            // is treated the same way rather than spreading into the result.
            auto missing = [](double v) { return !std::isfinite(v) || std::round(v) == kMissing; };
            bool mnw = missing(nw), mne = missing(ne), msw = missing(sw), mse = missing(se);
            int count = mnw + mne + msw + mse;
            bool usable = true;
            const double lo = kNearLow, hi = kNearHigh;
            // The corners used where some have no data: those of the edge
            // (or node) the point lies on that have data.
            bool unw = false, une = false, usw = false, use = false;
            if (count == 4) {
                usable = false;
            } else if (count > 0) {
                if (fy >= lo && fy <= hi && fx >= lo && fx <= hi) {
                    usable = false;
                } else if (fy < lo) {
                    usable = (!mnw && !mne) || (!mnw && fx < lo) || (!mne && fx > hi);
                    unw = !mnw;
                    une = !mne;
                } else if (fy > hi) {
                    usable = (!msw && !mse) || (!msw && fx < lo) || (!mse && fx > hi);
                    usw = !msw;
                    use = !mse;
                } else if (fx < lo) {
                    usable = !mnw && !msw;
                    unw = usw = true;
                } else {
                    usable = !mne && !mse;
                    une = use = true;
                }
            }
            if (!usable) {
                result = kMissing;
            } else if (count == 0) {
                result = (1 - fx) * ((1 - fy) * nw + fy * sw) + fx * ((1 - fy) * ne + fy * se);
            } else {
                // Bilinear weights over the corners used, renormalised to
                // sum to one.
                const double wnw = (1 - fx) * (1 - fy), wne = fx * (1 - fy);
                const double wsw = (1 - fx) * fy, wse = fx * fy;
                double sum = 0, weight = 0;
                if (unw) sum += wnw * nw, weight += wnw;
                if (une) sum += wne * ne, weight += wne;
                if (usw) sum += wsw * sw, weight += wsw;
                if (use) sum += wse * se, weight += wse;
                result = weight > 0 ? sum / weight : kMissing;
            }
        }
    }
    if (variant.trace) geoid_trace_write();
    return result;
}

}  // namespace kform
