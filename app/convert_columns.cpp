// convert_columns.cpp - how "kform convert" reads a file's records: the
// layout --format and --delimiter force, the coordinate, height and
// identifier columns by number, by header name or by the names headers
// commonly give them, and whether the first record is a header.
#include <string>
#include <vector>

#include "convert.h"
#include "dms.h"

namespace kformcli::convert {

namespace {

// Headers name their columns in many ways; these are taken without asking.
int known_column(const std::vector<Field> &header, std::initializer_list<const char *> names) {
    // The first name in list order that the header holds wins, not the first matching column. For
    // a header "x,lat", "lat" is found first, giving column 1.
    for (const char *n : names) {
        const int i = fields::find_header(header, n);
        if (i >= 0) return i;
    }
    return -1;
}

}  // namespace

bool east_first(const Options &opt, const System &s) {
    return opt.order_given ? opt.order_en : s.east_first;
}

// A record that does not split gives no fields. Header detection then sees none, and named columns
// fail.
bool resolve_columns(const Options &opt, const System &from, const System &to, const char *rec,
                     size_t n, FileLayout &fl, bool &header, std::string &error) {
    std::vector<Field> f;
    std::string e;
    if (!fields::split(rec, n, fl.layout, f, e)) f.clear();
    fields::Column cx, cy, ch, cid;
    fields::parse_column(opt.x, cx);
    fields::parse_column(opt.y, cy);
    fields::parse_column(opt.h, ch);
    fields::parse_column(opt.id, cid);
    const bool by_name =
        !cx.name.empty() || !cy.name.empty() || !ch.name.empty() || !cid.name.empty();
    // Column numbers count from 1, so "--x 3" gives index 2. No number (a name, or nothing) gives
    // -1.
    const auto index = [&](const fields::Column &c) { return c.number > 0 ? c.number - 1 : -1; };
    fl.x = index(cx);
    fl.y = index(cy);
    fl.h = index(ch);
    fl.id = index(cid);
    // The identifier does not count. Giving only --id still leaves the defaults.
    fl.defaults = !cx.given() && !cy.given() && !ch.given();
    // Default columns: the first ones that are not the identifier.
    std::vector<int> free_cols;
    // These are the first three column indices, skipping the identifier. An identifier in column 0
    // gives {1, 2, 3}, and one in column 1 gives {0, 2, 3}.
    for (int k = 0; free_cols.size() < 3; ++k)
        if (k != fl.id) free_cols.push_back(k);
    const bool en = east_first(opt, from);
    // x is the northing or latitude. For an easting-first source with no identifier, x = 1 and y =
    // 0.
    int first = en ? free_cols[1] : free_cols[0];
    int second = en ? free_cols[0] : free_cols[1];
    header = opt.header || by_name;
    if (!header && f.size() >= 2) {
        // A header: no number (nor angle) where the coordinates should be.
        const auto number = [&](int col) {
            if (col < 0 || size_t(col) >= f.size()) return false;
            double v = 0;
            char letter = 0;
            std::string err;
            // Anything other than not_a_number counts, a decimal comma included. An angle counts
            // too, for a geographic source.
            return fields::read_number(f[size_t(col)].text, fl.layout, v) !=
                       fields::Number::not_a_number ||
                   (is_geographic(from) && dms::parse(f[size_t(col)].text, v, letter, err) !=
                                               dms::Read::not_dms);
        };
        // The record is a header only when neither coordinate column holds a number.
        header = !number(fl.x >= 0 ? fl.x : first) && !number(fl.y >= 0 ? fl.y : second);
        // No header, and a first field that is not a number before two that
        // are ("P1 6457380.63 423439.55"): the first column is the
        // identifier, the coordinates follow it.
        if (!header && fl.defaults && !cid.given() && f.size() >= 3 && !number(0) &&
            number(1) && number(2)) {
            fl.id = 0;
            free_cols = {1, 2, 3};
            first = en ? 2 : 1;
            second = en ? 1 : 2;
        }
    }
    if (header) {
        // On a missing name, the error lists every header field in quotes.
        const auto named = [&](const fields::Column &c, int &col, const char *what) {
            if (c.name.empty()) return true;
            col = fields::find_header(f, c.name);
            if (col >= 0) return true;
            std::string names;
            for (const Field &fd : f) names += (names.empty() ? "'" : ", '") + fd.text + "'";
            error = std::string("the header names no column '") + c.name + "' for " + what +
                    " (its columns: " + names + ")";
            return false;
        };
        if (!named(cx, fl.x, "--x") || !named(cy, fl.y, "--y") || !named(ch, fl.h, "--h") ||
            !named(cid, fl.id, "--id"))
            return false;
        if (fl.defaults) {
            // Names that say what a column holds, where the user chose none.
            // (Norwegian X and Y are north and east.)
            const int nx = known_column(f, {"lat", "latitude", "breddegrad", "northing", "north",
                                            "nord", "n", "x"});
            const int ny = known_column(f, {"lon", "long", "longitude", "lengdegrad", "easting",
                                            "east", "øst", "ost", "e", "y"});
            // The names are used only when both axes are found in different columns. The height
            // named this way is optional, and the columns count as chosen from then on.
            if (nx >= 0 && ny >= 0 && nx != ny) {
                fl.x = nx;
                fl.y = ny;
                fl.h = known_column(f, {"h", "height", "høyde", "hoyde", "z", "elevation",
                                        "altitude"});
                fl.h_optional = true;
                fl.defaults = false;
            }
        }
    }
    // With no column chosen, the default order is used. swap_out is set when the target's axis
    // order differs from the source's. The third free column becomes an optional height unless --h
    // was given.
    if (fl.x < 0 && fl.y < 0) {
        fl.x = first;
        fl.y = second;
        fl.swap_out = east_first(opt, to) != en;
        if (fl.h < 0 && !ch.given()) {
            fl.h = free_cols[2];
            fl.h_optional = true;
        }
    }
    // Reached when only one of --x and --y is known.
    if (fl.x < 0 || fl.y < 0) {
        error = "--x and --y go together: give both";
        return false;
    }
    // x and y are both at least 0 here, so an absent height (-1) never matches them, and an absent
    // identifier is skipped.
    if (fl.x == fl.y || fl.x == fl.h || fl.y == fl.h ||
        (fl.id >= 0 && (fl.id == fl.x || fl.id == fl.y || fl.id == fl.h))) {
        error = "one column is chosen for two of --x, --y, --h and --id";
        return false;
    }
    // "E,N," splits into "E", "N" and "". An empty entry leaves that header name as it is.
    if (!opt.rename.empty()) {
        size_t s = 0;
        for (;;) {
            const size_t c = opt.rename.find(',', s);
            fl.rename.push_back(opt.rename.substr(s, c == std::string::npos ? c : c - s));
            if (c == std::string::npos) break;
            s = c + 1;
        }
    }
    return true;
}

// Columns are chosen as in resolve_columns, but only from names and numbers. An unset --id has
// number 0, giving -1, which skips no column.
bool holds_coordinates(const Options &opt, const System &from, const std::vector<Field> &f) {
    fields::Column cx, cy, cid;
    fields::parse_column(opt.x, cx);
    fields::parse_column(opt.y, cy);
    fields::parse_column(opt.id, cid);
    if (!cx.name.empty() || !cy.name.empty()) return false;  // a header comes first
    std::vector<int> free_cols;
    for (int k = 0; free_cols.size() < 2; ++k)
        if (k != cid.number - 1) free_cols.push_back(k);
    const bool en = east_first(opt, from);
    const int x = cx.number ? cx.number - 1 : free_cols[en ? 1 : 0];
    const int y = cy.number ? cy.number - 1 : free_cols[en ? 0 : 1];
    // A semicolon layout reads either decimal mark. A value must read fully: a decimal comma
    // result does not count.
    const Layout l = fields::layout_of(Format::ssv);  // any decimal mark
    for (int col : {x, y}) {
        // A record with fewer fields than the coordinate columns holds no coordinates.
        if (size_t(col) >= f.size()) return false;
        double v = 0;
        char letter = 0;
        std::string e;
        if (fields::read_number(f[size_t(col)].text, l, v) != fields::Number::ok &&
            !(is_geographic(from) &&
              dms::parse(f[size_t(col)].text, v, letter, e) == dms::Read::ok))
            return false;
    }
    return true;
}

// --format is applied first, and --delimiter then overrides it. A space always gives plain text.
// Any other character keeps the format given (plain becomes csv), or picks tsv, ssv or csv from
// the character. Decimal commas are read unless the delimiter is a comma. For example, "--format
// plain --delimiter '|'" gives csv split at '|' with decimal commas.
bool forced_layout(const Options &opt, Layout &forced) {
    bool have_forced = false;
    if (!opt.format.empty()) {
        Format fm;
        if (!fields::parse_format(opt.format, fm)) fail_usage("--format is csv, tsv, ssv or plain");
        forced = fields::layout_of(fm);
        have_forced = true;
    }
    if (!opt.delimiter.empty()) {
        const std::string &d = opt.delimiter;
        const char c = d == "tab" || d == "\\t" ? '\t'
                       : d == "space"           ? ' '
                       : d.size() == 1          ? d[0]
                                                : 0;
        // These characters could be part of a number or a quoted field, so none of them can split
        // fields.
        if (!c || c == '"' || c == '\n' || c == '\r' || (c >= '0' && c <= '9') || c == '.' ||
            c == '-' || c == '+')
            fail_usage("--delimiter is one character (tab and space by name), not a digit, sign, "
                       "point or quote");
        if (c == ' ') {
            forced = fields::layout_of(Format::plain);
        } else {
            if (!have_forced)
                forced = fields::layout_of(c == '\t'  ? Format::tsv
                                           : c == ';' ? Format::ssv
                                                      : Format::csv);
            forced.delimiter = c;
            if (forced.format == Format::plain) forced.format = Format::csv;
            forced.decimal_comma = c != ',';
        }
        have_forced = true;
    }
    return have_forced;
}

}  // namespace kformcli::convert
