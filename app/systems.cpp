// systems.cpp - table of the coordinate systems of the kform command.
#include "systems.h"

#include <cstdlib>

namespace kformcli {

// Builds the table once, on first call, in a function-local static, and returns it by reference;
// find_system takes the first entry that matches, so the order decides duplicates.
const std::vector<System> &all_systems() {
    static const std::vector<System> systems = [] {
        std::vector<System> s;
        // SOSI code 1..8 equals the NGO axis, e.g. "ngo3" has code 3 and zone 3.
        for (int a = 1; a <= 8; ++a)
            s.push_back({"ngo" + std::to_string(a), int16_t(a), 4, int16_t(a), Angular::no, false,
                         "NGO1948 Gauss-Krueger axis " + std::to_string(a) + " (x, y metres)"});
        // Entries with SOSI code 0 are found only by name, never by code.
        s.push_back({"ngo", 0, 4, 0, Angular::no, false,
                     "NGO1948 Gauss-Krueger, axis chosen by the library (target only)"});
        s.push_back({"ngo-geo", 9, 5, 0, Angular::oslo, false,
                     "NGO1948 geographic (latitude, longitude from the Oslo meridian)"});
        for (int z = 31; z <= 36; ++z)
            s.push_back({"ed50-utm" + std::to_string(z), int16_t(z), 3, int16_t(z), Angular::no,
                         false, "ED50 UTM zone " + std::to_string(z) + " (northing, easting)"});
        s.push_back({"ed50-utm", 0, 3, 0, Angular::no, false,
                     "ED50 UTM, zone chosen by the library (target only)"});
        s.push_back({"ed50-geo", 50, 2, 0, Angular::greenwich, false, "ED50 geographic"});
        // EUREF89 UTM codes are the zone less ten: zone 32 gets code 22.
        for (int z = 31; z <= 36; ++z)
            s.push_back({"euref89-utm" + std::to_string(z), int16_t(z - 10), 7, int16_t(z),
                         Angular::no, false,
                         "EUREF89 UTM zone " + std::to_string(z) + " (northing, easting)"});
        s.push_back({"euref89-utm", 0, 7, 0, Angular::no, false,
                     "EUREF89 UTM, zone chosen by the library (target only)"});
        s.push_back({"euref89-geo", 84, 6, 0, Angular::greenwich, false, "EUREF89 geographic"});
        s.push_back({"euref89-xyz", 0, 8, 0, Angular::no, true,
                     "EUREF89 earth-centred X, Y, Z (heights through the geoid model)"});
        s.push_back({"local53", 53, 10, 1, Angular::no, false,
                     "local system on NGO1948 axis 1 (x, y metres)"});
        s.push_back({"local54", 54, 10, 2, Angular::no, false,
                     "the same local system on NGO1948 axis 2"});
        s.push_back({"local", 0, 10, 0, Angular::no, false,
                     "local system, axis chosen by the library (target only)"});
        return s;
    }();
    return systems;
}

// Reads the text as a code only when strtol consumes all of it, e.g. "22" finds euref89-utm32,
// while "22a" or "ngo2" is matched against names.
bool find_system(const std::string &text, System &out) {
    char *end = nullptr;
    long code = std::strtol(text.c_str(), &end, 10);
    // The empty check is needed because strtol leaves end at the start of "", which would
    // otherwise count as the code 0.
    const bool numeric = !text.empty() && end && *end == '\0';
    for (const System &s : all_systems()) {
        // Numeric text never matches an entry with code 0, so "0" finds nothing.
        if ((numeric && s.sosi != 0 && s.sosi == code) || (!numeric && s.name == text)) {
            out = s;
            return true;
        }
    }
    return false;
}

}  // namespace kformcli
