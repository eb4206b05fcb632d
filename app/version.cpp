// version.cpp - "kform --version" and "kform systems --names": the command's
// own version, the version pair of the build when one loads, and the plain
// list of system names the shell completion offers.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli.h"
#include "heights.h"

#ifndef KFORM_VERSION
#define KFORM_VERSION "unknown"
#endif

namespace kformcli {

int run_version(const Options &opt) {
    std::printf("kform %s\n", KFORM_VERSION);
    // The build is told about when it loads; the command's version stands
    // on its own when none can.
    Library lib;
    std::string error;
    if (!kform::api::load_build(opt.build, kform::api::program_folder(), lib, error)) {
        std::printf("build %s: not loaded (%s)\n", opt.build.c_str(),
                    error.substr(0, error.find('\n')).c_str());
        return 0;
    }
    char text[64];
    int16_t len = 0, major = 0, minor = 0;
    lib.Infvnt(text, &len);
    lib.VRvnt(&major, &minor);
    std::printf("build %s: %s, version %d.%d (%s)\n", opt.build.c_str(),
                latin1_to_utf8(trim_text(text, static_cast<size_t>(std::clamp<int>(len, 0, 64))))
                    .c_str(),
                major, minor, lib.path.c_str());
    return 0;
}

int run_system_names() {
    for (const System &s : kform::api::systems()) std::printf("%s\n", s.name.c_str());
    for (auto hs : {kform::api::HeightSystem::nn2000, kform::api::HeightSystem::nn1954})
        std::printf("+%s\n", kform::api::height_system_name(hs));
    return 0;
}

}  // namespace kformcli
