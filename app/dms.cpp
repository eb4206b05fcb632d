// dms.cpp - degrees, minutes and seconds (see dms.h).
#include "dms.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kformcli::dms {

namespace {

// The mark at text[i]: 'd' degrees, 'm' minutes, 's' seconds, ':' a colon,
// 0 for none; len is its length in bytes (UTF-8 marks are longer).
char mark_at(const std::string &t, size_t i, size_t &len) {
    // len stays 1 for every ASCII mark, and callers read len only when a mark is returned, so the
    // lengths set before a 0 return do not matter.
    len = 1;
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == 'd' || c == 'D') return 'd';
    if (c == ':') return ':';
    if (c == '\'') {
        // Two apostrophes read as one seconds mark, so 15'30'' gives minutes 15 and then seconds
        // 30.
        if (i + 1 < t.size() && t[i + 1] == '\'') {
            len = 2;
            return 's';
        }
        return 'm';
    }
    if (c == '"') return 's';
    if (i + 1 < t.size()) {
        const unsigned char c2 = static_cast<unsigned char>(t[i + 1]);
        if (c == 0xC2 && (c2 == 0xB0 || c2 == 0xBA)) {  // ° and º
            len = 2;
            return 'd';
        }
    }
    if (i + 2 < t.size() && c == 0xE2 && static_cast<unsigned char>(t[i + 1]) == 0x80) {
        const unsigned char c3 = static_cast<unsigned char>(t[i + 2]);
        len = 3;
        if (c3 == 0xB2 || c3 == 0x99) return 'm';  // ′ and ’
        if (c3 == 0xB3 || c3 == 0x9D) return 's';  // ″ and ”
    }
    return 0;
}

// A comma counts as a decimal separator; parse turns it into a point before from_chars reads the
// number.
bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; }

}  // namespace

Read parse(const std::string &text, double &degrees, char &letter, std::string &error) {
    std::string t = text;
    size_t b = 0, e = t.size();
    while (b < e && (t[b] == ' ' || t[b] == '\t')) ++b;
    while (e > b && (t[e - 1] == ' ' || t[e - 1] == '\t')) --e;
    t = t.substr(b, e - b);
    if (t.empty() || t.size() > 64) return Read::not_dms;
    letter = 0;
    bool negative = false;
    // letter records only the axis, 'N' for both N and S; negative records S or W, and only one
    // letter is taken, from the front first and then the back.
    auto hemisphere = [&](char c) {
        switch (c) {
            case 'N': case 'n': letter = 'N'; return true;
            case 'S': case 's': letter = 'N'; negative = true; return true;
            case 'E': case 'e': letter = 'E'; return true;
            case 'W': case 'w': letter = 'E'; negative = true; return true;
            default: return false;
        }
    };
    if (hemisphere(t[0])) {
        t.erase(0, 1);
    } else if (hemisphere(t.back())) {
        t.pop_back();
    }
    while (!t.empty() && t[0] == ' ') t.erase(0, 1);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    // Words are not angles, whatever letter they start or end with.
    if (t.empty() || !(std::strchr("+-.", t[0]) || (t[0] >= '0' && t[0] <= '9')))
        return Read::not_dms;
    bool sign = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        sign = t[0] == '-';
        t.erase(0, 1);
    }
    // Numbers and the marks after them.
    double parts[3] = {0, 0, 0};
    char marks[3] = {0, 0, 0};
    int count = 0;
    // A hemisphere letter counts as a mark, so "58.25N" is read as an angle, while "58.25" alone
    // ends as not_dms at the check after the loop.
    bool any_mark = letter != 0;
    size_t i = 0;
    while (i < t.size()) {
        // A fourth number is rejected only when text remains after three parts have been read.
        if (count == 3) {
            error = "more than degrees, minutes and seconds in '" + text + "'";
            return Read::bad;
        }
        const size_t s = i;
        while (i < t.size() && is_number_char(t[i])) ++i;
        if (i == s) {
            if (!any_mark) return Read::not_dms;
            error = "cannot read the angle '" + text + "'";
            return Read::bad;
        }
        std::string num = t.substr(s, i - s);
        for (char &c : num)
            if (c == ',') c = '.';
        double v = 0;
        auto r = std::from_chars(num.data(), num.data() + num.size(), v);
        if (r.ec != std::errc() || r.ptr != num.data() + num.size()) {
            // Text such as "1.2.3" that has seen no mark and reaches the end is left to be read as
            // something other than an angle.
            if (!any_mark && i == t.size()) return Read::not_dms;
            error = "cannot read the angle '" + text + "'";
            return Read::bad;
        }
        parts[count] = v;
        size_t len = 0;
        char m = i < t.size() ? mark_at(t, i, len) : 0;
        if (i < t.size() && !m) {
            // A character that is neither a digit nor a mark means malformed only if the text
            // holds a possible mark anywhere; 0xC2 and 0xE2 are the lead bytes of the UTF-8 marks.
            if (!any_mark && t.find_first_of(":'\"dD\xC2\xE2") == std::string::npos)
                return Read::not_dms;
            error = "cannot read the angle '" + text + "'";
            return Read::bad;
        }
        if (m) {
            any_mark = true;
            i += len;
            while (i < t.size() && t[i] == ' ') ++i;
        }
        marks[count++] = m;
    }
    if (!any_mark) return Read::not_dms;
    // Which part each number is: by its mark, or by its place after colons.
    double d = 0, mi = 0, se = 0;
    int have = 0;  // 1 degrees, 2 minutes, 4 seconds
    for (int k = 0; k < count; ++k) {
        char m = marks[k];
        // Colons and a number at the end take their part from their position, so 58:15:30.5 is
        // read as degrees 58, minutes 15 and seconds 30.5.
        if (m == ':' || m == 0) m = k == 0 ? 'd' : k == 1 ? 'm' : 's';
        const int bit = m == 'd' ? 1 : m == 'm' ? 2 : 4;
        // Rejects a repeated part, a part after a larger-bit one, minutes without degrees, and
        // seconds with neither minutes nor degrees: 15'58° fails on the minutes, while 58°30"
        // passes.
        if ((have & bit) || have >= bit * 2 || (bit > 1 && !(have & (bit >> 1)) && !(have & 1))) {
            error = "degrees, minutes and seconds out of order in '" + text + "'";
            return Read::bad;
        }
        have |= bit;
        (m == 'd' ? d : m == 'm' ? mi : se) = parts[k];
    }
    // Reached when no number follows the letter and sign, as in "N-"; a lone minutes or seconds
    // part fails the order check first.
    if (!(have & 1)) {
        error = "no degrees in '" + text + "'";
        return Read::bad;
    }
    // Only the last part may have a fraction: 58°15.5' gives 58.258333, but 58.5°30' is rejected.
    const bool whole_d = d == std::floor(d), whole_m = mi == std::floor(mi);
    if (((have & 2) && (!whole_d || mi >= 60)) || ((have & 4) && (!whole_m || se >= 60))) {
        error = "minutes or seconds of 60 or more, or a fraction before them, in '" + text + "'";
        return Read::bad;
    }
    if (sign && negative) {
        error = "both a minus sign and S or W in '" + text + "'";
        return Read::bad;
    }
    // For 58°15'30.5" this gives 58 + 0.25 + 0.0084722 = 58.2584722.
    degrees = d + mi / 60.0 + se / 3600.0;
    if (sign || negative) degrees = -degrees;
    return Read::ok;
}

std::string format(double degrees, bool latitude, int decimals) {
    // Both infinities also give "nan".
    if (!std::isfinite(degrees)) return "nan";
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    int64_t scale = 1;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    const bool negative = degrees < 0;
    // Whole units of 10^-decimals seconds, so that rounding carries into
    // minutes and degrees.
    const int64_t units = std::llround(std::fabs(degrees) * 3600.0 * static_cast<double>(scale));
    const int64_t per_degree = 3600 * scale, per_minute = 60 * scale;
    const int64_t d = units / per_degree, m = (units % per_degree) / per_minute;
    const int64_t s = units % per_minute;
    char buf[96];
    int n = std::snprintf(buf, sizeof buf, "%lld\xC2\xB0%02lld'%02lld", static_cast<long long>(d),
                          static_cast<long long>(m), static_cast<long long>(s / scale));
    if (decimals > 0)
        n += std::snprintf(buf + n, sizeof buf - n, ".%0*lld", decimals,
                           static_cast<long long>(s % scale));
    // The sign only chooses the letter, because the digits were taken from the absolute value.
    std::snprintf(buf + n, sizeof buf - n, "\"%c",
                  latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E'));
    return buf;
}

}  // namespace kformcli::dms
