// geoidf32tst_trace.cpp - the trace file of the geoid interpolation: the
// builds that keep one write two text lines on every interpolation (the grid
// header, then the cell and record used), replacing what the file held. Each
// thread gathers its own text; the file is written by one thread at a time.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "file_watch.h"
#include "geoid.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define KFORM_POSIX_FILES 1
#endif

namespace kform {

namespace {

// Widths of the fixed-width fields of the trace lines.
constexpr int kRealWidth = 14;
constexpr int kIntWidth = 10;

// The text of the interpolation in progress on this thread.
struct TraceText {
    char text[256] = {};
    int len = 0;
};
thread_local TraceText g_text;

// The trace file, shared by every thread and written under its lock.
struct TraceFile {
    std::mutex lock;
#ifdef KFORM_POSIX_FILES
    // The trace file stays open between interpolations while its name still
    // leads to it, so that tracing costs one check and one write a query.
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;  // of the file, as this process last left it
    char path[4096] = {};
    // Counts the files opened: a thread whose watch on the name has been
    // quiet since it found this file under it writes without looking.
    unsigned opened = 0;
    ~TraceFile() {
        if (fd >= 0) ::close(fd);
    }
#endif
};
TraceFile g_trace_file;

#ifdef KFORM_POSIX_FILES
// The open trace file this thread last found under its name (opened + 1; 0
// for none), after arming its watch on the name.
thread_local unsigned g_trace_found = 0;
#endif

// Appends value right-aligned in a field of width characters, or a field of
// asterisks when it does not fit.
void trace_field(const char *text, int width) {
    TraceText &g = g_text;
    int len = static_cast<int>(std::strlen(text));
    if (g.len + width + 1 >= static_cast<int>(sizeof g.text)) return;
    if (len > width) {
        std::memset(g.text + g.len, '*', static_cast<std::size_t>(width));
    } else {
        std::memset(g.text + g.len, ' ', static_cast<std::size_t>(width - len));
        std::memcpy(g.text + g.len + width - len, text, static_cast<std::size_t>(len));
    }
    g.len += width;
}

void trace_real(double v) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.8f", v);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) {
        std::memset(buf, '*', 15);  // too wide: asterisks
        buf[15] = '\0';
    }
    trace_field(buf, kRealWidth);
}

void trace_int(int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    trace_field(buf, kIntWidth);
}

void trace_newline() {
    TraceText &g = g_text;
    if (g.len + 1 < static_cast<int>(sizeof g.text)) g.text[g.len++] = '\n';
}

// The folders kform (and .cache) of a trace path made where missing, private
// to the user; a trace path of $KFORM_TRACE_DIR is used as it is.
void make_trace_folder(const char *path) {
#ifdef KFORM_POSIX_FILES
    char dir[4096];
    const std::size_t len = std::strlen(path);
    if (len >= sizeof dir || len < 14 || std::strcmp(path + len - 14, "/kform/testfil") != 0)
        return;
    std::memcpy(dir, path, len - 8);
    dir[len - 8] = '\0';  // ".../kform"
    if (::mkdir(dir, 0700) == 0 || errno != ENOENT) return;
    char *cache = std::strrchr(dir, '/');
    *cache = '\0';  // ".../.cache"
    if (::mkdir(dir, 0700) != 0) return;
    *cache = '/';
    ::mkdir(dir, 0700);
#else
    (void)path;
#endif
}

}  // namespace

namespace {

// The header line of the grid last traced on this thread: formatted once
// per grid rather than once per interpolation.
struct TraceHeader {
    double fields[6] = {};
    int32_t nrows = -1, ncols = -1;
    char text[sizeof TraceText::text] = {};
    int len = 0;
};
thread_local TraceHeader g_header;

}  // namespace

void geoid_trace_start(const GeoidModel &m) {
    TraceHeader &c = g_header;
    const double fields[6] = {m.row_min, m.row_max, m.col_min, m.col_max, m.row_step, m.col_step};
    if (c.len > 0 && std::memcmp(c.fields, fields, sizeof fields) == 0 && c.nrows == m.nrows &&
        c.ncols == m.ncols) {
        std::memcpy(g_text.text, c.text, static_cast<std::size_t>(c.len));
        g_text.len = c.len;
        return;
    }
    g_text.len = 0;
    for (double v : fields) trace_real(v);
    trace_int(m.nrows);
    trace_int(m.ncols);
    trace_newline();
    std::memcpy(c.fields, fields, sizeof fields);
    c.nrows = m.nrows;
    c.ncols = m.ncols;
    std::memcpy(c.text, g_text.text, static_cast<std::size_t>(g_text.len));
    c.len = g_text.len;
}

void geoid_trace_cell(int64_t row, int64_t col, int64_t record) {
    trace_int(row);
    trace_int(col);
    trace_int(record);
    trace_newline();
}

// Any failure is ignored: the trace never affects a result. The file is
// private to its user (created 0600 in a folder of the user's own, never in
// a shared one), written in one call, never through a symbolic link and only
// when it is a regular file of our own.
void geoid_trace_write() {
    TraceText &g = g_text;
    TraceFile &t = g_trace_file;
    char path[sizeof t.path];
    geoid_trace_path(path, sizeof path);
    if (!path[0]) return;  // no place of the user's own
#ifdef KFORM_POSIX_FILES
    std::lock_guard<std::mutex> hold(t.lock);
    struct stat st;
    // The lookup polled the watch when it opened the model.
    FileWatch &watch = FileWatch::of_this_thread();
    if (t.fd >= 0 &&
        !(g_trace_found == t.opened + 1 && watch.quiet(FileWatch::kTrace, path))) {
        // Keep the open file only if the name still leads to it: a removed
        // or replaced trace file, or another directory, means reopening.
        g_trace_found = 0;
        const bool watched = watch.arm(FileWatch::kTrace, path, false);
        if (std::strcmp(path, t.path) != 0 || ::lstat(path, &st) != 0 ||
            st.st_dev != t.dev || st.st_ino != t.ino) {
            ::close(t.fd);
            t.fd = -1;
        } else {
            t.size = st.st_size;
            if (watched) g_trace_found = t.opened + 1;
        }
    }
    if (t.fd < 0) {
        make_trace_folder(path);
        int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) return;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(fd);
            return;
        }
        // A trace file left readable to others by an earlier version.
        if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
            ::close(fd);
            return;
        }
        t.fd = fd;
        t.dev = st.st_dev;
        t.ino = st.st_ino;
        t.size = st.st_size;
        ++t.opened;
        std::memcpy(t.path, path, sizeof path);
    }
    const ssize_t w = ::pwrite(t.fd, g.text, static_cast<std::size_t>(g.len), 0);
    if (w < 0) return;
    // Cut off what an earlier, longer trace left behind.
    if (t.size > w && ::ftruncate(t.fd, static_cast<off_t>(w)) != 0) return;
    t.size = w;
#else
    std::lock_guard<std::mutex> hold(t.lock);
    std::FILE *f = std::fopen(path, "wb");
    if (!f) return;
    std::fwrite(g.text, 1, static_cast<std::size_t>(g.len), f);
    std::fclose(f);
#endif
}

// The trace file "testfil" of the user's own: in $KFORM_TRACE_DIR, else in
// the folder kform of $XDG_RUNTIME_DIR, of $XDG_CACHE_HOME or of
// $HOME/.cache (each only when it is an absolute path). Empty when there is
// none of them: the trace is then not written.
void geoid_trace_path(char *path, std::size_t size) {
    const auto absolute = [](const char *name) {
        const char *v = std::getenv(name);
        return v && v[0] == '/' ? v : nullptr;
    };
    const char *dir = absolute("KFORM_TRACE_DIR");
    const char *sub = "";
    if (!dir && (dir = absolute("XDG_RUNTIME_DIR"))) sub = "kform/";
    if (!dir && (dir = absolute("XDG_CACHE_HOME"))) sub = "kform/";
    if (!dir && (dir = absolute("HOME"))) sub = ".cache/kform/";
    path[0] = '\0';
    if (!dir) return;
    const std::size_t len = std::strlen(dir);
    const bool slash = dir[len - 1] == '/';
    const int n = std::snprintf(path, size, "%s%s%stestfil", dir, slash ? "" : "/", sub);
    if (n < 0 || static_cast<std::size_t>(n) >= size) path[0] = '\0';
}

}  // namespace kform
