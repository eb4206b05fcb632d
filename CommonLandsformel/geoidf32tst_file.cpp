// geoidf32tst_file.cpp - the geoid model file: opening it (regular files
// only), reading its 64-byte records by number in either byte order, and
// validating the header into the model's grid dimensions. Each thread reads
// with its own record buffer and header.
//
// A model file is read whole into memory once and kept as an immutable
// image, shared by every thread; each lookup makes sure that the name still
// leads to the same unchanged file and reads the file again otherwise. A
// watch on the name (file_watch.h) tells that with one read of its empty
// event queue; once it has seen something happen to the file or to a folder
// on its way, or where the name cannot be watched (a relative path, a
// symbolic link on the way, no watches left), one stat of the name compares
// device, inode, size, and modification and change times to the nanosecond.
// So a file replaced, rewritten, truncated or removed between two lookups,
// or a new name from InitVanta, takes effect at the next lookup, as when the
// file was opened for each one. (Through a stat alone, a filesystem that
// keeps only coarse timestamps could hide a rewrite of the same size within
// one clock tick.) A file too large to keep is read record by record as
// before.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "file_watch.h"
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

#ifdef KFORM_POSIX_FILES
// Largest model file kept in memory; the national models are about 2 MB.
constexpr off_t kMaxImageBytes = off_t(256) << 20;

// What tells one state of a file from another.
struct FileIdentity {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime, ctime;
};

bool same_file(const FileIdentity &a, const FileIdentity &b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
           a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec &&
           a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec;
}

FileIdentity identity_of(const struct stat &st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A model file as read whole: never changed once published.
struct ModelImage {
    std::string path;
    FileIdentity id;
    std::vector<char> bytes;
};

// The image read last, by any thread: the next thread that looks the same
// file up takes it instead of reading the file again.
std::mutex g_image_lock;
std::shared_ptr<const ModelImage> g_last_image;
#endif

// What one thread keeps of the model file: the open file or image, the
// header of the model last opened, its path and the record last read.
struct ModelFile {
#ifdef KFORM_POSIX_FILES
    int fd = -1;  // the open model file when it is read record by record, -1 otherwise
    std::shared_ptr<const ModelImage> image;   // the image of the model last opened
    bool image_open = false;                   // whether the open model is that image
    std::shared_ptr<const ModelImage> recent;  // the image this thread used last
    bool recent_watched = false;  // checked after the watch on its name was armed
    std::shared_ptr<const ModelImage> header_of;  // the image whose header model holds
    bool header_absolute = false;                 // and the variant it was read with
    char name[kGeoidNameLength] = {};             // the name path was made from
    bool name_usable = false;                     // whether it gave a path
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

#ifdef KFORM_POSIX_FILES
bool model_is_open() { return g_file.fd >= 0 || g_file.image_open; }

// Makes m the open model's image.
void open_image(const std::shared_ptr<const ModelImage> &m) {
    if (g_file.image != m) g_file.image = m;
    g_file.image_open = true;
}

// Reads the whole of the open file fd of identity id into a new image.
std::shared_ptr<const ModelImage> read_image(int fd, const char *path, const FileIdentity &id) {
    auto image = std::make_shared<ModelImage>();
    image->path = path;
    image->id = id;
    image->bytes.resize(static_cast<size_t>(id.size));
    size_t done = 0;
    while (done < image->bytes.size()) {
        const ssize_t n = ::pread(fd, image->bytes.data() + done, image->bytes.size() - done,
                                  static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return nullptr;
        if (n == 0) break;  // shorter than it was a moment ago: what is there
        done += static_cast<size_t>(n);
    }
    image->bytes.resize(done);
    return image;
}

// Opens path for reading if it is a regular file: from the image of this
// thread or of the process when the file has not changed since, otherwise
// by reading it (whole, or record by record when it is too large to keep).
// Opening does not block on a FIFO; the check is made on the file actually
// opened.
bool model_open(const char *path) {
    // The image this thread checked last, while its watch has seen nothing
    // happen to the name or the file since: no need to look at the file.
    FileWatch &watch = FileWatch::of_this_thread();
    watch.poll();  // once a lookup: the trace file's name is told by the same poll
    const bool quiet = watch.quiet(FileWatch::kModel, path);
    if (quiet && g_file.recent_watched) {
        open_image(g_file.recent);
        return true;
    }
    // The watch is armed before the file is looked at, so that a change
    // made from now on is seen by the next lookup.
    const bool watched = quiet || watch.arm(FileWatch::kModel, path, true);
    g_file.recent_watched = false;
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const FileIdentity id = identity_of(st);
    const auto fits = [&](const std::shared_ptr<const ModelImage> &m) {
        return m && same_file(m->id, id) && m->path == path;
    };
    if (fits(g_file.recent)) {
        open_image(g_file.recent);
        g_file.recent_watched = watched;
        return true;
    }
    {
        std::lock_guard<std::mutex> hold(g_image_lock);
        if (fits(g_last_image)) {
            g_file.recent = g_last_image;
            open_image(g_file.recent);
            g_file.recent_watched = watched;
            return true;
        }
    }
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (st.st_size > kMaxImageBytes) {
        g_file.fd = fd;
        return true;
    }
    auto image = read_image(fd, path, identity_of(st));
    ::close(fd);
    if (!image) return false;
    // Kept only when it is the file as it stands: one changed while it was
    // read is read again by the next lookup.
    struct stat now;
    const bool steady = ::stat(path, &now) == 0 && same_file(identity_of(now), image->id) &&
                        image->bytes.size() == static_cast<size_t>(image->id.size);
    open_image(image);
    if (steady) {
        g_file.recent = image;
        g_file.recent_watched = watched;
        std::lock_guard<std::mutex> hold(g_image_lock);
        g_last_image = image;
    }
    return true;
}

void model_close() {
    if (g_file.fd >= 0) ::close(g_file.fd);
    g_file.fd = -1;
    g_file.image_open = false;
}

bool read_record(int64_t rec) {
    if (rec < 1) return false;
    if (g_file.image_open) {
        const std::vector<char> &b = g_file.image->bytes;
        if (rec - 1 > static_cast<int64_t>(b.size() / kRecordBytes) - 1) return false;
        std::memcpy(g_file.record, b.data() + (rec - 1) * kRecordBytes, kRecordBytes);
        return true;
    }
    if (g_file.fd < 0) return false;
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
#ifdef KFORM_POSIX_FILES
    // The path of the name this thread saw last, made again only for another name.
    if (std::memcmp(name, g_file.name, kGeoidNameLength) != 0) {
        std::memcpy(g_file.name, name, kGeoidNameLength);
        g_file.name_usable = geoid_path_from_name(name, g_file.path);
    }
    if (!g_file.name_usable || !model_open(g_file.path)) return false;
#else
    if (!geoid_path_from_name(name, g_file.path) || !model_open(g_file.path)) return false;
#endif
#ifdef KFORM_POSIX_FILES
    // The header of the image this thread opened last, read again only for
    // another image or another variant.
    if (g_file.image_open && g_file.image == g_file.header_of &&
        variant.absolute_cells == g_file.header_absolute)
        return true;
    g_file.header_of.reset();
#endif
    if (!read_header(variant, m)) {
        close_geoid_model();
        return false;
    }
#ifdef KFORM_POSIX_FILES
    if (g_file.image_open) {
        g_file.header_of = g_file.image;
        g_file.header_absolute = variant.absolute_cells;
    }
#endif
    return true;
}

bool geoid_model_is_open() { return model_is_open(); }

bool read_geoid_record(int64_t rec) { return read_record(rec); }

double geoid_record_value(int k) {
    return static_cast<double>(geoid_load<float>(g_file.record + 4 * k, g_file.model.swapped));
}

}  // namespace kform
