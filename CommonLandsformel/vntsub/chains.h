// chains.h - the forward and inverse chains that walk a position along the
// system kinds 2 ED50 geographic, 3 ED50 UTM, 4 NGO1948 axes, 5 NGO1948
// geographic, 6 EUREF89 geographic, 7 EUREF89 UTM, 8 EUREF89 geocentric; and
// the automatic choice of a UTM zone. Geographic values are radians with
// every longitude from Greenwich; projected and cartesian values metres.
#pragma once

#include <cstdint>

#include "conversion.h"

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

// Central meridian of UTM zone z, radians.
double utm_central_meridian(int32_t zone);

// Longitude lambda (radians) counted from the central meridian of the zone,
// taken across the 180th meridian where that is the shorter way.
double longitude_in_zone(double lambda, int32_t zone);

// Automatic UTM zone at latitude phi and longitude lambda (radians): 1-60.
enum class ZoneRule {
    Ed50Forward,    // ordinary rule, forward form, then the 56-64 N rule
    EurefForward,   // high-latitude rule, else as Ed50Forward
    EurefInverse    // high-latitude rule, else the inverse form and the 56-64 N rule
};
int32_t choose_utm_zone(ZoneRule rule, double phi, double lambda);

}  // namespace kform
