// build.cpp - finds and loads a kform build and resolves its exports.
#include "build.h"
#include "norge/description.h"

#include <algorithm>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#ifndef KFORM_MULTIARCH
#define KFORM_MULTIARCH ""
#endif

namespace kform::api {

namespace {

// Looks up one export and, where it is absent, appends its name to a comma-separated list, so two
// missing exports give "_a, _b" and the caller can report all of them at once.
template <class Fn>
void resolve(void *handle, const char *name, Fn &fn, std::string &missing) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn) missing += std::string(missing.empty() ? "" : ", ") + name;
}

}  // namespace

// dladdr names the file of the loaded object that holds the address; the folder is everything
// before its last slash, and "." when the file is unknown or its name has no slash.
std::string folder_of(const void *address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return ".";
    std::string file = info.dli_fname;
    auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

std::string program_folder() {
    char buf[4096];
    // readlink does not terminate the text it writes, so only the n bytes it reports are used.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

bool load_build(const std::string &name, const std::string &anchor, Build &build,
                std::string &error) {
    std::vector<std::string> candidates;
    // A name holding a slash or ".so" is taken as a file and tried on its own, with no search.
    if (name.find('/') != std::string::npos || name.find(".so") != std::string::npos) {
        candidates.push_back(name);
    } else {
        const std::string file = "libkform_" + name + ".so";
        if (const char *dir = std::getenv("KFORM_LIBRARY_DIR"); dir && *dir)
            candidates.push_back(std::string(dir) + "/" + file);
        // Beside the program or module; <prefix>/bin -> <prefix>/lib; the
        // Python package <prefix>/lib/python3/dist-packages/kform -> <prefix>/lib,
        // also in its multiarch folder; the build tree (build/python/kform).
        const std::string multiarch = KFORM_MULTIARCH;
        // From an anchor of <prefix>/lib/python3/dist-packages/kform, "/../../.." reaches
        // <prefix>/lib. From build/python/kform, "/../.." reaches build. The multiarch folder is
        // added only for the upward paths, not for the anchor itself.
        for (const char *up : {"", "/../lib", "/../../..", "/../.."}) {
            candidates.push_back(anchor + up + "/" + file);
            if (!multiarch.empty() && *up)
                candidates.push_back(anchor + up + "/" + multiarch + "/" + file);
        }
        candidates.push_back(file);  // the dynamic loader's own search path
    }
    std::string errors;
    for (const std::string &c : candidates) {
        // RTLD_NOW binds every undefined symbol now, so a build that cannot be completed fails
        // here and not at a later call.
        build.handle = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (build.handle) {
            build.path = c;
            break;
        }
        const char *e = dlerror();
        // Each failed candidate adds its own line, so the final message lists every place tried in
        // order.
        errors += "\n  " + c + ": " + (e ? e : "not loadable");
    }
    if (!build.handle) {
        error = "cannot load the " + name + " build:" + errors;
        return false;
    }
    build.name = name;
    std::string missing;
    resolve(build.handle, "_SosiTrans", build.SosiTrans, missing);
    resolve(build.handle, "_SosiTrans2", build.SosiTrans2, missing);
    resolve(build.handle, "_GeoTrans", build.GeoTrans, missing);
    resolve(build.handle, "_GeoTrans2", build.GeoTrans2, missing);
    resolve(build.handle, "_InitVntf", build.InitVntf, missing);
    resolve(build.handle, "_InitVanta", build.InitVanta, missing);
    resolve(build.handle, "_GetVref", build.GetVref, missing);
    resolve(build.handle, "_VRvnt", build.VRvnt, missing);
    resolve(build.handle, "_Infvnt", build.Infvnt, missing);
    resolve(build.handle, "_finomr", build.finomr, missing);
    resolve(build.handle, "_finomr2", build.finomr2, missing);
    resolve(build.handle, "_EkstrapktOn", build.EkstrapktOn, missing);
    resolve(build.handle, "_EkstrapktOff", build.EkstrapktOff, missing);
    resolve(build.handle, "_SkrivFellespkt", build.SkrivFellespkt, missing);
    resolve(build.handle, "_FinnAkse", build.FinnAkse, missing);
    resolve(build.handle, "_FinnSone", build.FinnSone, missing);
    resolve(build.handle, "_merskl", build.merskl, missing);
    resolve(build.handle, "_K522", build.K522, missing);
    resolve(build.handle, "_grmise", build.grmise, missing);
    resolve(build.handle, "_gdec", build.gdec, missing);
    resolve(build.handle, "_bxtran", build.bxtran, missing);
    // On any missing export the library is closed and the handle cleared, so a caller that checks
    // the handle does not use a partly resolved build.
    if (!missing.empty()) {
        error = build.path + " is not a kform library (missing " + missing + ")";
        dlclose(build.handle);
        build.handle = nullptr;
        return false;
    }
    char text[64];
    int16_t len = 0;
    build.Infvnt(text, &len);
    // The reported length is clamped to 0..64, so a negative or oversized value never reads
    // outside text.
    std::string description(text, static_cast<size_t>(std::clamp<int>(len, 0, 64)));
    // Trailing blanks are removed. An all-blank text gives npos, which plus one wraps to 0 and
    // leaves an empty string.
    description.erase(description.find_last_not_of(' ') + 1);
    build.national = description == NORGE_DESCRIPTION;
    return true;
}

}  // namespace kform::api
