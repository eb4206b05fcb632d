// file_watch.cpp - the watch on a file's name (Linux inotify). A name
// without symbolic links leads to its file through one directory entry per
// component, so watching each folder on the way for changes of that entry,
// and the file for its attributes, link count and (optionally) content,
// tells every change a stat of the name would show, except a file system
// mounted over a folder on the way and a write through a shared memory
// mapping, which the kernel does not report.
#include "file_watch.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <errno.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#endif

namespace kform {

#if defined(__linux__)

namespace {

// Counts forks: a child shares its parent's event queue, and reading it
// would take events the parent needs, so a child arms a watch of its own.
std::atomic<unsigned> g_fork_generation{0};

void after_fork_in_child() { g_fork_generation.fetch_add(1, std::memory_order_relaxed); }

unsigned fork_generation() {
    static const bool registered = pthread_atfork(nullptr, nullptr, after_fork_in_child) == 0;
    (void)registered;
    return g_fork_generation.load(std::memory_order_relaxed);
}

constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                   IN_DONT_FOLLOW;
constexpr uint32_t kFileEvents = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
constexpr uint32_t kContentEvents = IN_MODIFY | IN_CLOSE_WRITE;
constexpr int kArmsPerQueue = 64;

// Event queues are a resource of the user's, shared with every other
// program (often 128 in all): the threads that look up beyond this many at
// once check their names by stat instead.
constexpr int kMaxQueues = 8;
std::atomic<int> g_queues{0};

// Whether path is absolute and leads to its file without a symbolic link,
// "." or "..": then it is its own canonical form. 1 yes, 0 no, -1 when it
// leads nowhere now.
int canonical(const char *path) {
    if (path[0] != '/') return 0;
    char *real = ::realpath(path, nullptr);
    if (!real) return -1;
    const bool same = std::strcmp(real, path) == 0;
    std::free(real);
    return same ? 1 : 0;
}

}  // namespace

FileWatch::~FileWatch() { close_queue(); }

FileWatch &FileWatch::of_this_thread() {
    thread_local FileWatch watch;
    return watch;
}

void FileWatch::close_queue() {
    // In a child this closes its own copy of the descriptor: the parent's stays.
    if (fd_ >= 0) {
        ::close(fd_);
        // A child's queue was counted by its parent, whose count it copied.
        if (fork_generation_ == g_fork_generation.load(std::memory_order_relaxed))
            g_queues.fetch_sub(1, std::memory_order_relaxed);
    }
    fd_ = -1;
    arms_ = 0;
    for (Watched &w : names_) w = Watched{};
}

void FileWatch::poll() {
    if (fd_ < 0) return;
    if (fork_generation_ != g_fork_generation.load(std::memory_order_relaxed)) {
        close_queue();
        return;
    }
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            close_queue();
            return;
        }
        for (ssize_t at = 0; at < n;) {
            const auto *ev = reinterpret_cast<const struct inotify_event *>(buf + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
            for (Watched &w : names_) {
                if (!w.armed) continue;
                if (ev->wd == w.file_wd || (ev->mask & IN_Q_OVERFLOW)) w.armed = false;
                for (const auto &d : w.dirs)
                    if (d.first == ev->wd && (ev->len == 0 || d.second == ev->name))
                        w.armed = false;
            }
        }
    }
}

bool FileWatch::arm(Name name, const char *path, bool content) {
    Watched &w = names_[name];
    w = Watched{};
    const unsigned generation = fork_generation();
    if (fd_ >= 0 && fork_generation_ != generation) close_queue();
    // A name known to lead through a link is not resolved again on every
    // lookup: the caller checks it by itself as it would without a watch.
    if (unwatchable_ == path) return false;
    // The watches of files and folders no longer looked at stay in the
    // queue until it is made again.
    if (fd_ >= 0 && arms_ >= kArmsPerQueue) close_queue();
    if (fd_ < 0) {
        if (g_queues.fetch_add(1, std::memory_order_relaxed) >= kMaxQueues) {
            g_queues.fetch_sub(1, std::memory_order_relaxed);
            return false;
        }
        if (!queue_refused_) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            queue_refused_ = true;  // not asked again on every lookup of this thread
            g_queues.fetch_sub(1, std::memory_order_relaxed);
            return false;
        }
        fork_generation_ = generation;
    }
    const int plain = canonical(path);
    if (plain == 0) unwatchable_ = path;
    if (plain != 1) return false;
    ++arms_;
    // Each folder from the root down, with the entry that leads on.
    std::string folder = "/";
    const char *p = path + 1;
    while (*p) {
        const char *slash = std::strchr(p, '/');
        const std::string entry = slash ? std::string(p, slash) : std::string(p);
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents | IN_MASK_ADD);
        if (wd < 0) {
            w = Watched{};
            return false;
        }
        w.dirs.emplace_back(wd, entry);
        if (!slash) break;
        if (folder.size() > 1) folder += '/';
        folder += entry;
        p = slash + 1;
    }
    w.file_wd = ::inotify_add_watch(fd_, path,
                                    kFileEvents | IN_MASK_ADD | (content ? kContentEvents : 0u));
    if (w.file_wd < 0) {
        w = Watched{};
        return false;
    }
    w.path = path;
    w.armed = true;
    return true;
}

bool FileWatch::quiet(Name name, const char *path) const {
    const Watched &w = names_[name];
    return w.armed && fd_ >= 0 &&
           fork_generation_ == g_fork_generation.load(std::memory_order_relaxed) && w.path == path;
}

#else

FileWatch::~FileWatch() = default;
FileWatch &FileWatch::of_this_thread() {
    thread_local FileWatch watch;
    return watch;
}
void FileWatch::close_queue() {}
void FileWatch::poll() {}
bool FileWatch::arm(Name, const char *, bool) { return false; }
bool FileWatch::quiet(Name, const char *) const { return false; }

#endif

}  // namespace kform
