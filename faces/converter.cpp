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
#include "explain.h"
#include "ntm.h"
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
    const bool from_euref = from_.kind >= 6 && from_.kind <= 8;
    back_to_ngo_ = from_euref && to_.kind >= 2 && to_.kind <= 5;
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
    // The national build reports a fold through the reporting arguments.
    const bool report = points_ || build.national;
    if (by_sosi_) {
        if (report)
            build.SosiTrans2(&sosi_from, &x, &y, &h, &sosi_to, &out.x, &out.y, &out.h, &st, &flag,
                              &r1, &r2, r3, &out.count, out.ids);
        else
            build.SosiTrans(&sosi_from, &x, &y, &h, &sosi_to, &out.x, &out.y, &out.h, &st);
    } else {
        if (report)
            build.GeoTrans2(&kind_from, &zone_from, &x, &y, &h, &kind_to, &out.zone, &out.x,
                             &out.y, &out.h, &st, &flag, &r1, &r2, r3, &out.count, out.ids);
        else
            build.GeoTrans(&kind_from, &zone_from, &x, &y, &h, &kind_to, &out.zone, &out.x,
                            &out.y, &out.h, &st);
    }
    out.count = std::clamp<int32_t>(out.count, 0, 20);
    out.fold = build.national && std::isfinite(r1) ? r1 : 0.0;
    return st;
}

void Converter::convert(double x, double y, double h, Outcome &out, bool has_height) const {
    const double y_in = y;
    to_library(from_, x, y);
    convert_with(build_, x, y, h, out, has_height);
    out.via = false;
    out.seam = std::numeric_limits<double>::quiet_NaN();
    if (fallback_ && back_to_ngo_) {
        settle_seam(x, y, h, out, has_height);
    } else if (fallback_ && (out.status == KFORM_ST_OUT_OF_RANGE || out.status == KFORM_ST_AREA)) {
        Outcome other;
        convert_with(*fallback_, x, y, h, other, has_height);
        if (converted(other.status)) {
            out = other;
            out.via = true;
        }
    }
    if (to_.ntm && (converted(out.status) || out.height_lost)) {
        // The zone of the longitude, where euref89-ntm leaves it open.
        System zoned = to_;
        if (zoned.zone == 0) zoned.zone = static_cast<int16_t>(ntm_zone_of(out.y / 3600.0));
        if (zoned.zone < kFirstNtmZone || zoned.zone > kLastNtmZone) {
            out.status = KFORM_ST_BAD_ZONE;
        } else {
            from_library(zoned, out.x, out.y);
            out.zone = zoned.zone;
        }
    } else if (!to_.ntm) {
        from_library(to_, out.x, out.y);
    }
    double lon = 0, cm = 0;
    if (far_guard_ && converted(out.status) && far_degrees(y_in, out, lon, cm) > kFarDegrees)
        out.status = kStatusFar;
}

double Converter::far_degrees(double y_in, const Outcome &out, double &lon, double &cm) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    lon = cm = nan;
    if (from_.origin != Origin::none) {
        lon = greenwich_degrees(from_, units_, y_in);
        cm = chooses_zone_ ? nan : central_meridian(to_, to_.zone);
    } else if (to_.origin != Origin::none) {
        lon = greenwich_degrees(to_, units_, out.y);
        cm = central_meridian(from_, from_.zone);
    }
    return std::fabs(lon - cm);
}

// Whether an answer of the conversion (library units of the target) lies in
// the area of the first build's formula: the build converts it to EUREF89
// geographic, which it does only inside its area.
bool Converter::lands_inside(const Outcome &o) const {
    int16_t zone_to = 0;
    double xo = 0, yo = 0;
    return first_build(to_.kind, o.zone, o.x, o.y, 6, zone_to, xo, yo);
}

// One horizontal position through the first build's GeoTrans (library
// units, height 0); false where it does not convert it.
bool Converter::first_build(int16_t kind_from, int16_t zone_from, double x, double y,
                            int16_t kind_to, int16_t &zone_to, double &xo, double &yo) const {
    int16_t st = 0;
    double h = 0, ho = 0;
    build_.GeoTrans(&kind_from, &zone_from, &x, &y, &h, &kind_to, &zone_to, &xo, &yo, &ho, &st);
    return st == 0;
}

// Distance in metres between two answers in library units of the target:
// metres for projected systems; seconds of arc for geographic ones, taken
// on a sphere of the earth's mean radius (enough to tell centimetres).
double Converter::distance(const Outcome &a, const Outcome &b) const {
    if (to_.kind == 3 || to_.kind == 4) {
        if (a.zone != b.zone) return std::numeric_limits<double>::infinity();
        return std::hypot(a.x - b.x, a.y - b.y);
    }
    constexpr double kMetresPerSecond = 6371000.0 * 3.141592653589793 / 648000.0;
    const double c = std::cos(0.5 * (a.x + b.x) / 3600.0 * 3.141592653589793 / 180.0);
    return kMetresPerSecond * std::hypot(a.x - b.x, (a.y - b.y) * c);
}

// EUREF89 -> NGO1948 or ED50 with a fallback: the first build's formula
// where its answer lands inside its area, the fallback's where that answer
// lands outside. Where both claim the position, or neither, the line lies
// on the seam between the formulas and the distance between the answers is
// reported; the first build's answer is kept where it claims the position,
// otherwise the fallback's.
void Converter::settle_seam(double x, double y, double h, Outcome &out, bool has_height) const {
    Outcome other;
    convert_with(*fallback_, x, y, h, other, has_height);
    const bool other_ok = converted(other.status);
    // The first build decides its inverse by an approximate position and may
    // refuse one its formula reaches from inside its area: look for that
    // position from the fallback's answer.
    if (!converted(out.status) && other_ok && !heights_) solve_first(x, y, other, out);
    const bool first_ok = converted(out.status);
    const bool first_claims = first_ok && lands_inside(out);
    const bool other_claims = other_ok && !lands_inside(other);
    if (first_claims == other_claims && (first_ok || other_ok))
        out.seam = first_ok && other_ok ? distance(out, other)
                                        : std::numeric_limits<double>::infinity();
    if (!first_claims && other_ok) {
        const double seam = out.seam;
        out = other;
        out.via = true;
        out.seam = seam;
    }
}

// Moves an NGO1948 position (library seconds, longitude from Oslo) to the
// nearest point of the first build's area polygon, a millimetre towards its
// middle; false for a build without a polygon.
bool Converter::nearest_inside(double &lat, double &lon) const {
    double plat[5], plon[5], zero = 0, l = 0;
    int32_t result = 0, count = 0;
    build_.finomr2(&zero, &l, &result, plat, plon, &count);
    if (count < 4 || count > 5) return false;
    const double y = lat / 3600.0, x = lon / 3600.0 + kOsloSeconds / 3600.0;
    double best = HUGE_VAL, by = 0, bx = 0, cy = 0, cx = 0;
    for (int i = 0; i < count - 1; ++i) {
        cy += plat[i] / (count - 1), cx += plon[i] / (count - 1);
        const double ay = plat[i], ax = plon[i], dy = plat[i + 1] - ay, dx = plon[i + 1] - ax;
        const double len = dy * dy + dx * dx;
        const double t = len > 0 ? std::clamp(((y - ay) * dy + (x - ax) * dx) / len, 0.0, 1.0) : 0;
        const double qy = ay + t * dy, qx = ax + t * dx;
        const double d = (qy - y) * (qy - y) + (qx - x) * (qx - x);
        if (d < best) best = d, by = qy, bx = qx;
    }
    const double toward = std::hypot(cy - by, cx - bx);
    if (!(toward > 0)) return false;
    constexpr double kInside = 1e-8;  // degrees, about a millimetre
    lat = (by + kInside * (cy - by) / toward) * 3600.0;
    lon = (bx + kInside * (cx - bx) / toward - kOsloSeconds / 3600.0) * 3600.0;
    return true;
}

// Where the first build's formula takes an NGO1948 position to the EUREF89
// source position (x, y), when its own inverse refused it: from the
// fallback's answer, the NGO1948 position is moved by what the forward
// conversion misses, until it hits within 0.1 mm (the formula is nearly a
// shift, so a few steps do). Found inside the area, it becomes out, in the
// target's units; a step outside the area, or no convergence, leaves out.
void Converter::solve_first(double x, double y, const Outcome &other, Outcome &out) const {
    constexpr int16_t kNgoGeo = 5, kEurefGeo = 6;
    int16_t z = 0;
    double elat = 0, elon = 0, plat = 0, plon = 0, flat = 0, flon = 0;
    if (!first_build(from_.kind, from_.zone, x, y, kEurefGeo, z, elat, elon)) return;
    if (!first_build(to_.kind, other.zone, other.x, other.y, kNgoGeo, z, plat, plon)) return;
    // The first formula at the current position; false outside its area.
    const auto forward = [&] {
        int16_t zone = 0;
        return first_build(kNgoGeo, 0, plat, plon, kEurefGeo, zone, flat, flon);
    };
    // The fallback's answer may lie just outside the area where the first
    // formula's lies just inside: then start from the nearest point of the
    // area's polygon, a millimetre inside.
    if (!forward() && !(nearest_inside(plat, plon) && forward())) return;
    // Seconds of arc; 3e-6" is 0.1 mm. At most eight positions are tried.
    constexpr double kHit = 3e-6;
    for (int step = 0;; ++step) {
        const double dlat = elat - flat, dlon = elon - flon;
        if (std::fabs(dlat) < kHit && std::fabs(dlon) < kHit) {
            Outcome found = out;
            found.zone = to_.zone;
            if (!first_build(kNgoGeo, 0, plat, plon, to_.kind, found.zone, found.x, found.y))
                return;
            found.status = 0;
            found.count = 0;
            out = found;
            return;
        }
        if (step == 7) return;
        plat += dlat;
        plon += dlon;
        if (!forward()) return;  // outside the area
    }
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
                        bool *via, double *fold, double *seam) const {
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
            if (fold) fold[i] = o.fold;
            if (seam) seam[i] = o.seam;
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
