// inidll.h - the process-wide geoid model file name that InitVntf and
// InitVanta set and GetVref reports, for the geoid lookup to open.
#pragma once

#include <cstddef>

namespace kform {

// Length of the geoid model file name buffer.
constexpr std::size_t kGeoidNameLength = 128;

// Copies the geoid model file name: 128 bytes, blank-padded. All 128 bytes
// are zero until InitVntf or InitVanta has set a name. A name is always set
// whole, so a copy never mixes two names.
void geoid_file_name(char (&name)[kGeoidNameLength]);

// Turns the 128-byte name into a path for opening: the name ends at its first
// zero byte, trailing blanks are dropped. Writes at most 128 characters plus a
// terminating zero into path (which must hold kGeoidNameLength + 1 bytes) and
// returns false when nothing is left (no usable name).
bool geoid_path_from_name(const char *name, char *path);

// True when path names an existing regular file (not a directory, FIFO or
// device), which is all this library ever opens for reading.
bool is_regular_file(const char *path);

}  // namespace kform
