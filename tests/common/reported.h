// reported.h - one conversion through the exports that report the common
// points they used (SosiTrans2, GeoTrans2): their fifteen and seventeen
// arguments in one place, the outputs in one value. Every output starts from
// a marker that no conversion writes, so that a test sees what was written
// and what was left alone; the host passes whichever function it has, linked
// or looked up with dlsym().
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "kform.h"

namespace kform_test {

struct Reported {
    double x = -1, y = -1, h = -1;
    int16_t status = -7;
    int32_t ret = -7;   // SosiTrans2's return value
    int16_t zone = 0;   // GeoTrans2's target zone as written back
    int32_t flag = -7, count = -7;
    double r1 = -7, r2 = -7;
    char r3[8];
    char ids[20][8];

    Reported() {
        std::memset(r3, '#', sizeof r3);
        std::memset(ids, '#', sizeof ids);
    }
    // The i-th identifier, 8 characters as written.
    std::string id(int i) const { return std::string(ids[i], 8); }
    // The identifiers the count says were written, one string of count * 8.
    std::string used_ids() const {
        if (count < 0 || count > 20) return {};
        return std::string(&ids[0][0], static_cast<std::size_t>(count) * 8);
    }
};

inline Reported sosi2(kform_SosiTrans2_fn fn, int16_t from, double x, double y, double h,
                      int16_t to) {
    Reported r;
    r.ret = fn(&from, &x, &y, &h, &to, &r.x, &r.y, &r.h, &r.status, &r.flag, &r.r1, &r.r2, r.r3,
               &r.count, &r.ids[0][0]);
    return r;
}

inline Reported geo2(kform_GeoTrans2_fn fn, int16_t from_kind, int16_t from_zone, double x,
                     double y, double h, int16_t to_kind, int16_t to_zone) {
    Reported r;
    r.zone = to_zone;
    fn(&from_kind, &from_zone, &x, &y, &h, &to_kind, &r.zone, &r.x, &r.y, &r.h, &r.status, &r.flag,
       &r.r1, &r.r2, r.r3, &r.count, &r.ids[0][0]);
    return r;
}

}  // namespace kform_test
