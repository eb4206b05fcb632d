// inidll.cpp - geoid model file name: InitVntf, InitVanta, GetVref.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void InitVntf(int16_t *status) { *status = KFORM_ST_NOT_AVAILABLE; }
void InitVanta(const char *, const int16_t *, int16_t *status) { *status = KFORM_ST_NOT_AVAILABLE; }
void GetVref(char *, int16_t *length, int16_t *status) { *length = 0; *status = KFORM_ST_NOT_AVAILABLE; }
}
