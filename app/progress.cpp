// progress.cpp - progress of long jobs on a terminal (see progress.h).
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kformcli {

namespace {
constexpr double kEvery = 0.25;  // seconds between two updates
// Seconds before anything is shown: 1, or KFORM_PROGRESS_AFTER (for tests).
double first_after() {
    const char *v = std::getenv("KFORM_PROGRESS_AFTER");
    char *end = nullptr;
    const double s = v ? std::strtod(v, &end) : 1.0;
    // An unset, unparsable, negative or too large value falls back to 1 second; "0" shows progress
    // at the first update, while "abc" leaves end at v and gives 1.
    return v && end != v && s >= 0 && s < 1e6 ? s : 1.0;
}
}  // namespace

Progress::Progress(const char *what, bool shown)
    : what_(what),
      shown_(shown),
      first_after_(first_after()),
      start_(std::chrono::steady_clock::now()),
      last_(start_ - std::chrono::seconds(1)) {}

bool Progress::wanted(bool quiet) { return !quiet && isatty(2) == 1; }

void Progress::update(long items, double bytes) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < first_after_ || std::chrono::duration<double>(now - last_).count() < kEvery)
        return;
    last_ = now;
    char line[160];
    int n = std::snprintf(line, sizeof line, "\rkform: %ld %s, %.0f/s", items, what_,
                          elapsed > 0 ? items / elapsed : 0.0);
    // n below the buffer size means the first part was not truncated, so line + n stays inside it.
    if (total_ > 0 && bytes > 0 && n > 0 && n < static_cast<int>(sizeof line)) {
        const double share = bytes < total_ ? bytes / total_ : 1.0;
        // Time left scales elapsed time by the share still to do: 10 s at 25 % gives 30 s left.
        const double left = share > 0 ? elapsed * (1.0 - share) / share : 0.0;
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %.0f %%, %.0f s left",
                      100.0 * share, left);
    }
    // The carriage return rewrites the same line, and the erase sequence clears what a longer
    // earlier update left behind.
    std::fprintf(stderr, "%s\033[K", line);
    written_ = true;
}

void Progress::finish() {
    if (written_) std::fputc('\n', stderr);
    // Resetting here keeps the destructor's call from ending the line a second time.
    written_ = false;
}

}  // namespace kformcli
