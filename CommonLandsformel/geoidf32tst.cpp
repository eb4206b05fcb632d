// geoidf32tst.cpp - the geoid model: opening and validating the binary model
// file (64-byte records in either byte order), interpolating a geoid height
// in its grid, projecting query points onto grids stored in UTM coordinates,
// and the trace file of the last interpolation. The model file is opened and
// closed by every query, so nothing but the last header survives a query;
// each thread queries with its own file, header and trace text, and the trace
// file is written by one interpolation at a time.
#include "geoid.h"

#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <cstring>

#include "dataset.h"
#include "inidll.h"
#include "kform.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define KFORM_POSIX_FILES 1
#endif

namespace kform {

namespace {

constexpr int kRecordBytes = 64;
constexpr int kValuesPerRecord = 16;
constexpr double kMissing = 9999.0;
constexpr double kReadFailed = -9999.0;
constexpr double kDegToRad = 0.01745329252;
constexpr double kHeaderLimit = 1.0e10;
// Largest grid the 32-bit record numbers can address.
constexpr double kMaxRecords = 2147483647.0;

// What one thread's queries keep: the open model file, the header of the
// model last opened, the projection constants of a projected grid and the
// trace text of the interpolation in progress.
struct GeoidState {
#ifdef KFORM_POSIX_FILES
    int fd = -1;  // the open model file, -1 when closed
    ~GeoidState() {
        if (fd >= 0) ::close(fd);
    }
#else
    std::FILE *file = nullptr;
#endif
    GeoidModel model = {};
    TmConstants tm = {};
    char path[kGeoidNameLength + 1] = {};
    char record[kRecordBytes] = {};
    char trace[256] = {};
    int trace_len = 0;
};
thread_local GeoidState g_geoid;

// The trace file, shared by every thread and written under its lock.
struct TraceFile {
    std::mutex lock;
#ifdef KFORM_POSIX_FILES
    // The trace file stays open between interpolations while its name still
    // leads to it, so that tracing costs one check and one write a query.
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    char path[4096] = {};
    ~TraceFile() {
        if (fd >= 0) ::close(fd);
    }
#endif
};
TraceFile g_trace_file;

template <class T>
T load(const char *bytes, bool swap) {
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

// The model file is read by record number with positioned reads: one system
// call a record, no read-ahead.
#ifdef KFORM_POSIX_FILES
bool model_is_open() { return g_geoid.fd >= 0; }

// Opens path for reading if it is a regular file. Opening does not block
// on a FIFO; the check is made on the file actually opened.
bool model_open(const char *path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    g_geoid.fd = fd;
    return true;
}

void model_close() {
    if (g_geoid.fd >= 0) ::close(g_geoid.fd);
    g_geoid.fd = -1;
}

// Reads record number rec (from 1) into g_geoid.record.
bool read_record(int64_t rec) {
    if (g_geoid.fd < 0 || rec < 1) return false;
    ssize_t n = ::pread(g_geoid.fd, g_geoid.record, kRecordBytes,
                        static_cast<off_t>((rec - 1) * kRecordBytes));
    return n == kRecordBytes;
}
#else
bool model_is_open() { return g_geoid.file != nullptr; }

bool model_open(const char *path) {
    if (!is_regular_file(path)) return false;  // a FIFO would block
    g_geoid.file = std::fopen(path, "rb");
    if (g_geoid.file) std::setvbuf(g_geoid.file, nullptr, _IONBF, 0);
    return g_geoid.file != nullptr;
}

void model_close() {
    if (g_geoid.file) std::fclose(g_geoid.file);
    g_geoid.file = nullptr;
}

bool read_record(int64_t rec) {
    if (!g_geoid.file || rec < 1 || rec > (LONG_MAX / kRecordBytes)) return false;
    if (std::fseek(g_geoid.file, static_cast<long>((rec - 1) * kRecordBytes), SEEK_SET) != 0)
        return false;
    return std::fread(g_geoid.record, 1, kRecordBytes, g_geoid.file) ==
           static_cast<std::size_t>(kRecordBytes);
}
#endif

// Value k (0..15) of the record last read, widened to double.
double record_value(int k) {
    return static_cast<double>(
        load<float>(g_geoid.record + 4 * k, g_geoid.model.swapped));
}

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

// ---- Trace file -------------------------------------------------------------

// Appends value right-aligned in a field of width characters, or a field of
// asterisks when it does not fit.
void trace_field(const char *text, int width) {
    GeoidState &g = g_geoid;
    int len = static_cast<int>(std::strlen(text));
    if (g.trace_len + width + 1 >= static_cast<int>(sizeof g.trace)) return;
    if (len > width) {
        std::memset(g.trace + g.trace_len, '*', static_cast<std::size_t>(width));
    } else {
        std::memset(g.trace + g.trace_len, ' ', static_cast<std::size_t>(width - len));
        std::memcpy(g.trace + g.trace_len + width - len, text, static_cast<std::size_t>(len));
    }
    g.trace_len += width;
}

void trace_real(double v) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.8f", v);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) {
        std::memset(buf, '*', 15);  // too wide: asterisks
        buf[15] = '\0';
    }
    trace_field(buf, 14);
}

void trace_int(int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    trace_field(buf, 10);
}

void trace_newline() {
    GeoidState &g = g_geoid;
    if (g.trace_len + 1 < static_cast<int>(sizeof g.trace)) g.trace[g.trace_len++] = '\n';
}

// Replaces the content of the trace file with the text gathered during the
// interpolation. Any failure is ignored: the trace never affects a result.
// The file is written in one call, never through a symbolic link and only
// when it is a regular file of our own, so that a file planted under the
// fixed name in a shared directory cannot be overwritten through it.
void trace_flush() {
    GeoidState &g = g_geoid;
    TraceFile &t = g_trace_file;
    char path[sizeof t.path];
    geoid_trace_path(path, sizeof path);
#ifdef KFORM_POSIX_FILES
    std::lock_guard<std::mutex> hold(t.lock);
    struct stat st;
    if (t.fd >= 0) {
        // Keep the open file only if the name still leads to it: a removed
        // or replaced trace file, or another directory, means reopening.
        if (std::strcmp(path, t.path) != 0 || ::lstat(path, &st) != 0 ||
            st.st_dev != t.dev || st.st_ino != t.ino) {
            ::close(t.fd);
            t.fd = -1;
        }
    }
    if (t.fd < 0) {
        int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0) return;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(fd);
            return;
        }
        t.fd = fd;
        t.dev = st.st_dev;
        t.ino = st.st_ino;
        std::memcpy(t.path, path, sizeof path);
    }
    ssize_t w = ::pwrite(t.fd, g.trace, static_cast<std::size_t>(g.trace_len), 0);
    // Cut off what an earlier, longer trace left behind.
    if (w >= 0 && st.st_size > w) (void)!::ftruncate(t.fd, static_cast<off_t>(w));
#else
    std::lock_guard<std::mutex> hold(t.lock);
    std::FILE *f = std::fopen(path, "wb");
    if (!f) return;
    std::fwrite(g.trace, 1, static_cast<std::size_t>(g.trace_len), f);
    std::fclose(f);
#endif
}

}  // namespace

void geoid_trace_path(char *path, std::size_t size) {
    const char *dir = std::getenv("TMPDIR");
    const char *name = "testfil";
    if (!dir || dir[0] != '/' || std::strlen(dir) + 10 > size) dir = "/tmp";
    std::size_t len = std::strlen(dir);
    bool slash = len > 0 && dir[len - 1] == '/';
    std::snprintf(path, size, "%s%s%s", dir, slash ? "" : "/", name);
}

const GeoidModel &geoid_model() { return g_geoid.model; }

int32_t cell_number(double x, double step) {
    double q = x >= 0.0 ? (x + step * 0.000001) / step : (x - step * 0.999999) / step;
    return static_cast<int32_t>(q);  // truncation toward zero
}

void close_geoid_model() { model_close(); }

bool open_geoid_model(const GeoidVariant &variant) {
    GeoidState &g = g_geoid;
    GeoidModel &m = g.model;
    close_geoid_model();
    // Only regular files: a directory cannot be read and a FIFO would block.
    char name[kGeoidNameLength];
    geoid_file_name(name);
    if (!geoid_path_from_name(name, g.path) || !model_open(g.path)) return false;

    bool ok = read_record(1);
    if (ok) {
        const char *r = g.record;
        m.magic = load<int32_t>(r, false);
        m.swapped = false;
        if (m.magic != 777) {
            m.magic = load<int32_t>(r, true);
            m.swapped = true;
        }
        ok = m.magic == 777;
    }
    if (ok) {
        const char *r = g.record;
        bool s = m.swapped;
        m.row_min = load<double>(r + 4, s);
        m.row_max = load<double>(r + 12, s);
        m.col_min = load<double>(r + 20, s);
        m.col_max = load<double>(r + 28, s);
        m.row_step = load<double>(r + 36, s);
        m.col_step = load<double>(r + 44, s);
        m.projected = load<int32_t>(r + 52, s);
        m.ellipsoid = load<int32_t>(r + 56, s);
        m.zone = load<int32_t>(r + 60, s);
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
    if (!ok) {
        close_geoid_model();
        return false;
    }
    if (cell_fits(m.row_min, m.row_step) && cell_fits(m.col_min, m.col_step)) {
        m.row_origin_cell = cell_number(m.row_min, m.row_step);
        m.col_origin_cell = cell_number(m.col_min, m.col_step);
    } else {
        m.row_origin_cell = m.col_origin_cell = 0;  // never used by this build
    }
    return true;
}

double interpolate_geoid(double y, double x, const GeoidVariant &variant) {
    GeoidState &g = g_geoid;
    const GeoidModel &m = g.model;
    if (!model_is_open()) return kReadFailed;
    g.trace_len = 0;
    if (variant.trace) {
        trace_real(m.row_min);
        trace_real(m.row_max);
        trace_real(m.col_min);
        trace_real(m.col_max);
        trace_real(m.row_step);
        trace_real(m.col_step);
        trace_int(m.nrows);
        trace_int(m.ncols);
        trace_newline();
    }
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

        double nw = 0, ne = 0, sw = 0, se = 0;
        bool ok = read_record(rec);
        if (ok && variant.trace) {
            trace_int(r);
            trace_int(j);
            trace_int(rec);
            trace_newline();
        }
        if (ok) {
            nw = record_value(p);
            if (p < 15) {
                ne = record_value(p + 1);
            } else if ((ok = read_record(rec + 1))) {
                ne = record_value(0);
            }
        }
        if (ok && (ok = read_record(rec + m.recs_per_row))) {
            sw = record_value(p);
            if (p < 15) {
                se = record_value(p + 1);
            } else if ((ok = read_record(rec + m.recs_per_row + 1))) {
                se = record_value(0);
            }
        }
        if (!ok) {
            result = kReadFailed;
        } else {
            double fy = (m.row_max - double(r - 1) * m.row_step - y) / m.row_step;
            double fx = (x - double(j - 1) * m.col_step - m.col_min) / m.col_step;
            // A node without data holds 9999; a value that is not a number
            // is treated the same way rather than spreading into the result.
            auto missing = [](double v) { return !std::isfinite(v) || std::round(v) == 9999.0; };
            bool mnw = missing(nw), mne = missing(ne), msw = missing(sw), mse = missing(se);
            int count = mnw + mne + msw + mse;
            bool usable = true;
            if (count == 4) {
                usable = false;
            } else if (count > 0) {
                if (fy >= 0.001 && fy <= 0.999 && fx >= 0.001 && fx <= 0.999) {
                    usable = false;
                } else if (fy < 0.001) {
                    usable = (!mnw && !mne) || (!mnw && fx < 0.001) || (!mne && fx > 0.999);
                    sw = se = 0;
                } else if (fy > 0.999) {
                    usable = (!msw && !mse) || (!msw && fx < 0.001) || (!mse && fx > 0.999);
                    nw = ne = 0;
                } else if (fx < 0.001) {
                    usable = !mnw && !msw;
                    ne = se = 0;
                } else {
                    usable = !mne && !mse;
                    nw = sw = 0;
                }
                if (mnw) nw = 0;
                if (mne) ne = 0;
                if (msw) sw = 0;
                if (mse) se = 0;
            }
            result = usable ? (1 - fx) * ((1 - fy) * nw + fy * sw) + fx * ((1 - fy) * ne + fy * se)
                            : kMissing;
        }
    }
    if (variant.trace) trace_flush();
    return result;
}

bool tm_constants(int32_t ellipsoid, int32_t zone, TmConstants &c) {
    static const double kA[3] = {6378137.0, 6378388.0, 6378206.4};
    static const double kF[3] = {1.0 / 298.2572236, 1.0 / 297.0, 1.0 / 294.9786982};
    if (ellipsoid < 1 || ellipsoid > 3 || zone < 1 || zone > 60) return false;
    double a = kA[ellipsoid - 1], f = kF[ellipsoid - 1];
    double n = f / (2.0 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n;
    c.n = n;
    c.qn = 0.9996 * a / (1.0 + n) * (1.0 + n2 / 4.0 + n4 / 64.0);
    c.lambda0 = ((zone - 30) * 6 - 3) * kDegToRad;
    c.cbg[0] = n * (-2.0 + n * (2.0 / 3.0 + n * (4.0 / 3.0 - (82.0 / 45.0) * n)));
    c.cbg[1] = n2 * (5.0 / 3.0 + n * (-16.0 / 15.0 - (13.0 / 9.0) * n));
    c.cbg[2] = n3 * (-26.0 / 15.0 + (34.0 / 21.0) * n);
    c.cbg[3] = (1237.0 / 630.0) * n4;
    c.gtu[0] = n * (1.0 / 2.0 + n * (-2.0 / 3.0 + n * (5.0 / 16.0 + (41.0 / 180.0) * n)));
    c.gtu[1] = n2 * (13.0 / 48.0 + n * (-3.0 / 5.0 + (557.0 / 1440.0) * n));
    c.gtu[2] = n3 * (61.0 / 240.0 - (103.0 / 140.0) * n);
    c.gtu[3] = (49561.0 / 161280.0) * n4;
    return true;
}

bool tm_forward(const TmConstants &c, double latitude, double longitude, double &northing,
                double &easting) {
    // Gaussian latitude: Clenshaw summation of sum cbg_k sin(2k phi).
    double two_cos = 2.0 * std::cos(2.0 * latitude);
    double b1 = 0.0, b2 = 0.0;
    for (int k = 3; k >= 0; --k) {
        double b0 = c.cbg[k] + two_cos * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    double chi = latitude + b1 * std::sin(2.0 * latitude);

    double dlam = longitude - c.lambda0;
    double q = std::cos(chi);
    if (q == 0.0) q = 1.0e-33;
    double cn = std::atan(std::sin(chi) / (std::cos(dlam) * q));
    double s = std::sin(dlam) * q;
    if (!(std::fabs(s) < 0.95)) return false;
    double ce = 0.5 * std::log((1.0 + s) / (1.0 - s));

    // Ellipsoidal correction: complex Clenshaw summation of sum gtu_k sin(2k z).
    std::complex<double> z2(2.0 * cn, 2.0 * ce);
    std::complex<double> zc = 2.0 * std::cos(z2);
    std::complex<double> c1(0.0, 0.0), c2(0.0, 0.0);
    for (int k = 3; k >= 0; --k) {
        std::complex<double> c0 = c.gtu[k] + zc * c1 - c2;
        c2 = c1;
        c1 = c0;
    }
    std::complex<double> corr = c1 * std::sin(z2);
    cn += corr.real();
    ce += corr.imag();
    northing = c.qn * cn;
    easting = c.qn * ce + 500000.0;
    return true;
}

void geoid_height_variant(const double &latitude, const double &longitude, double &height,
                          int32_t &status, const GeoidVariant &variant) {
    if (!open_geoid_model(variant)) {
        status = KFORM_ST_GEOID_FILE;
        return;
    }
    const GeoidModel &m = g_geoid.model;
    bool projected = m.projected != 0;
    if (projected) tm_constants(m.ellipsoid, m.zone, g_geoid.tm);
    double y = latitude - 180.0 * std::trunc(latitude / 180.0);
    double x = longitude - 360.0 * std::trunc(longitude / 360.0);
    double v = kMissing;
    bool inside = true;
    if (projected) {
        double northing = 0.0, easting = 0.0;
        inside = tm_forward(g_geoid.tm, latitude * kDegToRad, longitude * kDegToRad, northing,
                            easting);
        y = northing;
        x = easting;
    }
    if (inside) v = interpolate_geoid(y, x, variant);
    height = v;
    if (std::fabs(v - 9999.0) < 0.001)
        status = KFORM_ST_GEOID_OUTSIDE;
    else if (std::fabs(v + 9999.0) < 0.001)
        status = KFORM_ST_GEOID_RECORD;
    else
        status = 0;
    close_geoid_model();
}

void geoid_height(const double &latitude, const double &longitude, double &height,
                  int32_t &status) {
    const DataSet &d = dataset();
    geoid_height_variant(latitude, longitude, height, status,
                         GeoidVariant{d.geoid_absolute_cells, d.geoid_trace});
}

}  // namespace kform
