// The SOSI reader and writer with stand-in conversions: which values are
// coordinates, what else is kept byte for byte, the header it rewrites, the
// character sets of its keywords, a new origin or unit where the old ones do
// not suit, the height step, and the files it refuses with their lines.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "sosi_file.h"

namespace {

using kform::api::System;
using kformcli::sosi::convert_file;
using kformcli::sosi::Result;

// Dereferences the lookup; the tests pass system names such as euref89-utm33 and SOSI codes as
// text such as "23".
const System &system_named(const char *name) { return *kform::api::find_system(name); }

// 1000 m north and 2000.5 m east, from EUREF89 UTM 32 only.
void shift(const System &from, size_t n, double *north, double *east, int16_t *status) {
    // Status 35 for any source other than SOSI code 22, so a test that expects success also checks
    // which system the header named.
    for (size_t i = 0; i < n; ++i) {
        north[i] += 1000.0;
        east[i] += 2000.5;
        status[i] = from.sosi == 22 ? 0 : 35;
    }
}

// Replaces the placeholders of a text written with ISO 8859-10 keywords by
// the bytes of another character set.
std::string encode(const std::string &s, const char *o_slash, const char *a_ring) {
    std::string out;
    // Each byte 0xD8 or 0xC5, Ø and Å in ISO 8859-10, becomes the given bytes; every other byte is
    // copied.
    for (char c : s) out += c == '\xD8' ? o_slash : c == '\xC5' ? a_ring : std::string(1, c);
    return out;
}

// With ENHET 0.01 and a zero origin, 10000 20000 is 100 m north and 200 m east, and the shift
// makes 1100 and 2200.5 m, written as 110000 220050. Comments, the quoted ..STRENG text, heights,
// ...KP and the text after .SLUTT are not coordinates.
const char kFile[] =
    ".HODE\n"
    "..TEGNSETT ISO8859-10\n"
    "..TRANSPAR\n"
    "...KOORDSYS 22\n"
    "...ORIGO-N\xD8 0 0\n"
    "...ENHET 0.01\n"
    "..OMR\xC5" "DE\n"
    "...MIN-N\xD8 100 200\n"
    "...MAX-N\xD8  110 220 ! the box\n"
    ".PUNKT 1: ! 7 7\n"
    "..N\xD8H\n"
    "10000 20000 123\n"
    ".KURVE 2:\n"
    "..STRENG \"..N\xD8 1 2\"\n"
    "..N\xD8 11000   22000 10500 21000 ...KP 1\n"
    "! 5 5\n"
    "+10000 20000\n"
    ".PUNKT 3:\n"
    "..N\xD8" "D 10500 21000 -250\n"
    ".SLUTT\n"
    "after the end 1 2\n";

// The header box is in metres, so 100 200 becomes 1100 2200.5 with its spacing and comment kept;
// the + sign of a coordinate is not written again.
const char kShifted[] =
    ".HODE\n"
    "..TEGNSETT ISO8859-10\n"
    "..TRANSPAR\n"
    "...KOORDSYS 23\n"
    "...ORIGO-N\xD8 0 0\n"
    "...ENHET 0.01\n"
    "..OMR\xC5" "DE\n"
    "...MIN-N\xD8 1100 2200.5\n"
    "...MAX-N\xD8  1110 2220.5 ! the box\n"
    ".PUNKT 1: ! 7 7\n"
    "..N\xD8H\n"
    "110000 220050 123\n"
    ".KURVE 2:\n"
    "..STRENG \"..N\xD8 1 2\"\n"
    "..N\xD8 111000   222050 110500 221050 ...KP 1\n"
    "! 5 5\n"
    "110000 220050\n"
    ".PUNKT 3:\n"
    "..N\xD8" "D 110500 221050 -250\n"
    ".SLUTT\n"
    "after the end 1 2\n";

TEST(SosiFile, CoordinatesAreConvertedAndEveryOtherByteKept) {
    // The shift gives status 0 only because the header names code 22.
    const Result r = convert_file(kFile, system_named("euref89-utm33"), shift);
    ASSERT_TRUE(r.ok) << (r.problems.empty() ? "" : r.problems[0].message);
    EXPECT_EQ(r.output, kShifted);
    // One position for each point and three for the curve, its last on a line after a comment
    // line.
    EXPECT_EQ(r.positions, 5u);
    // The source system is the one ...KOORDSYS 22 names, not one the caller gives.
    EXPECT_EQ(r.from->name, "euref89-utm32");
}

// Only the code of ...KOORDSYS changes: a value after it (here an empty
// quoted text that runs into the next keyword, found by fuzzing) stays, and
// the written file reads again.
TEST(SosiFile, KoordsysKeepsWhatFollowsItsCode) {
    std::string in = kFile;
    // The 15 replaced bytes include the newline, so the next keyword follows the empty text on the
    // same line.
    in.replace(in.find("...KOORDSYS 22\n"), 15, "...KOORDSYS 22 \"\"");
    const Result r = convert_file(in, system_named("euref89-utm33"), shift);
    ASSERT_TRUE(r.ok) << (r.problems.empty() ? "" : r.problems[0].message);
    EXPECT_NE(r.output.find("...KOORDSYS 23 \"\"...ORIGO-N\xD8 0 0\n"), std::string::npos)
        << r.output;
    // Every status is 0, so the second run passes only if the written file reads back; its header
    // now names 23.
    const auto same = [](const System &, size_t n, double *, double *, int16_t *status) {
        std::fill(status, status + n, int16_t{0});
    };
    const Result again = convert_file(r.output, system_named("euref89-utm33"), same);
    EXPECT_TRUE(again.ok) << (again.problems.empty() ? "" : again.problems[0].message);
}

TEST(SosiFile, KeywordsAreReadInEveryCharacterSet) {
    struct Case {
        const char *name, *o_slash, *a_ring;
        bool crlf, bom;
    } cases[] = {
        {"ISO 8859-10", "\xD8", "\xC5", false, false},
        {"UTF-8 with CRLF and a byte-order mark", "\xC3\x98", "\xC3\x85", true, true},
        {"DOSN8", "\x9D", "\x8F", true, false},
    };
    for (const Case &c : cases) {
        // Each form applies the character set, then CR LF, then the byte-order mark, to both input
        // and expected output, so the written file keeps the form it was read in.
        auto form = [&c](const std::string &text) {
            std::string s = encode(text, c.o_slash, c.a_ring);
            // Adding 2 steps past the inserted CR LF so the same line end is not replaced twice.
            if (c.crlf)
                for (size_t at = 0; (at = s.find('\n', at)) != std::string::npos; at += 2)
                    s.replace(at, 1, "\r\n");
            return c.bom ? "\xEF\xBB\xBF" + s : s;
        };
        // "23" gives the same text as euref89-utm33 in the first test, so kShifted in the same
        // form is expected.
        const Result r = convert_file(form(kFile), system_named("23"), shift);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.output, form(kShifted)) << c.name;
    }
}

TEST(SosiFile, NewOriginWhenTheIntegersWouldNotFit) {
    // Axis coordinates of a few hundred metres in millimetres, moved to
    // northings of 6.6 million metres: 6.6e9 mm is beyond a 32-bit integer.
    const std::string file = ".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ORIGO-N\xD8 0 0\n"
                             "...ENHET 0.001\n..OMR\xC5" "DE\n...MIN-N\xD8 0 0\n...MAX-N\xD8 0 0\n"
                             ".PUNKT 1:\n..N\xD8\n100000 200000\n.PUNKT 2:\n..N\xD8\n100500 "
                             "200250\n.SLUTT\n";
    // far(add) moves each position 6600 km north and the i-th one add times i metres east, all
    // with status 0.
    auto far = [](double add) {
        return [add](const System &, size_t n, double *north, double *east, int16_t *status) {
            for (size_t i = 0; i < n; ++i) {
                north[i] += 6600000.0;
                east[i] += add * static_cast<double>(i);
                status[i] = 0;
            }
        };
    };
    // With ENHET 0.001 the points are 100 m and 100.5 m north; 6600100 m is 6600100000 mm, above
    // the 2147483647 of a signed 32-bit integer.
    Result r = convert_file(file, system_named("23"), far(0));
    ASSERT_TRUE(r.ok);
    // An origin of 6000000 leaves 600100 m, or 600100000 mm, which fits; the east values keep
    // their origin of 0.
    EXPECT_NE(r.output.find("...ORIGO-N\xD8 6000000 0\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n600100000 200000\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n600100500 200250\n"), std::string::npos) << r.output;
    // The box is the extent of the converted positions in metres, not the conversion of the old 0
    // 0, which would give 6600000 0.
    EXPECT_NE(r.output.find("...MIN-N\xD8 6600100 200\n...MAX-N\xD8 6600100.5 200.25\n"),
              std::string::npos)
        << r.output;

    // Five thousand kilometres apart: no origin puts both in 32-bit millimetres.
    r = convert_file(file, system_named("23"), far(5e6));
    // The second point moves 5000 km east, 5e9 mm from the first, more than the whole range of a
    // signed 32-bit integer.
    ASSERT_FALSE(r.ok);
    ASSERT_EQ(r.problems.size(), 1u);
    // The problem is placed at the ...ORIGO-NØ line, the fourth, and nothing is written.
    EXPECT_EQ(r.problems[0].line, 4);
    EXPECT_NE(r.problems[0].message.find("span more than"), std::string::npos);
    EXPECT_TRUE(r.output.empty());
}

// The origin in metres is no origin in degrees; the unit becomes a finer one
// in degrees, and the heights keep theirs.
TEST(SosiFile, MetresToDegreesTakesANewOriginAndAFinerUnit) {
    // Origin 50 100 and ENHET 0.01 put 10000 20000 at 150 m north and 300 m east; to_degrees turns
    // that into 60.0015 and 10.003 degrees.
    const std::string file = ".HODE\r\n..TRANSPAR\r\n...KOORDSYS 22\r\n...ORIGO-N\xD8 50 100\r\n"
                             "...ENHET 0.01\r\n.PUNKT 1:\r\n..N\xD8H\r\n10000 20000 4567\r\n"
                             ".SLUTT\r\n";
    const auto to_degrees = [](const System &, size_t n, double *north, double *east,
                               int16_t *status) {
        for (size_t i = 0; i < n; ++i) {
            north[i] = 60.0 + north[i] * 1e-5;
            east[i] = 10.0 + east[i] * 1e-5;
            status[i] = 0;
        }
    };
    const Result r = convert_file(file, system_named("euref89-geo"), to_degrees);
    ASSERT_TRUE(r.ok);
    // With origin 60 0 and ENHET 0.00000001, (60.0015 - 60) / 1e-8 = 150000 and 10.003 / 1e-8 =
    // 1000300000, which fits in 32 bits; ...ENHET-H 0.01 is added so the height 4567 keeps its
    // unit, and the CR LF line ends stay.
    EXPECT_EQ(r.output,
              ".HODE\r\n..TRANSPAR\r\n...KOORDSYS 84\r\n...ORIGO-N\xD8 60 0\r\n"
              "...ENHET 0.00000001\r\n...ENHET-H 0.01\r\n.PUNKT 1:\r\n..N\xD8H\r\n"
              "150000 1000300000 4567\r\n.SLUTT\r\n");
}

TEST(SosiFile, HeightStepConvertsHeightsAndNamesTheirDatum) {
    const std::string file = ".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ORIGO-N\xD8 0 0\n"
                             "...ENHET 0.01\n...ENHET-H 0.001\n...VERT-DATUM NN2000\n"
                             ".PUNKT 1:\n..N\xD8H\n10000 20000 4567\n.KURVE 2:\n..N\xD8\n"
                             "10000 20000 10000 20000\n.SLUTT\n";
    size_t asked = 0;
    // The height step is given the source system, the datum from ...VERT-DATUM and the positions
    // before conversion; the text it returns becomes the new datum.
    const auto heights = [&](const System &from, const std::string &datum, size_t n,
                             const double *north, const double *east, double *h,
                             int16_t *status) {
        asked += n;
        EXPECT_EQ(from.sosi, 22);
        EXPECT_EQ(datum, "NN2000");
        for (size_t i = 0; i < n; ++i) {
            EXPECT_DOUBLE_EQ(north[i], 100.0);  // the position before conversion
            EXPECT_DOUBLE_EQ(east[i], 200.0);
            // 4567 at ENHET-H 0.001 is 4.567 m; less 0.25 m it is 4.317 m, written as 4317.
            h[i] -= 0.25;
            status[i] = 0;
        }
        return std::string("NN1954");
    };
    const Result r = convert_file(file, system_named("23"), shift, heights);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(asked, 1u);  // the pairs have no height
    EXPECT_NE(r.output.find("...VERT-DATUM NN1954\n"), std::string::npos);
    EXPECT_NE(r.output.find("\n110000 220050 4317\n"), std::string::npos) << r.output;
}

TEST(SosiFile, BadFilesAreRefusedWithTheirLine) {
    const std::string head = ".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ORIGO-N\xD8 0 0\n...ENHET 0.01\n";
    struct Case {
        std::string file;
        long line;
        const char *message;
    } cases[] = {
        {"", 1, "does not begin with .HODE"},
        {".PUNKT 1:\n..N\xD8\n1 2\n.SLUTT\n", 1, "does not begin with .HODE"},
        {".HODE\n..TEGNSETT UTF-8\n.PUNKT 1:\n..N\xD8\n1 2\n.SLUTT\n", 1, "has no ..TRANSPAR"},
        {".HODE\n..TRANSPAR\n...KOORDSYS 99\n...ORIGO-N\xD8 0 0\n...ENHET 1\n.SLUTT\n", 3,
         "KOORDSYS 99 is not a system kform converts"},
        {".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ENHET 1\n.SLUTT\n", 2, "has no ...ORIGO-N"},
        {".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ORIGO-N\xD8 0\n...ENHET 1\n.SLUTT\n", 4,
         "needs two numbers"},
        {".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ORIGO-N\xD8 0 0\n...ENHET 0\n.SLUTT\n", 5,
         "not a positive number"},
        {head + ".PUNKT 1:\n..N\xD8\n665000000 59500000\n.KURVE 2:\n..N\xD8\n1 2\n", 11,
         "ends before .SLUTT"},
        {head + ".PUNKT 1:\n..N\xD8\n665000000 5950000,5\n.SLUTT\n", 8,
         "cannot read the coordinate '5950000,5'"},
        {head + ".KURVE 1:\n..N\xD8H\n1 2 3 4 5\n..OBJTYPE Veg\n.SLUTT\n", 8,
         "a position with 2 of its 3 values"},
        {head + ".KURVE 1:\n..N\xD8\n1 2 3 ...KP 1\n.SLUTT\n", 8, "a position with 1 of its 2"},
        {head + ".PUNKT 1:\n..N\xD8\n1 99999999999999999999\n.SLUTT\n", 8,
         "cannot read the coordinate"},
    };
    for (const Case &c : cases) {
        // Each refusal gives exactly one problem and no output.
        const Result r = convert_file(c.file, system_named("23"), shift);
        EXPECT_FALSE(r.ok) << c.file;
        ASSERT_EQ(r.problems.size(), 1u) << c.file;
        EXPECT_EQ(r.problems[0].line, c.line) << c.file;
        EXPECT_NE(r.problems[0].message.find(c.message), std::string::npos)
            << c.file << "\n" << r.problems[0].message;
        EXPECT_TRUE(r.output.empty());
    }
}

TEST(SosiFile, RefusedPositionsAreListedByLineAndNothingIsWritten) {
    std::string file = ".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ORIGO-N\xD8 0 0\n...ENHET 1\n"
                       ".KURVE 1:\n..N\xD8\n";
    for (int i = 0; i < 14; ++i) file += std::to_string(i) + " 5\n";
    file += ".SLUTT\n";
    const auto outside_from_two = [](const System &, size_t n, double *, double *,
                                     int16_t *status) {
        for (size_t i = 0; i < n; ++i) status[i] = i >= 2 ? 90 : 0;
    };
    const Result r = convert_file(file, system_named("23"), outside_from_two);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(r.failed, 12u);
    ASSERT_EQ(r.problems.size(), 10u);  // the first ten by line, the rest counted
    EXPECT_EQ(r.problems[0].line, 10);
    EXPECT_EQ(r.problems[9].line, 19);
    EXPECT_NE(r.problems[0].message.find("status 90"), std::string::npos);
}

// A feature's ..HØYDE is one height for all its positions: converted at each
// of them, written as converted at the first, with the spread counted; only
// the first value of ...VERT-DATUM (the height reference) is the datum, and
// only it is replaced. A ..HØYDE without positions to convert it at is
// refused with its line, as is a latitude beyond 90 degrees.
TEST(SosiFile, FeatureHeightsAndTheDatumTheyAreIn) {
    // ENHET-H 0.01; the point's ..HØYDE comes before its position, the curve's after its two
    // positions.
    const std::string file = ".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ORIGO-N\xD8 0 0\n"
                             "...ENHET 0.01\n...ENHET-H 0.01\n...VERT-DATUM NN54 LAT\n"
                             ".PUNKT 1:\n..H\xD8YDE 12.5\n..N\xD8\n10000 20000\n"
                             ".KURVE 2:\n..N\xD8\n10000 20000\n30000 20000\n..H\xD8YDE 100\n"
                             ".SLUTT\n";
    std::vector<double> asked;
    const auto heights = [&](const System &, const std::string &datum, size_t n,
                             const double *north, const double *, double *h, int16_t *status) {
        EXPECT_EQ(datum, "NN54");
        for (size_t i = 0; i < n; ++i) {
            asked.push_back(h[i]);
            h[i] -= north[i] / 1000.0;  // 0.1 m at 100 m north, 0.3 m at 300 m
            status[i] = 0;
        }
        return std::string("NN2000");
    };
    Result r = convert_file(file, system_named("23"), shift, heights);
    ASSERT_TRUE(r.ok) << (r.problems.empty() ? "" : r.problems[0].message);
    // The point's height is asked for once, the curve's once for each of its positions.
    EXPECT_EQ(asked, (std::vector<double>{12.5, 100, 100}));
    EXPECT_NE(r.output.find("...VERT-DATUM NN2000 LAT\n"), std::string::npos) << r.output;
    // 12.5 less 0.1 m at the point's 100 m north, written with two decimals.
    EXPECT_NE(r.output.find("..H\xD8YDE 12.40\n"), std::string::npos) << r.output;
    // The curve's height is written as converted at its first position, 100 - 0.1; the second, at
    // 300 m, gives 99.7, a spread of 0.2 counted for one feature.
    EXPECT_NE(r.output.find("..H\xD8YDE 99.90\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.spread_features, 1u);
    EXPECT_NEAR(r.height_spread, 0.2, 1e-9);
    // Without the height step every height stays as it is.
    r = convert_file(file, system_named("23"), shift);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.output.find("..H\xD8YDE 12.5\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("...VERT-DATUM NN54 LAT\n"), std::string::npos) << r.output;

    const std::string no_positions = ".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ORIGO-N\xD8 0 0\n"
                                     "...ENHET 0.01\n.FLATE 1:\n..H\xD8YDE 5\n..REF :2\n.SLUTT\n";
    r = convert_file(no_positions, system_named("23"), shift, heights);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.problems.size(), 1u);
    // The problem is placed at the ..HØYDE line.
    EXPECT_EQ(r.problems[0].line, 7);
    const std::string twice = ".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ORIGO-N\xD8 0 0\n"
                              "...ENHET 0.01\n.PUNKT 1:\n..H\xD8YDE 5\n..H\xD8YDE 6\n.SLUTT\n";
    r = convert_file(twice, system_named("23"), shift, heights);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].line, 8);

    const std::string pole = ".HODE\n..TRANSPAR\n...KOORDSYS 84\n...ORIGO-N\xD8 0 0\n"
                             "...ENHET 0.01\n.PUNKT 1:\n..N\xD8\n9500 1000\n.SLUTT\n";
    const auto any = [](const System &, size_t n, double *, double *, int16_t *status) {
        std::fill(status, status + n, int16_t{0});
    };
    // In KOORDSYS 84 with ENHET 0.01, 9500 is 95 degrees north; every status is 0, so the refusal
    // is not a conversion status.
    r = convert_file(pole, system_named("22"), any);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].line, 8);
    EXPECT_NE(r.problems[0].message.find("beyond 90 degrees"), std::string::npos);
}

}  // namespace
