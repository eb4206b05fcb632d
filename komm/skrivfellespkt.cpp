// skrivfellespkt.cpp - SkrivFellespkt: write the common points of the build
// to a text file: the description text of the build, a header line naming
// EUREF89 UTM zone 32, and one line per point (identifier, northing and
// easting in zone 32) in table order. Extra points are never written.
#include <charconv>
#include <cstdio>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "constants.h"
#include "dataset.h"
#include "kernel.h"
#include "kform.h"
#include "national.h"
#include "vrvnt.h"

namespace {

constexpr int kNameLength = 128;
// Central meridians (degrees) of UTM zones 32..36.
constexpr double kZoneMeridian[5] = {9, 15, 21, 27, 33};
constexpr int kZone = 32;
constexpr int kWidth = 18;  // columns of northing and easting

// Writes value right-aligned in kWidth columns with 3 decimals, independent
// of the host's locale; a value that does not fit fills the columns with '*'.
void put_fixed(std::FILE *f, double value) {
    char buf[64];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    long n = r.ec == std::errc() ? static_cast<long>(r.ptr - buf) : kWidth + 1;
    if (n > kWidth) {
        for (int i = 0; i < kWidth; ++i) std::fputc('*', f);
        return;
    }
    for (long i = n; i < kWidth; ++i) std::fputc(' ', f);
    std::fwrite(buf, 1, static_cast<std::size_t>(n), f);
}

// Creates or replaces the file for writing. Opening never waits: a FIFO
// without a reader is refused instead of holding the caller until one comes,
// and a write that would block fails instead of hanging.
std::FILE *open_for_writing(const char *path) {
#if defined(__unix__) || defined(__APPLE__)
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE *f = ::fdopen(fd, "w");
    if (!f) ::close(fd);
    return f;
#else
    return std::fopen(path, "w");
#endif
}

}  // namespace

extern "C" {

void SkrivFellespkt(const char *name, const int16_t *length, int16_t *status) {
    // The status must be 0 on entry; anything else leaves every file as it is.
    if (!status || *status != 0) return;
    const int len = length ? *length : 0;
    if (len >= kNameLength) {
        *status = KFORM_ST_NAME_TOO_LONG;
        return;
    }
    // The file name: the first len characters, without trailing blanks and
    // cut at a zero byte. The caller's buffer is read only for 0..127.
    char path[kNameLength + 1];
    int n = 0;
    if (name && len > 0) {
        while (n < len && name[n] != '\0') {
            path[n] = name[n];
            ++n;
        }
    }
    while (n > 0 && path[n - 1] == ' ') --n;
    path[n] = '\0';

    std::FILE *f = n > 0 ? open_for_writing(path) : nullptr;
    if (!f) {
        *status = KFORM_ST_CANNOT_OPEN;
        return;
    }

    char text[64];
    int tl = kform::description_text(text);
    if (tl < 0) tl = 0;
    if (tl > 64) tl = 64;
    std::fwrite(text, 1, static_cast<std::size_t>(tl), f);
    std::fputc('\n', f);
    std::fprintf(f, "EU89-UTM(Sone-%2d),P,N,E\n", kZone);

    const double meridian = kZoneMeridian[kZone - 32];
    // One line: EUREF89 latitude and longitude from the zone meridian, degrees.
    auto write_point = [f](const char *id, double lat, double dlon) {
        double north = 0.0, east = 0.0;
        int32_t st = 0;
        kform::grid_series(kform::Datum::Euref89, kform::Direction::Forward,
                           lat / kform::kDegPerRadLegacy, dlon / kform::kDegPerRadLegacy, north,
                           east, st);
        std::fwrite(id, 1, 8, f);
        put_fixed(f, north);
        put_fixed(f, east);
        std::fputc('\n', f);
    };
    if (const kform::Triangulation *tin = kform::build_formula().triangulation) {
        // National build: the vertices, at their EUREF89 positions.
        for (int32_t i = 0; i < tin->vertex_count; ++i) {
            char id[8];
            kform::tin_vertex_id(i, id);
            write_point(id, tin->vertices[i][1], tin->vertices[i][0] - meridian);
        }
    } else {
        const kform::DataSet &ds = kform::dataset();
        for (int i = 0; i < ds.n; ++i)
            write_point(ds.nr[i], ds.b[i] + ds.db[i], ds.l[i] - meridian + ds.dl[i]);
    }

    // A file that could not be written completely (a full disk) is reported
    // as not writable rather than as success.
    const bool written = !std::ferror(f);
    if (std::fclose(f) != 0 || !written) *status = KFORM_ST_CANNOT_OPEN;
}

}  // extern "C"
