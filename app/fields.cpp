// fields.cpp - splitting, reading and writing delimited records (see
// fields.h).
#include "fields.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kformcli::fields {

// The format is written only on a match, so after a false return the caller's previous value is
// unchanged.
bool parse_format(const std::string &name, Format &format) {
    if (name == "plain") format = Format::plain;
    else if (name == "csv") format = Format::csv;
    else if (name == "tsv") format = Format::tsv;
    else if (name == "ssv") format = Format::ssv;
    else return false;
    return true;
}

// Only tsv and ssv turn on decimal_comma; plain and csv keep the default false, so read_number
// reports a comma in their numbers as decimal_comma instead of reading it.
Layout layout_of(Format format) {
    Layout l;
    l.format = format;
    switch (format) {
        case Format::plain: l.delimiter = ' '; break;
        case Format::csv: l.delimiter = ','; break;
        case Format::tsv: l.delimiter = '\t'; l.decimal_comma = true; break;
        case Format::ssv: l.delimiter = ';'; l.decimal_comma = true; break;
    }
    return l;
}

// The checks run in a fixed order, so a tab outranks a semicolon, which outranks a quote or a
// comma: "60;10,5" is ssv and "60\t10;5" is tsv.
Layout detect(const char *record, size_t n) {
    if (std::memchr(record, '\t', n)) return layout_of(Format::tsv);
    if (std::memchr(record, ';', n)) return layout_of(Format::ssv);
    // A quote that opens a field; one after a number is a mark of seconds.
    for (size_t i = 0; i < n; ++i)
        if (record[i] == '"' && (i == 0 || record[i - 1] == ',')) return layout_of(Format::csv);
    // Commas followed by blanks ("60, 10") or with no blanks at all
    // ("60,10,P1") are csv; blanks between fields that have no comma
    // ("58,25 7,70", "P 1,60,10") make it plain, where decimal commas are
    // refused rather than misread (--format csv reads the latter).
    if (std::memchr(record, ',', n)) {
        // Set when a run of blanks lies between two characters that are neither commas nor the
        // record's ends. For "58,25 7,70" the blank sits between '5' and '7', so the record is
        // plain. In "60, 10" the blank follows a comma, so it stays csv. Leading and trailing
        // blanks never count, because a > 0 and b < n are required.
        bool blank_inside = false;
        for (size_t i = 0; i < n; ++i) {
            if (record[i] != ' ') continue;
            size_t a = i, b = i;
            while (a > 0 && record[a - 1] == ' ') --a;
            while (b < n && record[b] == ' ') ++b;
            if (a > 0 && b < n && record[a - 1] != ',' && record[b] != ',') blank_inside = true;
            // Skips the whole run of blanks, so each run is judged once.
            i = b;
        }
        return blank_inside ? layout_of(Format::plain) : layout_of(Format::csv);
    }
    return layout_of(Format::plain);
}

// Each candidate is split and offered to `usable`. A split that fails on an unclosed quote just
// moves on to the next candidate. plain is always listed last, so at least one layout is tried
// before falling back to the heuristic detect().
Layout detect(const char *record, size_t n,
              const std::function<bool(const std::vector<Field> &)> &usable) {
    std::vector<Format> candidates;
    if (std::memchr(record, '\t', n)) candidates.push_back(Format::tsv);
    if (std::memchr(record, ';', n)) candidates.push_back(Format::ssv);
    // The same opening-quote test as in detect(): a quote at the start or right after a comma. A
    // quote after a digit marks seconds and does not make the record csv.
    bool quote = false;
    for (size_t i = 0; i < n && !quote; ++i)
        quote = record[i] == '"' && (i == 0 || record[i - 1] == ',');
    if (quote || std::memchr(record, ',', n)) candidates.push_back(Format::csv);
    candidates.push_back(Format::plain);
    std::vector<Field> f;
    std::string error;
    for (Format c : candidates) {
        const Layout l = layout_of(c);
        if (split(record, n, l, f, error) && usable(f)) return l;
    }
    return detect(record, n);
}

namespace {

// A comma separates plain fields too, so "60,10" and "60 10" both give two fields.
bool is_plain_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Plain fields are never quoted. Blanks around a single comma are absorbed, so "60 , 10" gives two
// fields. Two commas in a row give an empty field between them. A trailing comma adds one empty
// field at the record's end, so "60,10," gives three fields.
void split_plain(const char *s, size_t n, std::vector<Field> &fields) {
    size_t q = 0;
    while (q < n && (s[q] == ' ' || s[q] == '\t')) ++q;
    while (q < n) {
        Field f;
        f.begin = q;
        while (q < n && !is_plain_separator(s[q])) ++q;
        f.end = q;
        f.text.assign(s + f.begin, q - f.begin);
        fields.push_back(std::move(f));
        while (q < n && (s[q] == ' ' || s[q] == '\t')) ++q;
        if (q < n && s[q] == ',') {
            ++q;
            while (q < n && (s[q] == ' ' || s[q] == '\t')) ++q;
            // The empty last field is placed at the end of the record, with begin equal to end.
            if (q == n) fields.push_back(Field{q, q, std::string(), false});
        }
    }
}

}  // namespace

// Blanks are not trimmed in csv, tsv or ssv. An empty record gives one empty field, and a trailing
// delimiter gives a trailing empty field, because the loop runs once more with q == n. A quoted
// field's begin is at its opening quote, and a doubled quote inside it becomes one quote in text.
bool split(const char *s, size_t n, const Layout &layout, std::vector<Field> &fields,
           std::string &error) {
    fields.clear();
    if (layout.format == Format::plain) {
        split_plain(s, n, fields);
        return true;
    }
    const char d = layout.delimiter;
    size_t q = 0;
    for (;;) {
        Field f;
        f.begin = q;
        if (q < n && s[q] == '"') {
            f.quoted = true;
            ++q;
            for (;;) {
                if (q >= n) {
                    // The column is 1-based: the fields already split plus this one.
                    error = "a quoted field (column " + std::to_string(fields.size() + 1) +
                            ") is not closed";
                    return false;
                }
                if (s[q] == '"') {
                    if (q + 1 < n && s[q + 1] == '"') {
                        f.text += '"';
                        q += 2;
                        continue;
                    }
                    ++q;
                    break;
                }
                f.text += s[q++];
            }
            // Anything between the closing quote and the delimiter is kept
            // as part of the text.
            while (q < n && s[q] != d) f.text += s[q++];
        } else {
            while (q < n && s[q] != d) ++q;
            f.text.assign(s + f.begin, q - f.begin);
        }
        f.end = q;
        fields.push_back(std::move(f));
        // The record is finished once q reaches n; otherwise the delimiter is stepped over and the
        // next field begins.
        if (q >= n) return true;
        ++q;  // the delimiter
    }
}

// Follows split's rule that a quote opens a field only at the record's start or right after the
// delimiter. For example, `a,"b` ends inside quotes, while `a,b"c` does not. A doubled quote
// inside a quoted field is skipped as a pair, so it never closes the field.
bool ends_inside_quotes(const char *s, size_t n, const Layout &layout) {
    if (layout.format == Format::plain) return false;
    const char d = layout.delimiter;
    bool at_start = true, inside = false;
    for (size_t q = 0; q < n; ++q) {
        const char c = s[q];
        if (inside) {
            if (c == '"') {
                if (q + 1 < n && s[q + 1] == '"') ++q;
                else inside = false;
            }
            continue;
        }
        if (at_start && c == '"') {
            inside = true;
            at_start = false;
            continue;
        }
        at_start = c == d;
    }
    return inside;
}

namespace {
// A number of a decimal-comma file with its thousands set apart by blanks or
// no-break spaces ("6 457 380,63"): the digits alone, or "" where the
// blanks do not part groups of three digits before the comma.
std::string without_thousands(const char *b, const char *e) {
    std::string t;
    // The first group may hold one to three digits; each later group before the comma must hold
    // exactly three. Tracing "6 457 380,63": the groups are 1, 3 and 3, and the result is
    // "6457380,63". "12 34" ends with a group of 2 and no fraction, so it gives "".
    size_t group = 0;  // digits since the last separator
    bool separated = false, in_fraction = false;
    for (const char *p = b; p < e; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        size_t skip = 0;
        if (c == ' ') skip = 1;
        else if (c == 0xA0) skip = 1;  // ISO 8859-1 no-break space
        else if (c == 0xC2 && p + 1 < e && static_cast<unsigned char>(p[1]) == 0xA0) skip = 2;
        else if (c == 0xE2 && p + 2 < e && static_cast<unsigned char>(p[1]) == 0x80 &&
                 static_cast<unsigned char>(p[2]) == 0xAF)
            skip = 3;  // narrow no-break space
        if (skip) {
            // A separator is refused in the fraction, at the very start, after an incomplete later
            // group or after more than three digits.
            if (in_fraction || group == 0 || (separated && group != 3) || group > 3) return "";
            separated = true;
            group = 0;
            // The loop's own ++p steps over the last byte of a multi-byte separator.
            p += skip - 1;
            continue;
        }
        if (c == ',') {
            if (separated && group != 3) return "";
            in_fraction = true;
        } else if (std::isdigit(c)) {
            ++group;
        } else if (!(c == '-' && p == b)) {
            return "";
        }
        t += static_cast<char>(c);
    }
    return separated && (in_fraction || group == 3) ? t : "";
}
}  // namespace

Number read_number(const std::string &text, const Layout &layout, double &value) {
    // The thousands path is tried only in decimal-comma layouts and only when a blank or a 0xA0
    // byte is present. 0xA0 also matches the second byte of a UTF-8 no-break space. On success the
    // recursion gets text with no blanks, so it goes straight to the plain parse. On failure the
    // plain parse below sees the inner blank and refuses the text.
    if (layout.decimal_comma && (text.find(' ') != std::string::npos ||
                                 text.find('\xA0') != std::string::npos)) {
        size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
        if (b != std::string::npos) {
            const std::string digits = without_thousands(text.data() + b, text.data() + e + 1);
            if (!digits.empty()) return read_number(digits, layout, value);
        }
    }
    const char *b = text.data(), *e = b + text.size();
    while (b < e && (*b == ' ' || *b == '\t')) ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
    // from_chars does not take a leading '+', so it is stripped here. "+-5" and "++5" are refused,
    // since the remainder would otherwise parse.
    if (b < e && *b == '+') {
        ++b;
        if (b < e && (*b == '+' || *b == '-')) return Number::not_a_number;
    }
    if (b == e) return Number::not_a_number;
    const char *comma = static_cast<const char *>(std::memchr(b, ',', size_t(e - b)));
    double v = 0;
    // Only one comma is allowed, with no point beside it. It is replaced by '.' in a copy, so
    // "1,5" reads as 1.5. In a layout without decimal commas the result is decimal_comma, and
    // value is left untouched.
    if (comma) {
        if (std::memchr(comma + 1, ',', size_t(e - comma - 1)) ||
            std::memchr(b, '.', size_t(e - b)))
            return Number::not_a_number;
        std::string t(b, e);
        t[size_t(comma - b)] = '.';
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // The whole text must be consumed. from_chars may accept "inf" or "nan", but isfinite
        // refuses them, and out-of-range values fail through ec.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
            return Number::not_a_number;
        if (!layout.decimal_comma) return Number::decimal_comma;
    } else {
        auto r = std::from_chars(b, e, v);
        if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return Number::not_a_number;
    }
    // value is written only on Number::ok.
    value = v;
    return Number::ok;
}

// Both signs must be present. "58,25 7,70" has digit-comma-digit and a blank between '5' and '7',
// so it is true. "60, 10" has no digit after its comma, so it is false. Because the record is
// trimmed first, s[i - 1] is always inside it.
bool plain_decimal_commas(const char *s, size_t n) {
    if (!std::memchr(s, ',', n)) return false;
    bool digit_comma_digit = false, blank_between = false;
    size_t b = 0, e = n;
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    for (size_t i = b; i < e; ++i) {
        if (s[i] == ',' && i > b && i + 1 < e &&
            std::isdigit(static_cast<unsigned char>(s[i - 1])) &&
            std::isdigit(static_cast<unsigned char>(s[i + 1])))
            digit_comma_digit = true;
        if ((s[i] == ' ' || s[i] == '\t') && s[i - 1] != ',' && s[i - 1] != ' ' &&
            s[i - 1] != '\t') {
            size_t j = i;
            while (j < e && (s[j] == ' ' || s[j] == '\t')) ++j;
            if (j < e && s[j] != ',') blank_between = true;
        }
    }
    return digit_comma_digit && blank_between;
}

void put_field(std::string &out, const std::string &text, bool quoted, const Layout &layout) {
    if (layout.format == Format::plain) {
        out += text;
        return;
    }
    // A field that needs quoting is quoted even if it was read bare, so writing it back cannot
    // split or break the record.
    if (!quoted)
        for (char c : text)
            if (c == layout.delimiter || c == '"' || c == '\n' || c == '\r') quoted = true;
    if (!quoted) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        // Quotes are doubled, so `a"b` is written as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

bool parse_column(const std::string &text, Column &column) {
    // The column is reset first, so a false return leaves no number or name from an earlier call.
    column = Column();
    if (text.empty()) return false;
    int v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Only text that is entirely an in-range integer counts as a number. "0" and "-1" return
    // false, while "3a" parses only partly and is taken as a name.
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
        if (v < 1 || v > 100000) return false;
        column.number = v;
        return true;
    }
    column.name = text;
    return true;
}

namespace {
// A header name compared without letter case, also beyond ASCII: the
// letters of ISO 8859-1 (Æ, Ø, Å and the rest), written in UTF-8 or, as
// spreadsheets export them, in ISO 8859-1 itself, which becomes UTF-8 here.
std::string folded(const std::string &s) {
    // ASCII letters are lowered with tolower. A C2 or C3 lead byte followed by a continuation byte
    // is decoded to its ISO 8859-1 value; any other high byte is taken as ISO 8859-1 already.
    // Upper-case letters from À to Þ, except × (0xD7), are shifted up by 0x20 and re-encoded as
    // two-byte UTF-8. Tracing Ø: UTF-8 C3 98 decodes to 0xD8, and Latin-1 D8 is taken as 0xD8.
    // Either way it becomes 0xF8 and is written as C3 B8.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    std::string t;
    for (size_t i = b; i < e; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const bool utf8_pair = (c == 0xC3 || c == 0xC2) && i + 1 < e &&
                               (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80;
        unsigned char latin = 0;  // the ISO 8859-1 letter, or 0
        if (utf8_pair) {
            latin = static_cast<unsigned char>(((c & 0x03) << 6) | (s[++i] & 0x3F));
        } else if (c >= 0x80) {
            latin = c;  // not UTF-8: an ISO 8859-1 byte
        } else {
            t += static_cast<char>(std::tolower(c));
            continue;
        }
        if (latin >= 0xC0 && latin <= 0xDE && latin != 0xD7) latin = static_cast<unsigned char>(latin + 0x20);
        t += static_cast<char>(0xC0 | (latin >> 6));
        t += static_cast<char>(0x80 | (latin & 0x3F));
    }
    return t;
}
}  // namespace

// The key is folded once. With duplicate header names, the first match wins.
int find_header(const std::vector<Field> &header, const std::string &name) {
    const std::string key = folded(name);
    for (size_t i = 0; i < header.size(); ++i)
        if (folded(header[i].text) == key) return static_cast<int>(i);
    return -1;
}

}  // namespace kformcli::fields
