// fuzz_util.h - small helpers shared by the fuzz targets: reading typed
// values off the fuzzer's bytes and a private scratch directory.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
        static const double special[] = {0.0, -0.0, 1e300, -1e300, 5e-324, 1e-310,
                                         __builtin_nan(""), __builtin_inf(), -__builtin_inf()};
        if (sel < 9 * 4 && sel % 4 == 0) return special[sel / 4];
        return take<double>();
    }
};

// A scratch directory of this process, made once.
inline const std::string &scratch_dir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kform-fuzz-XXXXXX";
        const char *d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

inline std::string write_scratch(const char *name, const uint8_t *data, size_t size) {
    std::string path = scratch_dir() + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
