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

constexpr int kRecordBytes = kGeoidRecordBytes;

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

// Reads the header record into m; false when it is unreadable or invalid.
bool read_header(const GeoidVariant &variant, GeoidModel &m) {
    return read_record(1) && parse_geoid_header(g_file.record, variant, m);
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
    return true;
}

bool geoid_model_is_open() { return model_is_open(); }

bool read_geoid_record(int64_t rec) { return read_record(rec); }

double geoid_record_value(int k) {
    return static_cast<double>(geoid_load<float>(g_file.record + 4 * k, g_file.model.swapped));
}

}  // namespace kform
