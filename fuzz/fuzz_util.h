// fuzz_util.h - small helpers shared by the fuzz targets: reading typed
// values off the fuzzer's bytes (often steered towards valid codes, zones and
// plausible coordinates, and towards awkward numbers), a private scratch
// directory with a few prepared files, and caller buffers of an exact size so
// that the address sanitizer sees any access past what a caller handed over.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

struct Bytes {
    const uint8_t *p;
    size_t n;
    template <class T>
    T take() {
        T v{};
        size_t k = n < sizeof(T) ? n : sizeof(T);
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    // A double that is often one of the awkward values.
    double number() {
        uint8_t sel = take<uint8_t>();
        static const double awkward[] = {0.0,
                                         -0.0,
                                         1e300,
                                         -1e300,
                                         5e-324,
                                         1e-310,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::max(),
                                         -std::numeric_limits<double>::max(),
                                         2147483648.0,
                                         -2147483649.0,
                                         9.2233720368547758e18};
        constexpr unsigned kAwkward = sizeof awkward / sizeof awkward[0];
        if (sel < kAwkward * 4 && sel % 4 == 0) return awkward[sel / 4];
        return take<double>();
    }
    // A coordinate: mostly near a value the library meets in practice
    // (northings, eastings, arc seconds, radians, geocentric metres), else
    // an awkward or raw number.
    double coordinate() {
        uint8_t sel = take<uint8_t>();
        if (sel >= 96) return number();
        static const double base[] = {0.0,       6451814.663, 423331.937, 22480.961, -40544.596,
                                      209540.0,  27720.0,     1.0159,     0.1355,    3120000.0,
                                      5412000.0, 6650000.0,   500000.0,   216000.0,  36000.0,
                                      -14000.0};
        static const double scale[] = {1e-6, 1.0, 1000.0, 100000.0, 0.001, 10.0};
        const double b = base[sel % 16];
        const double s = scale[(sel / 16) % 6];
        return b + s * take<int16_t>();
    }
    // An int16 that is mostly one of the given values, else raw.
    int16_t pick(const int16_t *values, size_t count) {
        uint8_t sel = take<uint8_t>();
        if (sel < 224) return values[sel % count];
        return take<int16_t>();
    }
    int16_t sosi_code() {
        static const int16_t v[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  21, 22, 23, 24, 25,
                                    26, 31, 32, 33, 34, 35, 36, 50, 53, 54, 84, 0,  -1, 10,
                                    20, 27, 30, 37, 49, 51, 52, 55, 83, 85, 32767, -32768};
        return pick(v, sizeof v / sizeof v[0]);
    }
    int16_t kind() {
        static const int16_t v[] = {2, 3, 4, 5, 6, 7, 8, 10, 0, 1, 9, 11, -1, 32767, -32768};
        return pick(v, sizeof v / sizeof v[0]);
    }
    int16_t zone() {
        static const int16_t v[] = {0,  1,  2,  3,  4,  5,  6,  7,   8,   31,  32,    33,
                                    34, 35, 36, -1, 9,  30, 37, 60,  61,  100, 131,   136,
                                    10, 15, 16, 59, -2, 80, 29, -60, 200, 101, 32767, -32768};
        return pick(v, sizeof v / sizeof v[0]);
    }
    // A name length a caller might pass.
    int16_t name_length(int16_t actual) {
        static const int16_t v[] = {-32768, -1, 0, 1, 127, 128, 32767};
        uint8_t sel = take<uint8_t>();
        if (sel < 128) return actual;
        if (sel < 248) return v[sel % 7];
        return take<int16_t>();
    }
};

// A caller's buffer of exactly the given number of bytes on the heap: any
// access beyond it is reported by the address sanitizer.
struct Buffer {
    // A zero size gives a block of no bytes: reading even one is reported.
    explicit Buffer(size_t size, char fill = ' ') : p(new char[size]), n(size) {
        if (size) std::memset(p, fill, size);
    }
    ~Buffer() { delete[] p; }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    char *p;
    size_t n;
};

// The text of a name as a caller's buffer holding `length` characters: the
// text, blank-padded or cut. A negative length gives an empty buffer.
inline std::unique_ptr<Buffer> name_buffer(const std::string &text, int16_t length) {
    size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    std::unique_ptr<Buffer> b(new Buffer(size));
    std::memcpy(b->p, text.data(), text.size() < size ? text.size() : size);
    return b;
}

inline void write_file(const std::string &path, const void *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// A small geographic geoid model over southern Norway, little-endian:
// 57..72 N and 4..32 E in whole degrees, heights 30 + lat/10 + lon/20, and
// one node without data.
inline std::vector<uint8_t> small_geoid_model() {
    std::vector<uint8_t> out;
    auto put = [&out](const void *v, size_t k) {
        const uint8_t *b = static_cast<const uint8_t *>(v);
        out.insert(out.end(), b, b + k);
    };
    const int32_t magic = 777, projected = 0, ellipsoid = 0, zone = 0;
    const double h[6] = {57.0, 72.0, 4.0, 32.0, 1.0, 1.0};
    put(&magic, 4);
    put(h, sizeof h);
    put(&projected, 4);
    put(&ellipsoid, 4);
    put(&zone, 4);
    for (int r = 0; r < 16; ++r) {
        const double lat = 72.0 - r;
        for (int c = 0; c < 32; ++c) {
            const double lon = 4.0 + c;
            float v = c < 29 ? static_cast<float>(30.0 + lat / 10.0 + lon / 20.0) : -1234.5f;
            if (r == 10 && c == 5) v = 9999.0f;
            put(&v, 4);
        }
    }
    return out;
}

// The extra-points text the targets use as a known good file.
inline const char *good_extra_points() {
    return "Fellespunkter EUREF89 SONE 32 / NGO1948 AKSE 2   P,N,E\n"
           "EKS1 6451814.663 423331.937 22480.961 -40544.596\n"
           "EKS2 6457170.466 435177.569 27946.536 -28745.141\n"
           "EKS3 6446430.190 414395.756 17012.789 -49433.041\n";
}

// A scratch directory of this process, made once under $TMPDIR (or /tmp),
// holding model.bin (a good geoid model), extra.txt (a good extra-points
// file), an empty directory dir/ and a read-only file readonly.txt.
inline const std::string &scratch_dir() {
    static std::string dir = [] {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && base[0] == '/' ? base : "/tmp") + "/kform-fuzz-XXXXXX";
        const char *d = mkdtemp(&tmpl[0]);
        if (!d) {
            // Without a directory of its own the run would write into a shared one.
            std::perror("kform fuzz: cannot make a scratch directory");
            std::abort();
        }
        std::string s = d;
        {
            const std::vector<uint8_t> model = small_geoid_model();
            write_file(s + "/model.bin", model.data(), model.size());
            const char *extra = good_extra_points();
            write_file(s + "/extra.txt", extra, std::strlen(extra));
            ::mkdir((s + "/dir").c_str(), 0755);
            write_file(s + "/readonly.txt", "x\n", 2);
            ::chmod((s + "/readonly.txt").c_str(), 0444);
        }
        return s;
    }();
    return dir;
}

inline std::string write_scratch(const char *name, const uint8_t *data, size_t size) {
    std::string path = scratch_dir() + "/" + name;
    write_file(path, data, size);
    return path;
}

// Points TMPDIR at the scratch directory, so that the trace file of the geoid
// lookup lands there and runs never touch a shared /tmp/testfil.
inline bool use_scratch_tmpdir() { return ::setenv("TMPDIR", scratch_dir().c_str(), 1) == 0; }
