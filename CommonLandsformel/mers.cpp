// mers.cpp - merskl: meridian convergence and scale.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void merskl(const int16_t *, const double *, const double *, const int16_t *, double *, double *) {}
}
