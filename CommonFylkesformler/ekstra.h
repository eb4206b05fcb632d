// ekstra.h - the store of extra common points read by EkstrapktOn, which the
// prediction joins to (or uses instead of) the build's data set, and the
// reader that fills it from an extra-points file.
//
// Threads: the store is immutable once read and published whole; EkstrapktOn
// and EkstrapktOff run one at a time (extra_points_control()).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "ekstra_reader.h"

namespace kform {

// One common point: identifier, NGO1948 latitude and longitude (east of
// Greenwich) and the EUREF89-minus-NGO1948 differences, all in degrees.
struct CommonPoint {
    char nr[8];
    double b, l, db, dl;
};

struct ExtraPointStore {
    int count = 0;
    CommonPoint points[kExtraPointCapacity];
};

// The extra points read by the last EkstrapktOn, in file order.
std::shared_ptr<const ExtraPointStore> extra_point_snapshot();

// The same for a caller that reads no store concurrently published: the
// reference stays valid until the next EkstrapktOn.
const ExtraPointStore &extra_point_store();

// Held by EkstrapktOn and EkstrapktOff for their whole run: the file name
// and the column order carried from file to file are theirs alone.
std::mutex &extra_points_control();

// Length of the extra-points file name buffer.
constexpr int kExtraFileNameLength = 128;

// Sets the extra-points file name to the first `length` characters of `name`,
// blank-padded. A negative length, a length above 127 or a null name leaves
// the name blank without reading the caller's buffer.
void set_extra_file_name(const char *name, int length);

// Blanks the extra-points file name.
void clear_extra_file_name();

// The file name as it would be opened: trailing blanks removed, cut at the
// first zero byte. Empty when no name is set.
void extra_file_path(char (&path)[kExtraFileNameLength + 1]);

// Reads the extra-points file named by the file name into a new store and
// publishes it. The store is emptied first; nothing more is done when mode
// (the working-set mode that will use the points) is 0. status must be 0 on
// entry; it receives 69 (cannot open), 67 (header unreadable or no column
// order), 65 (tag missing, or a number unreadable or changed by the cut of its
// field or line), 66 (zone or axis out of range), 63 (store full, or the file
// runs on beyond 64 MiB, more than any file of points can hold) or the status
// of a failed grid conversion. Points read before a failure stay.
void read_extra_points(int16_t mode, int32_t &status);

}  // namespace kform
