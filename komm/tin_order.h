// tin_order.h - the order in which the triangles of a triangulation are
// tried as candidates for a position: the depth-first order of a bucket
// quadtree over their boxes.
#pragma once

#include <cstdint>
#include <vector>

namespace kform {

// A box in the source system's longitude (x) and latitude (y), degrees.
struct TinBox {
    double minx, miny, maxx, maxy;
    bool inside(const TinBox &o) const {
        return minx >= o.minx && maxx <= o.maxx && miny >= o.miny && maxy <= o.maxy;
    }
    bool operator!=(const TinBox &o) const {
        return minx != o.minx || miny != o.miny || maxx != o.maxx || maxy != o.maxy;
    }
};

// A triangle and its box, in the order the triangles are inserted.
struct TinBoxedTriangle {
    int32_t triangle;
    TinBox box;
};

// The triangle numbers of items in the depth-first order of a bucket
// quadtree over bounds: a node keeps up to eight boxes; the ninth splits it
// into four quarters (the longer side first, each half 55 % of its parent)
// when the new box fits one of them, and its boxes move down where they fit;
// a node's own boxes come before its children's.
std::vector<int32_t> tin_candidate_order(const TinBox &bounds,
                                         const std::vector<TinBoxedTriangle> &items);

}  // namespace kform
