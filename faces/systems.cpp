// systems.cpp - the table of coordinate systems (see systems.h).
#include "systems.h"

#include <cctype>
#include <algorithm>
#include <charconv>

namespace kform::api {

// The table is built once, on first use, and returned by reference, so pointers into it stay valid
// for the life of the program. The order matters: find_in and the SOSI search return the first
// match.
const std::vector<System> &systems() {
    static const std::vector<System> table = [] {
        std::vector<System> s;
        const auto n = [](int v) { return std::to_string(v); };
        // NGO axes 1-8 use the axis as SOSI code and zone, with EPSG codes 27391-27398.
        for (int a = 1; a <= 8; ++a)
            s.push_back({"ngo" + n(a), int16_t(a), 27390 + a, 4, int16_t(a), Origin::none, false,
                         "NGO1948 Gauss-Krueger axis " + n(a) + " (x, y metres)"});
        // Zone 0 leaves the axis to the library. This entry and the other "target only" ones have
        // no codes, so only their names find them.
        s.push_back({"ngo", 0, 0, 4, 0, Origin::none, false,
                     "NGO1948 Gauss-Krueger, axis chosen by the library (target only)"});
        s.push_back({"ngo-geo", 9, 4817, 5, 0, Origin::oslo, false,
                     "NGO1948 geographic (latitude, longitude from the Oslo meridian)"});
        for (int z = 31; z <= 36; ++z)
            s.push_back({"ed50-utm" + n(z), int16_t(z), 23000 + z, 3, int16_t(z), Origin::none,
                         false, "ED50 UTM zone " + n(z) + " (northing, easting)"});
        s.push_back({"ed50-utm", 0, 0, 3, 0, Origin::none, false,
                     "ED50 UTM, zone chosen by the library (target only)"});
        s.push_back({"ed50-geo", 50, 4230, 2, 0, Origin::greenwich, false, "ED50 geographic"});
        // The SOSI code is the zone minus 10, so zones 31-36 get 21-26. For example, SOSI 23 is
        // euref89-utm33.
        for (int z = 31; z <= 36; ++z)
            s.push_back({"euref89-utm" + n(z), int16_t(z - 10), 25800 + z, 7, int16_t(z),
                         Origin::none, false,
                         "EUREF89 UTM zone " + n(z) + " (northing, easting)"});
        s.push_back({"euref89-utm", 0, 0, 7, 0, Origin::none, false,
                     "EUREF89 UTM, zone chosen by the library (target only)"});
        s.push_back({"euref89-geo", 84, 4258, 6, 0, Origin::greenwich, false, "EUREF89 geographic"});
        // The NTM zones get kind 6, EUREF89 geographic, because the library converts only the
        // geographic position. The ntm flag tells units.cpp to project it.
        for (int z = 5; z <= 30; ++z) {
            s.push_back({"euref89-ntm" + n(z), 0, 5100 + z, 6, int16_t(z), Origin::none, false,
                         "EUREF89 NTM zone " + n(z) + " (northing, easting)"});
            s.back().ntm = true;
        }
        s.push_back({"euref89-ntm", 0, 0, 6, 0, Origin::none, false,
                     "EUREF89 NTM, zone from the longitude's whole degrees (target only)"});
        s.back().ntm = true;
        // This is the only entry marked geocentric.
        s.push_back({"euref89-xyz", 0, 4936, 8, 0, Origin::none, true,
                     "EUREF89 earth-centred X, Y, Z (heights through the geoid model)"});
        // The local systems have SOSI codes but no EPSG code. Their zone is the NGO axis they lie
        // on.
        s.push_back({"local53", 53, 0, 10, 1, Origin::none, false,
                     "local system on NGO1948 axis 1 (x, y metres)"});
        s.push_back({"local54", 54, 0, 10, 2, Origin::none, false,
                     "the same local system on NGO1948 axis 2"});
        s.push_back({"local", 0, 0, 10, 0, Origin::none, false,
                     "local system, axis chosen by the library (target only)"});
        return s;
    }();
    return table;
}

namespace {

// This is true only when the whole text is one number. Empty text, a leading sign "+" or space,
// trailing letters and values too large for long all give false.
bool whole_number(const std::string &text, long &value) {
    const char *b = text.data(), *e = b + text.size();
    auto r = std::from_chars(b, e, value);
    return b < e && r.ec == std::errc() && r.ptr == e;
}

std::string lower(const std::string &text) {
    std::string s = text;
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// UTM zones outside 31-36, which the library converts like the others:
// found by name and code but not listed among the systems.
const std::vector<System> &other_zones() {
    // Only zones 28-30 and 37-38 get EPSG codes. Entries with code 0 can be found by name alone,
    // and none has a SOSI code.
    static const std::vector<System> table = [] {
        std::vector<System> s;
        for (int z = 1; z <= 60; ++z) {
            if (z >= 31 && z <= 36) continue;
            const std::string n = std::to_string(z);
            const bool coded = z >= 28 && z <= 38;  // the codes EPSG defines
            s.push_back({"ed50-utm" + n, 0, coded ? 23000 + z : 0, 3, int16_t(z), Origin::none,
                         false, "ED50 UTM zone " + n + " (northing, easting)"});
            s.push_back({"euref89-utm" + n, 0, coded ? 25800 + z : 0, 7, int16_t(z),
                         Origin::none, false, "EUREF89 UTM zone " + n + " (northing, easting)"});
        }
        return s;
    }();
    return table;
}

// A nonzero code compares EPSG codes and ignores key; a zero code compares names. The first match
// wins.
const System *find_in(const std::vector<System> &table, const std::string &key, long code) {
    for (const System &s : table)
        if (code ? s.epsg == code : s.name == key) return &s;
    return nullptr;
}

// The systems as their EPSG codes define them: the same conversions as
// kform's names, in EPSG's axis order; NGO 1948 geographic twice, with
// Greenwich (4273) and Oslo (4817) longitudes; ETRS89 geographic in two and
// three dimensions (4258, 4937), both with ellipsoidal heights.
const std::vector<System> &epsg_systems() {
    // add works on a copy, so the entries of systems() keep by_epsg and east_first false. Only the
    // EPSG copies of UTM systems put the easting first.
    static const std::vector<System> table = [] {
        std::vector<System> t;
        const auto add = [&](System s, int code, const std::string &what) {
            s.epsg = code;
            s.name = "EPSG:" + std::to_string(code);
            s.description = what;
            s.by_epsg = true;
            s.east_first = s.kind == 3 || s.kind == 7;
            t.push_back(s);
        };
        // Entries without an EPSG code (the choosers, the local systems and most other UTM zones)
        // are skipped. A kind not matched below is skipped too.
        for (const std::vector<System> *table : {&systems(), &other_zones()})
            for (const System &s : *table) {
                if (s.epsg == 0) continue;
                if (s.kind == 3 || s.kind == 7)
                    add(s, s.epsg, std::string(s.kind == 3 ? "ED50" : "ETRS89") + " / UTM zone " +
                                       std::to_string(s.zone) + "N (easting, northing)");
                else if (s.kind == 4)
                    add(s, s.epsg, "NGO 1948 (Oslo) / NGO zone " + std::to_string(s.zone) +
                                       " (northing, easting)");
                else if (s.kind == 5)
                    add(s, s.epsg, "NGO 1948 (Oslo) (latitude, longitude from the Oslo meridian)");
                else if (s.kind == 2)
                    add(s, s.epsg, "ED50 (latitude, longitude)");
                else if (s.kind == 6 && s.ntm)
                    add(s, s.epsg, "ETRS89 / NTM zone " + std::to_string(s.zone) +
                                       " (northing, easting)");
                else if (s.kind == 6)
                    add(s, s.epsg, "ETRS89 (latitude, longitude; heights ellipsoidal)");
                else if (s.kind == 8)
                    add(s, s.epsg, "ETRS89 geocentric (X, Y, Z)");
            }
        // ngo-geo is always in systems(). Its copy with Greenwich longitudes becomes 4273, next to
        // the Oslo entry 4817 that the loop added.
        System ngo = *find_in(systems(), "ngo-geo", 0);
        ngo.origin = Origin::greenwich;
        add(ngo, 4273, "NGO 1948 (latitude, longitude from Greenwich)");
        // ETRS89 geographic appears twice: 4258 from the loop and this three-dimensional copy,
        // 4937.
        add(*find_in(systems(), "euref89-geo", 0), 4937,
            "ETRS89 3D (latitude, longitude, ellipsoidal height)");
        return t;
    }();
    return table;
}

}  // namespace

// "epsg:" requires a nonzero whole number and searches only the EPSG table. A bare number below
// 1000 is looked up as a SOSI code in systems() alone, so a negative number finds nothing. A
// larger one is looked up as an EPSG code: "25832" and "EPSG:25832" give the same entry. Any other
// text is a name, tried in systems() first, then among the other UTM zones.
const System *find_system(const std::string &text) {
    const std::string key = lower(text);
    long code = 0;
    if (key.compare(0, 5, "epsg:") == 0) {
        if (!whole_number(key.substr(5), code) || code == 0) return nullptr;
        return find_in(epsg_systems(), key, code);
    }
    if (whole_number(key, code)) {  // SOSI codes are small, EPSG codes large
        if (code == 0) return nullptr;
        if (code < 1000) {
            for (const System &s : systems())
                if (s.sosi == code) return &s;
            return nullptr;
        }
        return find_in(epsg_systems(), key, code);
    }
    const System *s = find_in(systems(), key, 0);
    return s ? s : find_in(other_zones(), key, 0);
}

namespace {

// Edit distance with swaps of neighbours (optimal string alignment).
size_t distance(const std::string &a, const std::string &b) {
    // d[i][j] is the distance between the first i letters of a and the first j letters of b. Row 0
    // and column 0 count pure insertions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            // This takes the cheapest of a deletion, an insertion and a change, where a matching
            // letter costs nothing.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbouring letters swapped cost 1, so "nog1" is at distance 1 from "ngo1", not
            // 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

// Text longer than 64 letters returns "", which bounds the size of the quadratic table. Starting
// best_d at 3 accepts only distances 0-2. The strict comparison keeps the first candidate at the
// smallest distance. The result keeps the candidate's own letter case.
std::string nearest_of(const std::string &text, const std::vector<std::string> &candidates) {
    const std::string key = lower(text);
    if (key.size() > 64) return "";
    std::string best;
    size_t best_d = 3;
    for (const std::string &c : candidates) {
        const size_t d = distance(key, lower(c));
        if (d < best_d) {
            best_d = d;
            best = c;
        }
    }
    return best;
}

// Only the names in systems() are offered, not the other UTM zones or EPSG names.
std::string nearest_system_name(const std::string &text) {
    std::vector<std::string> names;
    for (const System &s : systems()) names.push_back(s.name);
    return nearest_of(text, names);
}

bool split_compound_code(const std::string &text, std::string &horizontal,
                         std::string &vertical) {
    std::string key = lower(text);
    // The "epsg:" prefix is optional, so "5972" and "EPSG:5972" split alike.
    if (key.compare(0, 5, "epsg:") == 0) key = key.substr(5);
    long code = 0;
    if (!whole_number(key, code)) return false;
    long h = 0, v = 0;
    // Each range maps onto the horizontal codes of systems(). For example, 5972 + 19860 = 25832
    // (UTM 32), 5950 - 840 = 5110 (NTM 10), and 6172 + 19660 = 25832 with NN54 (5776).
    if (code == 5942) h = 4258, v = 5941;                          // ETRS89 + NN2000
    else if (code >= 5945 && code <= 5970) h = code - 840, v = 5941;  // NTM 5-30 + NN2000
    else if (code >= 5971 && code <= 5976) h = code + 19860, v = 5941;  // UTM 31-36 + NN2000
    else if (code == 6144) h = 4258, v = 5776;                     // ETRS89 + NN54
    else if (code >= 6171 && code <= 6176) h = code + 19660, v = 5776;  // UTM 31-36 + NN54
    else return false;
    horizontal = "EPSG:" + std::to_string(h);
    vertical = "EPSG:" + std::to_string(v);
    return true;
}

// local53 and local54 count too, since their zones are 1 and 2.
bool names_its_zone(const System &s) { return has_zones(s) && s.zone > 0; }

bool has_zones(const System &s) {
    // An NTM system has kind 6, the same as EUREF89 geographic, so only the ntm flag tells the two
    // apart.
    return s.kind == 3 || s.kind == 4 || s.kind == 7 || s.kind == 10 || s.ntm;
}

// Zone -1 only passes zone_allowed for the local kind (10).
bool chooses_zone(const System &s) { return has_zones(s) && (s.zone == 0 || s.zone == -1); }

// Any kind not handled here, including geographic kind 6 without the ntm flag, keeps ok false and
// the "no zone" message.
bool zone_allowed(const System &to, long zone, std::string *allowed) {
    bool ok = false;
    const char *what = "no zone: only NGO1948, UTM and local targets have zones";
    switch (to.kind) {
        case 4:
            ok = zone >= 0 && zone <= 8;
            what = "an NGO1948 axis 1-8, or 0 to let the library choose";
            break;
        case 3:
        case 7:
            ok = zone == 0 || (zone >= 1 && zone <= 60);
            what = "a UTM zone 1-60, or 0 to let the library choose";
            break;
        case 10:
            // The range -1-2 lets both 0 and -1 ask the library to choose.
            ok = zone >= -1 && zone <= 2;
            what = "1 (local53), 2 (local54), or 0 or -1 to let the library choose";
            break;
        case 6:
            if (!to.ntm) break;
            ok = zone == 0 || (zone >= 5 && zone <= 30);
            what = "an NTM zone 5-30, or 0 to take it from the longitude";
            break;
        default:
            break;
    }
    if (!ok && allowed) *allowed = what;
    return ok;
}

bool scale_zone_allowed(long datum, long zone, std::string *allowed) {
    const char *what = nullptr;
    // The datum is checked first, so a bad datum reports only the datum rule, whatever the zone.
    if (datum < 1 || datum > 3)
        what = "DATUM is 1 (NGO1948), 2 (ED50) or 3 (EUREF89)";
    else if (datum == 1 && (zone < 1 || zone > 8))
        what = "ZONE is an NGO1948 axis 1-8";
    else if (datum != 1 && (zone < 1 || zone > 60))
        what = "ZONE is a UTM zone 1-60";
    if (what && allowed) *allowed = what;
    return !what;
}

}  // namespace kform::api
