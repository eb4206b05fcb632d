// traw.h - prediction of positions from common points (municipal formula).
#pragma once

#include <cstdint>

namespace kform {

// Working-set modes of the prediction.
enum WorkingSetMode : int16_t {
    kRebuildFromDataSet = 0,     // rebuild from the build's data set
    kRebuildWithExtra = 1,       // data set followed by the extra points
    kRebuildFromExtraOnly = 2,   // extra points alone
    kWorkingSetCurrent = 10      // the working set is built; use it
};

void set_working_set_mode(int16_t mode);
int16_t working_set_mode();

// Predicts the position in the other system. direction 0: NGO1948 -> EUREF89
// geographic, 1: the reverse; B, L and the results in radians (L east of
// Greenwich). status 0, or 19 outside the area (results and reporting
// arguments untouched). The reporting arguments: flag set to 0 on success,
// two reserved doubles and an 8-byte reserved text (untouched), count of
// common points used, ids (at least 20 x 8 bytes) nearest first.
void predict(int32_t direction, double B, double L, double &result_b, double &result_l,
             int32_t &status, int32_t &flag, double &reserved1, double &reserved2,
             char *reserved3, int32_t &count, char *ids);

}  // namespace kform
