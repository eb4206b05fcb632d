// library_loader.h - loads one kform shared library with dlopen and resolves
// its exports by their underscore names, the way a host application does.
#pragma once

#include <dlfcn.h>

#include <string>

#include "kform.h"

struct KformLibrary {
    void *handle = nullptr;
    std::string build;

    explicit KformLibrary(const std::string &name) : build(name) {
        std::string path = std::string(KFORM_LIB_DIR) + "/libkform_" + name + ".so";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~KformLibrary() {
        if (handle) dlclose(handle);
    }
    KformLibrary(const KformLibrary &) = delete;
    KformLibrary &operator=(const KformLibrary &) = delete;

    template <class Fn>
    Fn get(const char *symbol) const {
        return handle ? reinterpret_cast<Fn>(dlsym(handle, symbol)) : nullptr;
    }
};

// The municipal builds, and every library including the national build.
inline const char *const kBuilds[] = {"fjellstad", "skjarholm_gml", "skjarholm_ny"};
inline const char *const kAllLibraries[] = {"fjellstad", "skjarholm_gml", "skjarholm_ny", "norge"};
