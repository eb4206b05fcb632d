// kinds.h - names for the numbers the conversion exports take and give: the
// system kinds of GeoTrans (enum kform_kind in kform.h) and the three
// datums with their ellipsoids. The library's chains and the faces both
// speak of kinds by these names; the exports keep the numbers.
#pragma once

#include <cstdint>

#include "kform.h"

namespace kform {

// System kinds. The order is the order of the chains: a forward chain goes
// to a higher kind, an inverse chain to a lower one (ED50 geographic, ED50
// UTM, NGO1948 axes, NGO1948 geographic, EUREF89 geographic, EUREF89 UTM,
// EUREF89 geocentric), and the chains compare kinds by their numbers.
enum class Kind : int32_t {
    Unknown = KFORM_KIND_UNKNOWN,
    Ed50Geo = KFORM_KIND_ED50_GEO,
    Ed50Utm = KFORM_KIND_ED50_UTM,
    NgoAxis = KFORM_KIND_NGO_AXIS,
    NgoGeo = KFORM_KIND_NGO_GEO,
    EurefGeo = KFORM_KIND_EUREF_GEO,
    EurefUtm = KFORM_KIND_EUREF_UTM,
    EurefXyz = KFORM_KIND_EUREF_XYZ,
    Local = KFORM_KIND_LOCAL,
};

// The number of a kind, as the exports carry it: +Kind::EurefUtm is 7.
constexpr int32_t operator+(Kind k) { return static_cast<int32_t>(k); }

// The datums, numbered as the kernel numbers their ellipsoids (kernel.h) and
// as merskl takes them: 1 NGO1948 (modified Bessel), 2 ED50 (International
// 1924), 3 EUREF89 (GRS80).
enum class Datum : int32_t {
    Ngo1948 = 1,
    Ed50 = 2,
    Euref89 = 3,
};

constexpr int32_t operator+(Datum d) { return static_cast<int32_t>(d); }

// The direction of a projection or a prediction. Forward: geographic to grid
// (latitude, longitude to northing, easting), or NGO1948 to EUREF89 in the
// prediction; Reverse: back. The kernel's routines keep their own numbers
// (the exact transverse Mercator 0/1, the grid series 1/2, the prediction
// 0/1); the overloads that take a Direction translate once, here.
enum class Direction {
    Forward,
    Reverse,
};

// EUREF89 UTM zones travel through the zone changes as the zone plus 100
// (131..136), apart from the ED50 zones 31..36 and the NGO1948 axes 1..8.
constexpr int32_t euref_utm_zone_code(int32_t zone) { return zone + 100; }
constexpr int32_t utm_zone_from_euref_code(int32_t code) { return code - 100; }

}  // namespace kform
