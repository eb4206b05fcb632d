// systems.h - the coordinate systems by name, SOSI code and EPSG code, with
// the kind and zone a conversion hands to the library, where geographic
// longitudes count from, and which zones a target may be given. The one
// table of systems for the command, the Python extension and Dask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "constants.h"

namespace kform::api {

// Where the longitudes of a geographic system count from; none for systems
// that are not geographic.
enum class Origin : uint8_t { none, greenwich, oslo };

struct System {
    std::string name;  // readable name, e.g. "euref89-utm32"
    int16_t sosi;      // SOSI code, 0 when the system has none
    int epsg;          // EPSG code, 0 when the system has none
    int16_t kind;      // system kind of GeoTrans
    int16_t zone;      // zone or axis; 0 = chosen by the library
    Origin origin;
    bool geocentric;
    std::string description;
    // Named by an EPSG code: the system's axes come in EPSG's order, and
    // geographic longitudes count from the origin EPSG gives (whatever the
    // caller's choice of Greenwich or Oslo for kform's own names).
    bool by_epsg = false;
    // In EPSG's order the easting comes first (ETRS89 and ED50 UTM).
    bool east_first = false;
    // An NTM zone (zone 5-30, or 0 chosen from the longitude): the library
    // converts EUREF89 geographic (kind 6), and the faces project (ntm.h).
    bool ntm = false;
};

// The Oslo meridian, in seconds of arc east of Greenwich (constants.h).
using kform::kOsloSeconds;

const std::vector<System> &systems();

// A system by name (any letter case), SOSI code, or EPSG code ("EPSG:25832"
// or "25832"); nullptr when there is none. A system found by its EPSG code
// means what EPSG defines: its axis order (east_first), NGO 1948 with
// Greenwich longitudes for 4273 and from the Oslo meridian for 4817, and
// EUREF89 geographic with ellipsoidal heights for 4258 and 4937.
const System *find_system(const std::string &text);

// A compound EPSG code (horizontal + height, e.g. 5972: ETRS89 / UTM zone
// 32N + NN2000) as its two parts, "EPSG:25832" and "EPSG:5941"; false for
// any other text.
bool split_compound_code(const std::string &text, std::string &horizontal, std::string &vertical);

// The candidate closest to text (at most two letters added, dropped,
// changed or swapped, any letter case), or "" when none is.
std::string nearest_of(const std::string &text, const std::vector<std::string> &candidates);

// The name of the system closest to an unknown name (at most two letters
// added, dropped, changed or swapped, any letter case), or "" when none is.
std::string nearest_system_name(const std::string &text);

// Whether a system's name already fixes its zone or axis ("euref89-utm32",
// "ngo3", "local53"), so that a separate zone would contradict it.
bool names_its_zone(const System &s);

// Systems whose zone or axis the library can choose (asked with 0, the local
// system also with -1); such a system can only be a target.
bool has_zones(const System &s);
bool chooses_zone(const System &s);

// Whether zone is one a target of this system may be given. When it is not,
// *allowed (if given) says what is: "a UTM zone 31-36, or 0 ...".
bool zone_allowed(const System &to, long zone, std::string *allowed);

// Whether merskl has a central meridian for this datum and zone: datum 1
// (NGO1948) with an axis 1-8, datum 2 (ED50) or 3 (EUREF89) with a UTM zone
// 1-60. When it has not, *allowed (if given) says what it takes.
bool scale_zone_allowed(long datum, long zone, std::string *allowed);

}  // namespace kform::api
