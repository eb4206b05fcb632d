// Fuzz target: the extra-points reader with arbitrary file contents, followed
// by conversions through the municipal formula that use the points read, in
// both directions and at the fixture points' positions and beyond them.
// The lowest bit of the first byte chooses the mode (1: data set plus extra
// points, 2: extra points alone); the byte stays part of the file.
#include "fuzz_util.h"
#include "kform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool tmpdir = use_scratch_tmpdir();
    (void)tmpdir;
    const int16_t mode = size > 0 && (data[0] & 1) ? 2 : 1;
    const std::string path = write_scratch("extra.in", data, size);
    const int16_t len = static_cast<int16_t>(path.size());
    int16_t st = 0;
    EkstrapktOn(path.c_str(), &len, &mode, &st);

    // (from, x, y, to): NGO1948 axes 1 and 2 to EUREF89 UTM zone 32 and back.
    struct Case {
        int16_t from;
        double x, y;
        int16_t to;
    };
    static const Case cases[] = {
        {2, 22480.961, -40544.596, 22},  {2, 17012.789, -49433.041, 22},
        {1, -14000.0, 40000.0, 22},      {22, 6451814.663, 423331.937, 2},
        {22, 6457170.466, 435177.569, 1}, {2, 400000.0, 200000.0, 22},
    };
    for (const Case &c : cases) {
        const double h = 0;
        double xo = 0, yo = 0, ho = 0, r1 = 0, r2 = 0;
        int32_t flag = 1, count = 0;
        Buffer r3(8), ids(160);
        SosiTrans2(&c.from, &c.x, &c.y, &h, &c.to, &xo, &yo, &ho, &st, &flag, &r1, &r2, r3.p,
                   &count, ids.p);
        if (count < 0 || count > 20) __builtin_trap();  // more ids than the buffer holds
    }
    EkstrapktOff();
    return 0;
}
