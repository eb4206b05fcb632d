// gdtrac2.cpp - GeoTrans2: GeoTrans that also reports the common points used.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void GeoTrans2(const int16_t *, const int16_t *, const double *, const double *, const double *, const int16_t *, int16_t *, double *, double *, double *, int16_t *status, int32_t *, double *, double *, char *, int32_t *, char *) { *status = KFORM_ST_NOT_AVAILABLE; }
}
