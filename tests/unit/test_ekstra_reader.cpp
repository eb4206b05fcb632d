// The text reader of extra-points files: which line refuses a file and why,
// what the rows before it hold, and the column order carried from a file to
// the next. The store built from the rows is tested with EkstrapktOn.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ekstra_reader.h"
#include "kform.h"

namespace {

kform::ExtraPointText read_text(const std::string &text, int32_t &order, int capacity = 2500) {
    std::FILE *f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    kform::ExtraPointText t = kform::read_extra_point_text(f, order, capacity);
    std::fclose(f);
    return t;
}

const char kHeader[] = "Fellespunkter EUREF89 SONE 32 / NGO1948 AKSE 2   P,N,E\n";
const char kRow1[] = "EKS1 6451814.663 423331.937 22480.961 -40544.596\n";
const char kRow2[] = "EKS2 6457170.466 435177.569 27946.536 -28745.141\n";

TEST(ExtraPointText, RefusalsNameTheirLine) {
    struct Case {
        const char *what;
        std::string text;
        int32_t status;
        long line;
        size_t rows;
    };
    const std::string head = kHeader;
    const Case cases[] = {
        {"accepted", head + kRow1 + "\n # comment\n" + kRow2, 0, 0, 2},
        {"short line", head + kRow1 + "EKS2 6457170.466 435177.569 27946.536\n", KFORM_ST_EXTRA_FIELD, 3, 1},
        {"hex number", head + kRow1 + kRow2 + "EKS3 0x62A0 1 2 3\n", KFORM_ST_EXTRA_FIELD, 4, 2},
        {"integer part cut", head + "EKS1 64518146630000000.0 1 2 3\n", KFORM_ST_EXTRA_FIELD, 2, 0},
        {"zone out of range", "SONE 37 AKSE 2 P,N,E\n" + std::string(kRow1), KFORM_ST_EXTRA_ZONE, 1, 0},
        {"axis out of range", "SONE 32 AKSE 9 P,N,E\n" + std::string(kRow1), KFORM_ST_EXTRA_ZONE, 1, 0},
        {"no axis tag", "SONE 32 P,N,E\n" + std::string(kRow1), KFORM_ST_EXTRA_FIELD, 1, 0},
        {"empty file", "", KFORM_ST_EXTRA_HEADER, 1, 0},
        // The end of data: a northing below a millimetre, or a Ctrl-Z at the
        // end of a line; nothing after it is read.
        {"northing 0.0004", head + kRow1 + "X 0.0004 1 2 3\nbad\n", 0, 0, 1},
        {"Ctrl-Z after data", head + kRow1 + "\x1a\r\nbad\n", 0, 0, 1},
        {"Ctrl-Z ends a line", head + kRow1 + "EKS2 1 2 3 4 \x1a\nbad\n", 0, 0, 1},
    };
    for (const Case &c : cases) {
        int32_t order = kform::kNoOrder;
        const kform::ExtraPointText t = read_text(c.text, order);
        EXPECT_EQ(t.status, c.status) << c.what;
        EXPECT_EQ(t.line, c.line) << c.what;
        EXPECT_EQ(t.rows.size(), c.rows) << c.what;
    }
}

TEST(ExtraPointText, RowsHoldTheFileValues) {
    int32_t order = kform::kNoOrder;
    const kform::ExtraPointText t =
        read_text(std::string(kHeader) + "\n" + kRow1 + "LONGIDENT12 1.5 -2.5e1 3D2 +4\n", order);
    ASSERT_EQ(t.status, 0);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.zone, 32);
    EXPECT_EQ(t.axis, 2);
    EXPECT_EQ(std::string(t.rows[0].nr, 8), "EKS1    ");
    EXPECT_EQ(t.rows[0].line, 3);
    EXPECT_EQ(t.rows[0].north, 6451814.663);
    EXPECT_EQ(t.rows[0].y, -40544.596);
    EXPECT_EQ(std::string(t.rows[1].nr, 8), "LONGIDEN");
    EXPECT_EQ(t.rows[1].line, 4);
    EXPECT_EQ(t.rows[1].east, -25.0);
    EXPECT_EQ(t.rows[1].x, 300.0);
    EXPECT_EQ(t.rows[1].y, 4.0);
}

// A header without a keyword keeps the order of the file before; with none
// before, the file is refused.
TEST(ExtraPointText, ColumnOrderCarriesToTheNextFile) {
    int32_t order = kform::kNoOrder;
    const std::string bare = "SONE 32 AKSE 2\n6451814.663 423331.937 22480.961 -40544.596\n";
    EXPECT_EQ(read_text(bare, order).status, KFORM_ST_EXTRA_HEADER);
    EXPECT_EQ(order, kform::kNoOrder);
    EXPECT_EQ(read_text("SONE 32 AKSE 2 N,E\n", order).status, 0);
    EXPECT_EQ(order, kform::kNorthEast);
    const kform::ExtraPointText t = read_text(bare, order);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(std::string(t.rows[0].nr, 8), "E1      ");
}

TEST(ExtraPointText, MoreRowsThanCapacityAreRefused) {
    int32_t order = kform::kNoOrder;
    const kform::ExtraPointText t =
        read_text(std::string(kHeader) + kRow1 + kRow2 + kRow1, order, 2);
    EXPECT_EQ(t.status, KFORM_ST_EXTRA_FULL);
    EXPECT_EQ(t.line, 4);
    EXPECT_EQ(t.rows.size(), 2u);
}

}  // namespace
