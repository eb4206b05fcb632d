// kform.cpp - command-line host: loads a kform library with dlopen and calls
// its exports. For now it prints the build information and the area test.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kform.h"

int main(int argc, char **argv) {
    std::string build = argc > 1 ? argv[1] : "fjellstad";
    std::string path = build.find('/') != std::string::npos ? build : "libkform_" + build + ".so";
    if (build.find('/') == std::string::npos) {
        // Look next to this program first.
        std::string self = argv[0];
        auto slash = self.rfind('/');
        if (slash != std::string::npos) path = self.substr(0, slash + 1) + path;
    }
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "kform: cannot load %s: %s\n", path.c_str(), dlerror());
        return 2;
    }
    auto vr = reinterpret_cast<kform_VRvnt_fn>(dlsym(lib, "_VRvnt"));
    auto inf = reinterpret_cast<kform_Infvnt_fn>(dlsym(lib, "_Infvnt"));
    auto fin = reinterpret_cast<kform_finomr_fn>(dlsym(lib, "_finomr"));
    if (!vr || !inf || !fin) {
        std::fprintf(stderr, "kform: %s lacks the kform exports\n", path.c_str());
        return 2;
    }
    int16_t major = 0, minor = 0, len = 0;
    char text[64];
    vr(&major, &minor);
    inf(text, &len);
    std::printf("%.*s (version %d.%d)\n", len, text, major, minor);
    const double lat = (argc > 2 ? std::atof(argv[2]) : 58.25) * M_PI / 180.0;
    const double lon = (argc > 3 ? std::atof(argv[3]) : 7.70) * M_PI / 180.0;
    int32_t inside = 0;
    fin(&lat, &lon, &inside);
    std::printf("NGO1948 %.6f %.6f: %s the area of the municipal formula\n", lat * 180.0 / M_PI,
                lon * 180.0 / M_PI, inside > 0 ? "inside" : "outside");
    dlclose(lib);
    return 0;
}
