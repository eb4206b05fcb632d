// The delimited-text reader of the command: layouts told from a first
// record, quoted fields (delimiters, doubled quotes and line ends inside),
// decimal commas only where the layout has them, and fields written back in
// their own quoting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fields.h"

namespace {

using namespace kformcli::fields;

// Splits one record with the given layout and keeps only each field's text, so cases compare
// against plain string lists; a failed split counts as a test failure naming the record and error,
// and whatever fields were produced are still returned.
std::vector<std::string> texts(const std::string &record, const Layout &layout) {
    std::vector<Field> f;
    std::string error;
    EXPECT_TRUE(split(record.data(), record.size(), layout, f, error)) << record << ": " << error;
    std::vector<std::string> t;
    for (const Field &x : f) t.push_back(x.text);
    return t;
}

// Each case gives only a first record and the format and delimiter that detect must choose from
// its characters alone: blank-separated values stay plain, a comma with or without a blank after
// it gives csv, a semicolon ssv, a tab tsv and a leading quoted field csv. Records with a blank
// before their comma, or commas inside blank-separated numbers, stay plain.
TEST(Fields, LayoutIsToldByTheFirstRecord) {
    const struct {
        const char *record;
        Format format;
        char delimiter;
    } cases[] = {
        {"60 10 100", Format::plain, ' '},
        {"60, 10, 100", Format::csv, ','},
        {"60,10", Format::csv, ','},
        {"P 1,60,10", Format::plain, ' '},  // --format csv reads such files
        {"58,25 7,70", Format::plain, ' '},  // refused later, line by line
        {"id;lat;lon", Format::ssv, ';'},
        {"60\t10", Format::tsv, '\t'},
        {"\"a\" 60", Format::csv, ','},
        {"60d00'00\"N 10d00'00\"E", Format::plain, ' '},
    };
    for (const auto &c : cases) {
        // detect takes a pointer and a byte count, so strlen leaves out the terminator.
        const Layout l = detect(c.record, std::strlen(c.record));
        EXPECT_EQ(l.format, c.format) << c.record;
        EXPECT_EQ(l.delimiter, c.delimiter) << c.record;
    }
}

// With a test of the fields, the first layout whose fields hold numbers
// where the coordinates go wins; without one, the characters decide.
TEST(Fields, LayoutIsTheFirstThatGivesCoordinates) {
    // Accepts a record when its first two fields read as numbers under the semicolon layout, which
    // also takes decimal commas, so "60,5" counts as a number here.
    const auto first_two_numbers = [](const std::vector<Field> &f) {
        double v = 0;
        return f.size() >= 2 &&
               read_number(f[0].text, layout_of(Format::ssv), v) == Number::ok &&
               read_number(f[1].text, layout_of(Format::ssv), v) == Number::ok;
    };
    const struct {
        const char *record;
        Format format;
    } cases[] = {
        {"60 10\tP1", Format::plain},      // blanks first, a tab later
        {"60\t10\tOslo sentrum", Format::tsv},
        {"60,5;10,25", Format::ssv},
        {"58,25 7,70", Format::plain},      // refused later, line by line
        {"60.5,10.25,P 1", Format::csv},
        {"name\tlat\tlon", Format::tsv},  // a header: the characters decide
    };
    // The third argument is the field test; the expected format is the first one tried whose
    // fields pass it, or the choice by characters when none does, as with the header row.
    for (const auto &c : cases)
        EXPECT_EQ(detect(c.record, std::strlen(c.record), first_two_numbers).format, c.format)
            << c.record;
}

TEST(Fields, QuotedFieldsKeepDelimitersQuotesAndLineEnds) {
    const Layout csv = layout_of(Format::csv);
    // A quoted field keeps its comma, and the enclosing quotes are not part of the text.
    EXPECT_EQ(texts("P1,\"a, b\",60", csv), (std::vector<std::string>{"P1", "a, b", "60"}));
    // Doubled quotes inside quotes become one, and the two trailing commas give two empty fields.
    EXPECT_EQ(texts("\"say \"\"hi\"\"\",,", csv), (std::vector<std::string>{"say \"hi\"", "", ""}));
    // A CR LF inside quotes stays in the field, so one record may span lines.
    EXPECT_EQ(texts("\"two\r\nlines\",1", csv), (std::vector<std::string>{"two\r\nlines", "1"}));
    // A quote inside an unquoted field is an ordinary character.
    EXPECT_EQ(texts("58d15'30\",7", csv), (std::vector<std::string>{"58d15'30\"", "7"}));
    // In the plain layout a comma separates fields too, blanks around it add no fields, and two
    // commas in a row leave one empty field.
    EXPECT_EQ(texts("60 , 10,,P1", layout_of(Format::plain)),
              (std::vector<std::string>{"60", "10", "", "P1"}));

    std::vector<Field> f;
    std::string error;
    // Eleven bytes: the second field's quote is still open at the end, so split fails and the
    // error names that column.
    EXPECT_FALSE(split("P1,\"open,60", 11, csv, f, error));
    EXPECT_NE(error.find("column 2"), std::string::npos) << error;
    // Twelve bytes with the newline: the quote is still open at the end, so the record goes on in
    // the next line.
    EXPECT_TRUE(ends_inside_quotes("P1,\"open,60\n", 12, csv));
    // The doubled quote does not close the field; the quote after b does, so the record is
    // complete.
    EXPECT_FALSE(ends_inside_quotes("P1,\"a\"\"b\",60\n", 13, csv));
    // A quote that does not start a field, such as a seconds mark, opens nothing.
    EXPECT_FALSE(ends_inside_quotes("x,5'30\",1", 9, csv));
    // The plain layout has no quoting, so a lone leading quote leaves nothing open.
    EXPECT_FALSE(ends_inside_quotes("\"a", 2, layout_of(Format::plain)));
}

TEST(Fields, DecimalCommasOnlyWhereTheLayoutHasThem) {
    const struct {
        const char *text;
        Format format;
        Number result;
        double value;
    } cases[] = {
        {"60,5", Format::ssv, Number::ok, 60.5},
        {" 60.5 ", Format::ssv, Number::ok, 60.5},
        {"-7,25", Format::tsv, Number::ok, -7.25},
        {"+60", Format::csv, Number::ok, 60},
        {"60,5", Format::csv, Number::decimal_comma, 0},
        {"60,5", Format::plain, Number::decimal_comma, 0},
        {"1,5,5", Format::ssv, Number::not_a_number, 0},
        {"1.5,5", Format::ssv, Number::not_a_number, 0},
        {"+-1", Format::csv, Number::not_a_number, 0},
        {"1e999", Format::csv, Number::not_a_number, 0},
        {"", Format::csv, Number::not_a_number, 0},
        {"P1", Format::csv, Number::not_a_number, 0},
    };
    for (const auto &c : cases) {
        double v = 0;
        // Semicolon and tab layouts take a decimal comma; csv and plain give decimal_comma, a
        // result apart from not_a_number, while two commas, a point with a comma, doubled signs,
        // an overflowing exponent, empty text and words are not numbers.
        EXPECT_EQ(read_number(c.text, layout_of(c.format), v), c.result) << c.text;
        if (c.result == Number::ok) {
            // Exact comparison holds because each expected value here is exactly representable in
            // binary.
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // A length of 10 covers each text; only blank-separated numbers with one comma each, as in the
    // first, count as decimal commas in a plain file.
    EXPECT_TRUE(plain_decimal_commas("58,25 7,70", 10));
    EXPECT_FALSE(plain_decimal_commas("58,25,7,70", 10));
    EXPECT_FALSE(plain_decimal_commas("58, 25 100", 10));
}

// A field read with quotes is written with them even when not needed; an unquoted one gains quotes
// when it holds the layout's delimiter or a quote, with inner quotes doubled, and the plain layout
// writes a quote as it is.
TEST(Fields, WrittenFieldsKeepOrGainQuoting) {
    const Layout csv = layout_of(Format::csv), ssv = layout_of(Format::ssv);
    const struct {
        const char *text;
        bool quoted;
        Layout layout;
        const char *expected;
    } cases[] = {
        {"60.5", false, csv, "60.5"},
        {"60.5", true, csv, "\"60.5\""},
        {"60,5", false, csv, "\"60,5\""},
        {"60,5", false, ssv, "60,5"},
        {"58\xC2\xB0" "15'30\"N", false, ssv, "\"58\xC2\xB0" "15'30\"\"N\""},
        {"a\"b", false, layout_of(Format::plain), "a\"b"},
    };
    for (const auto &c : cases) {
        std::string out;
        put_field(out, c.text, c.quoted, c.layout);
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(Fields, ColumnsByNumberOrName) {
    Column c;
    // A number names a column counting from 1, so 0 is refused, as is empty text; any other text
    // is taken as a header name.
    EXPECT_TRUE(parse_column("3", c));
    EXPECT_EQ(c.number, 3);
    EXPECT_TRUE(parse_column("Northing", c));
    EXPECT_EQ(c.name, "Northing");
    EXPECT_FALSE(parse_column("0", c));
    EXPECT_FALSE(parse_column("", c));
    std::vector<Field> header(3);
    header[0].text = "id";
    header[1].text = " NORTHING ";
    header[2].text = "E";
    // find_header ignores letter case and surrounding blanks and returns the 0-based index of the
    // field, or -1 when no name matches.
    EXPECT_EQ(find_header(header, "northing"), 1);
    EXPECT_EQ(find_header(header, "e"), 2);
    EXPECT_EQ(find_header(header, "x"), -1);
}

}  // namespace

// Header names as Norwegian spreadsheets write them: letter case folded
// beyond ASCII, in UTF-8 or in ISO 8859-1.
TEST(Fields, HeaderNamesFoldNorwegianLetters) {
    // Splits a header row with the semicolon layout; neither the result of split nor its error is
    // checked.
    const auto header = [](const std::string &text) {
        std::vector<Field> f;
        std::string e;
        split(text.data(), text.size(), layout_of(Format::ssv), f, e);
        return f;
    };
    // An upper-case letter written in UTF-8 in the file matches the lower-case letter in the
    // query.
    EXPECT_EQ(find_header(header("Punkt;Nord;\xc3\x98st;H\xc3\xb8yde"), "øst"), 2);
    EXPECT_EQ(find_header(header("Punkt;Nord;\xc3\x98st;H\xc3\xb8yde"), "høyde"), 3);
    // Here the header byte is ISO 8859-1 while the query is the same literal as in the UTF-8
    // cases, so the match crosses the two encodings.
    EXPECT_EQ(find_header(header("NORD;\xd8ST"), "øst"), 1);          // ISO 8859-1
    EXPECT_EQ(find_header(header("nord;\xf8st"), "ØST"), 1);
    // Folding keeps the letter apart from a plain o.
    EXPECT_EQ(find_header(header("nord;ost"), "øst"), -1);
}

// Thousands set apart by blanks or no-break spaces in decimal-comma files;
// anything that is not a grouping of three stays unreadable.
TEST(Fields, ThousandsSeparatorsOfDecimalCommaFiles) {
    struct Case {
        const char *text;
        bool ok;
        double value;
    };
    // Groups after the first must have exactly three digits; the separator may be an ASCII blank,
    // a UTF-8 no-break space or the single ISO 8859-1 no-break byte, and nothing may follow the
    // decimal part.
    const Case cases[] = {
        {"6 457 380,63", true, 6457380.63},        {"6\xc2\xa0" "457\xc2\xa0" "380,63", true, 6457380.63},
        {"6\xa0" "457\xa0" "380,63", true, 6457380.63}, {"-1 234,5", true, -1234.5},
        {"423 439", true, 423439},                 {"64 57 380,63", false, 0},
        {"6 457 38,63", false, 0},                 {"1 234,5 6", false, 0},
    };
    for (const Case &c : cases) {
        double v = 0;
        const Number r = read_number(c.text, layout_of(Format::ssv), v);
        EXPECT_EQ(r == Number::ok, c.ok) << c.text;
        if (c.ok) {
            // EXPECT_DOUBLE_EQ, since 6457380.63 has no exact binary value.
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;  // a point file has no such numbers
    // Any result but ok passes, so which refusal is given is left open.
    EXPECT_NE(read_number("6 457 380.63", layout_of(Format::csv), v), Number::ok);
}
