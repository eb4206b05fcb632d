// k522.cpp - K522: map sheet of the K522 series.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void K522(const double *, const double *, int16_t *, int16_t *, int16_t *flag) { *flag = -1; }
}
