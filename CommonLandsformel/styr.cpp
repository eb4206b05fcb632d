// styr.cpp - chain control: validates the source position against the limits
// of its system kind, then either copies it, or runs the forward chain
// (towards a higher kind, or another zone or axis of the same kind) or the
// inverse chain (towards a lower kind), and reports a failed geoid lookup as
// 200 plus the lookup's status.
#include <cmath>

#include "kform.h"
#include "conversion.h"
#include "validity.h"
#include "national.h"
#include "vntsub/chains.h"

namespace kform {

namespace {

// Limits of the NGO1948 axes, metres: XMIN, XMAX, YMIN, YMAX.
constexpr double kAxisBox[8][4] = {
    {-30000, 816000, -120000, 410000},  {-30000, 816000, -250000, 450000},
    {-30000, 1226000, -380000, 350000}, {55000, 1520000, -240000, 700000},
    {669000, 1520000, -240000, 580000}, {1059000, 1520000, -410000, 420000},
    {1114000, 1520000, -570000, 260000}, {1114000, 1520000, -740000, 140000},
};

// The national build converts NGO1948 positions wherever its triangulation
// does (57.69-71.47 N, 3.97-31.82 E): its axis boxes reach from these
// northings (57.46-72.3 N; the grid series hand over to the exact projection
// beyond their range) and keep the eastings, which bound the series'
// distance from the axis meridian; its geographic longitudes start just
// west of the triangulation (kNgoGeoLongitudeMinNational, inside the
// eastings of axis 1).
constexpr double kNationalAxisNorthing[2] = {-60000, 1600000};

// lo <= v <= hi; false for NaN.
inline bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// UTM zones the chains can work with: a central meridian within the
// longitudes of the earth. A chosen zone is always one of these.
inline bool usable_utm_zone(int32_t zone) { return zone >= 1 && zone <= 60; }

// Zones the chains are asked to work with: a UTM zone outside 1..60 has no
// central meridian on the earth, and an NGO1948 axis outside 1..8 has no
// meridian at all. 0 on a target asks for a chosen zone.
int32_t check_zones(int32_t source_kind, int32_t target_kind, int32_t source_zone,
                    int32_t target_zone) {
    if ((source_kind == +Kind::Ed50Utm || source_kind == +Kind::EurefUtm) &&
        !usable_utm_zone(source_zone))
        return KFORM_ST_BAD_ZONE;
    if ((target_kind == +Kind::Ed50Utm || target_kind == +Kind::EurefUtm) && target_zone != 0 &&
        !usable_utm_zone(target_zone))
        return KFORM_ST_BAD_ZONE;
    if (target_kind == +Kind::NgoAxis && (target_zone < 0 || target_zone > 8))
        return KFORM_ST_BAD_ZONE;
    return 0;
}

}  // namespace

int32_t validate_position(int32_t kind, int32_t zone, double x, double y, double h) {
    const int32_t bad = KFORM_ST_OUT_OF_RANGE;
    switch (kind) {
        case +Kind::Ed50Geo:
        case +Kind::EurefGeo:
            if (!within(x, -kGeoLatitudeLimit, kGeoLatitudeLimit)) return bad;
            if (!within(y, -kGeoLongitudeLimit, kGeoLongitudeLimit)) return bad;
            if (!within(h, kHeightMin, kHeightMax)) return bad;
            return 0;
        case +Kind::Ed50Utm:
        case +Kind::EurefUtm: {
            if (!within(x, -20000000.0, 20000000.0)) return bad;
            const double xs = x > 10000000.0 ? x - 10000000.0 : x;
            const double d = utm_easting_half_width(xs);
            if (!within(y, 500000.0 - d, 500000.0 + d)) return bad;
            if (!within(h, kHeightMin, kHeightMax)) return bad;
            return 0;
        }
        case +Kind::NgoAxis: {
            if (zone < 1 || zone > 8) return bad;
            const double *box = kAxisBox[zone - 1];
            const bool national = build_formula().interpolates();
            const double x0 = national ? kNationalAxisNorthing[0] : box[0];
            const double x1 = national ? kNationalAxisNorthing[1] : box[1];
            if (!within(x, x0, x1)) return bad;
            if (!within(y, box[2], box[3])) return bad;
            if (!within(h, kHeightMin, kHeightMax)) return bad;
            return 0;
        }
        case +Kind::NgoGeo:
            if (!within(x, kNgoGeoLatitudeMin, kNgoGeoLatitudeMax)) return bad;
            if (!within(y,
                        build_formula().interpolates() ? kNgoGeoLongitudeMinNational
                                                         : kNgoGeoLongitudeMin,
                        kNgoGeoLongitudeMax))
                return bad;
            if (!within(h, kHeightMin, kNgoGeoHeightMax)) return bad;
            return 0;
        case +Kind::EurefXyz:
            if (!within(x, -kGeocentricLimit, kGeocentricLimit)) return bad;
            if (!within(y, -kGeocentricLimit, kGeocentricLimit)) return bad;
            if (!within(h, -kGeocentricLimit, kGeocentricLimit)) return bad;
            return 0;
        default:
            return bad;
    }
}

void styr(int32_t source_kind, int32_t target_kind, int32_t source_zone, int32_t &target_zone,
          double x, double y, double h, double &xo, double &yo, double &ho, int32_t &status,
          const Reporting &rep) {
    status = validate_position(source_kind, source_zone, x, y, h);
    if (status != 0) return;
    status = check_zones(source_kind, target_kind, source_zone, target_zone);
    if (status != 0) return;

    int32_t secondary = 0;
    if (source_kind == target_kind) {
        const bool zoned = source_kind == +Kind::Ed50Utm || source_kind == +Kind::NgoAxis ||
                           source_kind == +Kind::EurefUtm;
        if (zoned && source_zone != target_zone) {
            forward_chain(source_kind, target_kind, source_zone, target_zone, x, y, h, xo, yo, ho,
                          status, secondary, rep);
        } else {
            xo = x;
            yo = y;
            ho = h;
        }
    } else if (target_kind > source_kind) {
        forward_chain(source_kind, target_kind, source_zone, target_zone, x, y, h, xo, yo, ho,
                      status, secondary, rep);
    } else {
        inverse_chain(source_kind, target_kind, source_zone, target_zone, x, y, h, xo, yo, ho,
                      status, secondary, rep);
    }
    // A failed geoid lookup leaves a completed conversion with a geoid height
    // of 0, reported as 200 plus the lookup's status. When the chain itself
    // failed, its own status is the one that tells the caller what happened.
    if (secondary != 0 && status == 0) status = secondary + 200;
}

}  // namespace kform
