// Iniekstr.cpp - EkstrapktOn and EkstrapktOff: switch extra common points on and off.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void EkstrapktOn(const char *, const int16_t *, const int16_t *, int16_t *status) { *status = KFORM_ST_NOT_AVAILABLE; }
void EkstrapktOff(void) {}
}
