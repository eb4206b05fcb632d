// datasets.cpp - the common points of each build from its generated tables
// (komm/<set>/tables.cpp), each set gathered once on its first use, and the
// check that a loaded build carries the data set its name stands for.
#include "datasets.h"

#include <cmath>
#include <cstdint>

#include "fjellstad/tables.h"
#include "norge/tables.h"
#include "skjarholm_gml/tables.h"
#include "skjarholm_ny/tables.h"
#include "statuses.h"
#include "systems.h"
#include "vertex_id.h"

namespace kform::api {

namespace {

std::string trimmed_id(const char (&nr)[8]) {
    size_t n = 8;
    while (n > 0 && (nr[n - 1] == ' ' || nr[n - 1] == '\0')) --n;
    return std::string(nr, n);
}

// A municipal data set: parallel columns of its table.
std::vector<DataPoint> municipal(int n, const char (*nr)[8], const double *b, const double *l,
                                 const double *db, const double *dl) {
    std::vector<DataPoint> points;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) points.push_back({trimmed_id(nr[i]), b[i], l[i], db[i], dl[i]});
    return points;
}

// The national build: each vertex with its EUREF89 and NGO1948 positions
// (longitude first in the table).
std::vector<DataPoint> national() {
    std::vector<DataPoint> points;
    points.reserve(static_cast<size_t>(NORGE_NV));
    for (int32_t i = 0; i < NORGE_NV; ++i) {
        char id[8];
        tin_vertex_id(i, id);
        const double *v = NORGE_VERTICES[i];
        points.push_back({trimmed_id(id), v[3], v[2], v[1] - v[3], v[0] - v[2]});
    }
    return points;
}

// The data set's name of a loaded build: its file is libkform_NAME.so.
std::string set_name(const Build &build) {
    const std::string file = build.path.substr(build.path.find_last_of('/') + 1);
    const std::string prefix = "libkform_", suffix = ".so";
    if (file.size() > prefix.size() + suffix.size() && file.compare(0, prefix.size(), prefix) == 0 &&
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        return file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    return build.name;
}

// Whether the build converts the point from NGO1948 to where the data set
// has it in EUREF89. Both prediction and triangulation reproduce their own
// points to far below a millimetre; 0.0001" is 3 mm.
bool reproduces(const Build &build, const DataPoint &p) {
    const int16_t ngo = 9, euref = 84;  // geographic, seconds of arc
    double b = p.b * 3600.0, l = p.l * 3600.0 - kOsloSeconds, h = 0, eb = 0, el = 0, eh = 0;
    int16_t st = 0;
    build.SosiTrans(&ngo, &b, &l, &h, &euref, &eb, &el, &eh, &st);
    constexpr double kTolerance = 1e-4;
    return converted(st) && std::fabs(eb - (p.b + p.db) * 3600.0) < kTolerance &&
           std::fabs(el - (p.l + p.dl) * 3600.0) < kTolerance;
}

}  // namespace

const std::vector<DataPoint> *data_set_points(const std::string &name) {
    // Each set is gathered on the first use of its own name only.
    if (name == "fjellstad") {
        static const std::vector<DataPoint> points =
            municipal(FJEL_N, FJELNR, FJELB, FJELL, FJELDB, FJELDL);
        return &points;
    }
    if (name == "skjarholm_gml") {
        static const std::vector<DataPoint> points = municipal(
            SKJARGML_N, SKJARGMLNR, SKJARGMLB, SKJARGMLL, SKJARGMLDB, SKJARGMLDL);
        return &points;
    }
    if (name == "skjarholm_ny") {
        static const std::vector<DataPoint> points =
            municipal(SKJARNY_N, SKJARNYNR, SKJARNYB, SKJARNYL, SKJARNYDB, SKJARNYDL);
        return &points;
    }
    if (name == "norge") {
        static const std::vector<DataPoint> points = national();
        return &points;
    }
    return nullptr;
}

const std::vector<DataPoint> *build_points(const Build &build, std::string &error) {
    const std::string name = set_name(build);
    const std::vector<DataPoint> *points = data_set_points(name);
    if (!points) {
        error = "the common points of build " + build.name +
                " are not known (known: fjellstad, skjarholm_gml, skjarholm_ny, norge)";
        return nullptr;
    }
    const size_t n = points->size();
    for (size_t i : {size_t{0}, n / 2, n - 1})
        if (!reproduces(build, (*points)[i])) {
            error = "build " + build.name + " does not carry the " + name +
                    " data set: it converts common point " + (*points)[i].id +
                    " elsewhere than the data set has it";
            return nullptr;
        }
    return points;
}

Folds national_folds() { return Folds{kform::NORGE_FOLD_AREAS, kform::NORGE_FOLD_WORST_M}; }

}  // namespace kform::api
