// fuzz_calls.h - one export call decoded from the fuzzer's bytes: which
// export, then its arguments (codes, kinds, zones, numbers, file names and
// name lengths). Shared by the exports fuzz target and by the regression
// tests that replay what it found.
#pragma once

#include "fuzz_util.h"
#include "kform.h"

namespace fuzzcalls {

// A file name for the readers: one of the prepared scratch files, a
// directory, a missing file, a file in a missing folder, or raw bytes.
inline std::string reader_name(Bytes &b) {
    const std::string &d = scratch_dir();
    switch (b.take<uint8_t>() % 8) {
    case 0: return d + "/model.bin";
    case 1: return d + "/extra.txt";
    case 2: return d + "/dir";
    case 3: return d + "/missing";
    case 4: return d + "/no/such/folder/file";
    case 5: return d + "/readonly.txt";
    case 6: return std::string(200, 'n');
    default: {
        std::string s;
        const uint8_t k = b.take<uint8_t>() % 24;
        for (uint8_t i = 0; i < k && b.n; ++i) s += static_cast<char>(b.take<uint8_t>());
        return s;
    }
    }
}

// A file name for SkrivFellespkt. The target works in the scratch directory
// and the names are relative to it, so that a name cut short by a fuzzed
// length (a prefix of the name) still lands inside it; a prefix of an
// absolute name could create files anywhere, such as "/t".
inline std::string writer_name(Bytes &b) {
    switch (b.take<uint8_t>() % 6) {
    case 0: return "out.txt";
    case 1: return "dir";
    case 2: return "no/such/folder/out.txt";
    case 3: return "readonly.txt";
    case 4: return "./";
    default: {
        std::string s = "w";
        const uint8_t k = b.take<uint8_t>() % 8;
        for (uint8_t i = 0; i < k; ++i) s += static_cast<char>('a' + b.take<uint8_t>() % 26);
        return s;
    }
    }
}

inline void call_one(Bytes &b) {
    int16_t st = 0;
    switch (b.take<uint8_t>() % 21) {
    case 0: {
        const int16_t from = b.sosi_code(), to = b.sosi_code();
        const double x = b.coordinate(), y = b.coordinate(), h = b.number();
        double xo = 0, yo = 0, ho = 0;
        SosiTrans(&from, &x, &y, &h, &to, &xo, &yo, &ho, &st);
        break;
    }
    case 1: {
        const int16_t from = b.sosi_code(), to = b.sosi_code();
        const double x = b.coordinate(), y = b.coordinate(), h = b.number();
        double xo = 0, yo = 0, ho = 0, r1 = 0, r2 = 0;
        int32_t flag = 1, count = 0;
        Buffer r3(8), ids(160);
        SosiTrans2(&from, &x, &y, &h, &to, &xo, &yo, &ho, &st, &flag, &r1, &r2, r3.p, &count,
                   ids.p);
        if (count < 0 || count > 20) __builtin_trap();  // more ids than the buffer holds
        break;
    }
    case 2: {
        const int16_t k1 = b.kind(), z1 = b.zone(), k2 = b.kind();
        int16_t z2 = b.zone();
        const double x = b.coordinate(), y = b.coordinate(), h = b.number();
        double xo = 0, yo = 0, ho = 0;
        GeoTrans(&k1, &z1, &x, &y, &h, &k2, &z2, &xo, &yo, &ho, &st);
        break;
    }
    case 3: {
        const int16_t k1 = b.kind(), z1 = b.zone(), k2 = b.kind();
        int16_t z2 = b.zone();
        const double x = b.coordinate(), y = b.coordinate(), h = b.number();
        double xo = 0, yo = 0, ho = 0, r1 = 0, r2 = 0;
        int32_t flag = 1, count = 0;
        Buffer r3(8), ids(160);
        GeoTrans2(&k1, &z1, &x, &y, &h, &k2, &z2, &xo, &yo, &ho, &st, &flag, &r1, &r2, r3.p,
                  &count, ids.p);
        if (count < 0 || count > 20) __builtin_trap();
        break;
    }
    case 4: InitVntf(&st); break;
    case 5: {
        const std::string name = reader_name(b);
        const int16_t len = b.name_length(static_cast<int16_t>(name.size()));
        auto buf = name_buffer(name, len);
        InitVanta(buf->p, &len, &st);
        break;
    }
    case 6: {
        Buffer name(128);
        int16_t len = 0;
        GetVref(name.p, &len, &st);
        break;
    }
    case 7: {
        int16_t major = 0, minor = 0;
        VRvnt(&major, &minor);
        break;
    }
    case 8: {
        Buffer text(64);
        int16_t len = 0;
        Infvnt(text.p, &len);
        break;
    }
    case 9: {
        const double B = b.number(), L = b.number();
        int32_t r = 0;
        finomr(&B, &L, &r);
        break;
    }
    case 10: {
        const double B = b.number(), L = b.number();
        int32_t r = 0, count = 0;
        double *lat = new double[5], *lon = new double[5];
        finomr2(&B, &L, &r, lat, lon, &count);
        delete[] lat;
        delete[] lon;
        break;
    }
    case 11: {
        const std::string name = reader_name(b);
        const int16_t len = b.name_length(static_cast<int16_t>(name.size()));
        static const int16_t modes[] = {1, 2, 0, -1, 3, 32767};
        const int16_t mode = b.pick(modes, 6);
        auto buf = name_buffer(name, len);
        EkstrapktOn(buf->p, &len, &mode, &st);
        break;
    }
    case 12: EkstrapktOff(); break;
    case 13: {
        const std::string name = writer_name(b);
        const int16_t len = b.name_length(static_cast<int16_t>(name.size()));
        st = b.take<uint8_t>() < 224 ? 0 : b.take<int16_t>();
        auto buf = name_buffer(name, len);
        SkrivFellespkt(buf->p, &len, &st);
        break;
    }
    case 14: {
        const double l = b.number();
        int32_t axis = b.take<int32_t>();
        FinnAkse(&l, &axis);
        break;
    }
    case 15: {
        const double l = b.number();
        int32_t zone = b.take<int32_t>();
        FinnSone(&l, &zone);
        break;
    }
    case 16: {
        static const int16_t datums[] = {1, 2, 3, 0, 4, -1};
        const int16_t datum = b.pick(datums, 6), zone = b.zone();
        const double lat = b.number(), lon = b.number();
        double conv = 0, sc = 0;
        merskl(&datum, &lat, &lon, &zone, &conv, &sc);
        break;
    }
    case 17: {
        const double lat = b.number(), lon = b.number();
        int16_t sheet = 0, quarter = 0, flag = 0;
        K522(&lat, &lon, &sheet, &quarter, &flag);
        break;
    }
    case 18: {
        const double a = b.coordinate();
        int16_t d = 0, m = 0;
        double s = 0;
        grmise(&a, &d, &m, &s);
        break;
    }
    case 19: {
        const double lat = b.number(), lon = b.number();
        double g = 0;
        gdec(&lat, &lon, &g, &st);
        break;
    }
    default: {
        double a = b.number(), f = b.number(), lat = b.number(), lon = b.number(),
               h = b.number(), X = b.coordinate(), Y = b.coordinate(), Z = b.coordinate();
        int32_t s32 = 0;
        bxtran(&a, &f, &lat, &lon, &h, &X, &Y, &Z, &s32);
        break;
    }
    }
}

// One input: from the same state every time (no extra points, the good
// geoid model named), a sequence of at most six calls.
inline void replay(const uint8_t *data, size_t size) {
    EkstrapktOff();
    const std::string model = scratch_dir() + "/model.bin";
    const int16_t model_len = static_cast<int16_t>(model.size());
    int16_t st = 0;
    InitVanta(model.c_str(), &model_len, &st);
    Bytes b{data, size};
    for (int call = 0; call < 6 && b.n > 0; ++call) call_one(b);
}

}  // namespace fuzzcalls
