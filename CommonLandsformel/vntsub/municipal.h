// municipal.h - the municipal chains: carry a position from ED50 or NGO1948
// towards EUREF89 geographic (forward) and back (inverse), with the step
// between NGO1948 geographic and EUREF89 geographic done by the common-point
// prediction; and the chooser of the NGO1948 axis for a position given in
// NGO1948 axes.
//
// System kinds: 2 ED50 geographic, 3 ED50 UTM, 4 NGO1948 axes, 5 NGO1948
// geographic, 6 EUREF89 geographic. Geographic values are radians with
// longitudes east of Greenwich; projected values are northing x and easting
// y in metres. The six reporting arguments are those of predict() (traw.h)
// and are handed to it unchanged.
//
// Axes and zones that the tables do not cover are refused rather than used
// as indices: an NGO1948 axis outside 1..8 where one is needed gives status
// 41, an ED50 UTM zone outside 31..36 status 42 (the statuses the national
// formula gives for such values); a requested target axis outside 1..8 asks
// for the choice.
#pragma once

#include <cstdint>

namespace kform {

// Forward chain. source_kind 2..5 (6 returns at once, anything else status
// 94); target_kind 4, 5 or higher, set to 6 once EUREF89 geographic is
// reached; source_zone is the ED50 UTM zone of a kind-3 source or the axis of
// a kind-4 source; target_zone the requested NGO1948 axis (0 = choose; the
// chosen axis is written back when the target is kind 4). status is written
// only on failure: the caller clears it first. On failure the outputs written
// so far stay as they are.
void municipal_forward(int32_t source_kind, int32_t &target_kind, int32_t source_zone,
                       int32_t &target_zone, double x, double y, double &xo, double &yo,
                       int32_t &status, int32_t &flag, double &reserved1, double &reserved2,
                       char *reserved3, int32_t &count, char *ids);

// Inverse chain. source_kind 4..6 (anything outside 3..6 status 95);
// target_kind 2..5, set to 2 once ED50 geographic is reached; source_zone the
// axis of a kind-4 source; target_zone the requested axis (kind-4 target) or
// ED50 UTM zone (kind 3 or 2), 0 = choose; written back as described for the
// chain. status is set to 0 on entry.
void municipal_inverse(int32_t source_kind, int32_t &target_kind, int32_t source_zone,
                       int32_t &target_zone, double x, double y, double &xo, double &yo,
                       int32_t &status, int32_t &flag, double &reserved1, double &reserved2,
                       char *reserved3, int32_t &count, char *ids);

// Chooses the NGO1948 axis of (x, y) given in axis current_axis and
// re-projects into it (the input is returned unchanged when the axis stays).
// status 0, 96 when no axis lies east of the position, 41 for a current axis
// outside 1..8, or the status of the failing grid conversion; chosen_axis is
// written once the axis is known.
void choose_axis(int32_t current_axis, int32_t &chosen_axis, double x, double y, double &xo,
                 double &yo, int32_t &status);

}  // namespace kform
