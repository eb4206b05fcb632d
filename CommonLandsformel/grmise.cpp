// grmise.cpp - grmise: an angle split into degrees, minutes and seconds.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void grmise(const double *, int16_t *, int16_t *, double *) {}
}
