// geoidf32tst_file.cpp - the geoid model file: opening it (regular files
// only), reading its 64-byte records by number in either byte order, and
// validating the header into the model's grid dimensions. Each thread reads
// with its own open file, record buffer and header.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "geoid.h"
#include "inidll.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define KFORM_POSIX_FILES 1
#endif

namespace kform {

namespace {

constexpr int kRecordBytes = 64;
constexpr double kHeaderLimit = 1.0e10;
// Largest grid the 32-bit record numbers can address.
constexpr double kMaxRecords = 2147483647.0;
// The first word of a model file, read in the file's own byte order.
constexpr int32_t kMagic = 777;

// What one thread keeps of the model file: the open file, the header of the
// model last opened, its path and the record last read.
struct ModelFile {
#ifdef KFORM_POSIX_FILES
    int fd = -1;  // the open model file, -1 when closed
    ~ModelFile() {
        if (fd >= 0) ::close(fd);
    }
#else
    std::FILE *file = nullptr;
#endif
    GeoidModel model = {};
    char path[kGeoidNameLength + 1] = {};
    char record[kRecordBytes] = {};
};
thread_local ModelFile g_file;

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
bool model_is_open() { return g_file.fd >= 0; }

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
    g_file.fd = fd;
    return true;
}

void model_close() {
    if (g_file.fd >= 0) ::close(g_file.fd);
    g_file.fd = -1;
}

bool read_record(int64_t rec) {
    if (g_file.fd < 0 || rec < 1) return false;
    ssize_t n = ::pread(g_file.fd, g_file.record, kRecordBytes,
                        static_cast<off_t>((rec - 1) * kRecordBytes));
    return n == kRecordBytes;
}
#else
bool model_is_open() { return g_file.file != nullptr; }

bool model_open(const char *path) {
    if (!is_regular_file(path)) return false;  // a FIFO would block
    g_file.file = std::fopen(path, "rb");
    if (g_file.file) std::setvbuf(g_file.file, nullptr, _IONBF, 0);
    return g_file.file != nullptr;
}

void model_close() {
    if (g_file.file) std::fclose(g_file.file);
    g_file.file = nullptr;
}

bool read_record(int64_t rec) {
    if (!g_file.file || rec < 1 || rec > (LONG_MAX / kRecordBytes)) return false;
    if (std::fseek(g_file.file, static_cast<long>((rec - 1) * kRecordBytes), SEEK_SET) != 0)
        return false;
    return std::fread(g_file.record, 1, kRecordBytes, g_file.file) ==
           static_cast<std::size_t>(kRecordBytes);
}
#endif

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

// Reads the header record into m; false when it is unreadable or invalid.
bool read_header(const GeoidVariant &variant, GeoidModel &m) {
    bool ok = read_record(1);
    if (ok) {
        const char *r = g_file.record;
        m.magic = load<int32_t>(r, false);
        m.swapped = false;
        if (m.magic != kMagic) {
            m.magic = load<int32_t>(r, true);
            m.swapped = true;
        }
        ok = m.magic == kMagic;
    }
    if (ok) {
        const char *r = g_file.record;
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
    return ok;
}

}  // namespace

const GeoidModel &geoid_model() { return g_file.model; }

void close_geoid_model() { model_close(); }

bool open_geoid_model(const GeoidVariant &variant) {
    GeoidModel &m = g_file.model;
    close_geoid_model();
    // Only regular files: a directory cannot be read and a FIFO would block.
    char name[kGeoidNameLength];
    geoid_file_name(name);
    if (!geoid_path_from_name(name, g_file.path) || !model_open(g_file.path)) return false;
    if (!read_header(variant, m)) {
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

bool geoid_model_is_open() { return model_is_open(); }

bool read_geoid_record(int64_t rec) { return read_record(rec); }

double geoid_record_value(int k) {
    return static_cast<double>(load<float>(g_file.record + 4 * k, g_file.model.swapped));
}

}  // namespace kform
