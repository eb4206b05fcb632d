// core.h - the library's own C++ interface for programs linked with a build
// (tests, benchmarks, converters built on one build): conversions of one
// position or of many through a Context, and the settings a Context shares
// with the exported functions. The systems, units and status meanings are
// those of the one table every face uses (api/systems.h, api/units.h,
// api/statuses.h), compiled into the builds too. The exported C functions
// stay the interface of the shared libraries; this one is no part of their
// exports.
//
// Threads: any number of Contexts may convert at once, one per thread (a
// Context's scratch is its thread's). What they share - the working set of
// common points, the extra points, the geoid model file name - is replaced
// whole by set_geoid and use_extra, never changed under a conversion in
// progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ekstra.h"
#include "statuses.h"
#include "systems.h"
#include "units.h"

namespace kform {

struct Position {
    double x = 0, y = 0, h = 0;
};

struct Result {
    Position p;
    int16_t zone = 0;    // the target's zone, chosen when asked for
    int16_t status = 0;  // see api::status_message(); api::converted() tells success
    int32_t count = 0;   // common points the municipal formula used
    char ids[20][8];     // their identifiers, nearest first
};

class Context {
public:
    // Names the geoid model file (as InitVanta does); the status of that.
    int16_t set_geoid(std::string_view path);
    // Reads extra common points (as EkstrapktOn; mode 1 joins them to the
    // data set, mode 2 uses them alone); the status of that.
    int16_t use_extra(std::string_view path, int16_t mode);
    // Back to the build's data set alone (as EkstrapktOff).
    void no_extra();

    // Converts one position in the host's units.
    Result convert(const api::System &from, const api::System &to, const Position &in,
                   const api::Units &units = {}) const;
    // Converts n positions; every one gets its own result and status, and a
    // position that fails never stops the others.
    void convert(const api::System &from, const api::System &to, const Position *in, Result *out,
                 std::size_t n, const api::Units &units = {}) const;

    // The common points of the build's data set (degrees).
    std::vector<CommonPoint> common_points() const;
};

// The context the exported functions' state belongs to.
Context &default_context();

}  // namespace kform
