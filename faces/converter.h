// converter.h - converts positions from one coordinate system to another
// through a loaded build: one position, or a batch on several threads. It
// takes values in the caller's units (decimal degrees or seconds of arc;
// NGO1948 longitudes from Greenwich or from the Oslo meridian) and hands the
// library seconds of arc with its own origins.
#pragma once

#include <cstddef>
#include <cstdint>

#include <limits>
#include <memory>

#include "build.h"
#include "heights.h"
#include "statuses.h"
#include "systems.h"
#include "units.h"

namespace kform::api {

// What one conversion gave. ids holds count (at most 20) identifiers of
// 8 blank-padded bytes when the common points were asked for.
struct Outcome {
    double x = 0, y = 0, h = 0;
    int16_t zone = 0;
    int16_t status = 0;
    int32_t count = 0;
    char ids[160];
    bool via = false;  // converted by the fallback build
    // Where the national build's triangulation folds (triangles overlap),
    // the largest distance in metres between the answers of the triangles
    // holding the position; 0 elsewhere. The answer itself is that of the
    // first triangle in the search order, as PROJ's tinshift gives it.
    double fold = 0;
    // With a fallback, EUREF89 -> NGO1948 or ED50 where the two formulas
    // meet: both claim the position (their images overlap) or neither does
    // (a gap). The distance in metres between the two answers; +inf where
    // only one of them gave an answer; NaN away from the seam.
    double seam = std::numeric_limits<double>::quiet_NaN();
    // The position converted but its height could not be (status 71): x, y
    // hold the position, h is NaN.
    bool height_lost = false;
};

// Farther than this from the zone's central meridian a position is taken
// for swapped coordinates or the wrong zone; the status a face gives it.
// (kStatusFar, statuses.h).
constexpr double kFarDegrees = 10.0;

// Whether a fold or seam is worth telling: candidates more than 1 mm apart.
constexpr double kMarkThreshold = 0.001;
inline bool marks_fold(const Outcome &o) { return o.fold > kMarkThreshold; }
inline bool marks_seam(const Outcome &o) { return o.seam > kMarkThreshold; }

class Converter {
  public:
    // zone: the target zone or axis to use instead of the system's own
    // (checked by the caller with zone_allowed); points: report the common
    // points the municipal formula used.
    // from_hs, to_hs: height systems named with the systems (see heights.h);
    // anchor: where the face lies, to find the height models.
    Converter(const Build &build, const System &from, const System &to, Units units = {},
              bool zone_given = false, int16_t zone = 0, bool points = false,
              HeightSystem from_hs = HeightSystem::none, HeightSystem to_hs = HeightSystem::none,
              const std::string &anchor = ".");

    // When a height system is named: whether the models can be used (false,
    // with a message, when one cannot).
    bool heights_ready(std::string &error) const;

    // A second build for the positions the first leaves outside its area
    // (status 19 or 90), such as the national build; null for none. Its
    // answer is taken when it converts the position; otherwise the first
    // build's status stands.
    void set_fallback(const Build *fallback) { fallback_ = fallback; }

    // How far (degrees) the geographic side of a conversion between a
    // geographic and a projected system lies from the central meridian of
    // the projected side's zone: y_in is the source's longitude (caller's
    // units), out the outcome. NaN where it does not apply (no such pair, a
    // zone chosen by the library). lon and cm receive the longitude and the
    // central meridian, degrees east of Greenwich.
    double far_degrees(double y_in, const Outcome &out, double &lon, double &cm) const;
    // With the guard on, a converted position farther than kFarDegrees from
    // the central meridian (latitude and longitude swapped, or the wrong
    // zone) gets status kStatusFar and no coordinates.
    void set_far_guard(bool on) { far_guard_ = on; }

    const System &from() const { return from_; }
    // Whether the conversion's build is the national one.
    bool national() const { return build_.national; }
    const System &to() const { return to_; }
    // Whether the library chooses the target zone (and each result has one).
    bool chooses_zone() const { return chooses_zone_; }

    // One position in the caller's units. The outcome's x, y are in the
    // caller's units too. has_height false: the position comes without a
    // height (h is 0 and the outcome's h means nothing unless a side is
    // geocentric), so no height model is looked up for it.
    void convert(double x, double y, double h, Outcome &out, bool has_height = true) const;

    // n positions (h may be null: heights of 0, no model looked up) on up to `threads`
    // threads. Positions that are not converted get NaN coordinates (a
    // position whose height alone could not be converted keeps x, y); every
    // position gets its status and, where zone is not null, its zone.
    // Where via is not null, it tells for each position whether the fallback
    // build converted it; where fold and seam are not null, they receive
    // the outcome's fold and seam.
    void convert(size_t n, const double *x, const double *y, const double *h, double *xo,
                 double *yo, double *ho, int16_t *zone, int16_t *status, int threads,
                 bool *via = nullptr, double *fold = nullptr, double *seam = nullptr) const;

  private:
    int step(const Build &build, double x, double y, double h, Outcome &out) const;
    void convert_with(const Build &build, double x, double y, double h, Outcome &out,
                      bool has_height) const;
    void settle_seam(double x, double y, double h, Outcome &out, bool has_height) const;
    bool lands_inside(const Outcome &o) const;
    bool first_build(int16_t kind_from, int16_t zone_from, double x, double y, int16_t kind_to,
                     int16_t &zone_to, double &xo, double &yo) const;
    void solve_first(double x, double y, const Outcome &other, Outcome &out) const;
    bool nearest_inside(double &lat, double &lon) const;
    double distance(const Outcome &a, const Outcome &b) const;
    void to_library(const System &s, double &x, double &y) const;
    void from_library(const System &s, double &x, double &y) const;

    const Build &build_;
    const Build *fallback_ = nullptr;
    System from_, to_;
    System lib_from_, lib_to_;  // as the build's step sees them (geocentric as geographic)
    Units units_;
    bool points_;
    bool by_sosi_;
    bool chooses_zone_;
    bool back_to_ngo_;
    bool far_guard_ = false;  // EUREF89 -> NGO1948 or ED50: the fallback decides by the answer
    std::unique_ptr<HeightConversion> heights_;  // when a height system is named
};

}  // namespace kform::api
