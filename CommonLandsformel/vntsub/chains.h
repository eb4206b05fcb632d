// chains.h - the forward and inverse chains that walk a position along the
// system kinds 2 ED50 geographic, 3 ED50 UTM, 4 NGO1948 axes, 5 NGO1948
// geographic, 6 EUREF89 geographic, 7 EUREF89 UTM, 8 EUREF89 geocentric.
// Geographic values are radians with every longitude from Greenwich;
// projected and cartesian values metres.
#pragma once

#include <cstdint>

#include "conversion.h"
#include "utmzone.h"

namespace kform {

// Forward chain: the target kind is higher than the source kind, or the same
// UTM kind or NGO1948 axes with another zone. target_zone 0 asks for a
// chosen zone, which is written back. status and secondary (the geoid
// lookup's status) are set on entry; ho = h unless the height is converted.
void forward_chain(int32_t source_kind, int32_t target_kind, int32_t source_zone,
                   int32_t &target_zone, double x, double y, double h, double &xo, double &yo,
                   double &ho, int32_t &status, int32_t &secondary, const Reporting &rep);

// Inverse chain: the target kind is lower than the source kind.
void inverse_chain(int32_t source_kind, int32_t target_kind, int32_t source_zone,
                   int32_t &target_zone, double x, double y, double h, double &xo, double &yo,
                   double &ho, int32_t &status, int32_t &secondary, const Reporting &rep);

}  // namespace kform
