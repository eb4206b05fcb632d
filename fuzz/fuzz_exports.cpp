// Fuzz target: every export with arbitrary codes, kinds, zones, numbers
// (NaN, infinities, subnormals, huge values) and name lengths (negative, 0,
// 127, 128, 32767). One input is a short sequence of calls, so that state
// left by one export (extra points, the geoid file name) meets the next.
// Every caller buffer is a heap block of exactly the documented size.
#include "fuzz_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = use_scratch_tmpdir() && chdir(scratch_dir().c_str()) == 0 && [] {
        const std::string ini = "[Geoide]\nFileName=model.bin\nFilePath=" + scratch_dir() + "/\n";
        write_file(scratch_dir() + "/vntfnor.ini", ini.data(), ini.size());
        return true;
    }();
    // The names the calls write are relative to the scratch directory.
    if (!ready) std::abort();
    fuzzcalls::replay(data, size);
    return 0;
}
