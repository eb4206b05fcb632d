// library.cpp - finds and loads a kform library and resolves its exports.
#include "library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace kformcli {

namespace {

// The running program's folder. It uses /proc/self/exe when readlink succeeds, otherwise argv[0]
// as given, and "." when the path has no slash. readlink does not add a terminator, so exactly n
// bytes are copied.
std::string program_dir(const char *self) {
    std::string exe;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        exe.assign(buf, static_cast<size_t>(n));
    } else if (self) {
        exe = self;
    }
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

template <class Fn>
bool resolve(void *handle, const char *name, Fn &fn, std::string &missing) {
    // dlsym's void pointer is cast to the member's function type. Nothing here checks that the
    // export's real signature matches that type.
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    // Builds a comma-separated list, so the error names every missing export, not just the first.
    if (!fn) missing += std::string(missing.empty() ? "" : ", ") + name;
    return fn != nullptr;
}

}  // namespace

bool load_library(const std::string &build, const char *self, Library &lib, std::string &error) {
    std::vector<std::string> candidates;
    // A build containing '/' or ".so" is tried as given. A bare name becomes libkform_NAME.so,
    // searched in order. Example: norge with the program in /opt/k/bin tries
    // /opt/k/bin/libkform_norge.so, then /opt/k/bin/../lib/libkform_norge.so, then
    // libkform_norge.so through the loader's search path.
    if (build.find('/') != std::string::npos || build.find(".so") != std::string::npos) {
        candidates.push_back(build);
    } else {
        const std::string file = "libkform_" + build + ".so";
        const std::string dir = program_dir(self);
        candidates.push_back(dir + "/" + file);
        candidates.push_back(dir + "/../lib/" + file);
        candidates.push_back(file);  // the dynamic loader's own search path
    }
    std::string errors;
    for (const std::string &c : candidates) {
        // RTLD_NOW makes a library with unresolved symbols fail here, not during a conversion.
        // RTLD_LOCAL keeps a build's symbols from serving another loaded build, such as a fallback
        // with the same export names.
        lib.handle = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib.handle) {
            lib.path = c;
            break;
        }
        // dlerror is read straight after the failed dlopen, so each candidate keeps its own
        // reason.
        const char *e = dlerror();
        errors += "\n  " + c + ": " + (e ? e : "not loadable");
    }
    if (!lib.handle) {
        error = "cannot load the " + build + " build:" + errors;
        return false;
    }
    std::string missing;
    // Each export is resolved even after one is missing, so the list is complete.
    resolve(lib.handle, "_SosiTrans", lib.SosiTrans, missing);
    resolve(lib.handle, "_SosiTrans2", lib.SosiTrans2, missing);
    resolve(lib.handle, "_GeoTrans", lib.GeoTrans, missing);
    resolve(lib.handle, "_GeoTrans2", lib.GeoTrans2, missing);
    resolve(lib.handle, "_InitVntf", lib.InitVntf, missing);
    resolve(lib.handle, "_InitVanta", lib.InitVanta, missing);
    resolve(lib.handle, "_GetVref", lib.GetVref, missing);
    resolve(lib.handle, "_VRvnt", lib.VRvnt, missing);
    resolve(lib.handle, "_Infvnt", lib.Infvnt, missing);
    resolve(lib.handle, "_finomr", lib.finomr, missing);
    resolve(lib.handle, "_finomr2", lib.finomr2, missing);
    resolve(lib.handle, "_EkstrapktOn", lib.EkstrapktOn, missing);
    resolve(lib.handle, "_EkstrapktOff", lib.EkstrapktOff, missing);
    resolve(lib.handle, "_SkrivFellespkt", lib.SkrivFellespkt, missing);
    resolve(lib.handle, "_FinnAkse", lib.FinnAkse, missing);
    resolve(lib.handle, "_FinnSone", lib.FinnSone, missing);
    resolve(lib.handle, "_merskl", lib.merskl, missing);
    resolve(lib.handle, "_K522", lib.K522, missing);
    resolve(lib.handle, "_grmise", lib.grmise, missing);
    resolve(lib.handle, "_gdec", lib.gdec, missing);
    resolve(lib.handle, "_bxtran", lib.bxtran, missing);
    // A library lacking any export is closed, and its handle reset to null so the failed Library
    // does not keep it open.
    if (!missing.empty()) {
        error = lib.path + " is not a kform library (missing " + missing + ")";
        dlclose(lib.handle);
        lib.handle = nullptr;
        return false;
    }
    return true;
}

}  // namespace kformcli
