// systems.cpp - the coordinate systems by name, SOSI code and EPSG code, the
// zone rules of targets, and the units hosts give geographic values in.
#include <charconv>
#include <deque>
#include <string>

#include "core/core.h"

namespace kform {

namespace {

std::vector<SystemInfo> make_systems() {
    // Names and texts live as long as the table: the strings are kept here,
    // where adding one never moves the others.
    static std::deque<std::string> names, texts;
    // The names and texts sit in static deques because each entry refers to names.back() and
    // texts.back(): a deque's push_back never moves the strings already stored, so earlier entries
    // keep pointing at live text for as long as the table exists.
    std::vector<SystemInfo> s;
    auto add = [&](std::string name, int16_t sosi, int epsg, System sys, std::string text) {
        names.push_back(std::move(name));
        texts.push_back(std::move(text));
        s.push_back({names.back(), sosi, epsg, sys, texts.back()});
    };
    // Axis a gets SOSI code a and EPSG 27390 + a, so axis 3 is SOSI 3 and EPSG 27393.
    for (int a = 1; a <= 8; ++a)
        add("ngo" + std::to_string(a), int16_t(a), 27390 + a, {4, int16_t(a), LonOrigin::none, false},
            "NGO1948 Gauss-Krueger axis " + std::to_string(a) + " (x, y metres)");
    // SOSI 0 and EPSG 0 make this entry reachable only by name: find_system skips SOSI 0 and
    // refuses EPSG codes of 0 or below.
    add("ngo", 0, 0, {4, 0, LonOrigin::none, false},
        "NGO1948 Gauss-Krueger, axis chosen by the library (target only)");
    add("ngo-geo", 9, 4817, {5, 0, LonOrigin::oslo, false},
        "NGO1948 geographic (latitude, longitude from the Oslo meridian)");
    // ED50 zone z keeps z as its SOSI code; zone 32 is SOSI 32 and EPSG 23032.
    for (int z = 31; z <= 36; ++z)
        add("ed50-utm" + std::to_string(z), int16_t(z), 23000 + z, {3, int16_t(z), LonOrigin::none, false},
            "ED50 UTM zone " + std::to_string(z) + " (northing, easting)");
    add("ed50-utm", 0, 0, {3, 0, LonOrigin::none, false},
        "ED50 UTM, zone chosen by the library (target only)");
    add("ed50-geo", 50, 4230, {2, 0, LonOrigin::greenwich, false}, "ED50 geographic");
    // EUREF89 zones take SOSI z - 10, so zone 33 is SOSI 23 and EPSG 25833, which keeps them apart
    // from the ED50 codes 31-36.
    for (int z = 31; z <= 36; ++z)
        add("euref89-utm" + std::to_string(z), int16_t(z - 10), 25800 + z,
            {7, int16_t(z), LonOrigin::none, false},
            "EUREF89 UTM zone " + std::to_string(z) + " (northing, easting)");
    add("euref89-utm", 0, 0, {7, 0, LonOrigin::none, false},
        "EUREF89 UTM, zone chosen by the library (target only)");
    add("euref89-geo", 84, 4258, {6, 0, LonOrigin::greenwich, false}, "EUREF89 geographic");
    add("euref89-xyz", 0, 4936, {8, 0, LonOrigin::none, true},
        "EUREF89 earth-centred X, Y, Z (heights through the geoid model)");
    add("local53", 53, 0, {10, 1, LonOrigin::none, false}, "local system on NGO1948 axis 1 (x, y metres)");
    add("local54", 54, 0, {10, 2, LonOrigin::none, false}, "the same local system on NGO1948 axis 2");
    add("local", 0, 0, {10, 0, LonOrigin::none, false},
        "local system, axis chosen by the library (target only)");
    return s;
}

// A whole number, all of text; false otherwise.
bool whole_number(std::string_view text, int &value) {
    if (text.empty()) return false;
    const char *end = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(text.data(), end, value);
    // The parse must succeed and consume every character, so "32a", an empty text and values that
    // overflow int all give false.
    return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

const std::vector<SystemInfo> &systems() {
    // Built once on first use; the pointers that find_system returns stay valid for the rest of
    // the run.
    static const std::vector<SystemInfo> table = make_systems();
    return table;
}

const SystemInfo *find_system(std::string_view text) {
    int code = 0;
    // Only the prefixes "EPSG:" and "epsg:" count, and something must follow them.
    const bool epsg = text.size() > 5 && (text.substr(0, 5) == "EPSG:" || text.substr(0, 5) == "epsg:");
    if (epsg) {
        if (!whole_number(text.substr(5), code) || code <= 0) return nullptr;
        for (const SystemInfo &s : systems())
            if (s.epsg == code) return &s;
        return nullptr;
    }
    // Any other plain number is read as a SOSI code, never as an EPSG code, so "4258" without its
    // prefix finds nothing.
    if (whole_number(text, code)) {
        for (const SystemInfo &s : systems())
            if (s.sosi != 0 && s.sosi == code) return &s;
        return nullptr;
    }
    // Names must match exactly, letter case included.
    for (const SystemInfo &s : systems())
        if (s.name == text) return &s;
    return nullptr;
}

bool has_zones(const System &s) { return s.kind == 3 || s.kind == 4 || s.kind == 7 || s.kind == 10; }

// A zone of 0, or -1 for the local system, means the library picks the zone on the way.
bool chooses_zone(const System &s) { return has_zones(s) && (s.zone == 0 || s.zone == -1); }

bool valid_target_zone(const System &to, int zone, std::string *allowed) {
    bool ok = false;
    const char *what = "no zone: only NGO1948, UTM and local targets have zones";
    switch (to.kind) {
        case 4:
            ok = zone >= 0 && zone <= 8;
            what = "an NGO1948 axis 1-8, or 0 to let the library choose";
            break;
        case 3:
        case 7:
            ok = zone == 0 || (zone >= 31 && zone <= 36);
            what = "a UTM zone 31-36, or 0 to let the library choose";
            break;
        case 10:
            ok = zone >= -1 && zone <= 2;
            what = "1 (local53), 2 (local54), or 0 or -1 to let the library choose";
            break;
        // For kinds without zones, ok stays false, so every zone is refused and allowed gets the
        // no-zone text.
        default:
            break;
    }
    if (!ok && allowed) *allowed = what;
    return ok;
}

void to_conversion_units(const System &s, const Units &u, double &x, double &y) {
    if (s.origin == LonOrigin::none) return;
    // Degrees are scaled to seconds before the Oslo shift because kOsloSeconds is in seconds; for
    // example 10 degrees becomes 36000 seconds and is then moved.
    if (u.degrees) {
        x *= 3600.0;
        y *= 3600.0;
    }
    if (s.origin == LonOrigin::oslo && u.greenwich) y -= kOsloSeconds;
}

void from_conversion_units(const System &s, const Units &u, double &x, double &y) {
    if (s.origin == LonOrigin::none) return;
    // This is the reverse of to_conversion_units: the shift is undone while the value is still in
    // seconds, and only then is it divided back to degrees.
    if (s.origin == LonOrigin::oslo && u.greenwich) y += kOsloSeconds;
    if (u.degrees) {
        x /= 3600.0;
        y /= 3600.0;
    }
}

}  // namespace kform
