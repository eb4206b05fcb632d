// utmzone.h - UTM zones as the chains use them: central meridians,
// longitudes within a zone and the automatic choice of a zone. Radians.
#pragma once

#include <cstdint>

namespace kform {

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
