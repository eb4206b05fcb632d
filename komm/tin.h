// tin.h - linear interpolation in a triangulation of common points.
//
// Every vertex of the triangulation is a common point known in EUREF89 and
// NGO1948 (geographic, degrees from Greenwich); the triangles join the same
// vertices in both systems. A position is located among the triangles drawn
// in its own system and moved by the shift of the three vertices, weighted
// by its barycentric coordinates, so a vertex maps exactly onto its other
// position and the shift is continuous across every shared edge (break
// lines of the network are kept as the triangles draw them).
//
// Point location goes through a uniform grid of cells over the vertices'
// bounding box, each listing the triangles whose box meets it, in one fixed
// order of all triangles (tin.cpp). A position belongs to the first listed
// triangle whose first two barycentric coordinates lie within
// [-1e-10, 1 + 1e-10] and whose third is 0 or more; failing that, the first
// whose third is -1e-10 or more. Triangles that only share an edge or a
// vertex give the same answer there; where triangles overlap (folds of the
// network along break lines) the fixed order decides. Triangles without
// area (three collinear vertices) are never chosen. The index is built once
// and is immutable afterwards, so any number of threads may search it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tin_order.h"
#include "vertex_id.h"  // tin_vertex_id

namespace kform {

struct Triangulation {
    int32_t vertex_count;
    const double (*vertices)[4];    // EUREF89 lon, lat, NGO1948 lon, lat (degrees)
    int32_t triangle_count;
    const int32_t (*triangles)[3];  // 0-based vertex numbers
};

// Which system the positions handed to an index are in.
enum TinSource : int32_t {
    kTinFromNgo1948 = 0,  // search the NGO1948 triangles, move to EUREF89
    kTinFromEuref89 = 1   // search the EUREF89 triangles, move to NGO1948
};

// The triangle holding a position: its number, its vertices ordered by
// descending weight (the vertex nearest in the barycentric sense first) and
// their weights, which sum to 1.
struct TinHit {
    int32_t triangle;
    int32_t vertex[3];
    double weight[3];
};

class TinIndex {
  public:
    // Indexes t, which must outlive the index. Vertex numbers outside the
    // vertex table make a triangle unusable (never chosen), not a fault.
    TinIndex(const Triangulation &t, TinSource source);

    // Finds the triangle holding (lat, lon) in degrees of the source
    // system; false outside every triangle and for non-finite positions.
    bool locate(double lat, double lon, TinHit &hit) const;

    // Position in the other system (degrees), or false outside.
    bool transform(double lat, double lon, double &out_lat, double &out_lon, TinHit &hit) const;

    // Where triangles overlap (a fold of the network) a position has an
    // answer in each triangle holding it. The largest distance between those
    // answers, in metres on the ground of the target system, for a position
    // that locate() placed in hit; 0 where one triangle holds it (or all
    // give the same answer). Only triangles that overlap another are
    // searched further, so elsewhere this costs one lookup.
    double fold_spread(double lat, double lon, const TinHit &hit) const;

    // Whether triangle k overlaps another triangle of the index.
    bool folds(int32_t k) const {
        return k >= 0 && static_cast<size_t>(k) < overlaps_.size() && overlaps_[k] != 0;
    }

    const Triangulation &triangulation() const { return tin_; }

  private:
    // What one triangle needs, in one place: its box, the differences of
    // its corners that the barycentric formulas use, and its vertices with
    // their shifts (target minus source, longitude and latitude).
    struct Record {
        double minx, miny, maxx, maxy;
        double x3, y3, y23, x32, y31, x13, det;
        double shift_lon[3], shift_lat[3];
        int32_t vertex[3];
    };
    // Barycentric test of one triangle. Strict: inside its box, the first
    // two weights within the tolerance and the third 0 or more. Otherwise
    // all three within the tolerance.
    bool contains(int32_t triangle, double lat, double lon, bool strict, TinHit &hit) const;

    // The steps of building the index: the box of the finite vertices
    // (false when there is none), the grid of cells over it, the triangles'
    // records, the order of the candidates and the cells' lists in it.
    bool vertex_bounds(int32_t nv, TinBox &bounds) const;
    void set_grid(const TinBox &bounds, int32_t nt);
    void build_records(int32_t nv, int32_t nt);
    std::vector<int32_t> candidate_order(int32_t nv, int32_t nt, const TinBox &bounds) const;
    void build_cells(int32_t nv, const std::vector<int32_t> &order);
    // The cells the box of triangle k spans (false for a triangle never
    // chosen), and whether triangle k meets cell (x, y), both widened by
    // the margin: no edge has all four corners strictly on its outer side
    // (with the box test, the separating-axis test of a triangle and a
    // rectangle).
    bool cell_span(int32_t k, int32_t nv, int32_t &x0, int32_t &x1, int32_t &y0, int32_t &y1) const;
    bool meets(int32_t k, int32_t x, int32_t y) const;
    // Marks the triangles whose inside overlaps that of another listed in a
    // common cell; and whether triangles j and k overlap.
    void find_overlaps();
    bool overlap(int32_t j, int32_t k) const;
    // The answer of triangle k at (lat, lon), whose weights are those of
    // contains(); false when k does not hold the position.
    bool answer(int32_t k, double lat, double lon, double &out_lat, double &out_lon) const;
    // The grid cell of (lat, lon); false beyond the grid and for NaN.
    bool cell_of(double lat, double lon, size_t &cell) const;
    // The position moved by the shift of the triangle in hit, weighted.
    void shift(const TinHit &hit, double lat, double lon, double &out_lat, double &out_lon) const;

    const Triangulation &tin_;
    int src_lon_, dst_lon_;  // column of the source and target longitude
    double lon0_ = 0, lat0_ = 0, cell_lon_ = 1, cell_lat_ = 1;
    int32_t nlon_ = 0, nlat_ = 0;
    std::vector<std::size_t> first_;   // per cell: start of its run in items_ (one extra at the end)
    std::vector<int32_t> items_;  // triangle numbers, in the fixed order within each cell
    std::vector<Record> records_;  // per triangle
    std::vector<uint8_t> overlaps_;  // per triangle: 1 where it overlaps another
};

}  // namespace kform
