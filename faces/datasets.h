// datasets.h - the common points each build carries, read from the same
// generated tables the builds are linked from: identifier, NGO1948 position
// and the EUREF89-minus-NGO1948 shift there. For the national build these
// are the vertices of its triangulation. A face learns a build's own points
// here instead of asking the build to write them to a file.
#pragma once

#include <string>
#include <vector>

#include "build.h"

namespace kform::api {

// One common point: identifier (trailing blanks removed), NGO1948 latitude
// and longitude east of Greenwich, EUREF89 minus NGO1948 latitude and
// longitude, all in degrees.
struct DataPoint {
    std::string id;
    double b, l, db, dl;
};

// The points of the data set of the build `name` ("fjellstad",
// "skjarholm_gml", "skjarholm_ny", "norge"), in the order of its table;
// null for any other name.
const std::vector<DataPoint> *data_set_points(const std::string &name);

// The points of the loaded build: found by the name it was loaded by, or for
// a path by the file name libkform_NAME.so, and checked against the build
// itself (it must convert points of the data set, first, middle and last,
// from NGO1948 to where the data set has them in EUREF89). Null with a
// message in error when the build is none of the known ones or its data set
// is not the one known by its name. Call it before extra points are read:
// points used alone would move the build's conversions away from its data set.
const std::vector<DataPoint> *build_points(const Build &build, std::string &error);

// The folds of the national build's triangulation in NGO1948 coordinates:
// how many groups of overlapping triangles give answers more than 1 mm
// apart, and the largest difference in metres.
struct Folds {
    int areas;
    double worst;
};
Folds national_folds();

}  // namespace kform::api
