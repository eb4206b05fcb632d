// statuses.h - what a library status means, in plain words, and whether it
// leaves the position converted (the library's own converted(), outcome.h:
// 0, and the 2xx statuses: converted with a geoid height of 0 because the
// geoid model failed).
#pragma once

#include "outcome.h"

namespace kform::api {

// A status the faces give on their own, beyond the library's: a converted
// position farther than allowed from the zone's central meridian.
constexpr int kStatusFar = 310;

const char *status_message(int status);

using kform::converted;

}  // namespace kform::api
