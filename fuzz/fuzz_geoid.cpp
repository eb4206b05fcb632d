// Fuzz target: opening a geoid model file with arbitrary contents and looking
// up heights at arbitrary positions, directly and through a conversion to
// earth-centred coordinates.
#include "fuzz_util.h"
#include "kform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bytes b{data, size};
    const double lat = b.number(), lon = b.number();
    const std::string path = write_scratch("model.bin", b.p, b.n);
    const int16_t len = static_cast<int16_t>(path.size());
    int16_t st = 0;
    InitVanta(path.c_str(), &len, &st);
    double h = 0;
    gdec(&lat, &lon, &h, &st);
    const int16_t k1 = 6, k2 = 8, z1 = 0;
    int16_t z2 = 0;
    const double x = lat * 206264.806247, y = lon * 206264.806247, hh = 10.0;
    double xo, yo, ho;
    GeoTrans(&k1, &z1, &x, &y, &hh, &k2, &z2, &xo, &yo, &ho, &st);
    return 0;
}
