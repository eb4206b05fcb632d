// fields.h - the layouts of point lists as people have them: blank- or
// comma-separated numbers (plain), comma-separated values with quoting
// (csv), tab-separated (tsv) and semicolon-separated with decimal commas
// (ssv). Splits a record into fields with their places in the text, reads
// numbers with the layout's decimal mark and writes new field texts back in
// the same quoting, so that everything else of a record is kept. Pure
// functions: safe on any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kformcli::fields {

enum class Format { plain, csv, tsv, ssv };

struct Layout {
    Format format = Format::plain;
    char delimiter = ' ';        // ',', '\t' or ';'; ' ' for plain
    bool decimal_comma = false;  // numbers may have a decimal comma (ssv, tsv)
};

// "csv", "tsv", "ssv" or "plain"; false for anything else.
bool parse_format(const std::string &name, Format &format);
// The layout of a format, with its usual delimiter.
Layout layout_of(Format format);
// A guess at the layout of a file from the characters of its first record
// that is not blank or a comment: a tab makes it tsv, a semicolon ssv, a
// comma or an opening quote csv (unless blanks separate fields, as in
// "58,25 7,70"), otherwise plain.
Layout detect(const char *record, size_t n);

struct Field {
    size_t begin = 0, end = 0;  // the field's bytes in the record, quotes included
    std::string text;           // its content, quotes removed
    bool quoted = false;
};

// The layout of a file from its first record: of the layouts its
// characters allow (tsv, ssv, csv, plain, in that order), the first whose
// fields `usable` accepts (coordinates where they are expected); the guess
// of detect() when none does (a header, say).
Layout detect(const char *record, size_t n,
              const std::function<bool(const std::vector<Field> &)> &usable);

// Splits a record (without its line end) into fields. False, with the cause
// in error, when a quoted field is not closed.
bool split(const char *record, size_t n, const Layout &layout, std::vector<Field> &fields,
           std::string &error);

// Whether a record ends inside a quoted field, so that it goes on with the
// next line (quoted fields may hold line ends).
bool ends_inside_quotes(const char *record, size_t n, const Layout &layout);

enum class Number { ok, not_a_number, decimal_comma };
// Reads a finite number, blanks around it allowed. A decimal comma is read
// where the layout has them and reported as decimal_comma elsewhere.
Number read_number(const std::string &text, const Layout &layout, double &value);

// Whether a plain record uses commas between digits and blanks between
// fields at once ("58,25 7,70"): decimal commas that plain text cannot have.
bool plain_decimal_commas(const char *record, size_t n);

// Appends the text of a field in the layout: quoted when it was, or when
// it holds the delimiter, a quote or a line end.
void put_field(std::string &out, const std::string &text, bool quoted, const Layout &layout);

// A column of a --x/--y/--h/--id option: a number from 1, or a header name.
struct Column {
    int number = 0;    // 1-based; 0 when given by name or not given
    std::string name;  // matched with any letter case, blanks around ignored
    bool given() const { return number > 0 || !name.empty(); }
};
bool parse_column(const std::string &text, Column &column);

// The index of a column among the header fields, or -1.
int find_header(const std::vector<Field> &header, const std::string &name);

}  // namespace kformcli::fields
