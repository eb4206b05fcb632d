// systems.h - the coordinate systems the kform command knows, by SOSI code
// and by readable name, and how each is handed to the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kformcli {

enum class Angular { no, greenwich, oslo };  // geographic longitude origin

struct System {
    std::string name;     // readable name, e.g. "euref89-utm32"
    int16_t sosi;         // SOSI code, 0 when the system has none
    int16_t kind;         // system kind for GeoTrans
    int16_t zone;         // zone or axis; 0 = chosen by the library
    Angular angular;      // geographic systems: where longitudes count from
    bool geocentric;
    std::string description;
};

const std::vector<System> &all_systems();

// Finds a system by name or SOSI code; false when unknown.
bool find_system(const std::string &text, System &out);

}  // namespace kformcli
