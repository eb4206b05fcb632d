// file_watch.h - a cheap check that file names still lead to the same,
// unchanged files. The geoid lookups check the model file's name, and in
// the builds that keep one the trace file's name, on every lookup; a stat of
// each name costs a system call and a walk of the path in the kernel, while
// one watch answers for both names with one read of its event queue that
// finds it empty. Where the system has no such watch, or a name cannot be
// watched completely, the name is never quiet and the caller checks it as
// before.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kform {

class FileWatch {
public:
    // The names a lookup watches.
    enum Name { kModel = 0, kTrace = 1, kNames = 2 };

    FileWatch() = default;
    FileWatch(const FileWatch &) = delete;
    FileWatch &operator=(const FileWatch &) = delete;
    ~FileWatch();

    // Reads what happened since the last poll: one system call that finds
    // the queue empty when nothing did. Events on other entries of the
    // watched folders are dropped.
    void poll();

    // Starts watching path as name, forgetting what was watched for it:
    // every directory entry on the way to the file (so a file, or any
    // folder above it, removed, renamed or replaced), and the file's own
    // attributes and link count; with content, also every write to the file.
    // Call it before checking the file, so that a change made after the
    // check is seen. False where the name cannot be watched: a relative
    // path, one through a symbolic link or with "." or ".." in it (what it
    // leads to could change without an event), a file that does not exist,
    // or no watch left to the process.
    bool arm(Name name, const char *path, bool content);

    // True when name is armed on path, in this process (not a fork of the
    // one that armed it), and the polls since have seen nothing happen to it.
    bool quiet(Name name, const char *path) const;

    // The calling thread's watch.
    static FileWatch &of_this_thread();

private:
    struct Watched {
        bool armed = false;
        std::string path;
        int file_wd = -1;
        std::vector<std::pair<int, std::string>> dirs;  // each folder's watch and the entry on the way
    };
    void close_queue();

    int fd_ = -1;
    unsigned fork_generation_ = 0;
    int arms_ = 0;  // since the queue was made: old watches are dropped with it now and then
    Watched names_[kNames];
    std::string unwatchable_;  // the last name found to lead through a link
    bool queue_refused_ = false;  // the system gave this thread no queue
};

}  // namespace kform
