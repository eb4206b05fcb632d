// tin.cpp - point location and barycentric interpolation in a triangulation
// of common points, through a uniform grid index built once per source
// system.
//
// Where triangles overlap (the published network folds along some break
// lines, so that a few metres of NGO1948 ground lie in two triangles whose
// shifts differ by metres) the answer depends on which triangle is taken.
// Candidates are tried in the order of a bucket quadtree over the triangle
// boxes (tin_order.cpp), the order in which PROJ's tinshift tries them, so
// both give the same position there.
#include "tin.h"

#include <algorithm>
#include <cmath>

#include "constants.h"

namespace kform {

namespace {

// Tolerance on the barycentric coordinates: positions this close outside a
// triangle still count as inside it.
constexpr double kEps = 1e-10;
// Triangle boxes are widened by this much (degrees) before they are put in
// cells, so that the tolerance above never reaches past a cell's list.
constexpr double kBoxMargin = 1e-7;
// Aim at this many cells per triangle; the count stays within kMaxCells.
constexpr double kCellsPerTriangle = 4.0;
constexpr double kMaxCells = 1 << 24;

// Whether the three vertex numbers of a triangle lie in the vertex table.
bool valid_vertices(const int32_t *v, int32_t nv) {
    return v[0] >= 0 && v[0] < nv && v[1] >= 0 && v[1] < nv && v[2] >= 0 && v[2] < nv;
}

}  // namespace

TinIndex::TinIndex(const Triangulation &t, TinSource source)
    : tin_(t),
      src_lon_(source == kTinFromNgo1948 ? 2 : 0),
      dst_lon_(source == kTinFromNgo1948 ? 0 : 2) {
    const int32_t nv = std::max<int32_t>(0, t.vertex_count);
    const int32_t nt = std::max<int32_t>(0, t.triangle_count);
    if (nv == 0 || nt == 0 || t.vertices == nullptr || t.triangles == nullptr) return;
    TinBox bounds;
    if (!vertex_bounds(nv, bounds)) return;
    set_grid(bounds, nt);
    build_records(nv, nt);
    build_cells(nv, candidate_order(nv, nt, bounds));
    find_overlaps();
}

bool TinIndex::vertex_bounds(int32_t nv, TinBox &bounds) const {
    double lon_min = HUGE_VAL, lon_max = -HUGE_VAL, lat_min = HUGE_VAL, lat_max = -HUGE_VAL;
    for (int32_t i = 0; i < nv; ++i) {
        const double lon = tin_.vertices[i][src_lon_], lat = tin_.vertices[i][src_lon_ + 1];
        if (!std::isfinite(lon) || !std::isfinite(lat)) continue;
        lon_min = std::min(lon_min, lon);
        lon_max = std::max(lon_max, lon);
        lat_min = std::min(lat_min, lat);
        lat_max = std::max(lat_max, lat);
    }
    bounds = TinBox{lon_min, lat_min, lon_max, lat_max};
    return lon_min <= lon_max && lat_min <= lat_max;
}

void TinIndex::set_grid(const TinBox &bounds, int32_t nt) {
    lon0_ = bounds.minx - kBoxMargin;
    lat0_ = bounds.miny - kBoxMargin;
    const double width = bounds.maxx - bounds.minx + 2 * kBoxMargin;
    const double height = bounds.maxy - bounds.miny + 2 * kBoxMargin;
    // Cells twice as wide in longitude as in latitude: near 60 N that makes
    // them about square on the ground, like the triangles.
    const double cells = std::min(kMaxCells, kCellsPerTriangle * nt);
    cell_lat_ = std::sqrt(width * height / (2.0 * cells));
    cell_lon_ = 2.0 * cell_lat_;
    nlon_ = std::max(1, std::min(1 << 12, static_cast<int32_t>(std::ceil(width / cell_lon_))));
    nlat_ = std::max(1, std::min(1 << 12, static_cast<int32_t>(std::ceil(height / cell_lat_))));
    cell_lon_ = width / nlon_;
    cell_lat_ = height / nlat_;
}

void TinIndex::build_records(int32_t nv, int32_t nt) {
    records_.assign(static_cast<size_t>(nt), Record{0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0.0, {}, {}, {}});
    for (int32_t k = 0; k < nt; ++k) {
        const int32_t *v = tin_.triangles[k];
        if (!valid_vertices(v, nv)) continue;
        const double *p1 = tin_.vertices[v[0]], *p2 = tin_.vertices[v[1]], *p3 = tin_.vertices[v[2]];
        const int c = src_lon_;
        const double x1 = p1[c], y1 = p1[c + 1], x2 = p2[c], y2 = p2[c + 1], x3 = p3[c], y3 = p3[c + 1];
        Record &r = records_[static_cast<size_t>(k)];
        r.minx = std::min({x1, x2, x3}), r.maxx = std::max({x1, x2, x3});
        r.miny = std::min({y1, y2, y3}), r.maxy = std::max({y1, y2, y3});
        r.x3 = x3, r.y3 = y3;
        r.y23 = y2 - y3, r.x32 = x3 - x2, r.y31 = y3 - y1, r.x13 = x1 - x3;
        r.det = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3);
        if (!std::isfinite(r.det)) r.det = 0.0;
        for (int j = 0; j < 3; ++j) {
            const double *p = tin_.vertices[v[j]];
            r.vertex[j] = v[j];
            r.shift_lon[j] = p[dst_lon_] - p[src_lon_];
            r.shift_lat[j] = p[dst_lon_ + 1] - p[src_lon_ + 1];
        }
    }
}

std::vector<int32_t> TinIndex::candidate_order(int32_t nv, int32_t nt,
                                               const TinBox &bounds) const {
    std::vector<TinBoxedTriangle> boxes;
    for (int32_t k = 0; k < nt; ++k) {
        const int32_t *v = tin_.triangles[k];
        if (!valid_vertices(v, nv)) continue;
        TinBox b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (int j = 0; j < 3; ++j) {
            const double lon = tin_.vertices[v[j]][src_lon_], lat = tin_.vertices[v[j]][src_lon_ + 1];
            b.minx = std::min(b.minx, lon), b.maxx = std::max(b.maxx, lon);
            b.miny = std::min(b.miny, lat), b.maxy = std::max(b.maxy, lat);
        }
        boxes.push_back(TinBoxedTriangle{k, b});
    }
    return tin_candidate_order(bounds, boxes);
}

bool TinIndex::cell_span(int32_t k, int32_t nv, int32_t &x0, int32_t &x1, int32_t &y0,
                         int32_t &y1) const {
    if (records_[static_cast<size_t>(k)].det == 0.0) return false;  // never chosen
    const int32_t *v = tin_.triangles[k];
    if (!valid_vertices(v, nv)) return false;
    double lo_x = HUGE_VAL, hi_x = -HUGE_VAL, lo_y = HUGE_VAL, hi_y = -HUGE_VAL;
    for (int j = 0; j < 3; ++j) {
        const double lon = tin_.vertices[v[j]][src_lon_], lat = tin_.vertices[v[j]][src_lon_ + 1];
        if (!std::isfinite(lon) || !std::isfinite(lat)) return false;
        lo_x = std::min(lo_x, lon), hi_x = std::max(hi_x, lon);
        lo_y = std::min(lo_y, lat), hi_y = std::max(hi_y, lat);
    }
    auto clamp_cell = [](double c, int32_t n) {
        return static_cast<int32_t>(std::min<double>(n - 1, std::max(0.0, std::floor(c))));
    };
    x0 = clamp_cell((lo_x - kBoxMargin - lon0_) / cell_lon_, nlon_);
    x1 = clamp_cell((hi_x + kBoxMargin - lon0_) / cell_lon_, nlon_);
    y0 = clamp_cell((lo_y - kBoxMargin - lat0_) / cell_lat_, nlat_);
    y1 = clamp_cell((hi_y + kBoxMargin - lat0_) / cell_lat_, nlat_);
    return true;
}

bool TinIndex::meets(int32_t k, int32_t x, int32_t y) const {
    const int32_t *v = tin_.triangles[k];
    const double px[2] = {lon0_ + x * cell_lon_ - kBoxMargin, lon0_ + (x + 1) * cell_lon_ + kBoxMargin};
    const double py[2] = {lat0_ + y * cell_lat_ - kBoxMargin, lat0_ + (y + 1) * cell_lat_ + kBoxMargin};
    const double side = records_[static_cast<size_t>(k)].det > 0 ? 1.0 : -1.0;
    for (int j = 0; j < 3; ++j) {
        const double *a = tin_.vertices[v[j]] + src_lon_;
        const double *b = tin_.vertices[v[(j + 1) % 3]] + src_lon_;
        bool all_outside = true;
        for (int cx = 0; cx < 2 && all_outside; ++cx)
            for (int cy = 0; cy < 2 && all_outside; ++cy)
                if (side * ((b[0] - a[0]) * (py[cy] - a[1]) - (b[1] - a[1]) * (px[cx] - a[0])) >= 0)
                    all_outside = false;
        if (all_outside) return false;
    }
    return true;
}

void TinIndex::build_cells(int32_t nv, const std::vector<int32_t> &order) {
    // Every usable triangle is listed in the cells of its box that it meets
    // (a few long slivers along the outer edge span half the country, but
    // touch few cells), in the candidate order: counted first, then filled.
    const size_t ncell = static_cast<size_t>(nlon_) * static_cast<size_t>(nlat_);
    first_.assign(ncell + 1, 0);
    int32_t x0, x1, y0, y1;
    for (int32_t k : order) {
        if (!cell_span(k, nv, x0, x1, y0, y1)) continue;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if (meets(k, x, y)) ++first_[static_cast<size_t>(y) * nlon_ + x + 1];
    }
    for (size_t c = 0; c < ncell; ++c) first_[c + 1] += first_[c];
    items_.resize(first_[ncell]);
    std::vector<size_t> fill(first_.begin(), first_.end() - 1);
    for (int32_t k : order) {
        if (!cell_span(k, nv, x0, x1, y0, y1)) continue;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if (meets(k, x, y)) items_[fill[static_cast<size_t>(y) * nlon_ + x]++] = k;
    }
}

bool TinIndex::overlap(int32_t j, int32_t k) const {
    // Separating axes: two triangles whose insides do not meet are parted by
    // a line along an edge of one of them, with both wholly on their own
    // side (touching allowed). A shared edge or vertex gives the same
    // products on both sides, so neighbours never count as overlapping.
    const int32_t *vj = tin_.triangles[j], *vk = tin_.triangles[k];
    const int32_t *tri[2] = {vj, vk};
    for (int t = 0; t < 2; ++t) {
        const int32_t *a = tri[t], *b = tri[1 - t];
        const double side = records_[static_cast<size_t>(t == 0 ? j : k)].det > 0 ? 1.0 : -1.0;
        for (int e = 0; e < 3; ++e) {
            const double *p = tin_.vertices[a[e]] + src_lon_;
            const double *q = tin_.vertices[a[(e + 1) % 3]] + src_lon_;
            bool parted = true;
            for (int m = 0; m < 3 && parted; ++m) {
                const double *r = tin_.vertices[b[m]] + src_lon_;
                const double cross = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
                if (side * cross > 0) parted = false;
            }
            if (parted) return false;
        }
    }
    return true;
}

void TinIndex::find_overlaps() {
    overlaps_.assign(records_.size(), 0);
    const size_t ncell = first_.empty() ? 0 : first_.size() - 1;
    for (size_t c = 0; c < ncell; ++c)
        for (size_t i = first_[c]; i < first_[c + 1]; ++i)
            for (size_t m = i + 1; m < first_[c + 1]; ++m) {
                const int32_t j = items_[i], k = items_[m];
                if (overlaps_[j] && overlaps_[k]) continue;
                const Record &a = records_[static_cast<size_t>(j)], &b = records_[static_cast<size_t>(k)];
                if (a.maxx < b.minx || b.maxx < a.minx || a.maxy < b.miny || b.maxy < a.miny) continue;
                if (overlap(j, k)) overlaps_[j] = overlaps_[k] = 1;
            }
}

bool TinIndex::answer(int32_t k, double lat, double lon, double &out_lat, double &out_lon) const {
    TinHit h;
    if (!contains(k, lat, lon, false, h)) return false;
    shift(h, lat, lon, out_lat, out_lon);
    return true;
}

void TinIndex::shift(const TinHit &hit, double lat, double lon, double &out_lat,
                     double &out_lon) const {
    const Record &r = records_[static_cast<size_t>(hit.triangle)];
    double dlon = 0.0, dlat = 0.0;
    for (int j = 0; j < 3; ++j) {
        const int c = hit.vertex[j] == r.vertex[0] ? 0 : hit.vertex[j] == r.vertex[1] ? 1 : 2;
        dlon += hit.weight[j] * r.shift_lon[c];
        dlat += hit.weight[j] * r.shift_lat[c];
    }
    out_lat = lat + dlat;
    out_lon = lon + dlon;
}

double TinIndex::fold_spread(double lat, double lon, const TinHit &hit) const {
    size_t cell = 0;
    if (!folds(hit.triangle) || !cell_of(lat, lon, cell)) return 0.0;
    // The answers of every triangle holding the position (at most a few).
    constexpr int kMax = 8;
    double alat[kMax], alon[kMax];
    int n = 0;
    for (size_t i = first_[cell]; i < first_[cell + 1] && n < kMax; ++i)
        if (answer(items_[i], lat, lon, alat[n], alon[n])) ++n;
    // Degrees to metres on GRS80 at the answers' latitude: the radii of
    // curvature in the meridian and in the prime vertical.
    constexpr double kA = kGrs80A, kE2 = kGrs80E2, kRad = kRadPerDeg;
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double phi = 0.5 * (alat[i] + alat[j]) * kRad;
            const double s = std::sin(phi), w = 1.0 - kE2 * s * s;
            const double nu = kA / std::sqrt(w), rho = nu * (1.0 - kE2) / w;
            const double dn = (alat[i] - alat[j]) * kRad * rho;
            const double de = (alon[i] - alon[j]) * kRad * nu * std::cos(phi);
            worst = std::max(worst, std::sqrt(dn * dn + de * de));
        }
    return worst;
}

bool TinIndex::contains(int32_t k, double lat, double lon, bool strict, TinHit &hit) const {
    const Record &r = records_[static_cast<size_t>(k)];
    if (strict && !(lon >= r.minx && lon <= r.maxx && lat >= r.miny && lat <= r.maxy)) return false;
    if (r.det == 0.0) return false;
    // The corner differences were taken once; the sums are formed in the
    // same order as from the corners, so the weights are the same numbers.
    const double l1 = (r.y23 * (lon - r.x3) + r.x32 * (lat - r.y3)) / r.det;
    if (!(l1 >= -kEps && l1 <= 1 + kEps)) return false;
    const double l2 = (r.y31 * (lon - r.x3) + r.x13 * (lat - r.y3)) / r.det;
    if (!(l2 >= -kEps && l2 <= 1 + kEps)) return false;
    const double l3 = 1.0 - l1 - l2;
    if (!(l3 >= (strict ? 0.0 : -kEps) && l3 <= 1 + kEps)) return false;
    const int32_t *v = r.vertex;
    hit.triangle = k;
    // Descending weight; equal weights keep the triangle's vertex order.
    int o0 = 0, o1 = 1, o2 = 2;
    const double w[3] = {l1, l2, l3};
    if (w[o1] > w[o0]) std::swap(o0, o1);
    if (w[o2] > w[o1]) std::swap(o1, o2);
    if (w[o1] > w[o0]) std::swap(o0, o1);
    hit.vertex[0] = v[o0], hit.vertex[1] = v[o1], hit.vertex[2] = v[o2];
    hit.weight[0] = w[o0], hit.weight[1] = w[o1], hit.weight[2] = w[o2];
    return true;
}

bool TinIndex::cell_of(double lat, double lon, size_t &cell) const {
    const double cx = (lon - lon0_) / cell_lon_;
    const double cy = (lat - lat0_) / cell_lat_;
    // NaN fails both comparisons, as does anything beyond the grid.
    if (!(cx >= 0 && cx < nlon_ && cy >= 0 && cy < nlat_)) return false;
    cell = static_cast<size_t>(static_cast<int32_t>(cy)) * nlon_ +
           static_cast<size_t>(static_cast<int32_t>(cx));
    return true;
}

bool TinIndex::locate(double lat, double lon, TinHit &hit) const {
    size_t cell = 0;
    if (first_.empty() || !cell_of(lat, lon, cell)) return false;
    // First the strict test, which is PROJ's; only when that finds nothing
    // the tolerant one, which takes in the positions on an edge whose third
    // weight rounds to -1e-16 in both triangles.
    const size_t begin = first_[cell], end = first_[cell + 1];
    for (size_t i = begin; i < end; ++i)
        if (contains(items_[i], lat, lon, true, hit)) return true;
    for (size_t i = begin; i < end; ++i)
        if (contains(items_[i], lat, lon, false, hit)) return true;
    return false;
}

bool TinIndex::transform(double lat, double lon, double &out_lat, double &out_lon,
                         TinHit &hit) const {
    if (!locate(lat, lon, hit)) return false;
    shift(hit, lat, lon, out_lat, out_lon);
    return true;
}

}  // namespace kform
