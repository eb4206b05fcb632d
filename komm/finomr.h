// finomr.h - area of validity of the municipal formula.
#pragma once

#include <cstdint>

namespace kform {

// Area test of NGO1948 (B, L) in radians (L east of Greenwich): +1 inside
// the build's polygon, -1 outside.
int32_t area_test(double B, double L);

}  // namespace kform
