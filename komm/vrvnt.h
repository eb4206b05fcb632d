// vrvnt.h - internal access to the build's description text.
#pragma once

#include <cstdint>

namespace kform {

// Writes the description text of the build, blank-padded to 64 characters,
// and returns its length.
int16_t description_text(char text[64]);

}  // namespace kform
