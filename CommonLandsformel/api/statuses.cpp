// statuses.cpp - status messages from the one status table (statuses.tsv,
// compiled in as statuses.inc).
#include "statuses.h"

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
    for (const StatusText &s : kStatusTexts)
        if (s.status == status) return s.text;
    return "unknown status";
}

bool converted(int status) { return status == 0 || (status >= 200 && status < 300); }

}  // namespace kform::api
