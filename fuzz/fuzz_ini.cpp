// Fuzz target: the vntfnor.ini reader with arbitrary file contents.
#include "fuzz_util.h"
#include "kform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool moved = chdir(scratch_dir().c_str()) == 0;
    (void)moved;
    write_scratch("vntfnor.ini", data, size);
    int16_t st = 0, len = 0;
    InitVntf(&st);
    char name[128];
    GetVref(name, &len, &st);
    return 0;
}
