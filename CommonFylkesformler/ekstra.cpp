// ekstra.cpp - the store of extra points and how it is filled: the file's
// rows, as the text reader (ekstra_reader.h) takes them, are turned from UTM
// and axis coordinates into geographic coordinates and kept in the same form
// as a row of the build's data set.
#include "constants.h"
#include "validity.h"
#include "ekstra.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ekstra_reader.h"

#include "kernel.h"
#include "kform.h"
#include "traw.h"

namespace kform {

namespace {

// Axis meridians in units of 10 arc minutes from the Oslo meridian.
constexpr const double (&kAxisMeridian)[8] = kNgoAxisMeridianTenMinutes;

// The state of EkstrapktOn, used under extra_points_control().
struct ExtraPointState {
    char file_name[kExtraFileNameLength];
    // Kept from one file to the next: a header without a keyword reuses it.
    int32_t column_order = kNoOrder;

    ExtraPointState() { std::memset(file_name, ' ', sizeof file_name); }
};
ExtraPointState g_extra;
std::mutex g_control;

// The store last read, for every thread.
struct PublishedStore {
    std::mutex lock;
    std::shared_ptr<const ExtraPointStore> store = std::make_shared<const ExtraPointStore>();
};
PublishedStore g_store;

void publish_store(std::shared_ptr<const ExtraPointStore> store) {
    std::lock_guard<std::mutex> hold(g_store.lock);
    g_store.store = std::move(store);
}

// Publishes the store being read on every way out of the reader.
struct StorePublisher {
    std::shared_ptr<ExtraPointStore> store = std::make_shared<ExtraPointStore>();
    ~StorePublisher() { publish_store(std::move(store)); }
};

// Closes the file on every way out of the reader.
struct FileCloser {
    std::FILE *f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

}  // namespace

std::shared_ptr<const ExtraPointStore> extra_point_snapshot() {
    std::lock_guard<std::mutex> hold(g_store.lock);
    return g_store.store;
}

const ExtraPointStore &extra_point_store() { return *extra_point_snapshot(); }

std::mutex &extra_points_control() { return g_control; }

void set_extra_file_name(const char *name, int length) {
    std::memset(g_extra.file_name, ' ', sizeof g_extra.file_name);
    if (!name || length <= 0 || length >= kExtraFileNameLength) return;
    std::memcpy(g_extra.file_name, name, static_cast<std::size_t>(length));
}

void clear_extra_file_name() { std::memset(g_extra.file_name, ' ', sizeof g_extra.file_name); }

void extra_file_path(char (&path)[kExtraFileNameLength + 1]) {
    int n = 0;
    while (n < kExtraFileNameLength && g_extra.file_name[n] != '\0') ++n;
    while (n > 0 && g_extra.file_name[n - 1] == ' ') --n;
    std::memcpy(path, g_extra.file_name, static_cast<std::size_t>(n));
    path[n] = '\0';
}

void read_extra_points(int16_t mode, int32_t &status) {
    StorePublisher out;
    ExtraPointStore &store = *out.store;
    if (mode == kRebuildFromDataSet) return;

    // Only a regular file is read: a directory or a device has no lines to
    // offer and a never-ending stream would keep the reader busy forever.
    // (EkstrapktOn has already refused a directory with 5; a FIFO or a device
    // that opened there ends here with 69.)
    char path[kExtraFileNameLength + 1];
    extra_file_path(path);
    std::error_code ec;
    if (path[0] == '\0' || !std::filesystem::is_regular_file(path, ec)) {
        status = KFORM_ST_EXTRA_OPEN;
        return;
    }
    FileCloser file{std::fopen(path, "rb")};
    if (!file.f) {
        status = KFORM_ST_EXTRA_OPEN;
        return;
    }

    const ExtraPointText text =
        read_extra_point_text(file.f, g_extra.column_order, kExtraPointCapacity);
    for (const ExtraPointRow &row : text.rows) {
        double be = 0.0, lam_e = 0.0, bn = 0.0, lam_n = 0.0;
        int32_t gs = 0;
        grid_series(Datum::Euref89, Direction::Reverse, row.north, row.east, be, lam_e, gs);
        if (gs != 0) {
            status = gs;
            return;
        }
        grid_series(Datum::Ngo1948, Direction::Reverse, row.x, row.y, bn, lam_n, gs);
        if (gs != 0) {
            status = gs;
            return;
        }

        CommonPoint p;
        std::memcpy(p.nr, row.nr, sizeof p.nr);
        p.b = bn * kDegPerRadLegacy;
        p.l = kAxisMeridian[text.axis - 1] / 6 + lam_n * kDegPerRadLegacy + kOsloMeridianDegLegacy;
        p.db = (be - bn) * kDegPerRadLegacy;
        p.dl = (text.zone - 30.5) * 6 - p.l + lam_e * kDegPerRadLegacy;
        // Coordinates far outside any grid can come back as non-numbers; such
        // a point would spoil every later prediction and is refused.
        if (!std::isfinite(p.b) || !std::isfinite(p.l) || !std::isfinite(p.db) ||
            !std::isfinite(p.dl)) {
            status = KFORM_ST_EXTRA_FIELD;
            return;
        }
        store.points[store.count++] = p;
    }
    // The rows are the file's up to its end of data or to the line that
    // refused it; a refusal counts only once every row before it is in.
    if (text.status != 0) status = text.status;
}

}  // namespace kform
