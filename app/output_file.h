// output_file.h - how every command of kform writes a file it is told to
// write, so that no output ever destroys anything:
//   - a regular file, or a name that does not exist yet, is written under a
//     private temporary name beside it (created exclusively, never through a
//     link) and renamed into place only when every write, the flush, the sync
//     and the close succeeded; it keeps the mode (and owner) of the file it
//     replaces, a new file gets the mode the umask gives;
//   - anything else (a device such as /dev/null, a FIFO, a terminal, "-" and
//     /dev/stdout, /dev/fd/N) is written in place and never replaced;
//   - a failed or abandoned output leaves the old file as it was, and
//     SIGINT, SIGTERM and SIGHUP remove the temporary files before the
//     command ends as the signal would have ended it.
#pragma once

#include <cstdio>
#include <string>

namespace kformcli {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile() { abort(); }

    // Opens path for writing ("-": standard output). False when it cannot
    // be written; error() says why.
    bool open(const std::string &path);
    // The name given to open().
    const std::string &name() const { return name_; }
    bool is_open() const { return fd_ >= 0; }
    // True when the output is written straight into what the name leads to
    // (a device, a FIFO, a terminal, standard output).
    bool in_place() const { return in_place_; }
    // A buffered stream over the output, owned by this object.
    std::FILE *stream();
    // Writes the whole buffer (unbuffered); false when it could not.
    bool write(const char *data, size_t size);
    // Flushes, syncs and closes the output and, when it was written under a
    // temporary name, renames it into place. False (the old file kept, the
    // temporary file removed) when anything failed; error() says why.
    bool commit();
    // Drops the output: the temporary file is removed, the old file stays.
    void abort();
    // The cause of the last failure, e.g. "No space left on device".
    const std::string &error() const { return error_; }

  private:
    bool fail(const std::string &cause);
    std::string name_, final_, temp_, error_;
    int fd_ = -1;
    std::FILE *stream_ = nullptr;
    bool in_place_ = false;
    int slot_ = -1;  // the temporary file's entry in the signal clean-up list
};

// Writes the whole buffer to fd, waiting where a non-blocking descriptor
// would block; false with errno set on failure.
bool write_fully(int fd, const char *data, size_t size);

// A temporary file or folder removed when SIGINT, SIGTERM or SIGHUP ends the
// command; a folder loses its files (one level) first. The handlers are set
// at the first registration, except for signals that were ignored when the
// command started (nohup). Returns the entry for forget_on_signal, or -1 when
// the list is full.
int remove_on_signal(const std::string &path, bool folder);
void forget_on_signal(int entry);

}  // namespace kformcli
