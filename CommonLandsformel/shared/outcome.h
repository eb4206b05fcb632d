// outcome.h - whether a status of the conversion exports leaves the position
// converted, for the library's own exports that run more than one step and
// for every face that reports a position as converted or not.
#pragma once

#include <cstdint>

#include "kform.h"

namespace kform {

// Statuses 201-299: the conversion completed with a geoid height of 0, 200
// plus the status of the geoid lookup that failed.
constexpr bool completed_without_geoid(int32_t status) {
    return status > KFORM_ST_GEOID_BASE && status < KFORM_ST_GEOID_BASE + 100;
}

// The position is converted: status 0, or completed without the geoid.
constexpr bool converted(int32_t status) {
    return status == KFORM_OK || completed_without_geoid(status);
}

}  // namespace kform
