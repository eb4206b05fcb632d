// traw.cpp - prediction from common points (placeholder until built).
#include "traw.h"

namespace kform {

namespace {
struct PredictionState {
    int16_t mode = kRebuildFromDataSet;
};
PredictionState g_prediction;
}  // namespace

void set_working_set_mode(int16_t mode) { g_prediction.mode = mode; }
int16_t working_set_mode() { return g_prediction.mode; }

void predict(int32_t, double, double, double &, double &, int32_t &status, int32_t &, double &,
             double &, char *, int32_t &, char *) {
    status = 19;
}

}  // namespace kform
