// Fuzz target: every export with arbitrary codes, kinds, zones, numbers
// (NaN, infinities, subnormals, huge values) and name lengths.
#include "fuzz_util.h"
#include "kform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bytes b{data, size};
    const uint8_t which = b.take<uint8_t>();
    const int16_t c1 = b.take<int16_t>(), c2 = b.take<int16_t>();
    int16_t z2 = b.take<int16_t>();
    const double x = b.number(), y = b.number(), h = b.number();
    double xo = 0, yo = 0, ho = 0, r1 = 0, r2 = 0;
    int16_t st = 0;
    int32_t flag = 0, count = 0;
    char r3[8], ids[160], text[128];
    static const int16_t kLengths[] = {-32768, -1, 0, 1, 127, 128, 32767};
    const int16_t len = kLengths[b.take<uint8_t>() % 7];
    char name[128];
    std::memset(name, 'a', sizeof name);
    const std::string missing = scratch_dir() + "/nothing";
    std::memcpy(name, missing.data(), missing.size() < 128 ? missing.size() : 127);
    switch (which % 14) {
    case 0: SosiTrans(&c1, &x, &y, &h, &c2, &xo, &yo, &ho, &st); break;
    case 1: SosiTrans2(&c1, &x, &y, &h, &c2, &xo, &yo, &ho, &st, &flag, &r1, &r2, r3, &count, ids); break;
    case 2: GeoTrans(&c1, &c2, &x, &y, &h, &c1, &z2, &xo, &yo, &ho, &st); break;
    case 3: {
        const int16_t k2 = b.take<int16_t>();
        GeoTrans2(&c1, &c2, &x, &y, &h, &k2, &z2, &xo, &yo, &ho, &st, &flag, &r1, &r2, r3, &count, ids);
        break;
    }
    case 4: InitVanta(name, &len, &st); GetVref(text, &st, &st); break;
    case 5: { int32_t r = 0; double la[5], lo[5]; int32_t n = 0; finomr(&x, &y, &r); finomr2(&x, &y, &r, la, lo, &n); break; }
    case 6: { const int16_t mode = c1; EkstrapktOn(name, &len, &mode, &st); EkstrapktOff(); break; }
    case 7: { int16_t s0 = 0; SkrivFellespkt(name, &len, &s0); break; }
    case 8: { int32_t a = c1, z = c2; FinnAkse(&x, &a); FinnSone(&y, &z); break; }
    case 9: { double conv, sc; merskl(&c1, &x, &y, &c2, &conv, &sc); break; }
    case 10: { int16_t s, q, f; K522(&x, &y, &s, &q, &f); break; }
    case 11: { int16_t d, m; double s; grmise(&x, &d, &m, &s); break; }
    case 12: { double g; gdec(&x, &y, &g, &st); break; }
    case 13: {
        double a = b.number(), f = b.number(), lat = x, lon = y, hh = h, X = b.number(), Y = b.number(), Z = b.number();
        int32_t s32 = 0;
        bxtran(&a, &f, &lat, &lon, &hh, &X, &Y, &Z, &s32);
        break;
    }
    }
    return 0;
}
