// export_grid.cpp - kform export-grid: the build's NGO1948 -> EUREF89
// formula sampled into a horizontal offset grid that PROJ reads (GeoTIFF,
// written through GDAL), so that PROJ, GDAL, QGIS and PostGIS convert as the
// build does. The national build hands over its triangulation file instead.
// --proj prints the PROJ pipelines and CRS definitions that use the file
// (grid_proj.cpp).
//
// The municipal formula steps where the set of nearest common points
// changes, and bilinear interpolation smears a step over the cell it
// crosses. The file therefore holds a base grid over the area and, nested in
// it, finer grids over the blocks of cells where a step is larger than
// kStepRefine and over the blocks where PROJ's inverse starts for those;
// PROJ takes the finest grid holding a position.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "export_grid.h"

#ifndef KFORM_WITH_GDAL

namespace kformcli {

int export_municipal_grid(const Library &, const std::string &) {
    std::fprintf(stderr,
                 "kform: export-grid of a municipal build is not built into this kform: GDAL was "
                 "not found when it was compiled\n");
    return 2;
}

}  // namespace kformcli

#else

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include <unistd.h>

#include "converter.h"
#include "output_file.h"

namespace kformcli {
namespace {

using kform::api::Converter;
using kform::api::Outcome;

// Spacing of the base grid (degrees of latitude and of longitude), the
// finer grids' division of it, the blocks of base cells they cover, and the
// step (metres) that makes a block finer.
constexpr double kSpacing = 0.0005;
constexpr int kRefine = 6;
constexpr int kBlock = 16;
constexpr double kStepRefine = 0.0005;
// How far (base cells) values reach beyond the area and beyond the EUREF89
// positions of the area (PROJ's inverse starts from the EUREF89 position,
// which may lie outside the area); the grid's box ends there too. The nodes
// next to the area carry the formula continued from it; the nodes farther
// out are no-data (NaN: PROJ 9 reads a finite no-data marker of a
// horizontal grid as a shift).
constexpr int kMarginCells = 2;
// Metres per second of arc of latitude (a mean; used for step sizes only).
constexpr double kMetresPerSecond = 30.87;

// One grid of nodes, south-west first, row by row northwards.
struct Grid {
    double south = 0, west = 0, step = 0;  // degrees
    int rows = 0, cols = 0;
    std::vector<float> dlat, dlon;  // seconds of arc, EUREF89 minus NGO1948, east positive
    std::vector<uint8_t> state;     // 0 no value, 1 converted, 2 carried from neighbours
    std::vector<uint64_t> set;      // identifies the common points a node used
    size_t at(int r, int c) const { return static_cast<size_t>(r) * cols + c; }
    double lat(int r) const { return south + r * step; }
    double lon(int c) const { return west + c * step; }
};

// Runs fn(0) ... fn(n - 1) on the machine's cores.
template <class Fn>
void parallel_for(int n, Fn fn) {
    const int threads =
        static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < n; i = next++) fn(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();
}

// The formula at NGO1948 positions (degrees, Greenwich) through the build.
class Formula {
  public:
    explicit Formula(const Library &lib)
        : conv_(lib, *kform::api::find_system("ngo-geo"), *kform::api::find_system("euref89-geo"),
                kform::api::Units{false, true, false}, false, 0, true) {}

    // False outside the area; otherwise the shift (seconds of arc) and an
    // identifier of the set of common points used.
    bool at(double lat, double lon, double &dlat, double &dlon, uint64_t &set) const {
        Outcome o;
        conv_.convert(lat, lon, 0, o, false);
        if (o.status != 0 || !std::isfinite(o.x) || !std::isfinite(o.y)) return false;
        dlat = (o.x - lat) * 3600.0;
        dlon = (o.y - lon) * 3600.0;
        const int n = std::clamp<int32_t>(o.count, 0, 20);
        std::vector<uint64_t> ids(n);
        for (int i = 0; i < n; ++i) std::memcpy(&ids[i], o.ids + 8 * i, 8);
        std::sort(ids.begin(), ids.end());
        uint64_t h = 1469598103934665603ull;
        for (uint64_t v : ids) h = (h ^ v) * 1099511628211ull;
        set = h;
        return true;
    }

  private:
    Converter conv_;
};

// The bilinear interpolation of a grid's values at a position inside it.
void interpolate(const Grid &g, double lat, double lon, float &dlat, float &dlon) {
    const double y = std::clamp((lat - g.south) / g.step, 0.0, g.rows - 1.0);
    const double x = std::clamp((lon - g.west) / g.step, 0.0, g.cols - 1.0);
    const int r = std::min(static_cast<int>(y), g.rows - 2);
    const int c = std::min(static_cast<int>(x), g.cols - 2);
    const double fy = y - r, fx = x - c;
    auto at = [&](const std::vector<float> &v) {
        return (1 - fy) * ((1 - fx) * v[g.at(r, c)] + fx * v[g.at(r, c + 1)]) +
               fy * ((1 - fx) * v[g.at(r + 1, c)] + fx * v[g.at(r + 1, c + 1)]);
    };
    dlat = static_cast<float>(at(g.dlat));
    dlon = static_cast<float>(at(g.dlon));
}

// Samples every node and gives the nodes next to the area the values that
// continue the formula linearly across the edge. A grid nested in `parent`
// continues it by one ring only and takes the parent's values beyond: a
// nested grid may reach beyond the area, or lie wholly outside it.
void sample(const Formula &f, Grid &g, const Grid *parent = nullptr) {
    const size_t n = static_cast<size_t>(g.rows) * g.cols;
    g.dlat.assign(n, 0);
    g.dlon.assign(n, 0);
    g.state.assign(n, 0);
    g.set.assign(n, 0);
    parallel_for(g.rows, [&](int r) {
        for (int c = 0; c < g.cols; ++c) {
            double a, b;
            uint64_t s;
            if (f.at(g.lat(r), g.lon(c), a, b, s)) {
                const size_t i = g.at(r, c);
                g.dlat[i] = static_cast<float>(a);
                g.dlon[i] = static_cast<float>(b);
                g.state[i] = 1;
                g.set[i] = s;
            }
        }
    });
    // Ring by ring outwards: a node next to valued ones gets the average of
    // the straight lines through two valued nodes in a row, or the value of
    // its valued neighbour where no such line exists.
    auto valued = [&](int r, int c) {
        return r >= 0 && c >= 0 && r < g.rows && c < g.cols && (g.state[g.at(r, c)] & 3) != 0;
    };
    const int passes = parent ? 1 : g.rows + g.cols;
    for (int pass = 0; pass < passes; ++pass) {
        bool changed = false;
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.cols; ++c) {
                if (g.state[g.at(r, c)] != 0) continue;
                double sa = 0, sb = 0;
                int m = 0, near_r = -1, near_c = -1;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        if ((dr == 0 && dc == 0) || !valued(r + dr, c + dc)) continue;
                        near_r = r + dr, near_c = c + dc;
                        if (!valued(r + 2 * dr, c + 2 * dc)) continue;
                        const size_t i1 = g.at(r + dr, c + dc), i2 = g.at(r + 2 * dr, c + 2 * dc);
                        sa += 2.0 * g.dlat[i1] - g.dlat[i2];
                        sb += 2.0 * g.dlon[i1] - g.dlon[i2];
                        ++m;
                    }
                if (near_r < 0) continue;
                const size_t i = g.at(r, c);
                if (m > 0) {
                    g.dlat[i] = static_cast<float>(sa / m);
                    g.dlon[i] = static_cast<float>(sb / m);
                } else {
                    g.dlat[i] = g.dlat[g.at(near_r, near_c)];
                    g.dlon[i] = g.dlon[g.at(near_r, near_c)];
                }
                g.state[i] = 4;  // valued from this ring on
                changed = true;
            }
        for (uint8_t &st : g.state)
            if (st == 4) st = 2;
        if (!changed) break;
    }
    if (parent)
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.cols; ++c) {
                const size_t i = g.at(r, c);
                if (g.state[i] != 0) continue;
                interpolate(*parent, g.lat(r), g.lon(c), g.dlat[i], g.dlon[i]);
                g.state[i] = std::isfinite(g.dlat[i]) && std::isfinite(g.dlon[i]) ? 2 : 0;
            }
}

// The step (metres) of the formula between two converted positions whose
// sets of common points differ: the boundary between them is found by
// halving, and the formula compared on its two sides.
double step_between(const Formula &f, double lat0, double lon0, uint64_t s0, double lat1,
                    double lon1, uint64_t s1) {
    double a0 = 0, b0 = 0, a1 = 0, b1 = 0;
    double t0 = 0, t1 = 1;
    bool have0 = false, have1 = false;
    for (int k = 0; k < 16; ++k) {
        const double t = 0.5 * (t0 + t1);
        double a, b;
        uint64_t s;
        if (!f.at(lat0 + t * (lat1 - lat0), lon0 + t * (lon1 - lon0), a, b, s)) return 0;
        if (s == s0) {
            t0 = t, a0 = a, b0 = b, have0 = true;
        } else {
            t1 = t, a1 = a, b1 = b, have1 = true;
            s1 = s;
        }
    }
    if (!have0) f.at(lat0, lon0, a0, b0, s0);
    if (!have1) f.at(lat1, lon1, a1, b1, s1);
    const double c = std::cos(lat0 * M_PI / 180.0);
    return std::hypot(a1 - a0, (b1 - b0) * c) * kMetresPerSecond;
}

// Whether a step larger than kStepRefine crosses an edge of a cell of the
// block of base cells starting at (r0, c0).
bool block_steps(const Formula &f, const Grid &g, int r0, int c0) {
    for (int r = r0; r <= std::min(r0 + kBlock, g.rows - 1); ++r)
        for (int c = c0; c <= std::min(c0 + kBlock, g.cols - 1); ++c) {
            const size_t i = g.at(r, c);
            if (g.state[i] != 1) continue;
            const int nr[2] = {r + 1, r}, nc[2] = {c, c + 1};
            for (int e = 0; e < 2; ++e) {
                if (nr[e] > std::min(r0 + kBlock, g.rows - 1) ||
                    nc[e] > std::min(c0 + kBlock, g.cols - 1))
                    continue;
                const size_t j = g.at(nr[e], nc[e]);
                if (g.state[j] != 1 || g.set[j] == g.set[i]) continue;
                if (step_between(f, g.lat(r), g.lon(c), g.set[i], g.lat(nr[e]), g.lon(nc[e]),
                                 g.set[j]) > kStepRefine)
                    return true;
            }
        }
    return false;
}

// Marks as no-data (NaN, state 0) the nodes farther than kMarginCells from
// every position the grid serves: the area's nodes and the line from each
// to its EUREF89 position, where PROJ's inverse starts and iterates. PROJ
// gives NaN or refuses in a cell with a NaN corner; any finite marker it
// would read as a shift.
void mark_no_data(Grid &g) {
    std::vector<uint8_t> served(g.state.size(), 0);
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c) {
            const size_t i = g.at(r, c);
            if (g.state[i] != 1) continue;
            const double dr = g.dlat[i] / 3600.0 / g.step, dc = g.dlon[i] / 3600.0 / g.step;
            const double cells = std::max(std::fabs(dr), std::fabs(dc));
            const int k = static_cast<int>(std::min(std::ceil(cells), 1e3)) + 1;
            for (int j = 0; j <= k; ++j) {
                const long rr = std::lround(r + dr * j / k), cc = std::lround(c + dc * j / k);
                if (rr >= 0 && cc >= 0 && rr < g.rows && cc < g.cols)
                    served[g.at(static_cast<int>(rr), static_cast<int>(cc))] = 1;
            }
        }
    // Each node within kMarginCells of a served one keeps its value: rows
    // first, then columns.
    std::vector<uint8_t> near(served.size(), 0);
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c)
            if (served[g.at(r, c)])
                for (int d = std::max(0, c - kMarginCells);
                     d <= std::min(g.cols - 1, c + kMarginCells); ++d)
                    near[g.at(r, d)] = 1;
    for (int c = 0; c < g.cols; ++c)
        for (int r = 0; r < g.rows; ++r)
            if (near[g.at(r, c)] == 1)
                for (int d = std::max(0, r - kMarginCells);
                     d <= std::min(g.rows - 1, r + kMarginCells); ++d)
                    if (!near[g.at(d, c)]) near[g.at(d, c)] = 2;
    for (size_t i = 0; i < near.size(); ++i)
        if (!near[i]) {
            g.dlat[i] = g.dlon[i] = std::numeric_limits<float>::quiet_NaN();
            g.state[i] = 0;
        }
}

// PROJ inverts a grid by iterating from the EUREF89 position on the finest
// grid holding it, and changes grids only where the iteration leaves that
// one. A block of base cells holding the EUREF89 positions of a finer
// block's NGO1948 positions is therefore made finer as well, or PROJ would
// invert there on the base grid alone. `steps` marks the blocks where the
// formula steps; the result marks those and the ones their shifts reach.
std::vector<uint8_t> with_inverse_starts(const Grid &g, const std::vector<uint8_t> &steps,
                                         int block_rows, int block_cols) {
    std::vector<uint8_t> out = steps;
    const double size = kBlock * kSpacing, pad = 0.5 * kSpacing;
    auto block_of = [&](double v, double origin, int n) {
        return static_cast<int>(std::clamp(std::floor((v - origin) / size), 0.0, n - 1.0));
    };
    for (int br = 0; br < block_rows; ++br)
        for (int bc = 0; bc < block_cols; ++bc) {
            if (!steps[static_cast<size_t>(br) * block_cols + bc]) continue;
            const int r0 = br * kBlock, r1 = std::min(r0 + kBlock, g.rows - 1);
            const int c0 = bc * kBlock, c1 = std::min(c0 + kBlock, g.cols - 1);
            double a0 = HUGE_VAL, a1 = -HUGE_VAL, b0 = HUGE_VAL, b1 = -HUGE_VAL;
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    const size_t i = g.at(r, c);
                    if (g.state[i] == 0) continue;
                    a0 = std::min(a0, g.dlat[i] / 3600.0), a1 = std::max(a1, g.dlat[i] / 3600.0);
                    b0 = std::min(b0, g.dlon[i] / 3600.0), b1 = std::max(b1, g.dlon[i] / 3600.0);
                }
            if (a0 > a1) continue;
            const int s0 = block_of(g.lat(r0) + a0 - pad, g.south, block_rows),
                      s1 = block_of(g.lat(r1) + a1 + pad, g.south, block_rows);
            const int w0 = block_of(g.lon(c0) + b0 - pad, g.west, block_cols),
                      w1 = block_of(g.lon(c1) + b1 + pad, g.west, block_cols);
            for (int r = s0; r <= s1; ++r)
                for (int c = w0; c <= w1; ++c) out[static_cast<size_t>(r) * block_cols + c] = 1;
        }
    return out;
}

// The least and greatest shift (degrees of latitude, of longitude) the
// formula gives on a lattice over the box; false where it gives none.
bool shift_range(const Formula &f, double s, double w, double n, double e, double &a0,
                 double &a1, double &b0, double &b1) {
    constexpr int kLattice = 64;
    a0 = b0 = HUGE_VAL, a1 = b1 = -HUGE_VAL;
    for (int i = 0; i <= kLattice; ++i)
        for (int j = 0; j <= kLattice; ++j) {
            double a, b;
            uint64_t set;
            if (!f.at(s + (n - s) * i / kLattice, w + (e - w) * j / kLattice, a, b, set)) continue;
            a0 = std::min(a0, a / 3600), a1 = std::max(a1, a / 3600);
            b0 = std::min(b0, b / 3600), b1 = std::max(b1, b / 3600);
        }
    return a0 <= a1;
}

struct Meta {
    std::string name, description, area;
};

// One grid as a GeoTIFF directory: appended to `path` unless it is the first.
bool write_grid(const Grid &g, const std::string &path, const Meta &meta, const std::string &name,
                const std::string &parent, int children, std::string &error) {
    GDALDriver *mem = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver *tif = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!mem || !tif) {
        error = "GDAL has no GTiff or MEM driver";
        return false;
    }
    std::unique_ptr<GDALDataset> ds(mem->Create("", g.cols, g.rows, 2, GDT_Float32, nullptr));
    if (!ds) {
        error = CPLGetLastErrorMsg();
        return false;
    }
    // Node values belong to the node (PixelIsPoint): the pixel corner lies
    // half a step west and north of the north-west node.
    double gt[6] = {g.west - 0.5 * g.step, g.step, 0, g.lat(g.rows - 1) + 0.5 * g.step, 0,
                    -g.step};
    ds->SetGeoTransform(gt);
    OGRSpatialReference srs;
    srs.importFromEPSG(4273);
    ds->SetSpatialRef(&srs);
    ds->SetMetadataItem("AREA_OR_POINT", "Point");
    ds->SetMetadataItem("TYPE", "HORIZONTAL_OFFSET");
    ds->SetMetadataItem("grid_name", name.c_str());
    if (!parent.empty()) ds->SetMetadataItem("parent_grid_name", parent.c_str());
    if (children > 0)
        ds->SetMetadataItem("number_of_nested_grids", std::to_string(children).c_str());
    if (parent.empty()) {
        ds->SetMetadataItem("area_of_use", meta.area.c_str());
        ds->SetMetadataItem("source_crs_epsg_code", "4273");
        ds->SetMetadataItem("target_crs_epsg_code", "4258");
        ds->SetMetadataItem("interpolation_method", "bilinear");
        ds->SetMetadataItem("TIFFTAG_IMAGEDESCRIPTION", meta.description.c_str());
    }
    const char *names[2] = {"latitude_offset", "longitude_offset"};
    for (int b = 0; b < 2; ++b) {
        GDALRasterBand *band = ds->GetRasterBand(b + 1);
        band->SetDescription(names[b]);
        band->SetUnitType("arc-second");
        if (b == 1) band->SetMetadataItem("positive_value", "east");
        band->SetNoDataValue(std::numeric_limits<double>::quiet_NaN());
        std::vector<float> row(g.cols);
        const std::vector<float> &v = b == 0 ? g.dlat : g.dlon;
        for (int r = 0; r < g.rows; ++r) {
            const int src = g.rows - 1 - r;  // GeoTIFF rows run from the north
            for (int c = 0; c < g.cols; ++c) {
                const size_t i = g.at(src, c);
                row[c] = v[i];
            }
            if (band->RasterIO(GF_Write, 0, r, g.cols, 1, row.data(), g.cols, 1, GDT_Float32, 0,
                               0) != CE_None) {
                error = CPLGetLastErrorMsg();
                return false;
            }
        }
    }
    char **options = nullptr;
    options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
    options = CSLSetNameValue(options, "PREDICTOR", "3");
    options = CSLSetNameValue(options, "ZLEVEL", "9");
    options = CSLSetNameValue(options, "NUM_THREADS", "ALL_CPUS");
    if (!parent.empty()) options = CSLSetNameValue(options, "APPEND_SUBDATASET", "YES");
    std::unique_ptr<GDALDataset> out(
        tif->CreateCopy(path.c_str(), ds.get(), FALSE, options, nullptr, nullptr));
    CSLDestroy(options);
    if (!out) {
        error = CPLGetLastErrorMsg();
        return false;
    }
    return true;
}

// The area polygon's bounding box (NGO1948 degrees, Greenwich).
bool area_box(const Library &lib, double &s, double &w, double &n, double &e) {
    double lat[5], lon[5], zero = 0, l = 0;
    int32_t result = 0, count = 0;
    lib.finomr2(&zero, &l, &result, lat, lon, &count);
    if (count < 3 || count > 5) return false;
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(lat[i]) || !std::isfinite(lon[i])) return false;
    s = *std::min_element(lat, lat + count), n = *std::max_element(lat, lat + count);
    w = *std::min_element(lon, lon + count), e = *std::max_element(lon, lon + count);
    return true;
}

}  // namespace

int export_municipal_grid(const Library &lib, const std::string &out_path) {
    // The output first: a name that cannot be written fails before the work.
    OutputFile out;
    if (!out.open(out_path)) {
        std::fprintf(stderr, "kform: export-grid: %s: %s\n", out_path.c_str(), out.error().c_str());
        return 1;
    }
    double s, w, n, e;
    if (!area_box(lib, s, w, n, e)) {
        std::fprintf(stderr, "kform: export-grid: the build gives no area polygon\n");
        return 1;
    }
    // The base grid: whole steps over the area's box and the box the shift
    // carries it to, kMarginCells beyond.
    const Formula f(lib);
    double a0, a1, b0, b1;
    if (!shift_range(f, s, w, n, e, a0, a1, b0, b1)) {
        std::fprintf(stderr, "kform: export-grid: the build converts no position of its area\n");
        return 1;
    }
    const double pad = kMarginCells * kSpacing;
    Grid base;
    base.step = kSpacing;
    const double i_s = std::floor((s + std::min(a0, 0.0) - pad) / kSpacing),
                 i_n = std::ceil((n + std::max(a1, 0.0) + pad) / kSpacing);
    const double i_w = std::floor((w + std::min(b0, 0.0) - pad) / kSpacing),
                 i_e = std::ceil((e + std::max(b1, 0.0) + pad) / kSpacing);
    base.south = i_s * kSpacing;
    base.west = i_w * kSpacing;
    base.rows = static_cast<int>(std::min(i_n - i_s + 1, 1e5));
    base.cols = static_cast<int>(std::min(i_e - i_w + 1, 1e5));
    if (base.rows < 2 || base.cols < 2 || static_cast<double>(base.rows) * base.cols > 1e7) {
        std::fprintf(stderr, "kform: export-grid: the build's area is no box a grid can cover\n");
        return 1;
    }
    sample(f, base);
    mark_no_data(base);

    // The finer grids over the blocks where the formula steps.
    std::vector<Grid> fine;
    const int block_rows = (base.rows - 2) / kBlock + 1, block_cols = (base.cols - 2) / kBlock + 1;
    std::vector<uint8_t> steps(static_cast<size_t>(block_rows) * block_cols);
    parallel_for(block_rows, [&](int br) {
        for (int bc = 0; bc < block_cols; ++bc)
            steps[static_cast<size_t>(br) * block_cols + bc] =
                block_steps(f, base, br * kBlock, bc * kBlock);
    });
    const std::vector<uint8_t> finer = with_inverse_starts(base, steps, block_rows, block_cols);
    for (int br = 0; br < block_rows; ++br)
        for (int bc = 0; bc < block_cols; ++bc) {
            if (!finer[static_cast<size_t>(br) * block_cols + bc]) continue;
            const int r0 = br * kBlock, c0 = bc * kBlock;
            Grid g;
            g.step = kSpacing / kRefine;
            g.south = base.lat(r0);
            g.west = base.lon(c0);
            g.rows = (std::min(r0 + kBlock, base.rows - 1) - r0) * kRefine + 1;
            g.cols = (std::min(c0 + kBlock, base.cols - 1) - c0) * kRefine + 1;
            sample(f, g, &base);
            fine.push_back(std::move(g));
        }

    char text[512];
    int16_t len = 64, major = 0, minor = 0;
    char info[65] = {};
    lib.Infvnt(info, &len);
    lib.VRvnt(&major, &minor);
    const std::string data_set = latin1_to_utf8(trim_text(info, std::clamp<int16_t>(len, 0, 64)));
    Meta meta;
    // A build named by its path: the name in its file name (libkform_NAME.so).
    std::string name = lib.name.substr(lib.name.find_last_of('/') + 1);
    if (name.compare(0, 9, "libkform_") == 0) name = name.substr(9);
    name = name.substr(0, name.find('.'));
    meta.name = "kform_" + name;
    std::snprintf(text, sizeof text,
                  "kform build %s: %s (version %d.%d), NGO1948 -> EUREF89 sampled every %g "
                  "arc-seconds, %d nested grids every %g arc-seconds where the formula steps",
                  name.c_str(), data_set.c_str(), major, minor, kSpacing * 3600,
                  static_cast<int>(fine.size()), kSpacing * 3600 / kRefine);
    meta.description = text;
    std::snprintf(text, sizeof text, "%s: %.4f-%.4f N, %.4f-%.4f E (NGO1948)", data_set.c_str(),
                  s, n, w, e);
    meta.area = text;

    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const std::string mem = "/vsimem/kform_export_grid_" + std::to_string(getpid()) + ".tif";
    std::string error;
    bool ok = write_grid(base, mem, meta, meta.name, "", static_cast<int>(fine.size()), error);
    for (size_t i = 0; ok && i < fine.size(); ++i)
        ok = write_grid(fine[i], mem, meta, meta.name + "_" + std::to_string(i + 1), meta.name, 0,
                        error);
    CPLPopErrorHandler();
    vsi_l_offset size = 0;
    GByte *bytes = ok ? VSIGetMemFileBuffer(mem.c_str(), &size, FALSE) : nullptr;
    if (ok && bytes && out.write(reinterpret_cast<const char *>(bytes), size) &&
        out.commit()) {
        VSIUnlink(mem.c_str());
        std::fprintf(stderr,
                     "kform: wrote %s: %d x %d nodes every %g arc-seconds, %zu nested grids every "
                     "%g arc-seconds, %.1f MB\n",
                     out_path.c_str(), base.cols, base.rows, kSpacing * 3600, fine.size(),
                     kSpacing * 3600 / kRefine, size / 1e6);
        return 0;
    }
    VSIUnlink(mem.c_str());
    std::fprintf(stderr, "kform: export-grid: %s: %s\n", out_path.c_str(),
                 !ok ? error.c_str() : out.error().empty() ? "cannot be written" : out.error().c_str());
    out.abort();
    return 1;
}

}  // namespace kformcli

#endif
