// tables.cpp - placeholder common points of the fjellstad data set.
#include "tables.h"

namespace kform {
const char FJELNR[FJEL_N][8] = {{'D','4','0','T','0','6','7','0'}};
const double FJELB[FJEL_N] = {58.1};
const double FJELL[FJEL_N] = {7.8};
const double FJELDB[FJEL_N] = {0.00087};
const double FJELDL[FJEL_N] = {-0.0044};
}  // namespace kform
