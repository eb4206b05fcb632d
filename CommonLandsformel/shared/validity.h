// validity.h - the validity limits chain control checks a source position
// against (styr.cpp), and the NGO1948 axis meridians, for the library and
// for the faces that explain a refusal or name a meridian.
#pragma once

namespace kform {

// ---- Validity limits, by system kind ------------------------------------------
// Geographic kinds (ED50, EUREF89): radians, longitudes from Greenwich.
constexpr double kGeoLatitudeLimit = 1.56;    // -1.56 .. 1.56
constexpr double kGeoLongitudeLimit = 3.142;  // -3.142 .. 3.142
// Heights of every kind but the geocentric one, metres.
constexpr double kHeightMin = -500.0;
constexpr double kHeightMax = 25000.0;
// NGO1948 geographic: radians, longitudes from Greenwich; a lower ceiling of
// heights. The national build starts just west of its triangulation
// (3.95 E, about 115 km west of the axis 1 meridian).
constexpr double kNgoGeoLatitudeMin = 1.0;
constexpr double kNgoGeoLatitudeMax = 1.25;
constexpr double kNgoGeoLongitudeMin = 0.07;
constexpr double kNgoGeoLongitudeMinNational = 0.069;
constexpr double kNgoGeoLongitudeMax = 0.58;
constexpr double kNgoGeoHeightMax = 10000.0;
// EUREF89 geocentric: each of X, Y, Z within +-6400 km.
constexpr double kGeocentricLimit = 6400000.0;

// ---- NGO1948 axes ---------------------------------------------------------------
// Central meridians of axes 1..8 in units of 10 minutes of arc east of the
// Oslo meridian, which is the meridian of axis 3.
constexpr double kNgoAxisMeridianTenMinutes[8] = {-28, -14, 0, 15, 37, 61, 85, 110};

}  // namespace kform
