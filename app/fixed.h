// fixed.h - writes a double in fixed notation with a given number of
// decimals, giving exactly the text of std::to_chars(fixed, precision) but
// about three times faster: the value is scaled in 128-bit integer arithmetic
// and rounded half to even on its exact binary value.
#pragma once

#include <cstddef>

namespace kformcli {

// Longest text write_fixed produces (a sign, 309 integer digits, a point and
// the decimals of the to_chars fall-back); buffers of this size always do.
constexpr size_t kFixedBufferSize = 352;

// Writes v with `precision` decimals (0 or more) into out, which holds at
// least kFixedBufferSize bytes, and returns the number of bytes written (no
// terminating zero). Non-finite values, precisions above 9 and magnitudes of
// 2^63 and more are handed to std::to_chars.
size_t write_fixed(char *out, double v, int precision);

}  // namespace kformcli
