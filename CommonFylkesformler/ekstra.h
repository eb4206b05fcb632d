// ekstra.h - the store of extra common points read by EkstrapktOn, which the
// prediction joins to (or uses instead of) the build's data set.
#pragma once

#include <cstdint>

namespace kform {

// One common point: identifier, NGO1948 latitude and longitude (east of
// Greenwich) and the EUREF89-minus-NGO1948 differences, all in degrees.
struct CommonPoint {
    char nr[8];
    double b, l, db, dl;
};

constexpr int kExtraPointCapacity = 2500;

struct ExtraPointStore {
    int count = 0;
    CommonPoint points[kExtraPointCapacity];
};

// The extra points read by the last EkstrapktOn, in file order.
const ExtraPointStore &extra_point_store();

}  // namespace kform
