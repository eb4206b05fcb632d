// export_grid.cpp - kform export-grid: the build's NGO1948 -> EUREF89
// formula sampled into a horizontal offset grid that PROJ reads (GeoTIFF,
// written through GDAL), so that PROJ, GDAL, QGIS and PostGIS convert as the
// build does. The national build hands over its triangulation file instead.
// --proj prints the PROJ pipelines and CRS definitions that use the file
// (grid_proj.cpp).
//
// The municipal formula steps where the set of nearest common points
// changes, and bilinear interpolation spreads a step over the cell it
// crosses: the grid is fine (0.3 arc-seconds, about 9 m x 5 m), so that
// little of the area lies in a cell a step crosses. The formula is first
// sampled on a coarse grid, which carries it beyond the area's edge and
// marks where the grid holds no-data; the fine grid takes its values from
// the coarse one wherever the formula gives none.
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

// Spacing of the coarse grid (degrees of latitude and of longitude) and the
// fine grid's division of it. The fine grid is written in tiles of kTile x
// kTile nodes: PROJ reads and unpacks a whole tile for a position.
constexpr double kSpacing = 0.0005;
constexpr int kRefine = 6;
constexpr int kTile = 32;
// How far (coarse cells) values reach beyond the area and beyond the EUREF89
// positions of the area (PROJ's inverse starts from the EUREF89 position,
// which may lie outside the area); the grid's box ends there too. The nodes
// next to the area carry the formula continued from it; the nodes farther
// out are no-data (NaN: PROJ 9 reads a finite no-data marker of a
// horizontal grid as a shift).
constexpr int kMarginCells = 2;

// One grid of nodes, south-west first, row by row northwards.
struct Grid {
    double south = 0, west = 0, step = 0;  // degrees
    int rows = 0, cols = 0;
    std::vector<float> dlat, dlon;  // seconds of arc, EUREF89 minus NGO1948, east positive
    std::vector<uint8_t> state;     // 0 no value, 1 converted, 2 carried from neighbours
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
                kform::api::Units{false, true, false}) {}

    // False outside the area; otherwise the shift (seconds of arc).
    bool at(double lat, double lon, double &dlat, double &dlon) const {
        Outcome o;
        conv_.convert(lat, lon, 0, o, false);
        if (o.status != 0 || !std::isfinite(o.x) || !std::isfinite(o.y)) return false;
        dlat = (o.x - lat) * 3600.0;
        dlon = (o.y - lon) * 3600.0;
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
// continue the formula linearly across the edge. A grid given the `coarse`
// one continues it by one ring only and takes the coarse grid's values
// beyond.
void sample(const Formula &f, Grid &g, const Grid *coarse = nullptr) {
    const size_t n = static_cast<size_t>(g.rows) * g.cols;
    g.dlat.assign(n, 0);
    g.dlon.assign(n, 0);
    g.state.assign(n, 0);
    parallel_for(g.rows, [&](int r) {
        for (int c = 0; c < g.cols; ++c) {
            double a, b;
            if (f.at(g.lat(r), g.lon(c), a, b)) {
                const size_t i = g.at(r, c);
                g.dlat[i] = static_cast<float>(a);
                g.dlon[i] = static_cast<float>(b);
                g.state[i] = 1;
            }
        }
    });
    // Ring by ring outwards: a node next to valued ones gets the average of
    // the straight lines through two valued nodes in a row, or the value of
    // its valued neighbour where no such line exists.
    auto valued = [&](int r, int c) {
        return r >= 0 && c >= 0 && r < g.rows && c < g.cols && (g.state[g.at(r, c)] & 3) != 0;
    };
    const int passes = coarse ? 1 : g.rows + g.cols;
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
    if (coarse)
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.cols; ++c) {
                const size_t i = g.at(r, c);
                if (g.state[i] != 0) continue;
                interpolate(*coarse, g.lat(r), g.lon(c), g.dlat[i], g.dlon[i]);
                g.state[i] = std::isfinite(g.dlat[i]) && std::isfinite(g.dlon[i]) ? 2 : 0;
            }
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

// The least and greatest shift (degrees of latitude, of longitude) the
// formula gives on a lattice over the box; false where it gives none.
bool shift_range(const Formula &f, double s, double w, double n, double e, double &a0,
                 double &a1, double &b0, double &b1) {
    constexpr int kLattice = 64;
    a0 = b0 = HUGE_VAL, a1 = b1 = -HUGE_VAL;
    for (int i = 0; i <= kLattice; ++i)
        for (int j = 0; j <= kLattice; ++j) {
            double a, b;
            if (!f.at(s + (n - s) * i / kLattice, w + (e - w) * j / kLattice, a, b)) continue;
            a0 = std::min(a0, a / 3600), a1 = std::max(a1, a / 3600);
            b0 = std::min(b0, b / 3600), b1 = std::max(b1, b / 3600);
        }
    return a0 <= a1;
}

struct Meta {
    std::string name, description, area;
};

// The grid as a GeoTIFF at `path`, tiled and compressed.
bool write_grid(const Grid &g, const std::string &path, const Meta &meta, std::string &error) {
    GDALDriver *tif = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!tif) {
        error = "GDAL has no GTiff driver";
        return false;
    }
    char **options = nullptr;
    options = CSLSetNameValue(options, "TILED", "YES");
    options = CSLSetNameValue(options, "BLOCKXSIZE", std::to_string(kTile).c_str());
    options = CSLSetNameValue(options, "BLOCKYSIZE", std::to_string(kTile).c_str());
    options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
    options = CSLSetNameValue(options, "PREDICTOR", "3");
    options = CSLSetNameValue(options, "ZLEVEL", "9");
    options = CSLSetNameValue(options, "NUM_THREADS", "ALL_CPUS");
    std::unique_ptr<GDALDataset> ds(
        tif->Create(path.c_str(), g.cols, g.rows, 2, GDT_Float32, options));
    CSLDestroy(options);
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
    ds->SetMetadataItem("grid_name", meta.name.c_str());
    ds->SetMetadataItem("area_of_use", meta.area.c_str());
    ds->SetMetadataItem("source_crs_epsg_code", "4273");
    ds->SetMetadataItem("target_crs_epsg_code", "4258");
    ds->SetMetadataItem("interpolation_method", "bilinear");
    ds->SetMetadataItem("TIFFTAG_IMAGEDESCRIPTION", meta.description.c_str());
    const char *names[2] = {"latitude_offset", "longitude_offset"};
    std::vector<float> row(g.cols);
    for (int b = 0; b < 2; ++b) {
        GDALRasterBand *band = ds->GetRasterBand(b + 1);
        band->SetDescription(names[b]);
        band->SetUnitType("arc-second");
        if (b == 1) band->SetMetadataItem("positive_value", "east");
        band->SetNoDataValue(std::numeric_limits<double>::quiet_NaN());
    }
    // Row by row from the north (GeoTIFF rows run from the north), both
    // bands of a row together, so that each row of tiles is written once.
    for (int r = 0; r < g.rows; ++r) {
        const size_t first = g.at(g.rows - 1 - r, 0);
        for (int b = 0; b < 2; ++b) {
            const std::vector<float> &v = b == 0 ? g.dlat : g.dlon;
            std::copy(v.begin() + first, v.begin() + first + g.cols, row.begin());
            if (ds->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, r, g.cols, 1, row.data(), g.cols,
                                                   1, GDT_Float32, 0, 0) != CE_None) {
                error = CPLGetLastErrorMsg();
                return false;
            }
        }
        // A finished row of tiles goes out now, not kept in GDAL's cache.
        if (r % kTile == kTile - 1) ds->FlushCache(false);
    }
    CPLErrorReset();
    ds.reset();  // writes what is left and closes the file
    if (CPLGetLastErrorType() >= CE_Failure) {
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
    // The coarse grid: whole steps over the area's box and the box the shift
    // carries it to, kMarginCells beyond.
    const Formula f(lib);
    double a0, a1, b0, b1;
    if (!shift_range(f, s, w, n, e, a0, a1, b0, b1)) {
        std::fprintf(stderr, "kform: export-grid: the build converts no position of its area\n");
        return 1;
    }
    const double pad = kMarginCells * kSpacing;
    Grid coarse;
    coarse.step = kSpacing;
    const double i_s = std::floor((s + std::min(a0, 0.0) - pad) / kSpacing),
                 i_n = std::ceil((n + std::max(a1, 0.0) + pad) / kSpacing);
    const double i_w = std::floor((w + std::min(b0, 0.0) - pad) / kSpacing),
                 i_e = std::ceil((e + std::max(b1, 0.0) + pad) / kSpacing);
    coarse.south = i_s * kSpacing;
    coarse.west = i_w * kSpacing;
    coarse.rows = static_cast<int>(std::min(i_n - i_s + 1, 1e5));
    coarse.cols = static_cast<int>(std::min(i_e - i_w + 1, 1e5));
    // (at most 2e6 coarse nodes: 72e6 fine ones, some 650 MB while they are made)
    if (coarse.rows < 2 || coarse.cols < 2 ||
        static_cast<double>(coarse.rows) * coarse.cols > 2e6) {
        std::fprintf(stderr, "kform: export-grid: the build's area is no box a grid can cover\n");
        return 1;
    }
    sample(f, coarse);
    mark_no_data(coarse);
    // The fine grid over the same box.
    Grid fine;
    fine.step = kSpacing / kRefine;
    fine.south = coarse.south;
    fine.west = coarse.west;
    fine.rows = (coarse.rows - 1) * kRefine + 1;
    fine.cols = (coarse.cols - 1) * kRefine + 1;
    sample(f, fine, &coarse);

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
                  "arc-seconds",
                  name.c_str(), data_set.c_str(), major, minor, fine.step * 3600);
    meta.description = text;
    std::snprintf(text, sizeof text, "%s: %.4f-%.4f N, %.4f-%.4f E (NGO1948)", data_set.c_str(),
                  s, n, w, e);
    meta.area = text;

    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const std::string mem = "/vsimem/kform_export_grid_" + std::to_string(getpid()) + ".tif";
    std::string error;
    const bool ok = write_grid(fine, mem, meta, error);
    CPLPopErrorHandler();
    vsi_l_offset size = 0;
    GByte *bytes = ok ? VSIGetMemFileBuffer(mem.c_str(), &size, FALSE) : nullptr;
    if (ok && bytes && out.write(reinterpret_cast<const char *>(bytes), size) &&
        out.commit()) {
        VSIUnlink(mem.c_str());
        std::fprintf(stderr,
                     "kform: wrote %s: %d x %d nodes every %g arc-seconds, %.1f MB\n",
                     out_path.c_str(), fine.cols, fine.rows, fine.step * 3600, size / 1e6);
        return 0;
    }
    VSIUnlink(mem.c_str());
    const std::string why = !ok                   ? error
                            : out.error().empty() ? "cannot be written"
                                                  : out.error();
    std::fprintf(stderr, "kform: export-grid: %s: %s\n", out_path.c_str(), why.c_str());
    out.abort();
    return 1;
}

}  // namespace kformcli

#endif
