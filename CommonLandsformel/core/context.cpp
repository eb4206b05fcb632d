// context.cpp - conversions of one position or of many through the chain of
// GeoTrans2, and the settings a Context shares with the exported functions
// (geoid model file, extra common points).
#include <algorithm>
#include <cstring>
#include <limits>

#include "conversion.h"
#include "core/core.h"
#include "dataset.h"
#include "kform.h"

namespace kform {

namespace {
// A length for the exports' 16-bit length argument: a longer text becomes
// one the exports refuse as too long, never a wrapped short one.
int16_t text_length(std::string_view text) {
    return static_cast<int16_t>(std::min<std::size_t>(text.size(), std::numeric_limits<int16_t>::max()));
}
}  // namespace

int16_t Context::set_geoid(std::string_view path) {
    const std::string name(path);
    const int16_t len = text_length(path);
    int16_t status = 0;
    InitVanta(name.c_str(), &len, &status);
    return status;
}

int16_t Context::use_extra(std::string_view path, int16_t mode) {
    const std::string name(path);
    const int16_t len = text_length(path);
    int16_t status = 0;
    EkstrapktOn(name.c_str(), &len, &mode, &status);
    return status;
}

void Context::no_extra() { EkstrapktOff(); }

Result Context::convert(const api::System &from, const api::System &to, const Position &in,
                        const api::Units &units) const {
    Result r;
    std::memset(r.ids, ' ', sizeof r.ids);
    double x = in.x, y = in.y;
    api::to_library_units(from, units, x, y);
    ReportingStorage rep;
    r.zone = to.zone;
    geo_trans(from.kind, from.zone, x, y, in.h, to.kind, r.zone, r.p.x, r.p.y, r.p.h, r.status,
              rep.refs());
    if (api::converted(r.status)) api::from_library_units(to, units, r.p.x, r.p.y);
    r.count = std::max(0, std::min(rep.count, 20));
    if (api::converted(r.status)) std::memcpy(r.ids, rep.ids, 8 * static_cast<std::size_t>(r.count));
    return r;
}

void Context::convert(const api::System &from, const api::System &to, const Position *in,
                      Result *out, std::size_t n, const api::Units &units) const {
    for (std::size_t i = 0; i < n; ++i) out[i] = convert(from, to, in[i], units);
}

std::vector<CommonPoint> Context::common_points() const {
    const DataSet &ds = dataset();
    std::vector<CommonPoint> points(static_cast<std::size_t>(std::max(ds.n, 0)));
    for (std::size_t i = 0; i < points.size(); ++i) {
        CommonPoint &p = points[i];
        std::memcpy(p.nr, ds.nr[i], 8);
        p.b = ds.b[i];
        p.l = ds.l[i];
        p.db = ds.db[i];
        p.dl = ds.dl[i];
    }
    return points;
}

Context &default_context() {
    static Context context;
    return context;
}

}  // namespace kform
