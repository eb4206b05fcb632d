// converter.cpp - single and batch conversions through a build (see
// converter.h).
#include "converter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "kform.h"
#include "statuses.h"

namespace kform::api {

Converter::Converter(const Build &build, const System &from, const System &to, Units units,
                     bool zone_given, int16_t zone, bool points, HeightSystem from_hs,
                     HeightSystem to_hs, const std::string &anchor)
    : build_(build), from_(from), to_(to), units_(units), points_(points) {
    if (zone_given) to_.zone = zone;
    chooses_zone_ = api::chooses_zone(to_);
    // SosiTrans where both systems have a code and the target zone is the
    // code's own; GeoTrans for everything else.
    by_sosi_ = from_.sosi != 0 && to_.sosi != 0 && !zone_given && !chooses_zone_;
    lib_from_ = from_;
    lib_to_ = to_;
    if (HeightConversion::needed(from_, from_hs, to_, to_hs)) {
        heights_ = std::make_unique<HeightConversion>(from_, from_hs, to_, to_hs, anchor);
        // Heights and the geocentric step are the height layer's: the build
        // converts a geocentric side as EUREF89 geographic and never reaches
        // its own geoid model.
        const System *geo = find_system("euref89-geo");
        if (geo && from_.geocentric != to_.geocentric) {
            if (from_.geocentric) lib_from_ = *geo;
            if (to_.geocentric) lib_to_ = *geo;
            by_sosi_ = lib_from_.sosi != 0 && lib_to_.sosi != 0 && !zone_given && !chooses_zone_;
        }
    }
}

bool Converter::heights_ready(std::string &error) const {
    return !heights_ || heights_->ready(error);
}

void Converter::to_library(const System &s, double &x, double &y) const {
    to_library_units(s, units_, x, y);
}

void Converter::from_library(const System &s, double &x, double &y) const {
    from_library_units(s, units_, x, y);
}

// The build's own conversion, in its units.
int Converter::step(const Build &build, double x, double y, double h, Outcome &out) const {
    int16_t st = 0;
    int32_t flag = -1;
    double r1 = 0, r2 = 0;
    char r3[8];
    int16_t kind_from = lib_from_.kind, zone_from = lib_from_.zone, kind_to = lib_to_.kind;
    int16_t sosi_from = lib_from_.sosi, sosi_to = lib_to_.sosi;
    out.count = 0;
    out.zone = lib_to_.zone;
    if (by_sosi_) {
        if (points_)
            build.SosiTrans2(&sosi_from, &x, &y, &h, &sosi_to, &out.x, &out.y, &out.h, &st, &flag,
                              &r1, &r2, r3, &out.count, out.ids);
        else
            build.SosiTrans(&sosi_from, &x, &y, &h, &sosi_to, &out.x, &out.y, &out.h, &st);
    } else {
        if (points_)
            build.GeoTrans2(&kind_from, &zone_from, &x, &y, &h, &kind_to, &out.zone, &out.x,
                             &out.y, &out.h, &st, &flag, &r1, &r2, r3, &out.count, out.ids);
        else
            build.GeoTrans(&kind_from, &zone_from, &x, &y, &h, &kind_to, &out.zone, &out.x,
                            &out.y, &out.h, &st);
    }
    out.count = std::clamp<int32_t>(out.count, 0, 20);
    return st;
}

void Converter::convert(double x, double y, double h, Outcome &out, bool has_height) const {
    to_library(from_, x, y);
    convert_with(build_, x, y, h, out, has_height);
    out.via = false;
    if (fallback_ && (out.status == KFORM_ST_OUT_OF_RANGE || out.status == KFORM_ST_AREA)) {
        Outcome other;
        convert_with(*fallback_, x, y, h, other, has_height);
        if (converted(other.status)) {
            out = other;
            out.via = true;
        }
    }
    from_library(to_, out.x, out.y);
}

// One position in library units through one build.
void Converter::convert_with(const Build &build, double x, double y, double h, Outcome &out,
                             bool has_height) const {
    if (heights_) {
        const PositionStep position = [&](double a, double b, double c, double &ao, double &bo,
                                          double &co, int16_t &z) {
            const int st = step(build, a, b, c, out);
            ao = out.x;
            bo = out.y;
            co = out.h;
            z = out.zone;
            return st;
        };
        double xo = 0, yo = 0, ho = 0;
        int16_t zone = to_.zone;
        const bool need = has_height || from_.geocentric || to_.geocentric;
        out.status = static_cast<int16_t>(heights_->convert(build, position, x, y, h, need, xo, yo,
                                                            ho, zone, out.height_lost));
        out.x = xo;
        out.y = yo;
        out.h = ho;
        out.zone = zone;
    } else {
        out.height_lost = false;
        out.status = static_cast<int16_t>(step(build, x, y, h, out));
    }
}

void Converter::convert(size_t n, const double *x, const double *y, const double *h, double *xo,
                        double *yo, double *ho, int16_t *zone, int16_t *status, int threads,
                        bool *via) const {
    const auto run = [&](size_t begin, size_t end) {
        Outcome o;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (size_t i = begin; i < end; ++i) {
            convert(x[i], y[i], h ? h[i] : 0.0, o, h != nullptr);
            const bool ok = converted(o.status);
            xo[i] = ok || o.height_lost ? o.x : nan;
            yo[i] = ok || o.height_lost ? o.y : nan;
            ho[i] = ok ? o.h : nan;
            if (zone) zone[i] = o.zone;
            if (via) via[i] = o.via;
            status[i] = o.status;
        }
    };
    // A thread is worth starting for a few thousand positions at least.
    constexpr size_t kMinPerThread = 2048;
    const size_t parts =
        std::max<size_t>(1, std::min<size_t>(threads > 1 ? size_t(threads) : 1, n / kMinPerThread));
    if (parts == 1) {
        run(0, n);
        return;
    }
    // The threads take the positions in blocks, each the next block not yet
    // taken, about eight a thread: a thread slowed down (by the machine's
    // other work, or by harder positions) leaves more blocks to the others
    // instead of holding up the batch. Each result depends on its own
    // position only, so which thread converts it makes no difference.
    const size_t block = std::max(kMinPerThread, n / (parts * 8));
    std::atomic<size_t> next{0};
    const auto work = [&]() {
        for (;;) {
            const size_t begin = next.fetch_add(block, std::memory_order_relaxed);
            if (begin >= n) return;
            run(begin, std::min(n, begin + block));
        }
    };
    std::vector<std::thread> pool;
    for (size_t p = 1; p < parts; ++p) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();
}

}  // namespace kform::api
