// Statuses: the header's names, the table of messages (statuses.tsv) and
// the statuses the library sources set must agree. The table below lists,
// per export, every status it is documented to return.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kform.h"
#include "statuses.h"

namespace {

// Pairs a status constant's spelling with its value, so a failing expectation can print the name
// and the source scan can compare spellings.
struct Named {
    const char *name;
    int value;
};
// The stringizing operator takes the argument before expansion, so ST(KFORM_OK) gives the name
// "KFORM_OK" and the value the macro expands to.
#define ST(n) Named{#n, n}

// Geoid failures reach conversions as KFORM_ST_GEOID_BASE plus the geoid status.
constexpr int kGeoidBase = KFORM_ST_GEOID_BASE;

// Keyed by export name. A status may sit under several keys; the sets built below collapse such
// repeats. Conversions list the geoid statuses as sums with the base, while gdec lists them bare,
// so both forms must have messages.
const std::map<std::string, std::vector<Named>> kDocumented = {
    {"SosiTrans, SosiTrans2, GeoTrans, GeoTrans2",
     {ST(KFORM_OK), ST(KFORM_ST_NATIONAL_REGION), ST(KFORM_ST_OUT_OF_RANGE), ST(KFORM_ST_BAD_ZONE),
      ST(KFORM_ST_UNKNOWN_SYSTEM), ST(KFORM_ST_NAT_AXIS), ST(KFORM_ST_NAT_ZONE),
      ST(KFORM_ST_NAT_POSITION), ST(KFORM_ST_GRID_DIRECTION), ST(KFORM_ST_GRID_ELLIPSOID),
      ST(KFORM_ST_SERIES_LATITUDE), ST(KFORM_ST_SERIES_NEGATIVE), ST(KFORM_ST_NO_AXIS),
      ST(KFORM_ST_AREA), ST(KFORM_ST_MUNICIPAL_FROM), ST(KFORM_ST_MUNICIPAL_BACK_FROM),
      ST(KFORM_ST_NO_AXIS_INVERSE), Named{"geoid record", kGeoidBase + KFORM_ST_GEOID_RECORD},
      Named{"geoid outside", kGeoidBase + KFORM_ST_GEOID_OUTSIDE},
      Named{"geoid file", kGeoidBase + KFORM_ST_GEOID_FILE}}},
    {"InitVntf", {ST(KFORM_OK), ST(KFORM_ST_NAME_TOO_LONG), ST(KFORM_ST_CANNOT_OPEN)}},
    {"InitVanta", {ST(KFORM_OK), ST(KFORM_ST_NAME_TOO_LONG), ST(KFORM_ST_CANNOT_OPEN)}},
    {"GetVref", {ST(KFORM_OK), ST(KFORM_ST_NAME_UNTERMINATED)}},
    {"EkstrapktOn",
     {ST(KFORM_OK), ST(KFORM_ST_NAME_TOO_LONG), ST(KFORM_ST_CANNOT_OPEN), ST(KFORM_ST_EXTRA_FULL),
      ST(KFORM_ST_EXTRA_FIELD), ST(KFORM_ST_EXTRA_ZONE), ST(KFORM_ST_EXTRA_HEADER),
      ST(KFORM_ST_EXTRA_MODE), ST(KFORM_ST_EXTRA_OPEN), ST(KFORM_ST_SERIES_LATITUDE),
      ST(KFORM_ST_SERIES_NEGATIVE), ST(KFORM_ST_NO_EXTRA_POINTS)}},
    {"SkrivFellespkt", {ST(KFORM_OK), ST(KFORM_ST_NAME_TOO_LONG), ST(KFORM_ST_CANNOT_OPEN)}},
    {"gdec",
     {ST(KFORM_OK), ST(KFORM_ST_GEOID_RECORD), ST(KFORM_ST_GEOID_OUTSIDE), ST(KFORM_ST_GEOID_FILE)}},
    {"bxtran",
     {ST(KFORM_OK), ST(KFORM_ST_BAD_SEMIMAJOR), ST(KFORM_ST_BAD_FLATTENING),
      ST(KFORM_ST_BAD_LATITUDE), ST(KFORM_ST_BAD_LONGITUDE)}},
};

// Union of the values over every export, compared with the first column of the message table.
std::set<int> documented_values() {
    std::set<int> all;
    for (const auto &e : kDocumented)
        for (const Named &n : e.second) all.insert(n.value);
    return all;
}

// Union of the spellings. The geoid sums carry descriptive names such as "geoid record", which the
// source pattern never matches, so only ST entries take part in the scan.
std::set<std::string> documented_names() {
    std::set<std::string> all;
    for (const auto &e : kDocumented)
        for (const Named &n : e.second) all.insert(n.name);
    return all;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every .cpp and .h below dir, recursively.
void list_sources(const std::string &dir, std::vector<std::string> &out) {
    // A directory that cannot be opened adds nothing; the caller's non-empty assertion catches a
    // wrong root.
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        // The generated data-set tables hold coordinates, no statuses.
        if (name == "." || name == ".." || name == "tables.cpp") continue;
        const std::string path = dir + "/" + name;
        if (e->d_type == DT_DIR) {
            list_sources(path, out);
        } else if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".cpp") == 0 ||
                                       name.compare(name.size() - 2, 2, ".h") == 0)) {
            out.push_back(path);
        }
    }
    closedir(d);
}

}  // namespace

// Fails for each documented value, geoid sums included, whose message is the text "unknown
// status", and prints the export, name and value.
TEST(Statuses, EveryDocumentedStatusHasAMessage) {
    for (const auto &e : kDocumented)
        for (const Named &n : e.second)
            EXPECT_STRNE(kform::api::status_message(n.value), "unknown status")
                << e.first << ": " << n.name << " = " << n.value;
}

// Set equality means every documented value has a row and no row lacks documentation.
TEST(Statuses, TheMessageTableHoldsExactlyTheDocumentedStatuses) {
    const std::string tsv = read_file(std::string(KFORM_SOURCE_DIR) + "/python/kform/statuses.tsv");
    ASSERT_FALSE(tsv.empty());
    std::set<int> in_table;
    std::istringstream lines(tsv);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        // For a line such as "63\tfull" this parses 63; a line without a tab is parsed whole,
        // since find gives npos. Text that is not a number makes stoi throw, which fails the test.
        in_table.insert(std::stoi(line.substr(0, line.find('\t'))));
    }
    EXPECT_EQ(in_table, documented_values());
}

// Every whole-word KFORM_OK or KFORM_ST_ spelling in the three source roots must be documented;
// headers are scanned too, so their declarations count.
TEST(Statuses, TheLibrarySetsOnlyDocumentedStatusNames) {
    std::vector<std::string> files;
    for (const char *dir : {"/CommonLandsformel", "/CommonFylkesformler", "/komm"})
        list_sources(std::string(KFORM_SOURCE_DIR) + dir, files);
    ASSERT_FALSE(files.empty());
    const std::set<std::string> known = documented_names();
    const std::regex name(R"(\bKFORM_(OK|ST_[A-Z0-9_]+)\b)");
    std::set<std::string> used;
    for (const std::string &f : files) {
        const std::string text = read_file(f);
        for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
            const std::string n = it->str();
            // The base is an offset added to geoid statuses, not a status itself, so it is neither
            // required to be documented nor recorded as used.
            if (n == "KFORM_ST_GEOID_BASE") continue;
            used.insert(n);
            EXPECT_TRUE(known.count(n)) << n << " in " << f << " is no documented status";
        }
    }
    // The scan did find the names (a broken pattern would pass vacuously).
    EXPECT_TRUE(used.count("KFORM_ST_UNKNOWN_SYSTEM"));
    EXPECT_TRUE(used.count("KFORM_ST_EXTRA_FULL"));
}

// Callers test for 63; the full store's own name must not move it.
static_assert(KFORM_ST_EXTRA_FULL == 63, "a full extra-point store reports 63");
