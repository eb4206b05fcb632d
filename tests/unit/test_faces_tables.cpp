// The tables of the faces' layer: systems by name, SOSI and EPSG code, zone
// rules, units, and status messages from the one table.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "kform.h"
#include "statuses.h"
#include "systems.h"
#include "units.h"

namespace {

using kform::api::System;
using kform::api::Units;

// Throws rather than returning null, so a misspelt system name stops the test with that name
// instead of dereferencing a null pointer.
const System &system(const char *name) {
    const System *s = kform::api::find_system(name);
    if (!s) throw std::runtime_error(std::string("unknown system ") + name);
    return *s;
}

// The same system is reached by its name, its SOSI code as digits, or its EPSG code with or
// without the prefix and in either case, so "epsg:25832" and "25832" both give "EPSG:25832". A
// zero code, trailing characters, empty text and unused numbers find nothing.
TEST(FacesSystems, FoundByNameSosiAndEpsgCode) {
    struct Case {
        const char *text;
        const char *name;  // null: unknown
    };
    const Case cases[] = {
        {"ngo2", "ngo2"},           {"2", "ngo2"},           {"EPSG:27392", "EPSG:27392"},
        {"euref89-utm32", "euref89-utm32"}, {"22", "euref89-utm32"}, {"epsg:25832", "EPSG:25832"},
        {"84", "euref89-geo"},     {"EPSG:4258", "EPSG:4258"}, {"ngo-geo", "ngo-geo"},
        {"53", "local53"},         {"EPSG:4936", "EPSG:4936"}, {"25832", "EPSG:25832"},
        {"ngo9", nullptr},         {"0", nullptr},          {"EPSG:0", nullptr},
        {"EPSG:27392x", nullptr},  {"", nullptr},           {"99", nullptr},
    };
    for (const Case &c : cases) {
        const System *s = kform::api::find_system(c.text);
        if (!c.name) {
            EXPECT_EQ(s, nullptr) << c.text;
            continue;
        }
        // ASSERT stops the test here, so s is never dereferenced when the lookup fails.
        ASSERT_NE(s, nullptr) << c.text;
        EXPECT_EQ(s->name, c.name) << c.text;
    }
    // Every SOSI code names one system, and so does every EPSG code.
    for (const System &a : kform::api::systems())
        for (const System &b : kform::api::systems())
            if (&a != &b) {
                // Zero is exempt from the pairwise check, so several systems may carry SOSI or
                // EPSG code 0; this fits "0" and "EPSG:0" finding nothing above.
                EXPECT_FALSE(a.sosi != 0 && a.sosi == b.sosi) << a.name << " " << b.name;
                EXPECT_FALSE(a.epsg != 0 && a.epsg == b.epsg) << a.name << " " << b.name;
                EXPECT_NE(a.name, b.name);
            }
}

TEST(FacesSystems, TargetZoneRules) {
    std::string allowed;
    // Passing null for the message pointer is accepted; when a string is passed and the zone is
    // refused, it receives the allowed range, such as "1-8" for ngo.
    EXPECT_TRUE(kform::api::zone_allowed(system("ngo"), 0, nullptr));
    EXPECT_TRUE(kform::api::zone_allowed(system("ngo"), 8, nullptr));
    EXPECT_FALSE(kform::api::zone_allowed(system("ngo"), 9, &allowed));
    EXPECT_NE(allowed.find("1-8"), std::string::npos);
    EXPECT_TRUE(kform::api::zone_allowed(system("euref89-utm"), 33, nullptr));
    EXPECT_FALSE(kform::api::zone_allowed(system("euref89-utm"), 61, nullptr));
    // A system that chooses its own zone accepts -1, while a geographic system refuses even zone
    // 0.
    EXPECT_TRUE(kform::api::zone_allowed(system("local"), -1, nullptr));
    EXPECT_FALSE(kform::api::zone_allowed(system("euref89-geo"), 0, &allowed));
    EXPECT_TRUE(kform::api::chooses_zone(system("local")));
    EXPECT_FALSE(kform::api::chooses_zone(system("ngo2")));
    EXPECT_FALSE(kform::api::has_zones(system("euref89-xyz")));
}

TEST(FacesSystems, ScaleZoneRules) {
    struct Case {
        long datum, zone;
        bool ok;
    };
    // Datum 1 takes zones 1 to 8, datums 2 and 3 take 1 to 60, and datums 0, 4 and -1 take none.
    const Case cases[] = {{1, 1, true},   {1, 8, true},   {1, 0, false},  {1, 9, false},
                          {1, 32, false}, {2, 1, true},   {3, 60, true},  {3, 32, true},
                          {3, 0, false},  {2, 61, false}, {0, 3, false},  {4, 32, false},
                          {-1, 32, false}};
    for (const Case &c : cases) {
        std::string allowed;
        EXPECT_EQ(kform::api::scale_zone_allowed(c.datum, c.zone, &allowed), c.ok)
            << c.datum << " " << c.zone;
        // The message is filled exactly when the pair is refused, so an empty string means
        // accepted.
        EXPECT_EQ(allowed.empty(), c.ok) << c.datum << " " << c.zone;
    }
}

TEST(FacesStatuses, MessagesFromTheOneTable) {
    // Every line of the table, and nothing else.
    std::ifstream in(std::string(KFORM_TEST_DIR) + "/../python/kform/statuses.tsv");
    std::string line;
    int lines = 0;
    // Each line other than a blank or '#' line is a status number, a tab and the message text that
    // status_message must return unchanged.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const int status = std::stoi(line.substr(0, tab));
        const char *message = kform::api::status_message(status);
        ASSERT_STRNE(message, "unknown status") << status;
        EXPECT_EQ(line.substr(tab + 1), message);
        ++lines;
    }
    // If the table file is missing, the loop reads nothing, and this check then fails instead of
    // the test passing vacuously.
    EXPECT_GT(lines, 10);
    EXPECT_STREQ(kform::api::status_message(12345), "unknown status");
    // Status 0 and some codes in the 270s count as converted; the others listed here do not.
    for (int st : {0, 270, 271, 273}) EXPECT_TRUE(kform::api::converted(st)) << st;
    for (int st : {19, 35, 90, 300, -1}) EXPECT_FALSE(kform::api::converted(st)) << st;
}

TEST(FacesUnits, DegreesSecondsAndTheOsloMeridian) {
    const System &ngo_geo = system("ngo-geo");
    double x = 58.5, y = 10.72291666666667;
    // With these units, degrees become seconds (58.5 gives 210600), and the longitude of the Oslo
    // meridian, 10.72291666666667 degrees or 10°43'22.5", becomes 0.
    kform::api::to_library_units(ngo_geo, Units{false, true}, x, y);
    EXPECT_DOUBLE_EQ(x, 58.5 * 3600);
    EXPECT_NEAR(y, 0.0, 1e-9);
    kform::api::from_library_units(ngo_geo, Units{false, true}, x, y);
    EXPECT_DOUBLE_EQ(x, 58.5);
    EXPECT_NEAR(y, 10.72291666666667, 1e-12);
    // Projected values pass unchanged.
    double n = 6450000.0, e = 430000.0;
    // Default units on a projected system leave northing and easting untouched.
    kform::api::to_library_units(system("euref89-utm32"), Units{}, n, e);
    EXPECT_EQ(n, 6450000.0);
    EXPECT_EQ(e, 430000.0);
}

}  // namespace
