// output_file.cpp - outputs written in place or through a private temporary
// file and a rename (output_file.h), and the removal of the temporary files
// when a signal ends the command.
#include "output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace kformcli {

namespace {

// The descriptor a name stands for when it names one of the command's own
// ("-", /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1. Such an
// output is written through a copy of that descriptor, so that the caller's
// redirection holds with its position and append mode.
int named_descriptor(const std::string &path) {
    if (path == "-" || path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(prefix);
        if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 6) continue;
        int fd = 0;
        for (size_t i = n; i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

// ---- removal of temporary files on signals ----------------------------------

struct Entry {
    volatile std::sig_atomic_t used = 0;
    bool folder = false;
    char path[4096] = {};
};
Entry g_entries[16];
bool g_handlers_set = false;
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the files of a folder (one level) with calls that are safe in a
// signal handler.
void empty_folder(const char *path) {
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char buf[4096];
    for (int rounds = 0; rounds < 1000; ++rounds) {
        const long got = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (got <= 0) break;
        bool removed = false;
        for (long at = 0; at < got;) {
            // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name
            unsigned short reclen;
            std::memcpy(&reclen, buf + at + 16, sizeof reclen);
            if (reclen == 0) break;
            const char *name = buf + at + 19;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                removed = ::unlinkat(dir, name, 0) == 0 || removed;
            at += reclen;
        }
        if (!removed) break;
        ::lseek(dir, 0, SEEK_SET);
    }
    ::close(dir);
}

void remove_registered() {
    for (Entry &e : g_entries) {
        if (!e.used) continue;
        if (e.folder) {
            empty_folder(e.path);
            ::rmdir(e.path);
        } else {
            ::unlink(e.path);
        }
    }
}

// The handler resets itself on entry (SA_RESETHAND) and is not blocked while
// it runs (SA_NODEFER): the signal raised again ends the command at once,
// with the status the signal gives.
void on_signal(int sig) {
    remove_registered();
    ::raise(sig);
}

void set_handlers() {
    if (g_handlers_set) return;
    g_handlers_set = true;
    for (int sig : kSignals) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

int remove_on_signal(const std::string &path, bool folder) {
    set_handlers();
    if (path.size() >= sizeof g_entries[0].path) return -1;
    for (int i = 0; i < static_cast<int>(sizeof g_entries / sizeof g_entries[0]); ++i) {
        Entry &e = g_entries[i];
        if (e.used) continue;
        std::memcpy(e.path, path.c_str(), path.size() + 1);
        e.folder = folder;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        e.used = 1;
        return i;
    }
    return -1;
}

void forget_on_signal(int entry) {
    if (entry >= 0 && entry < static_cast<int>(sizeof g_entries / sizeof g_entries[0]))
        g_entries[entry].used = 0;
}

bool write_fully(int fd, const char *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put >= 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor someone made non-blocking: wait until it takes more.
            struct pollfd p = {fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return false;
    }
    return true;
}

// ---- OutputFile -------------------------------------------------------------

bool OutputFile::fail(const std::string &cause) {
    error_ = cause;
    return false;
}

bool OutputFile::open(const std::string &path) {
    abort();
    name_ = path;
    error_.clear();
    in_place_ = false;
    if (path.empty()) return fail("no file name");
    const int named = named_descriptor(path);
    if (named >= 0) {
        fd_ = ::fcntl(named, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) return fail(std::strerror(errno));
        in_place_ = true;
        return true;
    }
    // The name may change between the look and the open: a device replaced
    // by a regular file is looked at again, never written in place.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st;
        const bool exists = ::stat(path.c_str(), &st) == 0;
        if (!exists && errno != ENOENT) return fail(std::strerror(errno));
        if (exists && S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
        if (exists && !S_ISREG(st.st_mode)) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT) continue;
                return fail(std::strerror(errno));
            }
            struct stat now;
            if (::fstat(fd, &now) != 0 || S_ISREG(now.st_mode)) {
                ::close(fd);
                continue;
            }
            fd_ = fd;
            in_place_ = true;
            return true;
        }
        // A regular file (the one a link leads to), or a new one.
        std::string target = path;
        if (exists) {
            if (char *real = ::realpath(path.c_str(), nullptr)) {
                target = real;
                std::free(real);
            }
        }
        std::string temp = target + ".kform-XXXXXX";
        const int fd = ::mkostemp(&temp[0], O_CLOEXEC);
        if (fd < 0) return fail(std::string("cannot make a temporary file beside it: ") +
                                std::strerror(errno));
        mode_t mode;
        if (exists) {
            // Root keeps the owner of the file it replaces; anyone else
            // becomes its owner, as with any new file.
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(fd, mode) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return fail(std::strerror(error));
        }
        fd_ = fd;
        temp_ = temp;
        final_ = target;
        slot_ = remove_on_signal(temp_, false);
        return true;
    }
    return fail("it changes between a file and something else while it is opened");
}

std::FILE *OutputFile::stream() {
    if (!stream_ && fd_ >= 0) stream_ = ::fdopen(fd_, "w");
    return stream_;
}

bool OutputFile::write(const char *data, size_t size) {
    if (stream_) {
        if (std::fwrite(data, 1, size, stream_) == size) return true;
        return fail(std::strerror(errno ? errno : EIO));
    }
    if (fd_ < 0) return fail("not open");
    if (write_fully(fd_, data, size)) return true;
    return fail(std::strerror(errno));
}

bool OutputFile::commit() {
    if (fd_ < 0) return fail("not open");
    int error = 0;
    if (stream_) {
        errno = 0;
        if (std::fflush(stream_) != 0 || std::ferror(stream_)) error = errno ? errno : EIO;
    }
    // A regular file reaches the disk before it takes the old one's place.
    if (!error && !in_place_ && ::fsync(fd_) != 0) error = errno;
    const int closed = stream_ ? std::fclose(stream_) : ::close(fd_);
    if (closed != 0 && !error) error = errno;
    stream_ = nullptr;
    fd_ = -1;
    if (!error && !in_place_ && ::rename(temp_.c_str(), final_.c_str()) != 0) error = errno;
    if (error && !temp_.empty()) ::unlink(temp_.c_str());
    forget_on_signal(slot_);
    slot_ = -1;
    temp_.clear();
    if (error) return fail(std::strerror(error));
    return true;
}

void OutputFile::abort() {
    if (stream_)
        std::fclose(stream_);
    else if (fd_ >= 0)
        ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    forget_on_signal(slot_);
    slot_ = -1;
}

}  // namespace kformcli
