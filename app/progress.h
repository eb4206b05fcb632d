// progress.h - progress of a long job on standard error: what is done, the
// rate, and where the size of the work is known the share done and the time
// left. Shown only on a terminal, only once a job has run a second, at most
// a few times a second, and never with --quiet.
#pragma once

#include <chrono>
#include <string>

namespace kformcli {

class Progress {
  public:
    // what: the unit counted ("lines", "features"); shown: whether to show
    // anything at all (a terminal on stderr and no --quiet).
    Progress(const char *what, bool shown);
    ~Progress() { finish(); }

    // The size of the work in bytes, where it is known (regular files);
    // 0 where it is not (standard input, pipes).
    void set_total(double total) { total_ = total; }

    // Items and bytes done so far.
    void update(long items, double bytes);

    // Ends the line progress was written on, if any.
    void finish();

    // Whether standard error is a terminal and --quiet was not given.
    static bool wanted(bool quiet);

  private:
    const char *what_;
    bool shown_;
    bool written_ = false;
    double total_ = 0;
    double first_after_;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace kformcli
