// vertex_id.h - the common-point identifier of a vertex of the national
// triangulation: "V" and its 0-based number in seven digits (V0012345). The
// library reports it with each conversion and writes it for each vertex; a
// host that reads the triangulation names the vertices alike.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kform {

inline void tin_vertex_id(int32_t vertex, char id[8]) {
    // Digits by hand: this runs three times in every conversion.
    int32_t n = std::max(0, std::min(vertex, 9999999));
    id[0] = 'V';
    for (int j = 7; j >= 1; --j, n /= 10) id[j] = static_cast<char>('0' + n % 10);
}

}  // namespace kform
