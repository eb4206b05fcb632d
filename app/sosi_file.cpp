// sosi_file.cpp - reading and rewriting the coordinates of a SOSI file (see
// sosi_file.h).
//
// A SOSI file is a list of elements: a keyword whose leading dots give its
// level (.PUNKT, ..NØ, ...KP) followed by values up to the next keyword.
// '!' starts a comment that runs to the end of the line; values may be quoted
// with " or '. Coordinates are the integers following ..NØ (north, east),
// ..NØH (north, east, height) or ..NØD (north, east, depth), several to a
// line if need be; a point's own elements (...KP 1) close its line. The real
// value of an integer is ORIGO-NØ + integer * ENHET. A feature's ..HØYDE is
// one height in metres for all its positions (a spot height, a contour).
#include "sosi_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "cli.h"
#include "statuses.h"

namespace kformcli::sosi {

using kform::api::Origin;
using kform::api::System;

namespace {

// Problems listed by name before the rest are only counted.
constexpr size_t kMaxListed = 10;

struct Token {
    size_t begin = 0, end = 0;
    long line = 0;
    int dots = 0;  // leading dots of a keyword; 0 for a value
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits the file into keywords and values, skipping blanks and comments.
class Lexer {
  public:
    explicit Lexer(std::string_view s) : s_(s) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a UTF-8 byte-order mark
    }
    bool next(Token &t) {
        for (;;) {
            if (pos_ >= s_.size()) return false;
            const char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (is_blank(c)) {
                ++pos_;
            } else if (c == '!') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
        t.begin = pos_;
        t.line = line_;
        t.dots = 0;
        const char c = s_[pos_];
        if (c == '"' || c == '\'') {  // a quoted value ends at its quote or its line
            ++pos_;
            while (pos_ < s_.size() && s_[pos_] != c && s_[pos_] != '\n') ++pos_;
            if (pos_ < s_.size() && s_[pos_] == c) ++pos_;
        } else {
            while (pos_ < s_.size() && !is_blank(s_[pos_]) && s_[pos_] != '!') ++pos_;
            size_t d = t.begin;
            while (d < pos_ && s_[d] == '.') ++d;
            t.dots = static_cast<int>(std::min<size_t>(d - t.begin, 9));
        }
        t.end = pos_;
        return true;
    }
  private:
    std::string_view s_;
    size_t pos_ = 0;
    long line_ = 1;
};

// A keyword's name with Ø and Å as single ISO 8859-1 bytes, whether the file
// writes them in ISO 8859-10 (the same bytes), UTF-8 or the older DOSN8.
std::string canonical(std::string_view name) {
    std::string s;
    s.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == 0xC3 && i + 1 < name.size() &&
            (static_cast<unsigned char>(name[i + 1]) == 0x98 ||
             static_cast<unsigned char>(name[i + 1]) == 0x85)) {
            s += static_cast<unsigned char>(name[++i]) == 0x98 ? '\xD8' : '\xC5';
        } else if (c == 0x9D) {
            s += '\xD8';
        } else if (c == 0x8F) {
            s += '\xC5';
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

// A value quoted in a message: at most 40 bytes of it.
std::string quote(std::string_view text) {
    if (text.size() > 40) return "'" + std::string(text.substr(0, 40)) + "...'";
    return "'" + std::string(text) + "'";
}

// Numbers of the file are read as the command reads every number (text.cpp).
bool parse_integer(std::string_view text, int64_t &value) {
    long v = 0;
    if (!parse_int(text, v)) return false;
    value = v;
    return true;
}

bool parse_real(std::string_view text, double &value) {
    return parse_double(text.data(), text.data() + text.size(), value);
}

// The fewest decimals (at most 15) that write v without losing its digits.
int decimals_of(double v) {
    double p = 1;
    for (int d = 0; d < 15; ++d, p *= 10) {
        const double scaled = std::fabs(v) * p;
        if (std::fabs(scaled - std::nearbyint(scaled)) <= 1e-12 * std::max(1.0, scaled))
            return d;
    }
    return 15;
}

std::string number_text(double v, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string integer_text(int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// One position: the tokens of its two or three values.
struct Tuple {
    size_t begin[3], end[3];
    long line;
    int count;  // 2, or 3 with a height or depth
    bool height;  // the third value is a height (..NØH), not a depth
};

// A feature's ..HØYDE: its value and the positions of the feature, tuples
// [first, end).
struct FeatureHeight {
    long line = 0;
    Token value;
    bool has_value = false;
    bool closed = false;  // the feature has ended: end is set
    size_t first = 0, end = 0;
};

// Values of one header element, with the line of its keyword.
struct Element {
    bool seen = false;
    long line = 0;
    size_t keyword_end = 0;
    std::vector<Token> values;
};

// A replacement of the bytes [begin, end) of the input.
struct Edit {
    size_t begin, end;
    std::string text;
};

class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) {}

    bool read();  // the whole file; false with problem_ set

    std::string_view text(const Token &t) const { return in_.substr(t.begin, t.end - t.begin); }

    std::string_view in_;
    Problem problem_;
    long hode_line_ = 0;
    bool transpar_ = false;
    long transpar_line_ = 0;
    Element koordsys_, origo_, enhet_, enhet_h_, vert_datum_, min_, max_;
    std::vector<Tuple> tuples_;
    std::vector<int64_t> north_, east_, third_;
    std::vector<FeatureHeight> feature_heights_;

  private:
    bool fail(long line, std::string message) {
        problem_ = {line, std::move(message)};
        return false;
    }
    bool end_coordinates();
    void end_feature();
    bool keyword(const Token &t);
    bool value(const Token &t);

    enum class Group { none, header, feature, end };
    Group group_ = Group::none;
    std::string level2_;
    Element *collect_ = nullptr;
    int width_ = 0;          // values per position in a coordinate list; 0 outside one
    bool heights_ = false;   // the list is ..NØH
    Tuple pending_{};        // the position being read
    long skip_line_ = 0;     // the line of a point's own element, whose values are skipped
    size_t feature_first_ = 0;  // the first tuple of the feature being read
    bool in_height_ = false;    // the values of a feature's ..HØYDE follow
};

void Reader::end_feature() {
    if (feature_heights_.empty() || feature_heights_.back().closed) return;
    feature_heights_.back().end = tuples_.size();
    feature_heights_.back().closed = true;
}

bool Reader::end_coordinates() {
    if (width_ != 0 && pending_.count != 0)
        return fail(pending_.line, "a position with " + std::to_string(pending_.count) + " of its " +
                                       std::to_string(width_) + " values");
    width_ = 0;
    return true;
}

bool Reader::keyword(const Token &t) {
    const std::string name = canonical(text(t).substr(static_cast<size_t>(t.dots)));
    if (t.dots >= 3 && width_ != 0) {  // ...KP and the like: values on the rest of the line
        if (pending_.count != 0) return end_coordinates();
        skip_line_ = t.line;
        return true;
    }
    if (!end_coordinates()) return false;
    collect_ = nullptr;
    in_height_ = false;
    if (t.dots == 1) {
        end_feature();
        feature_first_ = tuples_.size();
        if (group_ == Group::none && name != "HODE")
            return fail(t.line, "the file does not begin with .HODE (is it a SOSI file?)");
        if (name == "HODE") {
            if (group_ != Group::none) return fail(t.line, "a second .HODE");
            group_ = Group::header;
            hode_line_ = t.line;
        } else {
            if (group_ == Group::header && !transpar_)
                return fail(hode_line_, "the header (.HODE) has no ..TRANSPAR");
            group_ = name == "SLUTT" ? Group::end : Group::feature;
        }
        level2_.clear();
        return true;
    }
    if (t.dots == 2) {
        level2_ = name;
        if (name == "N\xD8" || name == "N\xD8H" || name == "N\xD8" "D") {
            width_ = name.size() == 2 ? 2 : 3;
            heights_ = name.back() == 'H';
            pending_.count = 0;
            skip_line_ = 0;
        } else if (group_ == Group::header && name == "TRANSPAR") {
            if (transpar_) return fail(t.line, "a second ..TRANSPAR");
            transpar_ = true;
            transpar_line_ = t.line;
        } else if (group_ == Group::feature && name == "H\xD8YDE") {
            if (!feature_heights_.empty() && !feature_heights_.back().closed)
                return fail(t.line, "a second ..H\xC3\x98YDE in one feature");
            FeatureHeight fh;
            fh.line = t.line;
            fh.first = feature_first_;
            feature_heights_.push_back(fh);
            in_height_ = true;
        }
        return true;
    }
    if (group_ != Group::header || t.dots != 3) return true;
    if (level2_ == "TRANSPAR") {
        if (name == "KOORDSYS") collect_ = &koordsys_;
        else if (name == "ORIGO-N\xD8") collect_ = &origo_;
        else if (name == "ENHET") collect_ = &enhet_;
        else if (name == "ENHET-H") collect_ = &enhet_h_;
        else if (name == "VERT-DATUM") collect_ = &vert_datum_;
    } else if (level2_ == "OMR\xC5" "DE") {
        if (name == "MIN-N\xD8") collect_ = &min_;
        else if (name == "MAX-N\xD8") collect_ = &max_;
    }
    if (collect_) {
        if (collect_->seen)
            return fail(t.line, "a second ..." + std::string(text(t).substr(3)));
        collect_->seen = true;
        collect_->line = t.line;
        collect_->keyword_end = t.end;
    }
    return true;
}

bool Reader::value(const Token &t) {
    if (width_ == 0) {
        if (collect_) collect_->values.push_back(t);
        if (in_height_) {
            FeatureHeight &fh = feature_heights_.back();
            if (fh.has_value) return fail(t.line, "..H\xC3\x98YDE has more than one value");
            fh.value = t;
            fh.has_value = true;
        }
        return true;
    }
    if (t.line == skip_line_) return true;
    int64_t v = 0;
    if (!parse_integer(text(t), v)) return fail(t.line, "cannot read the coordinate " + quote(text(t)));
    const int k = pending_.count;
    if (k == 0) pending_.line = t.line;
    pending_.begin[k] = t.begin;
    pending_.end[k] = t.end;
    (k == 0 ? north_ : k == 1 ? east_ : third_).push_back(v);
    if (++pending_.count == width_) {
        if (width_ == 2) third_.push_back(0);
        pending_.height = width_ == 3 && heights_;
        tuples_.push_back(pending_);
        pending_.count = 0;
    }
    return true;
}

bool Reader::read() {
    Lexer lex(in_);
    Token t;
    long last_line = 1;
    while (group_ != Group::end && lex.next(t)) {
        if (!(t.dots > 0 ? keyword(t) : value(t))) return false;
        last_line = t.line;
    }
    if (group_ == Group::none) return fail(1, "the file does not begin with .HODE (is it a SOSI file?)");
    if (group_ != Group::end) return fail(last_line, "the file ends before .SLUTT (cut off?)");
    for (const FeatureHeight &fh : feature_heights_)
        if (!fh.has_value) return fail(fh.line, "..H\xC3\x98YDE has no value");
    return true;
}

// The header's numbers, read and checked.
struct Header {
    const System *system = nullptr;
    double origin[2] = {0, 0};
    double unit = 1, unit_h = 1;
    std::string datum;
    bool box = false;
};

// The SOSI codes of the systems, in runs: "1-9, 21-26, ...".
std::string known_codes() {
    std::vector<int> codes;
    for (const System &s : kform::api::systems())
        if (s.sosi != 0) codes.push_back(s.sosi);
    std::sort(codes.begin(), codes.end());
    std::string text;
    for (size_t i = 0; i < codes.size();) {
        size_t j = i;
        while (j + 1 < codes.size() && codes[j + 1] == codes[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(codes[i]);
        if (j > i) text += "-" + std::to_string(codes[j]);
        i = j + 1;
    }
    return text;
}

bool read_header(const Reader &r, Header &h, Problem &p) {
    auto fail = [&p](long line, std::string message) {
        p = {line, std::move(message)};
        return false;
    };
    const long at = r.transpar_line_;
    if (!r.koordsys_.seen) return fail(at, "..TRANSPAR has no ...KOORDSYS");
    if (r.koordsys_.values.empty())
        return fail(r.koordsys_.line, "...KOORDSYS has no system code");
    int64_t code = 0;
    const std::string_view code_text = r.text(r.koordsys_.values[0]);
    if (!parse_integer(code_text, code))
        return fail(r.koordsys_.line, "cannot read the system code " + quote(code_text));
    for (const System &s : kform::api::systems())
        if (s.sosi != 0 && s.sosi == code) h.system = &s;
    if (!h.system)
        return fail(r.koordsys_.line, "...KOORDSYS " + std::string(code_text) +
                                          " is not a system kform converts (SOSI codes " +
                                          known_codes() + ")");

    auto numbers = [&](const Element &e, const char *name, size_t count, double *out) {
        if (e.values.size() != count)
            return fail(e.line, std::string("...") + name + " needs " +
                                    (count == 1 ? "one number" : "two numbers"));
        for (size_t i = 0; i < count; ++i)
            if (!parse_real(r.text(e.values[i]), out[i]))
                return fail(e.line, std::string("cannot read the number ") +
                                        quote(r.text(e.values[i])) + " of ..." + name);
        return true;
    };
    if (!r.origo_.seen) return fail(at, "..TRANSPAR has no ...ORIGO-N\xC3\x98");
    if (!numbers(r.origo_, "ORIGO-N\xC3\x98", 2, h.origin)) return false;
    if (!r.enhet_.seen) return fail(at, "..TRANSPAR has no ...ENHET");
    if (!numbers(r.enhet_, "ENHET", 1, &h.unit)) return false;
    if (!(h.unit > 0)) return fail(r.enhet_.line, "...ENHET is not a positive number");
    h.unit_h = h.unit;
    if (r.enhet_h_.seen) {
        if (!numbers(r.enhet_h_, "ENHET-H", 1, &h.unit_h)) return false;
        if (!(h.unit_h > 0)) return fail(r.enhet_h_.line, "...ENHET-H is not a positive number");
    }
    // Its first value names the height reference; depth and other
    // references may follow and stay as they are.
    if (!r.vert_datum_.values.empty()) h.datum = std::string(r.text(r.vert_datum_.values[0]));
    double box[2];
    if (r.min_.seen && !numbers(r.min_, "MIN-N\xC3\x98", 2, box)) return false;
    if (r.max_.seen && !numbers(r.max_, "MAX-N\xC3\x98", 2, box)) return false;
    h.box = r.min_.seen && r.max_.seen;
    return true;
}

// Adds the text as an element of its own after the token: on a line of its
// own when the token ends its line, else on the token's line.
Edit insert_after(std::string_view in, const Token &t, const std::string &element) {
    size_t i = t.end;
    while (i < in.size() && (in[i] == ' ' || in[i] == '\t' || in[i] == '\r')) ++i;
    if (i < in.size() && in[i] == '!')
        while (i < in.size() && in[i] != '\n') ++i;
    if (i < in.size() && in[i] == '\n') {
        const bool crlf = i > 0 && in[i - 1] == '\r';
        return {i + 1, i + 1, element + (crlf ? "\r\n" : "\n")};
    }
    return {t.end, t.end, " " + element};
}

// A value written with the given decimals and read back: what the file will say.
double as_written(double v, int decimals) {
    const std::string text = number_text(v, decimals);
    double read = 0;
    return parse_double(text.data(), text.data() + text.size(), read) ? read : v;  // nan, inf
}

// The origin of one axis: the file's own where every value is a whole number
// of units within limit from it, else the largest round value below the
// smallest value that makes them so. False when none does.
bool choose_origin(const std::vector<double> &values, double unit, double limit,
                   double &origin, bool &changed) {
    auto fits = [&](double o) {
        for (double v : values)
            if (!(std::fabs(std::nearbyint((v - o) / unit)) <= limit)) return false;
        return true;
    };
    changed = false;
    if (values.empty() || fits(origin)) return true;
    const double low = *std::min_element(values.begin(), values.end());
    for (double round = 1e8; round >= unit * 0.999; round /= 10) {
        const double o = as_written(std::floor(low / round) * round, decimals_of(round));
        if (fits(o)) {
            origin = o;
            changed = true;
            return true;
        }
    }
    return false;
}

// The input with the edits made and the positions' north and east values
// replaced; the positions come in the order of the file, as the edits do
// once sorted.
std::string rewrite(std::string_view input, std::vector<Edit> edits,
                    const std::vector<Tuple> &tuples, const std::vector<int64_t> &north,
                    const std::vector<int64_t> &east) {
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit &a, const Edit &b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(input.size() + input.size() / 8);
    size_t at = 0, next_edit = 0;
    auto put = [&](size_t begin, size_t end, std::string_view text) {
        out.append(input, at, begin - at);
        out += text;
        at = end;
    };
    auto edits_before = [&](size_t pos) {
        for (; next_edit < edits.size() && edits[next_edit].begin < pos; ++next_edit)
            put(edits[next_edit].begin, edits[next_edit].end, edits[next_edit].text);
    };
    char buf[24];
    for (size_t i = 0; i < tuples.size(); ++i) {
        const int64_t v[2] = {north[i], east[i]};
        for (int a = 0; a < 2; ++a) {
            edits_before(tuples[i].begin[a]);
            auto w = std::to_chars(buf, buf + sizeof buf, v[a]);
            put(tuples[i].begin[a], tuples[i].end[a],
                std::string_view(buf, static_cast<size_t>(w.ptr - buf)));
        }
    }
    edits_before(std::string_view::npos);
    out.append(input, at, std::string_view::npos);
    return out;
}

}  // namespace

Result convert_file(std::string_view input, const System &to, const Convert &convert,
                    const ConvertHeights &heights) {
    Result result;
    Reader r(input);
    Header h;
    Problem p;
    if (!r.read() || !read_header(r, h, p)) {
        result.problems.push_back(r.problem_.message.empty() ? p : r.problem_);
        return result;
    }
    result.from = h.system;
    const size_t n = r.tuples_.size();
    result.positions = n;

    // Real values, converted in place.
    std::vector<double> north(n), east(n);
    std::vector<int16_t> status(n, 0);
    int64_t largest = std::numeric_limits<int32_t>::max();
    for (size_t i = 0; i < n; ++i) {
        north[i] = h.origin[0] + static_cast<double>(r.north_[i]) * h.unit;
        east[i] = h.origin[1] + static_cast<double>(r.east_[i]) * h.unit;
        largest = std::max({largest, r.north_[i] == INT64_MIN ? INT64_MAX : std::abs(r.north_[i]),
                            r.east_[i] == INT64_MIN ? INT64_MAX : std::abs(r.east_[i])});
    }
    const std::vector<double> source_north = north, source_east = east;
    if (n > 0) convert(*h.system, n, north.data(), east.data(), status.data());

    auto refuse = [&](size_t i, const std::string &why) {
        if (result.problems.size() < kMaxListed)
            result.problems.push_back({r.tuples_[i].line, why});
        ++result.failed;
    };
    // A position off the earth is refused whatever the conversion gave.
    const bool degrees = h.system->origin != Origin::none;
    for (size_t i = 0; i < n; ++i) {
        if (degrees && !(std::fabs(source_north[i]) <= 90))
            refuse(i, "the latitude " + number_text(source_north[i], 9) +
                          " lies beyond 90 degrees north or south");
        else if (degrees && !(std::fabs(source_east[i]) <= 360))
            refuse(i, "the longitude " + number_text(source_east[i], 9) +
                          " lies beyond 360 degrees east or west");
        else if (!kform::api::converted(status[i]))
            refuse(i, "cannot convert the position: status " + std::to_string(status[i]) + ": " +
                          kform::api::status_message(status[i]));
        else if (!std::isfinite(north[i]) || !std::isfinite(east[i]))
            refuse(i, "cannot convert the position: the result is not a finite number");
    }

    // Heights, when a height step is given: those of the positions (..NØH),
    // then each feature's ..HØYDE at every position of the feature.
    std::vector<size_t> with_height;  // tuple of each height, in the order asked
    std::vector<double> hn, he, hh;
    std::vector<double> feature_height;  // each ..HØYDE converted (at its first position)
    std::string datum = h.datum;
    size_t of_positions = 0;  // the first heights asked: those of ..NØH
    if (heights) {
        for (size_t i = 0; i < n; ++i)
            if (r.tuples_[i].height) {
                with_height.push_back(i);
                hn.push_back(source_north[i]);
                he.push_back(source_east[i]);
                hh.push_back(static_cast<double>(r.third_[i]) * h.unit_h);
            }
        of_positions = with_height.size();
        for (const FeatureHeight &fh : r.feature_heights_) {
            double v = 0;
            if (!parse_real(r.text(fh.value), v)) {
                result.problems.push_back(
                    {fh.line, "cannot read the height " + quote(r.text(fh.value)) + " of ..H\xC3\x98YDE"});
                return result;
            }
            if (fh.first == fh.end) {
                result.problems.push_back(
                    {fh.line, "..H\xC3\x98YDE of a feature without positions of its own: there is "
                              "no position to convert the height at"});
                return result;
            }
            for (size_t i = fh.first; i < fh.end; ++i) {
                with_height.push_back(i);
                hn.push_back(source_north[i]);
                he.push_back(source_east[i]);
                hh.push_back(v);
            }
        }
        if (!with_height.empty()) {
            std::vector<int16_t> hs(with_height.size(), 0);
            datum = heights(*h.system, h.datum, with_height.size(), hn.data(), he.data(),
                            hh.data(), hs.data());
            for (size_t k = 0; k < with_height.size(); ++k) {
                if (!kform::api::converted(hs[k]))
                    refuse(with_height[k], "cannot convert the height: status " +
                                               std::to_string(hs[k]) + ": " +
                                               kform::api::status_message(hs[k]));
                else if (!std::isfinite(hh[k]) ||
                         !(std::fabs(hh[k] / h.unit_h) < 9.2e18))
                    refuse(with_height[k], "cannot convert the height: the result does not fit");
            }
        }
        // One height for a whole feature: its value at the first position,
        // and how far the others' lie from it.
        size_t k = of_positions;
        for (const FeatureHeight &fh : r.feature_heights_) {
            const double first = hh[k];
            double spread = 0;
            for (size_t i = fh.first; i < fh.end; ++i, ++k)
                spread = std::max(spread, std::fabs(hh[k] - first));
            feature_height.push_back(first);
            result.height_spread = std::max(result.height_spread, spread);
            if (spread > 0.5 * h.unit_h) ++result.spread_features;
        }
    }
    if (result.failed) return result;

    // The unit of the output: metres and degrees are told apart, so a change
    // between them takes a unit of about the same size (1e-5 degree is about
    // a metre), one tenth of it from metres to degrees so that nothing is lost.
    const bool degrees_in = h.system->origin != Origin::none;
    const bool degrees_out = to.origin != Origin::none;
    double unit = h.unit;
    if (degrees_in != degrees_out) {
        const double scaled = h.unit * (degrees_out ? 1e-6 : 1e5);
        unit = as_written(scaled, decimals_of(scaled));
        if (!(unit > 0) || !std::isfinite(unit)) {
            result.problems.push_back({r.enhet_.line, "...ENHET cannot be written in " +
                                                          std::string(degrees_out ? "degrees" : "metres")});
            return result;
        }
    }

    // Origin: the file's own where every integer fits, else the largest round
    // value below the smallest coordinate that makes them fit.
    // An origin in metres means nothing in degrees and the other way round:
    // between them the origin starts from zero.
    double origin[2] = {h.origin[0], h.origin[1]};
    bool origin_changed = false;
    if (degrees_in != degrees_out) {
        origin_changed = origin[0] != 0 || origin[1] != 0;
        origin[0] = origin[1] = 0;
    }
    const std::vector<double> *axis[2] = {&north, &east};
    const double limit = std::min(static_cast<double>(largest), 9e18);
    for (int a = 0; a < 2; ++a) {
        bool changed = false;
        if (!choose_origin(*axis[a], unit, limit, origin[a], changed)) {
            result.problems.push_back(
                {r.origo_.line, "the converted coordinates span more than integers of ...ENHET " +
                                    number_text(unit, decimals_of(unit)) + " can hold"});
            return result;
        }
        origin_changed = origin_changed || changed;
    }

    std::vector<int64_t> out_n(n), out_e(n);
    int64_t lo[2] = {INT64_MAX, INT64_MAX}, hi[2] = {INT64_MIN, INT64_MIN};
    for (size_t i = 0; i < n; ++i) {
        out_n[i] = static_cast<int64_t>(std::nearbyint((north[i] - origin[0]) / unit));
        out_e[i] = static_cast<int64_t>(std::nearbyint((east[i] - origin[1]) / unit));
        lo[0] = std::min(lo[0], out_n[i]);
        hi[0] = std::max(hi[0], out_n[i]);
        lo[1] = std::min(lo[1], out_e[i]);
        hi[1] = std::max(hi[1], out_e[i]);
    }

    // Changes to the header.
    std::vector<Edit> edits;
    const std::vector<Token> &code = r.koordsys_.values;
    // Only the code itself: whatever else the element carries stays as it is.
    edits.push_back({code.front().begin, code.front().end, std::to_string(to.sosi)});
    if (origin_changed) {
        for (int a = 0; a < 2; ++a)
            edits.push_back({r.origo_.values[a].begin, r.origo_.values[a].end,
                             number_text(origin[a], decimals_of(origin[a]))});
    }
    if (unit != h.unit) {
        const Token &u = r.enhet_.values[0];
        edits.push_back({u.begin, u.end, number_text(unit, decimals_of(unit))});
        if (!r.enhet_h_.seen)  // heights keep their unit
            edits.push_back(insert_after(input, u, "...ENHET-H " + std::string(r.text(u))));
    }
    if (heights && !with_height.empty() && datum != h.datum) {
        if (!r.vert_datum_.seen)
            edits.push_back(insert_after(input, r.enhet_.values[0], "...VERT-DATUM " + datum));
        else if (r.vert_datum_.values.empty())
            edits.push_back({r.vert_datum_.keyword_end, r.vert_datum_.keyword_end, " " + datum});
        else
            edits.push_back(
                {r.vert_datum_.values.front().begin, r.vert_datum_.values.front().end, datum});
    }
    for (size_t f = 0; f < feature_height.size(); ++f) {
        const Token &v = r.feature_heights_[f].value;
        double given = 0;
        parse_real(r.text(v), given);  // read once already
        const int d = std::max(decimals_of(h.unit_h), decimals_of(given));
        edits.push_back({v.begin, v.end, number_text(feature_height[f], d)});
    }
    if (h.box && n == 0) {
        // No positions to take the box from: the old box's corners converted.
        double cn[4], ce[4];
        int16_t cs[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c) {
            const Element &ne = c & 1 ? r.max_ : r.min_, &ee = c & 2 ? r.max_ : r.min_;
            parse_real(r.text(ne.values[0]), cn[c]);
            parse_real(r.text(ee.values[1]), ce[c]);
        }
        convert(*h.system, 4, cn, ce, cs);
        for (int c = 0; c < 4; ++c)
            if (!kform::api::converted(cs[c]) || !std::isfinite(cn[c]) || !std::isfinite(ce[c])) {
                result.problems.push_back({r.min_.line, "cannot convert the ..OMR\xC3\x85" "DE box"});
                return result;
            }
        const double lows[2] = {*std::min_element(cn, cn + 4), *std::min_element(ce, ce + 4)};
        const double highs[2] = {*std::max_element(cn, cn + 4), *std::max_element(ce, ce + 4)};
        const int d = decimals_of(unit);
        for (int a = 0; a < 2; ++a) {
            if (!std::isfinite(std::floor(lows[a] / unit) * unit) ||
                !std::isfinite(std::ceil(highs[a] / unit) * unit)) {
                result.problems.push_back({r.min_.line, "cannot convert the ..OMR\xC3\x85" "DE box"});
                return result;
            }
            edits.push_back({r.min_.values[a].begin, r.min_.values[a].end,
                             number_text(std::floor(lows[a] / unit) * unit, d)});
            edits.push_back({r.max_.values[a].begin, r.max_.values[a].end,
                             number_text(std::ceil(highs[a] / unit) * unit, d)});
        }
    }
    if (h.box && n > 0) {
        // Written with the decimals they need, at most those of the unit and origin.
        const int d = std::min(15, std::max({decimals_of(unit), decimals_of(origin[0]),
                                             decimals_of(origin[1])}));
        auto text = [d](double v) { return number_text(v, std::min(d, decimals_of(v))); };
        for (int a = 0; a < 2; ++a) {
            const double low = origin[a] + static_cast<double>(lo[a]) * unit;
            const double high = origin[a] + static_cast<double>(hi[a]) * unit;
            edits.push_back({r.min_.values[a].begin, r.min_.values[a].end, text(low)});
            edits.push_back({r.max_.values[a].begin, r.max_.values[a].end, text(high)});
        }
    }
    for (size_t k = 0; k < of_positions; ++k) {
        const Tuple &t = r.tuples_[with_height[k]];
        edits.push_back({t.begin[2], t.end[2],
                         integer_text(static_cast<int64_t>(std::nearbyint(hh[k] / h.unit_h)))});
    }
    result.output = rewrite(input, std::move(edits), r.tuples_, out_n, out_e);
    result.ok = true;
    return result;
}

}  // namespace kformcli::sosi
