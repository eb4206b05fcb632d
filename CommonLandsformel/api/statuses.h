// statuses.h - what a library status means, in plain words, and whether it
// leaves the position converted (0, and the 2xx statuses: converted with a
// geoid height of 0 because the geoid model failed).
#pragma once

namespace kform::api {

const char *status_message(int status);

bool converted(int status);

}  // namespace kform::api
