// test_geoid_util.h - helpers shared by the geoid and ini tests: fixture
// paths, a scratch directory, naming the geoid model, and model files with a
// chosen header.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kform.h"

namespace geoid_test {

inline std::string fixture(const std::string &name) {
    return std::string(KFORM_TEST_DIR) + "/fixtures/geoid/" + name;
}

// A fresh directory under the system's temporary directory, removed at the end.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/kform_geoid_XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path = buf.data();
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// Names the geoid model with InitVanta; returns its status.
inline int16_t use_model(const std::string &path) {
    int16_t len = static_cast<int16_t>(path.size()), st = -99;
    InitVanta(path.data(), &len, &st);
    return st;
}

struct Header {
    int32_t magic = 777;
    double row_min = 60, row_max = 61, col_min = 5, col_max = 7, row_step = 0.5, col_step = 0.5;
    int32_t projected = 0, ellipsoid = 1, zone = 32;
};

// Writes a model with header h and `records` grid records of value fill.
inline void write_model(const std::string &path, const Header &h, int records = 0,
                        float fill = 0.0f) {
    char rec[64] = {};
    std::memcpy(rec, &h.magic, 4);
    const double d[6] = {h.row_min, h.row_max, h.col_min, h.col_max, h.row_step, h.col_step};
    std::memcpy(rec + 4, d, 48);
    std::memcpy(rec + 52, &h.projected, 4);
    std::memcpy(rec + 56, &h.ellipsoid, 4);
    std::memcpy(rec + 60, &h.zone, 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(rec, 64);
    float vals[16];
    for (float &v : vals) v = fill;
    for (int i = 0; i < records; ++i) out.write(reinterpret_cast<const char *>(vals), 64);
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Descriptors of files this process holds open: the watch a lookup keeps
// on the model's name (an event queue, not a file) is not counted.
inline int open_files() {
    int n = 0;
    for (auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (target.rfind("anon_inode:", 0) != 0) ++n;
    }
    return n;
}

}  // namespace geoid_test
