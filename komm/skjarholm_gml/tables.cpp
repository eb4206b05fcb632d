// tables.cpp - placeholder common points of the skjarholm_gml data set.
#include "tables.h"

namespace kform {
const char SKJARGMLNR[SKJARGML_N][8] = {{'3','2','2','1','3',' ',' ',' '}};
const double SKJARGMLB[SKJARGML_N] = {58.1};
const double SKJARGMLL[SKJARGML_N] = {7.8};
const double SKJARGMLDB[SKJARGML_N] = {0.00087};
const double SKJARGMLDL[SKJARGML_N] = {-0.0044};
}  // namespace kform
