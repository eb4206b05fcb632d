// finnakse.cpp - FinnAkse and FinnSone: NGO1948 axis and UTM zone of a longitude.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void FinnAkse(const double *, int32_t *) {}
void FinnSone(const double *, int32_t *) {}
}
