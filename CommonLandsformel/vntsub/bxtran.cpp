// bxtran.cpp - bxtran: geographic and geocentric coordinates on any ellipsoid.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void bxtran(const double *, const double *, double *, double *, double *, double *, double *, double *, int32_t *status) { *status = KFORM_ST_NOT_AVAILABLE; }
}
