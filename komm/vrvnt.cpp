// vrvnt.cpp - build information: the version pair (VRvnt) and the description
// text of the municipal formula (Infvnt, and its internal twin used by the
// common-points writer).
#include <cstring>

#include "dataset.h"
#include "kform.h"
#include "vrvnt.h"

namespace kform {

int16_t description_text(char text[64]) {
    const char *d = dataset().description;
    size_t n = std::strlen(d);
    if (n > 64) n = 64;
    std::memset(text, ' ', 64);
    std::memcpy(text, d, n);
    return static_cast<int16_t>(n);
}

}  // namespace kform

extern "C" {

// A null pointer from the host receives nothing; the other argument is
// still written.
void VRvnt(int16_t *major, int16_t *minor) {
    if (major) *major = kform::dataset().version_major;
    if (minor) *minor = kform::dataset().version_minor;
}

void Infvnt(char *text, int16_t *length) {
    char scratch[64];
    const int16_t n = kform::description_text(text ? text : scratch);
    if (length) *length = n;
}

}  // extern "C"
