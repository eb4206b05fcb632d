// Fuzz target: the extra-points reader, with arbitrary file contents, followed
// by a conversion through the municipal formula that uses the points read.
#include "fuzz_util.h"
#include "kform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int16_t mode = size > 0 && (data[0] & 1) ? 2 : 1;
    const std::string path = write_scratch("extra.txt", data, size);
    const int16_t len = static_cast<int16_t>(path.size());
    int16_t st = 0;
    EkstrapktOn(path.c_str(), &len, &mode, &st);
    const int16_t from = 1, to = 22;
    const double x = -14000.0, y = 40000.0, h = 0;
    double xo, yo, ho;
    SosiTrans(&from, &x, &y, &h, &to, &xo, &yo, &ho, &st);
    EkstrapktOff();
    return 0;
}
