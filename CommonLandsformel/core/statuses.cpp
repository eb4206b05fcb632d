// statuses.cpp - status messages from the one status table (statuses.tsv,
// compiled in by the build) and which statuses leave a converted position.
#include "core/core.h"

namespace kform {

namespace {
struct StatusText {
    int status;
    const char *text;
};
const StatusText kStatuses[] = {
#include "statuses.inc"
};
}  // namespace

const char *status_message(int status) {
    for (const StatusText &s : kStatuses)
        if (s.status == status) return s.text;
    return nullptr;
}

bool converted(int status) { return status == 0 || (status >= 200 && status < 300); }

}  // namespace kform
