// Fixed-point formatting of the command: the text must be exactly what
// std::to_chars gives, including the rounding of exact halves, negative zero
// and the values handed back to to_chars.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "fixed.h"

namespace {

// Formats into a buffer of kFixedBufferSize bytes; write_fixed returns the end of the text, which
// bounds the string.
std::string ours(double v, int p) {
    char buf[kformcli::kFixedBufferSize];
    return std::string(buf, kformcli::write_fixed(buf, v, p));
}

std::string reference(double v, int p) {
    // 400 bytes hold the longest case: 1e300 at 12 decimals is 301 digits, a point and 12 more.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, p);
    return std::string(buf, r.ptr);
}

TEST(FixedFormat, EdgeValuesMatchToChars) {
    // Exact halves such as 0.125 at two decimals, values near the 64-bit integer limits, a
    // subnormal, infinities and NaN, each at every precision from 0 to 12.
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -0.5, 0.125, 0.375, -0.00001,
                             1e-320, 6651832.73535, 555776.26685, 1e15 + 0.5,
                             9.2233720368547748e18, -9.2233720368547758e18, 1e300,
                             INFINITY, -INFINITY, NAN};
    for (double v : values)
        for (int p = 0; p <= 12; ++p) EXPECT_EQ(ours(v, p), reference(v, p)) << v << " p=" << p;
}

TEST(FixedFormat, RandomValuesMatchToChars) {
    // A fixed seed makes the 200000 rounds the same on each run.
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> coord(-1e7, 1e7);
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        // Any bit pattern, so NaNs, infinities and subnormals come up too, at a precision from 0
        // to 10.
        uint64_t bits = g();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        const int p = static_cast<int>(g() % 11);
        const double c = coord(g);
        // Rounding down to four decimals and adding 0.00005 gives values close to a half in the
        // fifth decimal.
        const double half = std::floor(c * 1e4) / 1e4 + 0.00005;  // near-halves at 4 decimals
        // Only the first five mismatches are printed; the count still covers all of them.
        for (auto [v, q] : {std::pair{any, p}, {c, p}, {half, 4}})
            if (ours(v, q) != reference(v, q) && ++mismatches <= 5)
                ADD_FAILURE() << v << " p=" << q << ": " << ours(v, q) << " vs " << reference(v, q);
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
