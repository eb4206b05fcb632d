// conversion.h - what the conversion exports (SosiTrans, SosiTrans2,
// GeoTrans, GeoTrans2) share: the reporting arguments handed down to the
// municipal prediction, the transformation driver, chain control with the
// coordinate validation, the local Helmert step and the classification of
// SOSI system codes.
//
// Units: the driver takes and returns the caller's units (seconds of arc for
// geographic kinds, NGO1948 longitudes from the Oslo meridian); chain control
// and the validation work in radians with every longitude from Greenwich.
#pragma once

#include <cstdint>

#include "kinds.h"
#include "outcome.h"

namespace kform {

// The six reporting arguments of SosiTrans2 and GeoTrans2, passed unchanged
// from the export through the driver and the chains to the prediction. None
// of the pointers may be null.
struct Reporting {
    int32_t *flag;
    double *reserved1;
    double *reserved2;
    char *reserved3;  // 8 characters
    int32_t *count;
    char *ids;        // 20 x 8 characters
};

// Private storage for the reporting values of the exports that discard them
// (SosiTrans, GeoTrans), and a stand-in for any null pointer a host passes.
struct ReportingStorage {
    int32_t flag = 0;
    double reserved1 = 0.0;
    double reserved2 = 0.0;
    char reserved3[8] = {};
    int32_t count = 0;
    char ids[20 * 8] = {};
    Reporting refs() { return Reporting{&flag, &reserved1, &reserved2, reserved3, &count, ids}; }
};

// Builds the reporting arguments from the host's pointers, taking the
// matching field of spare for every pointer that is null.
Reporting reporting_from(int32_t *flag, double *reserved1, double *reserved2, char *reserved3,
                         int32_t *count, char *ids, ReportingStorage &spare);

// ---- SOSI codes -----------------------------------------------------------
// Kind and zone of a SOSI code; kind 0 for unknown codes and for 53 and 54.
void classify_sosi(int16_t code, int16_t &kind, int16_t &zone);

// ---- Transformation driver -----------------------------------------------
// Converts (x, y, h) in caller units from kind/zone to kind/zone. A target
// zone of 0 for kinds 3, 4 and 7 receives the zone chosen on the way. status
// is always written.
void gdtran(int16_t source_kind, int16_t source_zone, double x, double y, double h,
            int16_t target_kind, int16_t &target_zone, double &xo, double &yo, double &ho,
            int16_t &status, const Reporting &rep);

// The status of an export that runs the driver more than once. A step that
// completed with a geoid height of 0 is remembered and the next step runs;
// any other non-zero status ends the export. The remembered status is the
// export's result when every later step succeeds.
class StepStatus {
public:
    explicit StepStatus(int16_t &status) : status_(status) {}
    // True when the step ended the export; status then holds its failure.
    bool failed() {
        if (completed_without_geoid(status_)) {
            warning_ = status_;
            status_ = 0;
        }
        return status_ != 0;
    }
    // Hands the remembered warning on when the export as a whole succeeded.
    void finish() {
        if (status_ == 0) status_ = warning_;
    }

private:
    int16_t &status_;
    int16_t warning_ = 0;
};

// ---- Chain control and validation -----------------------------------------
// Validates the source position, runs the forward or the inverse chain, and
// reports a failed geoid lookup as 200 plus its status.
void styr(int32_t source_kind, int32_t target_kind, int32_t source_zone, int32_t &target_zone,
          double x, double y, double h, double &xo, double &yo, double &ho, int32_t &status,
          const Reporting &rep);

// Half-width of the band of UTM eastings accepted at northing x (metres from
// the equator, below 10000000): 4000 km at the equator, narrowing with the
// square of the northing. The northing is squared first, then scaled, and an
// edge computed with this function is always inside.
inline double utm_easting_half_width(double x) { return 4000000.0 - 4e-8 * (x * x); }

// 0 when (x, y, h) lies within the limits of the kind (and the axis of kind
// 4 is 1..8), else 19. Non-finite values never pass.
int32_t validate_position(int32_t kind, int32_t zone, double x, double y, double h);

// ---- Local Helmert step --------------------------------------------------
// Millimetres in and out. mode 2 (kHelmertLocalToAxis1): local system to
// NGO1948 axis 1; any other mode: NGO1948 axis 1 to the local system.
constexpr int16_t kHelmertLocalToAxis1 = 2;
constexpr int16_t kHelmertAxis1ToLocal = 1;
void helmre(double x, double y, double &xo, double &yo, int16_t mode);

// The Helmert step on metres, as the exports use it.
void helmert_metres(double x, double y, double &xo, double &yo, int16_t mode);
// The same by direction: Forward from the local system to NGO1948 axis 1,
// Reverse back.
inline void helmert_metres(double x, double y, double &xo, double &yo, Direction d) {
    helmert_metres(x, y, xo, yo,
                   d == Direction::Forward ? kHelmertLocalToAxis1 : kHelmertAxis1ToLocal);
}

// ---- The local system ---------------------------------------------------------
// GeoTrans's kind of the local system; its zone 1 is SosiTrans's code 53
// (drawn on NGO1948 axis 1), zone 2 code 54 (the same system on axis 2).
constexpr int16_t kLocalKind = +Kind::Local;

// Converts between the local system and a national kind 2..8, or between the
// local system's two zones; one side must be the local system. The caller has
// checked the kinds and zones: a local zone is 1 or 2, and as a target also
// 0 (the zone of the position) or -1 (the other one), the choice written
// back. A target kind of 0 (no known system) gives status 35: at once from
// zone 1, and from zone 2 with the outputs holding the position on NGO1948
// axis 1. Status, outputs and reporting as for gdtran; where the driver runs
// more than once, a conversion completed with a geoid height of 0 by one step
// lets the later steps run (see StepStatus).
void local_trans(int16_t source_kind, int16_t source_zone, double x, double y, double h,
                 int16_t target_kind, int16_t &target_zone, double &xo, double &yo, double &ho,
                 int16_t &status, const Reporting &rep);

// ---- Bodies of the exports --------------------------------------------------
int32_t sosi_trans(int16_t from, double x, double y, double h, int16_t to, double &xo,
                   double &yo, double &ho, int16_t &status, const Reporting &rep);
void geo_trans(int16_t source_kind, int16_t source_zone, double x, double y, double h,
               int16_t target_kind, int16_t &target_zone, double &xo, double &yo, double &ho,
               int16_t &status, const Reporting &rep);

// The common points of the local Helmert step: local x, local y, NGO1948
// axis 1 x, y, in millimetres.
constexpr int kHelmertTablePoints = 33;
extern const double kHelmertTable[kHelmertTablePoints][4];

}  // namespace kform
