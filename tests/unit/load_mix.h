// load_mix.h - a fixed mix of conversions for sustained-load runs (the test
// suite runs a short one, bench/ the long one): SosiTrans and GeoTrans over
// many pairs of systems, through the municipal formula, the local system,
// the geoid model and the zone choice, and inputs that fail. Also reads the
// memory figures of the process.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "kform.h"

namespace load_mix {

struct Call {
    bool geo;                  // GeoTrans (kinds and zones) or SosiTrans (codes)
    int16_t from, from_zone;   // code, or kind and zone
    int16_t to, to_zone;
    double x, y, h;
};

// Everything a call hands back, compared bit for bit.
struct Outcome {
    double xo, yo, ho;
    int32_t ret;
    int16_t status, zone;
    bool operator==(const Outcome &o) const {
        return std::memcmp(&xo, &o.xo, sizeof xo) == 0 && std::memcmp(&yo, &o.yo, sizeof yo) == 0 &&
               std::memcmp(&ho, &o.ho, sizeof ho) == 0 && ret == o.ret && status == o.status &&
               zone == o.zone;
    }
};

constexpr double kSec = 3600.0;
// Longitude of the Oslo meridian in seconds of arc (NGO1948 geographic
// longitudes count from it).
constexpr double kOslo = 10.72291666667 * kSec;

inline std::vector<Call> calls() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double lat = 58.25 * kSec, lon = 7.7 * kSec;  // inside the municipal area
    return {
        // Within EUREF89 and within ED50.
        {false, 84, 0, 22, 0, lat, lon, 10},
        {false, 84, 0, 23, 0, lat, lon, 10},
        {false, 22, 0, 84, 0, 6457280.1204, 423697.2426, -3},
        {false, 22, 0, 21, 0, 7000000, 300000, 0},
        {false, 32, 0, 33, 0, 6600000, 780000, 0},
        {false, 50, 0, 32, 0, lat, lon, 0},
        // Through the municipal formula (NGO1948 <-> EUREF89, ED50 <-> EUREF89).
        {false, 84, 0, 9, 0, lat, lon, 5},
        {false, 9, 0, 84, 0, lat, lon - kOslo, 5},
        {false, 84, 0, 2, 0, lat + 20, lon - 30, 0},
        {false, 22, 0, 2, 0, 6457280.1204, 423697.2426, 0},
        {false, 84, 0, 32, 0, lat, lon, 1},
        {false, 32, 0, 22, 0, 6457427.4315, 423693.4555, 1},
        {false, 50, 0, 84, 0, lat - 10, lon + 10, 0},
        {true, 7, 32, 3, 0, 6457280.1204, 423697.2426, 0},
        {true, 5, 0, 7, 0, lat, lon - kOslo, 0},
        // Local system.
        {false, 53, 0, 1, 0, 500000, 100000, 12},
        {false, 1, 0, 53, 0, 500000, 100000, 12},
        {false, 53, 0, 54, 0, 500000, 100000, 12},
        {true, 4, 2, 10, 0, 20000, -40000, 0},
        // Geoid model: EUREF89 geographic <-> geocentric, inside the model and
        // outside it (271), and the zone choice back from geocentric.
        {true, 6, 0, 8, 0, 60.5 * kSec, 6.0 * kSec, 100},
        {true, 6, 0, 8, 0, lat, lon, 100},
        {true, 8, 0, 6, 0, 3150000, 331000, 5530000},
        {true, 8, 0, 7, 0, 3150000, 331000, 5530000},
        {true, 6, 0, 7, 0, 60.0 * kSec, -3.0 * kSec, 0},
        // Failing inputs.
        {false, 84, 0, 22, 0, nan, lon, 0},
        {false, 22, 0, 84, 0, 6500000, nan, 0},
        {false, 99, 0, 22, 0, 1, 2, 3},
        {false, 32, 0, 22, 0, 6650000, 500000, 4},   // outside the area: 90
        {false, 1, 0, 22, 0, 300000, 0, 0},          // outside the area: 19
        {false, 9, 0, 84, 0, 40 * kSec, 0, 0},       // outside the limits
        {true, 4, 9, 6, 0, 20000, -40000, 0},        // no axis 9
        {true, 10, 3, 4, 1, 1, 2, 3},                // no such local zone
    };
}

inline Outcome run(const Call &c) {
    Outcome o;
    std::memset(&o, 0, sizeof o);
    o.xo = o.yo = o.ho = -12345.0;  // what a call leaves alone stays this
    if (c.geo) {
        int16_t zone = c.to_zone;
        GeoTrans(&c.from, &c.from_zone, &c.x, &c.y, &c.h, &c.to, &zone, &o.xo, &o.yo, &o.ho,
                 &o.status);
        o.zone = zone;
        o.ret = o.status;
    } else {
        o.ret = SosiTrans(&c.from, &c.x, &c.y, &c.h, &c.to, &o.xo, &o.yo, &o.ho, &o.status);
    }
    return o;
}

// Writes a small geoid model (59.5..61 N, 4..8 E, 0.25 degrees, heights
// varying smoothly) for the geocentric calls.
inline bool write_model(const std::string &path) {
    const int32_t magic = 777, projected = 0, ellipsoid = 1, zone = 32;
    const double d[6] = {59.5, 61.0, 4.0, 8.0, 0.25, 0.25};
    char rec[64] = {};
    std::memcpy(rec, &magic, 4);
    std::memcpy(rec + 4, d, 48);
    std::memcpy(rec + 52, &projected, 4);
    std::memcpy(rec + 56, &ellipsoid, 4);
    std::memcpy(rec + 60, &zone, 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(rec, 64);
    constexpr int rows = 7, cols = 17, recs_per_row = (cols + 15) / 16;
    for (int r = 0; r < rows; ++r) {
        float row[16 * recs_per_row] = {};
        for (int c = 0; c < cols; ++c) row[c] = static_cast<float>(38.0 + 0.7 * r + 0.3 * c);
        out.write(reinterpret_cast<const char *>(row), sizeof row);
    }
    return static_cast<bool>(out);
}

// Names the geoid model for the library.
inline bool use_model(const std::string &path) {
    int16_t len = static_cast<int16_t>(path.size()), st = -1;
    InitVanta(path.data(), &len, &st);
    return st == 0;
}

struct Memory {
    long rss_kb = -1, hwm_kb = -1;  // resident now and at its highest
    long long heap_bytes = -1;      // bytes handed out by malloc
};

inline Memory memory() {
    Memory m;
    if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "VmRSS: %ld", &m.rss_kb);
            std::sscanf(line, "VmHWM: %ld", &m.hwm_kb);
        }
        std::fclose(f);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 mi = mallinfo2();
    m.heap_bytes = static_cast<long long>(mi.uordblks + mi.hblkhd);
#endif
    return m;
}

// Runs n calls drawn from the mix in a fixed pseudo-random order, comparing
// each outcome with the first of its input; returns the number that differ.
inline long long run_mixed(const std::vector<Call> &mix, const std::vector<Outcome> &first,
                           long long n) {
    long long mismatches = 0;
    uint32_t state = 12345u;
    for (long long i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const std::size_t k = (state >> 8) % mix.size();
        if (!(run(mix[k]) == first[k])) ++mismatches;
    }
    return mismatches;
}

}  // namespace load_mix
