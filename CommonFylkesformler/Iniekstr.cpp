// Iniekstr.cpp - EkstrapktOn and EkstrapktOff: switch extra common points on
// and off. EkstrapktOn reads an extra-points file into the store and tells
// the prediction to rebuild its working set from the data set plus the extra
// points (mode 1) or from the extra points alone (mode 2); EkstrapktOff
// returns the prediction to the data set alone. Both run one at a time; the
// new points are published before the mode that uses them, so a prediction
// on another thread uses either the data set alone or the new points.
#include <cstdio>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ekstra.h"
#include "kform.h"
#include "national.h"
#include "traw.h"

namespace {

// Whether the file can be opened for reading. The check never waits: a FIFO
// without a writer would otherwise hold the caller until one appears. A
// directory opens on this system but holds no file to read, so it counts as
// a file that cannot be opened (status 5, as a missing file); other files
// that are not regular pass here and are refused by the reader (69).
bool can_open(const char *path) {
    if (path[0] == '\0') return false;
#if defined(__unix__) || defined(__APPLE__)
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return !directory;
#else
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
#endif
}

}  // namespace

extern "C" {

void EkstrapktOn(const char *name, const int16_t *length, const int16_t *mode, int16_t *status) {
    using namespace kform;
    // National build: the triangulation takes no extra points; nothing
    // changes, the file is not even looked at.
    if (!build_formula().takes_extra_points) {
        if (status) *status = KFORM_ST_NO_EXTRA_POINTS;
        return;
    }
    // Only modes 1 and 2 mean anything to the prediction. Any other request is
    // refused before anything changes: the store, the file name and the mode
    // in force stay as they were.
    const int16_t requested = mode ? *mode : 0;
    if (requested != kRebuildWithExtra && requested != kRebuildFromExtraOnly) {
        if (status) *status = KFORM_ST_EXTRA_MODE;
        return;
    }
    std::lock_guard<std::mutex> hold(extra_points_control());
    set_working_set_mode(kRebuildFromDataSet);

    // The caller's buffer is read only for a length of 0..127.
    const int len = length ? *length : 0;
    set_extra_file_name(name, len);
    if (len >= kExtraFileNameLength) {
        if (status) *status = KFORM_ST_NAME_TOO_LONG;
        return;
    }

    char path[kExtraFileNameLength + 1];
    extra_file_path(path);
    if (!can_open(path)) {
        clear_extra_file_name();
        set_working_set_mode(kRebuildFromDataSet);
        if (status) *status = KFORM_ST_CANNOT_OPEN;
        return;
    }

    int32_t st = 0;
    read_extra_points(requested, st);
    set_working_set_mode(requested);
    if (status) *status = static_cast<int16_t>(st);
}

void EkstrapktOff(void) {
    std::lock_guard<std::mutex> hold(kform::extra_points_control());
    kform::set_working_set_mode(kform::kRebuildFromDataSet);
    kform::clear_extra_file_name();
}

}  // extern "C"
