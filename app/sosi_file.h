// sosi_file.h - converts the coordinates of a SOSI file. Reads the source
// system, origin and unit from the header (..TRANSPAR), hands every position
// that follows ..NØ, ..NØH or ..NØD to a conversion the caller supplies, and
// writes the file back with the new coordinates (integers in the file's unit
// relative to its origin), system code, origin and ..OMRÅDE box. Every other
// byte stays as it was, so the file keeps its character set, line ends and
// layout. A pure function of bytes in and bytes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "systems.h"

namespace kformcli::sosi {

// Converts n positions of the system `from` to the target: north[i] and
// east[i] (metres, or degrees with longitudes counted as the library counts
// them for that system) are replaced by the converted values, and status[i]
// is set to the library's status for the position.
using Convert = std::function<void(const kform::api::System &from, size_t n, double *north,
                                   double *east, int16_t *status)>;

// The height step: converts the heights (metres) of the positions given with
// heights (..NØH), and each feature's ..HØYDE at every position of the
// feature, at their positions in the source system, from the
// vertical datum the header names (...VERT-DATUM, empty when it names none).
// Sets status[i] like Convert and returns the name of the datum the heights
// are in afterwards. Without it, heights and ...VERT-DATUM stay as they are.
using ConvertHeights = std::function<std::string(
    const kform::api::System &from, const std::string &datum, size_t n, const double *north,
    const double *east, double *height, int16_t *status)>;

// A reason the file was not converted, with the line (from 1) it concerns.
struct Problem {
    long line = 0;
    std::string message;
};

struct Result {
    bool ok = false;
    std::string output;             // the converted file, when ok
    std::vector<Problem> problems;  // when not ok: the first few reasons
    size_t failed = 0;              // positions the conversion refused
    size_t positions = 0;           // positions in the file
    // Features whose one ..HØYDE converts to values more than half a unit
    // (...ENHET-H) apart at their positions, and the largest spread (metres).
    size_t spread_features = 0;
    double height_spread = 0;
    const kform::api::System *from = nullptr;  // the file's system, once read
};

// Converts the file `input` to the system `to`, which must have a SOSI code.
// Nothing is converted unless the whole file can be: a problem in the file or
// a position the conversion refuses leaves ok false and output empty.
Result convert_file(std::string_view input, const kform::api::System &to, const Convert &convert,
                    const ConvertHeights &heights = {});

}  // namespace kformcli::sosi
