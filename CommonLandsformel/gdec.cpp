// gdec.cpp - gdec: geoid height at a position.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void gdec(const double *, const double *, double *, int16_t *status) { *status = KFORM_ST_NOT_AVAILABLE; }
}
