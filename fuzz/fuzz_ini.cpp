// Fuzz target: the vntfnor.ini reader with arbitrary file contents, then the
// name it produced: returned by GetVref and used to open the geoid model.
// The scratch directory (the current directory here) holds a good model,
// model.bin, for ini files that name it.
#include "fuzz_util.h"
#include "kform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool moved = use_scratch_tmpdir() && chdir(scratch_dir().c_str()) == 0;
    (void)moved;
    write_scratch("vntfnor.ini", data, size);
    int16_t st = -99;
    InitVntf(&st);
    if (st != 0 && st != KFORM_ST_NAME_TOO_LONG) __builtin_trap();  // the file is there
    Buffer name(128);
    int16_t len = -99, st2 = -99;
    GetVref(name.p, &len, &st2);
    if (len < 0 || len > 128) __builtin_trap();
    const double lat = 1.0559, lon = 0.1047;  // 60.5 N, 6 E in radians
    double height = 0;
    gdec(&lat, &lon, &height, &st);
    return 0;
}
