// fixed.cpp - exact fixed-point formatting of doubles (see fixed.h).
#include "fixed.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kformcli {

namespace {

// One power for each precision from 0 to 9, the only precisions write_fixed formats itself.
constexpr uint64_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                 100000, 1000000, 10000000, 100000000, 1000000000};

// When to_chars cannot fit the text into kFixedBufferSize bytes, %.17g is written instead. A
// failing snprintf gives length 0.
size_t fallback(char *out, double v, int precision) {
    auto r = std::to_chars(out, out + kFixedBufferSize, v, std::chars_format::fixed, precision);
    if (r.ec == std::errc()) return static_cast<size_t>(r.ptr - out);
    int n = std::snprintf(out, kFixedBufferSize, "%.17g", v);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Decimal digits of v, most significant first, into out; returns the count.
size_t put_digits(char *out, uint64_t v) {
    // The do-while makes zero give "0". A uint64_t has at most 20 decimal digits, which is why tmp
    // holds 20.
    char tmp[20];
    size_t n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

}  // namespace

size_t write_fixed(char *out, double v, int precision) {
    if (precision < 0) precision = 0;
    if (!std::isfinite(v) || precision > 9 || !(std::fabs(v) < 9223372036854775808.0))
        return fallback(out, v, precision);

    // |v| = m * 2^e exactly, with m below 2^53.
    int exp2 = 0;
    const double frac = std::frexp(std::fabs(v), &exp2);     // frac in [0.5, 1)
    // frac carries a double's 53 significant bits, so scaling it by 2^53 yields an exact integer.
    const uint64_t m = static_cast<uint64_t>(std::ldexp(frac, 53));  // exact
    const int e = exp2 - 53;
    const uint64_t scale = kPow10[precision];

    // q = round_half_even(m * 10^precision * 2^e), below 2^63 * 10^9 < 2^93.
    using u128 = unsigned __int128;
    u128 n = static_cast<u128>(m) * scale;
    u128 q;
    if (e >= 0) {
        q = n << e;  // e <= 10 here, since |v| < 2^63
    } else if (-e >= 128) {
        q = 0;  // n < 2^83: far below one half
    } else {
        const int s = -e;
        q = n >> s;
        const u128 rem = n - (q << s);
        const u128 half = static_cast<u128>(1) << (s - 1);
        // Round half to even on the exact product. For 0.125 at precision 2: m = 2^52 and e = -55,
        // so q = 100·2^52 >> 55 = 12. The remainder is exactly half and 12 is even, so the text is
        // "0.12".
        if (rem > half || (rem == half && (q & 1) != 0)) ++q;
    }

    size_t len = 0;
    // signbit keeps the minus for -0.0 and for negatives that round to zero, as to_chars does.
    if (std::signbit(v)) out[len++] = '-';
    uint64_t whole, decimals;
    // When q fits in 64 bits, the cheaper 64-bit division is used.
    if (q >> 64 == 0) {
        const uint64_t q64 = static_cast<uint64_t>(q);
        whole = q64 / scale;
        decimals = q64 % scale;
    } else {
        whole = static_cast<uint64_t>(q / scale);
        decimals = static_cast<uint64_t>(q % scale);
    }
    len += put_digits(out + len, whole);
    if (precision > 0) {
        out[len++] = '.';
        // Decimals are filled right to left, so leading zeros appear: decimals 5 at precision 3
        // gives "005".
        for (int i = precision - 1; i >= 0; --i) {
            out[len + static_cast<size_t>(i)] = static_cast<char>('0' + decimals % 10);
            decimals /= 10;
        }
        len += static_cast<size_t>(precision);
    }
    return len;
}

}  // namespace kformcli
