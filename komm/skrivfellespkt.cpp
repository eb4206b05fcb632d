// skrivfellespkt.cpp - SkrivFellespkt: write the common points of the build to a text file.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void SkrivFellespkt(const char *, const int16_t *, int16_t *status) { *status = KFORM_ST_NOT_AVAILABLE; }
}
