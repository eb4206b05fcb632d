// convert_block.cpp - the conversion of one block of records of "kform
// convert": each record's coordinates read (numbers or angles), converted
// through the build, checked and written back in the record's own layout,
// with the zone, common points and fallback build added where asked for;
// records that cannot be converted are marked and their cause kept.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "convert.h"
#include "dms.h"
#include "fixed.h"

namespace kformcli::convert {

namespace {

// Writes v in fixed notation with `precision` decimals; write_fixed returns the length it wrote
// into the buffer. With `comma`, every point in that text becomes a comma.
std::string number_text(double v, int precision, bool comma) {
    char buf[kFixedBufferSize];
    std::string s(buf, write_fixed(buf, v, precision));
    if (comma)
        for (char &c : s)
            if (c == '.') c = ',';
    return s;
}

// Whether a value written in place of field text t takes a decimal comma:
// when t had one, or had no decimal mark in a semicolon file.
bool comma_mark(const std::string &t, const Layout &layout) {
    // Layouts that take no decimal comma never write one. Otherwise a field whose text holds a
    // comma keeps one. In a semicolon file, a text with no mark at all takes one too: "60" gives
    // true, but "60.5" gives false.
    if (!layout.decimal_comma) return false;
    if (t.find(',') != std::string::npos) return true;
    return layout.format == Format::ssv && t.find('.') == std::string::npos;
}

// The numbers at the start of a record look like degrees, minutes and
// seconds split into fields: D M D M or D M S D M S.
bool looks_split_dms(const std::vector<Field> &f, const Layout &layout) {
    // Reads at most seven leading fields and stops at the first that is not a plain number. Only
    // runs of exactly four or six numbers can match, so five numbers, or seven and more, give
    // false.
    double v[7];
    size_t n = 0;
    while (n < f.size() && n < 7 &&
           fields::read_number(f[n].text, layout, v[n]) == fields::Number::ok)
        ++n;
    // Minutes must be whole and in [0, 60), while seconds may have decimals. For example, "60 15
    // 10 30" reads 4 numbers: 60 ≤ 90, 15 is whole, 10 ≤ 360 and 30 < 60, so it matches.
    const auto minutes = [](double m) { return m >= 0 && m < 60 && m == std::floor(m); };
    const auto seconds = [](double s) { return s >= 0 && s < 60; };
    if (n == 4)
        return std::fabs(v[0]) <= 90 && minutes(v[1]) && std::fabs(v[2]) <= 360 && seconds(v[3]);
    if (n == 6)
        return std::fabs(v[0]) <= 90 && minutes(v[1]) && seconds(v[2]) && std::fabs(v[3]) <= 360 &&
               minutes(v[4]) && seconds(v[5]);
    return false;
}

}  // namespace

// Only the first 200 input bytes are looked at. Each control byte becomes four characters, so the
// result can reach 800 bytes plus "...".
std::string shown(const char *text, size_t n) {
    constexpr size_t kShown = 200;
    std::string s;
    for (size_t i = 0; i < n && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            s += esc;
        } else {
            s += static_cast<char>(c);
        }
    }
    if (n > kShown) s += "...";
    return s;
}

// Walks the records by `ends`, each one the slice from the previous end to its own. Raw records
// are copied as they are. Every other record either goes to out.buf converted or renamed, is
// copied (blank or comment), or is written with "* " in front and an Event kept. The record keeps
// its own line end, or gets "\n" when it had none.
void convert_block(const Converter &conv, Block &block) {
    const Options &opt = conv.opt;
    const System &from = conv.from, &to = conv.to;
    const FileLayout &fl = *block.layout;
    const Layout &layout = fl.layout;
    const bool plain = layout.format == Format::plain;
    const bool show_zone = conv.core.chooses_zone();
    std::vector<Field> f;
    std::string error, added;
    std::vector<std::pair<size_t, std::string>> put;  // field index, new text
    // Converted records are about as long as the input ones.
    block.out.buf.reserve(block.lines.size() + block.lines.size() / 4 + 64);
    size_t begin = 0;
    for (size_t i = 0; i < block.ends.size(); ++i) {
        const long line_no = block.line_nos[i];
        char *line = block.lines.data() + begin;
        size_t n = block.ends[i] - begin;
        // `begin` moves on before the record is handled, so every `continue` below leaves the next
        // slice right.
        begin = block.ends[i];
        Text &out = block.out;
        if (block.kinds[i] == kRaw) {
            out.put(line, n);
            continue;
        }
        const bool too_long = block.kinds[i] == kTooLong;
        size_t content = n;
        // Strips "\n" and then "\r". For "1 2\r\n" (n = 5), content is 3 and the line end written
        // back is "\r\n".
        if (content > 0 && line[content - 1] == '\n') --content;
        if (content > 0 && line[content - 1] == '\r') --content;
        const char *eol = n > content ? line + content : "\n";
        const size_t eol_n = n > content ? n - content : 1;
        n = content;
        std::string id_text;
        // A record that is not converted: the reason on stderr, the record
        // marked.
        auto reject = [&](const std::string &kind, const std::string &why) {
            char head[48];
            std::snprintf(head, sizeof head, "line %ld", line_no);
            Event e;
            e.kind = kind;
            e.line = line_no;
            e.message = "kform: " + block.where + head +
                        (id_text.empty() ? std::string() : " (" + shown(id_text) + ")") + ": " +
                        why;
            block.events.push_back(std::move(e));
            out.put("* ", 2);
            out.put(line, n);
            out.put(eol, eol_n);
        };
        // Tested before the length, so a long line holding a zero byte is reported for the zero
        // byte.
        if (std::memchr(line, '\0', n)) {
            reject("the line holds a zero byte", "the line holds a zero byte");
            continue;
        }
        const auto text = [&] { return shown(line, n); };  // for messages
        if (too_long) {
            reject("line longer than 1 MiB",
                   "the line is longer than 1 MiB (1048576 bytes): " + text());
            continue;
        }
        // Lines that are blank, or whose first non-blank character is '#', are copied unmarked,
        // with no split and no event.
        size_t q = 0;
        while (q < n && (line[q] == ' ' || line[q] == '\t')) ++q;
        if (q == n || line[q] == '#') {
            out.put(line, n);
            out.put(eol, eol_n);
            continue;
        }
        if (!fields::split(line, n, layout, f, error)) {
            reject("unreadable record", error);
            continue;
        }
        // Fields replaced, in place, and the text added after the coordinates
        // (plain) or at the end of the record (delimited).
        put.clear();
        added.clear();
        // Starts at the later of the two coordinate fields. It moves to the height field only when
        // a height is read.
        int last_coordinate = std::max(fl.x, fl.y);  // additions follow it in plain text
        // Each addition is preceded by a space in plain text or by the layout's delimiter, and is
        // written unquoted.
        const auto add = [&](const std::string &t) {
            added += plain ? ' ' : layout.delimiter;
            fields::put_field(added, t, false, layout);
        };
        // Header: `rename` maps x, y and h in that order. An empty entry, a missing column or a
        // column beyond the record leaves that name alone. Plain headers get no added names. The
        // delimited names follow the same order and conditions as the data additions below, so the
        // columns line up.
        if (block.kinds[i] == kHeader) {
            const int cols[3] = {fl.x, fl.y, fl.h};
            for (size_t k = 0; k < fl.rename.size() && k < 3; ++k)
                if (cols[k] >= 0 && size_t(cols[k]) < f.size() && !fl.rename[k].empty())
                    put.emplace_back(size_t(cols[k]), fl.rename[k]);
            if (!plain) {
                if (fl.h < 0 && (to.geocentric || from.geocentric)) add("h");
                if (show_zone) add("zone");
                if (opt.points) add("points");
                if (!opt.fallback.empty()) add("via");
                if (opt.marks) {
                    add("fold");
                    if (!opt.fallback.empty()) add("seam");
                }
            }
        } else {
            if (fl.id >= 0 && size_t(fl.id) < f.size()) id_text = f[size_t(fl.id)].text;
            if (plain && fields::plain_decimal_commas(line, n)) {
                reject("decimal comma",
                       "commas between digits and blanks between fields: decimal commas are "
                       "not read in plain text (--format ssv or tsv reads them): " + text());
                continue;
            }
            // Only when the user chose no columns, the record has at least four fields, the source
            // is geographic and the values are in degrees.
            if (fl.defaults && f.size() >= 4 && is_geographic(from) && !opt.seconds &&
                looks_split_dms(f, layout)) {
                reject("degrees, minutes and seconds in separate fields",
                       "more numbers than x y [h], and they look like degrees, minutes and "
                       "seconds: write 60:15:00 or 60d15'00\", or choose the columns with "
                       "--x/--y/--h: " + text());
                continue;
            }
            // A coordinate field: a number, or an angle in degrees, minutes
            // and seconds where the source is geographic.
            std::string why, kind;
            // Sets kind and why only for a decimal comma, an unreadable angle or a misplaced
            // hemisphere letter. Other failures leave kind empty, which gives the generic message.
            // Angles are tried only for a geographic source. In seconds mode the angle is scaled
            // by 3600 to the caller's unit.
            auto coordinate = [&](int col, char axis, double &v) -> bool {
                if (col < 0 || size_t(col) >= f.size()) return false;
                const std::string &t = f[size_t(col)].text;
                const fields::Number r = fields::read_number(t, layout, v);
                if (r == fields::Number::ok) return true;
                if (r == fields::Number::decimal_comma) {
                    kind = "decimal comma";
                    why = "decimal comma in '" + shown(t) + "', which this layout does not allow "
                          "(--format ssv or tsv reads them)";
                    return false;
                }
                if (!is_geographic(from)) return false;
                char letter = 0;
                std::string e;
                const dms::Read d = dms::parse(t, v, letter, e);
                if (d == dms::Read::bad) {
                    kind = "unreadable angle";
                    why = e;
                    return false;
                }
                if (d != dms::Read::ok) return false;
                // A letter must match its column. The x column takes N/S, and the y column takes
                // E/W. For example, "10E" in the latitude column is refused.
                if (letter && letter != axis) {
                    kind = "hemisphere letter in the wrong column";
                    why = std::string("'") + shown(t) + "' has a " + (letter == 'N' ? "N/S" : "E/W") +
                          " letter in the " + (axis == 'N' ? "latitude" : "longitude") +
                          " column (latitude and longitude swapped?)";
                    return false;
                }
                if (opt.seconds) v *= 3600.0;
                return true;
            };
            double x = 0, y = 0, h = 0;
            bool have_h = false;
            // If x fails, y is not read, so kind and why describe x.
            if (!coordinate(fl.x, 'N', x) || !coordinate(fl.y, 'E', y)) {
                if (kind.empty())
                    reject("cannot read two coordinates", "cannot read two coordinates: " + text());
                else
                    reject(kind, why + ": " + text());
                continue;
            }
            // A position off the earth is refused whatever the conversion
            // (within one datum the library has nothing to check it by).
            if (is_geographic(from)) {
                // The limits are 90 and 360 degrees, or 324000 and 1296000 in seconds. The negated
                // test also refuses NaN.
                const double degree = opt.seconds ? 3600.0 : 1.0;
                if (!(std::fabs(x) <= 90 * degree)) {
                    reject("latitude beyond 90 degrees",
                           "the latitude " + shown(f[size_t(fl.x)].text) +
                               " lies beyond 90 degrees north or south: " + text());
                    continue;
                }
                if (!(std::fabs(y) <= 360 * degree)) {
                    reject("longitude beyond 360 degrees",
                           "the longitude " + shown(f[size_t(fl.y)].text) +
                               " lies beyond 360 degrees east or west: " + text());
                    continue;
                }
            }
            // An optional height column that is not a number (for instance "P1" in the default
            // third column) is ignored, and the record converts without a height. A height column
            // the user chose must read.
            if (fl.h >= 0 && size_t(fl.h) < f.size()) {
                const fields::Number r = fields::read_number(f[size_t(fl.h)].text, layout, h);
                have_h = r == fields::Number::ok;
                if (have_h) last_coordinate = std::max(last_coordinate, fl.h);
                if (!have_h && !fl.h_optional) {
                    reject("cannot read the height", "cannot read the height '" +
                                                         shown(f[size_t(fl.h)].text) + "': " + text());
                    continue;
                }
            }
            if (from.geocentric && !have_h) {  // Z is not optional
                reject("cannot read three coordinates X Y Z",
                       "cannot read three coordinates X Y Z: " + text());
                continue;
            }
            kform::api::Outcome o;
            conv.core.convert(x, y, h, o, have_h);
            const int st = o.status;
            const bool show_h = have_h || to.geocentric || from.geocentric;
            const bool converted = kform::api::converted(st);
            // Latitude and longitude go to the explanation in degrees east of Greenwich, with
            // latitude divided by 3600 in seconds mode. Both are NaN for a projected source.
            const double lon_in = is_geographic(from) ? conv.greenwich_degrees(from, y) : NAN;
            if (!converted) {
                reject("status " + std::to_string(st) + ": " + status_message(st),
                       kform::api::explain_status(
                           st, from, to,
                           {is_geographic(from) ? (opt.seconds ? x / 3600.0 : x) : NAN, lon_in,
                            have_h ? h : NAN},
                           conv.extent, {conv.core.national(), !opt.fallback.empty()}));
                continue;
            }
            // The height is checked only where it will be written.
            if (!(std::isfinite(o.x) && std::isfinite(o.y) && (!show_h || std::isfinite(o.h)))) {
                reject("the result is not a finite number", "the result is not a finite number");
                continue;
            }
            // Far from the zone's central meridian: latitude and longitude
            // swapped, or the wrong zone.
            double lon = NAN, cm = NAN;
            // far_degrees fills lon and cm. The system named is the projected side: the target
            // when the source is geographic, else the source.
            if (conv.core.far_degrees(y, o, lon, cm) > kform::api::kFarDegrees) {
                // A huge longitude read is quoted as it was written: a number
                // of 300 digits is no 300-digit message.
                char lon_text[48], far[48], msg[200];
                std::snprintf(lon_text, sizeof lon_text, "%.6f", lon);
                // The "%.3g" format keeps a distance of a million degrees or more short enough for
                // its 48-byte buffer.
                std::snprintf(far, sizeof far, std::fabs(lon - cm) < 1e6 ? "%.1f" : "%.3g",
                              std::fabs(lon - cm));
                std::snprintf(msg, sizeof msg,
                              " lies %s degrees from the central meridian %.4f of %s (latitude "
                              "and longitude swapped?)",
                              far, cm, (is_geographic(from) ? to : from).name.c_str());
                // A geographic longitude of 1e9 or more, or NaN, is quoted from its field.
                // Printing it with "%.6f" would give hundreds of digits cut off at 48 bytes.
                const std::string longitude = is_geographic(from) && !(std::fabs(lon) < 1e9)
                                                  ? shown(f[size_t(fl.y)].text)
                                                  : std::string(lon_text);
                const std::string said = "longitude " + longitude + msg;
                // With --allow-far the record is converted and only a warning without a message is
                // kept.
                if (!opt.allow_far) {
                    reject("far from the central meridian",
                           said + "; --allow-far converts it: " + text());
                    continue;
                }
                Event e;
                e.kind = "converted far from the central meridian (--allow-far)";
                e.line = line_no;
                e.warning = true;
                block.events.push_back(std::move(e));
            }
            // Where the answer is in doubt: a fold of the triangulation (the
            // triangles holding the position disagree) or the seam between
            // the build and its fallback.
            const bool fold = kform::api::marks_fold(o), seam = kform::api::marks_seam(o);
            // (The decimal mark is looked up only for a line that is marked.)
            const auto metres = [&](double v) {
                // The decimal mark follows the longitude field, and plain text never gets a comma.
                // A value that is not finite prints "?".
                const bool comma = !plain && comma_mark(f[size_t(fl.y)].text, layout);
                return std::isfinite(v) ? number_text(v, 2, comma) : std::string("?");
            };
            if (fold || seam) {
                Event e;
                e.kind = fold ? "in a fold of the triangulation: the triangles holding the "
                                "position give answers more than 1 mm apart (their spread is "
                                "fold= on the line; --marks gives a column)"
                              : "on the seam between the build's formula and the fallback's: "
                                "both claim the position, or neither (the distance between "
                                "their answers is seam= on the line; --marks gives a column)";
                e.line = line_no;
                e.warning = true;
                block.events.push_back(std::move(e));
            }
            // A nonzero status that still counts as converted is kept as a warning with the status
            // text.
            if (st != 0) {  // 2xx: converted, with geoid height 0
                Event e;
                e.kind = "status " + std::to_string(st) + ": " + status_message(st);
                e.line = line_no;
                e.warning = true;
                block.events.push_back(std::move(e));
            }
            // With --dms and a geographic target, values are written as angles in degrees, with at
            // most 9 decimals (5 by default). Otherwise the decimal mark follows the field being
            // replaced. A column beyond the record gives empty text, which in a semicolon file
            // that takes commas means a comma.
            const auto value = [&](int col, double v, bool latitude, int precision) {
                if (opt.dms && is_geographic(to))
                    return dms::format(opt.seconds ? v / 3600.0 : v, latitude,
                                       opt.precision >= 0 ? std::min(opt.precision, 9) : 5);
                const std::string &t = col >= 0 && size_t(col) < f.size() ? f[size_t(col)].text
                                                                           : std::string();
                const bool comma = comma_mark(t, layout);
                return number_text(v, precision, comma && !plain);
            };
            // With swap_out the northing (o.x) goes into the y column and the easting into the x
            // column, so the output keeps the target's axis order.
            const int north_col = fl.swap_out ? fl.y : fl.x, east_col = fl.swap_out ? fl.x : fl.y;
            put.emplace_back(size_t(north_col), value(north_col, o.x, true, conv.prec_to));
            put.emplace_back(size_t(east_col), value(east_col, o.y, false, conv.prec_to));
            // A geocentric target's height uses the coordinate precision, and any other height
            // uses --precision or 4.
            const int prec_h =
                to.geocentric ? conv.prec_to : (opt.precision >= 0 ? opt.precision : 4);
            // A height that was read is replaced in place. One that was not read, but is shown
            // because a side is geocentric, is appended with the longitude field's decimal mark.
            if (show_h) {
                if (have_h) {
                    put.emplace_back(size_t(fl.h), value(fl.h, o.h, false, prec_h));
                } else {
                    const std::string &t = f[size_t(fl.y)].text;
                    add(number_text(o.h, prec_h, !plain && comma_mark(t, layout)));
                }
            }
            // In plain text, zone 33 is written "zone=33"; delimited records get just "33".
            if (show_zone) add(plain ? "zone=" + std::to_string(o.zone) : std::to_string(o.zone));
            if (opt.points) {
                std::string p = plain ? "points=" : "";
                p += std::to_string(o.count);
                // The first id follows the count after a space and the rest are separated by
                // commas, each one 8 bytes of o.ids trimmed. A count of 2 gives "points=2 A,B" in
                // plain text.
                for (int k = 0; k < o.count; ++k) {
                    p += k == 0 ? ' ' : ',';
                    p += trim_text(o.ids + 8 * k, 8);
                }
                add(p);
            }
            // The build that converted the line, when --fallback did.
            if (o.via)
                add(plain ? "via=" + opt.fallback : opt.fallback);
            else if (!plain && !opt.fallback.empty())
                add("");
            // Plain text names fold or seam only when marked. Delimited records under --marks
            // always have the columns, empty when unmarked, as the header has them.
            if (plain) {
                if (fold) add("fold=" + metres(o.fold));
                if (seam) add("seam=" + metres(o.seam));
            } else if (opt.marks) {
                add(fold ? metres(o.fold) : "");
                if (!opt.fallback.empty()) add(seam ? metres(o.seam) : "");
            }
        }
        // The record with its fields replaced; the additions follow the last
        // coordinate field in plain text and end the record otherwise.
        std::sort(put.begin(), put.end());
        // Delimited records and headers get their additions at the end. Plain data gets them right
        // after the last coordinate field, so "P1 60 10 note" becomes "P1 x y zone=32 note".
        size_t insert_after = n;
        if (plain && block.kinds[i] != kHeader) {
            const int last = last_coordinate;
            if (last >= 0 && size_t(last) < f.size()) insert_after = f[size_t(last)].end;
        }
        size_t at = 0;
        bool added_done = added.empty();
        // Copies the original bytes from `at` up to `upto`. `at` never moves back, so no byte is
        // written twice.
        const auto emit = [&](size_t upto) {
            if (upto > at) out.put(line + at, upto - at);
            at = std::max(at, upto);
        };
        for (const auto &[col, t] : put) {
            const Field &fd = f[col];
            // The additions go in before the first replaced field that starts at or after the
            // insertion point.
            if (!added_done && fd.begin >= insert_after) {
                emit(insert_after);
                out.put(added);
                added_done = true;
            }
            emit(fd.begin);
            // The new text takes the old field's quoting, and the old field's bytes are then
            // skipped.
            fields::put_field(out.buf, t, fd.quoted, layout);
            at = fd.end;
        }
        // No replaced field lay after the insertion point, so the additions are written now.
        if (!added_done) {
            emit(insert_after);
            out.put(added);
        }
        // The rest of the record, then its own line end.
        emit(n);
        out.put(eol, eol_n);
    }
}

}  // namespace kformcli::convert
