// ntm.h - the Norwegian transverse Mercator zones of EUREF89 (NTM 5-30):
// GRS80, latitude of origin 58 N, central meridian half a degree east of the
// zone's number, scale 1, false easting 100 000 m, false northing
// 1 000 000 m. The faces project EUREF89 geographic positions into them with
// the library's own exact transverse Mercator.
#pragma once

namespace kform::api {

// The NTM zones there are.
constexpr int kFirstNtmZone = 5, kLastNtmZone = 30;

// The zone of a longitude (degrees east of Greenwich): its whole degrees.
int ntm_zone_of(double longitude);

// The central meridian of a zone, degrees east of Greenwich.
double ntm_central_meridian(int zone);

// Degrees to northing, easting of the zone and back.
void ntm_forward(int zone, double latitude, double longitude, double &northing, double &easting);
void ntm_inverse(int zone, double northing, double easting, double &latitude, double &longitude);

}  // namespace kform::api
