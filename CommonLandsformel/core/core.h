// core.h - the library's own C++ interface for the programs built on it (the
// command, the Python extension, converters): the coordinate systems with
// their names, SOSI and EPSG codes, the units hosts speak, the zone rules,
// the status messages, and conversions of one position or of many through a
// Context. The exported C functions stay the interface of the shared
// libraries; this one is linked in per build (the static library of the
// build) and is no part of the shared libraries' exports.
//
// Threads: any number of Contexts may convert at once, one per thread (a
// Context's scratch is its thread's). What they share - the working set of
// common points, the extra points, the geoid model file name - is replaced
// whole by set_geoid and use_extra, never changed under a conversion in
// progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ekstra.h"

namespace kform {

// ---- Statuses --------------------------------------------------------------

// The meaning of a status in plain words, from the one status table; null
// for a value the table does not know.
const char *status_message(int status);

// Whether a status leaves a converted position: 0, or 2xx (converted with
// geoid height 0 because the geoid lookup failed).
bool converted(int status);

// ---- Systems ------------------------------------------------------------------

// Where the longitudes of a geographic system count from.
enum class LonOrigin { none, greenwich, oslo };

// A system as the conversion takes it: kind and zone as GeoTrans takes them
// (zone 0, and -1 for the local system, ask for the zone to be chosen).
struct System {
    int16_t kind = 0;
    int16_t zone = 0;
    LonOrigin origin = LonOrigin::none;
    bool geocentric = false;
};

struct SystemInfo {
    std::string_view name;  // e.g. "euref89-utm32"
    int16_t sosi;           // SOSI code, 0 when the system has none
    int epsg;               // EPSG code, 0 when there is none
    System system;
    std::string_view text;  // one line of description
};

// Every system, in a fixed order.
const std::vector<SystemInfo> &systems();

// Finds a system by name, SOSI code ("22") or EPSG code ("EPSG:25832");
// null when unknown.
const SystemInfo *find_system(std::string_view name_or_code);

// Kinds whose zone or axis can be chosen, and whether a system asks for it.
bool has_zones(const System &s);
bool chooses_zone(const System &s);

// Whether zone names a zone or axis of the target's kind or asks for a
// choice (0; for the local system also -1). Where it does not, allowed
// (when not null) receives what is.
bool valid_target_zone(const System &to, int zone, std::string *allowed = nullptr);

// ---- Units ---------------------------------------------------------------------

// How a host gives and wants geographic values: degrees or seconds of arc,
// and NGO1948 longitudes from Greenwich or from the Oslo meridian.
struct Units {
    bool degrees = true;
    bool greenwich = false;
};

// Oslo meridian east of Greenwich, seconds of arc.
constexpr double kOsloSeconds = 38602.5;

// The host's values to the conversion's (seconds of arc, NGO1948 longitudes
// from Oslo) and back. Values of projected systems pass unchanged.
void to_conversion_units(const System &s, const Units &u, double &x, double &y);
void from_conversion_units(const System &s, const Units &u, double &x, double &y);

// ---- Conversions -------------------------------------------------------------

struct Position {
    double x = 0, y = 0, h = 0;
};

struct Result {
    Position p;
    int16_t zone = 0;    // the target's zone, chosen when asked for
    int16_t status = 0;  // see status_message(); converted() tells success
    int32_t count = 0;   // common points the municipal formula used
    char ids[20][8];     // their identifiers, nearest first
};

class Context {
public:
    // Names the geoid model file (as InitVanta does); the status of that.
    int16_t set_geoid(std::string_view path);
    // Reads extra common points (as EkstrapktOn; mode 1 joins them to the
    // data set, mode 2 uses them alone); the status of that.
    int16_t use_extra(std::string_view path, int16_t mode);
    // Back to the build's data set alone (as EkstrapktOff).
    void no_extra();

    // Converts one position in the host's units.
    Result convert(const System &from, const System &to, const Position &in,
                   const Units &units = {}) const;
    // Converts n positions; every one gets its own result and status, and a
    // position that fails never stops the others.
    void convert(const System &from, const System &to, const Position *in, Result *out,
                 std::size_t n, const Units &units = {}) const;

    // The common points of the build's data set (degrees).
    std::vector<CommonPoint> common_points() const;
};

// The context the exported functions' state belongs to.
Context &default_context();

}  // namespace kform
