// constants.h - the numbers the library and its faces share: the circle
// constant, angle units, the three ellipsoids and the Oslo meridian. Each
// value is spelt here once, with where it comes from.
//
// Two kinds stand side by side. The exact values are the defined ones (or
// double-precision results of them). The legacy values are the shortened
// digits and single-precision numbers the conversion formulas were made with:
// their results, and the common points and coefficients fitted through them,
// depend on exactly those digits, so they stay as they are and are named as
// such. New code takes the exact value unless it must agree with a formula
// to the last bit.
#pragma once

namespace kform {

// ---- Circle and angle units ------------------------------------------------

// pi to more digits than a double holds; no face relies on the platform's M_PI.
constexpr double kPi = 3.14159265358979323846;
// Legacy pi, ten digits: the covariance of the prediction.
constexpr double kPiLegacy = 3.141592654;
// 180 / pi and pi / 180, as double precision computes them.
constexpr double kDegPerRad = 180.0 / kPi;  // 57.29577951308232
constexpr double kRadPerDeg = kPi / 180.0;  // 0.017453292519943295

// Legacy degrees per radian. Eleven significant digits: most of the chains,
// the prediction and the extra points.
constexpr double kDegPerRadLegacy = 57.2957795131;
// Ten digits, truncated: the inverse municipal chain.
constexpr double kDegPerRadLegacyInverse = 57.295779513;
// Ten digits, rounded down: the map sheets and the area test, where an angle
// exactly on a line falls just south or west of it.
constexpr double kDegPerRadLegacyShort = 57.29577951;
// 57.29578 in single precision: the geoid lookup.
constexpr double kDegPerRadSingle = 57.295780181884766;
// Legacy radians per degree, eleven decimals: the projection of query points
// onto geoid grids.
constexpr double kRadPerDegLegacy = 0.01745329252;

// Seconds of arc per radian, as double precision computes 180 / pi * 3600.
constexpr double kSecondsPerRad = 180.0 / kPi * 3600.0;  // 206264.80624709636
// Legacy seconds of arc per radian (exact: 206264.80624709636).
constexpr double kSecondsPerRadLegacy = 206264.806247;
// Ten digits: the map sheets (see kDegPerRadLegacyShort).
constexpr double kSecondsPerRadLegacyShort = 206264.8062;
// Units of 10 minutes of arc per radian (6 * 57.2957795131 = 343.7746770786):
// the municipal chains, from 6 * 57.295779513, and the meridian convergence,
// rounded to ten digits.
constexpr double kTenMinutesPerRadLegacy = 343.774677078;
constexpr double kTenMinutesPerRadLegacyShort = 343.7746771;

// ---- GRS80 (EUREF89) -----------------------------------------------------------

// Defined: a = 6378137 m, 1/f = 298.257222101 (derived from J2).
constexpr double kGrs80A = 6378137.0;
constexpr double kGrs80F = 1.0 / 298.257222101;  // 0.003352810681182319
// Legacy flattening, ten significant digits: the chains, the grid series and
// the zone changes, and the default of the geocentric exports.
constexpr double kGrs80FLegacy = 0.003352810681;
// The flattening in single precision: the meridian convergence.
constexpr double kGrs80FSingle = 0.0033528106287121773;
// First eccentricity squared, as published with the ellipsoid (0.00669438002290).
constexpr double kGrs80E2 = 0.00669438002290;
// The inverse flattening a geoid model file's ellipsoid code 1 stands for,
// to the seven decimals that file format carries.
constexpr double kGrs80InvFGeoidFile = 298.2572236;

// ---- International 1924 (Hayford; ED50) ----------------------------------------

// Defined: a = 6378388 m, 1/f = 297.
constexpr double kIntl1924A = 6378388.0;
constexpr double kIntl1924F = 1.0 / 297.0;  // 0.003367003367003367
// Legacy flattening, twelve decimals (the exact value, shortened).
constexpr double kIntl1924FLegacy = 0.003367003367;
// The flattening in single precision: the meridian convergence.
constexpr double kIntl1924FSingle = 0.003367003286257386;

// ---- Modified Bessel 1841 (NGO1948) --------------------------------------------

// NGO1948's Bessel ellipsoid with the Norwegian semi-major axis 6377492.0176 m
// (Bessel's 6377397.155 m scaled to the Norwegian metre); 1/f = 299.1528128.
constexpr double kNgoBesselA = 6377492.0176;
constexpr double kNgoBesselF = 1.0 / 299.1528128;  // 0.003342773182174806
// Legacy flattenings: thirteen decimals in the zone changes, twelve (one
// digit fewer, truncated) in the grid series.
constexpr double kNgoBesselFLegacy = 0.0033427731816;
constexpr double kNgoBesselFLegacySeries = 0.003342773181;
// The flattening in single precision: the meridian convergence.
constexpr double kNgoBesselFSingle = 0.0033427730668336153;

// ---- Clarke 1866 ------------------------------------------------------------------

// Only as a geoid model file's ellipsoid code 3: a = 6378206.4 m,
// 1/f = 294.9786982.
constexpr double kClarke1866A = 6378206.4;
constexpr double kClarke1866InvF = 294.9786982;

// ---- The Oslo meridian (origin of NGO1948 longitudes) --------------------------

// Defined: 10 deg 43' 22.5" east of Greenwich.
constexpr double kOsloSeconds = 38602.5;
// The same in radians, as double precision computes 38602.5 / 3600 * pi / 180.
constexpr double kOsloMeridianExact = 0.18715020125030862;
// Legacy values in radians, each the constant of one step, with which the
// municipal formula was made (up to 8e-11 rad, 0.3 mm, from the exact one):
// the forward municipal chain and the meridian convergence (ten decimals),
constexpr double kOsloMeridianLegacy = 0.1871502013;
// the inverse municipal chain (eleven decimals),
constexpr double kOsloMeridianLegacyInverse = 0.18715020125;
// and the transformation driver's unit conversion of NGO1948 longitudes.
constexpr double kOsloMeridianLegacyDriver = 0.187150201332923;
// Legacy value in degrees, eleven decimals: the extra points.
constexpr double kOsloMeridianDegLegacy = 10.72291666667;

}  // namespace kform
