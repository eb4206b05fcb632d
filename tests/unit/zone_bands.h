// zone_bands.h - the northing band, easting half-width and easting centre in
// which a change from an NGO1948 axis (1-8) or a UTM zone (above 8; ED50
// zones as they are, EUREF89 zones offset by 100) to its neighbour takes the
// polynomial, and the zone a position belongs to, for the tests that sweep
// those bands and zones.
#pragma once

#include <cmath>

struct Band {
    double x_low, x_high, half_width, yc;
};

inline Band band_of(int zf) {
    const double low[9] = {0, -6000, -6000, -6000, 89000, 670000, 1000000, 1000000, 1000000};
    const double high[9] = {0, 830000, 830000, 1170000, 1400000, 1630000, 1630000, 1630000, 1630000};
    if (zf <= 8) return {low[zf], high[zf], 250000, 0};
    return {6000000, 8000000, 500000, zf > 100 ? 646695.2273 : 500000};
}

// The zone of a position by its latitude and longitude, with the widened
// zone 32 and the Svalbard zones.
inline int expected_zone(double lat, double lon) {
    int z = int(std::floor((lon + 180) / 6)) + 1;
    if (lat >= 56 && lat < 64 && z == 31 && lon >= 3) z = 32;
    if (lat >= 72 && (z == 32 || z == 34 || z == 36)) z += lon >= 6 * z - 183 ? 1 : -1;
    return z;
}
