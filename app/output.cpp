// output.cpp - standard output of the command: a failed write is reported
// once where it is found, and the command fails when anything printed did not
// go out.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli.h"

namespace kformcli {

namespace {
// A failed write of standard output is reported once, where it is found.
bool write_error_reported = false;
}  // namespace
void report_write_error(int error) {
    if (write_error_reported) return;
    write_error_reported = true;
    std::fprintf(stderr, "kform: cannot write standard output: %s\n", std::strerror(error));
}

// True when everything printed went out; otherwise reports the failure.
bool stdout_written() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    report_write_error(errno);
    return false;
}

}  // namespace kformcli
