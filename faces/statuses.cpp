// statuses.cpp - status messages from the one status table (statuses.tsv,
// compiled in as statuses.inc).
#include "statuses.h"

#include "kform.h"

namespace kform::api {

namespace {
struct StatusText {
    int status;
    const char *text;
};
const StatusText kStatusTexts[] = {
#include "statuses.inc"
};
}  // namespace

const char *status_message(int status) {
    if (status == kStatusFar)
        return "far from the central meridian of the zone: latitude and longitude swapped, or the "
               "wrong zone (allow_far=True, or the command's --allow-far, converts it)";
    for (const StatusText &s : kStatusTexts)
        if (s.status == status) return s.text;
    return "unknown status";
}

}  // namespace kform::api
