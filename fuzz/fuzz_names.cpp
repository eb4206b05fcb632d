// Fuzz target: the names a user types for systems: coordinate system names
// in any letter case, SOSI and EPSG codes ("EPSG:25832", "25832+5941"),
// height-system suffixes and the near-miss suggestion. Whatever is found
// must be found again by its own name and codes, and a suggestion must name
// a system.
#include <cstdint>
#include <string>

#include "heights.h"
#include "systems.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    kform::api::height_system_named(text);
    std::string name, error;
    kform::api::HeightSystem hs = kform::api::HeightSystem::none;
    if (!kform::api::split_height_system(text, name, hs, error)) {
        if (error.empty()) __builtin_trap();  // a refusal says why
        return 0;
    }
    const kform::api::System *s = kform::api::find_system(name);
    if (!s) {
        const std::string near = kform::api::nearest_system_name(name);
        if (!near.empty() && !kform::api::find_system(near)) __builtin_trap();
        return 0;
    }
    if (kform::api::find_system(s->name) != s) __builtin_trap();
    if (s->epsg) {
        const kform::api::System *by_code = kform::api::find_system("EPSG:" + std::to_string(s->epsg));
        if (!by_code || by_code->epsg != s->epsg) __builtin_trap();
    }
    return 0;
}
