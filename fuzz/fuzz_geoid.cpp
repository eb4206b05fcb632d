// Fuzz target: opening a geoid model file with arbitrary contents and looking
// up heights at arbitrary positions, with both cell searches and with and
// without the trace file, directly, through gdec and through a conversion to
// earth-centred coordinates.
//
// Input: one flag byte, three queries of 17 bytes each, then the model file.
// A query is a selector byte and 16 bytes: selector % 4 == 0 takes two raw
// doubles (latitude, longitude in degrees); 1 places the point at a fraction
// (two 16-bit numbers) of the box the model's header describes, a little
// beyond it on every side; 2 puts it on a node (row and column numbers);
// 3 takes two of the awkward numbers.
#include <cmath>

#include "fuzz_util.h"
#include "geoid.h"
#include "kform.h"

namespace {

constexpr size_t kQueryBytes = 17;
constexpr size_t kPrefix = 1 + 3 * kQueryBytes;

struct Header {
    bool valid = false, swapped = false;
    double row_min = 0, row_max = 0, col_min = 0, col_max = 0, row_step = 1, col_step = 1;
    int32_t projected = 0, zone = 0;
};

template <class T>
T field(const uint8_t *p, bool swap) {
    uint8_t tmp[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) tmp[i] = swap ? p[sizeof(T) - 1 - i] : p[i];
    T v;
    std::memcpy(&v, tmp, sizeof(T));
    return v;
}

Header read_header(const uint8_t *p, size_t n) {
    Header h;
    if (n < 64) return h;
    h.swapped = field<int32_t>(p, false) != 777;
    if (field<int32_t>(p, h.swapped) != 777) return h;
    h.row_min = field<double>(p + 4, h.swapped);
    h.row_max = field<double>(p + 12, h.swapped);
    h.col_min = field<double>(p + 20, h.swapped);
    h.col_max = field<double>(p + 28, h.swapped);
    h.row_step = field<double>(p + 36, h.swapped);
    h.col_step = field<double>(p + 44, h.swapped);
    h.projected = field<int32_t>(p + 52, h.swapped);
    h.zone = field<int32_t>(p + 60, h.swapped);
    h.valid = true;
    return h;
}

// Latitude and longitude (degrees) of grid coordinates: geographic grids
// are in degrees already; projected ones are taken as EUREF89 UTM.
void to_degrees(const Header &h, double row, double col, double &lat, double &lon) {
    if (!h.projected) {
        lat = row;
        lon = col;
        return;
    }
    const int16_t k1 = 7, k2 = 6;
    const int16_t z1 = static_cast<int16_t>(h.zone >= 1 && h.zone <= 60 ? h.zone : 32);
    int16_t z2 = 0, st = 0;
    const double hh = 0;
    double la = 0, lo = 0, ho = 0;
    GeoTrans(&k1, &z1, &row, &col, &hh, &k2, &z2, &la, &lo, &ho, &st);
    lat = la / 3600.0;
    lon = lo / 3600.0;
}

void query(Bytes &q, const Header &h, double &lat, double &lon) {
    const uint8_t sel = q.take<uint8_t>();
    switch (sel % 4) {
    case 0:
        lat = q.take<double>();
        lon = q.take<double>();
        return;
    case 1: {
        const double fr = q.take<uint16_t>() / 65535.0 * 1.2 - 0.1;
        const double fc = q.take<uint16_t>() / 65535.0 * 1.2 - 0.1;
        to_degrees(h, h.row_min + fr * (h.row_max - h.row_min),
                   h.col_min + fc * (h.col_max - h.col_min), lat, lon);
        return;
    }
    case 2: {
        const double r = q.take<uint16_t>(), c = q.take<uint16_t>();
        to_degrees(h, h.row_min + r * h.row_step, h.col_min + c * h.col_step, lat, lon);
        return;
    }
    default:
        lat = q.number();
        lon = q.number();
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool tmpdir = use_scratch_tmpdir();
    (void)tmpdir;
    const uint8_t flags = size > 0 ? data[0] : 0;
    const uint8_t *model = size > kPrefix ? data + kPrefix : data + size;
    const size_t model_size = size > kPrefix ? size - kPrefix : 0;
    const std::string path = write_scratch("query-model.bin", model, model_size);
    const int16_t len = static_cast<int16_t>(path.size());
    int16_t st = 0;
    InitVanta(path.c_str(), &len, &st);
    const Header h = read_header(model, model_size);

    for (int k = 0; k < 3; ++k) {
        const size_t at = 1 + k * kQueryBytes;
        Bytes q{size > at ? data + at : data + size,
                size > at ? (size - at < kQueryBytes ? size - at : kQueryBytes) : 0};
        double lat = 0, lon = 0;
        query(q, h, lat, lon);
        const kform::GeoidVariant variant{(flags >> k & 1) != 0, (flags >> (k + 3) & 1) != 0};
        double height = 0;
        int32_t status = 0;
        kform::geoid_height_variant(lat, lon, height, status, variant);
        if (status != 0 && status != KFORM_ST_GEOID_RECORD && status != KFORM_ST_GEOID_OUTSIDE &&
            status != KFORM_ST_GEOID_FILE)
            __builtin_trap();
        if (status == 0 && !std::isfinite(height)) __builtin_trap();  // success must be a number
        if (k == 0) {
            const double rlat = lat * 0.017453292519943295, rlon = lon * 0.017453292519943295;
            gdec(&rlat, &rlon, &height, &st);
        } else if (k == 1) {
            // EUREF89 geographic (arc seconds) to earth-centred: the height
            // passes through the geoid.
            const int16_t k1 = 6, k2 = 8, z1 = 0;
            int16_t z2 = 0;
            const double x = lat * 3600.0, y = lon * 3600.0, hh = 10.0;
            double xo, yo, ho;
            GeoTrans(&k1, &z1, &x, &y, &hh, &k2, &z2, &xo, &yo, &ho, &st);
        }
    }
    return 0;
}
