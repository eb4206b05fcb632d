// map_trend.cpp - the linear trend of the NGO1948 -> EUREF89 shift over the
// map's common points, which the picture leaves out so that the local signal
// the collocation interpolates shows.
#include <cmath>

#include "map.h"

namespace kformcli {

namespace {

Plane fit_plane(const std::vector<double> &b, const std::vector<double> &l,
                const std::vector<double> &v) {
    Plane p;
    const size_t n = v.size();
    if (n == 0) return p;
    for (size_t i = 0; i < n; ++i) {
        p.b0 += b[i] / static_cast<double>(n);
        p.l0 += l[i] / static_cast<double>(n);
    }
    double a[3][4] = {};
    for (size_t i = 0; i < n; ++i) {
        const double row[3] = {1.0, b[i] - p.b0, l[i] - p.l0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) a[r][c] += row[r] * row[c];
            a[r][3] += row[r] * v[i];
        }
    }
    // Gaussian elimination; a degenerate layout keeps the mean alone.
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(a[k][k]) < 1e-18) {
            p.c[0] = a[0][3] / a[0][0];
            p.c[1] = p.c[2] = 0;
            return p;
        }
        for (int r = k + 1; r < 3; ++r) {
            const double f = a[r][k] / a[k][k];
            for (int c = k; c < 4; ++c) a[r][c] -= f * a[k][c];
        }
    }
    for (int k = 2; k >= 0; --k) {
        double s = a[k][3];
        for (int c = k + 1; c < 3; ++c) s -= a[k][c] * p.c[c];
        p.c[k] = s / a[k][k];
    }
    return p;
}

}  // namespace

Trend fit_trend(const std::vector<Shift> &shifts) {
    Trend t;
    std::vector<double> bs, ls, dbs, dls;
    for (const Shift &s : shifts) {
        bs.push_back(s.ngo.b);
        ls.push_back(s.ngo.l);
        dbs.push_back(s.db);
        dls.push_back(s.dl);
    }
    t.db = fit_plane(bs, ls, dbs);
    t.dl = fit_plane(bs, ls, dls);
    for (size_t i = 0; i < shifts.size(); ++i) {
        t.mean_db += dbs[i];
        t.mean_dl += dls[i];
    }
    if (!shifts.empty()) {
        t.mean_db /= static_cast<double>(shifts.size());
        t.mean_dl /= static_cast<double>(shifts.size());
    }
    return t;
}

}  // namespace kformcli
