// ekstra_reader.h - the text rules of an extra-points file: a header line
// naming the EUREF89 UTM zone, the NGO1948 axis and the column order, then one
// line per point with its UTM northing and easting and its axis x and y. The
// reader only reads: turning the rows into geographic coordinates is left to
// its caller (the library's store, or a host through the exports), so that
// every reader of such a file accepts and refuses the same lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kform {

// The most points an extra-points file may hold.
constexpr int kExtraPointCapacity = 2500;

// Column orders set by the header keyword; a header without one keeps the
// order of the file read before it.
enum ExtraColumnOrder : int32_t {
    kNoOrder = 0,
    kIdNorthEast = 1,  // "P,N,E"
    kNorthEastId = 2,  // "N,E,P"
    kNorthEast = 3     // "N,E"
};

// One data line: identifier (8 characters, blank-padded; E1, E2, ... in a
// file without identifiers), its 1-based line number, EUREF89 UTM northing
// and easting in the file's zone and NGO1948 x and y on the file's axis.
struct ExtraPointRow {
    char nr[8];
    long line;
    double north, east;
    double x, y;
};

// What a file holds up to the line that ends or refuses it.
struct ExtraPointText {
    int zone = 0;  // 30..36
    int axis = 0;  // 1..8
    std::vector<ExtraPointRow> rows;
    // 0, or why the file was refused: 67 (no header, or no column order
    // known), 65 (tag missing, a line short of fields, or a number unreadable
    // or changed by the cut of its field or line), 66 (zone or axis out of
    // range), 63 (more rows than capacity, or the file runs on beyond 64 MiB).
    // Rows before the refusal stay.
    int32_t status = 0;
    long line = 0;  // 1-based line of the refusal; 0 when accepted
};

// Reads the open file f from its start to its end of data. column_order
// carries the order from one file to the next: in, the order of the file
// before (kNoOrder at first); out, the order in force. At most capacity rows
// are taken.
ExtraPointText read_extra_point_text(std::FILE *f, int32_t &column_order, int capacity);

}  // namespace kform
