// triangulation.h - the national NGO1948 <-> EUREF89 triangulation, read
// from its JSON file, as the reference the tests hold the data sets and the
// builds' predictions against. The shift at an NGO1948 position is the
// barycentric interpolation, in the (longitude, latitude) plane of degrees,
// of the EUREF89-minus-NGO1948 differences of the three vertices of the
// triangle that holds the point (what PROJ's tinshift computes in its
// inverse direction).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class Triangulation {
public:
    // Reads the file; on failure returns false with the cause in *error.
    bool load(const std::string &path, std::string *error) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return fail(error, path + ": cannot be opened");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<double> v, t;
        if (!numbers(text, "\"vertices\":[", &v) || v.size() % 4 != 0)
            return fail(error, path + ": no vertex rows of four numbers");
        if (!numbers(text, "\"triangles\":[", &t) || t.size() % 3 != 0)
            return fail(error, path + ": no triangle rows of three indices");
        vertices_.clear();
        triangles_.clear();
        for (size_t i = 0; i < v.size(); i += 4) vertices_.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
        for (size_t i = 0; i < t.size(); i += 3) {
            Tri tri;
            for (int k = 0; k < 3; ++k) {
                if (!(t[i + k] >= 0 && t[i + k] < static_cast<double>(vertices_.size())))
                    return fail(error, path + ": triangle index out of range");
                tri.v[k] = static_cast<size_t>(t[i + k]);
            }
            tri.lmin = tri.bmin = 1e9;
            tri.lmax = tri.bmax = -1e9;
            for (size_t k : tri.v) {
                tri.lmin = std::min(tri.lmin, vertices_[k][2]);
                tri.lmax = std::max(tri.lmax, vertices_[k][2]);
                tri.bmin = std::min(tri.bmin, vertices_[k][3]);
                tri.bmax = std::max(tri.bmax, vertices_[k][3]);
            }
            triangles_.push_back(tri);
        }
        return !triangles_.empty() || fail(error, path + ": no triangles");
    }

    size_t vertex_count() const { return vertices_.size(); }
    size_t triangle_count() const { return triangles_.size(); }
    // A vertex: EUREF89 lon, lat, NGO1948 lon, lat (degrees); a triangle's
    // three vertex numbers.
    const std::array<double, 4> &vertex(size_t i) const { return vertices_[i]; }
    const std::array<size_t, 3> &triangle(size_t t) const { return triangles_[t].v; }

    // Calls visit(db, dl) with the shift of every triangle (with area) that
    // holds the NGO1948 position (b, l), its barycentric weights down to
    // -tolerance: two or three where the network folds.
    template <class Visit>
    void answers(double b, double l, double tolerance, Visit visit) const {
        index();
        const long key = cell_key(b, l);
        const auto it = cells_.find(key);
        if (it == cells_.end()) return;
        for (size_t t : it->second) {
            const Tri &tri = triangles_[t];
            if (l < tri.lmin - 1e-9 || l > tri.lmax + 1e-9 || b < tri.bmin - 1e-9 || b > tri.bmax + 1e-9)
                continue;
            const auto &p1 = vertices_[tri.v[0]], &p2 = vertices_[tri.v[1]], &p3 = vertices_[tri.v[2]];
            const double det = (p2[3] - p3[3]) * (p1[2] - p3[2]) + (p3[2] - p2[2]) * (p1[3] - p3[3]);
            if (det == 0) continue;
            const double w1 = ((p2[3] - p3[3]) * (l - p3[2]) + (p3[2] - p2[2]) * (b - p3[3])) / det;
            const double w2 = ((p3[3] - p1[3]) * (l - p3[2]) + (p1[2] - p3[2]) * (b - p3[3])) / det;
            const double w3 = 1.0 - w1 - w2;
            if (w1 < -tolerance || w2 < -tolerance || w3 < -tolerance) continue;
            visit(w1 * (p1[1] - p1[3]) + w2 * (p2[1] - p2[3]) + w3 * (p3[1] - p3[3]),
                  w1 * (p1[0] - p1[2]) + w2 * (p2[0] - p2[2]) + w3 * (p3[0] - p3[2]));
        }
    }

    // EUREF89 minus NGO1948 latitude and longitude (degrees) at the NGO1948
    // position (b, l) in degrees; false outside every triangle.
    bool shift(double b, double l, double *db, double *dl) const {
        for (const Tri &tri : triangles_) {
            if (l < tri.lmin || l > tri.lmax || b < tri.bmin || b > tri.bmax) continue;
            const auto &p1 = vertices_[tri.v[0]], &p2 = vertices_[tri.v[1]], &p3 = vertices_[tri.v[2]];
            const double det = (p2[3] - p3[3]) * (p1[2] - p3[2]) + (p3[2] - p2[2]) * (p1[3] - p3[3]);
            const double w1 = ((p2[3] - p3[3]) * (l - p3[2]) + (p3[2] - p2[2]) * (b - p3[3])) / det;
            const double w2 = ((p3[3] - p1[3]) * (l - p3[2]) + (p1[2] - p3[2]) * (b - p3[3])) / det;
            const double w3 = 1.0 - w1 - w2;
            if (w1 < -1e-12 || w2 < -1e-12 || w3 < -1e-12) continue;
            *db = w1 * (p1[1] - p1[3]) + w2 * (p2[1] - p2[3]) + w3 * (p3[1] - p3[3]);
            *dl = w1 * (p1[0] - p1[2]) + w2 * (p2[0] - p2[2]) + w3 * (p3[0] - p3[2]);
            return true;
        }
        return false;
    }

private:
    struct Tri {
        std::array<size_t, 3> v;
        double lmin, lmax, bmin, bmax;
    };

    // Buckets of 0.05 degrees, each listing the triangles whose box meets it.
    static long cell_key(double b, double l) {
        return static_cast<long>(std::floor(b / 0.05)) * 100000 + static_cast<long>(std::floor(l / 0.05));
    }
    void index() const {
        if (!cells_.empty()) return;
        for (size_t t = 0; t < triangles_.size(); ++t) {
            const Tri &tri = triangles_[t];
            for (long i = static_cast<long>(std::floor((tri.bmin - 1e-9) / 0.05));
                 i <= static_cast<long>(std::floor((tri.bmax + 1e-9) / 0.05)); ++i)
                for (long j = static_cast<long>(std::floor((tri.lmin - 1e-9) / 0.05));
                     j <= static_cast<long>(std::floor((tri.lmax + 1e-9) / 0.05)); ++j)
                    cells_[i * 100000 + j].push_back(t);
        }
    }
    mutable std::map<long, std::vector<size_t>> cells_;

    static bool fail(std::string *error, const std::string &why) {
        if (error) *error = why;
        return false;
    }

    // The numbers of the array of arrays that follows key, flattened.
    static bool numbers(const std::string &text, const char *key, std::vector<double> *out) {
        size_t pos = text.find(key);
        if (pos == std::string::npos) return false;
        pos += std::char_traits<char>::length(key);
        int depth = 1;
        while (pos < text.size() && depth > 0) {
            const char c = text[pos];
            if (c == '[') {
                ++depth;
                ++pos;
            } else if (c == ']') {
                --depth;
                ++pos;
            } else if (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                ++pos;
            } else {
                char *end = nullptr;
                const double x = std::strtod(text.c_str() + pos, &end);
                if (end == text.c_str() + pos) return false;
                out->push_back(x);
                pos = static_cast<size_t>(end - text.c_str());
            }
        }
        return depth == 0 && !out->empty();
    }

    std::vector<std::array<double, 4>> vertices_;
    std::vector<Tri> triangles_;
};

// The national triangulation committed under data/ (KFORM_DATA_DIR), read
// once per test program; a file that cannot be read fails the test that asks.
#ifdef KFORM_DATA_DIR
#include <gtest/gtest.h>

inline const Triangulation &national_triangulation() {
    static Triangulation tin;
    static bool loaded = false;
    if (!loaded) {
        std::string error;
        if (!tin.load(std::string(KFORM_DATA_DIR) + "/no_kv_ETRS89NO_NGO48_TIN.json", &error))
            ADD_FAILURE() << error;
        loaded = true;
    }
    return tin;
}
#endif
