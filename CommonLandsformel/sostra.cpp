// sostra.cpp - SosiTrans: converts a position between two SOSI coordinate-
// system codes. Ordinary pairs go to the transformation driver; the local
// systems 53 (drawn on NGO1948 axis 1) and 54 (the same on axis 2) meet the
// national systems on axis 1 through the local Helmert step (lokal.cpp). Also
// holds the classification of SOSI codes and the conversion body SosiTrans2
// shares.
#include "conversion.h"
#include "kform.h"

namespace kform {

Reporting reporting_from(int32_t *flag, double *reserved1, double *reserved2, char *reserved3,
                         int32_t *count, char *ids, ReportingStorage &spare) {
    Reporting rep = spare.refs();
    if (flag) rep.flag = flag;
    if (reserved1) rep.reserved1 = reserved1;
    if (reserved2) rep.reserved2 = reserved2;
    if (reserved3) rep.reserved3 = reserved3;
    if (count) rep.count = count;
    if (ids) rep.ids = ids;
    return rep;
}

void classify_sosi(int16_t code, int16_t &kind, int16_t &zone) {
    if (code >= 1 && code <= 8) {
        kind = +Kind::NgoAxis;
        zone = code;
    } else if (code >= 21 && code <= 26) {
        kind = +Kind::EurefUtm;
        zone = static_cast<int16_t>(code + 10);
    } else if (code >= 31 && code <= 36) {
        kind = +Kind::Ed50Utm;
        zone = code;
    } else if (code == 50) {
        kind = +Kind::Ed50Geo;
        zone = 0;
    } else if (code == 84) {
        kind = +Kind::EurefGeo;
        zone = 0;
    } else if (code == 9) {
        kind = +Kind::NgoGeo;
        zone = 0;
    } else {
        kind = +Kind::Unknown;
        zone = 0;
    }
}

int32_t sosi_trans(int16_t from, double x, double y, double h, int16_t to, double &xo,
                   double &yo, double &ho, int16_t &status, const Reporting &rep) {
    status = 0;
    if (from == to) {
        xo = x;
        yo = y;
        ho = h;
        return 0;
    }
    int16_t in_kind = 0, in_zone = 0, out_kind = 0, out_zone = 0;
    classify_sosi(from, in_kind, in_zone);
    classify_sosi(to, out_kind, out_zone);

    if (in_kind != +Kind::Unknown && out_kind != +Kind::Unknown) {
        gdtran(in_kind, in_zone, x, y, h, out_kind, out_zone, xo, yo, ho, status, rep);
        return status;
    }

    // The local system, codes 53 and 54, on one side.
    int16_t local_zone = to == 53 ? 1 : 2;
    if (from == 53 || from == 54) {
        const int16_t target_kind = to == 53 || to == 54 ? kLocalKind : out_kind;
        if (target_kind == kLocalKind) out_zone = local_zone;
        local_trans(kLocalKind, from == 53 ? 1 : 2, x, y, h, target_kind, out_zone, xo, yo, ho,
                    status, rep);
        return status;
    }
    if (to != 53 && to != 54) {
        status = KFORM_ST_UNKNOWN_SYSTEM;
        return status;
    }
    if (in_kind == +Kind::Unknown) {
        status = KFORM_ST_UNKNOWN_SYSTEM;
        return status;
    }
    local_trans(in_kind, in_zone, x, y, h, kLocalKind, local_zone, xo, yo, ho, status, rep);
    return status;
}

}  // namespace kform

namespace {
// Where the reporting values of the prediction go when the host does not ask
// for them; each thread has its own, overwritten by every call of that thread
// that runs the prediction.
thread_local kform::ReportingStorage g_discarded;
}  // namespace

extern "C" {

int32_t SosiTrans(const int16_t *from, const double *x, const double *y, const double *h,
                  const int16_t *to, double *xo, double *yo, double *ho, int16_t *status) {
    if (!status) return KFORM_ST_UNKNOWN_SYSTEM;
    if (!from || !x || !y || !h || !to || !xo || !yo || !ho) {
        *status = KFORM_ST_UNKNOWN_SYSTEM;
        return KFORM_ST_UNKNOWN_SYSTEM;
    }
    return kform::sosi_trans(*from, *x, *y, *h, *to, *xo, *yo, *ho, *status, g_discarded.refs());
}

}  // extern "C"
