// convert.h - the pieces of "kform convert" that its files share: the
// conversion of a run with the decimals it writes, the layout of a file's
// records, and the blocks of records that are converted (convert_block.cpp)
// on the pool's threads (convert_pool.h) and written in input order
// (convert_output.h). The columns of a file are decided in
// convert_columns.cpp; run_convert (convert.cpp) reads the files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "converter.h"
#include "explain.h"
#include "fields.h"

namespace kformcli::convert {

using fields::Field;
using fields::Format;
using fields::Layout;

// The conversion of a run, with the number of decimals it writes.
struct Converter {
    const Options &opt;
    kform::api::Converter core;
    const System &from, &to;
    int prec_to;
    std::string extent;  // of the municipal area, for messages

    Converter(const Library &lib, const Options &o, const System &f, const System &t,
              kform::api::HeightSystem from_hs, kform::api::HeightSystem to_hs)
        : opt(o),
          core(lib, f, t, kform::api::Units{o.seconds, o.greenwich, o.south}, o.zone_given,
               static_cast<int16_t>(o.zone), o.points,  // --zone checked by check_zone
               from_hs, to_hs, kform::api::program_folder()),
          from(core.from()),
          to(core.to()),
          prec_to(precision_for(to)),
          extent(kform::api::area_extent(lib)) {}

    int precision_for(const System &s) const {
        if (opt.precision >= 0) return opt.precision;
        if (s.origin == kform::api::Origin::none) return 4;
        return opt.seconds ? 5 : 9;
    }
    // A geographic value of the caller's units in degrees east of Greenwich.
    double greenwich_degrees(const System &s, double v) const {
        return kform::api::greenwich_degrees(
            s, kform::api::Units{opt.seconds, opt.greenwich, opt.south}, v);
    }
};

// How the records of one file are laid out and which fields hold what.
struct FileLayout {
    Layout layout;
    int x = -1, y = -1, h = -1, id = -1;  // field indices; -1 none
    bool h_optional = false;  // the default height column: used when it holds a number
    bool defaults = true;     // columns not chosen by the user
    // The target's values go to the columns in the other order: columns
    // taken by position, and the two systems' axis orders differ (EPSG:4258
    // to EPSG:25832 reads latitude, longitude and writes easting, northing).
    bool swap_out = false;
    std::vector<std::string> rename;  // new header names of x, y, h
};

enum Kind : char { kData, kHeader, kRaw, kTooLong };

// Input text as a message quotes it: at most its first 200 bytes ("..."
// after them), control characters as \xNN, so that no line can bring
// terminal escapes or a megabyte into a message.
std::string shown(const char *text, size_t n);
inline std::string shown(const std::string &text) { return shown(text.data(), text.size()); }

// Text produced for one block.
struct Text {
    std::string buf;
    void put(const char *s, size_t n) { buf.append(s, n); }
    void put(const std::string &s) { buf.append(s); }
    void put(const char *s) { buf.append(s); }
    void put(char c) { buf.push_back(c); }
};

// A failure or warning of one record: its kind (what summaries count) and
// the full message.
struct Event {
    std::string kind, message;
    long line = 0;
    bool warning = false;
};

// A block of input records of one file, and what converting it gave.
struct Block {
    std::string where;  // "FILE: " or empty for standard input
    std::string file;   // the file's name, empty for standard input
    std::shared_ptr<const FileLayout> layout;
    std::vector<char> lines;   // the records, each with its line end if it had one
    std::vector<size_t> ends;  // end of each record in `lines`
    std::vector<long> line_nos;
    std::vector<char> kinds;
    Text out;
    std::vector<Event> events;
    bool done = false;  // guarded by the pool's mutex
};

inline bool is_geographic(const System &s) { return s.origin != kform::api::Origin::none; }

// Converts every record of a block. Runs on any thread: it touches nothing
// but the block, its file's layout (read only) and the library.
void convert_block(const Converter &conv, Block &block);

// The layout --format and --delimiter force on every file (usage errors for
// values they do not take); false when neither is given.
bool forced_layout(const Options &opt, Layout &forced);

// Decides the columns of a file from its first record that is not blank or
// a comment, and whether that record is a header. False, with the cause in
// error, when the header names no column asked for or the choice is
// contradictory.
bool resolve_columns(const Options &opt, const System &from, const System &to, const char *rec,
                     size_t n, FileLayout &fl, bool &header, std::string &error);

// Whether coordinates taken by position come easting first: --order when
// given, else the system's own order (EPSG codes of UTM systems).
bool east_first(const Options &opt, const System &s);

// Whether fields hold coordinates where the options expect them: what
// tells the layout of a file from its first record.
bool holds_coordinates(const Options &opt, const System &from, const std::vector<Field> &f);

}  // namespace kformcli::convert
