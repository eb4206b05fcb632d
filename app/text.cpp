// text.cpp - how the command reads its arguments and the library's texts:
// numbers in the C locale with at most one sign, whole numbers, blank-padded
// buffers, ISO 8859-1 to UTF-8, and the usage error that ends the program.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli.h"

namespace kformcli {

[[noreturn]] void fail_usage(const std::string &message) {
    std::fprintf(stderr, "kform: %s\n(kform --help shows the usage)\n", message.c_str());
    std::exit(2);
}

namespace {

// from_chars takes no '+': skips one, but refuses a second sign ("+-60").
bool skip_plus(const char *&begin, const char *end) {
    if (begin < end && *begin == '+') {
        ++begin;
        if (begin < end && (*begin == '+' || *begin == '-')) return false;
    }
    return true;
}

}  // namespace

bool parse_double(const char *begin, const char *end, double &value) {
    if (!skip_plus(begin, end)) return false;
    auto r = std::from_chars(begin, end, value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

double number_arg(const std::string &text, const char *what) {
    double v = 0;
    if (!parse_double(text.data(), text.data() + text.size(), v))
        fail_usage(std::string("cannot read ") + what + " '" + text + "'");
    return v;
}

// A whole number with at most one sign, e.g. "-1", "33", "+2".
bool parse_int(std::string_view text, long &value) {
    const char *begin = text.data(), *end = begin + text.size();
    if (!skip_plus(begin, end)) return false;
    auto r = std::from_chars(begin, end, value);
    return begin < end && r.ec == std::errc() && r.ptr == end;
}

std::string trim_text(const char *text, size_t n) {
    std::string s(text, n);
    size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// The library's texts are ISO 8859-1; each byte is the code point of the
// same value, written out here as UTF-8.
std::string latin1_to_utf8(const std::string &text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace kformcli
