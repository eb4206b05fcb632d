// tables.cpp - placeholder common points of the skjarholm_ny data set.
#include "tables.h"

namespace kform {
const char SKJARNYNR[SKJARNY_N][8] = {{'3','9','0','8','1',' ',' ',' '}};
const double SKJARNYB[SKJARNY_N] = {58.1};
const double SKJARNYL[SKJARNY_N] = {7.8};
const double SKJARNYDB[SKJARNY_N] = {0.00087};
const double SKJARNYDL[SKJARNY_N] = {-0.0044};
}  // namespace kform
