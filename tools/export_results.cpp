// export_results.cpp - runs one fixed, varied set of calls through the exports
// of every kform library in a folder and prints, for each build and group of
// calls, how many calls ran and a digest of their exact results: the bit
// patterns of every output, the statuses, the zones written back, the
// reporting arguments, the files the library writes (common points, and the
// geoid trace file of the build that writes one). Two folders of libraries
// built from different sources print the same lines exactly when every call
// gives the same bits, which is how a rewrite of the library is shown to
// change no result.
//
// The calls: every pair of SOSI codes (local systems and an unknown code
// included) and every pair of system kinds and zones (zone choices, the local
// system and refused zones included), from positions inside and around the
// build's area and across the country; conversions to and from geocentric
// coordinates with no geoid model, the national height models and a projected
// test grid; geoid heights on a grid of positions in every model file of the
// test fixtures and data; conversions with extra common points in both modes;
// the auxiliary exports. Everything is deterministic: the positions come from
// the area polygon of the build and a fixed pseudo-random sequence.
//
// Usage: kform_export_results LIBDIR SOURCEDIR [--dump]
//   LIBDIR     folder holding libkform_<build>.so for the four builds
//   SOURCEDIR  the source tree (for data/ and tests/fixtures/)
//   --dump     print every call's result in hex instead of the digests
// Example: compare two builds with
//   kform_export_results old/ . > a; kform_export_results build/ . > b; cmp a b
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "kform.h"

namespace {

constexpr double kSec = 3600.0;
constexpr double kOsloDeg = 10.0 + 43.0 / 60.0 + 22.5 / 3600.0;  // Oslo meridian east of Greenwich
constexpr double kRad = 3.14159265358979323846 / 180.0;
constexpr double kUnset = -12345.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool g_dump = false;

// One group of calls: a running FNV-1a digest of the bytes of every result.
class Group {
public:
    explicit Group(std::string name) : name_(std::move(name)) {}
    void bytes(const void *p, std::size_t n) {
        const auto *b = static_cast<const unsigned char *>(p);
        for (std::size_t i = 0; i < n; ++i) {
            hash_ = (hash_ ^ b[i]) * 1099511628211ULL;
            if (g_dump) {
                static const char kHex[] = "0123456789abcdef";
                line_ += kHex[b[i] >> 4];
                line_ += kHex[b[i] & 15];
            }
        }
    }
    template <class T>
    void add(const T &v) {
        bytes(&v, sizeof v);
    }
    void end_call() {
        ++calls_;
        end_line();
    }
    void print(const std::string &build) const {
        if (!g_dump)
            std::printf("%-14s %-24s %8zu %016llx\n", build.c_str(), name_.c_str(), calls_,
                        static_cast<unsigned long long>(hash_));
    }
    const std::string &name() const { return name_; }

private:
    void end_line() {
        if (g_dump && !line_.empty()) std::printf("%s %zu %s\n", name_.c_str(), calls_, line_.c_str());
        line_.clear();
    }
    std::string name_;
    uint64_t hash_ = 14695981039346656037ULL;
    std::size_t calls_ = 0;
    std::string line_;
};

struct Exports {
    kform_SosiTrans2_fn sosi2;
    kform_SosiTrans_fn sosi;
    kform_GeoTrans2_fn geo2;
    kform_GeoTrans_fn geo;
    kform_InitVanta_fn init_vanta;
    kform_gdec_fn gdec;
    kform_finomr_fn finomr;
    kform_finomr2_fn finomr2;
    kform_EkstrapktOn_fn extra_on;
    kform_EkstrapktOff_fn extra_off;
    kform_SkrivFellespkt_fn skriv;
    kform_FinnAkse_fn finn_akse;
    kform_FinnSone_fn finn_sone;
    kform_merskl_fn merskl;
    kform_K522_fn k522;
    kform_grmise_fn grmise;
    kform_bxtran_fn bxtran;
};

template <class Fn>
Fn symbol(void *lib, const char *name) {
    void *p = dlsym(lib, name);
    if (!p) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(2);
    }
    return reinterpret_cast<Fn>(p);
}

// A fixed pseudo-random sequence in [0, 1).
struct Sequence {
    uint64_t s = 88172645463325252ULL;
    double next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
};

// NGO1948 geographic positions, degrees, longitude east of Greenwich.
struct LatLon {
    double lat, lon;
};

std::vector<LatLon> base_points(const Exports &e, int inside, int national) {
    double blat[5] = {}, blon[5] = {};
    int32_t count = 0, result = 0;
    const double zero = 0.0, l = 0.0;
    e.finomr2(&zero, &l, &result, blat, blon, &count);
    double lat0 = blat[0], lat1 = blat[0], lon0 = blon[0], lon1 = blon[0];
    for (int i = 1; i < 5; ++i) {
        lat0 = std::fmin(lat0, blat[i]);
        lat1 = std::fmax(lat1, blat[i]);
        lon0 = std::fmin(lon0, blon[i]);
        lon1 = std::fmax(lon1, blon[i]);
    }
    // The box of the area and a margin around it, so that some points fall
    // outside the area.
    const double mlat = 0.15 * (lat1 - lat0), mlon = 0.15 * (lon1 - lon0);
    Sequence seq;
    std::vector<LatLon> pts;
    for (int i = 0; i < inside; ++i) {
        const double a = seq.next(), b = seq.next();
        pts.push_back({lat0 - mlat + a * (lat1 - lat0 + 2 * mlat),
                       lon0 - mlon + b * (lon1 - lon0 + 2 * mlon)});
    }
    for (int i = 0; i < national; ++i) {
        const double a = seq.next(), b = seq.next();
        pts.push_back({57.8 + a * 13.5, 4.5 + b * 26.0});
    }
    // Near the projected test grid and the geographic test grids.
    pts.push_back({60.05, 9.0});
    pts.push_back({60.5, 6.1});
    return pts;
}

const int16_t kCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 21, 22, 23, 24, 25, 26,
                          31, 32, 33, 34, 35, 36, 50, 84, 53, 54, 99};

struct Pos {
    double x, y, h;
};

Pos ngo_geo_seconds(const LatLon &p, double h) {
    return {p.lat * kSec, (p.lon - kOsloDeg) * kSec, h};
}

// The outputs of a conversion call, preset so that what a call leaves
// unwritten shows as well.
struct Outputs {
    double xo = kUnset, yo = kUnset, ho = kUnset, r1 = 1.5, r2 = 2.5;
    int16_t st = 12345;
    int32_t flag = -7, count = -7;
    char r3[8], ids[160];
    Outputs() {
        std::memset(r3, '#', sizeof r3);
        std::memset(ids, '#', sizeof ids);
    }
    void record(Group &g) const {
        g.add(st);
        g.add(xo);
        g.add(yo);
        g.add(ho);
        g.add(flag);
        g.add(count);
        g.add(r1);
        g.add(r2);
        g.bytes(r3, sizeof r3);
        g.bytes(ids, sizeof ids);
        g.end_call();
    }
    // The result, or the input again when the call did not convert.
    Pos result(const Pos &input) const {
        return (st == 0 || (st > 200 && st < 300)) ? Pos{xo, yo, ho} : input;
    }
};

void sosi_call(const Exports &e, Group &g, int16_t from, const Pos &p, int16_t to, Pos *out) {
    Outputs o;
    const int32_t ret = e.sosi2(&from, &p.x, &p.y, &p.h, &to, &o.xo, &o.yo, &o.ho, &o.st, &o.flag,
                                &o.r1, &o.r2, o.r3, &o.count, o.ids);
    g.add(from);
    g.add(to);
    g.add(p);
    g.add(ret);
    o.record(g);
    if (out) *out = o.result(p);
}

// Every pair of systems from the positions of pts: each position is first
// converted from NGO1948 geographic (ngo_geo) into each source, then from
// there into every target for which keep(source, target) holds.
template <class System, class Call, class Keep>
void pairs(const std::vector<LatLon> &pts, double h, System ngo_geo,
           const std::vector<System> &sources, const std::vector<System> &targets, Call call,
           Keep keep) {
    for (const LatLon &p : pts) {
        const Pos ngo = ngo_geo_seconds(p, h);
        std::vector<Pos> in;
        for (const System &s : sources) {
            Pos q{};
            call(ngo_geo, ngo, s, &q);
            in.push_back(q);
        }
        for (std::size_t i = 0; i < in.size(); ++i)
            for (const System &t : targets)
                if (keep(sources[i], t)) call(sources[i], in[i], t, nullptr);
    }
}

// Every pair of the SOSI codes from the positions of pts.
void code_pairs(const Exports &e, Group &g, const std::vector<LatLon> &pts, double h,
                const std::vector<int16_t> &codes) {
    pairs(
        pts, h, int16_t(9), codes, codes,
        [&](int16_t from, const Pos &p, int16_t to, Pos *out) { sosi_call(e, g, from, p, to, out); },
        [](int16_t, int16_t) { return true; });
}

// All SOSI code pairs from the positions of pts.
void sosi_pairs(const Exports &e, Group &g, const std::vector<LatLon> &pts, double h) {
    code_pairs(e, g, pts, h, std::vector<int16_t>(std::begin(kCodes), std::end(kCodes)));
    // The plain export on a few pairs: its private reporting storage.
    for (const LatLon &p : pts) {
        const Pos ngo = ngo_geo_seconds(p, h);
        for (int16_t to : {int16_t(22), int16_t(53), int16_t(54), int16_t(84)}) {
            double xo = kUnset, yo = kUnset, ho = kUnset;
            int16_t st = 12345, from = 9;
            const int32_t ret = e.sosi(&from, &ngo.x, &ngo.y, &ngo.h, &to, &xo, &yo, &ho, &st);
            g.add(ret);
            g.add(st);
            g.add(xo);
            g.add(yo);
            g.add(ho);
            g.end_call();
        }
    }
}

struct KindZone {
    int16_t kind, zone;
};
const KindZone kSources[] = {{2, 0},  {3, 31}, {3, 32}, {3, 33}, {3, 34}, {3, 35}, {3, 36},
                             {4, 1},  {4, 2},  {4, 3},  {4, 4},  {4, 5},  {4, 6},  {4, 7},
                             {4, 8},  {5, 0},  {6, 0},  {7, 31}, {7, 32}, {7, 33}, {7, 34},
                             {7, 35}, {7, 36}, {8, 0},  {10, 1}, {10, 2}, {10, 3}, {9, 0},
                             {3, 61}, {4, 9},  {7, 0}};
const KindZone kTargets[] = {{2, 0},  {3, 0},  {3, 31}, {3, 32}, {3, 33}, {3, 35}, {3, 36},
                             {4, 0},  {4, 1},  {4, 2},  {4, 3},  {4, 5},  {4, 8},  {4, 9},
                             {5, 0},  {6, 0},  {7, 0},  {7, 32}, {7, 33}, {7, 34}, {7, 36},
                             {7, 61}, {8, 0},  {10, 0}, {10, -1}, {10, 1}, {10, 2}, {10, 3},
                             {9, 0},  {4, -1}};

void geo_call(const Exports &e, Group &g, KindZone from, const Pos &p, KindZone to, Pos *out) {
    Outputs o;
    int16_t tz = to.zone;
    e.geo2(&from.kind, &from.zone, &p.x, &p.y, &p.h, &to.kind, &tz, &o.xo, &o.yo, &o.ho, &o.st,
           &o.flag, &o.r1, &o.r2, o.r3, &o.count, o.ids);
    g.add(from);
    g.add(to);
    g.add(p);
    g.add(tz);
    o.record(g);
    if (out) *out = o.result(p);
}

// Kind/zone pairs from the positions of pts; only pairs that involve kind 8
// when eight_only.
void geo_pairs(const Exports &e, Group &g, const std::vector<LatLon> &pts, double h,
               bool eight_only) {
    pairs(
        pts, h, KindZone{5, 0}, std::vector<KindZone>(std::begin(kSources), std::end(kSources)),
        std::vector<KindZone>(std::begin(kTargets), std::end(kTargets)),
        [&](KindZone from, const Pos &p, KindZone to, Pos *out) { geo_call(e, g, from, p, to, out); },
        [&](KindZone s, KindZone t) { return !eight_only || s.kind == 8 || t.kind == 8; });
    for (const LatLon &p : pts) {
        const Pos ngo = ngo_geo_seconds(p, h);
        for (KindZone t : {KindZone{8, 0}, KindZone{10, 0}, KindZone{7, 0}}) {
            double xo = kUnset, yo = kUnset, ho = kUnset;
            int16_t st = 12345, fk = 5, fz = 0, tz = t.zone;
            e.geo(&fk, &fz, &ngo.x, &ngo.y, &ngo.h, &t.kind, &tz, &xo, &yo, &ho, &st);
            g.add(st);
            g.add(tz);
            g.add(xo);
            g.add(yo);
            g.add(ho);
            g.end_call();
        }
    }
}

// Geocentric positions near the surface and far from it, straight in, and
// EUREF89 geographic positions to geocentric: across the country and inside
// the geographic and the projected test grids.
void geocentric_inputs(const Exports &e, Group &g) {
    Sequence seq;
    const double boxes[3][4] = {{57.5, 14.0, 4.0, 27.0}, {60.0, 1.0, 5.0, 2.25},
                                {59.99, 0.1, 8.9, 0.2}};
    for (int i = 0; i < 60; ++i) {
        const double *b = boxes[i % 3];
        const double lat_deg = b[0] + b[1] * seq.next(), lon_deg = b[2] + b[3] * seq.next();
        const double lat = lat_deg * kRad, lon = lon_deg * kRad;
        const double r = 6380000.0 + (i % 4 == 0 ? 40000.0 : 0.0) - 20000.0 * std::sin(lat);
        const Pos p{r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon),
                    r * std::sin(lat) * 0.9966};
        for (KindZone t : kTargets) geo_call(e, g, {8, 0}, p, t, nullptr);
        const Pos geo{lat_deg * kSec, lon_deg * kSec, 40.0 * i};
        Pos xyz{};
        geo_call(e, g, {6, 0}, geo, {8, 0}, &xyz);
        geo_call(e, g, {8, 0}, xyz, {6, 0}, nullptr);
        geo_call(e, g, {8, 0}, xyz, {7, 0}, nullptr);
    }
}

void set_model(const Exports &e, Group &g, const std::string &path) {
    int16_t len = static_cast<int16_t>(path.size()), st = 12345;
    e.init_vanta(path.data(), &len, &st);
    g.add(st);
    g.end_call();
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::string("<none>");
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void gdec_grid(const Exports &e, Group &g, const std::string &trace) {
    auto one = [&](double lat_deg, double lon_deg) {
        double lat = lat_deg * kRad, lon = lon_deg * kRad, h = kUnset;
        int16_t st = 12345;
        e.gdec(&lat, &lon, &h, &st);
        g.add(lat);
        g.add(lon);
        g.add(st);
        g.add(h);
        const std::string t = read_file(trace);
        g.bytes(t.data(), t.size());
        g.end_call();
    };
    // Steps that land on the nodes of the test grids now and then.
    for (int i = 0; i < 22; ++i)
        for (int j = 0; j < 42; ++j) one(59.9375 + i * 0.0625, 4.9375 + j * 0.0625);
    for (int i = 0; i < 14; ++i)
        for (int j = 0; j < 14; ++j) one(59.99 + i * 0.0093, 8.89 + j * 0.0171);
    Sequence seq;
    for (int i = 0; i < 300; ++i) one(57.0 + 15.0 * seq.next(), 3.0 + 30.0 * seq.next());
    const double odd[][2] = {{kNaN, 6.0},   {60.5, kNaN},   {90.0, 0.0},   {-90.0, 180.0},
                             {60.0, 5.0},   {61.0, 7.25},   {60.0, 7.25},  {61.0, 5.0},
                             {1e300, 5.0},  {60.5, -1e300}, {0.0, 0.0},    {60.0000001, 5.0000001},
                             {240.5, 366.1}, {-300.0, -5.0}, {72.0, 32.0}, {57.8, 4.0}};
    for (const auto &o : odd) one(o[0], o[1]);
}

void aux_calls(const Exports &e, Group &g, const std::vector<LatLon> &pts) {
    for (const LatLon &p : pts) {
        const double B = p.lat * kRad, L = p.lon * kRad;
        int32_t r = -7;
        e.finomr(&B, &L, &r);
        g.add(r);
        double la[5], lo[5];
        int32_t c = -7;
        r = -7;
        e.finomr2(&B, &L, &r, la, lo, &c);
        g.add(r);
        g.add(c);
        const double rel = L - 3.0 / 180.0 * 3.14159265358979 - kOsloDeg * kRad;
        for (int32_t start : {0, -1, 3}) {
            int32_t a = start, z = start == 3 ? 32 : start;
            e.finn_akse(&rel, &a);
            e.finn_sone(&L, &z);
            g.add(a);
            g.add(z);
        }
        for (int16_t datum = 1; datum <= 3; ++datum) {
            const int16_t az = datum == 1 ? 3 : 32;
            double conv = kUnset, scale = kUnset;
            e.merskl(&datum, &B, &L, &az, &conv, &scale);
            g.add(conv);
            g.add(scale);
        }
        int16_t sheet = -7, quarter = -7, flag = -7;
        e.k522(&B, &L, &sheet, &quarter, &flag);
        g.add(sheet);
        g.add(quarter);
        g.add(flag);
        const double angle = p.lat * kSec;
        int16_t d = -7, m = -7;
        double s = kUnset;
        e.grmise(&angle, &d, &m, &s);
        g.add(d);
        g.add(m);
        g.add(s);
        double a = 6378137.0, f = 1 / 298.257222101, lat = B, lon = L, h = 123.4, X, Y, Z;
        int32_t st = -7;
        e.bxtran(&a, &f, &lat, &lon, &h, &X, &Y, &Z, &st);
        g.add(X);
        g.add(Y);
        g.add(Z);
        g.add(st);
        g.end_call();
    }
}

void extra_points(const Exports &e, Group &g, const std::string &src,
                  const std::vector<LatLon> &pts) {
    const char *files[] = {"order_pne.txt", "order_ne.txt", "data_rules.txt"};
    const std::vector<int16_t> codes = {2, 9, 22, 32, 50, 84, 53};
    for (const char *f : files)
        for (int16_t mode = 1; mode <= 2; ++mode) {
            const std::string path = src + "/tests/fixtures/ekstra/" + f;
            int16_t len = static_cast<int16_t>(path.size()), st = 12345;
            e.extra_on(path.data(), &len, &mode, &st);
            g.add(st);
            g.end_call();
            code_pairs(e, g, pts, 50.0, codes);
            e.extra_off();
        }
}

void common_points_file(const Exports &e, Group &g, const std::string &dir) {
    const std::string path = dir + "/fellespunkter.txt";
    int16_t len = static_cast<int16_t>(path.size()), st = 0;
    e.skriv(path.data(), &len, &st);
    g.add(st);
    const std::string t = read_file(path);
    g.bytes(t.data(), t.size());
    g.end_call();
}

int run_build(const std::string &libdir, const std::string &src, const std::string &build,
              const std::string &scratch) {
    const std::string path = libdir + "/libkform_" + build + ".so";
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    const Exports e{symbol<kform_SosiTrans2_fn>(lib, "_SosiTrans2"),
                    symbol<kform_SosiTrans_fn>(lib, "_SosiTrans"),
                    symbol<kform_GeoTrans2_fn>(lib, "_GeoTrans2"),
                    symbol<kform_GeoTrans_fn>(lib, "_GeoTrans"),
                    symbol<kform_InitVanta_fn>(lib, "_InitVanta"),
                    symbol<kform_gdec_fn>(lib, "_gdec"),
                    symbol<kform_finomr_fn>(lib, "_finomr"),
                    symbol<kform_finomr2_fn>(lib, "_finomr2"),
                    symbol<kform_EkstrapktOn_fn>(lib, "_EkstrapktOn"),
                    symbol<kform_EkstrapktOff_fn>(lib, "_EkstrapktOff"),
                    symbol<kform_SkrivFellespkt_fn>(lib, "_SkrivFellespkt"),
                    symbol<kform_FinnAkse_fn>(lib, "_FinnAkse"),
                    symbol<kform_FinnSone_fn>(lib, "_FinnSone"),
                    symbol<kform_merskl_fn>(lib, "_merskl"),
                    symbol<kform_K522_fn>(lib, "_K522"),
                    symbol<kform_grmise_fn>(lib, "_grmise"),
                    symbol<kform_bxtran_fn>(lib, "_bxtran")};

    const std::vector<LatLon> pts = base_points(e, 24, 12);
    const std::vector<LatLon> few = base_points(e, 8, 4);
    const std::string data = src + "/data/", fixtures = src + "/tests/fixtures/geoid/";
    const std::string nomodel = scratch + "/no-such-model.bin";
    const std::string trace = scratch + "/testfil";

    std::vector<Group> groups;
    groups.emplace_back("sosi");
    sosi_pairs(e, groups.back(), pts, 100.0);
    groups.emplace_back("sosi-nan-height");
    sosi_pairs(e, groups.back(), std::vector<LatLon>(few.begin(), few.begin() + 3), kNaN);

    groups.emplace_back("geo+href2018b");
    set_model(e, groups.back(), data + "href2018b_nn2000.bin");
    geo_pairs(e, groups.back(), pts, 100.0, false);
    geocentric_inputs(e, groups.back());
    const std::string eight_models[] = {nomodel, data + "egm96_norge.bin", fixtures + "proj_le.bin",
                                        fixtures + "proj_be.bin", fixtures + "geo_le.bin",
                                        fixtures + "truncated.bin"};
    for (const std::string &m : eight_models) {
        groups.emplace_back("geo8+" + m.substr(m.rfind('/') + 1));
        set_model(e, groups.back(), m);
        geo_pairs(e, groups.back(), few, 100.0, true);
        geocentric_inputs(e, groups.back());
    }

    const std::string gdec_models[] = {
        data + "href2018b_nn2000.bin", data + "href2008a_nn1954.bin", data + "egm96_norge.bin",
        fixtures + "geo_le.bin",       fixtures + "geo_be.bin",       fixtures + "proj_le.bin",
        fixtures + "proj_be.bin",      fixtures + "offset.bin",       fixtures + "nodata.bin",
        fixtures + "truncated.bin",    fixtures + "header_only.bin",  fixtures + "short.bin",
        nomodel};
    for (const std::string &m : gdec_models) {
        groups.emplace_back("gdec+" + m.substr(m.rfind('/') + 1));
        set_model(e, groups.back(), m);
        gdec_grid(e, groups.back(), trace);
    }

    groups.emplace_back("extra-points");
    extra_points(e, groups.back(), src, few);
    groups.emplace_back("aux");
    aux_calls(e, groups.back(), pts);
    groups.emplace_back("common-points-file");
    common_points_file(e, groups.back(), scratch);

    for (const Group &g : groups) g.print(build);
    dlclose(lib);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--dump") != 0)) {
        std::fprintf(stderr, "usage: %s LIBDIR SOURCEDIR [--dump]\n", argv[0]);
        return 2;
    }
    g_dump = argc == 4;
    char libdir[4096], src[4096];
    if (!realpath(argv[1], libdir) || !realpath(argv[2], src)) {
        std::perror("realpath");
        return 2;
    }
    // The trace file goes to a folder of our own, and the builds' results do
    // not depend on where the program runs.
    char scratch[] = "/tmp/kform-results-XXXXXX";
    if (!mkdtemp(scratch)) {
        std::perror("mkdtemp");
        return 2;
    }
    setenv("TMPDIR", scratch, 1);
    if (chdir(scratch) != 0) return 2;
    int rc = 0;
    for (const char *b : {"fjellstad", "skjarholm_gml", "skjarholm_ny", "norge"})
        {
        std::remove((std::string(scratch) + "/testfil").c_str());
        if (run_build(libdir, src, b, scratch) != 0) rc = 2;
    }
    for (const char *f : {"testfil", "fellespunkter.txt"})
        std::remove((std::string(scratch) + "/" + f).c_str());
    rmdir(scratch);
    return rc;
}
