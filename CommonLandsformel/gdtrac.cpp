// gdtrac.cpp - GeoTrans: conversion between system kinds and zones.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
void GeoTrans(const int16_t *, const int16_t *, const double *, const double *, const double *, const int16_t *, int16_t *, double *, double *, double *, int16_t *status) { *status = KFORM_ST_NOT_AVAILABLE; }
}
