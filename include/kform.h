/*
 * kform.h - public interface of the kform coordinate-transformation libraries
 * (libkform_fjellstad.so, libkform_skjarholm_gml.so, libkform_skjarholm_ny.so,
 * libkform_norge.so).
 *
 * The four libraries export the same 21 functions; they differ only in the
 * municipal formula compiled into them: three municipal data sets of common
 * points, and in libkform_norge.so the national triangulation of mainland
 * Norway (linear interpolation between its vertices). Every function takes every argument
 * by pointer (inputs included) and is exported under its name with a leading
 * underscore ("_SosiTrans", "_GeoTrans", ...). A host may link directly
 * against one library and call the functions declared below, or load a
 * library with dlopen() and look the functions up with dlsym() under the
 * underscore names; the kform_*_fn typedefs give the matching pointer types.
 *
 * Units at the interface
 *   - x is the north component, y the east component, h the height.
 *   - Projected systems: metres. UTM eastings carry the false easting 500000,
 *     northings count from the equator. NGO1948 axes use the Gauss-Krueger
 *     coordinates of the axis (northing from 58 N, easting from the axis
 *     meridian, no false easting).
 *   - Geographic systems: seconds of arc (one degree is 3600). NGO1948
 *     geographic longitudes count from the Oslo meridian (10 43' 22.5" east
 *     of Greenwich); ED50 and EUREF89 longitudes count from Greenwich.
 *   - EUREF89 geocentric: X, Y, Z in metres passed in x, y, h.
 *   - Text buffers are fixed-length, blank-padded, ISO 8859-1, with no
 *     terminating zero.
 *
 * Threads: every function may be called from any number of threads at once.
 * The shared state (the working set of common points, the extra points, the
 * geoid model file name and the model read from it) is immutable once set
 * and replaced whole: EkstrapktOn, EkstrapktOff, InitVntf and InitVanta
 * publish a new one, and a call already running finishes on the one it
 * started with. Working storage belongs to the calling thread, and so do the
 * values a thread gets back without asking for them: gdec's previous height
 * after a failed lookup is that of the same thread. The geoid trace file is
 * written whole by one lookup at a time.
 */
#ifndef KFORM_H
#define KFORM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- SOSI coordinate-system codes (SosiTrans, SosiTrans2) ---------------- */
enum kform_sosi_code {
    KFORM_SOSI_NGO_AXIS1 = 1,   /* NGO1948 Gauss-Krueger axis 1 .. 8: codes 1 .. 8 */
    KFORM_SOSI_NGO_AXIS8 = 8,
    KFORM_SOSI_NGO_GEO = 9,     /* NGO1948 geographic (longitude from Oslo) */
    KFORM_SOSI_EUREF_UTM31 = 21, /* EUREF89 UTM zone 31 .. 36: codes 21 .. 26 */
    KFORM_SOSI_EUREF_UTM36 = 26,
    KFORM_SOSI_ED50_UTM31 = 31, /* ED50 UTM zone 31 .. 36: codes 31 .. 36 */
    KFORM_SOSI_ED50_UTM36 = 36,
    KFORM_SOSI_ED50_GEO = 50,   /* ED50 geographic */
    KFORM_SOSI_LOCAL53 = 53,    /* local system drawn on NGO1948 axis 1 */
    KFORM_SOSI_LOCAL54 = 54,    /* the same local system drawn on NGO1948 axis 2 */
    KFORM_SOSI_EUREF_GEO = 84   /* EUREF89 geographic */
};

/* ---- System kinds (GeoTrans, GeoTrans2) --------------------------------- */
enum kform_kind {
    KFORM_KIND_UNKNOWN = 0,
    KFORM_KIND_ED50_GEO = 2,      /* latitude, longitude (arc seconds, Greenwich) */
    KFORM_KIND_ED50_UTM = 3,      /* zone 31 .. 36 */
    KFORM_KIND_NGO_AXIS = 4,      /* zone = axis 1 .. 8 */
    KFORM_KIND_NGO_GEO = 5,       /* longitude from the Oslo meridian */
    KFORM_KIND_EUREF_GEO = 6,
    KFORM_KIND_EUREF_UTM = 7,     /* zone 31 .. 36 */
    KFORM_KIND_EUREF_XYZ = 8,     /* earth-centred X, Y, Z */
    KFORM_KIND_LOCAL = 10         /* zone 1 = local 53, 2 = local 54; target also 0, -1 */
};

/* ---- Status values ------------------------------------------------------ */
enum kform_status {
    KFORM_OK = 0,
    KFORM_ST_NAME_UNTERMINATED = -1, /* GetVref: no blank in the first 127 characters */
    KFORM_ST_NAME_TOO_LONG = 1,      /* file name longer than 127 (InitVntf: ini incomplete) */
    KFORM_ST_CANNOT_OPEN = 5,        /* the named file cannot be opened */
    KFORM_ST_NATIONAL_REGION = 10,   /* outside the regions of the national formula */
    KFORM_ST_OUT_OF_RANGE = 19,      /* input outside the validity limits or the area */
    KFORM_ST_BAD_ZONE = 34,          /* zone out of range / no axis or zone change */
    KFORM_ST_UNKNOWN_SYSTEM = 35,    /* unknown code or kind, or no conversion */
    KFORM_ST_NAT_AXIS = 41,          /* national formula: axis not covered */
    KFORM_ST_NAT_ZONE = 42,          /* national formula: zone not covered */
    KFORM_ST_NAT_POSITION = 43,      /* national formula: position not covered */
    KFORM_ST_GRID_DIRECTION = 51,    /* grid conversion: direction other than to or from the grid */
    KFORM_ST_GRID_ELLIPSOID = 52,    /* grid conversion: no such ellipsoid */
    KFORM_ST_SERIES_LATITUDE = 53,   /* latitude beyond the projection series */
    KFORM_ST_SERIES_NEGATIVE = 54,   /* negative latitude from grid to geographic */
    KFORM_ST_BAD_SEMIMAJOR = 61,     /* bxtran: a outside 6000000 .. 7000000 */
    KFORM_ST_BAD_FLATTENING = 62,    /* bxtran: f outside 0.003 .. 0.004 */
    KFORM_ST_BAD_LATITUDE = 63,      /* bxtran: latitude outside +-1.58 rad */
    KFORM_ST_EXTRA_FULL = 63,        /* EkstrapktOn: over 2500 points, or the file over 64 MiB */
    KFORM_ST_BAD_LONGITUDE = 64,     /* bxtran: longitude outside +-3.15 rad */
    KFORM_ST_EXTRA_FIELD = 65,       /* EkstrapktOn: tag missing or unreadable number */
    KFORM_ST_EXTRA_ZONE = 66,        /* EkstrapktOn: zone or axis out of range */
    KFORM_ST_EXTRA_HEADER = 67,      /* EkstrapktOn: header line unreadable */
    KFORM_ST_EXTRA_MODE = 68,        /* EkstrapktOn: mode other than 1 or 2; nothing changed */
    KFORM_ST_EXTRA_OPEN = 69,        /* EkstrapktOn: reader cannot open the file */
    KFORM_ST_GEOID_RECORD = 70,      /* geoid: a record cannot be read */
    KFORM_ST_GEOID_OUTSIDE = 71,     /* geoid: outside the model or no data */
    KFORM_ST_GEOID_FILE = 73,        /* geoid: model file cannot be opened or is invalid */
    KFORM_ST_NO_AXIS = 76,           /* municipal chain back from the grid: no axis covers it */
    KFORM_ST_AREA = 90,              /* ED50 <-> EUREF89 outside the municipal area */
    KFORM_ST_MUNICIPAL_FROM = 94,    /* municipal chain: cannot start from this kind (forward) */
    KFORM_ST_MUNICIPAL_BACK_FROM = 95, /* municipal chain: cannot start from this kind (inverse) */
    KFORM_ST_NO_AXIS_INVERSE = 96,   /* municipal chain choosing an axis: no axis covers it */
    KFORM_ST_NO_EXTRA_POINTS = 97,   /* EkstrapktOn in the national build: extra points need a municipal build */
    KFORM_ST_GEOID_BASE = 200        /* 270, 271, 273: geoid failed, height used 0 */
};

/* Symbol binding: the functions are exported with a leading underscore. */
#if defined(__GNUC__) || defined(__clang__)
#define KFORM_SYMBOL(name) __asm__(#name)
#else
#define KFORM_SYMBOL(name)
#endif

/* ---- Conversion ---------------------------------------------------------- */

/* Convert (x, y, h) from SOSI code *from to SOSI code *to. Writes the result
 * to (xo, yo, ho) and the status to *status; returns the same status. */
int32_t SosiTrans(const int16_t *from, const double *x, const double *y, const double *h,
                  const int16_t *to, double *xo, double *yo, double *ho, int16_t *status)
    KFORM_SYMBOL(_SosiTrans);

/* As SosiTrans, and reports the common points the municipal formula used:
 * *flag is set to 0 when a municipal correction was computed (else untouched);
 * reserved1, reserved2 and reserved3 (8 characters) are neither read nor
 * written; *count receives the number of common points used (at most 20) and
 * ids (20 x 8 characters) their identifiers, nearest first.
 * National build (kform_norge): *count is 3 and ids names the three vertices
 * of the triangle used, "V" and the vertex's 0-based number in the published
 * triangulation in seven digits (V0012345), largest interpolation weight
 * first; and *reserved1 receives the fold spread: where triangles of the
 * network overlap (about 290 places along break lines), a position has an
 * answer in each triangle holding it, the one given is the first in PROJ's
 * search order, and *reserved1 is the largest distance in metres between
 * those answers (0 where one triangle holds the position). NGO1948
 * longitudes meet the triangulation through the exact Oslo meridian
 * (10 deg 43' 22.5") in this build. */
int32_t SosiTrans2(const int16_t *from, const double *x, const double *y, const double *h,
                   const int16_t *to, double *xo, double *yo, double *ho, int16_t *status,
                   int32_t *flag, double *reserved1, double *reserved2, char *reserved3,
                   int32_t *count, char *ids) KFORM_SYMBOL(_SosiTrans2);

/* Convert between system kinds with zones (see enum kform_kind). A target zone
 * of 0 for kinds 3, 4, 7 (and 0 or -1 for kind 10) asks the library to choose
 * the zone, which is written back into *to_zone. */
void GeoTrans(const int16_t *from_kind, const int16_t *from_zone, const double *x,
              const double *y, const double *h, const int16_t *to_kind, int16_t *to_zone,
              double *xo, double *yo, double *ho, int16_t *status) KFORM_SYMBOL(_GeoTrans);

/* As GeoTrans, with the six reporting arguments of SosiTrans2. */
void GeoTrans2(const int16_t *from_kind, const int16_t *from_zone, const double *x,
               const double *y, const double *h, const int16_t *to_kind, int16_t *to_zone,
               double *xo, double *yo, double *ho, int16_t *status, int32_t *flag,
               double *reserved1, double *reserved2, char *reserved3, int32_t *count,
               char *ids) KFORM_SYMBOL(_GeoTrans2);

/* ---- Configuration and build information --------------------------------- */

/* Read the geoid model file name from "vntfnor.ini" in the current directory.
 * Status 0, 1 (ini incomplete: default HXVREF96.BIN used), 5 (no ini file:
 * default used). */
void InitVntf(int16_t *status) KFORM_SYMBOL(_InitVntf);

/* Set the geoid model file name to the first *length characters of name.
 * Status 1: length above 127; 5: the file cannot be opened (name blanked). */
void InitVanta(const char *name, const int16_t *length, int16_t *status) KFORM_SYMBOL(_InitVanta);

/* Return the geoid model file name (128 characters, blank-padded) and its
 * length up to the first blank. Status -1 when no blank in the first 127. */
void GetVref(char *name, int16_t *length, int16_t *status) KFORM_SYMBOL(_GetVref);

/* Version pair of the build. */
void VRvnt(int16_t *major, int16_t *minor) KFORM_SYMBOL(_VRvnt);

/* Description text of the build (64 characters, blank-padded) and its length. */
void Infvnt(char *text, int16_t *length) KFORM_SYMBOL(_Infvnt);

/* ---- Area of the municipal formula --------------------------------------- */

/* In the national build (kform_norge) the area is the union of the triangles
 * (NGO1948 positions), and the polygon finomr2 returns is the bounding box of
 * the NGO1948 vertex positions, corners counter-clockwise from south-west. */

/* *result = +1 when NGO1948 (B, L) in radians (L east of Greenwich) lies in
 * the area of the municipal formula, -1 otherwise. */
void finomr(const double *B, const double *L, int32_t *result) KFORM_SYMBOL(_finomr);

/* As finomr; when *B < 0.001 it instead returns the area polygon: *count = 5
 * and five vertex latitudes and longitudes in degrees (first repeated last),
 * leaving *result untouched. lat and lon must hold at least 5 doubles. */
void finomr2(const double *B, const double *L, int32_t *result, double *lat, double *lon,
             int32_t *count) KFORM_SYMBOL(_finomr2);

/* ---- Extra common points and the common-points file ----------------------- */

/* Read extra common points from the file named by the first *length
 * characters of name. *mode 1: data set plus extra points; 2: extra points
 * only. Status 0, 1, 5, 63, 65, 66, 67, 68, 69 or a grid-conversion status.
 * Status 68 (any other mode) changes nothing. The national build (kform_norge)
 * takes no extra points: status 97, and nothing changes. Status 1 or 5 (name too long; no such file, or a directory) leaves the data
 * set alone in use; after any other failure the requested mode stays in force
 * with the points read before it. */
void EkstrapktOn(const char *name, const int16_t *length, const int16_t *mode, int16_t *status)
    KFORM_SYMBOL(_EkstrapktOn);

/* Return to the built-in data set alone. */
void EkstrapktOff(void) KFORM_SYMBOL(_EkstrapktOff);

/* Write the common points of the build, in EUREF89 UTM zone 32, to the file
 * named by the first *length characters of name. *status must be 0 on entry;
 * it is set only on failure (1: name too long, 5: cannot create the file).
 * The national build writes the vertices of its triangulation in their
 * published order, named as in SosiTrans2. */
void SkrivFellespkt(const char *name, const int16_t *length, int16_t *status)
    KFORM_SYMBOL(_SkrivFellespkt);

/* ---- Auxiliary computations ---------------------------------------------- */

/* NGO1948 axis for a longitude in radians from the axis-3 meridian.
 * *axis in: 0 find, negative find the neighbour, positive keep; out: the axis. */
void FinnAkse(const double *longitude, int32_t *axis) KFORM_SYMBOL(_FinnAkse);

/* UTM zone for a longitude in radians east of Greenwich; *zone as FinnAkse. */
void FinnSone(const double *longitude, int32_t *zone) KFORM_SYMBOL(_FinnSone);

/* Meridian convergence (radians) and scale correction (ppm) at latitude and
 * longitude (radians, Greenwich) on datum 1 (NGO1948, axiszone = axis),
 * 2 (ED50) or 3 (EUREF89) (axiszone = UTM zone). */
void merskl(const int16_t *datum, const double *latitude, const double *longitude,
            const int16_t *axiszone, double *convergence, double *scale) KFORM_SYMBOL(_merskl);

/* K522 map sheet (100*column + row), quarter 1..4 and flag (0 found, 1 near
 * an edge, 2 replaced, -1 none) at latitude and longitude in radians. */
void K522(const double *latitude, const double *longitude, int16_t *sheet, int16_t *quarter,
          int16_t *flag) KFORM_SYMBOL(_K522);

/* Split an angle in seconds of arc into degrees, minutes and seconds. */
void grmise(const double *angle, int16_t *degrees, int16_t *minutes, double *seconds)
    KFORM_SYMBOL(_grmise);

/* Geoid height (m) at EUREF89 latitude and longitude in radians. Status 0,
 * 70 (record unreadable), 71 (outside the model or no data), 73 (model file
 * cannot be opened or is invalid). */
void gdec(const double *latitude, const double *longitude, double *height, int16_t *status)
    KFORM_SYMBOL(_gdec);

/* Geographic <-> geocentric on the ellipsoid (a, f). A latitude of exactly 0
 * converts X, Y, Z to latitude, longitude, h; otherwise latitude, longitude, h
 * (radians, metres) to X, Y, Z. Status 0, 61, 62, 63, 64. */
void bxtran(const double *a, const double *f, double *latitude, double *longitude, double *h,
            double *X, double *Y, double *Z, int32_t *status) KFORM_SYMBOL(_bxtran);

/* ---- Pointer types for hosts that load a library with dlopen/dlsym -------- */
typedef int32_t (*kform_SosiTrans_fn)(const int16_t *, const double *, const double *,
                                      const double *, const int16_t *, double *, double *,
                                      double *, int16_t *);
typedef int32_t (*kform_SosiTrans2_fn)(const int16_t *, const double *, const double *,
                                       const double *, const int16_t *, double *, double *,
                                       double *, int16_t *, int32_t *, double *, double *,
                                       char *, int32_t *, char *);
typedef void (*kform_GeoTrans_fn)(const int16_t *, const int16_t *, const double *,
                                  const double *, const double *, const int16_t *, int16_t *,
                                  double *, double *, double *, int16_t *);
typedef void (*kform_GeoTrans2_fn)(const int16_t *, const int16_t *, const double *,
                                   const double *, const double *, const int16_t *, int16_t *,
                                   double *, double *, double *, int16_t *, int32_t *,
                                   double *, double *, char *, int32_t *, char *);
typedef void (*kform_InitVntf_fn)(int16_t *);
typedef void (*kform_InitVanta_fn)(const char *, const int16_t *, int16_t *);
typedef void (*kform_GetVref_fn)(char *, int16_t *, int16_t *);
typedef void (*kform_VRvnt_fn)(int16_t *, int16_t *);
typedef void (*kform_Infvnt_fn)(char *, int16_t *);
typedef void (*kform_finomr_fn)(const double *, const double *, int32_t *);
typedef void (*kform_finomr2_fn)(const double *, const double *, int32_t *, double *, double *,
                                 int32_t *);
typedef void (*kform_EkstrapktOn_fn)(const char *, const int16_t *, const int16_t *, int16_t *);
typedef void (*kform_EkstrapktOff_fn)(void);
typedef void (*kform_SkrivFellespkt_fn)(const char *, const int16_t *, int16_t *);
typedef void (*kform_FinnAkse_fn)(const double *, int32_t *);
typedef void (*kform_FinnSone_fn)(const double *, int32_t *);
typedef void (*kform_merskl_fn)(const int16_t *, const double *, const double *,
                                const int16_t *, double *, double *);
typedef void (*kform_K522_fn)(const double *, const double *, int16_t *, int16_t *, int16_t *);
typedef void (*kform_grmise_fn)(const double *, int16_t *, int16_t *, double *);
typedef void (*kform_gdec_fn)(const double *, const double *, double *, int16_t *);
typedef void (*kform_bxtran_fn)(const double *, const double *, double *, double *, double *,
                                double *, double *, double *, int32_t *);

#ifdef __cplusplus
}
#endif

#endif /* KFORM_H */
