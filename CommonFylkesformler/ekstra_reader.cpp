// ekstra_reader.cpp - reads the lines of an extra-points file: the header's
// zone, axis and column order, then the numbers of each point, by fixed rules
// that do not depend on the host's locale.
#include "ekstra_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "kform.h"

namespace kform {

namespace {

constexpr int kLineLength = 95;    // longer lines are cut
constexpr int kTagLastColumn = 70; // zone and axis tags start in columns 1..70
constexpr int kFieldLength = 15;   // characters kept of each field
constexpr int kMaxFields = 5;
constexpr char kEndOfFile = 26;    // end-of-file mark of old editors

// Characters kept past the cut of a long line, so that a number running
// across the cut can be judged (cut_keeps_number); nothing else reads them.
constexpr int kSpill = 32;

// One text line, blank-padded to kLineLength characters, and the kSpill
// characters after them.
struct Line {
    char c[kLineLength + kSpill];
    bool more;  // the line went on beyond the spill
};

// A file of at most 2500 points is a few hundred kilobytes even with many
// comment lines; reading stops after this many bytes, so that a huge file
// (a sparse file of terabytes costs no disk space) cannot keep EkstrapktOn
// busy for hours.
constexpr long kFileByteLimit = 1L << 26;

// The open file and how much of it may still be read.
struct Reader {
    std::FILE *f;
    long budget = kFileByteLimit;
    bool cut = false;  // the file goes on beyond the budget
};

// Reads the next line (without its line feed) into line, keeping the first
// kLineLength characters and skipping the rest. Returns false at end of file
// or on a read error with nothing read, and when the file goes on beyond the
// byte budget (cut is then set; the line cut short is not returned).
bool read_line(Reader &in, Line &line) {
    std::memset(line.c, ' ', sizeof line.c);
    line.more = false;
    int n = 0;
    bool any = false;
    int ch;
    while ((ch = std::getc(in.f)) != EOF) {
        if (in.budget <= 0) {
            in.cut = true;
            return false;
        }
        --in.budget;
        any = true;
        if (ch == '\n') return true;
        if (n < kLineLength + kSpill)
            line.c[n++] = static_cast<char>(ch);
        else
            line.more = true;
    }
    return any;
}

// Index of the first character that is not a space; kLineLength if none.
int leading_spaces(const Line &line) {
    int i = 0;
    while (i < kLineLength && line.c[i] == ' ') ++i;
    return i;
}

// From the first to the last character that is not a space; tabs count as
// characters. 0 for a blank line.
int trimmed_length(const Line &line) {
    int first = leading_spaces(line);
    if (first == kLineLength) return 0;
    int last = kLineLength - 1;
    while (line.c[last] == ' ') --last;
    return last - first + 1;
}

// A carriage return as the last non-blank character (the end of a CR-LF
// line) becomes a space.
void remove_trailing_cr(Line &line) {
    int len = trimmed_length(line);
    if (len == 0) return;
    int last = leading_spaces(line) + len - 1;
    if (line.c[last] == '\r') line.c[last] = ' ';
}

// Whether the characters ending at 1-based position end are the keyword.
bool keyword_ends_at(const Line &line, int end, const char *keyword) {
    int k = static_cast<int>(std::strlen(keyword));
    if (end < k || end > kLineLength) return false;
    return std::memcmp(line.c + end - k, keyword, static_cast<std::size_t>(k)) == 0;
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

struct Fields {
    int count = 0;
    char text[kMaxFields][kFieldLength];
    int length[kMaxFields];
    int start[kMaxFields];  // where the field starts in the line
    int full[kMaxFields];   // its length before the cut
};

// Splits the line at runs of spaces and tabs; keeps the first kMaxFields
// fields and the first kFieldLength characters of each.
void split_fields(const Line &line, Fields &fields) {
    fields.count = 0;
    int i = 0;
    while (i < kLineLength && fields.count < kMaxFields) {
        while (i < kLineLength && is_blank(line.c[i])) ++i;
        if (i == kLineLength) break;
        int start = i;
        while (i < kLineLength && !is_blank(line.c[i])) ++i;
        int n = i - start;
        fields.start[fields.count] = start;
        // A field that reaches the cut of the line may go on past it.
        int end = i;
        if (end == kLineLength) {
            while (end < kLineLength + kSpill && !is_blank(line.c[end]) && line.c[end] != '\r') ++end;
            if (end == kLineLength + kSpill && line.more) end = -1;  // goes on too far to judge
        }
        fields.full[fields.count] = end < 0 ? -1 : end - start;
        if (n > kFieldLength) n = kFieldLength;
        std::memcpy(fields.text[fields.count], line.c + start, static_cast<std::size_t>(n));
        fields.length[fields.count] = n;
        ++fields.count;
    }
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Reads a free-form decimal number: optional sign, digits with an optional
// decimal point, optional exponent introduced by E or D. The whole field must
// be the number and its value finite; "nan", "inf", "1e999" and the like are
// refused. Independent of the host's locale.
bool parse_number(const char *text, int n, double &value) {
    if (n <= 0 || n > kFieldLength) return false;
    char buf[2 * kFieldLength];  // never more characters than the field
    int out = 0;
    int i = 0;
    auto take = [&](char ch) {
        if (out < static_cast<int>(sizeof buf)) buf[out++] = ch;
        ++i;
    };
    auto take_digits = [&]() {
        int count = 0;
        while (i < n && is_digit(text[i])) take(text[i]), ++count;
        return count;
    };
    if (text[0] == '+') ++i;
    else if (text[0] == '-') take('-');
    int digits = take_digits();
    if (i < n && text[i] == '.') {
        take('.');
        digits += take_digits();
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        take('e');
        if (i < n && (text[i] == '+' || text[i] == '-')) take(text[i]);
        if (take_digits() == 0) return false;
    }
    if (i != n) return false;
    double v = 0.0;
    std::from_chars_result r = std::from_chars(buf, buf + out, v);
    if (r.ec != std::errc() || r.ptr != buf + out || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Whether cutting number field f (to its first kFieldLength characters, or
// at the end of a long line) left its value as written, but for fraction
// digits: the kept part has a decimal point and no exponent, and only digits
// were cut off. A cut through the integer digits or the exponent
// ("6.4520000000E+06" kept as 6.452) would change the number silently; such
// a field is refused as unreadable.
bool cut_keeps_number(const Line &line, const Fields &fields, int f) {
    if (fields.full[f] == fields.length[f]) return true;
    if (fields.full[f] < 0) return false;
    bool point = false;
    for (int k = 0; k < fields.length[f]; ++k) {
        const char ch = fields.text[f][k];
        if (ch == '.') point = true;
        if (ch == 'e' || ch == 'E' || ch == 'd' || ch == 'D') return false;
    }
    if (!point) return false;
    for (int k = fields.start[f] + fields.length[f]; k < fields.start[f] + fields.full[f]; ++k)
        if (!is_digit(line.c[k])) return false;
    return true;
}

// Interprets the header line: zone, axis and column order. Returns 0 or the
// status that refuses the file.
int32_t read_header(Line &line, int &zone, int &axis, int32_t &column_order) {
    int i = -1;
    for (int p = 0; p < kTagLastColumn; ++p) {
        if ((line.c[p] == 'S' || line.c[p] == 's') && (line.c[p + 1] == 'O' || line.c[p + 1] == 'o')) {
            i = p;
            break;
        }
    }
    if (i < 0) return KFORM_ST_EXTRA_FIELD;
    int j = -1;
    for (int p = i + 1; p < kTagLastColumn; ++p) {
        if ((line.c[p] == 'A' || line.c[p] == 'a') && (line.c[p + 1] == 'K' || line.c[p + 1] == 'k')) {
            j = p;
            break;
        }
    }
    // Both tags must be there before their values are judged.
    if (j < 0) return KFORM_ST_EXTRA_FIELD;

    // Two digits five columns after the zone tag; only 30..36 are zones.
    char z1 = line.c[i + 5], z2 = line.c[i + 6];
    if (z1 != '3' || z2 < '0' || z2 > '6') return KFORM_ST_EXTRA_ZONE;
    zone = 30 + (z2 - '0');
    char a = line.c[j + 5];
    if (a < '1' || a > '8') return KFORM_ST_EXTRA_ZONE;
    axis = a - '0';

    remove_trailing_cr(line);
    int len = trimmed_length(line);
    if (keyword_ends_at(line, len, "P,N,E"))
        column_order = kIdNorthEast;
    else if (keyword_ends_at(line, len, "N,E,P"))
        column_order = kNorthEastId;
    else if (keyword_ends_at(line, len, "N,E"))
        column_order = kNorthEast;
    // Otherwise the order of the previous file stands; with none yet the
    // columns cannot be told apart and the file is refused.
    if (column_order == kNoOrder) return KFORM_ST_EXTRA_HEADER;
    return 0;
}

// Identifier of a point: the first 8 characters of its field, blank-padded;
// points of a file without an identifier column are numbered E1, E2, ...
void point_identifier(const Fields &fields, int32_t order, int ordinal, char (&nr)[8]) {
    std::memset(nr, ' ', sizeof nr);
    if (order == kNorthEast) {
        char buf[16];
        int n = std::snprintf(buf, sizeof buf, "E%d", ordinal);
        if (n > 8) n = 8;
        if (n > 0) std::memcpy(nr, buf, static_cast<std::size_t>(n));
        return;
    }
    int f = order == kIdNorthEast ? 0 : 4;
    int n = fields.length[f] < 8 ? fields.length[f] : 8;
    std::memcpy(nr, fields.text[f], static_cast<std::size_t>(n));
}

}  // namespace

ExtraPointText read_extra_point_text(std::FILE *f, int32_t &column_order, int capacity) {
    ExtraPointText text;
    Line line;
    Reader in{f};
    long number = 1;
    auto refuse = [&](int32_t status) {
        text.status = status;
        text.line = number;
        return text;
    };
    if (!read_line(in, line)) return refuse(KFORM_ST_EXTRA_HEADER);
    const int32_t st = read_header(line, text.zone, text.axis, column_order);
    if (st != 0) return refuse(st);
    const int32_t order = column_order;
    const int needed = order == kNorthEast ? 4 : 5;
    const int first_number = order == kIdNorthEast ? 1 : 0;

    Fields fields;
    while (read_line(in, line)) {
        ++number;
        // The carriage return of a CR-LF line goes before the used-line and
        // end-of-file-mark tests, not after them: with it, a one-character
        // line would count as used and a mark before it would not be seen,
        // so a CR-LF file would read differently from the same file with
        // line feeds.
        remove_trailing_cr(line);
        int len = trimmed_length(line);
        if (len >= 1 && line.c[len - 1] == kEndOfFile) return text;
        if (len < 2 || is_blank(line.c[0])) continue;

        split_fields(line, fields);
        // A line short of fields cannot be read: nothing of an earlier line
        // stands in for the missing numbers.
        if (fields.count < needed) return refuse(KFORM_ST_EXTRA_FIELD);
        double v[4];
        for (int k = 0; k < 4; ++k) {
            const int f = first_number + k;
            if (!cut_keeps_number(line, fields, f) ||
                !parse_number(fields.text[f], fields.length[f], v[k]))
                return refuse(KFORM_ST_EXTRA_FIELD);
        }
        if (std::fabs(v[0]) < 0.001) return text;  // end of data
        // More points than the store holds.
        if (static_cast<long>(text.rows.size()) >= capacity) return refuse(KFORM_ST_EXTRA_FULL);
        ExtraPointRow row;
        point_identifier(fields, order, static_cast<int>(text.rows.size()) + 1, row.nr);
        row.line = number;
        row.north = v[0];
        row.east = v[1];
        row.x = v[2];
        row.y = v[3];
        text.rows.push_back(row);
    }
    // Stopped by the byte budget rather than by the end of the file: the file
    // holds more than any file of points the store can take, and the points
    // after the cut are not silently dropped.
    if (in.cut) {
        ++number;
        return refuse(KFORM_ST_EXTRA_FULL);
    }
    return text;
}

}  // namespace kform
