// info.cpp - "kform info" and "kform systems": what a build is (its data
// set, area, common points, geoid and height models) and which coordinate
// and height systems the command knows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "datasets.h"
#include "heights.h"

namespace kformcli {

namespace {

void print_height_systems() {
    std::printf("\nHeight systems, appended to a name as in euref89-geo+nn2000 (the other side\n"
                "then has EUREF89 ellipsoidal heights unless it names one too):\n"
                "+nn2000, +5941  NN2000 heights, through HREF2018B (EPSG:25832+5941)\n"
                "+nn1954, +5776  NN1954 heights, through href2008a (EPSG:4258+5776)\n"
                "\nUTM zones 1-60 other than 31-36 are taken by name (euref89-utm20,\n"
                "ed50-utm45) and, for 28-38, by EPSG code.\n");
}

// The geoid model in use (name as GetVref gives it), what it is and whether

void print_model_info(const std::string &name) {
    using kform::api::HeightSystem;
    std::printf("geoid model:    %s\n", name.empty() ? "(none)" : name.c_str());
    if (!name.empty())
        std::printf("                %s (%s)\n", kform::api::describe_model(name),
                    kform::api::model_file_present(name) ? "file present" : "FILE MISSING");
    for (HeightSystem hs : {HeightSystem::nn2000, HeightSystem::nn1954}) {
        const bool first = hs == HeightSystem::nn2000;
        const std::string path = kform::api::model_path(hs, kform::api::program_folder());
        std::printf("%s %s %s (%s)\n", first ? "height models: " : "               ",
                    first ? "+nn2000" : "+nn1954", path.c_str(),
                    kform::api::model_file_present(path) ? "file present" : "FILE MISSING");
    }
}

}  // namespace

int run_info(const Library &lib, const Options &opt) {
    // The build's own points, before extra points can change its conversions.
    std::string points_error;
    const std::vector<kform::api::DataPoint> *points = kform::api::build_points(lib, points_error);
    // A failed --geoid or --extra is reported, and the rest still shown.
    const bool configured = configure(lib, opt);
    char text[64];
    int16_t len = 0, major = 0, minor = 0, st = 0;
    lib.Infvnt(text, &len);
    lib.VRvnt(&major, &minor);
    std::printf("library:        %s\n", lib.path.c_str());
    std::printf(
        "municipal formula: %s (version %d.%d)\n",
        latin1_to_utf8(trim_text(text, static_cast<size_t>(std::clamp<int>(len, 0, 64)))).c_str(),
        major, minor);
    double lat[5], lon[5], zero = 0, l = 0;
    int32_t result = 0, count = 0;
    lib.finomr2(&zero, &l, &result, lat, lon, &count);
    std::printf("area polygon (NGO1948 degrees, Greenwich):\n");
    for (int i = 0; i < std::min(count, 5); ++i) std::printf("  %.4f %.4f\n", lat[i], lon[i]);
    if (lib.national) {
        const kform::api::Folds folds = kform::api::national_folds();
        std::printf("folds:          %d areas where triangles overlap and their answers differ by "
                    "more than 1 mm,\n                up to %.2f m; lines there are marked fold=\n",
                    folds.areas, folds.worst);
    }
    if (points)
        std::printf("common points:  %zu\n", points->size());
    else
        std::printf("common points:  unknown: %s\n", points_error.c_str());
    // The whole name as the library opens it: its length from GetVref ends
    // at the first blank, and a name may hold blanks.
    char name[128] = {};
    int16_t nlen = 0;
    lib.GetVref(name, &nlen, &st);
    print_model_info(trim_text(name, strnlen(name, sizeof name)));
    return configured ? 0 : 1;
}

int run_systems() {
    std::printf("%-15s %-5s %-10s %s\n", "name", "SOSI", "EPSG", "system");
    for (const System &s : kform::api::systems())
        std::printf("%-15s %-5s %-10s %s\n", s.name.c_str(),
                    s.sosi ? std::to_string(s.sosi).c_str() : "-",
                    s.epsg ? ("EPSG:" + std::to_string(s.epsg)).c_str() : "-", s.description.c_str());
    print_height_systems();
    return 0;
}


}  // namespace kformcli
