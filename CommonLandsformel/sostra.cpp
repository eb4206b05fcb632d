// sostra.cpp - SosiTrans: conversion between two SOSI coordinate-system codes.
// Placeholder until this unit is built: reports KFORM_ST_NOT_AVAILABLE.
#include "kform.h"

extern "C" {
int32_t SosiTrans(const int16_t *, const double *, const double *, const double *, const int16_t *, double *, double *, double *, int16_t *status) { *status = KFORM_ST_NOT_AVAILABLE; return *status; }
}
